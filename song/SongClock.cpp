/*
 * Keeps the song's grid, tempo and play position and converts between ticks, samples and
 * milliseconds. SetTempo turns tempo, grid and mixing rate into SamplesPerTick, which the sample
 * conversions and position reads divide or multiply by. A play position starts as a reading of
 * GetClockSamples, loses the start of the tempo segment and is divided into ticks. SetPPQ rebuilds
 * the grid first, then the tick length, then re-times the events. The state is global; SetTempo
 * takes the mixer lock, then SongClockLock, then TempoListLock.
 */
#include "song/SongClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/HostGlobals.h"
#include "core/SysTools.h"
#include "engine/EngineServices.h"
#include "engine/MixThread.h"
#include "engine/RenderStep.h"
#include "engine/SongTransport.h"
#include "song/MidiStream.h"
#include "song/ModelHooks.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/PositionTexts.h"
#include "song/SongContainers.h"

namespace kw {

int32_t BeatsPerBar = 4;
int32_t StepsPerBeat = 4;
int32_t StepsPerBar = 16;
int32_t SongPPQ = 96;
int32_t TicksPerStep = 24;
int32_t TicksPerBeat = 96;
int32_t TicksPerBar = 384;
int32_t SongPosUnit = 384;
float PPQFactor = 0.125f;
int32_t MinNoteLength = 4;
int32_t SongTempoMilli = 140000;
double SongTempo = 140.0;
// Fits the other defaults at 44100 Hz: 44100 * 15 / (24 * 140) = 196.875.
double SamplesPerTick = 196.875;
int32_t MainSwing = 0;
int32_t MainSwingTicks = 0;
int32_t CurrentPattern = 1;
// No case of GetClockSamples matches -1, so the clock reads SampleCounter until a mode is set.
int32_t ClockMode = -1;
std::atomic<bool> HalfSpeed{false};

int32_t SongPosition = 0;
int32_t LastJumpPosition = 0;
double StoredSongPos = 0;
double SampleOrigin = 0;
int32_t SongMode = 0;
int32_t PlayState = 0;
int32_t SongStartOffset = 0;
int32_t SongLoopPosition = 0;
int32_t OldPPQ = 96;

double ClockBlockSamples = 0;
uint32_t ClockBlockMs = 0;
double ClockOffset = 0;
double ClockCountedFrames = 0;
uint32_t LiveInputTime = 0;
bool PositionsMayGoBack = false;

std::vector<TTempoChange> TempoChangeQueue;
double TempoSegmentStart = 0;
int64_t TempoSegmentTicks = 0;
std::mutex SongClockLock;
std::mutex TempoListLock;

TTimeDisplay TimeDisplay = {{0, 0, 0}, 0, 0, 0};
bool TimeDisplayMinutes = false;

namespace {

// The sign is not counted and 0 has one digit: 384 and -384 both give 3.
int DecimalDigits(int64_t v) {
  v = std::abs(v);
  int d = 1;
  while (v >= 10) {
    v /= 10;
    ++d;
  }
  return d;
}

// Milliseconds from a system time stamp to now, across the wrap of the 32-bit clock.
int32_t MsSince(uint32_t stamp) { return static_cast<int32_t>(TimeGetTime() - stamp); }

// TicksPerBeat must be set before TicksPerBar, which multiplies it. With 24 ticks a step, 4 steps
// and 4 beats this gives 96 a beat and 384 a bar.
void RecalcGrid() {
  StepsPerBar = BeatsPerBar * StepsPerBeat;
  TicksPerBeat = TicksPerStep * StepsPerBeat;
  TicksPerBar = TicksPerBeat * BeatsPerBar;
  SongPosUnit = TicksPerBar;
}

}  // namespace

int64_t TicksToSamples(double ticks) { return RoundClampInt64(ticks * SamplesPerTick); }
double TicksToSamplesF(double ticks) { return ticks * SamplesPerTick; }
double SamplesToTicksF(double samples) { return samples / SamplesPerTick; }
double SamplesToSongTicks(double samples) { return (samples - SampleOrigin) / SamplesPerTick; }
double BeatsToTicksF(double beats) { return beats * SongPPQ; }
// SongPPQ * SongTempo is the ticks in a minute: at 96 and 140 that is 13440, so 96 ticks last
// about 428.6 ms.
double TicksToMs(double ticks) { return ticks * 60000 / (SongPPQ * SongTempo); }
double MsToTicks(double ms) { return SongPPQ * SongTempo * ms / 60000; }
// The product is taken in 64 bits so it cannot overflow before the division. With 24 ticks a step,
// 24 gives 12 ticks; fractions are cut toward zero.
int32_t StepShiftToTicks(int32_t x) {
  return static_cast<int32_t>(static_cast<int64_t>(x) * TicksPerStep / 48);
}

int32_t SplitTicks(int32_t tick, int32_t& units, int32_t& steps, bool useSteps, int32_t unit,
                   int32_t& ticks) {
  unit = std::max(unit, 1);
  // Floor division, so that negative ticks count down from the unit before them.
  int64_t t = tick;
  // With a unit of 384, tick -1 gives unit -1 and rest 383, so the rest is never negative.
  int64_t u = t >= 0 ? t / unit : -((-t + unit - 1) / unit);
  units = static_cast<int32_t>(u);
  int32_t rest = static_cast<int32_t>(t - u * unit);
  int32_t divisor = (useSteps || !TimeDisplayMiddleIsBeat) ? TicksPerStep : TicksPerBeat;
  divisor = std::max(divisor, 1);
  steps = rest / divisor;
  ticks = rest % divisor;
  return rest;
}

TSongTimeSplit SplitSongTime(int32_t tick, bool useSteps, int32_t unit) {
  TSongTimeSplit s{};
  s.Rest = SplitTicks(tick, s.Units, s.Steps, useSteps, unit, s.Ticks);
  // Counts the digits of the unit number as shown from 1: tick 3840 with unit 384 is number 11, so
  // 2 digits.
  s.UnitDigits = DecimalDigits(static_cast<int64_t>(tick) / std::max(unit, 1) + 1);
  s.DivisorDigits = DecimalDigits((useSteps || !TimeDisplayMiddleIsBeat) ? TicksPerStep : TicksPerBeat);
  return s;
}

// While playing or precounting, the position is held at or above the last jump; while stopped, the
// stored position counts.
int32_t GetSongPos() {
  if (PlayState != 0) return std::max(SongPosition, LastJumpPosition);
  return RoundClampInt32(StoredSongPos);
}

// Adds the part of a tick that has passed since TickSampleOrigin to the whole tick being played.
double GetSongPosF() {
  if (PlayState != 0)
    return std::max<double>(SongPosition + (SampleCounter - TickSampleOrigin) / SamplesPerTick,
                            LastJumpPosition);
  return StoredSongPos;
}

double GetClockSamples() {
  switch (ClockMode) {
    case 0:
    case 1: {
      // The time since the last block is added as frames, 10 ms at 44100 Hz being 441. The clamp
      // bounds the step when the stamp is very old or lies ahead.
      int64_t ms = std::clamp<int64_t>(MsSince(ClockBlockMs), -65536, 65536);
      return ClockBlockSamples + static_cast<double>(ms) * MixingRate / 1000 - ClockOffset;
    }
    case 3:
      return static_cast<double>(OutputDeviceFramePosition()) - ClockCountedFrames - ClockOffset +
             ClockBlockSamples;
    default:
      return SampleCounter;
  }
}

// With changes pending this takes SongClockLock, a mutex that is not recursive, so a thread
// already holding it must call TempoSegmentSamplesLocked instead.
double GetTempoSegmentSamples() {
  if (TempoChangeQueue.empty()) return GetClockSamples() - TempoSegmentStart;
  std::lock_guard clock(SongClockLock);
  return TempoSegmentSamplesLocked();
}

double TempoSegmentSamplesLocked() {
  std::lock_guard list(TempoListLock);
  double now = GetClockSamples();
  size_t applied = 0;
  // Stops at the first change still ahead, so the queue has to be in sample order.
  while (applied < TempoChangeQueue.size() && TempoChangeQueue[applied].SamplePos <= now) {
    const TTempoChange& c = TempoChangeQueue[applied];
    // Ticks are counted from the old segment start, so the start may move only afterwards. At
    // 196.875 samples a tick, a change 19687.5 samples on adds 100 ticks.
    TempoSegmentTicks += RoundClampInt64((c.SamplePos - TempoSegmentStart) / SamplesPerTick);
    TempoSegmentStart = c.SamplePos;
    ++applied;
  }
  TempoChangeQueue.erase(TempoChangeQueue.begin(), TempoChangeQueue.begin() + static_cast<ptrdiff_t>(applied));
  return now - TempoSegmentStart;
}

double GetPlayPosF() {
  return std::max<double>(GetTempoSegmentSamples() / SamplesPerTick, LastJumpPosition);
}

int32_t GetPlayTick() { return RoundClampInt32(SamplesToSongTicks(GetTempoSegmentSamples())); }

int32_t GetAudiblePlayTick() {
  int32_t tick = GetPlayTick();
  if (LiveInputTime != 0) {
    // An event 20 ms old at 140 BPM and 96 PPQ moves the tick back by 4.48. The next line stops
    // this from passing the last jump unless PositionsMayGoBack is set.
    tick = RoundClampInt32(tick - MsToTicks(static_cast<double>(MsSince(LiveInputTime))));
    if (!PositionsMayGoBack) tick = std::max(tick, LastJumpPosition);
  }
  return tick;
}

double GetClockMs() {
  double ms = FramesToMs(GetClockSamples());
  if (LiveInputTime != 0) ms -= static_cast<double>(MsSince(LiveInputTime));
  return ms;
}

namespace {
TMidiStream* gTempoStream = nullptr;
const int32_t* gTempoTick = nullptr;
int32_t gTempoStartTick = 0;
}  // namespace

// Only the pointers are kept, and SetTempo reads *tick at each call, so both objects must outlive
// the setting.
void SetRenderTempoTarget(TMidiStream* stream, const int32_t* tick, int32_t startTick) {
  gTempoStream = stream;
  gTempoTick = tick;
  gTempoStartTick = startTick;
}

void SetTempo(double tempo, bool notify) {
  // While the song follows a host that drives it, only the host's tempo counts.
  if (TempoFollowsHost && tempo != HostTempo.load() && !OwnTransport) return;
  // Kept to detect a change in thousandths of a BPM; a smaller difference alone asks for no
  // refresh.
  const int32_t before = SongTempoMilli;
  // A value that is not a number counts as below the lowest tempo.
  SongTempo = std::isnan(tempo) ? kMinTempo : std::clamp(tempo, kMinTempo, kMaxTempo);
  SongTempoMilli = RoundClampInt32(SongTempo * 1000);
  // Lock-free: the audio thread's automation sets the tempo too.
  if (notify || SongTempoMilli != before) RequestGUIUpdate(TRefresh::TempoLengths);
  TMixerLockScope mixer;
  {
    std::lock_guard<std::mutex> clock(SongClockLock);
    // The tempo counts beats of StepsPerBeat sixteenths; the temporary nudge speeds it up.
    const double factor = TempoNudge * (HalfSpeed ? 0.5 : 1.0);
    const float effective = static_cast<float>(SongTempo * factor);
    // With 4 steps a beat this equals the tempo; with 3, 140 beats are 105 quarters a minute.
    const double quartersPerMinute = StepsPerBeat * static_cast<double>(effective) / 4.0;
    const double before = SamplesPerTick;
    // A quarter has four steps, so 60 seconds divided by 4 leaves the 15. The floor of 1 keeps the
    // divisor above zero.
    SamplesPerTick = MixingRate * 15.0 / (std::max(TicksPerStep, 1) * quartersPerMinute);
    // The song keeps its place: what is left of the current tick, and every pending tempo
    // change, stretch with the tick.
    const double ratio = SamplesPerTick / before;
    // An unusable old tick length or an unchanged one leaves the clock and the queue alone.
    if (before > 0 && std::isfinite(ratio) && ratio != 1.0) {
      RescaleTickClock(ratio);
      // Read after RescaleTickClock and used as the fixed point: at ratio 0.5, a change 1000
      // samples before it ends up 500 before it.
      const double next = NextTickPos;
      std::lock_guard<std::mutex> list(TempoListLock);
      for (TTempoChange& c : TempoChangeQueue) c.SamplePos = std::nearbyint(next - (next - c.SamplePos) * ratio);
    }
  }
  if (gTempoStream && gTempoTick) {
    std::lock_guard<std::mutex> lock(gTempoStream->Lock);
    const int32_t at = std::max(0, *gTempoTick - gTempoStartTick);
    // The file's tempo is stored in whole BPM, so 139.6 becomes 140.
    gTempoStream->TempoAt(at)->Tempo = static_cast<int32_t>(std::lround(SongTempo));
  }
  // SetPPQ passes false and calls RecalcChannelTimings itself once the events are re-timed.
  if (!notify) return;
  // Envelope and LFO times in absolute time count song ticks, so they follow the tempo.
  RecalcChannelTimings();
  NotifyPluginsTempoChanged();
}

void SetMainSwing(int32_t value) {
  MainSwing = value;
  // Swing is in 1/256 of a step: 128 with 24 ticks a step gives 12. SetPPQ calls this again
  // because the result depends on TicksPerStep.
  MainSwingTicks = (TicksPerStep * MainSwing) >> 8;
}

bool SetTimeSignature(int32_t beatsPerBar, int32_t stepsPerBeat) {
  // Both values are checked before either is stored, so a refused signature leaves the grid as it
  // was.
  if (beatsPerBar < 1 || stepsPerBeat < 1) return false;
  BeatsPerBar = beatsPerBar;
  StepsPerBeat = stepsPerBeat;
  RecalcGrid();
  return true;
}

// Relies on OldPPQ and CurrentRecChannel being set for the walk. Without a current container only
// the position is scaled, and a negative one stays as it is.
void RetimeEvent(TEventHead* item) {
  double f = static_cast<double>(SongPPQ) / OldPPQ;
  TRecChannel* c = CurrentRecChannel;
  if (!c) {
    if (item->Pos >= 0) item->Pos = RoundClampInt32(f * item->Pos);
    return;
  }
  if (c == PlayedNotes) return;
  // Items smaller than a note have no length field to touch.
  if (c->ItemSize < static_cast<int>(sizeof(TNoteEvent))) {
    item->Pos = RoundClampInt32(f * item->Pos);
    return;
  }
  auto* n = reinterpret_cast<TNoteEvent*>(item);
  // The end is scaled, not the length, so notes that meet still meet: at factor 1.25 an end and a
  // start at tick 10 both come from 12.5 and round alike.
  int32_t end = RoundClampInt32(f * (static_cast<double>(n->Pos) + n->Length));
  n->Pos = RoundClampInt32(f * n->Pos);
  n->Length = static_cast<int32_t>(static_cast<int64_t>(end) - n->Pos);
  if (c->ItemSize >= static_cast<int>(sizeof(TPLEvent))) {
    auto* p = reinterpret_cast<TPLEvent*>(item);
    // EndOffset is handled as a distance from StartOffset, and a negative StartOffset leaves both
    // untouched.
    if (IsPatternItemRef(p->Reference()) && p->StartOffset >= 0) {
      int32_t e = RoundClampInt32(f * (static_cast<double>(p->StartOffset) + p->EndOffset));
      p->StartOffset = RoundClampInt32(f * p->StartOffset);
      p->EndOffset = static_cast<int32_t>(static_cast<int64_t>(e) - p->StartOffset);
    }
  }
}

bool SetPPQ(int32_t ppq) {
  // Below 4 the step would be 0 ticks long.
  if (ppq < kMinPPQ) return false;
  int32_t oldPPQ = SongPPQ, oldBeat = TicksPerBeat, oldUnit = SongPosUnit;
  SongPPQ = ppq;
  TicksPerStep = ppq >> 2;
  RecalcGrid();
  RequestGUIUpdate(TRefresh::TimeDisplay);
  bool changed = SongPPQ != oldPPQ || TicksPerBeat != oldBeat || SongPosUnit != oldUnit;
  if (!changed) return true;
  NotifyPluginsTimeFormat();
  if (SongPPQ != oldPPQ) {
    // Needs the new TicksPerStep, since the tick length in samples depends on it.
    SetTempo(SongTempo, false);
    SetMainSwing(MainSwing);
    MinNoteLength = std::max(TicksPerStep / 6, 1);
    PPQFactor = static_cast<float>(ppq / 768.0);
    NotifyChannelsPPQChanged();
    // Must be set before the walks below, as RetimeEvent takes its factor from SongPPQ / OldPPQ.
    OldPPQ = oldPPQ;
    ForEachSongEvent(RetimeEvent);
    if (TRecChannel* preview = ModelHooks().EditorPreviewContainer()) preview->ForEachAndPack(RetimeEvent);
    UpdatePlaylistItemLengths(7);
    SetTempo(SongTempoMilli / 1000.0, false);
    RecalcChannelTimings();
    RequestGUIUpdate(TRefresh::SettingsPPQ);
    RequestGUIUpdate(TRefresh::EventEditors);
    SetTransportState(0, 0);
    RequestGUIUpdate(TRefresh::SongPosSlider);
  }
  RequestGUIUpdate(TRefresh::EventEditors);
  return true;
}

void DeleteSongEventsOfIds(int32_t idLow, int32_t idHigh, bool withLinks) {
  SetEventIdFilter(idLow, idHigh);
  ClearEventTimeFilter();
  // WalkFlags is shared by the song-wide walks, so the caller's value is put back afterwards.
  const int32_t flags = WalkFlags;
  if (!withLinks) WalkFlags = flags | kWalkSkipLinks;
  ForEachSongEvent(MarkEventInFilter);
  WalkFlags = flags;
}

void SyncTimeDisplay() {
  TimeDisplay.Tick = GetSongPos() - (SongMode == 1 ? SongStartOffset : 0);
  TimeDisplay.Ms = RoundClampInt32(TicksToMs(TimeDisplay.Tick));
  // Dates the start back by the time shown, so UpdateTimeDisplay gets the running time from the
  // system clock alone.
  if (PlayState != 0) TimeDisplay.StartMs = TimeGetTime() - static_cast<uint32_t>(TimeDisplay.Ms);
  RequestGUIUpdate(TRefresh::TimeDisplay);
}

// While stopped, the stored Tick or Ms is shown, so a moved position needs SyncTimeDisplay first.
void UpdateTimeDisplay() {
  if (TimeDisplayMinutes) {
    if (PlayState != 0) TimeDisplay.Ms = MsSince(TimeDisplay.StartMs);
    int64_t ms = std::abs(static_cast<int64_t>(TimeDisplay.Ms));
    int32_t minutes = static_cast<int32_t>(ms / 60000);
    // Time before zero counts from minute -1: -500 ms gives -1, 0 and 50, while 65430 ms gives 1,
    // 5 and 43.
    TimeDisplay.Numbers[0] = TimeDisplay.Ms < 0 ? -minutes - 1 : minutes;
    TimeDisplay.Numbers[1] = static_cast<int32_t>(ms / 1000 % 60);
    TimeDisplay.Numbers[2] = static_cast<int32_t>(ms / 10 % 100);
  } else {
    if (PlayState != 0) TimeDisplay.Tick = GetSongPos() - (SongMode == 1 ? SongStartOffset : 0);
    int32_t bar, step, tick;
    SplitTicks(TimeDisplay.Tick, bar, step, false, TicksPerBar, tick);
    TimeDisplay.Numbers[0] = bar + 1 < 0 ? bar : bar + 1;
    TimeDisplay.Numbers[1] = step + 1;
    TimeDisplay.Numbers[2] = tick;
  }
  RequestGUIUpdate(TRefresh::TimeDisplay);
}

void RefreshSongPosition() {
  RequestGUIUpdate(TRefresh::EventEditors);
  RequestGUIUpdate(TRefresh::SongPosSlider);
  UpdateTimeDisplay();
}

void RefreshSongPositionAll() {
  RefreshSongPosition();
  RequestGUIUpdate(TRefresh::EventEditors);
  RepaintStepGrids();
}

}  // namespace kw
