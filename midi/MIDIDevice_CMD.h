// The CMD surfaces: encoders with LED rings that drive the remote-control links (both), a
// large jog encoder and its push (DC-1), and (LC-1) a grid of 8 tracks x 4 blocks onto the
// playlist's live blocks whose pads are offered to the surface's own launch map first, so a
// pad the user linked acts as that link instead of launching; the LC-1 also shows user
// pages. The LC-1 builds its picture on the GUI thread and sends it from its refresh
// thread; the DC-1 sends on the GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "midi/MIDIDevice_ClipLauncher.h"
#include "midi/MIDIDevice_MASCHINE.h"

namespace kw {

constexpr int32_t kCMDLC1Type = 41;
constexpr int32_t kCMDDC1Type = 42;

class TMIDIInDevice_CMD_Base : public TMIDIInDevice_ClipLauncher {
 public:
  TMIDIInDevice_CMD_Base(int32_t gridSlots, int32_t gridTracks) : TMIDIInDevice_ClipLauncher(gridSlots, gridTracks) {}

  void HandleMessage(TControllerMsg& msg) override;
  void InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags) override;
  void RefreshDirty(int32_t flags) override;
  // The ring of encoder controller c (-1: all eight, 16..23): 1..15 by the linked value, 0
  // unlinked.
  void SendRingLeds(int32_t c);
};

class TMIDIInDevice_CMD_DC1 : public TMIDIInDevice_CMD_Base {
 public:
  TMIDIInDevice_CMD_DC1() : TMIDIInDevice_CMD_Base(0, 0) {}
  void HandleMessage(TControllerMsg& msg) override;
};

class TMIDIInDevice_CMD_LC1 : public TMIDIInDevice_CMD_Base {
 public:
  static constexpr int32_t kPads = 32;

  TMIDIInDevice_CMD_LC1();
  ~TMIDIInDevice_CMD_LC1() override { StopRefreshThread(); }

  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void RefreshFeedback() override;
  void OnTick(int32_t phase) override;
  void OnTracksChanged(int32_t first, int32_t last) override;
  void AfterRefresh() override;

  void SetToggle(int32_t index, int32_t value, bool fromButton);
  void FlipToggle(int32_t index) { SetToggle(index, Toggles[static_cast<size_t>(index)] ? 0 : 1, false); }

  std::array<uint8_t, 8> Toggles{};
  std::array<uint8_t, kPads> LedCodes{};  // bits 0..2 the blink's lit half, 3..5 its dark half
  int32_t BlinkPhase = 0;
  TPadBlink StoppedBlink;
  std::mutex LedLock;

 private:
  void ResetSurface();
  void SendToggleLights();
  void HandleButton(TControllerMsg& msg, int32_t note, bool press);
  void HandlePad(TControllerMsg& msg, int32_t pad, bool press);
  void MoveColumn(TControllerMsg& msg, int32_t direction, bool press);
  int32_t LaunchFlags(bool press) const;
};

}  // namespace kw
