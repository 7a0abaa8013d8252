// The reference song of the render tests and the render benchmark: 16 sampler channels on
// one stereo sample, four notes each (64 voices at once), ten tracks with an active EQ band
// (eight inserts into two buses into the master), played from the playlist in song mode.
// The rich form adds what the audio thread does besides: echoes, an arpeggio, a synthesizer
// channel, a monophonic glide, an automation clip and the pattern's own automation.
// Built in process on an engine that exists; header-only so that the benchmark shares it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "song/CtrlRecChannel.h"
#include "engine/MixerRouting.h"
#include "engine/SongPlayback.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"
#include "song/EventIDs.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace kw::test {

constexpr int kRefChannels = 16;
constexpr int kRefPattern = 1;

// How far a render strays from a reference render: the largest difference of a sample, and
// the reference's peak (that it sounds at all).
struct TSampleDifference {
  float Worst = 0, Peak = 0;
};
inline TSampleDifference CompareSamples(const std::vector<float>& reference, const std::vector<float>& other) {
  TSampleDifference d;
  for (size_t i = 0; i < reference.size() && i < other.size(); ++i) {
    d.Worst = std::max(d.Worst, std::fabs(other[i] - reference[i]));
    d.Peak = std::max(d.Peak, std::fabs(reference[i]));
  }
  return d;
}

// Fills the song; the caller starts the transport with BeginSongPlayback and PlayState 1.
// With more channels (64: the 256-voice variant) the extra ones share the same tracks; bars
// is the playlist's length.
inline void BuildReferenceSong(int32_t sampleFrames = 3 * 44100, int channels = kRefChannels, int bars = 60) {
  TMixerLockScope lock;
  ChanList().Clear();
  // One stereo sample: a chord of sines with a slow decay, looped at its end.
  for (int c = 0; c < channels; ++c) {
    TPublicChannel* ch = AddChannel(-1, 0);
    TChanWAVSample& s = *ch->Sample;
    if (c == 0) {
      s.SetFormatInfo(2, kSampleFloat32);
      s.SetLength(sampleFrames, true);
      auto* d = reinterpret_cast<float*>(s.Data);
      for (int32_t i = 0; i < sampleFrames; ++i) {
        const double t = i / 44100.0;
        const double v = 0.2 * std::exp(-t) * (std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 331 * t));
        d[2 * i] = static_cast<float>(v);
        d[2 * i + 1] = static_cast<float>(v * 0.9);
      }
    } else {
      // The same frames: the channels share one sample's data.
      const TChanWAVSample& first = *ChanList().GetChannel(0)->Sample;
      s.SetFormatInfo(2, kSampleFloat32);
      s.SetLength(sampleFrames, false);
      std::copy(first.Data, first.Data + static_cast<size_t>(sampleFrames) * 8, s.Data);
    }
    s.SampleRate = 44100;
    s.Loop.RegionStart = sampleFrames / 2;
    s.Loop.RegionEnd = sampleFrames - 1;
    ch->Volume = 9000;
    ch->Panning = 6400 + (c % 5 - 2) * 1500;
    ch->MixerTrack = 1 + c % 8;
  }
  // Inserts 1..8 feed buses 9 and 10, which feed the master; each has a band with gain.
  for (TFXTrack& t : FXTracks)
    for (TFXSend& s : t.Sends) s.On = 0;
  for (int32_t t = 1; t <= 8; ++t) FXTracks[t].Sends[t <= 4 ? 9 : 10].On = 1;
  FXTracks[9].Sends[0].On = FXTracks[10].Sends[0].On = 1;
  for (int32_t t = 1; t <= 10; ++t) {
    FXTracks[t].EQBands[t % 3].Gain = 300 + 50 * t;
    UpdateEQBand(t, t % 3);
  }
  RebuildInputRoutingMap();
  // One pattern: every channel plays four notes of a bar, held a bar; a bar of it after
  // another on the playlist.
  TNoteRecChannel* notes = PatternNoteChannel(kRefPattern, false);
  notes->Clear();
  for (int c = 0; c < channels; ++c)
    for (int k = 0; k < 4; ++k)
      notes->AddNoteFields(k * TicksPerStep, 0x4000 | (c << 16), TicksPerBar, 48 + (c * 7 + k * 5) % 24, 0x00000078u | (64u << 16),
                           DefaultNoteBytes);
  UpdatePatternLength(kRefPattern);
  SongPlaylist->Clear();
  for (int bar = 0; bar < bars; ++bar) {
    TPLEvent item{};
    SongPlaylist->InitEvent(&item);
    item.Pos = bar * TicksPerBar;
    item.SetId(static_cast<int32_t>(PatternItemRef(kRefPattern)));
    item.Key = 199 - 1;
    item.Length = TicksPerBar;
    SongPlaylist->AddEvent(&item);
  }
  SongMode = 1;
}

// The reference song with the channels and automation of the rich form; their voices end and
// start again within each bar, so two bars see every kind begin, glide, step and end.
inline void BuildRichReferenceSong(int32_t sampleFrames = 3 * 44100) {
  BuildReferenceSong(sampleFrames);
  TMixerLockScope lock;
  const TChanWAVSample& first = *ChanList().GetChannel(0)->Sample;
  auto sampler = [&](int32_t track) {
    TPublicChannel* ch = AddChannel(-1, 0);
    TChanWAVSample& s = *ch->Sample;
    s.SetFormatInfo(2, kSampleFloat32);
    s.SetLength(sampleFrames, false);
    std::copy(first.Data, first.Data + static_cast<size_t>(sampleFrames) * 8, s.Data);
    s.SampleRate = 44100;
    ch->Volume = 8000;
    ch->MixerTrack = track;
    return ch;
  };
  TNoteRecChannel* notes = PatternNoteChannel(kRefPattern, false);
  auto note = [&](TPublicChannel* ch, int32_t step, int32_t length, int32_t key) {
    notes->AddNoteFields(step * TicksPerStep, 0x4000 | (ch->Index << 16), length, key, 0x00000064u | (64u << 16),
                         DefaultNoteBytes);
  };
  // Echoes: three repeats a step apart, from two short notes.
  TPublicChannel* echo = sampler(2);
  echo->DelayFeedback = 6400;
  echo->DelayEchoes = 3;
  echo->DelayTime = 48;
  note(echo, 0, TicksPerStep, 60);
  note(echo, 8, TicksPerStep, 67);
  // An arpeggio over two held notes, two octaves up and down.
  TPublicChannel* arp = sampler(3);
  arp->Block.ArpDirection = 3;
  arp->Block.ArpChord = -1;
  arp->Block.ArpRange = 2;
  arp->ArpStatesChanged();
  note(arp, 0, 12 * TicksPerStep, 55);
  note(arp, 0, 12 * TicksPerStep, 62);
  // The bass-line synthesizer, a note on each beat.
  TPublicChannel* synth = AddChannel(-1, 0);
  synth->SetKind(ckVorn7, false);
  synth->MixerTrack = 4;
  synth->RecalcAll();
  for (int32_t beat = 0; beat < 4; ++beat) note(synth, 4 * beat, 3 * TicksPerStep, 36 + 5 * beat);
  // A monophonic channel gliding between overlapping notes.
  TPublicChannel* mono = sampler(5);
  mono->PolyFlags = 3;  // monophonic, portamento
  for (int32_t k = 0; k < 4; ++k) note(mono, 3 * k, 4 * TicksPerStep, 48 + 7 * k);
  // An automation clip driving the first channel's volume, started by a note of its own.
  TPublicChannel* clip = CreateAutomationClip(ChanList().GetChannel(0)->HolderID());
  // A new clip holds the volume it found: this one moves it to the middle.
  if (clip && clip->Articulator) clip->Articulator->ResetToLevel(0.5f);
  if (clip) note(clip, 2, 10 * TicksPerStep, 60);
  // The pattern's own automation: a channel's volume and a bus's level step through values,
  // and their smoothers ramp between them.
  TCtrlRecChannel* ctrl = PatternCtrlChannel(kRefPattern, false);
  ctrl->Clear();
  const int32_t busVolume = kMixerIDBase + (9 << 22) + kTrackVolumeCode;
  for (int32_t step = 0; step < 16; step += 4) {
    ctrl->AddValue(step * TicksPerStep, ChanList().GetChannel(1)->HolderID(), 4000 + 2000 * (step / 4));
    ctrl->AddValue(step * TicksPerStep + 1, busVolume, 12800 - 1500 * (step / 4));
  }
  UpdatePatternLength(kRefPattern);
}

}  // namespace kw::test
