/*
 * Translates pad-controller messages into clip launches, keyboard notes, view moves, transport
 * commands and link changes, and sends lights back. The launch-flag, toggle and encoder helpers at
 * the top are shared rules; the MASCHINE class carries the common message handling, and the
 * KONTROL F1, QuNeo and padKONTROL classes replace the parts that differ, mainly lights and
 * buttons. Toggles decides what a pad means, OnTracksChanged turns that state into pad values, and
 * SendPads transmits them with the current BlinkPhase. Held remembers what a pressed pad started,
 * so that its release ends the same thing.
 */
#include "midi/MIDIDevice_MASCHINE.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/ColorTools.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/GlobalTransport.h"
#include "engine/TransportHooks.h"
#include "midi/MIDIOutDevice.h"
#include "midi/RemoteControlServices.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"

namespace kw {

// ---- Shared rules

int32_t PadLaunchFlags(bool variant, bool variant16, bool modeA, bool modeB, bool plus200, bool plus4) {
  // The base is 3; the variant adds 8 or 16, giving 11 or 19. variant16 has no effect without
  // variant.
  int32_t flags = variant ? (variant16 ? 16 : 8) + 3 : 3;
  if (modeA) flags += 0x80;
  if (modeB) flags += 0x180;
  // plus200 counts only together with a mode: modeA with it gives 3 + 0x80 + 0x200 = 0x283.
  if ((modeA || modeB) && plus200) flags += 0x200;
  if (plus4) flags += 4;
  return flags;
}

// Hands the links a relative change: Norm carries the signed number of steps and Step the size of
// one, with ValueMode 1 set beside them. Value still holds the raw data byte, 67 for a delta of 3
// on a controller centred on 64.
void ApplyIncrement(TMIDIInDevice& device, TControllerMsg& msg, int32_t delta, float step) {
  msg.Value = msg.Data2;
  msg.Norm = delta;
  msg.ValueMode = 1;
  msg.Step = step;
  device.ApplyControllerLinks(msg);
}

// Counter runs -1, 0, 1, 2 and back to -1, so it is above zero for two passes out of four. The
// result is true only when that changes, at 0 to 1 and at 2 to -1, which lets the caller redraw on
// every second pass instead of on each.
bool TPadBlink::Pass() {
  const bool before = Counter > 0;
  Counter = Counter >= 2 ? -1 : Counter + 1;
  return before != (Counter > 0);
}

// Computes the next state without storing it; the caller assigns the result. A press gives ptHeld
// and its release ptOff, so a single press acts while it is down. A second tap gives ptLatched,
// which a release leaves alone, and the next press turns a latched toggle off.
uint8_t DoubleTapToggle(TMIDIInDevice& device, int32_t key, uint8_t current, bool press) {
  if (!press) return current == ptLatched ? current : ptOff;
  if (current == ptLatched) {
    device.TapKey = -1;  // the next press starts afresh
    return ptOff;
  }
  if (device.IsDoubleTap(key)) return current ? ptOff : ptLatched;
  return ptHeld;
}

namespace {

uint32_t MaschineMsg(uint32_t status, int32_t data1, int32_t data2) {
  return status | uint32_t(data1 & 0x7F) << 8 | uint32_t(data2 & 0x7F) << 16;
}

}  // namespace

void ResendLinkedControllerValues(TMIDIInDevice& device) {
  for (int32_t i = 0; i < 128; ++i) {
    const int32_t key = MakeControllerKey(device.Port, 0, i);
    if (LinkedTargetOfKey(key, false) == kNoLink) continue;
    const double value = std::clamp(LinkedValueOfKey(key, false), 0.0, 1.0);
    device.SendShortMsg(MaschineMsg(0xB0, i, std::min<int32_t>(127, static_cast<int32_t>(std::lround(value * 127)))));
  }
}

namespace {

constexpr int32_t kPadTracks = 4;
constexpr int32_t kPadBlocks = 4;
// The toggle LEDs' notes on channel 15; -1 none.
constexpr int32_t kMaschineToggleNotes[11] = {20, 24, 25, 33, 26, 31, -1, 6, 34, 39, 27};

}  // namespace

// ---- MASCHINE

TMIDIInDevice_MASCHINE::TMIDIInDevice_MASCHINE() : TMIDIInDevice_ClipLauncher(kPadBlocks, kPadTracks) {}

TMIDIInDevice_MASCHINE::~TMIDIInDevice_MASCHINE() { RemoveHook(); }

// Does nothing unless a hook is installed, so the destructor may call it again after
// OutputUnlinked. The output pointer is cleared last, when no hook call can be reading it any
// more.
void TMIDIInDevice_MASCHINE::RemoveHook() {
  if (!HookInstalled) return;
  HookInstalled = false;
  // Returns only when the port's thread runs no call of the hook any more.
  if (Input) Input->SetInputHook(nullptr);
  HookOutput.store(nullptr);
}

// Answers each turn of an encoder on channels 12 and 13 by setting the same controller back to 64,
// the centre from which HandleMessage counts the next turn. It runs on the port's thread, so the
// output comes through HookOutput and not through OutDevice.
void TMIDIInDevice_MASCHINE::MIDIInputItem(const TMIDIInItem& item) {
  if (item.SysEx) return;
  const uint32_t status = item.Message & 0xFF;
  if (status != 0xBC && status != 0xBD) return;
  if (TMIDIOutDevice* out = HookOutput.load()) out->SendShortMsg((item.Message & 0xFFFF) | 64u << 16);
}

int32_t TMIDIInDevice_MASCHINE::LaunchFlags() const {
  // Toggle 3 is passed twice, as the variant and as plus200: with toggle 1 also on, the flags are
  // 11 + 0x80 + 0x200 = 0x28B.
  return PadLaunchFlags(Toggles[3] != 0, Toggles[8] != 0, Toggles[1] != 0, Toggles[2] != 0, Toggles[3] != 0,
                        Toggles[10] != 0);
}

void TMIDIInDevice_MASCHINE::SendToggleLed(int32_t index) {
  const int32_t note = kMaschineToggleNotes[index];
  if (note < 0) return;
  bool lit = Toggles[static_cast<size_t>(index)] != 0;
  if (index == 3) lit = !lit;  // fine steps: lit while off
  SendShortMsg(MaschineMsg(0x9E, note, lit ? 1 : 0));
}

// With fromButton, value is only press or release and the next state is worked out from the
// current one; without it, value is the state itself. Nothing is sent or redrawn when the state
// stays the same.
void TMIDIInDevice_MASCHINE::SetToggle(int32_t index, int32_t value, bool fromButton) {
  uint8_t& toggle = Toggles[static_cast<size_t>(index)];
  uint8_t next = static_cast<uint8_t>(value);
  if (fromButton) {
    const bool press = value != 0;
    if (ControllerType == kMASCHINEType) {
      // The MASCHINE latches with its shift-like latch button held instead of a double tap.
      if (press) next = Toggles[6] ? (toggle ? ptOff : ptLatched) : toggle > ptHeld ? ptOff : ptHeld;
      else next = toggle > ptHeld ? toggle : ptOff;
    } else {
      next = DoubleTapToggle(*this, index, toggle, press);
    }
  }
  if (next == toggle) return;
  toggle = next;
  SendToggleLed(index);
  if ((index == 1 || index == 2) && next) {
    // Toggles 1 and 2 exclude each other; 3 - index names the other one, and its light is sent
    // here because this path bypasses SetToggle.
    const int32_t other = 3 - index;
    if (Toggles[static_cast<size_t>(other)]) {
      Toggles[static_cast<size_t>(other)] = ptOff;
      SendToggleLed(other);
    }
  }
  if (index == 0) SetModifier(0, next != 0);
  if (index == 0 || index == 7 || index == KeyboardToggle) OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_MASCHINE::SetPadView(int32_t tracks, int32_t blocks) {
  // In keyboard mode controllers 0 and 1 on channel 14 carry the base note, so the view must not
  // move or be reported there.
  if (Keyboard()) return;
  SetView(std::clamp(tracks, 0, 191), std::clamp(blocks, 0, 65536));
  if (ControllerType == kMASCHINEType || ControllerType == kMASCHINEMikroType) {
    if (OutDevice) {
      OutDevice->SendCached(MaschineMsg(0xBE, 0, TrackOffset), 125);
      OutDevice->SendCached(MaschineMsg(0xBE, 1, View), 126);
    }
  }
}

void TMIDIInDevice_MASCHINE::SetBaseNote(int32_t note) {
  if (!Keyboard()) return;
  // A pad's note is BaseNote + c - 4 * r with r and c in 0..3, so this range keeps the lowest at
  // 12 - 12 = 0 and the highest at 124 + 3 = 127.
  BaseNote = std::clamp(note, 12, 124);
  if (ControllerType == kMASCHINEType || ControllerType == kMASCHINEMikroType) {
    SendShortMsg(MaschineMsg(0xBE, 0, BaseNote));
    SendShortMsg(MaschineMsg(0xBE, 1, BaseNote));
  }
}

void TMIDIInDevice_MASCHINE::SendPads() {
  if (!OutDevice) return;
  for (int32_t p = 0; p < kPadCount; ++p) {
    const uint8_t state = PadStates[static_cast<size_t>(p)];
    const int32_t velocity = state == 1 ? 1 : state == 2 ? (BlinkPhase > 0 ? 1 : 0) : 0;
    OutDevice->SendCached(MaschineMsg(0x9F, p, velocity), size_t(60 + p));
  }
}

void TMIDIInDevice_MASCHINE::ResendControllerValues() { ResendLinkedControllerValues(*this); }

void TMIDIInDevice_MASCHINE::ResetPadSurface() {
  for (int32_t i = 0; i < kToggles; ++i) SendToggleLed(i);
  PadStates.fill(0);
  SendPads();
  Held.fill(THeldPad{});
}

void TMIDIInDevice_MASCHINE::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  ResetPadSurface();
  SetPadView(TrackOffset, View);
  OnTracksChanged(1, kLastPlaylistTrack);
  if (OutDevice && OutDevice->ControllerType == kMASCHINEType)
    for (uint32_t status : {0xBCu, 0xBDu})
      for (int32_t i = 0; i < 128; ++i) SendShortMsg(MaschineMsg(status, i, 64));
  for (int32_t i = 0; i < 128; ++i) SendShortMsg(MaschineMsg(0xB0, i, 0));
  if (ControllerType == kMASCHINEType && Input && OutDevice) {
    // The output is stored before the hook is set, so that the first hook call already finds it.
    HookOutput.store(OutDevice);
    Input->SetInputHook(this);
    HookInstalled = true;
  }
}

void TMIDIInDevice_MASCHINE::OutputUnlinked() {
  RemoveHook();
  ResetPadSurface();
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_MASCHINE::RefreshDirty(int32_t flags) {
  if (flags & crfControllerLinks) ResendControllerValues();
  if ((flags & crfTransport) && OutDevice)
    OutDevice->SendCached(MaschineMsg(0x9D, 12, TransportHooks().RecordButtonDown() ? 1 : 0), 0);
}

void TMIDIInDevice_MASCHINE::OnTick(int32_t phase) {
  BlinkPhase = phase;
  SendPads();
  if (!OutDevice) return;
  OutDevice->SendCached(MaschineMsg(0x9D, 10, phase != 0 ? 1 : 0), 128);
  OutDevice->SendCached(MaschineMsg(0x9D, 11, phase == 1 ? 1 : 0), 129);
}

void TMIDIInDevice_MASCHINE::AfterRefresh() {
  // StoppedBlink supplies the blink only while PlayState is 0; otherwise the phase handed to
  // OnTick drives it.
  if (PlayState != 0) return;
  if (StoppedBlink.Pass()) {
    BlinkPhase = StoppedBlink.Phase();
    SendPads();
  }
}

void TMIDIInDevice_MASCHINE::OnTracksChanged(int32_t, int32_t) {
  if (Keyboard()) {
    for (int32_t p = 0; p < kPadCount; ++p) {
      const THeldPad& held = Held[static_cast<size_t>(p)];
      PadStates[static_cast<size_t>(p)] = held.Track != kNotHeld && held.Flags == kKeyboardNote ? 1 : 0;
    }
  } else if (Toggles[0]) {
    // Indexed by the region's state, plus 3 when it is in view: regions outside are dark or
    // steady, and those in view blink even with state 0.
    static constexpr uint8_t kRegion[6] = {0, 1, 1, 2, 2, 2};
    for (int32_t p = 0; p < kPadCount; ++p) {
      const int32_t r = p / 4, c = p % 4;
      const int32_t top = 4 * r + 1, left = 4 * c;
      const int32_t state = LiveRangeState(left, top, left + 3, top + 3);
      // True when the region and the 4 by 4 window overlap. With TrackOffset 2 the window holds
      // tracks 3..6, so the rows for tracks 1..4 and 5..8 both count as in view.
      const bool inView = left <= View + 3 && View <= left + 3 && top <= TrackOffset + 4 && TrackOffset + 1 <= top + 3;
      PadStates[static_cast<size_t>(p)] = kRegion[state + 3 * (inView ? 1 : 0)];
    }
  } else if (Toggles[7]) {
    // Meter view: no playlist track keeps a level yet, so every meter shows none.
    PadStates.fill(0);
  } else {
    for (int32_t p = 0; p < kPadCount; ++p)
      PadStates[static_cast<size_t>(p)] =
          static_cast<uint8_t>(LiveBlockPadState(TrackOffset + p / 4 + 1, View + p % 4));
  }
  SendPads();
}

// Expects a message from channel 15: taking 15 off makes the channel 0 and moves PortKey along
// with it. Raw is rebuilt to match, keeping its status nibble and third byte, before the base
// class handles the note.
void TMIDIInDevice_MASCHINE::PlayPadNote(TControllerMsg& msg, int32_t note) {
  // Played like a keyboard's note on the first channel.
  msg.Channel -= 15;
  msg.PortKey -= 15;
  msg.Data1 = note;
  msg.Raw = (msg.Raw & 0xFF0000u) | (msg.Raw & 0xF0u) | uint32_t(msg.Channel) | uint32_t(note & 0x7F) << 8;
  TMIDIInDevice::HandleMessage(msg);
}

// A release of a held pad is settled before the toggles are looked at, because the mode may have
// changed since the press. Then the overview, the keyboard and finally clip launching get their
// turn.
void TMIDIInDevice_MASCHINE::HandlePad(TControllerMsg& msg, int32_t pad, bool press) {
  msg.Result = 1;
  // Notes beyond the surface's pads are no pads.
  if (pad < 0 || pad >= PadCount) return;
  const int32_t r = pad / PadColumns, c = pad % PadColumns;
  THeldPad& held = Held[static_cast<size_t>(pad)];
  const double velocity = LaunchVelocity ? msg.Data2 / 127.0 : -1;
  if (!press && held.Track != kNotHeld) {
    const THeldPad launch = held;
    held = THeldPad{};
    if (launch.Flags == kKeyboardNote) {
      PadStates[static_cast<size_t>(pad)] = 0;
      OnTracksChanged(1, kLastPlaylistTrack);
      if (KeyboardVelocity >= 0) msg.Data2 = 0;
      PlayPadNote(msg, launch.Track);
    } else if (msg.Flags & cmWindows) {
      ModelHooks().TriggerLiveClip(launch.Track, launch.Block, int32_t(launch.Flags) + 0x20, velocity);
    }
    return;
  }
  if (Toggles[0]) {
    if (press) SetPadView(PadColumns * r, PadColumns * c);
    else SetToggle(0, 0, false);
    return;
  }
  if (Keyboard()) {
    if (!press) return;
    // Rows run downwards in steps of four notes: with BaseNote 48, pad 0 plays 48, pad 3 plays 51
    // and pad 4 plays 44.
    const int32_t note = BaseNote + c - 4 * r;
    held = THeldPad{note, 0, kKeyboardNote};
    OnTracksChanged(1, kLastPlaylistTrack);
    if (KeyboardVelocity >= 0) msg.Data2 = KeyboardVelocity;
    PlayPadNote(msg, note);
    return;
  }
  if (!press || !(msg.Flags & cmWindows)) return;
  const int32_t track = TrackOffset + r + 1;
  int32_t block = Toggles[7] ? -1 : View + c;
  // ptUsed makes StopButton's release end the toggle without a launch call of its own, while a
  // latched stop stays latched for more pads.
  if (Toggles[5]) {
    // A pad pressed while the stop button is held stops its own track only.
    if (Toggles[5] == ptHeld) Toggles[5] = ptUsed;
    block = -1;
  }
  const int32_t flags = LaunchFlags();
  ModelHooks().TriggerLiveClip(track, block, flags, velocity);
  // Kept even after the view moves: the release must reach this track and block with 0x20 added to
  // these flags.
  held = THeldPad{track, block, uint32_t(flags)};
}

// The press only sets toggle 5; what happens is decided on release. ptHeld means no pad was
// pressed meanwhile, so track -1 and block -1 are triggered. ptUsed just ends the toggle, and a
// latched one stays on until it is pressed again.
void TMIDIInDevice_MASCHINE::StopButton(bool press) {
  if (press) {
    SetToggle(5, 1, true);
    return;
  }
  const bool latchModifier = ControllerType == kMASCHINEType || ControllerType == kMASCHINEMikroType;
  if (latchModifier && Toggles[6]) return;
  if (Toggles[5] == ptHeld) {
    SetToggle(5, 0, false);
    ModelHooks().TriggerLiveClip(-1, -1, LaunchFlags(), 1.0);
  } else if (Toggles[5] == ptUsed) {
    SetToggle(5, 0, false);
  }
}

void TMIDIInDevice_MASCHINE::Navigate(TControllerMsg& msg, int32_t direction, bool press, int32_t modifierBit) {
  // direction 0 up, 1 down, 2 left, 3 right.
  const bool keyboard = Keyboard();
  const bool fine = Toggles[3] != 0;
  int32_t period = fine ? 200 : 300;
  if (keyboard) period = direction < 2 ? 500 : 200;
  StartRepeat(msg, period, period);
  if (!keyboard) SetModifier(modifierBit, press);
  if (!press) return;
  if (keyboard) {
    static constexpr int32_t kSteps[4] = {16, -16, -1, 1};
    SetBaseNote(BaseNote + kSteps[direction]);
    return;
  }
  const int32_t step = fine ? 1 : 4;
  if (direction < 2) SetPadView(TrackOffset + (direction == 0 ? -step : step), View);
  else SetPadView(TrackOffset, View + (direction == 2 ? -step : step));
}

// Takes both press and release, as SetToggle needs the release to end a held toggle. The result
// tells the caller whether the button is done with.
bool TMIDIInDevice_MASCHINE::LaunchToggleButton(int32_t button, bool press) {
  static constexpr std::pair<int32_t, int32_t> kButtons[4] = {{24, 1}, {25, 2}, {27, 10}, {33, 3}};
  for (const auto& [number, toggle] : kButtons)
    if (number == button) {
      SetToggle(toggle, press, true);
      return true;
    }
  return false;
}

void TMIDIInDevice_MASCHINE::HandleButton(TControllerMsg& msg, int32_t button, bool press) {
  msg.Result = 1;
  if (button == 32) {
    SetToggle(6, press ? 1 : 0, false);
    return;
  }
  if (button == 31) {
    if (msg.Flags & cmWindows) StopButton(press);
    return;
  }
  if (!(msg.Flags & cmCommands)) return;
  switch (button) {
    case 16:
    case 17:
    case 18:
    case 19: Navigate(msg, button - 16, press, button - 15); return;
    default: break;
  }
  if (LaunchToggleButton(button, press)) return;
  if (!press) return;
  switch (button) {
    case 6: FlipToggle(7); break;
    case 20:
      // The keyboard goes off before the overview comes on, because Keyboard() is tested first
      // when the pads are drawn and would hide the overview.
      SetToggle(KeyboardToggle, 0, false);
      FlipToggle(0);
      break;
    case 26: FlipToggle(4); break;
    case 34: FlipToggle(8); break;
    case 37:
      if (PadPressure) ResendControllerValues();
      break;
    case 39:
      SetToggle(0, 0, false);
      FlipToggle(9);
      break;
    default: break;
  }
}

// Sorts by channel: notes on 15 are pads, 14 buttons and 13 transport; controllers on 12 are
// encoders, 13 transport, 14 the view or base note and 15 pad pressure. Other channels and message
// kinds go to the base class.
void TMIDIInDevice_MASCHINE::HandleMessage(TControllerMsg& msg) {
  const int32_t channel = msg.Channel;
  if (msg.Status == 0x80 || msg.Status == 0x90) {
    const bool press = msg.Status == 0x90 && msg.Data2 > 0;
    if (channel == 15) HandlePad(msg, msg.Data1, press);
    else if (channel == 14) HandleButton(msg, msg.Data1, press);
    else if (channel == 13) {
      ProcessGlobalTransport(uint32_t(msg.Data1), press ? 2 : 0, msg.Flags, gtAllTargets);
      msg.Result = 1;
    } else TMIDIInDevice::HandleMessage(msg);
    return;
  }
  if (msg.Status != 0xB0) {
    TMIDIInDevice::HandleMessage(msg);
    return;
  }
  const int32_t v = msg.Data2;
  switch (channel) {
    case 12:
      ApplyIncrement(*this, msg, v - 64, ControllerType == kMASCHINEType ? 1.0f / 144 : 1.0f / 24);
      return;
    case 13:
      ProcessGlobalTransport(uint32_t(msg.Data1), v - 64, msg.Flags, gtAllTargets);
      msg.Result = 1;
      return;
    case 14:
      if ((msg.Data1 == 0 || msg.Data1 == 1) && (msg.Flags & cmCommands)) {
        if (Keyboard()) SetBaseNote(v);
        else if (msg.Data1 == 0) SetPadView(v, View);
        else SetPadView(TrackOffset, v);
        msg.Result = 1;
      }
      return;
    case 15:
      if (PadPressure && msg.Data1 < kPadCount) {
        // Pad pressure: a virtual controller per grid position, or the played note.
        const int32_t p = msg.Data1, r = p / 4, c = p % 4;
        const THeldPad& held = Held[static_cast<size_t>(p)];
        msg.Value = v;
        // Scales 0..127 to 0..65536: a pressure of 64 gives 33026.
        msg.Norm = static_cast<int32_t>(std::lround(v * 65536.0 / 127));
        if (held.Track == kNotHeld) {
          if (Keyboard()) {
            msg.Data1 = BaseNote + c - 4 * r;
            msg.Channel = 14;
            msg.PortKey = kw::PortKey(Port, 14);
          } else {
            // One number for each place in the grid, not on the surface: with TrackOffset 2, row 1
            // and column 3 it is 3 + 4 * 3 = 15.
            msg.Data1 = c + 4 * (TrackOffset + r);
          }
        } else if (held.Flags == kKeyboardNote) {
          msg.Data1 = held.Track;
          msg.Channel = 14;
          msg.PortKey = kw::PortKey(Port, 14);
        } else {
          // Uses the track stored at the press, so scrolling does not change the number. Tracks
          // count from 1, hence the - 4: track 4 and column 3 again give 16 + 3 - 4 = 15.
          msg.Data1 = 4 * held.Track + c - 4;
        }
        ApplyControllerLinks(msg);
      }
      return;
    default: TMIDIInDevice::HandleMessage(msg);
  }
}

// ---- KONTROL F1

namespace {

// Colour words: byte 0 hue, byte 1 brightness, byte 2 saturation, bit 24 blinking.
constexpr uint32_t kF1Blink = 1u << 24;

uint32_t F1Word(uint32_t hue, uint32_t brightness, uint32_t saturation) {
  return (hue & 0x7F) | (brightness & 0x7F) << 8 | (saturation & 0x7F) << 16;
}

}  // namespace

TMIDIInDevice_KONTROLF1::TMIDIInDevice_KONTROLF1() {
  // Without launch velocity HandlePad passes -1 to the launch, and KeyboardVelocity gives each
  // keyboard note a fixed 100.
  LaunchVelocity = false;
  PadPressure = false;
  KeyboardVelocity = 100;
}

// Hue and lightness come from the clip's own colour, while the state sets the saturation and
// scales the brightness. For state 1 and lightness 0.1 the brightness is 51; state 2 reaches the
// limit of 127 from a lightness of about 0.12 and also blinks.
uint32_t TMIDIInDevice_KONTROLF1::ClipWord(int32_t track, int32_t block) {
  const int32_t state = LiveBlockState(track, block);
  if (state <= 0) return 0;
  const uint32_t colour = uint32_t(LiveBlockValue(track, block));
  float hue = 0, lightness = 0, saturation = 0;
  ColorToHSL(colour, hue, lightness, saturation);
  static constexpr uint32_t kSaturation[4] = {0, 0x18, 0x7F, 0x50};
  static constexpr double kBrightness[4] = {0, 512, 1024, 768};
  const auto brightness = std::min<long>(127, std::lround(kBrightness[state] * lightness));
  return F1Word(uint32_t(std::lround(127 * hue)), uint32_t(brightness), kSaturation[state]) |
         (state == 2 ? kF1Blink : 0);
}

void TMIDIInDevice_KONTROLF1::OnTracksChanged(int32_t, int32_t) {
  for (int32_t p = 0; p < kPadCount; ++p) {
    const int32_t r = p / 4, c = p % 4;
    uint32_t& word = Words[static_cast<size_t>(p)];
    if (Keyboard()) {
      const THeldPad& held = Held[static_cast<size_t>(p)];
      const bool down = held.Track != kNotHeld && held.Flags == kKeyboardNote;
      // Pads next to each other differ by 4 in hue, wrapped to seven bits: pad 0 with BaseNote 48
      // gives 138 & 0x7F = 10. A pressed pad has more brightness and saturation than a resting
      // one.
      word = down ? 0x7F7000u | ((4 * p + BaseNote + 90) & 0x7F) : 0x104000u | ((4 * p + BaseNote + 90) & 0x7F);
    } else if (Toggles[0]) {
      static constexpr uint32_t kOutside[3] = {0, 0x187F50, 0x187F35};
      static constexpr uint32_t kInside[3] = {0x400000, 0x7F7F50, 0x7F7F35};
      const int32_t top = 4 * r + 1, left = 4 * c;
      const int32_t state = std::clamp(LiveRangeState(left, top, left + 3, top + 3), 0, 2);
      const bool inView = left <= View + 3 && View <= left + 3 && top <= TrackOffset + 4 && TrackOffset + 1 <= top + 3;
      word = inView ? kInside[state] : kOutside[state];
    } else if (Toggles[7]) {
      word = 0;  // no playlist track keeps a level yet: every meter shows none
    } else {
      word = ClipWord(TrackOffset + r + 1, View + c);
    }
  }
  SendPads();
}

void TMIDIInDevice_KONTROLF1::SendPads() {
  if (!OutDevice) return;
  for (int32_t p = 0; p < kPadCount; ++p) {
    const uint32_t word = Words[static_cast<size_t>(p)];
    int32_t brightness = int32_t((word >> 8) & 0x7F);
    // Blinking dims instead of switching off: 127 falls to 39, and anything up to 88 goes dark.
    if ((word & kF1Blink) && BlinkPhase <= 0) brightness = std::max(0, brightness - 88);
    OutDevice->SendCached(MaschineMsg(0xB9, p, int32_t(word & 0x7F)), size_t(60 + p));
    OutDevice->SendCached(MaschineMsg(0xBA, p, brightness), size_t(76 + p));
    OutDevice->SendCached(MaschineMsg(0xBB, p, int32_t((word >> 16) & 0x7F)), size_t(92 + p));
  }
}

void TMIDIInDevice_KONTROLF1::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  ResetPadSurface();
  SetPadView(TrackOffset, View);
  OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_KONTROLF1::OutputUnlinked() {
  ResetPadSurface();
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_KONTROLF1::RefreshDirty(int32_t flags) {
  if (!(flags & crfTransport) || !OutDevice) return;
  OutDevice->SendCached(MaschineMsg(0x9D, 10, ModelHooks().PlayButtonDown() ? 1 : 0), 1);
  OutDevice->SendCached(MaschineMsg(0x9D, 12, TransportHooks().RecordButtonDown() ? 1 : 0), 2);
}

void TMIDIInDevice_KONTROLF1::OnTick(int32_t phase) {
  BlinkPhase = phase;
  SendPads();
}

// ---- QuNeo

namespace {

// The light notes of toggles 0..10 on the first channel; -1 none.
constexpr int32_t kQuNeoToggleNotes[11] = {44, 36, 37, 38, 40, -1, 42, 43, 39, -1, 41};

}  // namespace

TMIDIInDevice_QuNeo::TMIDIInDevice_QuNeo() {
  PadCount = 64;
  PadColumns = 8;
  GridSlots = GridTracks = 8;
  PadPressure = false;
  // A level is at most 127, so 255 makes SendPads transmit each light at least once.
  LedCache.fill(255);
}

void TMIDIInDevice_QuNeo::SendToggleLed(int32_t index) {
  const int32_t note = kQuNeoToggleNotes[index];
  if (note < 0) return;
  bool lit = Toggles[static_cast<size_t>(index)] != 0;
  if (index == 3) lit = !lit;
  SendShortMsg(MaschineMsg(0x90, note, lit ? 127 : 0));
}

void TMIDIInDevice_QuNeo::OutputLinked() {
  LedCache.fill(255);
  PadValues.fill(0);
  TMIDIInDevice::OutputLinked();
  ResetPadSurface();
  SetPadView(TrackOffset, View);
  OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_QuNeo::OutputUnlinked() {
  RemoveHook();
  ResetPadSurface();
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_QuNeo::RefreshDirty(int32_t flags) {
  if (flags & crfControllerLinks) {
    // Pairs the controller whose link is read with the one that shows its value: the link of
    // controller 12 is shown on controller 3.
    static constexpr int32_t kFrom[9] = {0, 1, 2, 3, 4, 8, 12, 16, 20};
    static constexpr int32_t kTo[9] = {11, 10, 9, 8, 1, 2, 3, 4, 5};
    for (int32_t i = 0; i < 9; ++i) {
      const int32_t key = MakeControllerKey(Port, 1, kFrom[i]);
      if (LinkedTargetOfKey(key, false) == kNoLink) continue;
      const double value = std::clamp(LinkedValueOfKey(key, false), 0.0, 1.0);
      SendShortMsg(MaschineMsg(0xB0, kTo[i], static_cast<int32_t>(std::lround(value * 127))));
    }
  }
  if ((flags & crfTransport) && OutDevice)
    OutDevice->SendCached(MaschineMsg(0x90, 33, TransportHooks().RecordButtonDown() ? 127 : 0), 0);
}

void TMIDIInDevice_QuNeo::OnTick(int32_t phase) {
  BlinkPhase = phase;
  SendPads();
  if (OutDevice) OutDevice->SendCached(MaschineMsg(0x90, 35, phase != 0 ? 127 : 0), 128);
}

void TMIDIInDevice_QuNeo::OnTracksChanged(int32_t, int32_t) {
  // Each value packs a pad's two lights, the low byte first; bit 7 of a byte means blinking and
  // the rest is the level. 0xFF7F keeps the first light steady at 127 and blinks the second at
  // 127.
  static constexpr uint16_t kQueued[4] = {0xFF7F, 0xFF00, 0xFF00, 0xFF40};
  static constexpr uint16_t kPlaying[4] = {0x7F18, 0x4000, 0x4000, 0x4018};
  static constexpr uint16_t kOutside[3] = {0x0000, 0x0040, 0x7F7F};
  static constexpr uint16_t kInside[3] = {0x9898, 0x80C0, 0xFFFF};
  for (int32_t p = 0; p < PadCount; ++p) {
    const int32_t r = p / 8, c = p % 8;
    uint16_t& value = PadValues[static_cast<size_t>(p)];
    if (Toggles[0]) {
      // A region is in view when it meets the whole 8 x 8 window.
      const int32_t top = 8 * r + 1, left = 8 * c;
      const int32_t state = std::clamp(LiveRangeState(left, top, left + 7, top + 7), 0, 2);
      const bool inView = left <= View + 7 && View <= left + 7 && top <= TrackOffset + 8 && TrackOffset + 1 <= top + 7;
      value = inView ? kInside[state] : kOutside[state];
    } else if (Toggles[7]) {
      value = 0;  // no playlist track keeps a level yet: every meter shows none
    } else {
      const int32_t track = TrackOffset + r + 1;
      // The index is limited to the last track, and Press below to 0..3, the size of the two
      // tables it selects from.
      const TPLTrackInfo& info = PlaylistTrackTable[std::min(track, kLastPlaylistTrack)];
      const int32_t press = std::clamp(info.Press, 0, 3);
      switch (LiveBlockState(track, View + c)) {
        case 1: value = info.Motion == 0 ? 0x0040 : 0x1840; break;
        case 2: value = kQueued[press]; break;
        case 3: value = kPlaying[press]; break;
        default: value = 0; break;
      }
    }
  }
  SendPads();
}

void TMIDIInDevice_QuNeo::SendPads() {
  for (int32_t p = 0; p < PadCount; ++p) {
    const int32_t r = p / 8, c = p % 8;
    const uint16_t value = PadValues[static_cast<size_t>(p)];
    for (int32_t light = 0; light < 2; ++light) {
      const uint8_t bits = uint8_t(value >> (8 * light));
      // A blinking light is dark while BlinkPhase is zero or less; the cache compares levels after
      // blinking, so steady lights are not sent again.
      const uint8_t level = (bits & 0x80) && BlinkPhase <= 0 ? 0 : bits & 0x7F;
      uint8_t& cached = LedCache[static_cast<size_t>(2 * p + light)];
      if (cached == level) continue;
      cached = level;
      // Pad 0 uses notes 112 and 113, pad 8 in the next row 96 and 97, and pad 63 notes 14 and 15.
      SendShortMsg(MaschineMsg(0x91, 112 + 2 * c - 16 * r + light, level));
    }
  }
}

void TMIDIInDevice_QuNeo::ArrowStep(int32_t arrow) {
  const int32_t direction = Arrows[arrow];
  if (direction == kNotHeld) return;
  if (arrow == 0) SetPadView(TrackOffset + direction, View);
  else SetPadView(TrackOffset, View + direction);
}

void TMIDIInDevice_QuNeo::HandleMessage(TControllerMsg& msg) {
  const bool commands = (msg.Flags & cmCommands) != 0;
  if (msg.Channel == 14 && msg.Status == 0xB0 && (msg.Data1 == 0 || msg.Data1 == 1)) {
    // The arrow sliders: a direction, lit on controller 6 or 7; the first reading steps.
    const int32_t arrow = msg.Data1, zone = msg.Data2 / 32;
    const int32_t direction = arrow == 0 ? (zone >= 1 && zone <= 3 ? 1 : -1) : (zone < 2 ? 1 : -1);
    // Until a slider reading arrives the direction is kNotHeld and ArrowStep does nothing, so the
    // first reading makes the step that the touch note could not.
    const bool first = Arrows[arrow] == kNotHeld;
    Arrows[arrow] = direction;
    SendShortMsg(MaschineMsg(0xB0, 6 + arrow,
                             arrow == 0 ? (direction > 0 ? 0x42 : 0) : (direction > 0 ? 34 : 100)));
    if (first && commands) ArrowStep(arrow);
    msg.Result = 1;
    return;
  }
  if (msg.Channel == 14 && (msg.Status == 0x80 || msg.Status == 0x90) && msg.Data1 <= 1) {
    const bool press = msg.Status == 0x90 && msg.Data2 > 0;
    const int32_t arrow = msg.Data1;
    SetModifier(1 - arrow, press);
    StartRepeat(msg, 200, 200);
    if (press && commands) ArrowStep(arrow);
    else if (!press) Arrows[arrow] = kNotHeld;
    msg.Result = 1;
    return;
  }
  TMIDIInDevice_MASCHINE::HandleMessage(msg);
}

void TMIDIInDevice_QuNeo::HandleButton(TControllerMsg& msg, int32_t button, bool press) {
  msg.Result = 1;
  if (button == 31 || button == 32) {
    if (!(msg.Flags & cmWindows)) return;
    if (button == 31) StopButton(press);
    else if (press) ModelHooks().TriggerLiveClip(-1, -1, LaunchFlags(), 1.0);
    return;
  }
  if (!(msg.Flags & cmCommands) || LaunchToggleButton(button, press)) return;
  if (!press) return;
  switch (button) {
    case 20: FlipToggle(0); break;
    case 34: FlipToggle(8); break;
    case 35: FlipToggle(6); break;
    case 36: FlipToggle(7); break;
    case 26: FlipToggle(4); break;
    default: break;
  }
}

// ---- padKONTROL

namespace {

constexpr uint8_t kPadKontrolHeader[5] = {0xF0, 0x42, 0x40, 0x6E, 0x08};
// The button light of each toggle.
constexpr int32_t kPadKontrolToggleLights[11] = {5, 0, 1, 18, 9, 16, 3, 10, 17, 2, 10};
constexpr int32_t kPadKontrolScale[10] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16};

}  // namespace

TMIDIInDevice_padKONTROL::TMIDIInDevice_padKONTROL() { KeyboardToggle = 6; }

// All 35 lights and the display travel in one SysEx message, sent only when it differs from the
// last one. Lights 0..15 are the pads and 16..34 the buttons, seven to a byte because SysEx data
// must stay below 0x80: light 9 is bit 2 of byte 9.
void TMIDIInDevice_padKONTROL::SendLights() {
  if (SettingUp || !OutDevice) return;
  uint8_t message[18] = {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x3F, 0x0A, 0x01};
  auto lit = [&](uint8_t state) { return state == 1 || (state == 2 && BlinkPhase > 0); };
  for (int32_t light = 0; light < 35; ++light) {
    const bool on = light < 16 ? lit(PadStates[static_cast<size_t>(light)]) : lit(ButtonLights[static_cast<size_t>(light - 16)]);
    if (on) message[8 + light / 7] |= uint8_t(1 << (light % 7));
  }
  message[13] = DisplayMode;
  for (int i = 0; i < 3; ++i) message[14 + i] = Display[static_cast<size_t>(i)];
  message[17] = 0xF7;
  if (std::equal(message, message + sizeof message, LightsSent.begin())) return;
  std::copy(message, message + sizeof message, LightsSent.begin());
  OutDevice->PutLongMsg(message, sizeof message);
}

void TMIDIInDevice_padKONTROL::SendToggleLed(int32_t index) {
  const uint8_t value = Toggles[static_cast<size_t>(index)];
  uint8_t light = value ? 1 : 0;
  if (index == 9) light = std::min<uint8_t>(value, 2);
  else if (index == 3) light = value ? 0 : 1;
  ButtonLights[static_cast<size_t>(kPadKontrolToggleLights[index])] = light;
  SendLights();
}

void TMIDIInDevice_padKONTROL::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  if (OutDevice) {
    const uint8_t native[] = {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x00, 0x00, 0x01, 0xF7};
    OutDevice->PutLongMsg(native, sizeof native);
    std::vector<uint8_t> setup = {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x3F, 0x2A, 0x00, 0x00,
                                  0x05, 0x05, 0x05, 0x7F, 0x7E, 0x7F, 0x7F, 0x03};
    setup.insert(setup.end(), 16, 0x0A);
    for (uint8_t i = 1; i <= 0x10; ++i) setup.push_back(i);
    setup.push_back(0xF7);
    OutDevice->PutLongMsg(setup.data(), setup.size());
  }
  // While SettingUp is true SendLights returns at once, so resetting the toggles and pads costs
  // one message at the end instead of one per change. LightsSent is zeroed so that this message
  // cannot match it.
  SettingUp = true;
  LightsSent.fill(0);
  XYTouch = 0;
  // 255 lies outside the seven-bit range, so the first X and Y readings are always sent; in XYNote
  // it means no note sounding.
  LastX = LastY = 255;
  XYNote[0] = XYNote[1] = 255;
  ResetPadSurface();
  for (int32_t light : {4, 6, 7, 8}) ButtonLights[static_cast<size_t>(light)] = 1;
  DisplayMode = 1;
  Display = {' ', ' ', ' '};
  OnTracksChanged(1, kLastPlaylistTrack);
  SettingUp = false;
  SendLights();
}

void TMIDIInDevice_padKONTROL::OutputUnlinked() {
  const uint8_t off[] = {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x00, 0x00, 0x00, 0xF7};
  if (OutDevice) OutDevice->PutLongMsg(off, sizeof off);
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_padKONTROL::OnTick(int32_t phase) {
  BlinkPhase = phase;
  SendPads();
}

void TMIDIInDevice_padKONTROL::Feed(uint32_t message, uint8_t flags) {
  TMIDIInDevice::InputCallback(message, {}, flags);
}

void TMIDIInDevice_padKONTROL::InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags) {
  if ((message & 0xFF) != 0xF0) {
    TMIDIInDevice::InputCallback(message, sysEx, flags);
    return;
  }
  // Nine bytes are the five of the header, a command, two data bytes and the closing one; anything
  // else is dropped.
  if (sysEx.size() != 9 || !std::equal(kPadKontrolHeader, kPadKontrolHeader + 5, sysEx.begin())) return;
  const uint8_t command = sysEx[5], a = sysEx[6], b = sysEx[7];
  switch (command) {
    case 0x43: Feed(MaschineMsg(0xBC, 0, b), flags); break;
    // Bit 0x40 marks a press: 0x45 becomes pad 5 with its velocity, and 0x05 becomes pad 5 with
    // velocity 0, which HandleMessage reads as a release.
    case 0x45: Feed(a >= 0x40 ? MaschineMsg(0x9F, a - 0x40, b) : MaschineMsg(0x9F, a, 0), flags); break;
    case 0x48:
      if (a == 13 || a == 14) Feed(MaschineMsg(0xB0, a == 13 ? 5 : 6, b), flags);
      else if (a == 0x20) XYTouchSwitch(b != 0, flags);
      else Feed(MaschineMsg(0x9E, a, b), flags);
      break;
    case 0x49: Feed(MaschineMsg(0xB0, a, b), flags); break;
    case 0x4B: XYInput(a, b, flags); break;
    default: break;
  }
}

// Toggle 9 chooses the use: mode 0 sends controllers 2 and 3, each only when its axis has changed,
// mode 1 plays notes and mode 2 ignores the position.
void TMIDIInDevice_padKONTROL::XYInput(uint8_t x, uint8_t y, uint8_t flags) {
  switch (Toggles[9]) {
    case 0:
      if (x != LastX) Feed(MaschineMsg(0xB0, 2, x), flags);
      if (y != LastY) Feed(MaschineMsg(0xB0, 3, y), flags);
      LastX = x;
      LastY = y;
      break;
    case 1: {
      // The first reading after a touch only finds the finger.
      if (XYTouch == 1) {
        XYTouch = 2;
        break;
      }
      // x picks one of ten scale notes from 48 up: 0 gives 48, 64 rounds to index 5 and gives 57,
      // and 127 gives 64.
      const uint8_t note = uint8_t(48 + kPadKontrolScale[std::lround(9.0 * x / 127)]);
      // A note-on with velocity 0 would count as a note-off.
      const uint8_t velocity = std::max<uint8_t>(y, 1);
      // The first note sounds until the finger lifts, and the second follows the finger: the old
      // second is ended before a new one starts, and coming back to the first note leaves that one
      // alone.
      if (XYNote[0] == 255) {
        XYNote[0] = note;
        Feed(MaschineMsg(0x90, note, velocity), flags);
        break;
      }
      if (XYNote[1] != 255) Feed(MaschineMsg(0x80, XYNote[1], 0), flags);
      if (note == XYNote[0]) {
        XYNote[1] = 255;
      } else {
        XYNote[1] = note;
        Feed(MaschineMsg(0x90, note, velocity), flags);
      }
      break;
    }
    default: break;
  }
}

void TMIDIInDevice_padKONTROL::XYTouchSwitch(bool touched, uint8_t flags) {
  // A repeated report of the same state is ignored, so notes and commands are not ended or sent
  // twice.
  if ((XYTouch != 0) == touched) return;
  XYTouch = touched ? 1 : 0;
  if (Toggles[9] == 2) {
    ProcessGlobalTransport(106, touched ? 2 : 0, flags, gtAllTargets);
    return;
  }
  if (!touched)
    for (uint8_t& note : XYNote)
      if (note != 255) {
        Feed(MaschineMsg(0x80, note, 0), flags);
        note = 255;
      }
  Feed(MaschineMsg(0xB0, 4, touched ? 0 : 127), flags);
}

void TMIDIInDevice_padKONTROL::HandleMessage(TControllerMsg& msg) {
  if (msg.Status == 0xB0 && msg.Channel == 12) {
    // The encoder: one step up for 1, one down for anything else.
    ApplyIncrement(*this, msg, msg.Data2 == 1 ? 1 : -1, 1.0f / 24);
    return;
  }
  TMIDIInDevice_MASCHINE::HandleMessage(msg);
}

void TMIDIInDevice_padKONTROL::HandleButton(TControllerMsg& msg, int32_t button, bool press) {
  msg.Result = 1;
  if (button == 16) {
    if (msg.Flags & cmWindows) StopButton(press);
    return;
  }
  if (!(msg.Flags & cmCommands)) return;
  auto command = [&](uint32_t number) { ProcessGlobalTransport(number, press ? 2 : 0, msg.Flags, gtAllTargets); };
  switch (button) {
    case 0: SetToggle(1, press, true); return;
    case 1: SetToggle(2, press, true); return;
    case 10: SetToggle(10, press, true); return;
    case 18: SetToggle(3, press, true); return;
    case 11: command(10); return;
    case 12: command(11); return;
    case 15: command(12); return;
    case 4:
    case 6:
    case 7:
    case 8: {
      if (Toggles[9] == 2 && (button == 6 || button == 8)) {
        command(button == 6 ? 107 : 108);
        return;
      }
      // Indexed by button number; only 4, 6, 7 and 8 get here, giving up, left, down and right.
      static constexpr int32_t kDirection[9] = {0, 0, 0, 0, 0, 0, 2, 1, 3};
      Navigate(msg, kDirection[button], press, button - 3);
      return;
    }
    default: break;
  }
  if (!press) return;
  switch (button) {
    case 2: SetToggle(9, (Toggles[9] + 1) % 3, false); break;
    case 3:
      SetToggle(0, 0, false);
      FlipToggle(6);
      break;
    case 5:
      // Overview and keyboard replace each other, so each button switches the other view off
      // first.
      SetToggle(6, 0, false);
      FlipToggle(0);
      break;
    case 9: FlipToggle(4); break;
    case 17: FlipToggle(8); break;
    default: break;
  }
}

}  // namespace kw
