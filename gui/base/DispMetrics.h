// Display metrics: the pixel density each area of the user interface is drawn at. Sizes are
// designed at 96 pixels per inch and scaled at use through one of the five sets; the densities
// come from the screen and from the shared settings under "Software\Quillmark\Shared\General".
#pragma once

#include <cstdint>

#include "gui/vcl/Component.h"

namespace kw {

class TDispMetrics : public TObject {
 public:
  int32_t PPI = 96;  // 96..384: multiples of 24 below 192, of 48 from 192
  float Scale = 1;   // PPI / 96: quarter steps below 2, half steps from 2
  float InvScale = 1;
  int32_t TruePPI = 96;  // the monitor's true density
  float TrueScale = 1;
  int32_t LineWidth = 1;
  int32_t ThinLineWidth = 1;
  float LineWidthF = 1;
  float ThinLineWidthF = 1;
  float LineScale = 1;
  float HalfLineScale = 1;
  int32_t WholeScale = 1;

  void SetPPI(int32_t ppi, int32_t truePPI);
  void SetSinglePPI(int32_t ppi) { SetPPI(ppi, ppi); }
  int32_t ScaleInt(float x) const;
  float ScaleF(float x) const { return x * Scale; }
  int32_t TrueScaleInt(float x) const;
  float TrueScaleF(float x) const { return x * TrueScale; }
  float UnscaleF(float x) const { return x * InvScale; }
};

// The five sets (made by InitDispMetrics; the default stays at 96).
extern TDispMetrics* DefaultDispMetrics;
extern TDispMetrics* MainDispMetrics;
extern TDispMetrics* PopupDispMetrics;
extern TDispMetrics* ToolbarDispMetrics;
extern TDispMetrics* RoundedDispMetrics;

extern int32_t MonitorDensity;  // 0 until measured
// The raw shared settings (0: not set).
extern int32_t MainPPISetting, PopupsPPISetting, ToolbarsPPISetting, CursorsPPISetting, RoundedPPISetting;
extern int32_t PPIFlags;       // default 1: lines scale with the full scale
extern int32_t DragThreshold;  // pixels a frame or caption drag travels before it starts

// Densities below 96 mean "not set". The main, popup and toolbar densities are lowered so
// that the desktop keeps 512 scaled pixels of height (the user is told).
void ApplyDispMetrics(int32_t main, int32_t popups, int32_t toolbars, int32_t truePPI, int32_t rounded);
// Makes the sets, measures the screen and reads the shared settings; the first call only.
void InitDispMetrics();
void ReadSharedGuiSettings();
// The largest index 1..9 of the scaling steps (96, 120, 144, 168, 192, 240, 288, 336, 384)
// at or below ppi, 0 below 96.
int32_t PPIToScalingIndex(int32_t ppi);
// The index of the step nearest to ppi; the lower one on equal distance.
int32_t NearestScalingIndex(int32_t ppi);
// Round(x - 0.49999997): x rounded down, ties of the result to even.
int32_t RoundDownSingle(float x);

// Load-time end: ends a drag still running (its cursor shows again) and frees the sets.
void DoneDispMetrics();

}  // namespace kw
