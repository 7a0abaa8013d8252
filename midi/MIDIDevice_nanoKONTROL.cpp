/*
 * Maps the controllers and notes of a family of keyboards, DJ consoles and small surfaces to
 * links, transport commands and position or tempo changes. Each handler tests its own numbers in
 * order, and what it doesn't claim usually ends in the generic TMIDIInDevice::HandleMessage. The
 * shared Mapped helpers do the common work: they rewrite the message in place for the links, or
 * look a command up in a table indexed by controller number. The order of tests matters, because a
 * table hit consumes the message even without cmCommands, while a -1 entry lets it through to
 * later tests. The nanoKONTROL and Launch Control devices also send lights that follow the
 * transport and the beat.
 */
#include "midi/MIDIDevice_nanoKONTROL.h"

#include <algorithm>
#include <cmath>

#include "core/HintBar.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/GlobalTransport.h"
#include "engine/TransportHooks.h"
#include "midi/MIDIOutDevice.h"
#include "midi/StepEditing.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"

namespace kw {

namespace {

enum : int32_t { kMappedBlendRecordBtn = 2, kMappedStepEditBtn = 4 };

// Any value above 0 is a press and gives 2; 0 is the release and gives 0.
int32_t MappedPress(int32_t v) { return v > 0 ? 2 : 0; }

void MappedCommand(const TControllerMsg& msg, uint32_t command, int32_t value) {
  ProcessGlobalTransport(command, value, msg.Flags, gtAllTargets);
}

// A switch for the links on the press; the release is ignored.
void MappedButton(TMIDIInDevice& device, TControllerMsg& msg, int32_t number) {
  if (msg.Data2 == 0) {
    msg.Result = -1;
    return;
  }
  msg.Data1 = number;
  msg.Norm = 0;
  msg.ValueMode = 2;
  device.ApplyControllerLinks(msg);
}

// A relative value for the links; step 0 keeps the default step.
void MappedEncoder(TMIDIInDevice& device, TControllerMsg& msg, int32_t number, int32_t delta, float step = 0) {
  msg.Data1 = number;
  msg.Norm = delta;
  msg.ValueMode = 1;
  if (step > 0) msg.Step = step;
  device.ApplyControllerLinks(msg);
}

// Data1 is left alone, so the link belongs to the surface's own controller number. The caller
// scales norm to 0..65536; Value keeps the raw position.
void MappedAbsolute(TMIDIInDevice& device, TControllerMsg& msg, int32_t norm) {
  msg.Value = msg.Data2;
  msg.Norm = norm;
  msg.ValueMode = 0;
  device.ApplyControllerLinks(msg);
}

// Commands with the press/release value, indexed by controller from first; -1 unmapped.
template <size_t N>
bool MappedTableCommand(TControllerMsg& msg, int32_t first, const int32_t (&commands)[N]) {
  // With first at 19, controller 21 is entry 2. False tells the caller to go on testing, true that
  // the number is used up.
  const int32_t i = msg.Data1 - first;
  if (i < 0 || i >= static_cast<int32_t>(N) || commands[i] < 0) return false;
  // Without cmCommands a mapped number is still reported as consumed, so a transport button
  // doesn't reach the links as an ordinary controller.
  if (msg.Flags & cmCommands) {
    MappedCommand(msg, static_cast<uint32_t>(commands[i]), MappedPress(msg.Data2));
    msg.Result = 1;
  }
  return true;
}

bool MappedIsController(const TControllerMsg& msg) { return msg.Status == 0xB0; }

// Note on (velocity above 0) counts as pressed, note off and velocity 0 as released.
bool MappedIsNote(const TControllerMsg& msg) { return msg.Status == 0x90 || msg.Status == 0x80; }
int32_t MappedVelocity(const TControllerMsg& msg) { return msg.Status == 0x90 ? msg.Data2 : 0; }

// Status in the lowest byte, then the two data bytes.
uint32_t MappedShort(uint8_t status, uint8_t d1, uint8_t d2) { return status | uint32_t(d1) << 8 | uint32_t(d2) << 16; }

}  // namespace

// ---- US-428

void TMIDIInDevice_TascamUS428::HandleMessage(TControllerMsg& msg) {
  if (!MappedIsController(msg)) return TMIDIInDevice::HandleMessage(msg);
  const int32_t cc = msg.Data1, v = msg.Data2;
  // The button groups are packed into one gapless run: 0..7 become 128..135, 32..39 become
  // 136..143, 44..55 become 144..155, and 16 and 17 become 156 and 157. The encoders start at 192.
  if (cc <= 7) return MappedButton(*this, msg, 128 + cc);
  if (cc == 16 || cc == 17) return MappedButton(*this, msg, 156 + cc - 16);
  if (cc >= 32 && cc <= 39) return MappedButton(*this, msg, 136 + cc - 32);
  if (cc >= 44 && cc <= 55) return MappedButton(*this, msg, 144 + cc - 44);
  if (cc >= 72 && cc <= 74) return MappedEncoder(*this, msg, 192 + cc - 72, RelativeDelta(v));
  if (cc == 77) return MappedEncoder(*this, msg, 195, RelativeDelta(v));
  static const int32_t kUS428Transport[] = {13, 14, 11, 10, 12};
  // Controllers 19..23 run commands 13, 14, 11, 10 and 12.
  if (MappedTableCommand(msg, 19, kUS428Transport)) return;
  if (cc == 24 || cc == 25 || cc == 96) {
    if (!(msg.Flags & cmCommands)) return;
    // The wheel moves the song position; the other two set a quarter or four times the tempo while
    // held and 1.0 on release.
    if (cc == 96) NudgeSongPosition(RelativeDelta(v));
    else TransportHooks().SetTempoNudge(v == 0 ? 1.0 : cc == 24 ? 0.25 : 4.0);
    msg.Result = 1;
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

// ---- DJ consoles

int32_t TMIDIInDevice_DJConsoleMK1::AbsoluteNorm(int32_t v) const {
  // Here 126 is already full scale: 63 gives 32768, and 127 would give 66056 and is capped at
  // 65536.
  return std::min(65536, static_cast<int32_t>(std::lround(v * 65536.0 / 126)));
}

int32_t TMIDIInDevice_DJConsoleMK2::AbsoluteNorm(int32_t v) const {
  // Here the range is 1..127: 1 gives 0, 64 gives 32768, 127 gives 65536, and 0 is raised from
  // -520 to 0.
  return std::max(0, static_cast<int32_t>(std::lround((v - 1) * 65536.0 / 126)));
}

bool TMIDIInDevice_DJConsoleMK2::IsButton(int32_t cc) const {
  return (cc >= 1 && cc <= 4) || cc == 7 || cc == 10 || (cc >= 13 && cc <= 18) || cc == 22 || (cc >= 26 && cc <= 28);
}

void TMIDIInDevice_DJConsoleMK1::HandleMessage(TControllerMsg& msg) {
  if (!MappedIsController(msg)) return TMIDIInDevice::HandleMessage(msg);
  const int32_t cc = msg.Data1, v = msg.Data2;
  // Each pair is one encoder under its odd number.
  switch (cc) {
    case 5: case 6: case 11: case 12: case 19: case 20: case 23: case 24: {
      // A zero value is the end of a step, not a step of its own.
      if (v == 0) {
        msg.Result = -1;
        return;
      }
      // In the first two pairs the even number steps up, in the last two the odd one. So 6 arrives
      // at the links as +1 on controller 5, and 20 as -1 on controller 19.
      const bool up = cc == 6 || cc == 12 || cc == 19 || cc == 23;
      return MappedEncoder(*this, msg, cc % 2 == 1 ? cc : cc - 1, up ? 1 : -1);
    }
    default: break;
  }
  // Buttons are tested before absolute controls and encoders, so a number claimed by more than one
  // test takes the first.
  if (IsButton(cc)) return MappedButton(*this, msg, cc);
  if (IsAbsolute(cc)) return MappedAbsolute(*this, msg, AbsoluteNorm(v));
  if (IsEncoder(cc)) return MappedEncoder(*this, msg, cc, RelativeDelta(v), IsFineEncoder(cc) ? 1.0f / 96 : 0);
  static const int32_t kDJTransport[] = {10, 12};
  // Controller 8 runs command 10 and controller 9 command 12.
  if (MappedTableCommand(msg, 8, kDJTransport)) return;
  if (cc == NudgeNumber() || cc == ShuttleNumber()) {
    if (!(msg.Flags & cmCommands)) return;
    // Values below 30 count as 30, so the downward nudge ends at -34 while the upward one reaches
    // 63.
    if (cc == NudgeNumber()) TransportHooks().SetTempoNudge(NudgeCurve(v < 30 ? -34 : v - 64));
    else if (v == 64) JogSongPosition(kStopWinding, 0);
    else JogSongPosition(v < 64 ? 1 : -1, 2);
    msg.Result = 1;
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

// ---- Photon X25

void TMIDIInDevice_PhotonX25::HandleMessage(TControllerMsg& msg) {
  if (!MappedIsController(msg)) return TMIDIInDevice::HandleMessage(msg);
  static const int32_t kPhotonTransport[] = {10, 11, 12, 13, 14};
  // Controllers 80..84 run commands 10..14 in order.
  if (MappedTableCommand(msg, 80, kPhotonTransport)) return;
  const int32_t cc = msg.Data1, v = msg.Data2;
  if (cc != 85 && cc != 90) return TMIDIInDevice::HandleMessage(msg);
  if (!(msg.Flags & cmCommands)) return;
  if (cc == 85) {
    // Toggled only on a difference, so the button follows the held control and repeated values
    // don't flip it.
    if (StepEditing != (v > 0)) TransportHooks().ToggleModeButton(kMappedStepEditBtn);
  } else {
    // A dead zone of 9 around the wheel's centre.
    const int32_t c = v - 64;
    // The zone is subtracted and not just cut out, so the nudge grows from its edge without a
    // jump: 74 is 10 off the centre and gives 1, and 127 gives 54.
    TransportHooks().SetTempoNudge(NudgeCurve(c > 9 ? c - 9 : c < -9 ? c + 9 : 0));
  }
  msg.Result = 1;
}

// ---- CME UF

void TMIDIInDevice_CMEUF::HandleMessage(TControllerMsg& msg) {
  // Six controllers belong to this device, and none of the branches below looks at the value: each
  // message acts.
  if (!MappedIsController(msg) || msg.Data1 < 114 || msg.Data1 > 119) return TMIDIInDevice::HandleMessage(msg);
  if (!(msg.Flags & cmCommands)) {
    msg.Result = -1;
    return;
  }
  switch (msg.Data1) {
    case 114: MappedCommand(msg, 12, 1); break;
    case 118: MappedCommand(msg, 11, 1); break;
    case 119: MappedCommand(msg, 10, 1); break;
    case 117: NudgeSongPosition(1); break;
    // The range test above leaves 115 and 116 here, one step back each.
    default: NudgeSongPosition(-1); break;
  }
  msg.Result = 1;
}

// ---- nanoKONTROL

void TMIDIInDevice_nanoKONTROL::HandleMessage(TControllerMsg& msg) {
  const bool note = MappedIsNote(msg);
  // Channel 13 is reserved for commands; the same numbers on other channels stay free for the
  // links.
  if (msg.Channel != 13 || (!note && !MappedIsController(msg))) return TMIDIInDevice::HandleMessage(msg);
  if (!(msg.Flags & cmCommands)) return;
  msg.Result = 1;
  // The note or controller number is itself the command number, so no table is needed.
  const uint32_t command = static_cast<uint32_t>(msg.Data1);
  if (note) return MappedCommand(msg, command, MappedPress(MappedVelocity(msg)));
  switch (command) {
    // The commands that take a step count: the knob's centre is no step.
    case 0: case 1: case 3: case 7: case 8: case 22: case 35: case 36: case 44: case 45: case 49: case 59:
    case 100: case 101: case 102: case 105:
      // The distance from 64 is the step count: 67 gives 3 and 60 gives -4.
      if (msg.Data2 != 64) MappedCommand(msg, command, msg.Data2 - 64);
      break;
    // The remaining commands get the controller's value as it came.
    default: MappedCommand(msg, command, msg.Data2); break;
  }
}

void TMIDIInDevice_nanoKONTROL::RefreshDirty(int32_t flags) {
  if (!(flags & crfTransport) || !OutDevice) return;
  // The light of a command is the note of the same number on channel 13, so 12 and 15 light the
  // keys that run those commands.
  OutDevice->SendCached(MappedShort(0x9D, 12, TransportHooks().RecordButtonDown() ? 127 : 0), 0);
  OutDevice->SendCached(MappedShort(0x9D, 15, SongMode != 1 ? 127 : 0), 1);
}

void TMIDIInDevice_nanoKONTROL::OnTick(int32_t phase) {
  // Dark at phase 0 and lit at the others. Slot 128 keeps it apart from slots 0 and 1 above.
  if (OutDevice) OutDevice->SendCached(MappedShort(0x9D, 10, phase == 0 ? 0 : 127), 128);
}

// ---- nanoKEY

void TMIDIInDevice_nanoKEY::HandleMessage(TControllerMsg& msg) {
  if (MappedIsController(msg))
    switch (msg.Data1) {
      // These controllers act as switches under their own numbers, on the press only; the others
      // stay ordinary controllers.
      case 14: case 16: case 18: case 19: case 21: case 23: case 25: case 26: case 28: case 30: case 31:
      case 81: case 83: case 86: case 87:
        return MappedButton(*this, msg, msg.Data1);
      default: break;
    }
  TMIDIInDevice::HandleMessage(msg);
}

// ---- MixFree

void TMIDIInDevice_MixFree::HandleMessage(TControllerMsg& msg) {
  // The channel is the button layer. The limit of 2 also keeps the index into the three commands
  // per row in HandleNote within bounds.
  if (MappedIsNote(msg) && msg.Channel <= 2) return HandleNote(msg);
  if (!MappedIsController(msg) || msg.Channel > 1 || (msg.Data1 != 64 && msg.Data1 != 65))
    return TMIDIInDevice::HandleMessage(msg);
  const int32_t v = msg.Data2;
  if (msg.Data1 == 64) {
    msg.Result = 1;
    if (!(msg.Flags & cmCommands)) return;
    // The sign is turned round compared with the jog below: 63 is one step forward here. Channel 0
    // steps through command 35 or 36 by MarkerMode, channel 1 moves selection 2.
    if (msg.Channel == 0) MappedCommand(msg, MarkerMode == 0 ? 35 : 36, 64 - v);
    else SelectionStep(2, 64 - v);
    return;
  }
  const int32_t delta = v - 64;
  // In free mode the wheel drives virtual controller 128 or 129 by layer, in steps of 1/96, or
  // 1/384 with the fine factor at 0.25. It is tested before cmCommands because links are no
  // commands.
  if (FreeJog) return MappedEncoder(*this, msg, 128 + msg.Channel, delta, static_cast<float>(FineFactor / 96));
  if (!(msg.Flags & cmCommands)) return;
  // Outside free mode the layer picks the command: channel 0 runs 0, channel 1 runs 1.
  MappedCommand(msg, static_cast<uint32_t>(msg.Channel), delta);
  msg.Result = 1;
}

void TMIDIInDevice_MixFree::HandleNote(TControllerMsg& msg) {
  if (!(msg.Flags & cmCommands)) {
    msg.Result = -1;
    return;
  }
  msg.Result = 1;
  const int32_t ch = msg.Channel, vel = MappedVelocity(msg);
  const bool pressed = vel > 0;
  // Commands by note and layer; -1 an action of its own below.
  struct TMixFreeRow {
    int32_t Note;
    int32_t Commands[3];
  };
  static const TMixFreeRow kMixFreeRows[] = {
      {16, {60, 58, 12}}, {17, {21, 21, 21}}, {18, {20, 20, 20}}, {20, {80, 50, 50}}, {21, {81, 51, 51}},
      {22, {90, 52, 52}}, {23, {92, 53, 53}}, {24, {15, 32, 32}}, {25, {11, 31, 31}}, {33, {14, -1, -1}},
      {35, {10, 30, 30}},
  };
  // The first row with a command for this layer ends the search. Note 24, for example, runs 15 on
  // layer 0 and 32 on the other two.
  for (const TMixFreeRow& row : kMixFreeRows)
    if (row.Note == msg.Data1 && row.Commands[ch] >= 0) return MappedCommand(msg, static_cast<uint32_t>(row.Commands[ch]), MappedPress(vel));
  switch (msg.Data1) {
    case 19:
      // The window command follows press and release, but only for messages that may act on
      // windows.
      if (ch == 0 && (msg.Flags & cmWindows)) MappedCommand(msg, 33, MappedPress(vel));
      // The layer's second button brings the channel rack up.
      else if (ch == 1 && pressed && !TransportHooks().ChannelRackShown()) TransportHooks().ShowChannelRack();
      break;
    case 32:
      if (!pressed) break;
      if (ch == 0) {
        // Flips between 0 and 1; coming back to 0 also runs command 32.
        MarkerMode ^= 1;
        if (MarkerMode == 0) MappedCommand(msg, 32, 1);
        ShowHintBarText(MarkerMode == 0 ? "Marker jump mode" : "Marker select mode");
      } else {
        FreeJog = !FreeJog;
        ShowHintBarText(FreeJog ? "Free jog mode" : "Standard jog mode");
      }
      break;
    // Layer 0 has command 14 for this note, so only the upper layers get here: the free jog is
    // four times finer while it is held.
    case 33: FineFactor = pressed ? 0.25 : 1.0; break;
    default: break;
  }
}

// ---- CakewalkA

void TMIDIInDevice_CakewalkA::HandleMessage(TControllerMsg& msg) {
  if (!MappedIsController(msg)) return TMIDIInDevice::HandleMessage(msg);
  const int32_t cc = msg.Data1, v = msg.Data2;
  // Must come before the tests below, where controller 83 on the other channels runs a command.
  if (cc == 83 && msg.Channel == 8) return MappedEncoder(*this, msg, 128, RelativeDelta(v), 1.0f / 96);
  static const int32_t kCakewalkTransport[] = {-1, 13, 14, -1, 11, 10, 15, 12};
  // Controllers 22, 23 and 25..28 are handled here; 21 and 24 have -1 entries and go on to the
  // switch.
  if (MappedTableCommand(msg, 21, kCakewalkTransport)) return;
  if (cc != 21 && cc != 24 && (cc < 80 || cc > 83)) return TMIDIInDevice::HandleMessage(msg);
  if (!(msg.Flags & cmCommands)) return;
  switch (cc) {
    // One step back or forward on the press; the release does nothing but count as handled.
    case 21: case 24: if (v > 0) MappedCommand(msg, 35, cc == 21 ? -1 : 1); break;
    case 80: MappedCommand(msg, 20, 1); break;
    // Every message flips: the surface's release flips the button back.
    case 81: TransportHooks().ToggleModeButton(kMappedStepEditBtn); break;
    case 82: TransportHooks().ToggleModeButton(kMappedBlendRecordBtn); break;
    // Only 83 is left for this branch.
    default: MappedCommand(msg, 33, 1); break;
  }
  msg.Result = 1;
}

// ---- Oxygen, Kontrolux, Launchkey: transport buttons

void TMIDIInDevice_Oxygen::HandleMessage(TControllerMsg& msg) {
  if (!MappedIsController(msg)) return TMIDIInDevice::HandleMessage(msg);
  static const int32_t kOxygenTransport[] = {15, 13, 14, 11, 10, 12};
  // Controllers 113..118 run commands 15, 13, 14, 11, 10 and 12.
  if (MappedTableCommand(msg, 113, kOxygenTransport)) return;
  if (msg.Data1 != 110 && msg.Data1 != 111) return TMIDIInDevice::HandleMessage(msg);
  if (!(msg.Flags & cmCommands)) return;
  // The press moves the selection back or forward by one; the release is only marked as handled.
  if (msg.Data2 > 0) SelectionStep(0, msg.Data1 == 110 ? -1 : 1);
  msg.Result = 1;
}

void TMIDIInDevice_Kontrolux::HandleMessage(TControllerMsg& msg) {
  static const int32_t kKontroluxCommands[] = {13, 14, 12, 11, 10};
  if (!MappedIsController(msg) || msg.Data1 < 115 || msg.Data1 > 119) return TMIDIInDevice::HandleMessage(msg);
  if (!(msg.Flags & cmCommands)) return;
  // The value is always 1, whatever the controller sends, so these commands get no press and
  // release pair. The range test above keeps the index within the table.
  MappedCommand(msg, static_cast<uint32_t>(kKontroluxCommands[msg.Data1 - 115]), 1);
  msg.Result = 1;
}

void TMIDIInDevice_Launchkey::HandleMessage(TControllerMsg& msg) {
  static const int32_t kLaunchkeyTransport[] = {13, 14, 11, 10, 15, 12};
  // Controllers 112..117 run commands 13, 14, 11, 10, 15 and 12.
  if (MappedIsController(msg) && MappedTableCommand(msg, 112, kLaunchkeyTransport)) return;
  TMIDIInDevice::HandleMessage(msg);
}

// ---- Launch Control

void TMIDIInDevice_LaunchControl::SendLight(uint8_t note, uint8_t velocity, size_t slot) {
  // The lights are notes on channel 14, the channel on which the handler expects the buttons.
  if (OutDevice) OutDevice->SendCached(MappedShort(0x9E, note, velocity), slot);
}

void TMIDIInDevice_LaunchControl::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  SendShortMsg(MappedShort(0xB0, 0x01, 0x0E));
  OnTick(0);
  // These four start in the idle colours that the button table in HandleMessage gives them on
  // release.
  SendLight(11, 0x12, 0);
  SendLight(26, 0x10, 0);
  SendLight(27, 0x10, 0);
  SendLight(28, 0x11, 0);
}

void TMIDIInDevice_LaunchControl::OutputUnlinked() {
  TMIDIInDevice::OutputUnlinked();
  for (uint8_t ch = 0; ch < 16; ++ch) SendShortMsg(MappedShort(static_cast<uint8_t>(0xB0 | ch), 0, 0));
}

void TMIDIInDevice_LaunchControl::RefreshDirty(int32_t flags) {
  if (!(flags & crfTransport)) return;
  TTransportHooks& h = TransportHooks();
  // Notes 9, 12 and 25 show the program's state and not the key, which is why the button table
  // gives them no colours of their own.
  SendLight(9, SongMode != 1 ? 0x20 : 0x02, 0);
  SendLight(12, h.RecordButtonDown() ? 0x03 : 0x01, 1);
  SendLight(25, h.WaitForInputDown() ? 0x33 : 0x12, 2);
}

void TMIDIInDevice_LaunchControl::OnTick(int32_t phase) {
  static const uint8_t kLaunchControlBeat[] = {0x10, 0x22, 0x30};
  // Phases above 2 share the third colour, so a longer bar can't read past the table.
  SendLight(10, kLaunchControlBeat[std::clamp(phase, 0, 2)], 128);
}

void TMIDIInDevice_LaunchControl::HandleMessage(TControllerMsg& msg) {
  if (msg.Channel != 14) return TMIDIInDevice::HandleMessage(msg);
  if (MappedIsNote(msg)) {
    struct TLaunchControlButton {
      uint8_t Note;
      uint8_t Command;
      uint8_t Lit, Idle;  // 0: no light of its own
    };
    static const TLaunchControlButton kLaunchControlButtons[] = {
        {9, 15, 0, 0},  {10, 10, 0, 0},       {11, 11, 0x23, 0x12}, {12, 12, 0, 0},
        {25, 111, 0, 0}, {26, 107, 0x30, 0x10}, {27, 108, 0x30, 0x10}, {28, 106, 0x33, 0x11},
    };
    for (const TLaunchControlButton& b : kLaunchControlButtons) {
      if (b.Note != msg.Data1) continue;
      // Set before the cmCommands test: a known button counts as handled even when its command may
      // not run.
      msg.Result = 1;
      if (!(msg.Flags & cmCommands)) return;
      const int32_t vel = MappedVelocity(msg);
      MappedCommand(msg, b.Command, MappedPress(vel));
      // Only buttons with colours of their own light with the key; the others are drawn by
      // RefreshDirty and OnTick.
      if (b.Lit) SendLight(b.Note, vel > 0 ? b.Lit : b.Idle, 0);
      return;
    }
    return TMIDIInDevice::HandleMessage(msg);
  }
  if (!MappedIsController(msg) || msg.Data1 < 114 || msg.Data1 > 117) return TMIDIInDevice::HandleMessage(msg);
  msg.Result = 1;
  // On the press, 114 and 115 send -1 and 1 to command 0, and 116 and 117 do the same to command
  // 105. Releases run nothing but still reach the echo below, so the light can go out.
  if ((msg.Flags & cmCommands) && msg.Data2 > 0)
    MappedCommand(msg, msg.Data1 < 116 ? 0 : 105, msg.Data1 % 2 == 0 ? -1 : 1);
  // The key lights while held.
  EchoMsg(msg);
}

// ---- KeyPad

void TMIDIInDevice_KeyPad::HandleMessage(TControllerMsg& msg) {
  if (!MappedIsController(msg)) return TMIDIInDevice::HandleMessage(msg);
  static const int32_t kKeyPadTransport[] = {10, 11, 12};
  if (MappedTableCommand(msg, 105, kKeyPadTransport)) return;
  // The remaining controllers are absolute under their own numbers: 64 gives 33026, rounded down,
  // and 127 exactly 65536.
  MappedAbsolute(*this, msg, msg.Data2 * 65536 / 127);
}

}  // namespace kw
