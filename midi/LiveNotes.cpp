/*
 * Routes each live note to one destination, chosen by tests in a fixed order: the tempo tapper,
 * then the special MIDI channels, then the selected channel. The special functions share one key
 * layout, in which white keys count upwards from note 48 and black keys carry extra commands.
 * Editor previews keep the sounding note and its channel in two globals, so that a later stop
 * reaches the right channel. The busy message advances by elapsed time, not by the number of
 * calls.
 */
#include "midi/LiveNotes.h"

#include <cstdlib>

#include "core/AllTools.h"
#include "core/EngineState.h"
#include "core/HintBar.h"
#include "core/SysTools.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "midi/StepEditing.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"

namespace kw {

int32_t OmniPreviewChannel = -1;
int32_t MarkerJumpChannel = -1;
int32_t PerformanceChannel = -1;
int32_t MuteChannel = -1;
bool MuteToggleOnRelease = false;
bool HoldPedalSupport = false;

const int8_t KeyWhiteIndex[12] = {0, -1, 1, -2, 2, 3, -3, 4, -4, 5, -5, 6};

int32_t PreviewNote = kNoPreviewNote;
int32_t PreviewChannel = 0;

namespace {

constexpr int32_t kSpecialFirstNote = 48;  // the special channels start at C4

// Octave and key of a note from C4: c whole octaves, d its white-key index (black keys < 0).
void OctaveAndKey(int32_t note, int32_t& c, int32_t& d) {
  c = (note - kSpecialFirstNote) / 12;
  d = KeyWhiteIndex[(note - kSpecialFirstNote) % 12];
}

void MarkerJumpNote(int32_t note, int32_t velocity) {
  int32_t c, d;
  OctaveAndKey(note, c, d);
  if (d >= 0) {
    if (velocity > 0) JumpToMarkerIndex(c * 7 + d);
    return;
  }
  // Note 68 acts on press and on release, passing which one it was, so it has to come before the
  // test that drops releases.
  if (note == 68) {
    MarkSelectionAtEditPosition(velocity <= 0);
    return;
  }
  if (velocity <= 0) return;
  TModelHooks& hooks = ModelHooks();
  switch (note) {
    case 49: JumpToMarker(-1, false); break;
    case 51: JumpToMarker(+1, false); break;
    case 54: JumpToMarker(-1, true); break;
    case 56: JumpToMarker(+1, true); break;
    case 58:
    case 70: hooks.SetEditorTimeSelection(ekPlaylist, -1, -1); break;
    case 61: NudgeSongPosition(-1); break;
    case 63: NudgeSongPosition(+1); break;
    case 66: hooks.EditorAddAutoMarker(ekPlaylist); break;
    default: break;
  }
}

void MuteNote(int32_t note) {
  TChanList& list = ChanList();
  // Note 49 is taken out first; the solo formula below would give it index -1.
  if (note == 49) {
    for (int32_t i = 0; i < list.Count(); ++i) list.GetChannel(i)->SetEnableButtonDown(true, true);
    ShowHintBarText("All channels unmuted");
    return;
  }
  int32_t c, d;
  OctaveAndKey(note, c, d);
  if (d < 0) {
    // Black keys count five to the octave: note 51 (c 0, d -2) solos channel 0, note 58 channel 3
    // and note 61 (c 1, d -1) channel 4.
    if (TPublicChannel* ch = list.GetChannel(c * 5 - d - 2)) ch->ToggleSolo(false);
  } else if (TPublicChannel* ch = list.GetChannel(c * 7 + d)) {
    ch->SetEnableButtonDown(!ch->EnableButtonDown, true);
  }
}

}  // namespace

std::string LiveNoteName(int32_t note) {
  // The shift by 100 octaves keeps the division rounding downwards for negative notes: note -1
  // becomes 1199, which gives octave 99 - 100 = -1 and key 11.
  const int32_t n = note + 1200;
  return std::string(NoteNames[((n % 12) + 12) % 12]) + std::to_string(n / 12 - 100);
}

// The first destination that matches takes the note, so when two functions share a MIDI channel
// the earlier test wins. The hint is shown before routing, even for notes that then do nothing.
void NoteCommand(int32_t note, int32_t velocity, int32_t midiChannel) {
  TModelHooks& hooks = ModelHooks();
  ShowHintBarText(std::string("^lNote ") + (velocity > 0 ? "on" : "off") + ": " + LiveNoteName(note) +
                  " / velocity: " + std::to_string(std::abs(velocity)));
  // A focused tapper takes releases as well, though only presses count as taps.
  if (hooks.TempoTapperFocused()) {
    if (velocity > 0) hooks.TempoTap();
    return;
  }
  if (midiChannel == OmniPreviewChannel) {
    if (note < kSpecialFirstNote) return;
    int32_t c, d;
    OctaveAndKey(note, c, d);
    if (d < 0) return;
    // The key picks the channel, and the channel itself sounds the fixed note 60.
    if (TPublicChannel* ch = ChanList().GetChannel(c * 7 + d)) ch->LiveNote(60, velocity);
    return;
  }
  if (midiChannel == MarkerJumpChannel) {
    // While the engine is not free the note is dropped, not passed on to the selected channel.
    if (note >= kSpecialFirstNote && IsEngineFree()) MarkerJumpNote(note, velocity);
    return;
  }
  // The one special channel that can fall through: unless performance mode is playing, its notes
  // go on to the tests below and may play the selected channel. Note 62 triggers row 62 / 12 + 1 =
  // 6, clip 2.
  if (midiChannel == PerformanceChannel && PerformanceMode && SongStartOffset > 0 && SongMode == 1 &&
      hooks.PlayButtonDown()) {
    hooks.TriggerLiveClip(note / 12 + 1, note % 12, velocity > 0 ? 3 : 35, -1.0);
    return;
  }
  if (midiChannel == MuteChannel) {
    if ((velocity > 0 || MuteToggleOnRelease) && note >= kSpecialFirstNote) MuteNote(note);
    return;
  }
  if (TPublicChannel* ch = GetSelectedChannel(1, midiChannel)) ch->LiveNote(note, velocity);
}

void PedalCommand(int32_t state, int32_t midiChannel) {
  // During step editing pedal releases are swallowed too and do not reach the channel.
  if (StepEditing) {
    if (state > 0) StepEditMove(1, true);
    return;
  }
  if (TPublicChannel* ch = GetSelectedChannel(1, midiChannel)) ch->SetHoldPedal(state);
}

void PreviewEditorNote(const TNoteEvent& note, int32_t length) {
  // Repeated calls with the key already held return here, so the note is not struck again.
  if (note.Key == PreviewNote) return;
  StopEditorNotePreview();
  TPublicChannel* ch = ChanList().GetChannel(note.Channel);
  // Tested after the stop above, so an earlier preview ends even when the song is playing or the
  // channel is gone.
  if (PlayState != 0 || !ch) return;
  if (length >= 0) ch->ReleaseVoices();
  QueueNoteEvent(ch, note, EngineTick, length, -1);
  // Only a held note is remembered, since one with a length ends by itself and needs no later
  // stop.
  if (length < 0) {
    PreviewNote = note.Key;
    if (ModelHooks().PianoRollChannel() == note.Channel) ModelHooks().MarkEditorKey(note.Key, true);
  } else {
    PreviewNote = kNoPreviewNote;
  }
  PreviewChannel = note.Channel;
}

void StopEditorNotePreview() {
  if (PreviewNote != kNoPreviewNote) {
    if (TPublicChannel* ch = ChanList().GetChannel(PreviewChannel)) {
      ch->NoteOff(PreviewNote, -1, 0);
      if (ModelHooks().PianoRollChannel() == PreviewChannel) ModelHooks().MarkEditorKey(PreviewNote, false);
    }
  }
  // Cleared even when the channel no longer exists, so the same key can be previewed again.
  PreviewNote = kNoPreviewNote;
}

void BeginWaitMsg(TWaitMsgInfo& info, const std::string& text, bool show, int32_t interval) {
  info.Interval = interval;
  info.StartTime = TimeGetTime();
  info.Frame = 0;
  info.Count = 0;
  info.Text = text;
  if (show) ShowHintBarText(std::string("^.") + char('a' + info.Frame) + info.Text);
}

void StepWaitMsg(TWaitMsgInfo& info) {
  ++info.Count;
  // An interval of 0 or less turns the animation off and keeps the division below valid; the step
  // is still counted.
  if (info.Interval <= 0) return;
  const uint32_t k = (TimeGetTime() - info.StartTime) / static_cast<uint32_t>(info.Interval);
  if (k == 0) return;
  // Moves on by whole intervals only, which carries the remainder over: with an interval of 100
  // and 250 ms gone, the frame advances by 2 and 50 ms count towards the next one. Frames wrap
  // after 21, shown as the letters a to u.
  info.StartTime += k * static_cast<uint32_t>(info.Interval);
  info.Frame = static_cast<int32_t>((static_cast<uint32_t>(info.Frame) + k) % 21);
  ShowHintBarText(std::string("^.") + char('a' + info.Frame) + info.Text);
}

void RefreshChannelEditor(int32_t index) {
  if (TPublicChannel* ch = ChanList().GetChannel(index)) ch->RefreshEditor();
}

void RefreshAllChannelEditors() {
  for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->RefreshEditor();
}

}  // namespace kw
