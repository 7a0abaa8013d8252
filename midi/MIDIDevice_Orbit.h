// The Orbit: sixteen pads showing a 4 x 4 window onto the playlist's live blocks, chosen
// by four banks, each pad lit in its clip's colour; relative knobs drive the links. The
// picture is built on the GUI thread and sent from the refresh thread.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "midi/MIDIDevice_ClipLauncher.h"
#include "midi/MIDIDevice_MASCHINE.h"

namespace kw {

constexpr int32_t kOrbitType = 52;

class TMIDIInDevice_Orbit : public TMIDIInDevice_ClipLauncher {
 public:
  TMIDIInDevice_Orbit() : TMIDIInDevice_ClipLauncher(4, 4) {}
  ~TMIDIInDevice_Orbit() override { StopRefreshThread(); }

  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshFeedback() override;
  void OnTick(int32_t phase) override;
  void OnTracksChanged(int32_t first, int32_t last) override;
  void AfterRefresh() override;

  // A clip's colour (red in the low byte) shown in the surface's 2-bit channels at the
  // saturation of its state (1 a clip, 2 pending, blinking, 3 playing).
  static uint8_t PadColour(uint32_t colour, int32_t state);

  std::array<uint8_t, 16> Leds{};  // bit 7: blinking
  int32_t BlinkPhase = 0;
  TPadBlink StoppedBlink;
  std::mutex LedLock;
};

}  // namespace kw
