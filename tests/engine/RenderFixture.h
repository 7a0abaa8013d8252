// The render path in one process: the mixer in a new project's state at 44100 Hz, the mixing
// engine created, an offline output open so that notes queue, the song stopped at tick 0.
// Test plugins: a voice plugin that logs its triggers, and a slot that scales, offsets and
// delays its input and logs each sub-block it processes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/VorirArevUdaruLibrary.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/MixerRouting.h"
#include "engine/MixerThreading.h"
#include "engine/PLVoice.h"
#include "engine/RenderStep.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"

namespace kw::test {

struct TTrigger {
  float Params[5];
  int32_t VoiceID;
  int32_t Frame;  // BlockStartPos when triggered
  int32_t Tick;   // EngineTick when triggered
};

// A plugin channel's own voices: each trigger is logged; voices render a constant.
class TVoiceLogPlugin : public TNativePluginObject {
 public:
  int32_t ParamCount() const override { return 0; }
  int32_t ProcessParam(int32_t, int32_t v, uint32_t) override { return v; }
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t, int32_t, int32_t) override { return {}; }
  intptr_t TriggerVoice(const float params[5], int32_t id) override {
    TTrigger t{};
    std::copy(params, params + 5, t.Params);
    t.VoiceID = id;
    t.Frame = BlockStartPos;
    t.Tick = EngineTick;
    Triggers.push_back(t);
    return static_cast<int32_t>(Triggers.size());
  }
  void ReleaseVoice(intptr_t h) override { Released.push_back(h); }
  std::vector<TTrigger> Triggers;
  std::vector<intptr_t> Released;
};

// An effect slot: out = (in + Offset) x Gain, delayed by Delay frames; logs its sub-blocks.
class TGainSlot : public TNativePluginObject {
 public:
  TGainSlot(float gain, float offset = 0, int32_t delay = 0) : Gain(gain), Offset(offset), Line(static_cast<size_t>(delay) * 2) {}
  int32_t ParamCount() const override { return 0; }
  int32_t ProcessParam(int32_t, int32_t v, uint32_t) override { return v; }
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t, int32_t, int32_t) override { return {}; }
  void Process(const float* in, float* out, int32_t frames) override {
    Blocks.push_back({BlockStartPos, frames, TickDue});
    for (int32_t i = 0; i < frames * 2; ++i) {
      float x = (in[i] + Offset) * Gain;
      if (!Line.empty()) {
        std::swap(x, Line[Pos]);
        Pos = (Pos + 1) % Line.size();
      }
      out[i] = x;
    }
  }
  struct TBlock {
    int32_t Start, Frames;
    bool Tick;
  };
  float Gain, Offset;
  std::vector<float> Line;
  size_t Pos = 0;
  std::vector<TBlock> Blocks;
};

class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ChanList().Clear();
    CreateSongContainers();
    SetMixingRate(Rate());
    SetPanLaw(0);
    SelectedTrack = EngineSelectedTrack = 0;
    CreateMixerTracks();
    ResetMixerForNewProject();
    ProcessEventValue(kMainVolumeID, 12800, REC_Apply);
    EngineBlockFrames = 4096;
    LoadVorirArevUdaru();  // the thread bank
    CreateMixingEngine();
    BeginOfflineOutput();
    SongMode = 1;
    PlayState = 0;
    SongPosition = 0;
    SetTempo(140.0, false);
    PlayRangeStart = 0;
    PlayRangeEnd = EffectiveEnd = kNoEnd;
    PendingJumpTick = -1;
    OwnTransport = RenderingOffline = false;
    RenderState = OfflineEndMode = 0;
    AlignTickLength = ThreadedVoices = ThreadedMixing = MetronomeOn = false;
    MaxRenderWorkers = 0;
    SampleCounter = 0;
    ResetRenderClock();
    SongMarkers.clear();
  }
  void TearDown() override {
    // No container of this test stays on the playing lists for the next one to read, and
    // the next test starts from an empty playlist and empty patterns.
    ClearActivePlayLists();
    ClearPlaylistAndPatterns();
    // Nor do its marker jumps: the position display keeps the last one while playing.
    ClearPositionMap();
    // Nor its links and glides: an automation clip's link outlives the channels, and a later
    // clip of the same channel number would drive both.
    ResetRemoteLinks(1, false);
    {
      TSongLockScope song;
      EventValueQueue.clear();
    }
    ClearHoldLists();
    LastJumpPosition = 0;
    OwnTransport = false;
    FreeMixingEngine();
    EndOfflineOutput();
    ChanList().Clear();
    PlayState = 0;
    StartButtonDown = false;
    WaitingForInput = false;
    SongMode = 0;
    SongMarkers.clear();
    RenderingOffline = false;
    ThreadedMixing = ThreadedVoices = false;
  }
  virtual int32_t Rate() const { return 44100; }

  // Renders like an output driver: the master's frames are read into Out, then cleared.
  static void Render(int32_t frames) {
    TMixerLockScope lock;
    const int32_t start = SampleCounter;
    RenderSongBlock(SampleCounter + frames);
    const int32_t done = static_cast<int32_t>(static_cast<uint32_t>(SampleCounter) - static_cast<uint32_t>(start));
    Out.assign(FXTracks[0].Buffer, FXTracks[0].Buffer + 2 * done);
    std::fill(FXTracks[0].Buffer, FXTracks[0].Buffer + 2 * done, 0.0f);
  }
  static inline std::vector<float> Out;
  // Renders up to and including the next tick's sub-block.
  static void RenderThroughNextTick() {
    const int32_t tick = EngineTick;
    while (EngineTick == tick) Render(std::max(1, static_cast<int32_t>(static_cast<uint32_t>(NextTickFrame) - static_cast<uint32_t>(SampleCounter)) + 1));
  }

  // A voice of the channel at a key (gain 1, open until a note off), started now; null when
  // none starts.
  static TMixVoice* StartOpenVoice(TChannel* c, int32_t key) {
    TQueuedNote e{};
    e.Start = EngineTick;
    e.End = kOpenUntilNoteOff;
    e.Channel = c;
    e.VoiceID = e.MatchID = -1;
    e.Params[npGain] = 1;
    e.Params[npPitch] = key * 100.0f;
    e.Slot = -1;
    TMixerLockScope lock;
    return StartVoice(e);
  }
  // A plugin channel whose plugin object is a P (a TVoiceLogPlugin or one derived from it).
  template <class P>
  static TPublicChannel* AddPluginChannel(P*& plugin) {
    TPublicChannel* c = AddChannel(-1, 0);
    c->Kind = ckPlugin;
    auto p = std::make_unique<P>();
    plugin = p.get();
    c->Plugin = std::move(p);
    c->PluginKind = pkNative;
    c->Volume = 12800;
    c->RecalcAll();
    return c;
  }

  // A sampler channel playing a stereo float sample (a ramp by default), looped when asked.
  static TPublicChannel* AddSampleChannel(int32_t frames, bool loop, float value = 0.25f) {
    TPublicChannel* c = AddChannel(-1, 0);
    c->Volume = 12800;
    TChanWAVSample& s = *c->Sample;
    s.SetFormatInfo(2, kSampleFloat32);
    s.SetLength(frames, true);
    auto* d = reinterpret_cast<float*>(s.Data);
    for (int32_t i = 0; i < frames * 2; ++i) d[i] = value;
    s.SampleRate = MixingRate;
    if (loop) {
      s.Loop.RegionStart = 0;
      s.Loop.RegionEnd = frames - 1;
    }
    c->RecalcAll();
    return c;
  }

  // An audio clip channel over a silent stereo float sample of frames at the mixing rate.
  static TPublicChannel* AddAudioClipChannel(int32_t frames) {
    TPublicChannel* c = AddChannel(-1, 0);
    c->SetKind(ckAudioClip, false);
    TChanWAVSample& s = *c->Sample;
    s.SetFormatInfo(2, kSampleFloat32);
    s.SetLength(frames, true);
    s.SampleRate = MixingRate;
    c->Volume = 12800;
    c->RecalcAll();
    return c;
  }
  // A pattern note of the channel with the default bytes (velocity 100, centred).
  static TNoteEvent PatternNote(const TChannel* c, int32_t pos, int32_t length, int key, uint16_t flags = 0x4000) {
    TNoteEvent n{};
    n.Pos = pos;
    n.Flags = flags;
    n.Channel = static_cast<uint16_t>(c->ListIndex());
    n.Length = length;
    n.Key = static_cast<int16_t>(key);
    n.FinePitch = 120;
    n.Release = 64;
    n.Pan = 64;
    n.Velocity = 100;
    n.ModX = n.ModY = 128;
    return n;
  }

  static TGainSlot& LoadSlot(int32_t track, int32_t slot, std::unique_ptr<TGainSlot> plugin) {
    TPluginRack& rack = *MixerSlot(track, slot);
    TGainSlot& ref = *plugin;
    rack.Plugin = std::move(plugin);
    rack.PluginKind = pkNative;
    rack.SetActive(true);
    return ref;
  }
};

}  // namespace kw::test
