// What the controls of the Mackie Control surface do: notes are buttons (velocity 0 a
// release), controllers 16..23 the V-pots and 60 the jog wheel (relative), pitch bend the
// faders. Free-controls mode hands every control to the links as a virtual controller.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/HintBar.h"
#include "engine/ChanList.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/GlobalTransport.h"
#include "engine/ChannelLoad.h"
#include "engine/PublicChannel.h"
#include "engine/TransportHooks.h"
#include "midi/MIDIDevice_MackieCU.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "song/ValueTexts.h"

namespace kw {

namespace {

constexpr uint32_t kMackieApplyMode = 981;     // a raw value with the usual side effects
constexpr uint32_t kMackieApplyNormMode = 1013;  // the same, the value 0..65536
constexpr float kMackieDefaultStep = 1.0f / 24;
// The two characters that a free control shows singly for a turn down and a turn up stand here
// side by side, as the prefix of the jog texts.
const std::string kMackieJogMark = std::string("\x7F") + "~ ";

const char* const kMackieEditingTexts[5] = {"Cut", "Copy", "Paste", "Insert", "Delete"};

const char* MackieOnOffText(bool on) { return on ? "on" : "off"; }

// A controller value of channel 1 as a relative turn: 1..63 up, 64..127 down by v - 64.
int32_t MackieRelativeDelta(int32_t v) { return v < 64 ? v : 64 - v; }

// Press and release both reach the transport commands, as 2 and 0, so a command can tell the two
// apart.
int32_t MackieTransportValue(bool pressed) { return pressed ? 2 : 0; }

// Notes 61 and 71 lie between these but are left out, because HandleWindowNote gives them commands
// of their own.
bool MackieIsJogButton(int32_t note) {
  return note == 60 || (note >= 62 && note <= 70) || note == 72 || note == 76 || note == 100;
}

}  // namespace

// Called after the change has been applied, so the text read here belongs to the new value. An
// event without a value text shows its name alone.
void TMIDIInDevice_MackieCU::ShowValueText(const std::string& name, int32_t event, int32_t ms) {
  const std::string value = GetEventValueText(event, GetSmoothedEventValue(event, true));
  ShowText(value.empty() ? name : name + ": " + value, ms);
}

// A turn passes on just its sign as the value; its size must already be in step, as
// HandleController does with JogAcceleration. A push toggles the push event in the effects
// assignment and otherwise sets the reset event.
void TMIDIInDevice_MackieCU::TurnKnob(int32_t strip, int32_t delta, float step) {
  if (strip < 0 || strip >= 8) return;
  const TMackieStrip& s = Strips[static_cast<size_t>(strip)];
  // This stands before the test of delta, so a strip without a knob event, or with a dark ring,
  // ignores pushes as well as turns.
  if (s.KnobEvent == -1 || s.RingMode >= 4) return;
  if (delta != 0) {
    ApplyControllerValue(s.KnobEvent, delta > 0 ? 1 : -1, kMackieApplyMode, nullptr, step, 1, Smoothing);
    ShowValueText(s.KnobName, s.KnobEvent, 1000);
  } else if (Assignment == 3) {
    if (s.KnobPushEvent == -1) return;
    ProcessEventValue(s.KnobPushEvent, StepEventValue(s.KnobPushEvent, 0, nullptr, kNoEvent, 0), kMackieApplyMode);
    ShowText(GetEventName(s.KnobPushEvent), 1000);
  } else {
    if (s.ResetEvent == -1) return;
    // ResetValue is on the 0..65536 scale, hence the normalised mode: the default of 32768 is the
    // middle of the range.
    ApplyControllerValue(s.ResetEvent, s.ResetValue, kMackieApplyNormMode, nullptr, kMackieDefaultStep, 0, Smoothing);
    ShowValueText(s.KnobName, s.ResetEvent, 1000);
  }
}

// The selection moves first and the name is read afterwards, so the text names the new selection.
// The kinds are not the numbers SelectionStep takes: kind 0 becomes 2, 1 stays 1 and 2 becomes 0.
void TMIDIInDevice_MackieCU::JogSelect(int32_t kind, int32_t delta) {
  std::string text;
  switch (kind) {
    case 2: {
      SelectionStep(0, delta);
      TPublicChannel* channel = GetSelectedChannel(1, 0);
      // Without a selected channel the text ends after the colon.
      text = "~ Channel: " + (channel ? channel->GetName(0) : std::string());
      break;
    }
    case 1:
      SelectionStep(1, delta);
      text = "~ Mixer track: " + GetMixerTrackName(SelectedTrack);
      break;
    default: {
      SelectionStep(2, delta);
      std::string name;
      GetPatternName(CurrentPattern, name, false);
      text = "~ Pattern: " + name;
      break;
    }
  }
  ShowText("\x7F" + text, 500);
}

// Turns msg into a virtual controller message on channel 0 and hands it to the links. It
// overwrites Data1, Channel and the values in place, so callers must have read what they need of
// the original first. Mode 0 carries a position of 0..65536, mode 1 a relative step, and mode 2
// the push of a V-pot.
void TMIDIInDevice_MackieCU::ApplyFreeControl(TControllerMsg& msg, int32_t number, int32_t value, int32_t mode) {
  msg.Data1 = number;
  msg.Channel = 0;
  msg.PortKey = kw::PortKey(Port, 0);
  msg.ValueMode = mode;
  msg.Value = msg.Norm = value;
  ApplyControllerLinks(msg);
}

void TMIDIInDevice_MackieCU::HandleMessage(TControllerMsg& msg) {
  switch (msg.Status) {
    case 0x80:
      msg.Result = -1;
      return;
    case 0x90:
      // The buttons need the cmCommands flag; V-pots, jog wheel and faders work without it.
      if (!(msg.Flags & cmCommands)) {
        msg.Result = -1;
        return;
      }
      HandleNoteOn(msg);
      return;
    case 0xB0:
      if (msg.Channel != 0) break;
      HandleController(msg);
      // A controller that HandleController did not take leaves Result at 0 and goes on to the base
      // class.
      if (msg.Result != 0) return;
      break;
    case 0xE0:
      // Channels 0..8 index the nine strips, and HandlePitchBend does not test the channel again,
      // so this check keeps its access in range.
      if (msg.Channel > 8) {
        msg.Result = -1;
        return;
      }
      HandlePitchBend(msg);
      return;
    default:
      break;
  }
  TMIDIInDevice::HandleMessage(msg);
}

void TMIDIInDevice_MackieCU::HandleController(TControllerMsg& msg) {
  // A Data2 of 3 gives 3 and 67 gives -3; 0 and 64 both give 0.
  int32_t delta = MackieRelativeDelta(msg.Data2);
  if (msg.Data1 >= 16 && msg.Data1 <= 23) {
    const int32_t n = msg.Data1 - 16;
    msg.Result = 1;
    // A turn of 0 is no turn: it neither pushes nor resets.
    if (delta == 0) return;
    // The speed of the turn goes into the step. TurnKnob needs it there, as it drops the size of
    // delta.
    const float step = 0.01f * JogAcceleration(delta);
    TMackieStrip& strip = Strips[static_cast<size_t>(n)];
    if (FreeControls()) {
      // Free strips have no level to show, so the meter peak is set by hand to mark the strip that
      // was touched.
      strip.MeterPeak = ActivityHold;
      ShowText("Free knob " + std::to_string(strip.Track + 1) + ": " + (delta > 0 ? "~" : "\x7F"), 500);
      msg.Step = step;
      // A free strip owns eight consecutive numbers from Base: 0 the turn, 1 the turn with the
      // V-pot held down, 2 the push, 3 to 6 the four button rows and 7 the fader.
      ApplyFreeControl(msg, strip.Base + (strip.KnobSwitch ? 1 : 0), delta, 1);
      NotifyControllersMixerTrack(strip.Track);
      msg.Result = 1;
    } else {
      TurnKnob(n, delta, step);
    }
    return;
  }
  if (msg.Data1 == 60) {
    RunJog(delta, msg);
    msg.Result = 1;
  }
}

void TMIDIInDevice_MackieCU::HandlePitchBend(TControllerMsg& msg) {
  // Data2 holds the upper seven bits and Data1 the lower, giving 0..16383; 64 and 0 make 8192.
  const int32_t i = msg.Data2 * 128 + msg.Data1;
  TMackieStrip& strip = Strips[static_cast<size_t>(msg.Channel)];
  if (FreeControls()) {
    strip.MeterPeak = ActivityHold;
    // The position is kept by free strip and not by fader, so it outlasts a change of bank. The
    // clamp keeps the index within the array, and 16383 fits the 16-bit element.
    FreeSliders[static_cast<size_t>(std::clamp(strip.Track, 0, kFreeStrips - 1))] = static_cast<int16_t>(i);
    NotifyControllersMixerTrack(strip.Track);
    // The full 14-bit range is used here: 8192 becomes 32770, shown as 50%, and 16383 becomes
    // 65536.
    const int32_t norm = static_cast<int32_t>(int64_t(65536) * i / 16383);
    ShowText("Free slider " + std::to_string(strip.Track + 1) + ": " +
                 std::to_string(std::lround(100.0 * norm / 65536)) + "%",
             500);
    ApplyFreeControl(msg, strip.Base + 7, norm, 0);
    msg.Result = std::max(msg.Result, 1);
    return;
  }
  if (strip.FaderEvent == -1) {
    msg.Result = -1;
    return;
  }
  // The fader's scale ends at 16340.
  const int32_t value = std::min<int32_t>(65536, static_cast<int32_t>(std::lround(i / 16340.0 * 65536)));
  // A position of 8170 arrives here as 32768, and 16383 as 65536, because the minimum cuts off
  // what lies above 16340.
  ApplyControllerValue(strip.FaderEvent, value, kMackieApplyNormMode, nullptr, kMackieDefaultStep, 0, Smoothing);
  ShowValueText(strip.FaderName, strip.FaderEvent, 500);
  msg.Result = 1;
}

// Delta comes from the wheel, from notes 96..99 while a jog button is held, or is 0 when a jog
// button goes down. Most meanings that show a text skip their command at 0, so pressing the button
// displays the current state before anything moves.
void TMIDIInDevice_MackieCU::RunJog(int32_t delta, const TControllerMsg& msg) {
  auto global = [&](uint32_t command, int32_t value) {
    return ProcessGlobalTransport(command, value, msg.Flags, gtAllTargets);
  };
  switch (HeldJogButton) {
    case 0:
      // Command 1 is chosen when exactly one of the two is set, so holding the modifier reverses
      // the Scrub setting for as long as it is down.
      global((ModifierHeld != Scrub) ? 1 : 0, delta);
      return;
    case 60: {
      std::string text = "Undo history";
      // The hint bar's text replaces the title just when the global target took the command;
      // otherwise the title stays.
      if (delta != 0 && global(22, delta) == gtGlobal) text = HintBarText();
      ShowText(kMackieJogMark + text + " (level " + UndoLevelText() + ")", 500);
      return;
    }
    case 62:
    case 63:
    case 64:
      // Buttons 62, 63 and 64 become the kinds 0, 1 and 2: patterns, mixer tracks and channels.
      JogSelect(HeldJogButton - 62, delta);
      return;
    case 65: {
      if (delta != 0) {
        // StepEventValue returns a raw tempo, so the normalised flag is removed whichever mode is
        // chosen; with it the value would be read on the 0..65536 scale.
        const uint32_t mode = ((msg.Flags & cmLinkDispatch) ? kMackieApplyNormMode : 433u) & ~REC_Normalized;
        ProcessEventValue(kTempoID, StepEventValue(kTempoID, delta, nullptr, kNoEvent, kMackieDefaultStep), mode);
      }
      ShowText(kMackieJogMark + "Tempo: " + FormatBPM(SongTempo), 500);
      return;
    }
    case 66:
    case 67:
    case 68:
    case 69: {
      const int32_t n = HeldJogButton - 66;
      std::string text = kMackieJogMark + "Free jog " + std::to_string(n + 1);
      if (delta != 0) {
        // ApplyFreeControl rewrites its message, and msg is const here, so a copy goes to the
        // links. Button 67 shows as "Free jog 2" and uses number 391.
        TControllerMsg free = msg;
        free.Step = kMackieDefaultStep;
        text += std::string(": ") + (delta > 0 ? "~" : "\x7F");
        ShowText(text, 500);
        ApplyFreeControl(free, 390 + n, delta, 1);
        return;
      }
      ShowText(text, 500);
      return;
    }
    case 70:
      global(8, delta);
      return;
    case 72: {
      std::string text = ModifierHeld ? "Marker selection" : "Marker jump";
      if (delta != 0 && global(ModifierHeld ? 36 : 35, delta) == gtGlobal) text = HintBarText();
      ShowText(kMackieJogMark + text, 500);
      return;
    }
    case 76:
      if (delta != 0) {
        global(59, delta);
        // The message queue is worked off before the caption is read, so that a window switch
        // still waiting there can take effect first.
        ModelHooks().ProcessMessageQueue();
      }
      ShowText(kMackieJogMark + "Current window: " + TransportHooks().WorkingWindowCaption(), 500);
      return;
    case 100:
      if (delta != 0) global(ModifierHeld ? 45 : 44, delta);
      return;
    default:
      return;
  }
}

// The branches test rising upper bounds and rely on the earlier ones having taken the lower notes,
// so their order matters. Free controls return early; other notes that get to the end are also
// offered to HandleWindowNote.
void TMIDIInDevice_MackieCU::HandleNoteOn(TControllerMsg& msg) {
  const int32_t note = msg.Data1;
  const bool pressed = msg.Data2 > 0;
  const int32_t value = MackieTransportValue(pressed);
  auto global = [&](uint32_t command, int32_t v) { return ProcessGlobalTransport(command, v, msg.Flags, gtAllTargets); };
  // The count stops at 0, so a release whose press was not counted cannot make it negative.
  auto countHeld = [&] { HeldButtons = std::max(HeldButtons + (pressed ? 1 : -1), 0); };
  msg.Result = 1;
  if (note >= 104 && note <= 112) {
    countHeld();
    return;
  }
  // This comes before the editing and jog branches, since with the modifier held notes 54..61 mean
  // commands 60..67 instead; note 60 sends 66 and does not become the jog button.
  if (ModifierHeld && note >= 54 && note <= 61) {
    global(60 + note - 54, value);
    return;
  }
  if (note <= 31) {
    if (FreeControls()) {
      TMackieStrip& strip = Strips[static_cast<size_t>(note % 8)];
      strip.MeterPeak = ActivityHold;
      // The notes form four rows of eight: 17 is strip 1 in row 2 and so number Base + 5.
      const int32_t number = strip.Base + note / 8 + 3;
      ShowText("Free button " + std::to_string(strip.Track + 1) + ": " + MackieOnOffText(pressed), 500);
      ApplyFreeControl(msg, number, pressed ? 65536 : 0, 0);
      NotifyControllersMixerTrack(strip.Track);
      msg.Result = std::max(msg.Result, 1);
      return;
    }
  } else if (note <= 39) {
    TMackieStrip& strip = Strips[static_cast<size_t>(note - 32)];
    if (FreeControls()) {
      // HandleController reads this to choose between the plain and the held-down turn, so the
      // release must clear it too.
      strip.KnobSwitch = pressed;
      if (pressed) {
        strip.MeterPeak = ActivityHold;
        ShowText("Free knob switch " + std::to_string(strip.Track + 1), 500);
        ApplyFreeControl(msg, strip.Base + 2, 0, 2);
      }
      NotifyControllersMixerTrack(strip.Track);
      msg.Result = std::max(msg.Result, 1);
      return;
    }
    if (pressed) {
      // In the sends assignment a push switches the route from the selected track to the strip's
      // track; a negative result means the route was refused.
      if (Assignment == 2) {
        if (TransportHooks().ToggleRoute(SelectedTrack, strip.Track) < 0) ShowText("Cannot send to this track", 1000);
      } else {
        TurnKnob(note - 32, 0, kMackieDefaultStep);
      }
    }
  } else if (note <= 45) {
    countHeld();
    if (pressed) {
      ShowText(kMackieAssignmentNames[note - 40], 500);
      SetAssignment(note - 40);
    }
  } else if (note <= 49) {
    // Notes 46 and 47 move by a whole set of eight strips, 48 and 49 by one, starting from the
    // bank of the current mode.
    static const int32_t kSteps[4] = {-8, 8, -1, 1};
    if (pressed) SetBank(Bank() + kSteps[note - 46]);
  } else if (note == 50) {
    if (pressed) {
      Flip = !Flip;
      BuildStrips();
      SendButtonLeds();
    }
  } else if (note == 51) {
    if (pressed) {
      Smoothing = Smoothing ? 0 : kSmoothingOn;
      SendButtonLeds();
      ShowText(std::string("Control smoothing ") + MackieOnOffText(Smoothing != 0), 1000);
    }
  } else if (note == 52) {
    if (pressed) {
      MeterMode = (MeterMode + 1) % 3;
      ShowText(kMackieMeterModeNames[MeterMode], 1000);
      SetupDisplay();
    }
  } else if (note == 53) {
    if (pressed) TransportHooks().ToggleTimeDisplay();
  } else if (note <= 58) {
    global(50 + note - 54, value);
    if (pressed) ShowText(kMackieEditingTexts[note - 54], 1000);
  } else if (MackieIsJogButton(note)) {
    countHeld();
    if (note == 76 || note == 100) EchoMsg(msg);
    if (pressed) {
      HeldJogButton = note;
      // With a delta of 0 this shows the new meaning of the wheel before it is turned.
      RunJog(0, msg);
    } else if (HeldJogButton == note) {
      // Just the button pressed last ends its meaning: with 62 and then 65 held, letting go of 62
      // leaves 65 in force.
      HeldJogButton = 0;
    }
  } else {
    switch (note) {
      case 82: global(ModifierHeld ? 83 : 81, value); break;
      case 83: global(ModifierHeld ? 82 : 80, value); break;
      case 84:
        ModifierHeld = pressed;
        EchoMsg(msg);
        break;
      case 85:
        EchoMsg(msg);
        if (pressed) {
          OpenInEditorPlugin(false, std::string(), SelectedTrack, "Sondrel", "AudioLoggerTrack.tst");
          ShowText("Audio editor ready", 1000);
        }
        break;
      case 86:
        if (!ModifierHeld) global(48, value);
        else if (pressed) global(49, 1);
        break;
      case 87:
        if (!pressed) break;
        if (ModifierHeld) {
          Clicking = !Clicking;
          SendClickSetting();
          ShowText(std::string("Clicking ") + MackieOnOffText(Clicking), 1000);
        } else {
          TransportHooks().ToggleModeButton(0);
        }
        break;
      case 88:
        if (pressed) TransportHooks().TogglePrecount();
        break;
      case 89:
        global(17, value);
        EchoMsg(msg);
        break;
      case 90: global(15, value); break;
      case 91:
      case 92:
        // With the modifier, holding 91 sets the nudge to 0.5 and 92 to 2.0, and the release puts
        // it back to 1.0.
        if (ModifierHeld) TransportHooks().SetTempoNudge(pressed ? (note == 91 ? 0.5 : 2.0) : 1.0);
        else global(note == 91 ? 13 : 14, value);
        EchoMsg(msg);
        break;
      case 93: global(11, value); break;
      case 94: global(10, value); break;
      case 95: global(12, value); break;
      case 96:
      case 97:
      case 98:
      case 99: {
        static const int32_t kJogSteps[4] = {2, -2, -1, 1};
        // With no jog button held these notes are commands 40..43, press and release. Otherwise a
        // press acts as a turn of the wheel, 2 for note 96 and -1 for note 98.
        if (HeldJogButton == 0) global(40 + note - 96, value);
        else if (pressed) RunJog(kJogSteps[note - 96], msg);
        break;
      }
      case 101:
        if (pressed) {
          Scrub = !Scrub;
          SendButtonLeds();
        }
        break;
      default:
        break;
    }
  }
  // The return value is not needed: Result becomes 1 whether or not the note had a meaning there.
  if (msg.Flags & cmWindows) HandleWindowNote(msg, pressed);
  msg.Result = 1;
}

bool TMIDIInDevice_MackieCU::HandleWindowNote(TControllerMsg& msg, bool pressed) {
  const int32_t note = msg.Data1;
  const int32_t value = MackieTransportValue(pressed);
  TTransportHooks& h = TransportHooks();
  auto global = [&](uint32_t command, int32_t v) { return ProcessGlobalTransport(command, v, msg.Flags, gtAllTargets); };
  const int32_t track = note <= 31 ? Strips[static_cast<size_t>(note % 8)].Track : -1;
  // In free-controls mode Track is the number of a free strip, not a mixer track. This test also
  // keeps the index into FXTracks within range.
  const bool mixerStrip = note <= 31 && !FreeControls() && track >= 0 && track < kMixerTrackCount;
  if (note <= 7) {
    if (!mixerStrip || !pressed) return false;
    h.ToggleTrackArm(track);
    const std::string name = GetMixerTrackName(track);
    if (FXTracks[track].Armed) {
      const std::string& file = FXTracks[track].ArmedFileName;
      // Without a separator find_last_of returns npos, and npos + 1 is 0, so the whole name is
      // shown.
      ShowText(name + " recording to " + file.substr(file.find_last_of("/\\") + 1), 2500);
    } else {
      ShowText(name + " unarmed", 1000);
    }
  } else if (note <= 15) {
    if (!mixerStrip || !pressed) return false;
    h.ToggleTrackSolo(track, ModifierHeld);
    h.SelectMixerTrack(track, false);
  } else if (note <= 23) {
    if (mixerStrip && pressed) h.ToggleTrackEnabled(track);
  } else if (note <= 31) {
    if (mixerStrip && pressed) h.SelectMixerTrack(track, true);
  } else if (note == 59) {
    global(91, value);
    if (pressed) ShowText("Tools", 10);
  } else if (note == 61) {
    // The command stands on the left of && so that it is sent on release too; the text belongs to
    // the press.
    if (global(20, value) == gtGlobal && pressed) ShowText(HintBarText() + " (level " + UndoLevelText() + ")", 1000);
  } else if (note == 71) {
    if (pressed) h.RouteSelectedChannels(SelectedTrack, ModifierHeld);
  } else if (note == 73) {
    if (global(ModifierHeld ? 34 : 33, value) == gtGlobal && pressed) ShowText(HintBarText(), 1000);
  } else if (note == 74) {
    if (pressed) h.ShowBrowser();
  } else if (note == 75) {
    if (pressed) h.ShowChannelRack();
  } else if (note >= 77 && note <= 79) {
    static const uint32_t kCommands[3] = {31, 32, 30};
    if (note != 77) {
      HeldButtons = std::max(HeldButtons + (pressed ? 1 : -1), 0);
      if (note == 79 || pressed) SendShortMsg(0x90u | 77u << 8);  // the LED of 77 goes off
    }
    const bool handled = global(kCommands[note - 77], value) == gtGlobal;
    // The release of 77 is not echoed, so it does not undo the echo of the press; the message sent
    // above for 78 and 79 does that.
    if (note != 77 || pressed) EchoMsg(msg);
    if (handled && (pressed || note == 79)) ShowText(HintBarText(), 1000);
  } else if (note == 80) {
    global(ModifierHeld ? 93 : 92, value);
  } else if (note == 81) {
    global(90, value);
    if (pressed) ShowText("Menu", 10);
  } else {
    return false;
  }
  return true;
}

}  // namespace kw
