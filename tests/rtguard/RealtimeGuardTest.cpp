// The real-time guard counts what the render path allocates and frees inside its real-time
// scopes, on the audio thread and on the thread bank's workers. The rich reference song, with
// one bus recording to disk and ten track volumes gliding, renders twice with threaded voices and mixing; the second pass,
// once every pool has reached its high-water mark, must allocate and free nothing. Under the address sanitizer, which owns
// the allocator, the counts come from its allocation hooks; otherwise operator new and
// delete, malloc and free are replaced.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <cstdlib>
#include <new>

#include "audio/SoundProcs.h"
#include "core/ParallelFileStream.h"
#include "core/RealtimeScope.h"
#include "engine/ClipChannel.h"
#include "engine/EngineRest.h"
#include "engine/EngineServices.h"
#include "engine/MetronomeChannel.h"
#include "engine/MixThread.h"
#include "engine/PluginScanner.h"
#include "engine/SongTransport.h"
#include "engine/TarloHost.h"
#include "engine/TrackRecording.h"
#include "engine/vst/VSTPlugin.h"
#include "platform/DynLib.h"
#include "engine/OutputFixture.h"
#include "engine/RenderFixture.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/Patterns.h"
#include "song/SongReset.h"
#include "support/LayerUnits.h"
#include "support/ReferenceSong.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#define KW_GUARD_HOOKS 1
#endif

#if !defined(KW_GUARD_HOOKS)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}
#endif

namespace {

std::atomic<bool> gArmed{false};
std::atomic<int64_t> gAllocations{0};
std::atomic<int64_t> gFrees{0};

inline void CountAllocation() {
  if (gArmed.load(std::memory_order_relaxed) && kw::RealtimeScopeDepth() > 0)
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}
inline void CountFree(void* p) {
  if (p && gArmed.load(std::memory_order_relaxed) && kw::RealtimeScopeDepth() > 0)
    gFrees.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if defined(KW_GUARD_HOOKS)
namespace {
void OnMalloc(const volatile void*, size_t) { CountAllocation(); }
void OnFree(const volatile void* p) { CountFree(const_cast<void*>(p)); }
const int gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace
#else
extern "C" {
void* malloc(size_t n) {
  CountAllocation();
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  CountAllocation();
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  CountAllocation();
  return __libc_realloc(p, n);
}
void free(void* p) {
  CountFree(p);
  __libc_free(p);
}
}

void* operator new(size_t n) {
  CountAllocation();
  if (void* p = __libc_malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  CountAllocation();
  return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept {
  CountFree(p);
  __libc_free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
#endif

namespace kw::test {
namespace {

class RealtimeGuard : public RenderFixture {
 protected:
  // Plays the song from its start twice, 40 blocks of 4096 frames a pass, counting only in
  // the second, when every pool has reached its high-water mark; onStart runs as each pass
  // begins to play.
  static void RenderTwoPasses(void (*onStart)() = nullptr) {
    for (int pass = 0; pass < 2; ++pass) {
      BeginSongPlayback(0);
      PlayState = 1;
      if (onStart) onStart();
      gAllocations = gFrees = 0;
      gArmed = pass == 1;
      for (int i = 0; i < 40; ++i) Render(4096);
      gArmed = false;
      {
        TMixerLockScope lock;
        PlayState = 0;
        FlushVoices();
      }
    }
  }
};

TEST_F(RealtimeGuard, TheSecondPassOfTheRichReferenceSongAllocatesAndFreesNothing) {
#if defined(KW_GUARD_HOOKS)
  ASSERT_NE(gHooksInstalled, 0) << "the sanitizer took no allocation hooks";
#endif
  ThreadedVoices = ThreadedMixing = true;
  BatchDispatchNs = 0;  // every voice batch goes to the workers, grouped by mixer track
  BuildRichReferenceSong(44100);
  // A VST 2 synth hosted by the wrapper plugin on a channel of its own, a note on each beat.
  const bool ownHost = !PluginHost;
  if (ownHost) PluginHost = new TTarloHost();
  SetExtraVSTFolder(std::string(KW_TEST_PLUGIN_DIR) + "vst");
  TPublicChannel* hosted = AddChannel(-1, 0);
  hosted->SetKind(ckPlugin, false);
  TPluginID synthID;
  synthID.Name = "VstSynth";
  synthID.Kind = pidVSTGenerator;
  ASSERT_EQ(hosted->LoadPlugin(synthID), 0);
  ASSERT_TRUE(hosted->IsLoaded());
  TLibHandle synthLib = DynLibLoad(std::string(KW_TEST_PLUGIN_DIR) + "vst/VstSynth.so");
  reinterpret_cast<void (*)(bool)>(DynLibSymbol(synthLib, "KwVstSetQuiet"))(true);  // its log allocates
  hosted->MixerTrack = 6;
  for (int32_t beat = 0; beat < 4; ++beat)
    PatternNoteChannel(kRefPattern, false)
        ->AddNoteFields(4 * beat * TicksPerStep, 0x4000 | (hosted->Index << 16), 3 * TicksPerStep, 60 + beat,
                        0x00000064u | (64u << 16), DefaultNoteBytes);
  // One bus records to disk in 32-bit float while the song plays.
  const std::string take =
      (std::filesystem::temp_directory_path() / ("kw-rtguard-" + std::to_string(getpid()) + ".wav")).string();
  FXTracks[9].RecFileName = take;
  ASSERT_TRUE(CreateTrackRecordingFile(9, 2));
  // The test renders far faster than real time: between two visits of the background writer
  // many seconds of audio arrive, so the blocks hold a whole pass, not a second.
  ASSERT_TRUE(static_cast<TParallelFileStream&>(*FXTracks[9].RecStream).ReserveBuffers(size_t(48) * 4096 * 8));
  TrackRecordingState = 2;
  {
    TMixerLockScope lock;
    RebuildMixerThreadingMap();
  }
  ASSERT_GT(WorkerRendererCount(), 0) << "the thread bank is missing";
  ASSERT_FALSE(MixerLayers.empty());
  // Voices seen, by channel and start frame, and the monophonic channel's held notes.
  std::set<std::pair<int32_t, int32_t>> starts;
  int32_t monoHeld = 0, maxVoices = 0;
  std::set<int32_t> volumes;  // of the channel the pattern automates
  // Ten mixer tracks' volumes glide, up in the first pass and down in the second: the render
  // step steps them once per tick and ends each on its target.
  auto glideID = [](int32_t track) { return kMixerIDBase + (track << 22) + 0x1FC0; };
  for (int pass = 0; pass < 2; ++pass) {
    BeginSongPlayback(0);
    PlayState = 1;
    {
      TMixerLockScope lock;
      TSongLockScope song;
      for (int32_t t = 60; t < 70; ++t) SetSmoothedEventValue(glideID(t), pass ? 0 : 65536, t % 2 ? 469 : -512, 433);
    }
    gAllocations = gFrees = 0;
    gArmed = pass == 1;
    for (int i = 0; i < 40; ++i) {
      Render(4096);
      maxVoices = std::max(maxVoices, ActiveVoiceCount);
      volumes.insert(ChanList().GetChannel(1)->Volume);
      for (int32_t v = 0; v < ActiveVoiceCount; ++v) {
        const TMixVoice& voice = *VoicePool[v];
        if (pass == 0) starts.insert({voice.Channel->ListIndex(), voice.StartFrame});
        monoHeld += voice.Kind == vkMonoHeld;
      }
    }
    gArmed = false;
    {
      TMixerLockScope lock;
      PlayState = 0;
      FlushVoices();
    }
    EXPECT_TRUE(EventValueQueue.empty());
    for (int32_t t = 60; t < 70; ++t) EXPECT_EQ(GetEventValueNorm16(glideID(t), kNoEvent, false), pass ? 0 : 65536);
  }
  TrackRecordingState = 0;
  const int64_t recorded = FXTracks[9].RecStream->Size();
  CloseTrackRecordingData(9, true);
  FXTracks[9].RecFileName.clear();
  // Every part of the song played: per bar two echoed notes with three repeats each, the
  // arpeggio's steps, a synthesizer note a beat, the clip; the automation reached its values.
  auto started = [&](int32_t channel) {
    return std::count_if(starts.begin(), starts.end(), [&](const auto& s) { return s.first == channel; });
  };
  EXPECT_GT(recorded, int64_t(40) * 4096 * 8);
  EXPECT_GE(started(kRefChannels), 8);
  EXPECT_GE(started(kRefChannels + 1), 8);
  EXPECT_GE(started(kRefChannels + 2), 4);
  EXPECT_GT(monoHeld, 0);
  EXPECT_GE(started(kRefChannels + 4), 1);
  EXPECT_GT(maxVoices, 64);
  EXPECT_EQ(volumes, (std::set<int32_t>{4000, 6000, 8000, 10000}));
  EXPECT_NE(ChanList().GetChannel(0)->Volume, 9000);
  EXPECT_GE(started(hosted->ListIndex()), 4);
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(gFrees.load(), 0);
  reinterpret_cast<void (*)(bool)>(DynLibSymbol(synthLib, "KwVstSetQuiet"))(false);
  DynLibFree(synthLib);
  hosted->UnloadPlugin();
  SetExtraVSTFolder("");
  if (ownHost) {
    delete PluginHost;
    PluginHost = nullptr;
  }
  // The guard itself works: an allocation inside a scope is seen.
  gArmed = true;
  {
    KW_REALTIME_SCOPE();
    auto* p = new int(5);
    delete p;
  }
  gArmed = false;
  EXPECT_EQ(gAllocations.load(), 1);
  EXPECT_EQ(gFrees.load(), 1);
}

// A voice taken from a new pool plays its first windowed-sinc kernel, at the widest quality
// and a speed that widens it further, without allocating.
TEST_F(RealtimeGuard, APooledVoicesFirstSincKernelAllocatesNothing) {
  SetResampleQuality(9);
  TPublicChannel* c = AddSampleChannel(44100, true);
  gAllocations = gFrees = 0;
  gArmed = true;
  {
    KW_REALTIME_SCOPE();
    TMixVoice* v = StartOpenVoice(c, 84);  // two octaves up: the kernel widens with the speed
    ASSERT_NE(v, nullptr);
    v->Resampler.SetSpeed(7.9);
  }
  gArmed = false;
  SetResampleQuality(4);
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(gFrees.load(), 0);
}

// A VST 2 plugin's processing hands queued notes to the plugin without allocating, also when
// more notes wait than ever before (the queuing side grew what the block needs).
TEST_F(RealtimeGuard, AVST2PluginProcessesQueuedNotesWithoutAllocating) {
  const std::string file = std::string(KW_TEST_PLUGIN_DIR) + "vst/VstSynth.so";
  TLibHandle lib = DynLibLoad(file);
  ASSERT_NE(lib, nullptr);
  // The test plugin's own log would allocate inside the scope.
  reinterpret_cast<void (*)(bool)>(DynLibSymbol(lib, "KwVstSetQuiet"))(true);
  TPluginLoadInfo info;
  SetLoadInfoTexts(info, "", file);
  TVSTPlugin vst(nullptr, 0, TPluginTiming(), info);
  ASSERT_NE(vst.Effect, nullptr);
  std::vector<float> l(256), r(256);
  float* outs[] = {l.data(), r.data()};
  for (int count : {0, 16, 64, 16}) {
    for (int i = 0; i < count; ++i) vst.NoteOn(0, 40 + i % 40, 100, i);
    gAllocations = gFrees = 0;
    gArmed = true;
    vst.Process(nullptr, outs, 256);
    gArmed = false;
    EXPECT_EQ(gAllocations.load(), 0) << count;
    EXPECT_EQ(gFrees.load(), 0) << count;
  }
  EXPECT_GT(l[0], 0.0f);  // the notes arrived
  reinterpret_cast<void (*)(bool)>(DynLibSymbol(lib, "KwVstSetQuiet"))(false);
  DynLibFree(lib);
}

}  // namespace
}  // namespace kw::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!kw::test::InitializeLayerUnits()) return 1;
  const int result = RUN_ALL_TESTS();
  kw::test::FinalizeLayerUnits();
  return result;
}

namespace kw::test {
namespace {

// A looping song of channels: time-shifted notes, step notes, slide notes, a cut group across
// two channels, an audio clip and an automation clip, the loop chasing them again each pass,
// and the metronome clicking on its beats.
TEST_F(RealtimeGuard, TheSecondPassOfALoopingSongOfClipsAndCutGroupsAllocatesAndFreesNothing) {
  ThreadedVoices = ThreadedMixing = true;
  TPublicChannel* a = AddSampleChannel(20000, false);
  TPublicChannel* b = AddSampleChannel(20000, false);
  TPublicChannel* steps = AddSampleChannel(5000, true);
  for (TPublicChannel* c : {a, b}) c->CutGroup = c->CutByGroup = 1;
  a->TimeShift = 512;
  steps->CutGroup = steps->CutByGroup = 2;
  TPublicChannel* clip = AddAudioClipChannel(44100);
  TPublicChannel* automation = CreateAutomationClip(steps->HolderID());
  ASSERT_NE(automation, nullptr);
  for (TPublicChannel* c : {a, b, steps}) c->RecalcAll();
  TNoteRecChannel* notes = PatternNoteChannel(1, false);
  notes->Clear();
  for (int32_t beat = 0; beat < 4; ++beat) {
    notes->AddNoteFields(beat * TicksPerBeat, 0x4000 | (a->ListIndex() << 16), 48, 60, 0x00400078u, DefaultNoteBytes);
    notes->AddNoteFields(beat * TicksPerBeat + 24, 0x4000 | (b->ListIndex() << 16), 48, 62, 0x00400078u, DefaultNoteBytes);
    notes->AddNoteFields(beat * TicksPerBeat + 12, 0x4000 | (steps->ListIndex() << 16), 0, 64, 0x00400078u, DefaultNoteBytes);
    // A slide note: a's sounding voice glides to its pitch.
    notes->AddNoteFields(beat * TicksPerBeat + 30, 0x4008 | (a->ListIndex() << 16), 24, 67, 0x00400078u, DefaultNoteBytes);
  }
  UpdatePatternLength(1);
  SongPlaylist->Clear();
  auto item = [](int32_t id, int32_t track, int32_t pos, int32_t length) {
    TPLEvent e{};
    SongPlaylist->InitEvent(&e);
    e.Pos = pos;
    e.SetId(id);
    e.Key = static_cast<int16_t>(199 - track);
    e.Length = length;
    InitPLEventOffsets(&e);
    SongPlaylist->AddEvent(&e);
  };
  item(static_cast<int32_t>(PatternItemRef(1)), 0, 0, TicksPerBar);
  item(clip->HolderID() + 0x5000, 1, 48, TicksPerBar);
  item(automation->HolderID() + 0x5000, 2, 0, TicksPerBar);
  SongMode = 1;
  {
    TMixerLockScope lock;
    RebuildMixerThreadingMap();
  }
  // The metronome clicks on every beat with the program's cowbell.
  const std::string savedProgram = ProgramFolders.Program;
  ProgramFolders.Program = KW_PROGRAM_DIR "/";
  CreateMetronomeChannel();
  MetronomeSound = 3;
  ASSERT_TRUE(LoadMetronomeSound());
  RenderTwoPasses([] {
    MetronomeOn = true;
    OwnTransport = true;  // the song loops over its bar
    PlayRangeEnd = TicksPerBar;
    ClampRangeEnd();
    // A surface's tempo nudge for 200 ticks: the render step re-times the clock twice.
    TempoNudge = 1.02;
    TempoNudgeTicks = -200;
    TransportFXFlags |= tfTempoNudge;
    // The tempo tapper's mute: the output fades back in over 200 ticks.
    MasterFadeFactor = 0.01f;
    FadeInPos = 1.0f;
    FadeInStep = 1.0f / 200;
    TransportFXFlags |= tfFadeIn;
  });
  OwnTransport = MetronomeOn = false;
  FreeMetronomeChannel();
  ProgramFolders.Program = savedProgram;
  EXPECT_EQ(TempoNudge, 1.0);  // the nudge ran out within the pass
  EXPECT_EQ(TransportFXFlags & tfTempoNudge, 0);
  EXPECT_EQ(MasterFadeFactor, 1.0f);  // and the fade ended
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(gFrees.load(), 0);
  PatternTable[1].Notes.reset();
  SongPlaylist->Clear();
  ResetRemoteLinks(1, false);
}

// The stream thread's rest: the decision after a silent half, the stopped stream, the sleep,
// the wake by a queued note and the half rendered at once on waking allocate and free nothing.
class RealtimeGuardRest : public OutputFixture {};

TEST_F(RealtimeGuardRest, TheStreamThreadRestsAndWakesWithoutAllocating) {
  OutputSettings.BufferFrames = 256;
  SlotSilenceLimit = 2 * 256;
  TPublicChannel* c = AddSampleChannel(48000, true);
  Open(okOwnDevice, "Null device");
  TStreamBuffer* b = DSStreamBuffer();
  ASSERT_NE(b, nullptr);
  auto playHalf = [] {
    const int32_t end = OutputEndPos + 256;
    AdvanceNullStreamClock(256);
    return WaitForOutput(end);
  };
  auto waitFor = [](auto done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  // A first note and its end fill the pools the second pass uses.
  for (int pass = 0; pass < 2; ++pass) {
    gAllocations = gFrees = 0;
    gArmed = pass == 1;
    for (int i = 0; i < 20 && b->IsPlaying(); ++i) ASSERT_TRUE(playHalf());
    ASSERT_TRUE(waitFor([] { return EngineResting(); }));
    QueueChannelNote(c, 1, 1, 1, 60, 1.0f);  // one tick long
    ASSERT_TRUE(waitFor([b] { return b->IsPlaying(); }));
    // The note sounds, ends, and the stream rests again.
    for (int i = 0; i < 40 && b->IsPlaying(); ++i) ASSERT_TRUE(playHalf());
    ASSERT_TRUE(waitFor([] { return EngineResting(); }));
    gArmed = false;
  }
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(gFrees.load(), 0);
}

}  // namespace
}  // namespace kw::test
