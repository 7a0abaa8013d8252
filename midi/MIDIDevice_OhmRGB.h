// The OhmRGB's pad grid: eight tracks (its columns of pads are clip slots) with mode
// buttons around it, lit by one system exclusive message that carries every LED's colour.
// A picture byte holds two 3-bit colours, the first shown in the on phase of the blink and
// the second in the off phase, so a pad blinks when they differ. What the Livid-style grids
// share is here: the modes that toggle or latch by a double tap, the launch flags they
// give, the overview blocks, the track meters and the stop button of mode 6.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "midi/MIDIDevice_ClipLauncher.h"

namespace kw {

constexpr int32_t kOhmRGBType = 40;

class TMIDIInDevice_OhmRGB : public TMIDIInDevice_ClipLauncher {
 public:
  static constexpr int32_t kPictureBytes = 81;  // 64 pads by row, then 17 button LEDs
  static constexpr uint8_t kLatched = 255;
  using TPicture = std::array<uint8_t, kPictureBytes>;

  TMIDIInDevice_OhmRGB();
  // Stops the refresh thread before the picture goes.
  ~TMIDIInDevice_OhmRGB() override;

  void HandleMessage(TControllerMsg& msg) override;
  // System exclusive input is not the surface's.
  void InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags) override;
  void RefreshFeedback() override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
  void OnTracksChanged(int32_t first, int32_t last) override;
  void AfterRefresh() override;

  // The launch flags of a pad (with 0x20 for a release) under the held modes.
  virtual int32_t LaunchFlags(bool release) const;
  // The flags every launch starts from: 3, or 3 + 8 (+ 16 with mode 5) with mode 4.
  virtual int32_t LaunchBase() const;
  // What the surface shows for a picture: per LED position its colour of the phase, cycled
  // by the phase with mode 8.
  // The colour a picture byte shows in the phase.
  static uint8_t PhaseColour(uint8_t byte, int32_t phase, bool cycle);
  static std::array<uint8_t, kPictureBytes> Colours(const TPicture& picture, int32_t phase, bool cycle);

  // [0] overview, [1..8] the modes: 0 off, 1 on, 2 mode 6 used, kLatched latched.
  std::array<uint8_t, 9> Modes{};
  std::atomic<int32_t> Phase{0};
  std::atomic<bool> CycleColours{false};  // mode 8, as the refresh pass reads it

 protected:
  // A grid of other proportions (the members of the family).
  TMIDIInDevice_OhmRGB(int32_t slots, int32_t tracks);
  // A mode button: kind 0 a press toggles, 1 on while held and latched by a double tap.
  void ToggleMode(int32_t mode, bool pressed, int32_t kind);
  // The button of mode 0..8 (with command permission): Result 1.
  void ModeButton(TControllerMsg& msg, int32_t mode, bool pressed);
  // Blanks the picture; the next pass sends every LED.
  void ClearPicture();
  // What every member does first when linked: the framework's part, the pages, a blank picture.
  void BeginLink();
  // The mode LEDs from the modes.
  virtual void DrawModeLeds();
  // Under the picture lock: the overview's blocks and its page column.
  virtual void DrawOverview();
  // A pad pressed in the overview.
  virtual void OverviewPress(int32_t row, int32_t column);
  // Under the picture lock.
  void DrawGrid(int32_t first, int32_t last);
  void DrawMeters();
  // The highest clip state of an 8 x 8 block, as its overview colour.
  uint8_t OverviewBlockColour(int32_t top, int32_t left, int32_t tracks) const;
  // velocity: what a page cell gets (0 a release).
  void HandlePad(TControllerMsg& msg, int32_t row, int32_t column, int32_t velocity);
  // The picture byte of a clip slot of a track (the track's clip colours by its settings).
  virtual uint8_t ClipColour(int32_t track, int32_t slot) const;
  void HandleButton(TControllerMsg& msg, int32_t note, bool pressed);

  std::mutex PictureLock;
  TPicture Picture{};
  // The refresh thread's alone: the colours last sent (0xFF forces a resend).
  TPicture LastSent{};
  int32_t BlinkCounter = 0;
  bool PulseControllers = true;  // CC 118 by the beat, CC 119 by the bar
  bool VelocityLaunch = false;   // a launch passes the pad's velocity / 127
  int32_t HoldModeIndex = 3;     // the mode whose releases in page views let go of every cell
  const uint8_t (*OverviewColours)[3];  // [inside the view][highest state 0..2]
  const uint8_t* PageColumnColours;     // beyond, existing, current
};

}  // namespace kw
