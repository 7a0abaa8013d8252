// The Tweaker's pad grid: four tracks of eight clip slots with the mode buttons, arrows, a
// jog wheel and knobs beside it. It follows the OhmRGB's modes and two-colour picture but
// lights its pads, buttons and rings with ordinary note-on and controller messages.
#pragma once

#include <cstdint>

#include "midi/MIDIDevice_OhmRGB.h"

namespace kw {

constexpr int32_t kTweakerType = 45;

class TMIDIInDevice_Tweaker : public TMIDIInDevice_OhmRGB {
 public:
  TMIDIInDevice_Tweaker();

  void HandleMessage(TControllerMsg& msg) override;
  void RefreshFeedback() override;
  void OutputLinked() override;
  void RefreshDirty(int32_t flags) override;

 protected:
  void DrawModeLeds() override;

 private:
  void HandleTweakerButton(TControllerMsg& msg, int32_t note, bool pressed);
  // The ring or knob LED of a linked number 57..68 (all: -1).
  void SendRings(int32_t number);
};

}  // namespace kw
