// The BASE: four tracks of eight pads with pressure, nine touch faders with LED columns and
// eight buttons the user links, and the mode buttons, lit by one system exclusive message of
// two-colour bytes like the OhmRGB's.
#pragma once

#include <cstdint>

#include "midi/MIDIDevice_OhmRGB.h"

namespace kw {

constexpr int32_t kBaseType = 47;

class TMIDIInDevice_Base : public TMIDIInDevice_OhmRGB {
 public:
  TMIDIInDevice_Base();

  void HandleMessage(TControllerMsg& msg) override;
  void RefreshFeedback() override;
  void OutputLinked() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;

  int32_t LastPad = -1;  // the last pressed pad's note, -1 none

 protected:
  void DrawModeLeds() override;

 private:
  // The fader LEDs and the buttons' control LEDs of linked number 0..16 (all: -1).
  void SendControls(int32_t number);
  void HandlePressure(TControllerMsg& msg);
  std::array<bool, 9> Touched{};
  bool Linking = false;  // the set-up draws; one pass follows it
};

}  // namespace kw
