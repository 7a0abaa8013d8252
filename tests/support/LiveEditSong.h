// The song the real-time guard plays while the windows edit it, and those edits as the windows
// make them (their model side): performance-mode tracks launching clips in every motion, a
// pattern of 10,000 notes and a one-minute audio clip playing, track delays, a bus recording
// to disk and two tracks armed. The edits: the clip menu's auto-slicing of the one-minute
// clip, the chopper's and the riff generator's previews on the 10,000 notes (their notes made
// apart, then swapped in under the song lock), a marker dragged on the playlist's ruler, the
// track delays changed and a disk recording started. Built in process on an engine that
// exists; header-only so that the benchmark shares it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/ClipChop.h"
#include "engine/DelayCompensation.h"
#include "engine/FXTrack.h"
#include "engine/MixVoice.h"
#include "engine/PLVoice.h"
#include "engine/PerformanceMode.h"
#include "engine/PlaylistClips.h"
#include "engine/SongTransport.h"
#include "engine/TrackRecording.h"
#include "song/ModelSwitches.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/RecChannel.h"
#include "song/SongClock.h"
#include "song/TimeMarkerChan.h"
#include "ReferenceSong.h"
#include "RiffChain.h"

namespace kw::test {

class TLiveEditSong {
 public:
  static constexpr int32_t kLiveBars = 4;      // the performance area, before the start marker
  static constexpr int32_t kDenseNotes = 10000;
  static constexpr int32_t kDensePattern = 2;
  static constexpr int32_t kRecordingBus = 9;  // records from the start
  static constexpr int32_t kArmedTracks[2] = {5, 6};

  // Builds the song at the mixing rate; recordings go to files in folder.
  void Build(const std::string& folder) {
    Folder = folder;
    BuildReferenceSong(MixingRate, 4, 1);
    TMixerLockScope lock;
    SongPlaylist->Clear();
    SongMarkers.clear();
    const int32_t rate = MixingRate;
    // The dense pattern's channel: a short ramp on the first insert.
    Dense = AddChannel(-1, 0);
    FillSample(*Dense->Sample, 2000, [](int32_t i) { return 0.05f * float(i % 100) / 100.0f; });
    Dense->MixerTrack = 1;
    Dense->Volume = 6000;
    Dense->PolyFlags = 1;  // monophonic: however the edits cut its notes, one voice plays them
    Dense->RecalcAll();
    DenseId = 0x4000 | (Dense->Index << 16);
    TNoteRecChannel* dense = PatternNoteChannel(kDensePattern, false);
    dense->Clear();
    const int32_t span = 64 * TicksPerBar;
    for (int32_t i = 0; i < kDenseNotes; ++i)
      dense->AddNoteFields(int32_t(int64_t(i) * span / kDenseNotes), DenseId, TicksPerStep / 2, 48 + i % 24,
                           0x00000064u | (64u << 16), DefaultNoteBytes);
    UpdatePatternLength(kDensePattern);
    // The live clips' audio: a second of a decaying tone.
    LiveAudio = ClipChannel(
        1, [rate](int32_t i) { return 0.1f * std::exp(-3.0f * float(i) / float(rate)) * std::sin(0.05f * float(i)); }, 2,
        rate);
    // A minute of drum-like hits every quarter of a second, each its own noise burst, at the
    // onset detector's own rate.
    constexpr int32_t kHitsRate = 44100;
    Minute = ClipChannel(60, [rate = kHitsRate](int32_t i) {
      const int32_t hit = i / (rate / 4), at = i % (rate / 4);
      uint32_t x = uint32_t(i) * 1664525u + uint32_t(hit) * 22695477u + 1013904223u;
      const float noise = float(x >> 8) / float(1u << 24) - 0.5f;
      return 0.3f * noise * std::exp(-40.0f * float(at) / float(rate)) * (hit % 4 == 0 ? 1.0f : 0.5f);
    }, 3, kHitsRate);
    // Performance mode: tracks 1 to 7 launch their blocks in the motions 0 to 6, a beat-long
    // clip (a pattern clip or an audio clip) in each of the area's bars.
    for (int32_t t = 1; t <= 7; ++t) {
      for (int32_t bar = 0; bar < kLiveBars; ++bar) {
        const int32_t id = (bar + t) % 2 ? int32_t(PatternItemRef(kRefPattern)) : int32_t(LiveAudio->HolderID() + kClipRefLow);
        AddItem(id, t, bar * TicksPerBar, TicksPerBeat, 1);
      }
      PlaylistTrackTable[t].TriggerSync = 0;
      PlaylistTrackTable[t].Motion = t - 1;
    }
    AddMarker(SongMarkers, kLiveBars * TicksPerBar, "Start", kMarkerStart);
    AddMarker(SongMarkers, (kLiveBars + 4) * TicksPerBar, "Verse", 0);
    AddMarker(SongMarkers, (kLiveBars + 8) * TicksPerBar, "Chorus", 0);
    // The song proper: the reference pattern every bar, the dense pattern, the minute's clip.
    const int32_t start = kLiveBars * TicksPerBar;
    for (int32_t bar = 0; bar < 16; ++bar) AddItem(int32_t(PatternItemRef(kRefPattern)), 10, start + bar * TicksPerBar, TicksPerBar, 0);
    AddItem(int32_t(PatternItemRef(kDensePattern)), 11, start, 0, 0);
    AddItem(int32_t(Minute->HolderID() + kClipRefLow), 12, start, 0, 0);
    SongMode = 1;
    PerformanceMode = true;
  }

  // After Build, outside the locks: the live blocks and start, the delays, the recordings.
  bool Prepare() {
    SongMarkersChanged();
    // Track delays on both sides of the gain: one at an insert's input, one after a bus's gain.
    SetTrackDelay(3, 7.5);
    SetTrackDelayPost(3, false);
    SetTrackDelay(10, 12);
    SetTrackDelay(4, 0);
    FXTracks[kRecordingBus].RecFileName = Folder + "/bus.wav";
    TrackRecordingState = 2;
    if (!CreateTrackRecordingFile(kRecordingBus, 2)) return false;
    for (int32_t t : kArmedTracks) {
      FXTracks[t].Armed = 1;
      FXTracks[t].ArmedFileName = Folder + "/track" + std::to_string(t) + ".wav";
    }
    DenseSnapshot.Assign(PatternNoteChannel(kDensePattern, false));
    return true;
  }

  // Plays from the song's start, every live track launched.
  void Play() {
    BeginSongPlayback(SongStartOffset);
    {
      TMixerLockScope lock;
      PlayState = 1;
    }
    TriggerLiveClip(-1, 0, 3, -1);
  }

  void Stop() {
    TMixerLockScope lock;
    PlayState = 0;
    ClearPLVoices();
    FlushVoices();
  }

  // The edits, in the order the guard makes them. The minute's clip cut at its onsets (or,
  // for a pass that only warms up, in beats: pieces like the slices, without the analysis).
  int32_t AutoSlice(int32_t mode = cmMediumSlices) {
    for (int32_t i = 0; i < SongPlaylist->Count; ++i)
      if (SongPlaylist->Item(i)->Reference() == Minute->HolderID() + kClipRefLow)
        return ChopClipItem(*SongPlaylist, i, mode, {});
    return 0;
  }
  // The chopper's preview: the notes at opening cut into beats.
  void ChopperPreview() {
    TNoteRecChannel beats;
    for (int32_t b = 0; b < 4; ++b) beats.AddNoteFields(b * TicksPerBeat, DenseId, TicksPerBeat, 60, 120 | (64 << 16), DefaultNoteBytes);
    Prepared.Assign(&DenseSnapshot);
    SetEventIdFilter(DenseId, DenseId);
    ChopToPattern(Prepared, DenseSnapshot, DenseId, 0, beats, TicksPerBar, TChopSettings(), 1);
    ExchangeUnderSongLock(*PatternNoteChannel(kDensePattern, false), Prepared);
  }
  // The riff generator's preview on the existing notes.
  void RiffPreview() {
    TRiffChain chain(DenseId, TicksPerBar);
    Prepared.Assign(&DenseSnapshot);
    SetEventIdFilter(DenseId, DenseId);
    chain.Run(Prepared);
    ExchangeUnderSongLock(*PatternNoteChannel(kDensePattern, false), Prepared);
  }
  // A marker dragged a bar later and back, a step a mouse move, as the ruler moves it.
  void DragMarker() {
    const int32_t moves = 2 * TicksPerBar / TicksPerStep;
    for (int32_t k = 0; k < moves; ++k) {
      int32_t index = -1;
      for (size_t i = 0; i < SongMarkers.size(); ++i)
        if (SongMarkers[i].Name == "Verse") index = int32_t(i);
      MoveMarker(SongMarkers, index, k < moves / 2 ? TicksPerStep : -TicksPerStep);
      SongMarkersChanged();
    }
  }
  // Delays changed by hand, as the delay menu sets them.
  void ChangeDelays() {
    SetTrackDelay(3, 9.25);
    SetTrackDelay(10, 20);
    SetTrackDelay(4, 3);
  }
  // The transport's start of a recording pass for the armed tracks.
  void StartDiskRecording() { StartTrackRecordings(); }

  // Every recording closed and its file removed.
  void EndRecordings() {
    TrackRecordingState = 0;
    for (int32_t t : {kRecordingBus, kArmedTracks[0], kArmedTracks[1]}) {
      CloseTrackRecordingData(t, true);
      FXTracks[t].Armed = 0;
      FXTracks[t].ArmedFileName.clear();
      FXTracks[t].RecFileName.clear();
    }
  }

  std::string Folder;
  TPublicChannel *Dense = nullptr, *LiveAudio = nullptr, *Minute = nullptr;
  int32_t DenseId = 0;
  TNoteRecChannel DenseSnapshot, Prepared;

 private:
  // A stereo float sample of frames at rate (the mixing rate by default).
  template <typename F>
  static void FillSample(TChanWAVSample& s, int32_t frames, F value, int32_t rate = 0) {
    s.SetFormatInfo(2, kSampleFloat32);
    s.SetLength(frames, true);
    auto* d = reinterpret_cast<float*>(s.Data);
    for (int32_t i = 0; i < frames; ++i) d[2 * i] = d[2 * i + 1] = value(i);
    s.SampleRate = rate > 0 ? rate : MixingRate;
  }
  // An audio clip channel playing seconds of a sample at rate.
  template <typename F>
  static TPublicChannel* ClipChannel(int32_t seconds, F value, int32_t track, int32_t rate) {
    TPublicChannel* c = AddChannel(-1, 0);
    c->SetKind(ckAudioClip, false);
    FillSample(*c->Sample, seconds * rate, value, rate);
    c->MixerTrack = track;
    c->Volume = 9000;
    c->SampleChanged();
    c->RecalcAll();
    return c;
  }
  // An item on a track; length 0: the clip's own.
  static void AddItem(int32_t id, int32_t track, int32_t pos, int32_t length, int32_t group) {
    TPLEvent e{};
    SongPlaylist->InitEvent(&e);
    e.SetId(id);
    e.Pos = pos;
    e.Key = static_cast<int16_t>(199 - track);
    e.Group = static_cast<decltype(e.Group)>(group);
    InitPLEventOffsets(&e);
    e.Length = length > 0 ? length : GetClipLength(&e);
    SongPlaylist->AddEvent(&e);
  }
};

}  // namespace kw::test
