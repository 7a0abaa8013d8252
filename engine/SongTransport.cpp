/*
 * Moves the song between stopped, precounting and playing, and keeps the position, play range and
 * recording pass in step with that. Buttons, hosts and a waiting MIDI input come in through
 * SetTransportState; a start then runs BeginPlayback, which refreshes the range, places the song
 * with SetSongPosition and lets StartPlayback choose between playing and precounting.
 * UpdatePlaybackRange derives the range from mode, recording, step editing and selections, and
 * ends in ClampRangeEnd, which shortens it to a queued jump or marker. Range and position change
 * under the mixer lock, which nested calls take again on the same thread. The range has to be
 * current before a position is wrapped into it.
 */
#include "engine/SongTransport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "engine/EngineRest.h"
#include "engine/EngineServices.h"
#include "engine/ExPlugin.h"
#include "engine/MIDIThread.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/OfflineRender.h"
#include "engine/PLVoice.h"
#include "engine/PerformanceMode.h"
#include "engine/RenderStep.h"
#include "engine/SongPlayback.h"
#include "engine/TrackRecording.h"
#include "engine/TransportHooks.h"
#include "midi/StepEditing.h"
#include "platform/WinMessages.h"
#include "song/LiveRec.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "song/TimeMarkerChan.h"
#include "song/ValueTexts.h"

namespace kw {

std::atomic<int32_t> PlayRangeStart{0};
std::atomic<int32_t> PlayRangeEnd{2147483647};
std::atomic<int32_t> EffectiveEnd{2147483647};
// Queued by SetSongPosition with flag bit 3, used by ClampRangeEnd to shorten the effective end,
// and dropped when playback begins or a stop that is not quiet has finished.
int32_t PendingJumpTick = -1;
int32_t PlayLength = 0;
bool OwnTransport = true;
bool SelfControlled = true;
bool RenderingOffline = false;
int32_t RenderState = 0;
int32_t OfflineEndMode = 0;
std::atomic<double> TempoNudge{1.0};
std::atomic<int32_t> TransportFXFlags{0};
int32_t PausePosition = -1;
int32_t OfflineMarkerCount = 0;
int32_t OfflineSongEnds = 0;

// While this is true the play state is still 0, so a waiting start is told from a plain stop only
// by this flag.
std::atomic<bool> WaitingForInput{false};
bool StartOnInput = false;
bool StartOnInputOnlyRecording = false;
bool PrecountOn = false;
int32_t PrecountBars = 1;
int32_t PrecountPosition = -1;
// The exact value -1.0 means none. A jump to a negative position stores its positive distance from
// 0, so a real pre-roll cannot be mistaken for it.
double PrerollTicks = -1.0;
bool RecordArmed = false;
bool RecordStartsPlayback = false;
bool StartButtonDown = false;
int32_t RecordingPass = 0;
int32_t RecordFilter = 15;
int32_t RecordFlags = 0;
int32_t SeekMarker = -1;
bool RememberSeekTime = false;

namespace {
// A start is placing the song: the seek marker keeps the position the user chose.
bool gStarting = false;

// The performance mode's live run: song mode from a live start position, the play button down.
bool LiveRunOn() { return PerformanceMode && SongMode == 1 && SongStartOffset > 0 && StartButtonDown; }

// Has to run after each change of what LiveRunOn or SelfControlled depends on. The new value is
// stored before UpdatePlaybackRange, which reads it to decide whether song mode gets an open end.
void RecomputeOwnTransport() {
  const bool own = SelfControlled && !LiveRunOn();
  if (own == OwnTransport) return;
  OwnTransport = own;
  UpdatePlaybackRange();
  RequestGUIUpdate(TRefresh::SongPosSlider);
}

// What was recorded joins the song; a render to file keeps its own track files open.
void MergeWhatWasRecorded() {
  if (!RenderingOffline) MergeRecordedEvents();
}

// The current pattern's length, brought up to date; 0 without one.
int32_t CurrentPatternLength() {
  if (CurrentPattern <= 0 || CurrentPattern >= kPatternSlots) return 0;
  UpdatePatternLength(CurrentPattern);
  return PatternTable[CurrentPattern].Length;
}
}  // namespace

// Only ticks at or past the end move; one before the start comes back unchanged. With a range of
// 96 to 480, tick 500 lies 404 past the start, 404 % 384 is 20, and the result is 116.
int32_t WrapIntoRange(int32_t tick) {
  // One reading of each end, so a range changed meanwhile cannot mix old and new.
  const int32_t start = PlayRangeStart.load(std::memory_order_relaxed);
  const int32_t end = PlayRangeEnd.load(std::memory_order_relaxed);
  if (tick < end) return tick;
  if (SongMode == 1 && !OwnTransport) return tick;
  const int64_t length = static_cast<int64_t>(end) - start;
  if (length <= 0) return end;
  const int64_t over = static_cast<int64_t>(tick) - start;
  return static_cast<int32_t>(start + over % length);
}

// Works from SongPosition and PlayRangeEnd, so it must be called again after either changes, or
// the effective end belongs to the old place.
void ClampRangeEnd() {
  int64_t next = PlayRangeEnd;
  const int32_t t = SongPosition;
  if (PendingJumpTick >= 0 && TicksPerBar > 0) {
    // The next tick whose place in the bar is the queued jump's.
    const int32_t want = PendingJumpTick % TicksPerBar;
    // The double modulo keeps the place in the bar non-negative when the position is -1, just
    // before tick 0. With 384 ticks per bar, position 500 and a queued jump to 96, the bar starts
    // at 384, the candidate is 480, and as that has passed the jump waits for 864.
    int64_t at = int64_t(t) - ((t % TicksPerBar) + TicksPerBar) % TicksPerBar + want;
    if (at <= t) at += TicksPerBar;
    next = std::min<int64_t>(next, at);
  }
  int32_t selStart = -1, selEnd = -1;
  GetPlaylistTimeSelection(selStart, selEnd);
  // A playlist time selection switches the markers off, so the selection loops as a whole even
  // with a skip or pause marker inside it.
  if (SongMode == 1 && selStart < 0) {
    // The first marker that acts after the tick being played ends the walk: a skip marker, a
    // pause marker (a render plays through it) or the one after a marker-loop marker.
    for (size_t i = 0; i < SongMarkers.size(); ++i) {
      // The walk stops at the first acting marker in list order, which is the nearest one only
      // while the list is sorted by position.
      const TTimeMarker& m = SongMarkers[i];
      if (m.Pos <= t) continue;
      const bool acts = m.Kind == 2 || (m.Kind == 3 && !RenderingOffline) || (i > 0 && SongMarkers[i - 1].Kind == 1);
      if (!acts) continue;
      next = std::min<int64_t>(next, m.Pos);
      break;
    }
  }
  EffectiveEnd = static_cast<int32_t>(next);
}

int32_t SongRelativePosition(int32_t tick) { return SongMode == 1 ? tick - SongStartOffset : tick; }

void SetPlayState(int32_t state) {
  if (state == PlayState) return;
  if (state == 2) ShowHintBarText("Precounting...");
  else if (PlayState == 2) ShowHintBarText("");
  // Stored before the engine is woken and the holders are told, so that they find the new state.
  // Setting the state it already has returns above and leaves the nudge and fade alone.
  PlayState = state;
  if (state != 0) WakeEngine();
  AllPlayingChanged();
  TransportFXFlags = 0;
  MasterFadeFactor = 1.0f;
  if (TempoNudge != 1.0) {
    TempoNudge = 1.0;
    SetTempo(SongTempoMilli / 1000.0, false);  // samples per tick drop the nudge too
  }
}

// ---- Tempo

double GetTempoBPM() { return SongTempoMilli / 1000.0; }

void ResetTempoAndPlayback() {
  if (TempoNudge != 1.0) TransportHooks().SetTempoNudge(1.0);
  SendAllNotesOff();
  ResetPlaybackState(1, true);
}

// ---- The song position slider

namespace {
void SongPosSliderBounds(int32_t& min, int32_t& max) {
  min = SongMode == 1 ? SongStartOffset : 0;
  // A playlist that ends before the live start gives an empty slider with max equal to min, never
  // a reversed one, which the clamps in SongPosSliderLook rely on.
  max = std::max(PlaylistLengthTicks(), min);
}
}  // namespace

TSongPosSliderScale SongPosSliderScale() {
  constexpr float kBarMark = -1.0f, kBeatMark = -0.2857142857142857f;
  constexpr int32_t kMostRulerMarks = 16;
  TSongPosSliderScale scale;
  SongPosSliderBounds(scale.Min, scale.Max);
  scale.Marks.push_back({scale.Min, kBarMark});
  const TTimeMarkerChan& markers = CurrentMarkerList();
  const int32_t beat = std::max(TicksPerBeat, 1), bar = std::max(TicksPerBar, 1);
  const int64_t length = int64_t(scale.Max) - scale.Min;
  if (SongMode == 1 || !markers.empty()) {
    // The strict comparison with the last mark drops markers at the same tick, at the slider's
    // start or out of order, so the marks always ascend.
    for (const TTimeMarker& m : markers)
      if (m.Kind != kMarkerStart && m.Pos > scale.Marks.back().Tick && m.Pos <= scale.Max)
        scale.Marks.push_back({m.Pos, kBarMark});
  } else if (length <= int64_t(kMostRulerMarks) * beat) {
    // Only pattern mode gets here, where Min is 0, so t is a slider tick as it stands. With
    // 96-tick beats and 384-tick bars, a length up to 1536 is marked in beats, up to 6144 in bars,
    // and a longer one only at its two ends.
    for (int32_t t = beat; t < length; t += beat) scale.Marks.push_back({t, t % bar == 0 ? kBarMark : kBeatMark});
  } else if (length <= int64_t(kMostRulerMarks) * bar) {
    for (int32_t t = bar; t < length; t += bar) scale.Marks.push_back({t, kBarMark});
  }
  if (scale.Marks.back().Tick < scale.Max) scale.Marks.push_back({scale.Max, kBarMark});
  return scale;
}

TSongPosSliderLook SongPosSliderLook(int32_t min, int32_t max) {
  const int32_t start = PlayRangeStart, end = PlayRangeEnd;
  TSongPosSliderLook look;
  look.Covers = start <= min && end >= PlayLength;
  look.Colour = look.Covers || start >= PlayLength ? PlayModeColour() : kPartialRangeColour;
  look.Dim = !((SongMode == 0 && look.Covers) || max <= min);
  look.From = std::clamp(start, min, max);
  // Clamped from From upwards, so From never exceeds To, and an open end becomes the slider's
  // maximum.
  look.To = std::clamp(end, look.From, max);
  return look;
}

void UpdateSongPosSliderColours() {
  if (!IsGUIThread()) {
    RequestGUIUpdate(TRefresh::SongPosSlider);
    return;
  }
  int32_t min = 0, max = 0;
  SongPosSliderBounds(min, max);
  const TSongPosSliderLook look = SongPosSliderLook(min, max);
  TransportHooks().ShowSongPosSliderColours(look.Colour, look.Dim);
}

std::string SongPositionHint(int32_t tick) {
  const int32_t relative = SongRelativePosition(tick);
  std::string text = FormatPositionText(relative);
  if (SongMode == 1) {
    // The marker whose part of the song the position lies in.
    int found = -1;
    // Looks through the whole list and keeps the highest position at or before the tick, so list
    // order does not matter, except that of two markers at one position the later entry wins. The
    // absolute tick is compared here, while the texts use the relative one.
    for (size_t i = 0; i < SongMarkers.size(); ++i)
      if (SongMarkers[i].Pos <= tick && (found < 0 || SongMarkers[i].Pos >= SongMarkers[size_t(found)].Pos))
        found = int(i);
    if (found >= 0) text += " - " + GetMarkerName(SongMarkers, found, false);
  }
  return "^^" + FormatMinSec(relative) + "^" + text;
}

// ---- The start button

uint32_t PlayModeColour() { return SongMode == 1 ? kSongModeColour : kPatternModeColour; }

char StartButtonGlyph() { return !StartButtonDown ? 's' : WaitingForInput ? 'u' : 't'; }

uint32_t StartButtonColour() { return StartButtonDown ? PlayModeColour() : 0xC3BFB9; }

void UpdateStartButton() {
  TTransportHooks& h = TransportHooks();
  h.ShowStartButton(StartButtonDown, StartButtonGlyph(), StartButtonColour());
  h.ShowPlayMode(SongMode == 0);
}

// ---- Recording

void UpdateRecordingState() {
  const int32_t before = RecordingPass;
  // Gives 2 in pattern mode and 4 in song mode, so switching the mode during a recording also
  // counts as a change and merges what was recorded so far.
  RecordingPass = RecordArmed && PlayState != 0 ? 2 << (SongMode == 1 ? 1 : 0) : 0;
  if (RecordingPass != before || RecordingPass == 0) MergeWhatWasRecorded();
  RecordFlags = RecordingPass > 0 ? RecordFilter : 0;
  // Performance mode's song mode records clips, not automation or score.
  if (RecordingPass > 0 && PerformanceMode && SongMode == 1) RecordFlags &= ~3;
  {
    TMixerLockScope lock;
    AutomationRecording = (RecordFlags & 3) != 0;
    TrackRecordingState = (RecordFlags & 4) != 0 ? 2 : 0;
    // Performance mode's recording keeps the launched clips; they join the playlist when it ends.
    PlaylistRecordFlags = RecordingPass > 0 && PerformanceMode && SongMode == 1 ? 8 : 0;
  }
  // Runs once, on the change from a running pass to none, after the flags above have been cleared.
  if (before > 0 && RecordingPass == 0) CommitLiveRecording();
  // The armed tracks' files, made outside the mixer lock.
  if (TrackRecordingState > 1) StartTrackRecordings();
  // The range depends on the pass: without loop recording, a running pass opens the end so that
  // recording can go on past the current length.
  UpdatePlaybackRange();
}

void SetRecordArmed(bool on) {
  if (on && StepEditing) SetStepEditing(false);
  RecordArmed = on;
  UpdateRecordingState();
  MarkTransportStateDirty();
  TransportHooks().ShowRecordButton(on);
}

bool DisarmRecording() {
  const bool was = RecordArmed;
  if (was) SetRecordArmed(false);
  return was;
}

void SetRecordFilter(int32_t bits) {
  RecordFilter = bits & 15;
  UpdateRecordingState();
  TransportHooks().ShowRecordFilter(RecordFilter);
}

// ---- Position and range

void SetSeekMarker(int32_t tick) {
  // While a start is placing the song, SetSongPosition would otherwise overwrite the user's marker
  // with the start position.
  if (!RememberSeekTime || tick == SeekMarker || gStarting) return;
  SeekMarker = tick;
  RequestGUIUpdate(TRefresh::EventEditors);
  if (IsGUIThread()) TransportHooks().ShowSeekMarker(tick);
  else RequestGUIUpdate(TRefresh::SongPosSlider);
}

// Only stores the position. It releases no voices and chases nothing, so a caller that plays on
// has to run BeginPlayback afterwards, as SetPlayMode does.
void ResetSongPosition() {
  const int32_t position = SeekMarker >= 0 ? SeekMarker : PlayRangeStart.load();
  SongPosition = position;
  StoredSongPos = position;
}

// Later rules override earlier ones: the play length, the open end for recording, the start by
// mode, an editor's selection, the one-bar minimum, the open end for step editing, performance
// mode or a host, and last the playlist's selection, which wins over them all in song mode.
void UpdatePlaybackRange() {
  int32_t oldStart, oldEnd, start, end;
  {
    TMixerLockScope lock;
    oldStart = PlayRangeStart;
    oldEnd = PlayRangeEnd;
    PlayLength = PlaylistLengthTicks();
    start = 0;
    end = PlayLength;
    if (((RecordingPass > 0 && !LoopRecording) || StepEditing) && !RenderingOffline) end = kNoEnd;
    if (SongMode == 1) {
      start = SongStartOffset;
    } else if (!RenderingOffline) {
      int32_t s = -1, e = -1;
      TModelHooks& hooks = ModelHooks();
      if (hooks.EditorTimeSelection(ekPianoRoll, s, e) || hooks.EditorTimeSelection(ekEventEditor, s, e)) {
        if (s >= 0 && e > s) {
          start = s;
          // The selection cannot reach past the pattern's end, but it does close the end that
          // recording left open.
          end = std::min(end, e);
        }
      }
    }
    // Keeps the range from being empty. A selection from 2000 to 2400 in a 1536-tick pattern gives
    // start 2000 and end 1536, which becomes 2384 with 384 ticks per bar.
    if (end <= start) end = start + TicksPerBar;
    // Repeated because an editor's selection or the one-bar minimum may have closed the end again.
    if (StepEditing && !RenderingOffline) end = kNoEnd;
    if (SongMode == 1) {
      if ((PerformanceMode || !OwnTransport) && !RenderingOffline) {
        start = SongStartOffset;
        end = kNoEnd;
      }
      int32_t s = -1, e = -1;
      GetPlaylistTimeSelection(s, e);
      if (s >= 0 && e > s) {
        start = s;
        end = e;
      }
    } else {
      LoopLengthTicks = end;  // the loop a host's position is wrapped into
    }
    PlayRangeStart = start;
    PlayRangeEnd = end;
    // Must follow the store of PlayRangeEnd, which it takes as its upper limit.
    ClampRangeEnd();
  }
  // The windows follow after the lock: the audio thread waits only for the range itself.
  if (start != oldStart || end != oldEnd) {
    RequestGUIUpdate(TRefresh::SongPosSlider);
    UpdateSongPosSliderColours();
    // The seek marker is shown again against the new range.
    const int32_t marker = SeekMarker;
    // Cleared first because SetSeekMarker ignores a tick equal to the current marker and would not
    // show it again.
    SeekMarker = -1;
    SetSeekMarker(marker);
  }
}

bool SongMarkersChanged() {
  const int32_t loop = LastMarkerOfKind(SongMarkers, kMarkerLoop, 0);
  const int32_t start = LastMarkerOfKind(SongMarkers, kMarkerStart, 0);
  // Compared before SongStartOffset is overwritten below; afterwards the two would always be
  // equal.
  const bool startMoved = start != SongStartOffset;
  {
    TMixerLockScope lock;
    SongLoopPosition = loop;
    SongStartOffset = start;
  }
  UpdatePlaybackRange();
  // The markers cut the performance area into its blocks.
  if (PerformanceMode) RebuildLiveBlocks();
  return startMoved;
}

void SetSongPosition(int32_t flags, double position) {
  if (std::isnan(position)) position = 0;
  if ((flags & 8) && PerformanceMode && PlayState != 0 && SongMode == 1) {
    {
      TMixerLockScope lock;
      // Nothing jumps yet. Storing the tick and refreshing the range shortens EffectiveEnd to the
      // next tick with the same place in the bar.
      PendingJumpTick = WrapIntoRange(RoundClampInt32(position));
      UpdatePlaybackRange();
    }
    RequestGUIUpdate(TRefresh::PlaylistMarker);
    return;
  }
  // Merged before the position moves and before this method takes the mixer lock.
  if (!StepEditing) MergeWhatWasRecorded();
  TMixerLockScope lock;
  // Launches scheduled against the old position would fire at the wrong time.
  ResetLiveSchedule();
  if (!(flags & 1)) {
    SendAllNotesOff();
    ReleaseAllVoices();
  }
  double target = position;
  if (position >= 0) {
    PrerollTicks = -1.0;
  } else {
    // A position of -96 becomes a pre-roll of 96 ticks with the song placed at 0. While stopped,
    // the pre-roll is kept until BeginPlayback uses it.
    PrerollTicks = -position;
    target = 0;
  }
  {
    std::lock_guard<std::mutex> clock(SongClockLock);
    std::lock_guard<std::mutex> list(TempoListLock);
    TempoChangeQueue.clear();
  }
  // Limited before the cast, since converting a larger double to int32_t is undefined. With a
  // range of 96 to 480, position 500.25 splits into 500 and 0.25, wraps to 116 and is stored as
  // 116.25.
  const double whole = std::floor(std::min(target, 2147483647.0));
  const int32_t wrappedTick = WrapIntoRange(static_cast<int32_t>(whole));
  const double fraction = target - whole;
  const double wrapped = wrappedTick + fraction;
  const int32_t tick = wrappedTick;
  StoredSongPos = wrapped;
  SetSeekMarker(RoundClampInt32(wrapped));
  LastJumpPosition = tick;
  // On a whole tick the next tick plays the tick itself; inside one the song is in it.
  SongPosition = fraction == 0 ? tick - 1 : tick;
  if (PlayState != 0) PlaceTickClock(fraction);
  if (!(flags & 4)) {
    RepaintStepGrids();
    RefreshSongPosition();
  }
  // Skipped only when bits 0 and 1 are both set. Otherwise every voice is released here, with bit
  // 1 choosing the lighter mode 0 over mode 2.
  if ((flags & 3) != 3) ResetPlaybackState(flags & 2 ? 0 : 2, true);
  // A jump that released the voices starts playback afresh at the tick.
  RestartPatternLoop(tick, PlayTruncatedNotesOnTransport && (flags & 3) != 3);
  ClampRangeEnd();
  // Releases no voices this time, because the chase just above may have started some that must go
  // on sounding.
  if ((flags & 3) != 3) ResetPlaybackState(0, false);
  ResetMIDIClock(tick, 0);
  if (SongMode == 1) SendSongPositionPointer();
  // A jump into a pre-roll during playback turns play into a precount. The length is read before
  // PrerollTicks is cleared, as PrecountStart takes it from there.
  if (PlayState != 0 && PrerollTicks != -1.0) {
    PrecountPosition = PrecountStart(false);
    PrecountTicks = PrecountPosition;
    PrerollTicks = -1.0;
    SetPlayState(2);
  } else {
    EndPrecount(false);
  }
}

// ---- Transport

int32_t PrecountStart(bool upward) {
  double ticks = PrerollTicks;
  // The play state must be 0, so when a precount ends and StartPlayback(1) is called from state 2,
  // no second precount begins. Two bars of 384 ticks give 768.
  if (PrecountOn && PrerollTicks == -1.0 && PlayState == 0 && OwnTransport && !RenderingOffline && RecordArmed)
    ticks = static_cast<double>(std::clamp(PrecountBars, 1, 2)) * TicksPerBar;
  int32_t result = RoundClampInt32(ticks);
  // Rounding goes to the nearest tick, so a pre-roll of 96.3 gives 96, or 97 when the caller asks
  // for upward.
  if (upward && result < ticks) ++result;
  return result;
}

void StartPlayback(int32_t mode) {
  if (mode == 1 && PlayState != 1) {
    // Has to come before SetPlayState, because PrecountStart looks at the state being left. A
    // result of -1 means play at once; 0 or more turns the start into a precount.
    PrecountPosition = PrecountStart(false);
    PrerollTicks = -1.0;
    if (PrecountPosition >= 0) {
      mode = 2;
      PrecountTicks = PrecountPosition;
    }
  } else {
    PrecountPosition = -1;
  }
  if (mode != 2) PrecountTicks = -1;
  SetPlayState(mode);
}

void EndPrecount(bool stop) {
  if (PlayState != 2) return;
  if (stop) {
    SetTransportState(0, 0);
  } else {
    PrecountTicks = -1;
    StartPlayback(1);
  }
}

// For a one-bar pattern the stored position is first cut to its bar: 500 becomes 384 with 384-tick
// bars, and SetSongPosition then wraps that to 0 in a range of 0 to 384.
void BeginPlayback() {
  TMixerLockScope lock;
  // A one-bar pattern starts on its bar.
  if (SongMode == 0 && StoredSongPos >= 0 && !RenderingOffline && TicksPerBar > 0 &&
      CurrentPatternLength() <= TicksPerBar)
    StoredSongPos = std::max(0.0, std::floor(StoredSongPos / TicksPerBar) * TicksPerBar);
  // A pre-roll set while stopped is played before the start.
  const double from = PrerollTicks > 0 ? -PrerollTicks : StoredSongPos;
  // Cleared before SetSongPosition, whose chase fills the lists with what sounds at the start;
  // clearing them later would lose it.
  ClearActivePlayLists();
  PendingJumpTick = -1;
  UpdatePlaybackRange();
  gStarting = true;
  const double pre = PrerollTicks;
  SetSongPosition(0, from);
  // SetSongPosition uses up the pre-roll when the song is already playing, so the saved value is
  // put back for StartPlayback, which turns it into the precount.
  PrerollTicks = from < 0 ? pre : -1.0;
  gStarting = false;
  StartPlayback(1);
}

void SetSelfControlled(bool on) {
  SelfControlled = on;
  RecomputeOwnTransport();
}

bool ApplyPendingTransportState(int32_t state) {
  if (state < 0) return false;
  // Handed over before the start, because the precount and start on input both check OwnTransport.
  // SetTransportState gives control back when it stops or pauses.
  if (state == 1 && PluginVersion) SetSelfControlled(false);
  if (state != PlayState) SetTransportState(state, 0);
  return true;
}

void StartOnInputTriggered() {
  // A second input arriving after the wait has ended does nothing.
  if (!WaitingForInput) return;
  if (IsGUIThread()) SetTransportState(1, 0);
  else RequestGUIUpdate(TRefresh::DelayedStart);
}

bool SetTransportState(int32_t state, int32_t flags) {
  const bool quiet = (flags & 1) != 0;
  const bool start = state == 1;
  // Counting the wait as a start lets a stop cancel it: the play state is 0, request is true, so
  // changed is true and the stop branch clears the flag. A second start during the wait also gets
  // through and plays at once.
  const bool request = start || WaitingForInput || (flags & 2) != 0;
  const bool changed = request != (PlayState != 0);
  TTransportHooks& hooks = TransportHooks();
  if (state == 0 && PlayState == 0) {
    // A second stop gives the plain tempo back and forgets the seek position it stands on.
    ResetTempoAndPlayback();
    // The first stop returns to the seek marker. Forgetting it here makes ResetSongPosition below
    // fall back to the start of the range.
    if (RoundClampInt32(StoredSongPos) == SeekMarker) SetSeekMarker(-1);
  }
  if (changed) {
    {
      TMixerLockScope lock;
      ResetLiveSchedule();
    }
    if (start) {
      if (!quiet) {
        if (StepEditing) {
          SetStepEditing(false);
          SetSongPosition(0, 0.0);
        } else if (PerformanceMode && SongMode == 1 && SongStartOffset > StoredSongPos) {
          SetSongPosition(0, SongStartOffset);
        }
      }
      if (StartOnInput && !WaitingForInput && OwnTransport && (!StartOnInputOnlyRecording || RecordArmed)) {
        ShowHintBarText("^`Waiting for input...\rPress Ctrl+I to switch off.^^hWaiting for input...");
        hooks.FlashWaitForInputButton();
        WaitingForInput = true;
        MarkTransportStateDirty();
      } else {
        {
          TMixerLockScope lock;
          BeginPlayback();
          if (!RenderingOffline) StartMIDIThread();
        }
        WaitingForInput = false;
        UpdateRecordingState();
        if (!quiet && PlayState != 2) ShowHintBarText("");
      }
    } else {
      StopMIDIThread();
      {
        TMixerLockScope lock;
        // Keeps the exact place for a pause to resume from; a full stop replaces it in
        // ResetSongPosition further down.
        StoredSongPos = GetSongPosF();
        // A pause also sets play state 0. The requested state 2 means pause, whereas a PlayState
        // of 2 means precounting.
        StartPlayback(0);
        ClearPLVoices();
        ReleaseSongVoices();
        ReleasePortaVoices();
        ClearActivePlayLists();
        SetSelfControlled(true);
      }
      WaitingForInput = false;
      UpdateRecordingState();
    }
    if (!quiet) {
      if (state == 2)
        ShowHintBarText("Paused at " + FormatSongPosition(RoundClampInt32(StoredSongPos), TicksPerBar, false));
      StartButtonDown = start;
      UpdateStartButton();
      RefreshSongPosition();
      if (PlayState == 0) {
        TMixerLockScope lock;
        PendingJumpTick = -1;
        UpdatePlaybackRange();
      }
      // Follows the change of StartButtonDown, on which LiveRunOn depends.
      RecomputeOwnTransport();
    }
  }
  // Runs for every stop, even when nothing was playing, so a repeated stop still returns the
  // position.
  if (state == 0) {
    ResetSongPosition();
    AllPlayingChanged();
    SyncTimeDisplay();
    RefreshSongPosition();
    RepaintStepGrids();
    hooks.SongStopped();
  }
  return changed;
}

void SetPlayMode(int32_t mode, int32_t flags) {
  // Comes before SongMode changes, since LiveRunOn is true only in song mode and would no longer
  // find the run to stop.
  if (LiveRunOn()) SetTransportState(0, 0);
  SetSeekMarker(-1);
  {
    TMixerLockScope lock;
    SongMode = mode != 0 ? 1 : 0;
    if (SongMode == 1 && StepEditing) SetStepEditing(false);
    UpdateRecordingState();
    SetPPQ(SongPPQ);
    UpdatePlaybackRange();
    if (!(flags & 1)) {
      // Stops the transport if it was precounting, so the play state is then 0 and BeginPlayback
      // below is skipped.
      EndPrecount(true);
      ResetSongPosition();
      if (PlayState != 0) BeginPlayback();
    }
    RequestGUIUpdate(TRefresh::SongPosSlider);
  }
  UpdateStartButton();
  RefreshSongPosition();
  MarkTransportStateDirty();
  RecomputeOwnTransport();
}

void SetCurrentPattern(int32_t pattern) {
  CurrentPattern = pattern;
  RequestGUIUpdate(TRefresh::ChannelRack);
  // The browser's open pattern rows follow the current pattern.
  RequestGUIUpdate(TRefresh::BrowserPattern);
  TMixerLockScope lock;
  if (SongMode == 1) {
    RepaintStepGrids();
    return;
  }
  EndPrecount(true);
  if (PlayState != 0 && TicksPerBar > 0) {
    // Playing on keeps the place inside the bar.
    const int32_t t = std::max(SongPosition, 0);
    const int32_t b = t % TicksPerBar;
    SongPosition = b;
    LastJumpPosition = std::min(LastJumpPosition, b);
    // Chases from the next tick to be played: position 500 with 384-tick bars becomes 116, and the
    // new pattern is picked up at 117.
    RestartPatternLoop(b + 1);
  }
  StoredSongPos = std::fmod(std::max(StoredSongPos, 0.0), std::max(TicksPerBar, 1));
  UpdatePlaybackRange();
  RequestGUIUpdate(TRefresh::SongPosSlider);
  if (StepEditing) SetSongPosition(0, 0.0);
}

void OfflineMarkerReached(const std::string& name) {
  ++OfflineMarkerCount;
  AddSliceMarker(name, "rgn ");
}

void OfflineSongEndReached() {
  ++OfflineSongEnds;
  SongEndReached();
}

}  // namespace kw
