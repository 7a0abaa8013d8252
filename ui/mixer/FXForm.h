// The mixer window as the event-ID dispatch sees it: the inspector's controls of the
// selected track (the effect slot's on button and mix knob, the EQ bands' level, frequency
// and width controls) with the ranges and hints the window creates them with. The
// window's own work builds on this.
#pragma once

#include "engine/FXTrack.h"
#include "gui/controls/ValueControl.h"

namespace kw {

struct TFXFormControls {
  TFXFormControls();
  TValueControl SlotOn, SlotMix;
  TValueControl EQGain[kEQBands], EQFreq[kEQBands], EQWidth[kEQBands];
};

TFXFormControls& MixerControls();

}  // namespace kw
