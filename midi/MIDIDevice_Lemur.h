// The Lemur as a clip launcher: a grid of 12 tracks x 8 live blocks plus a stop cell per
// track, offered to the device's own launch map first so that a cell the user linked acts
// as that link; navigation, overview and launch-mode controls; relative encoders drive the
// links. Only the cells whose light changed are sent, on the GUI thread.
#pragma once

#include <array>
#include <cstdint>

#include "midi/MIDIDevice_ClipLauncher.h"

namespace kw {

constexpr int32_t kLemurType = 33;

class TMIDIInDevice_Lemur : public TMIDIInDevice_ClipLauncher {
 public:
  static constexpr int32_t kRows = 12;
  static constexpr int32_t kColumns = 9;  // eight blocks and the stop cell
  static constexpr int32_t kCells = kRows * kColumns;

  TMIDIInDevice_Lemur();

  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void RefreshFeedback() override;
  void OnTick(int32_t phase) override;
  void OnTracksChanged(int32_t first, int32_t last) override;

  bool Coarse = false;
  std::array<uint8_t, 4> Toggles{};       // 0 overview, 1 and 2 launch modes, 3 launch variant
  std::array<uint8_t, 4> NavValues{};     // the last values of controllers 104..107
  struct THeldCell {
    int32_t Track = 0x7FFFFFFF, Block = 0, Flags = 0;
  };
  std::array<THeldCell, kCells> Held{};
  std::array<uint8_t, kCells> Leds{};
  std::array<uint8_t, kCells> LedsSent{};  // 255: none sent yet

 private:
  void ResetSurface();
  void HandleCell(TControllerMsg& msg, int32_t cell, bool press);
  void HandleControl(TControllerMsg& msg);
};

}  // namespace kw
