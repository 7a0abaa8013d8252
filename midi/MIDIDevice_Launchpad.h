// The pad grids of the Launchpad family: eight rows of tracks by eight clip slots with a stop
// button per track at the right, a top row of arrows and mode buttons. The device keeps two
// LED pictures: its own (the clips, pages, overview and mixer view it draws on the GUI
// thread) and an external one that the program's MIDI output draws into through
// SendShortMsg; the refresh thread sends only the LEDs that changed since its last pass,
// with the surface's double buffering and its rapid update for large changes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "midi/MIDIDevice_ClipLauncher.h"

namespace kw {

constexpr int32_t kLaunchpadType = 26;
constexpr int32_t kLaunchpadSType = 38;
constexpr int32_t kLaunchControlXLType = 49;
constexpr int32_t kLaunchkeyPadsType = 50;

class TMIDIInDevice_Launchpad : public TMIDIInDevice_ClipLauncher {
 public:
  // 72 grid LEDs (8 rows of 9, the stop buttons in column 8), 8 top-row LEDs, the brightness.
  static constexpr int32_t kLeds = 81;
  static constexpr int32_t kGridColumns = 9;
  static constexpr int32_t kTopRow = 72;
  static constexpr int32_t kBrightness = 80;
  using TPicture = std::array<uint8_t, kLeds>;

  TMIDIInDevice_Launchpad();
  // A member of the family with its own grid: track rows of columns pads, the last one
  // stopping the track (the ninth beside eight clips).
  TMIDIInDevice_Launchpad(int32_t trackRows, int32_t columns);
  // Stops the refresh thread before the pictures go.
  ~TMIDIInDevice_Launchpad() override;

  void HandleMessage(TControllerMsg& msg) override;
  // The program's MIDI output: notes draw the external picture, notes 126 and 127 hold it
  // and choose how it covers the device's own; anything else goes out unchanged.
  void SendShortMsg(uint32_t message) override;
  void RefreshFeedback() override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
  void OnTracksChanged(int32_t first, int32_t last) override;
  void AfterRefresh() override;
  // Blanks the surface and both pictures; every LED is sent again on the next pass.
  virtual void ResetSurface();

  // What the held modes make of a pad's launch.
  int32_t LaunchFlags() const;
  // The picture the surface shows: the external one alone, or the device's own with the
  // external cells that are not dark over it (external mode 1).
  TPicture Picture();
  // The LED value of a velocity the program's output sends.
  static uint8_t VelocityColour(int32_t velocity);

  bool Shift = false;
  // [0] overview, [1] user 1, [2] user 2, [3] mixer: 0 off, 1 held, 2 latched; [4..7] the
  // last values of the arrows 104..107.
  std::array<uint8_t, 8> Modes{};
  // 0 the device's picture, 1 external cells cover it, 2 or 3 the external picture alone.
  std::atomic<int32_t> ExternalMode{0};
  // While above 0 only the external picture shows.
  std::atomic<int32_t> ExternalHold{0};
  // Bytes with bit 7 blink: their colour in the on phase, one step dimmer otherwise.
  std::atomic<bool> BlinkOn{false};

 protected:
  int32_t StopColumn;
  // The clip state whose pads blink (none on the Launchpad).
  int32_t BlinkCode = 2147483647;
  // Blinking while stopped is stepped by the timer passes.
  bool SoftBlink = false;
  int32_t BlinkCounter = 0;
  // The surface: the note of pad (0, 0), whether it has the top row, the brightness byte and
  // the rapid update, and how long a view change outlines the grid (0: never).
  int32_t PadNoteBase = 0;
  bool HasTopRow = true;
  bool HasBrightness = true;
  bool RapidUpdate = true;
  bool DoubleBuffer = true;
  int32_t HighlightMs = 0;
  bool VelocityLaunch = false;  // a launch passes the pad's velocity / 127
  const uint8_t* BrightnessTable;  // by beat phase
  // The picture lock: the GUI thread and the MIDI output write, the refresh pass copies.
  std::mutex LayerLock;
  TPicture Own{};
  TPicture External{};
  // The refresh thread's alone.
  TPicture LastSent{};
  int32_t DisplayPage = 0;

  // The picture's byte of grid cell (row, column).
  virtual int32_t CellIndex(int32_t row, int32_t column) const { return row * kGridColumns + column; }
  // The row and column of a pad's note (channel 1); false for other notes.
  virtual bool PadOfNote(int32_t note, int32_t& row, int32_t& column) const;
  // The cell a note of the program's output draws; -1 none.
  virtual int32_t ExternalCellOfNote(int32_t note) const;
  // A controller; false when the device does not know it.
  virtual bool HandleController(TControllerMsg& msg);
  // The top-row button of a role 104..111 (arrows, overview, user 1, user 2, mixer).
  void HandleTopRow(TControllerMsg& msg, int32_t role);
  // A view change of the surface's own.
  void ChangeView(int32_t trackOffset, int32_t view);
  bool UsedLed(int32_t i) const;
  // Straight to the output (SendShortMsg draws the external picture).
  void SendNow(uint32_t message);

 private:
  // Shows the buffer that was written and writes the other one from now on.
  void FlipBuffer();
  void HandlePad(TControllerMsg& msg, int32_t row, int32_t column, int32_t velocity);
  void StepMixerSetting(int32_t track, int32_t column);
  void MoveView(int32_t direction);
  void HandleModeButton(TControllerMsg& msg, int32_t mode, bool pressed);
  void DrawExternalNote(int32_t note, uint8_t colour);
  // Under the picture lock.
  void DrawOverview();
  void DrawTrackRow(int32_t row);
  void DrawTopRow();
  void DrawMeters();
  bool ExternalOnly() const { return ExternalMode.load() >= 2 || ExternalHold.load() > 0; }
};

// Queued clips blink, in software; its own brightness table and reset.
class TMIDIInDevice_LaunchpadS : public TMIDIInDevice_Launchpad {
 public:
  TMIDIInDevice_LaunchpadS();
  void ResetSurface() override;
};

// The Launch Control XL: two rows of eight buttons under three rows of knobs, the eighth
// button of a row stopping its track; its LEDs go out as one system exclusive message of
// the changed ones.
class TMIDIInDevice_LaunchControlXL : public TMIDIInDevice_Launchpad {
 public:
  // 24 knob LEDs (three rows of eight), the two button rows, side and arrow buttons.
  static constexpr int32_t kXLLeds = 48;

  TMIDIInDevice_LaunchControlXL();
  void HandleMessage(TControllerMsg& msg) override;
  void RefreshFeedback() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
  void OnTracksChanged(int32_t first, int32_t last) override;

 protected:
  int32_t CellIndex(int32_t row, int32_t column) const override { return 24 + 8 * row + column; }
  bool PadOfNote(int32_t note, int32_t& row, int32_t& column) const override;
  int32_t ExternalCellOfNote(int32_t note) const override;
  bool HandleController(TControllerMsg& msg) override;

 private:
  // The knobs' LEDs: linked ones lit, centred ranges in their own colour; while the song
  // plays a light runs along the third row by half-beats.
  void DrawKnobs();
};

// The Launchkey's performance pads: two rows of nine (the stop buttons at the right), lit
// by note-ons in its extended mode; transport buttons run the program's commands.
class TMIDIInDevice_LaunchKey_Perf : public TMIDIInDevice_Launchpad {
 public:
  TMIDIInDevice_LaunchKey_Perf();
  void OutputLinked() override;
  void OutputUnlinked() override;
  void OnTick(int32_t phase) override;

 protected:
  bool PadOfNote(int32_t note, int32_t& row, int32_t& column) const override;
  int32_t ExternalCellOfNote(int32_t note) const override;
  bool HandleController(TControllerMsg& msg) override;
};

}  // namespace kw
