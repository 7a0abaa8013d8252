/*
 * Connects two keyboard controllers to the mixer, the transport and the controller links. The
 * first also has a display: Mode and Pages decide what its encoders do, and SetMode and SetPage
 * redraw texts and rings to match. Texts remembers the display lines and the output's cache the
 * controls, so repeated feedback is sent only on a change; SetMode empties both to force a redraw.
 * Incoming controls go through HandleMessage to HandleControl, which runs commands, link changes
 * or mixer events and then shows the result. The Impact at the end has one switch and no display.
 */
#include "midi/MIDIDevice_PanoramaP4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/HintBar.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/FXTrack.h"
#include "engine/GlobalTransport.h"
#include "engine/TransportHooks.h"
#include "midi/MIDIDevice_AlphaTrack.h"
#include "midi/MIDIDevice_MackieCU.h"
#include "midi/MIDIOutDevice.h"
#include "midi/RemoteControlServices.h"
#include "engine/MixerParams.h"
#include "song/EventIDs.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"
#include "song/Undo.h"

namespace kw {

namespace {

constexpr uint32_t kP4ApplyMode = 981;
// Goes with values scaled to 0..65536, whereas the mode above goes with values in the event's own
// range, such as the fader's 0..16000.
constexpr uint32_t kP4ApplyNormMode = 1013;
// Indices into Texts, the record of what each display line shows.
enum : size_t { kP4Time = 0, kP4Message = 1, kP4Name = 2, kP4ModeName = 3 };
const char* const kP4ModeNames[2] = {"Mixer", "Knobs"};
const char* const kP4MixerPages[5] = {"Pan", "Stereo", "EQ 1", "EQ 2", "EQ 3"};
const char* const kP4KnobPages[5] = {"Tools 1", "Tools 2", "Free 1", "Free 2", "Free 3"};
// The tool pages' encoders: name and command, or a link number (from 128 on).
struct TP4Knob {
  const char* Name;
  int32_t Command;
};
const TP4Knob kP4ToolKnobs[2][8] = {
    {{"Jog 1", 0}, {"Jog 2", 1}, {"Move", 8}, {"Snap", 49}, {"Pattern", 100}, {"Track", 101}, {"Channel", 102},
     {"Tempo", 105}},
    {{"Last 1", 228}, {"Last 2", 229}, {"H zoom", 44}, {"V zoom", 45}, {"Undo", 22}, {"Marker jump", 35},
     {"Marker sel", 36}, {"Window", 59}},
};
// The LEDs: controller by cached slot.
constexpr uint8_t kP4LedControls[8] = {80, 85, 29, 30, 31, 18, 19, 20};

// The track sits above bit 21: track 1 with offset 0x1FC0 adds 0x401FC0 to the base. Offsets must
// stay below 1 << 22.
int32_t P4MixerID(int32_t track, int32_t offset) { return kMixerIDBase + (track << 22) + offset; }
// Relative encoders send 7-bit two's complement: 1 is one step up, 127 is -1 and 64 is -64.
int32_t P4Delta(int32_t v) { return v < 64 ? v : v - 128; }

}  // namespace

// Frames six data bytes and adds a check byte that brings their sum to 127 modulo 128. For 08 02
// 00 00 01 01 the sum is 12 and the check byte 115. The data must be below 0x80 to be valid inside
// a system exclusive message.
std::vector<uint8_t> NektarSetupMessage(std::array<uint8_t, 6> data) {
  std::vector<uint8_t> bytes = {0xF0, 0x00, 0x01, 0x77, 0x7F, 0x01};
  int32_t sum = 0;
  for (uint8_t d : data) {
    bytes.push_back(d);
    sum += d;
  }
  bytes.push_back(static_cast<uint8_t>((127 - sum) & 0x7F));
  bytes.push_back(0xF7);
  return bytes;
}

// ---- Output

void TMIDIInDevice_PanoramaP4::SendControl(uint8_t cc, int32_t value) {
  // Sent every time, unlike SendCachedControl. The clamp keeps the value inside its seven bits.
  SendShortMsg(0xB0u | uint32_t(cc) << 8 | uint32_t(std::clamp(value, 0, 127)) << 16);
}

void TMIDIInDevice_PanoramaP4::SendCachedControl(uint8_t cc, int32_t value, size_t slot) {
  if (OutDevice) OutDevice->SendCached(0xB0u | uint32_t(cc) << 8 | uint32_t(std::clamp(value, 0, 127)) << 16, slot);
}

void TMIDIInDevice_PanoramaP4::WriteP4Text(const std::string& text, uint8_t kind, uint8_t position, uint8_t area) {
  if (!OutDevice) return;
  // Converted before it is cut, and limited to 64 so that the length byte fits in seven bits.
  const std::string shown = DisplayTextOfUtf8(text).substr(0, 64);
  std::vector<uint8_t> bytes = {0xF0, 0x00, 0x01, 0x77, 0x7F, 0x01, 0x06, kind, area, position,
                                static_cast<uint8_t>(shown.size())};
  for (char c : shown) bytes.push_back(ToDisplayCharset(static_cast<uint8_t>(c)) & 0x7F);
  if (kind == 1) bytes.push_back(0x04);
  bytes.push_back(0xF7);
  OutDevice->SendSysExLen(bytes.data(), bytes.size());
}

// Writes only the lines that differ from Texts. Callers leave a line alone by passing its own
// entry of Texts.
void TMIDIInDevice_PanoramaP4::ShowLines(const std::string& message, const std::string& name, const std::string& mode) {
  const struct {
    size_t Slot;
    const std::string& Text;
    uint8_t Position, Area;
  } places[] = {{kP4Message, message, 0, 2}, {kP4Name, name, 1, 1}, {kP4ModeName, mode, 0, 3}};
  for (const auto& p : places) {
    if (Texts[p.Slot] == p.Text) continue;
    Texts[p.Slot] = p.Text;
    WriteP4Text(p.Text, 0, p.Position, p.Area);
  }
}

void TMIDIInDevice_PanoramaP4::ShowText(const std::string& text, int32_t) {
  if (Texts[kP4Message] == text) return;
  Texts[kP4Message] = text;
  WriteP4Text(text, 0, 0, 2);
}

void TMIDIInDevice_PanoramaP4::SendTime() {
  int32_t a = 0, b = 0, c = 0;
  TTransportHooks& h = TransportHooks();
  h.SongPositionDisplay(a, b, c);
  char text[48];
  if (h.TimeDisplayShowsTime()) {
    // This one value is written as a minus before zero, which %5d cannot print.
    if (a == int32_t(0x80000001)) std::snprintf(text, sizeof text, "-   0 : %02d : %02d", b, c);
    else std::snprintf(text, sizeof text, "%5d : %02d : %02d", a, b, c);
  } else {
    std::snprintf(text, sizeof text, "%3d : %02d : %03d", a, b, c);
  }
  // AfterRefresh calls here on every pass, so an unchanged time must not be sent again.
  if (Texts[kP4Time] == text) return;
  Texts[kP4Time] = text;
  WriteP4Text(text, 0, 2, 1);
}

void TMIDIInDevice_PanoramaP4::SendLeds() {
  const int32_t s = SelectedTrack;
  // Checked before each use of FXTracks below, so a selection outside the mixer just leaves the
  // track LEDs dark.
  const bool exists = s >= 0 && s < kMixerTrackCount;
  TTransportHooks& h = TransportHooks();
  // The order must match kP4LedControls: the armed state goes to controller 29, a disabled track
  // to 30 and solo to 31.
  const bool lit[8] = {SongMode != 1, h.RecordButtonDown(), exists && FXTracks[s].Armed, exists && !FXTracks[s].Enabled,
                       exists && IsSoloState(s, 0), BlendRecording, StepEditing, h.WaitForInputDown()};
  for (size_t i = 0; i < 8; ++i) SendCachedControl(kP4LedControls[i], lit[i] ? 127 : 0, i);
}

// Gives the event that the current mixer page edits, with its label and encoder step. Pages 0 and
// 1 use 0x1FC1 and 0x1FC2, pages 2..4 use 0x1FD0..0x1FD2.
int32_t TMIDIInDevice_PanoramaP4::MixerTarget(std::string& name, double& step) const {
  const int32_t page = std::clamp(Pages[0], 0, 4), s = SelectedTrack;
  name = kP4MixerPages[page];
  step = page < 2 ? 0.00625 : 1.0 / 144;
  return P4MixerID(s, page == 0 ? 0x1FC1 : page == 1 ? 0x1FC2 : 0x1FD0 + page - 2);
}

void TMIDIInDevice_PanoramaP4::MixerFeedback() {
  const int32_t s = SelectedTrack;
  int32_t position = TransportHooks().MixerVolumePosition(s);
  // A negative position from the hook means there is none to use, so it is worked out from the
  // volume event.
  if (position < 0) position = static_cast<int32_t>(std::lround(GetEventValueNorm(P4MixerID(s, 0x1FC0), kNoEvent, false) * 1023));
  position = std::clamp(position, 0, 1023);
  // The 10-bit position is split over two controllers: 700 goes out as 87 and 4. HandleControl
  // joins the same pair again as 8 * 87 + 4.
  SendCachedControl(15, position / 8, 110);
  SendCachedControl(47, position % 8, 111);
  if (Mode != 0) return;
  std::string name;
  double step = 0;
  const int32_t target = MixerTarget(name, step);
  SendCachedControl(111, static_cast<int32_t>(std::lround(127 * GetEventValueNorm(target, kNoEvent, false))), 112);
}

int32_t TMIDIInDevice_PanoramaP4::LinkedEvent(int32_t number) const {
  // The search key has the port in its upper half and the controller number in the lower 16 bits.
  const int32_t index = FindRemoteControl(ControllerLinks, (kw::PortKey(Port, 0) << 16) + number);
  return index == kNoLink ? kNoLink : ResolveLinkTarget(*ControllerLinks[static_cast<size_t>(index)]);
}

// Sets one of command and link and leaves the other at -1, which is how callers tell them apart.
// The page must be 0..4.
void TMIDIInDevice_PanoramaP4::KnobOfPage(int32_t page, int32_t k, int32_t& command, int32_t& link, std::string& name) const {
  command = link = -1;
  if (page <= 1) {
    const TP4Knob& knob = kP4ToolKnobs[page][k];
    name = knob.Name;
    (knob.Command >= 128 ? link : command) = knob.Command;
    return;
  }
  // Free pages number their links on from 128: page 2 starts there and the last knob of page 4 is
  // 151.
  link = 128 + 8 * (page - 2) + k;
  name = "Free " + std::to_string(page - 1) + ":" + std::to_string(k + 1);
}

void TMIDIInDevice_PanoramaP4::SetPage(int32_t i) {
  if (Mode > 1) return;
  // The old page's light goes off before the new one goes on, so choosing the current page again
  // leaves it lit.
  SendControl(static_cast<uint8_t>(106 + Pages[Mode]), 0);
  SendControl(static_cast<uint8_t>(106 + i), 127);
  // Stored before MixerFeedback, which finds its target through Pages[0].
  Pages[Mode] = i;
  if (Mode == 0) return MixerFeedback();
  for (int32_t k = 0; k < 8; ++k) {
    int32_t command = -1, link = -1;
    std::string name;
    KnobOfPage(i, k, command, link, name);
    // 64 is the middle of the ring, kept for tool knobs and for free knobs without a link.
    int32_t ring = 64;
    if (i >= 2) {
      const int32_t event = LinkedEvent(link);
      if (event != kNoLink) {
        ring = static_cast<int32_t>(std::lround(127 * GetEventValueNorm(event, kNoEvent, false)));
        name = GetEventName(event);
      }
    }
    SendControl(static_cast<uint8_t>(64 + k), ring);
    WriteP4Text(name, 0, static_cast<uint8_t>(k + 1), 6);
  }
}

void TMIDIInDevice_PanoramaP4::SetMode(int32_t m) {
  // Controllers 99..102 ask for modes 0..3, and 2 is folded into 1. Mode 3 stops below, with the
  // caches emptied but nothing drawn.
  Mode = m == 2 ? 1 : m;
  if (!OutDevice) return;
  // Without emptying the cache and Texts, values equal to the old ones would be skipped and
  // missing from the redrawn screen.
  OutDevice->ClearCache();
  for (std::string& text : Texts) text.clear();
  if (Mode > 1) return;
  WriteP4Text(std::string(), Mode == 0 ? 4 : 16, 0, 2);
  // Recorded as well as written, because later ShowLines calls pass this entry to keep the mode's
  // name.
  Texts[kP4ModeName] = kP4ModeNames[Mode];
  WriteP4Text(Texts[kP4ModeName], 0, 0, 3);
  for (uint8_t p = 0; p < 5; ++p) WriteP4Text(Mode == 0 ? kP4MixerPages[p] : kP4KnobPages[p], 0, p + 1, 4);
  SetPage(Pages[Mode]);
  WriteP4Text(std::string(), 0, 1, 1);
  WriteP4Text(std::string(), 0, 3, 1);
  SendTime();
}

void TMIDIInDevice_PanoramaP4::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  RequestIdleRefresh();
  for (const auto& m : {NektarSetupMessage({0x08, 0x02, 0x00, 0x00, 0x01, 0x01}),
                        NektarSetupMessage({0x09, 0x05, 0x00, 0x00, 0x01, 0x36})})
    if (OutDevice) OutDevice->SendSysExLen(m.data(), m.size());
  SendControl(99, 127);
  // The knob mode opens on its first free page. This is set before SetMode, which does the
  // drawing.
  Pages[1] = 2;
  SetMode(0);
}

void TMIDIInDevice_PanoramaP4::OutputUnlinked() {
  const std::vector<uint8_t> m = NektarSetupMessage({0x08, 0x02, 0x00, 0x00, 0x01, 0x00});
  // The linking message with its last data byte 0, sent while the output is still linked.
  if (OutDevice) OutDevice->SendSysExLen(m.data(), m.size());
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_PanoramaP4::RefreshDirty(int32_t flags) {
  if (flags & crfTransport) SendLeds();
  if (flags & (crfMixerValues | crfMixerSelection)) MixerFeedback();
  // Link or channel changes can alter the names and values shown on the knob page, so the whole
  // page is redrawn.
  if ((flags & (crfControllerLinks | crfChannelSelection)) && Mode == 1) SetPage(Pages[1]);
}

void TMIDIInDevice_PanoramaP4::OnTick(int32_t phase) { SendCachedControl(84, phase == 0 ? 0 : 127, 128); }

void TMIDIInDevice_PanoramaP4::OnIdle() {
  const int32_t s = SelectedTrack;
  if (Mode != 0 || s < 0 || s >= kMixerTrackCount) return;
  // Keeps the highest level seen since the last pass, so short peaks between passes are not lost.
  // Level 1.0 gives 111, and 127 is reached at about 1.14.
  const TAudioMeter& meter = FXTracks[s].Meter;
  for (size_t i = 0; i < 2; ++i)
    Peaks[i] = std::max(Peaks[i], std::min(127, static_cast<int32_t>(std::lround(111 * std::max(meter.Levels[i].load(), 0.0f)))));
}

void TMIDIInDevice_PanoramaP4::AfterRefresh() {
  SendCachedControl(26, Peaks[0], 120);
  SendCachedControl(27, Peaks[1], 121);
  // Starts a new peak period. Outside the mixer mode OnIdle collects nothing, so the next pass
  // sends zeros.
  Peaks = {};
  SendTime();
}

// ---- Input

void TMIDIInDevice_PanoramaP4::HandleMessage(TControllerMsg& msg) {
  if (msg.Status != 0xB0) return TMIDIInDevice::HandleMessage(msg);
  if (msg.Channel != 0) {
    msg.Result = -1;
    return;
  }
  // The fader's upper part and Shift are recorded before the permission check, so they stay
  // current even when the message may not run commands.
  if (msg.Data1 == 15) FaderHigh = msg.Data2;
  if (msg.Data1 == 96) Shift = msg.Data2 > 0;
  if (!(msg.Flags & cmCommands)) return;
  HandleControl(msg);
  // Marks the message as handled without lowering a higher result from the links.
  msg.Result = std::max(msg.Result, 1);
}

void TMIDIInDevice_PanoramaP4::HandleControl(TControllerMsg& msg) {
  const int32_t cc = msg.Data1, v = msg.Data2;
  const bool pressed = v > 0;
  const int32_t press = pressed ? 2 : 0;
  TTransportHooks& h = TransportHooks();
  const int32_t s = SelectedTrack;
  auto global = [&](uint32_t command, int32_t value) { return ProcessGlobalTransport(command, value, msg.Flags, gtAllTargets); };
  // With acceleration the full delta counts in steps of 1/144, without it just the direction in
  // steps of 1/48: a value of 125 moves by -3/144 or by -1/48.
  auto relative = [&](int32_t number) {
    const int32_t delta = P4Delta(v);
    msg.Data1 = number;
    msg.ValueMode = 1;
    msg.Norm = KnobAccel ? delta : (delta > 0) - (delta < 0);
    msg.Step = KnobAccel ? 1.0f / 144 : 1.0f / 48;
    ApplyControllerLinks(msg);
    ShowLines(HintBarText(), Texts[kP4Name], Texts[kP4ModeName]);
  };
  if ((cc >= 0 && cc <= 7) || cc == 14) {
    // Absolute controls get link numbers 428..435, and 442 for controller 14. Norm scales 127 to
    // 65536.
    msg.Data1 = 428 + cc;
    msg.Value = v;
    msg.Norm = v * 65536 / 127;
    ApplyControllerLinks(msg);
    ShowLines(HintBarText(), std::string(), Texts[kP4ModeName]);
    return;
  }
  if (cc >= 16 && cc <= 22) {
    static const int32_t kP4ButtonCommands[7] = {90, 91, 112, 114, 111, 30, 106};
    global(static_cast<uint32_t>(kP4ButtonCommands[cc - 16]), press);
    return;
  }
  if (cc >= 48 && cc <= 55) return relative(376 + cc - 48);
  if (cc >= 64 && cc <= 71) {
    const int32_t k = cc - 64;
    int32_t command = -1, link = -1;
    std::string name;
    KnobOfPage(std::clamp(Pages[1], 0, 4), k, command, link, name);
    if (command >= 0) {
      global(static_cast<uint32_t>(command), P4Delta(v));
      // A command has no value to show, so the ring goes back to its middle.
      SendControl(static_cast<uint8_t>(cc), 64);
      ShowLines(HintBarText(), Texts[kP4Name], Texts[kP4ModeName]);
      return;
    }
    // The link is applied first, so that the ring sent below shows the new value.
    relative(link);
    const int32_t event = LinkedEvent(link);
    SendControl(static_cast<uint8_t>(cc),
                event == kNoLink ? 64 : static_cast<int32_t>(std::lround(127 * GetEventValueNorm(event, kNoEvent, false))));
    return;
  }
  if (cc >= 99 && cc <= 102) {
    if (pressed) SetMode(cc - 99);
    return;
  }
  if (cc >= 106 && cc <= 110) {
    if (pressed) SetPage(cc - 106);
    return;
  }
  switch (cc) {
    case 23:
      if (!pressed) break;
      KnobAccel = !KnobAccel;
      SendControl(23, KnobAccel ? 127 : 0);
      ShowText(KnobAccel ? "Knob accel on" : "Knob accel off", 0);
      break;
    case 30:
      // The window command gets the press first; the track is toggled only if that returns nothing
      // positive.
      if (ProcessWindowTransport(16, press, msg.Flags) <= 0 && pressed) h.ToggleTrackEnabled(s);
      break;
    case 31: if (pressed) h.ToggleTrackSolo(s, Shift); break;
    case 47: {
      // The upper part must have come before on controller 15. Parts 87 and 4 make 700, which
      // gives 10948 of 16000; the minimum caps positions above 1023.
      const int32_t position = 8 * FaderHigh + v;
      ProcessEventValue(P4MixerID(s, 0x1FC0), std::min(16000, static_cast<int32_t>(std::lround(position / 1023.0 * 16000))),
                        kP4ApplyMode);
      ShowLines(HintBarText(), GetMixerTrackName(s), Texts[kP4ModeName]);
      break;
    }
    case 80: if (!Shift) global(15, press); break;
    case 81: global(13, press); break;
    case 82: global(14, press); break;
    case 83: global(Shift ? 81 : 11, press); break;
    case 84: global(Shift ? 80 : 10, press); break;
    case 85: global(Shift ? 17 : 12, press); break;
    case 86:
    // The release sets the factor back to 1, so the nudge lasts while the button is held.
    case 87: h.SetTempoNudge(pressed ? (cc == 86 ? 0.5 : 2.0) : 1.0); break;
    case 88:
      if (global(20, press) > 0 && pressed) ShowText(HintBarText() + " (level " + UndoLevelText() + ")", 0);
      break;
    case 89: global(110, press); break;
    case 90: global(17, press); break;
    case 91:
    case 92:
      if (!pressed) break;
      SelectionStep(1, (cc == 91 ? -1 : 1) * (Shift ? 8 : 1));
      ShowLines(SurfaceSelectionLabel(1), SurfaceSelectionName(1), Texts[kP4ModeName]);
      break;
    case 93:
    case 94:
      if (!pressed) break;
      SelectionStep(0, (cc == 93 ? -1 : 1) * (Shift ? 8 : 1));
      h.ShowSelectedChannelEditor(false);
      ShowLines(SurfaceSelectionLabel(0), SurfaceSelectionName(0), Texts[kP4ModeName]);
      break;
    case 95:
      if (Shift) {
        if (pressed && h.ShowSelectedChannelEditor(true))
          ShowLines(Texts[kP4Message], SurfaceSelectionName(0), Texts[kP4ModeName]);
        break;
      }
      // The hint is emptied before the command runs, so the text shown afterwards is not left from
      // an earlier action.
      if (pressed) ShowHintBarText(std::string());
      global(120, press);
      if (pressed) ShowLines(Texts[kP4Message], HintBarText(), Texts[kP4ModeName]);
      break;
    case 105: if (pressed) h.ToggleTrackArm(s); break;
    case 111: {
      const int32_t delta = P4Delta(v);
      // In the knob mode or with a menu open the dial sends command 0; otherwise it edits the
      // mixer page's parameter.
      if (Mode == 1 || h.PopupMenuOpen()) {
        global(0, delta);
        break;
      }
      std::string name;
      double step = 0;
      const int32_t target = MixerTarget(name, step);
      ProcessEventValue(target, StepEventValue(target, delta, nullptr, kNoEvent, step), kP4ApplyMode);
      ShowLines(name + " " + HintBarText(), GetMixerTrackName(s), Texts[kP4ModeName]);
      // Sends the changed value back to the dial at once.
      MixerFeedback();
      break;
    }
    default: break;
  }
}

// ---- Impact

void TMIDIInDevice_Impact::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  const std::vector<uint8_t> m = NektarSetupMessage({0x05, 0x00, 0x01, 0x0F, 0x01, 0x02});
  if (OutDevice) OutDevice->SendSysExLen(m.data(), m.size());
}

void TMIDIInDevice_Impact::HandleMessage(TControllerMsg& msg) {
  if (msg.Status != 0xB0 || msg.Channel != 15) return TMIDIInDevice::HandleMessage(msg);
  const int32_t cc = msg.Data1, v = msg.Data2;
  // Tracked before the permission check, as the later cases read it.
  if (cc == 108) Shift = v > 0;
  if (!(msg.Flags & cmCommands)) return;
  const bool pressed = v > 0;
  const int32_t press = pressed ? 2 : 0;
  TTransportHooks& h = TransportHooks();
  const int32_t s = SelectedTrack;
  auto global = [&](uint32_t command, int32_t value) { ProcessGlobalTransport(command, value, msg.Flags, gtAllTargets); };
  msg.Result = 1;
  switch (cc) {
    case 108: break;
    case 20:
      // Scales 0..127 to 0..65536, the range that goes with this apply mode.
      ProcessEventValue(P4MixerID(s, 0x1FC0), static_cast<int32_t>(std::lround(v * 65536.0 / 127)), kP4ApplyNormMode);
      break;
    case 21: case 22: if (pressed) SelectionStep(1, cc == 21 ? -7 : 7); break;
    case 29: if (pressed) h.ToggleTrackSolo(s, Shift); break;
    case 102: if (!Shift) global(15, press); break;
    case 103:
    case 104:
      if (Shift) h.SetTempoNudge(pressed ? (cc == 103 ? 0.5 : 2.0) : 1.0);
      else global(cc == 103 ? 13 : 14, press);
      break;
    case 105: global(Shift ? 20 : 11, press); break;
    case 106: global(Shift ? 110 : 10, press); break;
    case 107:
      // With shift the main window closes every unfocused window.
      if (!Shift) global(12, press);
      else h.CloseUnfocusedWindows();
      break;
    case 109: case 110: if (pressed) SelectionStep(1, cc == 109 ? -1 : 1); break;
    case 111:
    case 112:
      if (!pressed) break;
      SelectionStep(0, cc == 111 ? -1 : 1);
      h.ShowSelectedChannelEditor(false);
      break;
    case 113: if (pressed) h.ClickViewButton(6); break;
    case 114:
      if (Shift) {
        if (pressed) ShowHintBarText(std::string());
        global(120, press);
      } else if (pressed) {
        h.ShowSelectedChannelEditor(true);
      }
      break;
    default:
      // Takes back the 1 set above, so the base class gets an unknown control as unhandled.
      msg.Result = 0;
      TMIDIInDevice::HandleMessage(msg);
      break;
  }
}

}  // namespace kw
