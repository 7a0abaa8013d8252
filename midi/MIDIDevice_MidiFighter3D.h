// The Midi Fighter 3D: sixteen pads in four rows (tracks) of four clip slots, each lit by a
// colour note and an animation note; side buttons for modes and three pages, and the motion
// sensor's tilt controllers for the links. It follows the OhmRGB's modes but has no view of
// its own: view -1 is its first page.
#pragma once

#include <cstdint>

#include "midi/MIDIDevice_OhmRGB.h"

namespace kw {

constexpr int32_t kMidiFighter3DType = 44;

class TMIDIInDevice_MidiFighter3D : public TMIDIInDevice_OhmRGB {
 public:
  TMIDIInDevice_MidiFighter3D();

  void HandleMessage(TControllerMsg& msg) override;
  void RefreshFeedback() override;
  void OutputLinked() override;
  int32_t LaunchBase() const override { return Modes[4] ? 11 : 3; }

  // The picture byte of a clip of a hue index 0..8 in clip state 1..3 (0 empty); the queued
  // byte of a track whose press setting is not a hold.
  static uint8_t ClipByte(int32_t state, int32_t hue, int32_t press);

  int32_t LastPad = -1;     // the last pressed pad's note, -1 none
  int32_t LastPadTrack = 0;
  int32_t LastTilt = 1000;  // 1000: none since the press
  int32_t LastClipView = 0;

 protected:
  void DrawModeLeds() override;
  void DrawOverview() override;
  void OverviewPress(int32_t row, int32_t column) override;
  uint8_t ClipColour(int32_t track, int32_t slot) const override;

 private:
  void HandleFighterButton(TControllerMsg& msg, int32_t note, bool pressed);
  void HandleTilt(TControllerMsg& msg);
  void HandlePressure(TControllerMsg& msg);
};

}  // namespace kw
