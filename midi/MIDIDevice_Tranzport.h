// A wireless transport remote with a two-line display: a jog wheel whose meaning held buttons
// choose, transport, marker and undo buttons, REC/SOLO/MUTE of the selected mixer track.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "midi/MIDIInDevice.h"

namespace kw {

constexpr int32_t kTranzportType = 11;

class TMIDIInDevice_Tranzport : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
  void OnSongPos() override;

  void ShowLines(const std::string& line1, const std::string& line2);
  void SendLeds();

  std::array<std::string, 2> DisplayCache;
  bool Shift = false;        // note 121 held
  bool TrackHeld = false;    // notes 48, 49
  bool MarkerHeld = false;   // notes 84, 85
  bool UndoHeld = false;     // note 76

 private:
  void HandleNoteOn(TControllerMsg& msg);
  void HandleJog(TControllerMsg& msg, int32_t delta);
  // Steps markers: jumps, or with shift selects.
  void MarkerStep(const TControllerMsg& msg, int32_t delta);
};

}  // namespace kw
