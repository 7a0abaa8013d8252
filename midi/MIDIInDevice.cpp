/*
 * Routes packed MIDI messages to notes, links, selection and the transport, and runs the timed
 * effects of a held button and a playlist outline. MIDIInputData drains a port's ring into
 * InputCallback, which splits the message into a TControllerMsg and passes channel messages to
 * HandleMessage. From there notes go to HandleNote and continuous values to ApplyControllerLinks.
 * Each stage reports through msg.Result, which ShowInputActivity turns into the LED state and a
 * log line at the end. Repeat and outline share one timer registration, so either may drop it only
 * when the other is idle.
 */
#include "midi/MIDIInDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/DebugLog.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/TarloComInstance.h"
#include "core/VorirArevUdaruLibrary.h"
#include "engine/ChanList.h"
#include "engine/EngineRest.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/ExPlugin.h"
#include "engine/GlobalTransport.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "midi/FocusedPlugin.h"
#include "midi/GenericLinkDialog.h"
#include "midi/LiveNotes.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIDevices.h"
#include "midi/MIDIOutDevice.h"
#include "midi/MMCDecode.h"
#include "midi/RemoteLinkDialog.h"
#include "midi/StepEditing.h"
#include "platform/MessageBox.h"
#include "platform/WinClock.h"
#include "platform/shared/VorirArevUdaru/AnimTimerApi.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"

namespace kw {

uint32_t MIDIEventTime = 0;
bool LogMIDIInput = false;
TMIDIInLEDState MIDIInLED;

namespace {

// The glyphs the debug log draws before a device name and before the message.
constexpr const char* kLogInputGlyph = "\xEE\x96\xA0";  // U+E5A0
constexpr const char* kLogTextGlyph = "\xEE\x97\xBF";   // U+E5FF

constexpr uint32_t kDoubleTapMs = 400;
constexpr int32_t kLEDHoldMs = 144;

// Stands in while there is no engine instance. It starts with each MIDI channel playing the rack
// channel of the same index, and callers can write to it through MIDIChannelMap.
uint8_t gOwnChannelMap[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TSharedAnimTimer* AnimTimer() {
  return AcquireSharedAnimTimer ? static_cast<TSharedAnimTimer*>(AcquireSharedAnimTimer()) : nullptr;
}

// The result is always positive, because StartRepeat and ShowHighlight divide by it.
int32_t AnimInterval() {
  TSharedAnimTimer* timer = AnimTimer();
  const int32_t interval = timer ? timer->GetInterval() : 0;
  return interval > 0 ? interval : 16;
}

// An absolute 7-bit value and its share of 65536.
void SetSevenBitValue(TControllerMsg& msg, int32_t value) {
  msg.Value = value;
  // Integer division truncates: 127 gives exactly 65536 and 64 gives 33026.
  msg.Norm = value * 65536 / 127;
}

}  // namespace

void SelectChannelAlone(int32_t index) {
  TChanList& list = ChanList();
  // An index outside the list matches no channel, so all of them are deselected.
  for (int32_t i = 0; i < list.Count(); ++i) list.GetChannel(i)->SetSelected(i == index);
}

uint8_t* MIDIChannelMap() { return EngineInstance ? EngineInstance->MIDIChannelMap : gOwnChannelMap; }

// One byte in gives one byte out, so text positions hold. Every result is below 128, as the data
// bytes of a system exclusive message must be. For example 228 becomes 'a', while 215 falls
// through both the switch and the ranges and becomes a blank.
uint8_t ToDisplayCharset(uint8_t c) {
  if (c < 128) return c;
  switch (c) {
    case 138: return 'S';
    case 142: return 'Z';
    case 154: return 's';
    case 158: return 'z';
    case 159: return 'Y';
    case 199: return 'C';
    case 208: return 'D';
    case 209: return 'N';
    case 216: return 'O';
    case 221: return 'Y';
    case 223: return 'b';
    case 231: return 'c';
    case 240: return 'o';
    case 241: return 'n';
    case 248: return 'o';
    case 253: return 'y';
    case 255: return 'y';
    default: break;
  }
  if (c >= 192 && c <= 198) return 'A';
  if (c >= 200 && c <= 203) return 'E';
  if (c >= 204 && c <= 207) return 'I';
  if (c >= 210 && c <= 214) return 'O';
  if (c >= 217 && c <= 220) return 'U';
  if (c >= 224 && c <= 230) return 'a';
  if (c >= 232 && c <= 235) return 'e';
  if (c >= 236 && c <= 239) return 'i';
  if (c >= 242 && c <= 246) return 'o';
  if (c >= 249 && c <= 252) return 'u';
  return ' ';
}

// ---- The device

TMIDIInDevice::TMIDIInDevice() { SetType(kGenericControllerType); }

TMIDIInDevice::~TMIDIInDevice() {
  StopRepeat();
  StopRefreshThread();
  // StopRepeat keeps the registration while an outline is still counting down, so the timer may
  // still hold this object here.
  if (AnimRegistered)
    if (TSharedAnimTimer* timer = AnimTimer()) timer->RemoveObject(this);
  // The output is not owned; it only has to forget this device before it goes.
  if (OutDevice) OutDevice->SetLinkedInput(nullptr);
  Close();
}

void TMIDIInDevice::SendShortMsg(uint32_t message) {
  if (OutDevice) OutDevice->SendShortMsg(message);
}

void TMIDIInDevice::Start() {
  if (Input) Input->Start();
}

void TMIDIInDevice::Stop() {
  if (Input) Input->Stop();
}

void TMIDIInDevice::Open() {
  if (PortKind != kDeviceKindPort) {
    // Remote-app clients and the host's stream have no port of their own.
    PortOpen = true;
    return;
  }
  // With an input already present only the tag and the open state are set again.
  if (!Input) {
    std::string error;
    try {
      Input = std::make_unique<TMIDIInput>();
      Input->OnMIDIInput = MIDIInputData;
      Input->OnMIDIOverflow = MIDIInputOverflow;
      Input->SetDeviceID(DeviceIndex);
      // A returned error code and both kinds of exception end up in the same string, so one block
      // below handles every failure.
      if (Input->Open() != 0) error = Input->ErrorText;
    } catch (const std::exception& e) {
      error = MIDIDriverErrorText(e.what());
    } catch (...) {
      error = MIDIDriverErrorText("");
    }
    if (!error.empty()) {
      // Closed before the message box, so the device no longer has an input while that modal loop
      // runs.
      Close();
      TModelHooks& hooks = ModelHooks();
      if (!Hosted && !hooks.SettingsDialogShowing()) hooks.ShowMIDISettingsPage();
      if (hooks.MainWindowVisible()) MsgBox("Error|" + error, MB_ICONHAND);
    }
  }
  // MIDIInputData finds the device through this tag.
  if (Input) Input->Tag = this;
  PortOpen = Input != nullptr;
}

// Enabled and DeviceIndex stay as they are, so OpenOrClose can open the same port again later.
void TMIDIInDevice::Close() {
  try {
    Input.reset();
  } catch (...) {
    Input.release();
  }
  PortOpen = false;
}

void TMIDIInDevice::OpenOrClose() {
  if (Enabled && MIDIInputOn) Open();
  else Close();
}

void TMIDIInDevice::OutputLinked() {
  // A parameter selected before the link no longer counts; data entry needs a new number first.
  ParamKind = -1;
  if (OutDevice) OutDevice->ClearCache();
}

void TMIDIInDevice::OutputUnlinked() {
  StopRepeat();
  StopRefreshThread();
}

// Sets both sides of the link for an output, while null clears only this side. The pointer is not
// owned.
void TMIDIInDevice::SetOutDevice(TMIDIOutDevice* out) {
  OutDevice = out;
  if (out) out->SetLinkedInput(this);
}

// Takes over settings only. The open input, the linked output and any running repeat stay with the
// other device, so the port still has to be opened here.
void TMIDIInDevice::CopySettingsFrom(const TMIDIInDevice& other) {
  ControllerType = other.ControllerType;
  PortName = other.PortName;
  PortKind = other.PortKind;
  DeviceIndex = other.DeviceIndex;
  Port = other.Port;
  Enabled = other.Enabled;
}

std::string TMIDIInDevice::ControllerName() const { return ControllerNameOfType(ControllerType); }

void TMIDIInDevice::InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags) {
  ++MessagesReceived;
  if (LogMIDIInput)
    AddDebugLogLine(std::string(kLogInputGlyph) + ControllerName() + ":  " + kLogTextGlyph + MIDIMessageText(message));
  if (Port >= 0) {
    // Plugins that asked for MIDI input see every message of a numbered port first; one may
    // rewrite it for those after it, or take it (-1).
    int32_t m = static_cast<int32_t>(message);
    // Iterates over a copy, so a plugin may change the holder list from inside MidiIn without
    // invalidating the loop.
    const std::vector<TExPlugin*> holders = MidiInputHolders;
    for (TExPlugin* holder : holders) {
      if (!holder->Plugin) continue;
      holder->Plugin->MidiIn(m);
      if (m == -1) break;
    }
    // A plugin that heard a channel message may sound by it: a resting engine renders again
    // (notes for the channels wake it when they are queued).
    if (!holders.empty() && (message & 0xF0) != 0xF0) WakeEngine();
    // A taken message ends here, before the LED and the log of handled states.
    if (m == -1) return;
    message = static_cast<uint32_t>(m);
  }
  if ((flags & cmCommands) && IsMainWindowFree()) flags |= cmWindows;
  // For example 0x643C91 on port 2 gives Status 0x90, Channel 1, Data1 60, Data2 100 and PortKey
  // (2 + 1) * 64 + 1 = 193.
  TControllerMsg msg;
  msg.Raw = message;
  msg.Status = message & 0xF0;
  msg.Channel = message & 0x0F;
  msg.PortKey = kw::PortKey(Port, msg.Channel);
  msg.Data1 = (message >> 8) & 0xFF;
  msg.Data2 = (message >> 16) & 0xFF;
  msg.Flags = flags;
  // System messages use the low four bits as part of their type, so the whole byte is compared,
  // not msg.Status.
  const uint32_t status = message & 0xFF;
  if (status < 0xF0) {
    HandleMessage(msg);
  } else if (status == 0xF0) {
    int32_t deviceId = 0, extra = 0;
    const int32_t command = MMCDecode(sysEx, deviceId, extra);
    if (command > 0 && (flags & cmCommands)) {
      // Handled is assumed first and taken back in the default case, so an unknown command shows
      // as not handled.
      msg.Result = 1;
      switch (command) {
        case 1: ProcessGlobalTransport(11, 1, flags, gtAllTargets); break;
        case 2:
        case 3: ProcessGlobalTransport(10, 1, flags, gtAllTargets); break;
        case 4: NudgeSongPosition(1); break;
        case 5: NudgeSongPosition(-1); break;
        case 6: ProcessGlobalTransport(12, 1, flags, gtAllTargets); break;
        case 7: ModelHooks().DisarmRecording(); break;
        case 9: SetTransportState(2, 0); break;
        default: msg.Result = 0; break;
      }
    }
  } else if (flags & cmCommands) {
    msg.Result = 1;
    switch (status) {
      // MIDI Start plays from the beginning and Continue from the current position, hence the
      // extra state change before playing.
      case 0xFA:
        SetTransportState(0, 0);
        SetTransportState(1, 0);
        break;
      case 0xFB: SetTransportState(1, 0); break;
      case 0xFC: SetTransportState(2, 0); break;
      default: msg.Result = 0; break;
    }
  }
  ShowInputActivity(msg);
}

// Each continuous case fills Value and Norm and leaves in Data1 the number that links are keyed
// by.
void TMIDIInDevice::HandleMessage(TControllerMsg& msg) {
  switch (msg.Status) {
    case 0x80:
    case 0x90:
      HandleNote(msg);
      break;
    case 0xA0:
      SetSevenBitValue(msg, msg.Data2);
      // The pseudo number lies above the 0..127 of real controllers, so the two cannot collide. It
      // replaces the key number, so all keys of a channel share one link.
      msg.Data1 = kPolyAftertouchNumber;
      ApplyControllerLinks(msg);
      break;
    case 0xB0:
      if (HoldPedalSupport && (msg.Data1 == 64 || msg.Data1 == 66)) {
        // Values below 64 release either pedal. From 64 up, controller 64 sends command 1 and
        // controller 66 command 2. Returning afterwards keeps pedals away from the links.
        PedalCommand(msg.Data2 < 64 ? 0 : msg.Data1 == 64 ? 1 : 2, msg.Channel);
        msg.Result = 1;
        return;
      }
      if (msg.Data1 == 96 || msg.Data1 == 97) {
        // Data increment and decrement step the parameter their data byte numbers.
        msg.Norm = msg.Data1 == 96 ? 1 : -1;
        msg.Data1 = msg.Data2;
        msg.ValueMode = 1;
      } else {
        SetSevenBitValue(msg, msg.Data2);
      }
      ApplyControllerLinks(msg);
      break;
    case 0xC0: {
      if (!(msg.Flags & cmCommands)) return;
      const int32_t count = ChanList().Count();
      // Programs beyond the last channel wrap: program 10 with 8 channels selects index 2. The
      // count test also prevents a division by zero.
      if (count > 0) SelectChannelAlone(msg.Data1 % count);
      msg.Result = 1;
      break;
    }
    case 0xD0:
      // The value sits in Data1, so it is taken before the pseudo number replaces it.
      SetSevenBitValue(msg, msg.Data1);
      msg.Data1 = kChannelPressureNumber;
      ApplyControllerLinks(msg);
      break;
    case 0xE0: {
      // Data2 holds the upper seven bits. A centred wheel (64, 0) gives v 8192, Norm 32770 and
      // Value 0; the largest product, 16383 * 65536, still fits 32 bits.
      const int32_t v = msg.Data2 * 128 + msg.Data1;
      msg.Norm = v * 65536 / 16383;
      msg.Value = v - 8192;
      if (ModelHooks().TempoTapperFocused()) {
        // Within 256 of the centre the tempo stays put, so a wheel that rests slightly off does
        // not detune it. Full deflection gives about 1.09 up and 0.92 down.
        const double factor = msg.Value >= -256 && msg.Value <= 256 ? 1.0 : std::pow(2.0, msg.Value / 65536.0);
        TransportHooks().SetTempoNudge(factor);
        return;
      }
      msg.Data1 = kPitchBendNumber;
      ApplyControllerLinks(msg);
      break;
    }
    default:
      break;
  }
}

void TMIDIInDevice::HandleNote(TControllerMsg& msg) {
  // The sign carries press or release: above 0 is a press. A note-on with velocity 0 is a release
  // by the MIDI standard and gets release velocity 64.
  int32_t v = msg.Status == 0x90 ? (msg.Data2 == 0 ? -64 : msg.Data2) : -msg.Data2;
  // A start waiting for input plays with the first note played.
  if (v > 0) StartOnInputTriggered();
  // Without the flag the note goes straight to its mapped channel. If no channel has that index,
  // Result stays 0 and the LED shows it as not handled.
  if (!(msg.Flags & cmNotesToLinks)) {
    const int32_t index = MIDIChannelMap()[msg.Channel & 15];
    if (TPublicChannel* channel = ChanList().GetChannel(index)) {
      channel->MidiNote(msg.Data1, v, msg.Channel);
      msg.Result = 1;
    }
    return;
  }
  // The focused plugin has first claim; a nonzero answer keeps the note from links and note input.
  if (SendToFocusedPlugin(24, 0, static_cast<intptr_t>(msg.Raw)) != 0) {
    msg.Result = 1;
    return;
  }
  msg.Value = std::max(v, 0);
  msg.Norm = static_cast<int32_t>(std::lround(msg.Value * 65536.0 / 127));
  // Note 60 is looked up as 316, clear of controllers and pseudo numbers. The base is taken off
  // again because NoteCommand below needs the plain note.
  msg.Data1 += kNoteNumberBase;
  ApplyControllerLinks(msg);
  msg.Data1 -= kNoteNumberBase;
  if (msg.Result > 0) return;
  NoteCommand(msg.Data1, v, msg.Channel);
  msg.Result = 1;
}

void TMIDIInDevice::ApplyControllerLinks(TControllerMsg& msg) {
  TMIDIControllerFamily& family = MIDIControllers();
  // A controller being detected must not also move what it is already linked to, so detection
  // comes first and ends the handling.
  if (family.DetectController(*this, msg)) return;
  family.ApplyLinks(*this, msg);
  // The generic mapping is a fallback: a link that handled (1) or swallowed (-1) the message keeps
  // it out.
  if (msg.Result == 0) family.ApplyGenericMapping(*this, msg);
}

// Collects a parameter over several messages. Controller 99 with 1 and 98 with 5 select number 128
// + 5 = 133. If that reaches threshold, controller 6 with 2 stores 256 and 38 with 10 completes
// Value 266. Below threshold controller 6 completes it alone with a 7-bit value.
int32_t TMIDIInDevice::DecodeParamNumber(TControllerMsg& msg, int32_t threshold) {
  const int32_t cc = msg.Data1;
  if (cc >= 98 && cc <= 101) {
    ParamKind = cc >= 100 ? 1 : 0;
    // The two halves are added, so either may come first.
    ParamNumber += (cc == 98 || cc == 100) ? msg.Data2 : msg.Data2 * 128;
    ParamMSB = 0;
    msg.Result = -1;
    return -1;
  }
  if (ParamKind < 0) return -2;
  if (cc == 6 && ParamNumber >= threshold) {
    ParamMSB = msg.Data2 * 128;
    msg.Result = -1;
    return -1;
  }
  if (cc != 38 && cc != 6) return -2;
  msg.Value = ParamMSB + msg.Data2;
  const int32_t number = ParamNumber + (ParamKind == 1 ? 65536 : 0);
  // Completion ends the selection, so further data entry returns -2 until a number arrives again.
  ParamKind = -1;
  ParamNumber = 0;
  return number;
}

void TMIDIInDevice::EchoMsg(const TControllerMsg& msg) { SendShortMsg(msg.Raw); }

bool TMIDIInDevice::IsDoubleTap(int32_t key) {
  const uint32_t now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps around.
  const bool tap = key == TapKey && now - TapTime <= kDoubleTapMs;
  TapKey = key;
  // A counted double tap moves the time back, so that a third tap does not count again.
  TapTime = tap ? now - 1000 : now;
  return tap;
}

// The timer takes a plain function and an object pointer; adding and removing must pass the same
// pair.
void TMIDIInDevice::AnimStep(void* self) { static_cast<TMIDIInDevice*>(self)->AnimTick(); }

void TMIDIInDevice::AnimTick() {
  if ((RepeatMsg & 0xFF) != 0xFF && --RepeatCount <= 0) {
    RepeatCount = RepeatPeriod;
    // The repeat takes the whole input path again. When it reaches StartRepeat it counts as the
    // same button, so the initial delay does not restart.
    InputCallback(RepeatMsg, {}, kRepeatFlags);
  }
  if (HighlightCount > 0 && --HighlightCount == 0) ModelHooks().OutlinePlaylist(TRect{-1, -1, -1, -1});
  if ((RepeatMsg & 0xFF) == 0xFF && HighlightCount <= 0 && AnimRegistered) {
    if (TSharedAnimTimer* timer = AnimTimer()) timer->RemoveStep(this, &TMIDIInDevice::AnimStep);
    AnimRegistered = false;
  }
}

// Called for presses and releases of a button alike. A press of another button replaces the
// running repeat, while a release of another button leaves it alone.
bool TMIDIInDevice::StartRepeat(const TControllerMsg& msg, int32_t delayMs, int32_t periodMs) {
  const bool press = msg.Data2 > 0 && msg.Status != 0x80;
  // The same button: same status with its channel, same data 1.
  const bool same = (RepeatMsg & 0xFF) != 0xFF && (RepeatMsg & 0xFFFF) == (msg.Raw & 0xFFFF);
  if (!press) {
    if (same) StopRepeat();
    return true;
  }
  if (same) return true;
  TSharedAnimTimer* timer = AnimTimer();
  if (!timer) return false;
  const int32_t interval = AnimInterval();
  RepeatMsg = msg.Raw;
  // Times become whole timer ticks: at 16 ms, a delay of 400 gives 25 and a period of 50 gives 3.
  // A count of 0 fires on the next tick.
  RepeatCount = delayMs / interval;
  RepeatPeriod = periodMs / interval;
  if (!AnimRegistered) AnimRegistered = timer->AddStep(this, &TMIDIInDevice::AnimStep) != 0;
  return AnimRegistered;
}

void TMIDIInDevice::StopRepeat() {
  RepeatMsg = 0xFF;
  if (AnimRegistered && HighlightCount <= 0) {
    if (TSharedAnimTimer* timer = AnimTimer()) timer->RemoveStep(this, &TMIDIInDevice::AnimStep);
    AnimRegistered = false;
  }
}

void TMIDIInDevice::ShowHighlight(const TRect& rect, int32_t ms) {
  TModelHooks& hooks = ModelHooks();
  if (!hooks.PlaylistVisible() || !IsMainWindowFree()) return;
  hooks.OutlinePlaylist(rect);
  // An empty rectangle or no duration is still passed on above, but starts no countdown.
  if (rect.Width() <= 0 || rect.Height() <= 0 || ms <= 0) return;
  TSharedAnimTimer* timer = AnimTimer();
  if (!timer) return;
  // At least one tick, since AnimTick clears the outline only when a positive count reaches 0.
  HighlightCount = std::max(ms / AnimInterval(), 1);
  if (!AnimRegistered) AnimRegistered = timer->AddStep(this, &TMIDIInDevice::AnimStep) != 0;
}

double TempoNudgeOf(double d, double down, double up) {
  // Both branches meet at 1.0 for d = 0. With a range of 34, -17 gives 0.625 and +17 about 1.72.
  return d < 0 ? 1.0 + 0.75 * d / down : 1.0 + (std::pow(10.0, d / up) - 1.0) / 3.0;
}

double NudgeCurve(int32_t d) { return TempoNudgeOf(std::clamp(d, -34, 34), 34, 34); }

void TMIDIInDevice::SelectionStep(int32_t kind, int32_t delta) {
  if (delta == 0) return;
  // The reset value is the largest int32_t, so it has to be caught before it is added to the
  // current pattern, which would overflow.
  const bool reset = delta == kSelectionReset;
  switch (kind) {
    case 0:
      if (reset) SelectChannelAlone(0);
      else TransportHooks().SelectChannelRelative(delta);
      break;
    case 1:
      ModelHooks().MixerSelectionStep(delta);
      break;
    case 2:
      ModelHooks().SelectPattern(reset ? 0 : CurrentPattern + delta);
      break;
    default:
      break;
  }
}

void TMIDIInDevice::SendDisplayText(const uint8_t header[6], int32_t offset, int32_t width, std::string& cache,
                                    const std::string& text) {
  // width is the index of the last cell, so the text has one cell more; shorter text is padded
  // with blanks and longer text is cut.
  const size_t size = static_cast<size_t>(std::max(width, 0)) + 1;
  std::string shown(size, ' ');
  for (size_t i = 0; i < size && i < text.size(); ++i)
    shown[i] = static_cast<char>(ToDisplayCharset(static_cast<uint8_t>(text[i])));
  if (cache.size() != size) cache.assign(size, '\0');  // a new cache: everything changed
  size_t first = size, last = 0;
  for (size_t i = 0; i < size; ++i)
    if (shown[i] != cache[i]) {
      first = std::min(first, i);
      last = i;
    }
  cache = shown;
  if (first == size || !OutDevice) return;
  std::vector<uint8_t> bytes(header, header + 6);
  // The position byte shifts with the first change: for cache "ABCD", new text "ABXD" and offset
  // 56, it is 58, followed by just 'X'. The sum must stay below 128 to be a valid data byte.
  bytes.push_back(static_cast<uint8_t>(offset + static_cast<int32_t>(first)));
  bytes.insert(bytes.end(), shown.begin() + static_cast<std::ptrdiff_t>(first),
               shown.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  bytes.push_back(0xF7);
  OutDevice->SendSysExLen(bytes.data(), bytes.size());
}

void TMIDIInDevice::ShowInputActivity(TControllerMsg& msg) {
  if (msg.Result < 0) return;
  // Shifts 0..2 to the LED states 1..3. As this changes the message, it has to be the last step
  // and run once per message.
  msg.Result = std::clamp(msg.Result, 0, 2) + 1;
  TModelHooks& hooks = ModelHooks();
  // Compared before the new state is stored; a lit LED in the same state only has its time
  // extended.
  const bool repaint = MIDIInLED.Countdown == 0 || MIDIInLED.Tag != msg.Result;
  MIDIInLED.Tag = msg.Result;
  // With a 20 ms timer this is 7 passes. The inner limit prevents a division by zero, the outer
  // one a light that never shows.
  MIDIInLED.Countdown = std::max(kLEDHoldMs / std::max(hooks.MainTimerPeriodMs(), 1), 1);
  // The refresh tick puts the light out: a paused one runs again.
  WakeRefreshTick();
  if (repaint) hooks.RepaintMIDIInLED();
  if (!LogMIDIInput) return;
  static const char* const kStates[] = {"Not handled", "Handled (first chance)", "Handled (last chance)"};
  std::string line = kStates[msg.Result - 1];
  char number[32];
  switch (msg.ValueMode) {
    case 0:
      std::snprintf(number, sizeof number, "%.1f%%", msg.Norm * 100.0 / 65536);
      line += std::string("  Absolute ") + number;
      break;
    case 1:
      // A negative number brings its own minus sign, so only the increment adds one.
      line += msg.Norm > 0 ? "  Increment +" + std::to_string(msg.Norm) : "  Decrement " + std::to_string(msg.Norm);
      break;
    case 2:
      line += "  Switch";
      break;
    default:
      break;
  }
  AddDebugLogLine(line);
}

// ---- The hidden window's handlers

void MIDIInputData(TMIDIInput& sender) {
  // A link dialog is the one modal window that waits for input: its detection fills it in
  // from the controller the user moves, so its loop drains the ports.
  const bool linkDialogWaits = CurrentRemoteLinkDialog() || OpenGenericLinkDialog();
  if (!IsMainWindowFree() && !linkDialogWaits) {
    // A modal loop or a load is running: the events wait in the ring for a later drain.
    sender.PostDataAgain();
    return;
  }
  TMIDIInDevice* device = sender.Tag;
  if (!device) return;
  TMIDIInEvent event;
  // Handling an event can close or reopen the port and destroy the sender, so the input is
  // compared before every read.
  while (device->Input.get() == &sender && sender.ReadEvent(event)) {
    // Handlers read the time stamp from this global while the event is processed.
    MIDIEventTime = event.Time;
    device->InputCallback(event.Message, event.SysEx, kPortInputFlags);
  }
  MIDIEventTime = 0;
}

void MIDIInputOverflow(TMIDIInput&) { ShowHintBarText("^hMIDI input overflow detected"); }

}  // namespace kw
