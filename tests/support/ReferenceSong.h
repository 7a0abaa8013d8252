// The reference song of the render tests and the render benchmark: 16 sampler channels on
// one stereo sample, four notes each (64 voices at once), ten tracks with an active EQ band
// (eight inserts into two buses into the master), played from the playlist in song mode.
// Built in process on an engine that exists; header-only so that the benchmark shares it.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/MixerRouting.h"
#include "engine/SongPlayback.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace kw::test {

constexpr int kRefChannels = 16;
constexpr int kRefPattern = 1;

// Fills the song; the caller starts the transport with BeginSongPlayback and PlayState 1.
inline void BuildReferenceSong(int32_t sampleFrames = 3 * 44100) {
  TMixerLockScope lock;
  ChanList().Clear();
  // One stereo sample: a chord of sines with a slow decay, looped at its end.
  for (int c = 0; c < kRefChannels; ++c) {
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
  // One pattern: every channel plays four notes of a bar, held a bar; 60 bars on the playlist.
  TNoteRecChannel* notes = PatternNoteChannel(kRefPattern, false);
  notes->Clear();
  for (int c = 0; c < kRefChannels; ++c)
    for (int k = 0; k < 4; ++k)
      notes->AddNoteFields(k * TicksPerStep, 0x4000 | (c << 16), TicksPerBar, 48 + (c * 7 + k * 5) % 24, 0x00000078u | (64u << 16),
                           DefaultNoteBytes);
  UpdatePatternLength(kRefPattern);
  SongPlaylist->Clear();
  for (int bar = 0; bar < 60; ++bar) {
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

}  // namespace kw::test
