// The APC clip launchers: an 8 x 5 clip grid (one MIDI channel per track, the clip-stop
// button on note 52 and the clip buttons on notes 53..57), five scene buttons, per-track
// faders and buttons, eight track knobs and (APC40) eight device knobs with LED rings, and
// mode buttons that change how the grid launches. Every LED is a note-on whose velocity is
// its colour. The APC20 has no transport, navigation or knob-bank buttons; its track
// selection buttons stand in. Everything runs and sends on the GUI thread.
#pragma once

#include <array>
#include <cstdint>

#include "midi/MIDIDevice_ClipLauncher.h"

namespace kw {

constexpr int32_t kAPC20Type = 27;
constexpr int32_t kAPC40Type = 28;

class TMIDIInDevice_APC : public TMIDIInDevice_ClipLauncher {
 public:
  TMIDIInDevice_APC();

  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
  void OnTracksChanged(int32_t first, int32_t last) override;

  bool IsAPC40() const { return ControllerType == kAPC40Type; }
  // The launch flags of the held modes for a press or a release of a clip button.
  int32_t ClipLaunchFlags(bool press) const;
  // Knob banks (group 0 the track knobs, 1 the device knobs): the bank buttons' LEDs and the
  // eight knobs' values and ring styles.
  void SendKnobBank(int32_t group);

  int32_t KnobMode = 0;      // what the cue-level knob does, 0..5
  int32_t CueTicks = 0;      // relative cue-knob ticks not yet used
  std::array<uint8_t, 2> KnobBank{};        // track knobs, device knobs
  std::array<uint8_t, 8> Modes{};           // 0 off, 1 on while held, 255 latched (or used)
  std::array<uint8_t, 8> RingStyle{1, 1, 1, 1, 1, 1, 1, 1};  // per bank: 1 single, 2 volume

 private:
  void HandleNoteMsg(TControllerMsg& msg);
  void HandleControllerMsg(TControllerMsg& msg);
  void HandleGridNote(TControllerMsg& msg, int32_t column, int32_t row, bool press);
  void ModeButton(int32_t mode, bool press, int32_t key);
  void Navigate(TControllerMsg& msg, int32_t note, bool press);
  void ClearLeds();
  void SendModeLeds();
  void SendKnobModeLeds();
  void SendCachedNote(uint32_t channel, uint32_t note, uint32_t velocity, size_t slot);
};

}  // namespace kw
