// The inspector's band display: the current track's three-band EQ drawn as its response on a
// logarithmic axis from 10 Hz to 20 kHz, with the bands' markers and labels. The axis, the
// response, the marker hit test and the labels are plain functions tests call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/base/QuickControl.h"

namespace kw {

// One band as the display draws it: copied under the mixer lock.
struct TEQBandSnapshot {
  float GainDB = 0, FreqHz = 0;
  double B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
};

// Entry i of n + 1: (151^(i / n) - 1) x 19990 / 150 + 10, from 10 Hz to 20000 Hz.
std::vector<float> BuildEQFrequencyTable(int32_t n);
// The table's entry at x, clamped to the table.
float EQFrequencyAt(const std::vector<float>& table, double x);
// The x of a frequency on a display of the width.
double EQFrequencyX(double hz, int32_t width);
// The band whose marker is nearest to x (markers rounded); the lower band on a tie.
int32_t NearestEQBand(const float markers[3], double x);
// A band's label: its frequency ("999" U+E5A0 "Hz", "1.0" U+E5A0 "k"), then " " U+E5FF and the
// gain with one decimal.
std::string EQBandLabel(float freqHz, float gainDB);
// The drawn value (dB / 18) of the bands first..last at every table frequency; band 2's
// marker column (-1: none) uses band 2's exact frequency. scratch holds 6 x (n + 1) floats.
void EQResponse(const TEQBandSnapshot bands[3], int32_t first, int32_t last, const std::vector<float>& table,
                double sampleRate, int32_t band2Column, float* scratch, float* out);

class TFXForm;

// The display (`BandVisual`): paints the response and hands a press near a marker over to that
// band's level slider with its frequency or width knob as the companion.
class TBandVisual : public TQuickGraphicControl {
 public:
  explicit TBandVisual(TComponent* owner);
  std::vector<float> Table = BuildEQFrequencyTable(64);
  float Markers[3] = {};
  int32_t EditedBand = -1;
  // The last paint's band values (tests compare with them).
  TEQBandSnapshot Bands[3];

 protected:
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  int32_t fDragY = 0, fDragX = 0, fStartLevel = 0, fStartCompanion = 0;
  bool fWidthCompanion = false;
};

}  // namespace kw
