// Pad launchers: pad controllers that show a 4 x 4 window onto the playlist's live blocks
// (rows are playlist tracks, columns blocks) and launch or stop clips, with eleven mode
// toggles: overview, two launch modes, fine steps, stop, keyboard mode, meter view and the
// launch variants. The surface works in a fixed layout: pads are notes on channel 16, mode
// buttons notes on channel 15, program commands notes and controllers on channel 14,
// encoders relative controllers on channel 13. The MASCHINE answers its encoders from the
// port's own thread so that they stay centred. The padKONTROL reaches the same layout by
// translating its native system exclusive messages both ways.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "midi/MIDIDevice_ClipLauncher.h"

namespace kw {

constexpr int32_t kMASCHINEType = 30;
constexpr int32_t kMASCHINEMikroType = 31;
constexpr int32_t kPadKONTROLType = 32;
constexpr int32_t kKONTROLF1Type = 35;
constexpr int32_t kQuNeoType = 37;

// ---- The rules every pad-launching surface shares

// Toggle values: off, on while held, used while held, latched.
constexpr uint8_t ptOff = 0, ptHeld = 1, ptUsed = 2, ptLatched = 255;

// Launch flags of the launch toggles: 3, or 3 + 8 (16 with variant16) with the variant
// toggle; mode A adds 0x80, mode B 0x180, and with either of them plus200 adds 0x200; plus4
// adds 4.
int32_t PadLaunchFlags(bool variant, bool variant16, bool modeA, bool modeB, bool plus200, bool plus4);

// A relative control's step (delta, in units of step) to the links.
void ApplyIncrement(TMIDIInDevice& device, TControllerMsg& msg, int32_t delta, float step);

// The blink of a stopped transport: four passes of the main timer, two lit and two dark.
struct TPadBlink {
  int32_t Counter = -1;
  // One pass; true when the lit half began or ended.
  bool Pass();
  int32_t Phase() const { return Counter; }
};

// A toggle driven by its button under the double-tap rule: a double tap latches it (or ends
// it when it was on), a release of a latched toggle is ignored and the next press ends it;
// otherwise it follows the button.
uint8_t DoubleTapToggle(TMIDIInDevice& device, int32_t key, uint8_t current, bool press);

// Sends controllers 0..127 of the first channel that have a link with their linked values,
// so a surface's motorised or LED controls show them.
void ResendLinkedControllerValues(TMIDIInDevice& device);

// ---- The MASCHINE and MASCHINE MIKRO; the base of the other pad launchers

class TMIDIInDevice_MASCHINE : public TMIDIInDevice_ClipLauncher, private TMIDIInputHook {
 public:
  static constexpr int32_t kToggles = 11;
  static constexpr int32_t kPadCount = 16;
  static constexpr uint32_t kKeyboardNote = 0x80000001;
  static constexpr int32_t kNotHeld = 0x7FFFFFFF;

  TMIDIInDevice_MASCHINE();
  // Removes the hook first: the port's thread must not call into a freed device.
  ~TMIDIInDevice_MASCHINE() override;

  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
  void OnTracksChanged(int32_t first, int32_t last) override;
  void AfterRefresh() override;

  // The window: tracks 0..191, blocks 0..65536; ignored in keyboard mode.
  void SetPadView(int32_t tracks, int32_t blocks);
  // Keyboard mode only: the note of the first pad, 12..124.
  void SetBaseNote(int32_t note);
  void SetToggle(int32_t index, int32_t value, bool fromButton);
  void FlipToggle(int32_t index) { SetToggle(index, Toggles[static_cast<size_t>(index)] ? 0 : 1, false); }
  virtual void SendPads();
  void ResendControllerValues();
  void ResetPadSurface();

  // The toggle that is the keyboard mode (9; the padKONTROL's 6).
  int32_t KeyboardToggle = 9;
  int32_t BaseNote = 72;
  std::array<uint8_t, kToggles> Toggles{};
  std::array<uint8_t, 64> PadStates{};  // 0 dark, 1 lit, 2 blinking
  struct THeldPad {
    int32_t Track = kNotHeld, Block = 0;
    uint32_t Flags = 0;
  };
  std::array<THeldPad, 64> Held{};
  int32_t PadCount = kPadCount;  // pads of the surface, row by row
  int32_t PadColumns = 4;        // pads a row (and tracks x blocks of an overview region)
  int32_t BlinkPhase = 0;
  TPadBlink StoppedBlink;
  bool LaunchVelocity = true;   // launches carry the pad's velocity (else -1)
  bool PadPressure = true;      // channel-16 controllers and button 37 act
  int32_t KeyboardVelocity = -1;  // keyboard-mode notes at this velocity (-1 the pad's)

 protected:
  bool Keyboard() const { return Toggles[static_cast<size_t>(KeyboardToggle)] != 0; }
  int32_t LaunchFlags() const;
  virtual void SendToggleLed(int32_t index);
  virtual void HandleButton(TControllerMsg& msg, int32_t button, bool press);
  void HandlePad(TControllerMsg& msg, int32_t pad, bool press);
  void PlayPadNote(TControllerMsg& msg, int32_t note);
  // Up, down, left, right (0..3); the button holds the modifier bit while it is down.
  void Navigate(TControllerMsg& msg, int32_t direction, bool press, int32_t modifierBit);
  void StopButton(bool press);
  void RemoveHook();
  // The launch-mode buttons 24, 25, 27 and 33 drive toggles 1, 2, 10 and 3; false for others.
  bool LaunchToggleButton(int32_t button, bool press);

 private:
  // The port's thread: encoder controllers on channels 13 and 14 go back at once with 64.
  void MIDIInputItem(const TMIDIInItem& item) override;
  std::atomic<TMIDIOutDevice*> HookOutput{nullptr};
  bool HookInstalled = false;
};

// The KONTROL F1: its pads show the clips' own colours as hue, brightness and saturation
// controllers; launches carry no velocity; keyboard notes play at velocity 100.
class TMIDIInDevice_KONTROLF1 : public TMIDIInDevice_MASCHINE {
 public:
  TMIDIInDevice_KONTROLF1();

  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
  void OnTracksChanged(int32_t first, int32_t last) override;
  void SendPads() override;

  // The word of a clip: hue and brightness from its colour, saturation by its state.
  static uint32_t ClipWord(int32_t track, int32_t block);

  std::array<uint32_t, 16> Words{};
};

// The QuNeo: 64 pads show 8 tracks x 8 blocks, each pad with two lights of their own
// levels; two arrow sliders give the navigation directions.
class TMIDIInDevice_QuNeo : public TMIDIInDevice_MASCHINE {
 public:
  TMIDIInDevice_QuNeo();

  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
  void OnTracksChanged(int32_t first, int32_t last) override;
  void SendPads() override;

  // Per pad: bits 0..6 the first light's level, 7 it blinks, 8..14 and 15 the second's.
  std::array<uint16_t, 64> PadValues{};
  std::array<uint8_t, 128> LedCache{};  // two lights a pad; 255 unknown
  int32_t Arrows[2] = {kNotHeld, kNotHeld};  // vertical, horizontal: +1, -1 or idle

 protected:
  void SendToggleLed(int32_t index) override;
  void HandleButton(TControllerMsg& msg, int32_t button, bool press) override;

 private:
  void ArrowStep(int32_t arrow);
};

// The padKONTROL in its native mode: its SysEx is translated to the pad launchers' layout,
// and every light and its three-character display go out in one SysEx.
class TMIDIInDevice_padKONTROL : public TMIDIInDevice_MASCHINE {
 public:
  TMIDIInDevice_padKONTROL();

  void InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags) override;
  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void OnTick(int32_t phase) override;
  void SendPads() override { SendLights(); }

  // The button LEDs 0..18: 0 dark, 1 lit, 2 blinking.
  std::array<uint8_t, 19> ButtonLights{};
  uint8_t DisplayMode = 1;
  std::array<uint8_t, 3> Display{' ', ' ', ' '};
  int8_t XYTouch = 0;
  uint8_t LastX = 255, LastY = 255;
  uint8_t XYNote[2] = {255, 255};
  bool SettingUp = false;
  std::array<uint8_t, 18> LightsSent{};  // the last lights message; only a change goes out
  // Sends the lights and the display when they changed (nothing while the link-time set-up
  // runs).
  void SendLights();

 protected:
  void SendToggleLed(int32_t index) override;
  void HandleButton(TControllerMsg& msg, int32_t button, bool press) override;

 private:
  void XYInput(uint8_t x, uint8_t y, uint8_t flags);
  void XYTouchSwitch(bool touched, uint8_t flags);
  void Feed(uint32_t message, uint8_t flags);
};

}  // namespace kw
