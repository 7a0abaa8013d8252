/*
 * Runs a transport remote's buttons, jog wheel, LEDs and two-line display. HandleMessage passes
 * notes on channel 0 to HandleNoteOn and controller 60 to HandleJog, and leaves the rest to the
 * generic device. The note handler keeps Shift, TrackHeld, MarkerHeld and UndoHeld, which later
 * jog messages read to choose what the wheel does. Where a window may want a command it is asked
 * first through ProcessWindowTransport, and the device acts by itself only on a result of 0 or
 * less.
 */
#include "midi/MIDIDevice_Tranzport.h"

#include <algorithm>
#include <cmath>

#include "engine/ControllerBroadcasts.h"
#include "engine/FXTrack.h"
#include "engine/GlobalTransport.h"
#include "engine/MixerParams.h"
#include "engine/TransportHooks.h"
#include "midi/MIDIDevice_AlphaTrack.h"
#include "midi/MIDIOutDevice.h"
#include "midi/StepEditing.h"
#include "song/SongClock.h"
#include "song/TimeMarkerChan.h"

namespace kw {

namespace {

constexpr uint8_t kTranzportDisplayHeader[6] = {0xF0, 0x00, 0x01, 0x40, 0x10, 0x00};
constexpr int32_t kTranzportLineWidth = 20;

// Packs a short message with the status in the lowest byte. An LED goes dark by a note-on with
// velocity 0, not by a note-off.
uint32_t TranzportNote(uint8_t note, bool on) { return 0x90u | uint32_t(note) << 8 | uint32_t(on ? 0x7F : 0) << 16; }

}  // namespace

void TMIDIInDevice_Tranzport::ShowLines(const std::string& line1, const std::string& line2) {
  SurfaceShowTwoLines(*this, kTranzportDisplayHeader, kTranzportLineWidth, DisplayCache, line1, line2);
}

void TMIDIInDevice_Tranzport::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  // What the display shows is unknown at this point, so the remembered lines are dropped before
  // the greeting is drawn.
  for (std::string& line : DisplayCache) line.clear();
  ShowLines("     LINKED TO", "     VELDANE  ");
}

void TMIDIInDevice_Tranzport::OutputUnlinked() {
  // The display is blanked while the output is still linked; after the base call it may no longer
  // be reachable.
  ShowLines(std::string(), std::string());
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_Tranzport::SendLeds() {
  if (!OutDevice) return;
  const int32_t s = SelectedTrack;
  // The selection may lie outside the mixer's tracks. This guards the FXTracks index, and the
  // three track LEDs then stay dark.
  const bool exists = s >= 0 && s < kMixerTrackCount;
  const bool leds[5] = {SongMode != 1, TransportHooks().RecordButtonDown(), exists && FXTracks[s].Armed,
                        exists && !FXTracks[s].Enabled, exists && IsSoloState(s, 0)};
  // Same order as leds; the index doubles as the output's cache slot. Note 16 lights when the
  // track is disabled.
  const uint8_t notes[5] = {86, 95, 0, 16, 8};
  for (size_t i = 0; i < 5; ++i) OutDevice->SendCached(TranzportNote(notes[i], leds[i]), i);
}

void TMIDIInDevice_Tranzport::RefreshDirty(int32_t flags) {
  if (flags & (crfTransport | crfMixerSelection | crfMixerValues)) SendLeds();
}

void TMIDIInDevice_Tranzport::OnTick(int32_t phase) {
  // Slot 128 keeps the beat light apart from the LED slots 0..4.
  if (OutDevice) OutDevice->SendCached(TranzportNote(115, phase != 0), 128);
}

void TMIDIInDevice_Tranzport::OnSongPos() {
  double f = 0;
  std::string bar;
  // Without a fraction the bar stays empty, which clears the second line.
  if (SurfaceSliderFraction(f)) {
    // Two levels per character: full ones and a half one.
    const int32_t d = static_cast<int32_t>(std::lround(40 * f));
    bar.assign(static_cast<size_t>(d / 2), '\x05');
    if (d % 2) bar += '\x02';
  }
  ShowLines(" Moved to " + SurfacePositionText(), bar);
}

void TMIDIInDevice_Tranzport::HandleMessage(TControllerMsg& msg) {
  if (msg.Channel == 0 && (msg.Status == 0x90 || msg.Status == 0x80)) {
    if (!(msg.Flags & cmCommands)) return;
    // Releases go there too, since the held flags must be cleared. Result is then raised to at
    // least 1, but a larger value set by the handler is kept.
    HandleNoteOn(msg);
    msg.Result = std::max(msg.Result, 1);
    return;
  }
  if (msg.Channel == 0 && msg.Status == 0xB0 && msg.Data1 == 60) {
    if (!(msg.Flags & cmCommands)) return;
    // 1..64 forward, 65..127 backward.
    HandleJog(msg, msg.Data2 <= 64 ? msg.Data2 : 64 - msg.Data2);
    msg.Result = std::max(msg.Result, 1);
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

void TMIDIInDevice_Tranzport::MarkerStep(const TControllerMsg& msg, int32_t delta) {
  if (ProcessWindowTransport(Shift ? 36 : 35, delta, msg.Flags) > 0) return;
  // A negative index means no marker was reached, and the display keeps its text.
  const int32_t index = JumpToMarker(delta, Shift);
  if (index >= 0) ShowLines("Jumped to " + SurfacePositionText(), GetMarkerName(CurrentMarkerList(), index, false));
}

void TMIDIInDevice_Tranzport::HandleNoteOn(TControllerMsg& msg) {
  const int32_t note = msg.Data1;
  // A note-on with velocity 0 counts as a release, like a note-off.
  const bool pressed = msg.Status == 0x90 && msg.Data2 > 0;
  const int32_t press = pressed ? 2 : 0;
  const bool windows = msg.Flags & cmWindows;
  auto global = [&](uint32_t command, int32_t value) { ProcessGlobalTransport(command, value, msg.Flags, gtAllTargets); };
  std::string line1, line2;
  switch (note) {
    case 48:
    case 49:
      // Set before the breaks below, so a release clears it even when a window takes the button.
      TrackHeld = pressed;
      // The window gets both press and release; the device's own step follows the press only.
      if (!windows || ProcessWindowTransport(note == 48 ? 5 : 6, press, msg.Flags) > 0 || !pressed) break;
      if (Shift) {
        SelectionStep(2, note == 48 ? -1 : 1);
        ShowLines(SurfaceSelectionLabel(2), SurfaceSelectionName(2));
      } else {
        // The clamp stops at the first and last track instead of wrapping round.
        TransportHooks().SelectMixerTrack(std::clamp(SelectedTrack + (note == 48 ? -1 : 1), 0, kMixerTrackCount - 1),
                                          true);
        ShowLines(SurfaceSelectionLabel(1), SurfaceSelectionName(1));
      }
      break;
    case 84:
    case 85:
      MarkerHeld = pressed;
      if (pressed) MarkerStep(msg, note == 84 ? -1 : 1);
      break;
    case 86: global(15, press); break;
    case 91:
    case 92:
      // With shift held the press sets half or double tempo and the release sets 1.0.
      if (Shift) TransportHooks().SetTempoNudge(pressed ? (note == 91 ? 0.5 : 2.0) : 1.0);
      else global(note == 91 ? 13 : 14, press);
      break;
    case 93: global(11, press); break;
    case 94: global(10, press); break;
    case 95: global(12, press); break;
    case 121: Shift = pressed; break;
    case 0:
    case 8:
    case 16:
      if (windows) SurfaceTrackButton(msg, pressed, Shift);
      break;
    case 76:
      // While this is held, plain jog steps go to command 22 instead of 0.
      UndoHeld = pressed;
      if (ProcessWindowTransport(Shift ? 21 : 20, press, msg.Flags) <= 0 && pressed) {
        SurfaceUndo(Shift, line1, line2);
        ShowLines(line1, line2);
      }
      break;
    case 82:
      if (ProcessWindowTransport(Shift ? 34 : 33, press, msg.Flags) <= 0 && pressed) {
        // The marker list tells whether the marker came or went (or, without a playlist, neither).
        const std::string name = Shift ? "Alt" : "Auto";
        const size_t before = CurrentMarkerList().size();
        TransportHooks().AddAutoMarker(name);
        const size_t after = CurrentMarkerList().size();
        if (after != before) ShowLines("Marker " + name, after < before ? "Deleted" : "Added at " + SurfacePositionText());
      }
      break;
    case 87:
    case 88:
    case 103:
    case 120: {
      // Note 87 asks the window for command 31, 88 for 32, and 103 and 120 for 30.
      const uint32_t command = note == 87 ? 31 : note == 88 ? 32 : 30;
      if (ProcessWindowTransport(command, press, msg.Flags) > 0) break;
      // 103 and 120 mark the start on press and the end on release.
      if (note == 103 || note == 120) {
        MarkSelectionAtEditPosition(!pressed);
        EchoMsg(msg);
      } else if (pressed) {
        // On the press alone, 87 marks the selection's start and 88 its end.
        MarkSelectionAtEditPosition(note == 88);
      } else {
        break;
      }
      if (SurfaceSelectionLines(" Sel from ", "       to ", line1, line2)) ShowLines(line1, line2);
      break;
    }
    default: break;
  }
}

// The held buttons are tested in a fixed order: track first, then marker, then shift, so holding
// track and marker together moves the track selection.
void TMIDIInDevice_Tranzport::HandleJog(TControllerMsg& msg, int32_t delta) {
  if (TrackHeld) {
    SelectionStep(Shift ? 2 : 1, delta);
    ShowLines(SurfaceSelectionLabel(Shift ? 2 : 1), SurfaceSelectionName(Shift ? 2 : 1));
    return;
  }
  if (MarkerHeld) return MarkerStep(msg, delta);
  if (!Shift) {
    ProcessGlobalTransport(UndoHeld ? 22 : 0, delta, msg.Flags, gtAllTargets);
    return;
  }
  if (ProcessWindowTransport(1, delta, msg.Flags) > 0) return;
  // Cleared so that the links start from an unhandled message; the caller raises it to 1
  // afterwards in either case.
  msg.Result = 0;
  // With shift alone the wheel becomes virtual controller 128 for the links, with the signed step
  // as a relative value.
  msg.Data1 = 128;
  msg.ValueMode = 1;
  msg.Norm = delta;
  ShowLines("Controller 128", delta > 0 ? "~" : "\x7F");
  ApplyControllerLinks(msg);
}

}  // namespace kw
