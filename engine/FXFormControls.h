// The value side of the mixer window's inspector as the event-ID dispatch reads and sets it:
// the controls of the selected track (the effect slot's on button and mix knob, the EQ
// bands' level, frequency and width controls) with the ranges and hints the window creates
// them with. The window binds its drawn controls to these records.
#pragma once

#include "engine/FXTrack.h"
#include "song/ValueControl.h"

namespace kw {

struct TFXFormControls {
  TFXFormControls();
  TValueControl SlotOn, SlotMix;
  TValueControl EQGain[kEQBands], EQFreq[kEQBands], EQWidth[kEQBands];
};

TFXFormControls& MixerControls();

}  // namespace kw
