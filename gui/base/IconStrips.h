// Image strips drawn at run time at the GUI scale of the windows that paint from them: the
// channel rack's step buttons, the check boxes of the rack, editor and mixer, the playlist's
// position markers and the event editor's markers. Each builder sizes its strip, draws every
// cell and leaves it in a global the windows copy cells from; a rebuild redraws in place.
#pragma once

#include <cstdint>

#include "gui/base/DIBmpList.h"
#include "gui/vcl/Graphics.h"

namespace kw {

class TDispMetrics;

// The strips (created on first use, freed by FreeIconStrips).
extern TDIBmp* StepButtonStrip;
extern TDIBmpList* ChannelCheckBoxList;
extern TDIBmpList* EditorCheckBoxList;
extern TDIBmpList* MixerCheckBoxList;
extern TDIBmpList* MixerSlotCheckBoxList;
extern TDIBmpList* PLPosIL;
extern TDIBmpList* EditorMarkerList;

// What the windows read of the strips' geometry: the step grid's hit-test width, the position
// marker's cell width, half of it and its height.
extern int32_t StepButtonHitWidth;
extern int32_t PLPosWidth, PLPosHalfWidth, PLPosHeight;

// The step button face and its bevel for a cell of W x H at the rack's line widths.
struct TStepButtonLayout {
  int32_t FaceLeft = 0, FaceTop = 0, FaceWidth = 0, FaceHeight = 0;  // inside the cell
  int32_t BevelRings = 0;
  int32_t HitWidth = 0;
};
TStepButtonLayout StepButtonLayoutOf(int32_t cellWidth, int32_t cellHeight);
// The body rings of a position marker cell of the given width.
int32_t PositionMarkerRings(int32_t cellWidth);

// The windows the strips serve: their display metrics and colours (red in the low byte).
struct TIconStripHosts {
  const TDispMetrics* Rack = nullptr;    // the channel rack
  const TDispMetrics* Editor = nullptr;  // the event editor family
  const TDispMetrics* Mixer = nullptr;
  const TDispMetrics* Main = nullptr;    // the main window
  TColor RackColor = 0x4A4540;           // the channel rack's panel colour
  int32_t MixerViewMode = 0;
  int32_t MixerSlotRowHeight = 20;
  TColor EditorMarkerColor = 0x30A0E0;
};

// Draws StepButtonStrip in the rack's panel colour, then the check-box strips.
void BuildStepButtonStrip(const TIconStripHosts& hosts);
// The four check-box lists (after a skin load, and when the mixer's view mode or slot rows change).
void BuildCheckBoxStrips(const TIconStripHosts& hosts);
// Draws PLPosIL, then the editor markers.
void BuildPlaylistPositionStrip(const TIconStripHosts& hosts);
void BuildEditorMarkerStrip(const TIconStripHosts& hosts);
void FreeIconStrips();

// The event editor family's shared layout sizes at the main GUI scale.
struct TEditorMetrics {
  int32_t Unit = 16;               // the first size; the marker strip's pattern follows it
  int32_t LineWidth = 1;
  int32_t TimePanelHeight = 20;    // least, without time markers
  int32_t TimePanelHeight2 = 20;
  int32_t TimeMarkerRow = 18;
  int32_t TimePanelMarked = 38;    // with time markers
  float Unit10 = 10;               // unrounded
  int32_t Size30 = 30, Size16 = 16, Size32 = 32, Size7 = 7;
};
extern TEditorMetrics EditorMetrics;

// Told after the editor metrics changed: the event editor refreshes its live-mode layout and
// the sample list window re-applies its row size. Set by the window layer when those windows
// exist; the default does nothing.
extern void (*EditorMetricsChangedHook)();

void UpdateEditorMetrics(const TDispMetrics& main);

}  // namespace kw
