// RenderSongBlock: the one routine every audio path makes sound through. It cuts the span
// up to the end position into sub-blocks that never cross a tick; at each tick it moves the
// song clock (precount, metronome, markers, loops, jumps), plays the song's events and
// starts due notes; every sub-block renders the voices and runs the mixer tracks.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/RealtimeScope.h"
#include "engine/ASIOOutput.h"
#include "engine/ExPlugin.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/MixerProcess.h"
#include "engine/MixerThreading.h"
#include "engine/PublicChannel.h"
#include "engine/RenderStep.h"

#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "engine/TrackRecording.h"
#include "song/ModelSwitches.h"
#include "song/SongContainers.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/TimeMarkerChan.h"

namespace kw {

std::vector<TPositionMapEntry> PositionMap;

namespace {

// Positions wrap round as unsigned 32-bit numbers: compare by distance.
int32_t Distance(int32_t from, int32_t to) {
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

int32_t Advance(int32_t pos, int32_t frames) {
  return static_cast<int32_t>(static_cast<uint32_t>(pos) + static_cast<uint32_t>(frames));
}

int32_t TickFrame(double pos) {
  const double r = AlignTickLength ? std::nearbyint(pos * 0.125) * 8 : std::nearbyint(pos);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(r)));
}

void TakeTick() {
  PrevTickPos = NextTickPos;
  TickSampleOrigin = PrevTickPos;  // where the song position's fraction counts from
  NextTickPos += SamplesPerTick;
  NextTickFrame = TickFrame(NextTickPos);
  ++EngineTick;
  if (PlayState == 2) {
    --PrecountTicks;
    if (PrecountTicks >= 0) {
      const int32_t click = 16 * TicksPerBar - 1 - PrecountTicks;
      if (TicksPerBeat > 0 && click % TicksPerBeat == 0) PlayMetronomeTick(click / std::max(1, TicksPerStep));
      return;
    }
    SetPlayState(1);
  }
  ++SongPosition;
  if (RenderingOffline && RenderState >= 0 && RenderState < 2) {
    if (PlayState == 0 && ActiveVoiceCount == 0) RenderState = 2;
    if (SongMode == 1)
      for (const TTimeMarker& m : SongMarkers)
        if (m.Pos == SongPosition) OfflineMarkerReached(m.Name);
  }
}

// The marker skip and pause actions at the song position; false when a pause stopped it.
bool MarkerActions(bool& jumped) {
  const int32_t n = static_cast<int32_t>(SongMarkers.size());
  for (int32_t round = 0; round < n; ++round) {
    int32_t found = -1;
    for (int32_t i = 0; i < n && found < 0; ++i) {
      const TTimeMarker& m = SongMarkers[static_cast<size_t>(i)];
      if (m.Pos >= SongPosition && (m.Kind == 2 || m.Kind == 3)) found = i;
    }
    if (found < 0 || SongMarkers[static_cast<size_t>(found)].Pos != SongPosition) return true;
    if (SongMarkers[static_cast<size_t>(found)].Kind == 3) {
      if (RenderingOffline) return true;
      StopPlayback();
      PausePosition = SongPosition;
      RequestGUIUpdate(TRefresh::PauseAtMarker);
      return false;
    }
    SongPosition = SongMarkers[static_cast<size_t>((found + 1) % n)].Pos;
    jumped = true;
  }
  return true;
}

void SongTransport() {
  if (SongPosition >= EffectiveEnd) {
    if (RenderingOffline && SongPosition >= PlayRangeEnd) {
      if (RenderState == 1) {
        StopPlayback();
        if (OfflineEndMode != 1) RenderState = 2;
        return;
      }
      if (RenderState == 0) {
        RenderState = 1;
        OfflineSongEndReached();
      }
    }
    bool jumped = false;
    if (PendingJumpTick >= 0) {
      jumped = SetSongPosWrapped(PendingJumpTick);
      PendingJumpTick = -1;
      RequestGUIUpdate(TRefresh::PlaylistMarker);
    } else {
      int32_t selStart = -1, selEnd = -1;
      GetPlaylistTimeSelection(selStart, selEnd);
      if (!RenderingOffline && selStart < 0 && SongMode == 1) {
        for (size_t i = SongMarkers.size(); i-- > 0;) {
          if (SongMarkers[i].Pos >= SongPosition) continue;
          if (SongMarkers[i].Kind == 1) jumped = SetSongPosWrapped(SongMarkers[i].Pos);
          break;
        }
      }
    }
    jumped = SetSongPosWrapped(SongPosition) || jumped;
    if (SongMode == 1 && OwnTransport && !MarkerActions(jumped)) return;
    if (SongPosition == PlayRangeEnd) RequestGUIUpdate(TRefresh::HostPlayState);
    ClampRangeEnd();
    if (jumped) RecordJump();
  }
  if (TransportFXFlags & tfTempoNudge) {
    if (TempoNudgeTicks < 0) {
      TempoNudgeTicks = -TempoNudgeTicks;
      SetTempo(SongTempo, false);
    } else if (--TempoNudgeTicks < 1) {
      TempoNudge = 1.0;
      SetTempo(SongTempo, false);
      TransportFXFlags &= ~tfTempoNudge;
    }
  }
  if (TransportFXFlags & tfFadeIn) {
    FadeInPos -= FadeInStep;
    if (FadeInPos > 0) {
      const double c = (1 - std::sin(std::numbers::pi * FadeInPos - std::numbers::pi / 2)) / 2;
      MasterFadeFactor = static_cast<float>(0.01 + 0.99 * std::pow(c, 9));
    } else {
      TransportFXFlags &= ~tfFadeIn;
      MasterFadeFactor = 1.0f;
    }
  }
  if (MetronomeOn) {
    const int32_t t = SongRelativePosition(SongPosition);
    if (t >= 0 && TicksPerBeat > 0 && t % TicksPerBeat == 0) PlayMetronomeTick(t / std::max(1, TicksPerStep));
  }
  ProcessSongEvents();
}

// The voices of the sub-block: their tick steps, then inline or as jobs.
void RenderVoices() {
  RenderJobs.clear();
  // Threaded generators are the first jobs of the batch.
  for (int32_t i = 0; i < static_cast<int32_t>(ThreadedGenerators.size()); ++i) RenderJobs.push_back(i);
  TLocalRenderer& r = MainRenderer();
  for (int32_t i = 0; i < ActiveVoiceCount; ++i) {
    TMixVoice* v = VoicePool[i];
    if (v->Kind < 0) continue;
    if (TickDue) {
      if (v->ArpMode >= 2) StepArpeggio(v);
      ApplyVoiceGlideStep(v);
      UpdateVoiceParams(v);
    }
    if (v->Kind != vkSound) continue;
    if ((v->Flags & nfPrecountSilent) && PlayState == 2 && v->Stage == vsPlaying) continue;
    if (v->Channel->VoiceType() == 3 || v->ByPlugin || !ThreadedVoices) RenderVoice(v, r);
    else RenderJobs.push_back(kVoiceJob + i);
  }
  if (!Vorn7Channels.empty()) RenderVorn7Channels(r);
  RunVoiceBatch(PlainGenerators.empty() ? nullptr : &RenderPlainGenerators);
}

void UpdateMasterGain() {
  const float target = MainVolumeGain * MasterFadeFactor;
  if (MasterGain < 0) MasterGain = target;
  const float n = static_cast<float>(BlockFrames);
  const float end = std::clamp(target, MasterGain - 0.001f * n, MasterGain + 0.001f * n);
  MasterGainStart = MasterGain;
  MasterGainStep = (end - MasterGain) / n;
  MasterGain = end;
}

// One sub-block; true when it began with a tick.
bool RenderSubBlock(int32_t endPos) {
  BlockStartPos = SampleCounter;
  TickDue = Distance(NextTickFrame, SampleCounter) >= 0;
  if (TickDue) TakeTick();
  int32_t next = Distance(SampleCounter, NextTickFrame) > 1 ? NextTickFrame : Advance(SampleCounter, 1);
  if (Distance(endPos, next) > 0) next = endPos;
  SampleCounter = next;
  BlockFrames = Distance(BlockStartPos, SampleCounter);
  if (BlockFrames > MixCapacity) GrowMixBuffers(BlockFrames, false);
  ExpireVoices();
  if (PlayState == 1 && TickDue) SongTransport();

  FXTracks[kCurrentTrack].Buffer = FXTracks[std::clamp(EngineSelectedTrack, 0, kLastInsertTrack)].Buffer;
  for (int32_t t : ASIOInputTracks) ReadASIOInput(t);
  if (TickDue) {
    StartDueNotes();
    StepArticulatorVoices();
    StepControllerGlides();
    TickPlugins();
    AdvanceTempoSyncLFOs();
  }
  RenderVoices();
  UpdateMasterGain();
  for (int32_t t : PreDelayTracks) {
    TFXTrack& track = FXTracks[t];
    if (track.DelayLine && track.DelaySamples > 0) track.DelayLine->Process(track.Buffer, BlockFrames);
  }
  ProcessMixer();
  FXTracks[0].Buffer += 2 * BlockFrames;
  ++RenderedBlocks;
  return TickDue;
}

}  // namespace

void RenderSongBlock(int32_t endPos) {
  KW_REALTIME_SCOPE();
  if (!MixingEngineExists() || !MixBufferBase) {
    SampleCounter = endPos;
    return;
  }
  if (Distance(SampleCounter, endPos) <= 0) return;
  // Never more than the master's buffer holds.
  if (Distance(SampleCounter, endPos) > MasterBufferFrames()) endPos = Advance(SampleCounter, MasterBufferFrames());
  // A render position moved under the clock (the counters were set anew) takes the tick
  // clock along, so the next tick is never more than a tick away.
  const double reach = 2 * SamplesPerTick + MasterBufferFrames();
  if (std::abs(static_cast<double>(Distance(SampleCounter, NextTickFrame))) > reach) {
    NextTickPos = PrevTickPos = SampleCounter;
    NextTickFrame = SampleCounter;
  }
  FXTracks[0].Buffer = MixBufferBase;
  while (Distance(SampleCounter, endPos) > 0)
    if (RenderSubBlock(endPos) && RenderingOffline) break;
  FXTracks[0].Buffer = MixBufferBase;
}

bool SetSongPosWrapped(int32_t tick) {
  const int32_t wrapped = WrapIntoRange(tick);
  if (wrapped == SongPosition) return false;
  // A jump ends the notes held in the recording where the song left, and the recording
  // pass: the next pass starts writing again.
  if (AutomationRecording && RecordedNotes) {
    TSongLockScope song;
    RecordedNotes->CloseHeldNotes(CurrentRecordPosition(), TNoteRecChannel::kAnyId, 64, MinNoteLength);
  }
  if (TrackRecordingState > 1) TrackRecordingState = 1;
  SongPosition = wrapped;
  return true;
}

void ClearPositionMap() {
  std::lock_guard<std::mutex> lock(TempoListLock);
  PositionMap.clear();
}

void StopPlayback() {
  PlayState = 0;
  AllPlayingChanged();
  ReleaseSongVoices();
  ReleasePortaVoices();
}

void RecordJump() {
  if (!RenderingOffline) {
    std::lock_guard<std::mutex> lock(TempoListLock);
    if (PositionMap.size() < PositionMap.capacity())
      PositionMap.push_back({BlockStartPos, BlockStartPos - static_cast<int32_t>(TicksToSamples(SongPosition))});
    LastJumpPosition = SongPosition;
  }
  // What was recorded so far is merged; the next pass records on from the new position.
  if (AutomationRecording) RequestGUIUpdate(TRefresh::RecordingMerge);
  // Pattern starts here place a pattern's tick 0 on the tick it falls on, so the chase runs
  // at this tick's own engine count.
  RestartPatternLoop(SongPosition);
}

void PlayMetronomeTick(int32_t step) {
  const bool accent = TicksPerBar > 0 && (static_cast<int64_t>(step) * TicksPerStep) % TicksPerBar == 0;
  QueueChannelNote(MetronomeChannel, 0x20040, 0x20040, kOpenUntilNoteOff, accent ? 62 : 60, accent ? 2.4f : 1.6f);
}

void StartTickClockNow() {
  // The tick due now is the one after the song position's tick, so that tick began one tick
  // before: the position reads the coming tick on this frame, not a tick less.
  NextTickPos = static_cast<double>(SampleCounter);
  PrevTickPos = TickSampleOrigin = NextTickPos - SamplesPerTick;
  NextTickFrame = SampleCounter;
}

void PlaceTickClock(double fraction) {
  if (!(fraction > 0)) {
    StartTickClockNow();
    return;
  }
  NextTickPos = static_cast<double>(SampleCounter) + (1.0 - std::min(fraction, 1.0)) * SamplesPerTick;
  PrevTickPos = TickSampleOrigin = NextTickPos - SamplesPerTick;
  NextTickFrame = TickFrame(NextTickPos);
}

void RescaleTickClock(double ratio) {
  // The render position wraps round as a 32-bit count; the tick clock counts on.
  const double ahead = std::remainder(NextTickPos - static_cast<double>(SampleCounter), 4294967296.0);
  // A clock not running beside the render position (never started, or set anew) is left.
  if (!(ratio > 0) || !std::isfinite(ratio) || ahead <= 0 || ahead > 2 * SamplesPerTick / ratio + 16) return;
  NextTickPos = static_cast<double>(SampleCounter) + ahead * ratio;
  PrevTickPos = TickSampleOrigin = NextTickPos - SamplesPerTick;
  NextTickFrame = TickFrame(NextTickPos);
}

void ResetRenderClock() {
  TMixerLockScope lock;
  // The tick clock starts at the render position, wherever an earlier render left it: a clock
  // at 0 beside a later position would take every tick in between at once.
  NextTickPos = PrevTickPos = static_cast<double>(SampleCounter);
  NextTickFrame = SampleCounter;
  MasterGain = -1;
  if (PositionMap.capacity() < 256) PositionMap.reserve(256);
}

}  // namespace kw
