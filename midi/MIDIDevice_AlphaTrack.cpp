/*
 * Turns the notes, controllers and pitch bends of a small control surface into mixer, transport
 * and selection changes, and sends the results back to its display, fader and LEDs. HandleMessage
 * sorts input by status and channel and hands it to the note, encoder or strip handler. Mode picks
 * what the three encoders do, Shift is a latched toggle that gives many controls a second meaning,
 * and StripMode, set by touching the strip, decides how its later readings are used. Feedback
 * flows the other way through RefreshDirty, OnTick and OnSongPos. The Surface functions hold no
 * device state of their own, so another display surface can call them.
 */
#include "midi/MIDIDevice_AlphaTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/HintBar.h"
#include "engine/ChanList.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/FXTrack.h"
#include "engine/GlobalTransport.h"
#include "engine/MixerParams.h"
#include "engine/PublicChannel.h"
#include "engine/TransportHooks.h"
#include "midi/MIDIDevice_MackieCU.h"
#include "midi/MIDIOutDevice.h"
#include "midi/StepEditing.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/TimeMarkerChan.h"
#include "song/Undo.h"

namespace kw {

namespace {

constexpr uint8_t kAlphaDisplayHeader[6] = {0xF0, 0x00, 0x01, 0x40, 0x20, 0x00};
constexpr int32_t kAlphaLineWidth = 16;
constexpr uint32_t kAlphaApplyMode = 981;       // a raw value with the usual side effects
constexpr uint32_t kAlphaApplyNormMode = 1013;  // the same, the value 0..65536
// Both directions scale by this value, so a position sent to the fader reads back as the same
// volume. Readings can go up to 16383, which is why the input side also clamps its result.
constexpr int32_t kAlphaFaderTop = 16340;       // the fader's reading at its top
// The mode buttons in mode order, and the modes' names.
constexpr uint8_t kAlphaModeNotes[5] = {42, 41, 44, 43, 74};
const char* const kAlphaModeNames[5] = {"Pan / stereo sep", "Sends", "Equalizer", "6 free knobs", "Pat   Mix   Chan"};
constexpr int32_t kAlphaNavigationKind[3] = {2, 1, 0};  // encoder k: patterns, mixer tracks, channels

// The track number sits from bit 22 upwards and the parameter offset below it.
int32_t AlphaMixerID(int32_t track, int32_t offset) { return kMixerIDBase + (track << 22) + offset; }

// The bytes are packed lowest first: status, note, velocity. Off is a note-on with velocity 0, not
// a note-off.
uint32_t AlphaNote(uint8_t note, bool on) { return 0x90u | uint32_t(note) << 8 | uint32_t(on ? 0x7F : 0) << 16; }

}  // namespace

// ---- What the display surfaces share

std::string SurfacePositionText() {
  int32_t a = 0, b = 0, c = 0;
  TTransportHooks& h = TransportHooks();
  h.SongPositionDisplay(a, b, c);
  char text[40];
  if (h.TimeDisplayShowsTime()) std::snprintf(text, sizeof text, "%d:%02d:%02d", a == int32_t(0x80000001) ? 0 : a, b, c);
  else std::snprintf(text, sizeof text, "%d:%02d:%03d", a, b, c);
  return text;
}

// Bars and steps count from 1, ticks from 0. With 384 ticks per bar and 24 per step, 411 gives
// 2:02:003. The lower bound of 1 on both lengths prevents a division by zero.
std::string SurfaceTickText(int32_t ticks) {
  const int32_t bar = std::max(TicksPerBar, 1), step = std::max(TicksPerStep, 1);
  char text[40];
  std::snprintf(text, sizeof text, "%d:%02d:%03d", ticks / bar + 1, ticks % bar / step + 1, ticks % step);
  return text;
}

std::string SurfaceSelectionLabel(int32_t kind) {
  return kind == 0 ? "Channel" : kind == 1 ? "Mixer track" : "Pattern";
}

// With no selected channel the name is empty, so callers can show it without a check.
std::string SurfaceSelectionName(int32_t kind) {
  if (kind == 0) {
    TPublicChannel* channel = GetSelectedChannel(1, 0);
    return channel ? channel->GetName(0) : std::string();
  }
  if (kind == 1) return GetMixerTrackName(SelectedTrack);
  std::string name;
  GetPatternName(CurrentPattern, name, false);
  return name;
}

void SurfaceShowTwoLines(TMIDIInDevice& device, const uint8_t header[6], int32_t width,
                         std::array<std::string, 2>& cache, const std::string& line1, const std::string& line2) {
  device.SendDisplayText(header, 0, width - 1, cache[0], DisplayTextOfUtf8(line1));
  device.SendDisplayText(header, width, width - 1, cache[1], DisplayTextOfUtf8(line2));
}

// An empty or reversed range counts as no slider, which also keeps the division valid. On false
// the caller's fraction is left as it was.
bool SurfaceSliderFraction(double& fraction) {
  int32_t position = 0, start = 0, end = 0;
  if (!TransportHooks().SongPositionSlider(position, start, end) || end <= start) return false;
  fraction = std::clamp(double(position - start) / (end - start), 0.0, 1.0);
  return true;
}

void SurfaceUndo(bool back, std::string& line1, std::string& line2) {
  if (back) UndoStep(UndoLevel() + 1);
  else ToggleUndo();
  // The level is read after the step: a plain toggle that ends at level 0 has redone the last
  // change, and other outcomes are reported as undone.
  line1 = !back && UndoLevel() == 0 ? "Redone" : "Undone";
  line2 = "Undo level " + UndoLevelText();
}

// Releases return true as well, so the caller stops looking at the note even when nothing was
// toggled.
bool SurfaceTrackButton(TControllerMsg& msg, bool pressed, bool shift) {
  const int32_t s = SelectedTrack;
  TTransportHooks& h = TransportHooks();
  switch (msg.Data1) {
    case 0: if (pressed) h.ToggleTrackArm(s); return true;
    case 8: if (pressed) h.ToggleTrackSolo(s, shift); return true;
    case 16:
      // Windows see both press and release first; the track is toggled only on a press that none
      // of them took, signalled by a result of 0 or less.
      if (ProcessWindowTransport(16, pressed ? 2 : 0, msg.Flags) <= 0 && pressed) h.ToggleTrackEnabled(s);
      return true;
    default: return false;
  }
}

// The piano roll wins over the playlist whenever it exists. The second line stays empty until the
// end lies after the start, and on false neither line is touched.
bool SurfaceSelectionLines(const std::string& prefix, const std::string& to, std::string& line1, std::string& line2) {
  TModelHooks& hooks = ModelHooks();
  const TEditorKind kind = hooks.EditorExists(ekPianoRoll) ? ekPianoRoll : ekPlaylist;
  int32_t start = 0, end = 0;
  if (!hooks.EditorTimeSelection(kind, start, end)) return false;
  line1 = prefix + SurfaceTickText(start);
  line2 = end > start ? to + SurfaceTickText(end) : std::string();
  return true;
}

// ---- The device

void TMIDIInDevice_AlphaTrack::ShowLines(const std::string& line1, const std::string& line2) {
  SurfaceShowTwoLines(*this, kAlphaDisplayHeader, kAlphaLineWidth, DisplayCache, line1, line2);
}

void TMIDIInDevice_AlphaTrack::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  // Forgetting the cached text makes the greeting go out in full, since what the display shows at
  // this point is unknown.
  for (std::string& line : DisplayCache) line.clear();
  ShowLines("   LINKED TO", "   VELDANE  ");
}

void TMIDIInDevice_AlphaTrack::OutputUnlinked() {
  // The display has to be blanked before the base class unlinks the output.
  ShowLines(std::string(), std::string());
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_AlphaTrack::SendFader() {
  // A held fader is left alone so that feedback does not pull against the finger; releasing it
  // calls this method again to catch up.
  if (FaderTouched || !OutDevice) return;
  const int32_t s = SelectedTrack;
  int32_t position = TransportHooks().MixerVolumePosition(s);
  // A negative position means the hook has none to give, so the normalised event value is scaled
  // to the same 0..1023 range.
  if (position < 0) position = static_cast<int32_t>(std::lround(GetEventValueNorm(AlphaMixerID(s, 0x1FC0), kNoEvent, false) * 1023));
  // Position 1023 becomes 16340, sent as low seven bits 84 and high seven bits 127.
  const int32_t v = std::clamp(static_cast<int32_t>(std::lround(position / 1023.0 * kAlphaFaderTop)), 0, 16383);
  SendShortMsg(0xE0u | uint32_t(v & 127) << 8 | uint32_t(v >> 7) << 16);
}

void TMIDIInDevice_AlphaTrack::SendLeds() {
  if (!OutDevice) return;
  const int32_t s = SelectedTrack;
  // This check comes first in each expression below that indexes FXTracks, so an invalid selection
  // shows dark LEDs instead of reading outside the array.
  const bool exists = s >= 0 && s < kMixerTrackCount;
  const bool leds[6] = {SongMode != 1, TransportHooks().RecordButtonDown(), exists && FXTracks[s].Armed,
                        exists && !FXTracks[s].Enabled, exists && IsSoloState(s, 0), Shift};
  const uint8_t notes[6] = {86, 95, 0, 16, 8, 70};
  // Each LED owns a cache slot: 0..5 here, 6..10 for the mode buttons, 128 and 129 for the beat in
  // OnTick. A new LED needs a slot of its own.
  for (size_t i = 0; i < 6; ++i) OutDevice->SendCached(AlphaNote(notes[i], leds[i]), i);
  for (size_t m = 0; m < 5; ++m) OutDevice->SendCached(AlphaNote(kAlphaModeNotes[m], Mode == int32_t(m)), 6 + m);
}

void TMIDIInDevice_AlphaTrack::RefreshDirty(int32_t flags) {
  if (flags & (crfMixerValues | crfMixerSelection)) SendFader();
  // Mixer value changes refresh the LEDs too, because arm, mute and solo are shown there along
  // with the transport state.
  if (flags & (crfTransport | crfMixerSelection | crfMixerValues)) SendLeds();
}

void TMIDIInDevice_AlphaTrack::OnTick(int32_t phase) {
  if (!OutDevice) return;
  // Phase 0 leaves both LEDs dark, phase 1 lights both, and a later phase keeps just note 78 lit.
  OutDevice->SendCached(AlphaNote(78, phase != 0), 128);
  OutDevice->SendCached(AlphaNote(75, phase == 1), 129);
}

void TMIDIInDevice_AlphaTrack::OnSongPos() {
  double f = 0;
  std::string bar;
  if (SurfaceSliderFraction(f)) {
    // Five levels per character: full blocks, one partial, then empty ones.
    const int32_t i = static_cast<int32_t>(std::lround(80 * f));
    bar.assign(static_cast<size_t>(i / 5), '\x0B');
    if (bar.size() < kAlphaLineWidth) bar += static_cast<char>(6 + i % 5);
    bar.resize(kAlphaLineWidth, '\x06');
  }
  ShowLines(SurfacePositionText(), bar);
}

// Name, reset and step are filled in for modes 0..2 even when the result is -1, so callers must
// test the target before using them.
int32_t TMIDIInDevice_AlphaTrack::EncoderTarget(int32_t k, std::string& name, int32_t& reset, double& step) const {
  const int32_t s = SelectedTrack, sh = Shift ? 1 : 0;
  switch (Mode) {
    case 0:
      name = k == 0 ? "Pan" : "SS";
      reset = 32768;
      step = 0.025;
      return k < 2 ? AlphaMixerID(s, 0x1FC1 + k) : -1;
    case 1:
      // Shift moves the three encoders along by one, from sends 1..3 to sends 2..4.
      name = "Send " + std::to_string(k + 1 + sh);
      reset = 0;
      step = 0.025;
      // Targets past the last track are refused by the event dispatch.
      return s >= 1 && s <= 103 ? AlphaMixerID(s, 0x1F40 + 104 + k + sh) : -1;
    case 2:
      name = "EQ " + std::to_string(k + 1);
      // With shift the encoders move to a second block of EQ parameters, which has no reset value,
      // so a push does nothing there while a touch still shows the value.
      reset = Shift ? -1 : 32768;
      step = Shift ? 0.0125 : 1.0 / 36;
      return AlphaMixerID(s, (Shift ? 0x1FD8 : 0x1FD0) + k);
    default:
      return -1;
  }
}

// The value text comes from the hint bar, so callers must have applied or shown the event just
// before.
void TMIDIInDevice_AlphaTrack::ShowTargetValue(const std::string& name) {
  ShowLines(name + " " + HintBarText(), GetMixerTrackName(SelectedTrack));
}

void TMIDIInDevice_AlphaTrack::HandleMessage(TControllerMsg& msg) {
  switch (msg.Status) {
    case 0x80:
    case 0x90:
      // Buttons report their release as a note-on with velocity 0, so real note-offs and notes on
      // other channels are marked -1 and go no further.
      if (msg.Channel != 0 || msg.Status == 0x80) {
        msg.Result = -1;
        return;
      }
      if (!(msg.Flags & cmCommands)) return;
      HandleNoteOn(msg);
      // A handler may have set a higher result, which is kept; otherwise the note counts as
      // handled.
      msg.Result = std::max(msg.Result, 1);
      return;
    case 0xB0:
      if (msg.Channel != 0 || msg.Data1 < 16 || msg.Data1 > 18) break;
      if (msg.Flags & cmCommands) HandleEncoder(msg);
      return;
    case 0xE0: {
      if (msg.Channel != 0 && msg.Channel != 9) break;
      if (!(msg.Flags & cmCommands)) return;
      // The two data bytes form a 14-bit reading, 0..16383. The strip handler gets it centred on
      // 0, as -8192..8191.
      const int32_t i = msg.Data2 * 128 + msg.Data1;
      msg.Result = 1;
      if (msg.Channel == 9) return HandleStrip(msg, i - 8192);
      // Reading 8170 is half of 16340 and gives 8000; readings above the top would exceed 16000
      // and are cut off.
      const int32_t raw = std::min(16000, static_cast<int32_t>(std::lround(i / double(kAlphaFaderTop) * 16000)));
      ProcessEventValue(AlphaMixerID(SelectedTrack, 0x1FC0), raw, kAlphaApplyMode);
      ShowLines("Vol " + HintBarText(), GetMixerTrackName(SelectedTrack));
      return;
    }
    default: break;
  }
  TMIDIInDevice::HandleMessage(msg);
}

// Encoder pushes, encoder touches and mode buttons return early. The remaining notes run through
// the global commands and then, if the message may reach windows, through HandleWindowNote, so one
// note can have a part in both: note 86 acts here without shift and there with it.
void TMIDIInDevice_AlphaTrack::HandleNoteOn(TControllerMsg& msg) {
  const int32_t note = msg.Data1;
  const bool pressed = msg.Data2 > 0;
  const int32_t press = pressed ? 2 : 0;
  if (note >= 32 && note <= 34) return HandleEncoderButton(msg, note - 32, false, pressed);
  if (note >= 120 && note <= 122) return HandleEncoderButton(msg, note - 120, true, pressed);
  for (int32_t m = 0; m < 5; ++m)
    if (note == kAlphaModeNotes[m]) {
      if (!pressed) return;
      Mode = m;
      ShowLines(kAlphaModeNames[m], std::string());
      SendLeds();
      return;
    }
  auto global = [&](uint32_t command, int32_t value) { ProcessGlobalTransport(command, value, msg.Flags, gtAllTargets); };
  switch (note) {
    case 70:
      // Shift flips on the press and ignores the release, so it stays on until pressed again.
      if (pressed) Shift = !Shift;
      SendLeds();
      break;
    case 86: if (!Shift) global(15, press); break;
    case 91:
    case 92:
      if (Shift) TransportHooks().SetTempoNudge(pressed ? (note == 91 ? 0.5 : 2.0) : 1.0);
      else global(note == 91 ? 13 : 14, press);
      break;
    case 93: global(Shift ? 81 : 11, press); break;
    case 94: global(Shift ? 80 : 10, press); break;
    case 95: global(Shift ? 17 : 12, press); break;
    case 104:
      FaderTouched = pressed;
      // Brings the fader to the current volume, which may have changed while updates were held
      // back.
      if (!pressed) SendFader();
      break;
    case 116:
    case 123: {
      const int32_t kind = note == 116 ? 1 : 2;
      // Letting go ends what the strip started: the nudge returns to 1.0 or the winding stops. Jog
      // mode is negative and never matches, as it has nothing running to stop.
      if (!pressed && StripMode == kind) {
        if (kind == 1) TransportHooks().SetTempoNudge(1.0);
        else WindTransport(kStopWinding, 0);
      }
      StripMode = pressed ? (Shift ? -kind : kind) : 0;
      // The first reading after a touch then just sets the origin, so the song does not jump by
      // the distance from the previous touch.
      if (pressed) StripOrigin = kNoStripOrigin;
      ProcessWindowTransport(4, StripMode, msg.Flags);
      break;
    }
    default: break;
  }
  if (msg.Flags & cmWindows) HandleWindowNote(msg, pressed);
}

// For most commands here the windows are asked first, and the built-in action runs if they return
// 0 or less.
bool TMIDIInDevice_AlphaTrack::HandleWindowNote(TControllerMsg& msg, bool pressed) {
  const int32_t note = msg.Data1;
  const int32_t press = pressed ? 2 : 0;
  if (SurfaceTrackButton(msg, pressed, Shift)) return true;
  std::string line1, line2;
  switch (note) {
    case 50:
      if (pressed) ProcessGlobalTransport(59, Shift ? -1 : 1, msg.Flags, gtAllTargets);
      EchoMsg(msg);
      return true;
    case 54:
    case 55:
      if (ProcessWindowTransport(note == 54 ? 20 : 21, press, msg.Flags) <= 0 && pressed) {
        SurfaceUndo(note == 55, line1, line2);
        ShowLines(line1, line2);
      }
      EchoMsg(msg);
      return true;
    case 56:
    case 57: {
      const int32_t direction = note == 56 ? -1 : 1;
      if (Shift) {
        if (pressed && ProcessWindowTransport(35, direction, msg.Flags) <= 0) {
          // A negative index means there was no marker to jump to, and the display is left
          // unchanged.
          const int32_t index = JumpToMarker(direction, false);
          if (index >= 0) ShowLines("Jumped to " + SurfacePositionText(), GetMarkerName(CurrentMarkerList(), index, false));
        }
      } else if (pressed) {
        SelectionStep(2, direction);
        ShowLines(SurfaceSelectionLabel(2), SurfaceSelectionName(2));
      }
      EchoMsg(msg);
      return true;
    }
    case 86:
    case 87:
    case 88:
      if (Shift) {
        // Notes 86..88 map to window commands 30..32.
        if (ProcessWindowTransport(static_cast<uint32_t>(note - 56), press, msg.Flags) > 0) return true;
        // 86 marks the start on press and the end on release; 87 the start, 88 the end.
        if (note == 86) MarkSelectionAtEditPosition(!pressed);
        else if (pressed) MarkSelectionAtEditPosition(note == 88);
        else return true;
        if (SurfaceSelectionLines("Sel ", " to ", line1, line2)) ShowLines(line1, line2);
      } else if (note != 86 && ProcessWindowTransport(note == 87 ? 5 : 6, press, msg.Flags) <= 0 && pressed) {
        SelectionStep(1, note == 87 ? -1 : 1);
      }
      return true;
    default:
      return false;
  }
}

void TMIDIInDevice_AlphaTrack::HandleEncoderButton(TControllerMsg& msg, int32_t k, bool touch, bool pressed) {
  if (Mode <= 2) {
    if (!pressed) return;
    std::string name;
    int32_t reset = -1;
    double step = 0;
    const int32_t target = EncoderTarget(k, name, reset, step);
    // A touch needs just a target, while a push also needs a reset value.
    if (target == -1 || (reset == -1 && !touch)) return;
    // A touch shows the value; a push resets it.
    if (touch) ProcessEventValue(target, ProcessEventValue(target, 0, REC_ReadBack), REC_ShowText);
    else ProcessEventValue(target, reset, kAlphaApplyNormMode);
    ShowTargetValue(name);
    return;
  }
  if (Mode == 3) {
    // Without shift the push is a switch, so its release is dropped. With shift it is a hold
    // control and the release must pass to send the value 0.
    if (!Shift && !pressed) return;
    const int32_t sh = Shift ? 1 : 0;
    // Moves the buttons to numbers above the 0..127 that a MIDI data byte can hold: pushes become
    // 144..146, or 147..149 with shift, and touches 232..234 or 235..237.
    msg.Data1 = msg.Data1 + 112 + 3 * sh;
    msg.ValueMode = Shift ? 0 : 2;
    msg.Norm = msg.Value = Shift && pressed ? 65536 : 0;
    ShowLines(Shift ? "Free " + std::to_string(k + 4) + " (hold)" : "Free " + std::to_string(k + 1) + " (switch)",
              std::string());
    ApplyControllerLinks(msg);
    return;
  }
  if (!pressed) return;
  const int32_t kind = kAlphaNavigationKind[k];
  // A touch just shows the current selection; a push resets it first.
  if (!touch) SelectionStep(kind, kSelectionReset);
  ShowLines(SurfaceSelectionLabel(kind), SurfaceSelectionName(kind));
}

void TMIDIInDevice_AlphaTrack::HandleEncoder(TControllerMsg& msg) {
  const int32_t k = msg.Data1 - 16;
  // Values from 64 up count backwards: 1 is one step forward, 65 one step back, and 64 itself
  // gives 0.
  const int32_t delta = msg.Data2 < 64 ? msg.Data2 : 64 - msg.Data2;
  msg.Result = 1;
  if (Mode <= 2) {
    std::string name;
    int32_t reset = -1;
    double step = 0;
    const int32_t target = EncoderTarget(k, name, reset, step);
    if (target == -1 || delta == 0) return;
    const int32_t value = StepEventValue(target, delta, nullptr, kNoEvent, step);
    // A refused event returns kNoEvent, and the display keeps its text.
    if (ProcessEventValue(target, value, kAlphaApplyMode) == kNoEvent) return;
    ShowTargetValue(name);
    return;
  }
  if (Mode == 3) {
    // Clears the result set above before the links run. The encoders use numbers 128..130, or
    // 131..133 with shift, and pass the signed step as a relative value.
    msg.Result = 0;
    msg.Data1 = 128 + k + 3 * (Shift ? 1 : 0);
    msg.ValueMode = 1;
    msg.Norm = delta;
    ApplyControllerLinks(msg);
    return;
  }
  // The middle encoder is offered to the windows before it moves the mixer track selection.
  if (k == 1 && ProcessWindowTransport(7, delta, msg.Flags) > 0) return;
  const int32_t kind = kAlphaNavigationKind[k];
  SelectionStep(kind, delta);
  ShowLines(SurfaceSelectionLabel(kind), SurfaceSelectionName(kind));
}

void TMIDIInDevice_AlphaTrack::HandleStrip(TControllerMsg& msg, int32_t m) {
  if (StripMode == 0) return;
  if (StripMode < 0) {
    // Jog: readings closer than 512 move nothing, and the origin follows every reading.
    if (StripOrigin != kNoStripOrigin) {
      const int32_t steps = (m - StripOrigin) / 512;
      if (steps != 0) ProcessGlobalTransport(3, steps, msg.Flags, gtAllTargets);
    }
    StripOrigin = m;
    return;
  }
  const int32_t range = StripMode == 1 ? 6144 : 4608;
  // The middle 1536 units each way are a dead zone, and the rest is limited to the range. In nudge
  // mode a reading of 4608 gives 3072, half the range, which windows receive as 32768.
  const int32_t d = (m < 0 ? -1 : 1) * std::clamp(std::abs(m) - 1536, 0, range);
  if (ProcessWindowTransport(2, static_cast<int32_t>(std::lround(d * 65536.0 / range)), msg.Flags) > 0) return;
  if (StripMode == 1) TransportHooks().SetTempoNudge(TempoNudgeOf(d, 6144, 6144));
  else WindTransport(d / 512, 2);
}

}  // namespace kw
