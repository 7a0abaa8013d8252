/*
 * Carries out numbered transport commands by offering each one to a popup menu, then to the window
 * being edited, and last to a global action. ProcessGlobalTransport makes that choice within the
 * targets its caller allows, and PerformGlobal runs the global action, largely through the
 * installed TTransportHooks object. The default hook methods work straight on the engine's state,
 * so the commands also work without a window. For keys, the stop button and winding, value 0 is a
 * release, 1 a click and 2 a hold; for relative commands it is a signed step. The winding timer
 * and the remembered snap setting live on between calls.
 */
#include "engine/TrackRecording.h"
#include "engine/GlobalTransport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/HintBar.h"
#include "core/LFFIFO.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "engine/MixerParams.h"
#include "engine/MixerRouteCommands.h"
#include "engine/MixerRouting.h"
#include "engine/MixerSelection.h"
#include "engine/SongTransport.h"
#include "engine/TempoTapper.h"
#include "engine/TransportHooks.h"
#include "midi/StepEditing.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"
#include "song/Undo.h"

namespace kw {

namespace {

// A click (1) and a hold (2) both count, a release (0) does not, so an action tested with this
// runs once per press and release pair.
bool Pressed(int32_t value) { return value >= 1; }

// ---- Keys: only ever to a focused window of this program, never into other programs.

void AddKey(std::vector<TInput>& inputs, uint32_t vk, bool down) {
  TInput in;
  in.Type = INPUT_KEYBOARD;
  in.Ki.Vk = static_cast<uint16_t>(vk);
  in.Ki.Flags = down ? 0 : KEYEVENTF_KEYUP;
  inputs.push_back(in);
}

// Presses (value 2), releases (0) or clicks (1) a key, with a modifier held around it.
void PressKey(uint32_t vk, int32_t value, uint32_t modifier = 0) {
  const HWND focus = GetFocus();
  if (!focus || !IsWindowHandle(focus)) return;
  std::vector<TInput> inputs;
  if (value >= 1) {
    if (modifier) AddKey(inputs, modifier, true);
    AddKey(inputs, vk, true);
  }
  if (value <= 1) {
    AddKey(inputs, vk, false);
    if (modifier) AddKey(inputs, modifier, false);
  }
  SendInput(static_cast<uint32_t>(inputs.size()), inputs.data(), sizeof(TInput));
}

// Commands whose key presses and releases as the value says.
bool KeyCommand(uint32_t command, int32_t value) {
  static const uint32_t kArrows[4] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT};
  static const uint32_t kAnswers[4] = {VK_RETURN, VK_ESCAPE, 'Y', 'N'};
  // The arrows pass the value through, so a hold of 2 leaves the key down until the 0 arrives.
  if (command >= 40 && command <= 43) {
    PressKey(kArrows[command - 40], value);
    return true;
  }
  // The others are whole clicks when pressed, so no key stays down.
  const bool known = (command >= 50 && command <= 54) || (command >= 58 && command <= 69) ||
                     (command >= 80 && command <= 83);
  if (!known) return false;
  // The value is a direction here, so this has to come before the Pressed test: 1 sends Tab, 0 or
  // less sends Shift+Tab.
  if (command == 59) {
    PressKey(VK_TAB, 1, value < 1 ? VK_SHIFT : 0);
    return true;
  }
  // A release still returns true: the command is known, and PerformGlobal must not look for
  // another action for it.
  if (!Pressed(value)) return true;
  // The virtual key of a letter is its upper-case character code, so the string serves as the key
  // table: command 51 gives 'C', sent with Control.
  if (command >= 50 && command <= 52) PressKey("XCV"[command - 50], 1, VK_CONTROL);
  else if (command == 53) PressKey(VK_INSERT, 1);
  else if (command == 54) PressKey(VK_DELETE, 1);
  else if (command == 58) PressKey(VK_TAB, 1);
  else if (command >= 60 && command <= 69) PressKey(VK_F1 + (command - 60), 1);
  else PressKey(kAnswers[command - 80], 1);
  return true;
}

// ---- The window the user works in

bool SendToWindow(HWND wnd, uint32_t command, int32_t value) {
  return SendMessage(wnd, WM_TRANSPORTCOMMAND, command, value) > 0;
}

// The command, or the form of it the window may know instead.
bool OfferToWindow(HWND wnd, uint32_t command, int32_t value) {
  // A window answers with a result above 0 when it took the command; 0 or less lets the more
  // general form be tried, and after that the global action.
  if (SendToWindow(wnd, command, value)) return true;
  switch (command) {
    case 0: case 3: case 35: case 36: return SendToWindow(wnd, 7, value);
    // A press of 5 is offered as 7 with -1 and a press of 6 as 7 with 1. The value > 0 test keeps
    // the release from being turned into a second step.
    case 5: case 6: return value > 0 && SendToWindow(wnd, 7, command == 5 ? -1 : 1);
    case 21: return value > 0 && SendToWindow(wnd, 22, -1);
    case 31: case 32: return value > 0 && SendToWindow(wnd, 30, command == 31 ? 2 : 0);
    case 34: return SendToWindow(wnd, 33, value);
    default: return false;
  }
}

// ---- Global actions

void JumpToMarkerCommand(uint32_t command, int32_t value) {
  if (!SongPosEditable) return;
  if (CurrentMarkerList().empty()) {
    ShowHintBarText("Song has no marker");
    return;
  }
  if (command == 5 || command == 6) {
    if (Pressed(value)) JumpToMarker(command == 5 ? -1 : 1, false);
  } else {
    // Commands 35 and 36 carry the jump itself in value, so there is no press test on this path.
    JumpToMarker(value, command == 36);
  }
}

// Nothing happens unless the caller set gtFree. Command 22 subtracts its value from the undo
// level: at level 5, a value of 2 asks for level 3 and -1 for level 6, which is what command 21
// asks for.
void UndoCommand(uint32_t command, int32_t value, bool free) {
  if (!free) return;
  if (command == 20 && Pressed(value)) ShowHintBarText(ToggleUndo());
  else if (command == 21 && Pressed(value)) ShowHintBarText(UndoStep(UndoLevel() + 1));
  else if (command == 22) ShowHintBarText(UndoStep(UndoLevel() - value));
}

int32_t gSnapBefore = -1;  // the snap command 48 switched off

// Command 48 switches between the off item and the item it last replaced; while gSnapBefore is
// still -1 there is nothing to restore and an off snap stays off. Command 49 moves by value
// through the list.
void SnapCommand(uint32_t command, int32_t value) {
  TTransportHooks& h = TransportHooks();
  if (command == 48) {
    if (!Pressed(value)) return;
    const int32_t off = h.SnapOffItem();
    if (h.SnapItem() != off) {
      gSnapBefore = h.SnapItem();
      h.SetSnapItem(off);
    } else if (gSnapBefore >= 0) {
      h.SetSnapItem(gSnapBefore);
    }
    return;
  }
  const int32_t n = h.SnapItemCount();
  // The remainder of a negative sum is negative in C++, hence the second + n and % n: item 0 with
  // value -1 and 5 items gives -1, then 4. The 64-bit sum cannot overflow.
  if (n > 0) h.SetSnapItem(static_cast<int32_t>(((int64_t(h.SnapItem()) + value) % n + n) % n));
}

void MenuAndSaveCommand(uint32_t command, int32_t value, bool free) {
  TTransportHooks& h = TransportHooks();
  if (!Pressed(value) || !free) return;
  if (command <= 91) {
    if (h.PopupMenuOpen()) h.ClosePopupMenu();
    else h.OpenMainMenu();
    return;
  }
  h.SaveProject(command == 93);
  // The hint text is read after SaveProject returns, so the surfaces get whatever the bar shows by
  // then.
  BroadcastText(HintBarText());
}

void PerformGlobal(uint32_t command, int32_t value, int32_t flags) {
  TTransportHooks& h = TransportHooks();
  const bool free = (flags & gtFree) != 0;
  if (KeyCommand(command, value)) return;
  switch (command) {
    case 0: case 1: case 3: NudgeSongPosition(value); break;
    case 5: case 6: case 35: case 36: JumpToMarkerCommand(command, value); break;
    case 10: if (Pressed(value)) h.TogglePlayButton(); break;
    case 11:
      // A click stops at once. A hold and its release go to the hook as button down and up, and
      // the default hook acts on the up.
      if (value == 1) SetTransportState(0, 0);
      else h.SetStopButton(value >= 2);
      break;
    case 12: case 17: if (Pressed(value)) h.ToggleRecordButton(); break;
    case 13: case 14: JogSongPosition(command == 13 ? -1 : 1, value); break;
    case 15: if (Pressed(value)) h.TogglePlayMode(); break;
    case 20: case 21: case 22: UndoCommand(command, value, free); break;
    // Value 0 passes true and 2 passes false, matching commands 32 and 31, which OfferToWindow
    // translates to 30 with those same values.
    case 30: if (value != 1) MarkSelectionAtEditPosition(value == 0); break;
    case 31: case 32: if (Pressed(value)) MarkSelectionAtEditPosition(command == 32); break;
    case 33: case 34:
      if (free && Pressed(value)) {
        const std::string hint = h.AddAutoMarker(command == 33 ? "Auto" : "Alt");
        if (!hint.empty()) ShowHintBarText(hint);
      }
      break;
    case 48: case 49: SnapCommand(command, value); break;
    case 90: case 91: case 92: case 93: MenuAndSaveCommand(command, value, free); break;
    case 100: h.SelectPatternRelative(value); break;
    case 101: h.SelectMixerTrackRelative(value); break;
    case 102: h.SelectChannelRelative(value); break;
    // One step is 100 thousandths of a BPM: from 120000, a value of 5 gives 120500, that is 120.5
    // BPM.
    case 105: h.SetTempoSelector(SongTempoMilli + value * 100); break;
    case 106: if (Pressed(value)) TapTempo(ttApply | ttHint | ttResync | ttMute); break;
    // The two factors are 1/1.02 and 1.02, equal ratios down and up; the release sets 1.0 again.
    case 107: case 108: h.SetTempoNudge(value == 0 ? 1.0 : command == 107 ? 0.9803921568627451 : 1.02); break;
    case 110: case 111: case 112: case 113: case 114:
      if (Pressed(value)) h.ToggleModeButton(static_cast<int32_t>(command - 110));
      break;
    case 120: if (Pressed(value)) h.ShowNextEffectSlot(true); break;
    case 121: h.ShowNextEffectSlot(value >= 0); break;
    default: break;  // no global action
  }
}

// ---- Winding

struct TWindState {
  int32_t Speed = 0;
  uintptr_t Timer = 0;
};
TWindState gWind;

void WindTimerProc(HWND, uint32_t, uintptr_t, uint32_t) {
  // Added in 64 bits and then clamped, so winding stops at the song start: position 10 at speed
  // -16 gives -6, which becomes 0.
  const int64_t position = int64_t(GetSongPos()) + gWind.Speed;
  SetSongPosition(8, static_cast<double>(std::clamp<int64_t>(position, 0, INT32_MAX)));
}

}  // namespace

int32_t ProcessGlobalTransport(uint32_t command, int32_t value, int32_t flags, int32_t targets) {
  if (!(flags & gtAccept)) return gtNotAccepted;
  // This comes before the menu and window are asked, so nothing of these commands runs on the
  // calling thread.
  if ((flags & gtOtherThread) && command >= 90 && command <= 93) {
    PostTransportCommand(command, value);
    return gtPosted;
  }
  TTransportHooks& h = TransportHooks();
  if ((targets & gtPopupMenu) && h.PopupMenuTransport(command, value) > 0) return gtPopupMenu;
  bool pluginWindow = false;
  const HWND wnd = h.ActiveEditingWindow(pluginWindow);
  // The kind of window decides which target bit the caller must have set; without that bit the
  // window is passed over and the global action may follow.
  if (wnd && IsWindowHandle(wnd) && (targets & (pluginWindow ? gtPluginWindow : gtOtherWindow)) &&
      OfferToWindow(wnd, command, value))
    return pluginWindow ? gtPluginWindow : gtOtherWindow;
  if (!(targets & gtGlobal)) return gtNotHandled;
  PerformGlobal(command, value, flags);
  MarkTransportStateDirty();
  return gtGlobal;
}

int32_t ProcessWindowTransport(uint32_t command, int32_t value, int32_t flags) {
  return ProcessGlobalTransport(command, value, flags, gtPopupMenu | gtPluginWindow);
}

void PostTransportCommand(uint32_t command, int32_t value) {
  PostMainThreadMsg(MainThreadMsg::TransportCommand, static_cast<int32_t>(command), value);
}

// TransportCallFlags never sets gtOtherThread, so a posted command runs here instead of being
// posted again. The free state is taken now, not when the command was posted.
void RunPostedTransportCommand(int32_t command, int32_t value) {
  ProcessGlobalTransport(static_cast<uint32_t>(command), value, TransportCallFlags(), gtAllTargets);
}

int32_t TransportCallFlags() { return IsMainWindowFree() ? gtAccept | gtFree : gtAccept; }

void JogSongPosition(int32_t direction, int32_t value) {
  if (StepEditing) {
    if (value > 0) StepEditMove(direction, true);
  } else if (SongPosEditable && value != 1) {
    // The stop marker goes through unscaled, or WindTransport would not recognise it. Value 1 is
    // ignored because winding needs a hold and a release.
    WindTransport(direction == kStopWinding ? kStopWinding : direction * 16, value);
  }
}

// A release stops the winding only if its speed is the running one: after a hold at 16 and another
// at -16, the release of 16 changes nothing and that of -16 stops. A second hold changes the speed
// and keeps the one timer.
void WindTransport(int32_t speed, int32_t value) {
  if (value < 2) {
    if ((speed == kStopWinding || speed == gWind.Speed) && gWind.Timer) {
      KillTimer(0, gWind.Timer);
      gWind = {};
    }
    return;
  }
  gWind.Speed = speed;
  if (!gWind.Timer) gWind.Timer = SetTimer(0, 0, kWindIntervalMs, &WindTimerProc);
}

bool Winding() { return gWind.Timer != 0; }

// Splits a jog movement into its direction, left in steps as -1, 0 or 1, and a factor of magnitude
// to the power 0.75: steps of -16 become -1 and the result is 8.
float JogAcceleration(int32_t& steps) {
  const int32_t magnitude = std::abs(steps);
  steps = (steps > 0) - (steps < 0);
  return magnitude < 2 ? 1.0f : static_cast<float>(std::pow(static_cast<double>(magnitude), 0.75));
}

// ---- The hooks' defaults

void TTransportHooks::TogglePlayButton() {
  // Without a window the button is down while the song plays or waits for input: a click
  // pauses it then, else starts it.
  SetTransportState(PlayState != 0 || WaitingForInput ? 2 : 1, 0);
}

// Acts when the button comes up. With recording armed and RecordStartsPlayback set, the toggle
// then disarms it; as RecordArmed is false by that point, the toggle does not start playback
// again.
void TTransportHooks::SetStopButton(bool down) {
  if (down) return;
  SetTransportState(0, 0);
  if (RecordStartsPlayback && RecordArmed) ToggleRecordButton();
}

void TTransportHooks::ToggleRecordButton() {
  SetRecordArmed(!RecordArmed);
  if (RecordArmed && RecordStartsPlayback && !StartButtonDown) TogglePlayButton();
}

void TTransportHooks::TogglePlayMode() { SetPlayMode(SongMode == 1 ? 0 : 1, 0); }

void TTransportHooks::ToggleModeButton(int32_t button) {
  switch (button) {
    case 0: MetronomeOn = !MetronomeOn; break;
    case 1: StartOnInput = !StartOnInput; break;
    case 2: BlendRecording = !BlendRecording; break;
    case 3:
      LoopRecording = !LoopRecording;
      UpdatePlaybackRange();
      break;
    case 4: SetStepEditing(!StepEditing); return;
    default: return;
  }
  MarkTransportStateDirty();
}

bool TTransportHooks::RecordButtonDown() { return RecordArmed; }

bool TTransportHooks::WaitForInputDown() { return StartOnInput; }

// The kw:: is needed: inside the class the plain name finds this method, not the variable.
bool TTransportHooks::PrecountOn() { return kw::PrecountOn; }

void TTransportHooks::TogglePrecount() {
  kw::PrecountOn = !kw::PrecountOn;
  MarkTransportStateDirty();
}

bool TTransportHooks::PlayButtonDown() { return StartButtonDown || PlayState != 0; }

bool TTransportHooks::PatternButtonDown() { return SongMode == 0; }

bool TTransportHooks::ModeButtonDown(int32_t button) {
  return button == 0 ? MetronomeOn : button == 1 ? WaitForInputDown() : button == 4 ? StepEditing : false;
}

void TTransportHooks::SetTempoSelector(int32_t milliBPM) { SetTempo(milliBPM / 1000.0, true); }

void TTransportHooks::SetTempoNudge(double factor) {
  TempoNudge = factor;
  SetTempo(SongTempoMilli / 1000.0, false);
  if (factor > 1.0) ShowHintBarText("^g");
  else if (factor < 1.0) ShowHintBarText("^j");
}

void TTransportHooks::SongPositionDisplay(int32_t& a, int32_t& b, int32_t& c) {
  const int32_t position = std::max(GetSongPos(), 0);
  // Ticks become samples, then hundredths of a second: 7512 hundredths show as 1, 15 and 12. A
  // mixing rate of 0 shows zeros.
  if (TimeDisplayShowsTime()) {
    const int64_t hundredths =
        MixingRate > 0 ? std::llround(position * SamplesPerTick * 100.0 / MixingRate) : 0;
    a = static_cast<int32_t>(hundredths / 6000);
    b = static_cast<int32_t>(hundredths / 100 % 60);
    c = static_cast<int32_t>(hundredths % 100);
    return;
  }
  // Bars and steps count from 1, ticks from 0: with 384 ticks a bar and 24 a step, position 440
  // shows 2, 3, 8. The max calls keep a zero length from being divided by.
  a = position / std::max(TicksPerBar, 1) + 1;
  b = position % std::max(TicksPerBar, 1) / std::max(TicksPerStep, 1) + 1;
  c = position % std::max(TicksPerStep, 1);
}

void TTransportHooks::SelectMixerTrack(int32_t track, bool) {
  // Without a window the selection still changes as a click on a strip changes it.
  MakeMixerTrackCurrent(track, 0);
}

void TTransportHooks::ToggleTrackArm(int32_t track) {
  if (track < 0 || track >= kMixerTrackCount) return;
  ArmTrackRecording(track, !FXTracks[track].Armed, false);
  NotifyControllersMixerTrack(track);
}

int32_t TTransportHooks::ToggleRoute(int32_t from, int32_t to) {
  if (from < 0 || from >= kMixerTrackCount || to < 0 || to >= kMixerTrackCount) return -1;
  // Through the mixer's routing command, so that the window's strips, sends and cables follow.
  return SetTrackRoute(from, to, -1);
}

void TTransportHooks::ToggleTrackSolo(int32_t track, bool variant) { SoloTrack(track, -1, variant ? 1 : 0); }

void TTransportHooks::ToggleTrackEnabled(int32_t track) { SetTrackEnabled(track, -1); }

namespace {
TTransportHooks gDefaultTransportHooks;
std::atomic<TTransportHooks*> gTransportHooks{&gDefaultTransportHooks};
}  // namespace

TTransportHooks& TransportHooks() { return *gTransportHooks.load(); }

// Null installs the defaults, so the stored pointer is never null. When the defaults were active
// the result is null too, so a caller can restore the earlier state by passing the result back.
// The object is not owned and must outlive its use here.
TTransportHooks* SetTransportHooks(TTransportHooks* hooks) {
  TTransportHooks* previous = gTransportHooks.exchange(hooks ? hooks : &gDefaultTransportHooks);
  return previous == &gDefaultTransportHooks ? nullptr : previous;
}

}  // namespace kw
