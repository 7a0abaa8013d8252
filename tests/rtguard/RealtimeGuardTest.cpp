// The real-time guard counts what the render path allocates and frees inside its real-time
// scopes, on the audio thread and on the thread bank's workers. The rich reference song, with
// one bus recording to disk, ten track volumes gliding and every meter read by a GUI thread, renders twice with threaded voices and mixing; the second pass,
// once every pool has reached its high-water mark, must allocate and free nothing. Under the address sanitizer, which owns
// the allocator, the counts come from its allocation hooks; otherwise operator new and
// delete, malloc and free are replaced. It counts the locks taken there as well, through its
// own pthread_mutex_lock in front of the system's: every mutex but the engine's named ones
// (mixer, song, song-clock, tempo-list and mixer-track locks, the background writer's) and
// those a plugin takes inside its own module.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "audio/SoundProcs.h"
#include "core/ParallelFileStream.h"
#include "core/RealtimeScope.h"
#include "audio/AudioMeter.h"
#include "core/UserQuestions.h"
#include "engine/ClipChannel.h"
#include "engine/EngineRest.h"
#include "engine/EngineServices.h"
#include "engine/MetronomeChannel.h"
#include "engine/MIDIImport.h"
#include "engine/MIDIThread.h"
#include "engine/MixThread.h"
#include "engine/MixerParams.h"
#include "engine/PLVoice.h"
#include "engine/PerformanceMode.h"
#include "engine/PluginScanner.h"
#include "engine/SongTransport.h"
#include "engine/TarloHost.h"
#include "engine/TrackRecording.h"
#include "engine/DelayCompensation.h"
#include "engine/WAVMonitor.h"
#include "engine/vst/VSTPlugin.h"
#include "platform/DynLib.h"
#include "engine/OutputFixture.h"
#include "engine/RenderFixture.h"
#include "midi/RemoteControlServices.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/LiveRec.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongReset.h"
#include "song/TimeMarkerChan.h"
#include "support/LayerUnits.h"
#include "support/LockWaitProbe.h"
#include "support/ReferenceSong.h"

#if defined(__SANITIZE_ADDRESS__) || defined(KW_ADDRESS_SANITIZER)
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
std::atomic<int64_t> gLocks{0};
// The engine's own locks, which the render path may take (set by the test).
std::atomic<bool (*)(const void*)> gEngineLock{nullptr};

inline void CountAllocation() {
  if (gArmed.load(std::memory_order_relaxed) && kw::RealtimeScopeDepth() > 0)
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  kw::test::ProbeAllocation();
}
inline void CountFree(void* p) {
  if (p && gArmed.load(std::memory_order_relaxed) && kw::RealtimeScopeDepth() > 0)
    gFrees.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// The locks the render path may take besides the engine's own (gEngineLock): those learnt
// while gLearning is set, as the test takes them outside the scopes (the background writer's,
// as it reserves a recording's blocks). A plugin's locks inside its own module are its own.
std::atomic<bool> gLearning{false};
std::atomic<const void*> gLearnt[8] = {};

bool Learnt(const void* m) {
  for (const auto& l : gLearnt)
    if (l.load(std::memory_order_relaxed) == m) return true;
  return false;
}

void Learn(const void* m) {
  if (Learnt(m)) return;
  for (auto& l : gLearnt) {
    const void* empty = nullptr;
    if (l.compare_exchange_strong(empty, m)) return;
  }
}

using kw::test::InThisProgram;

// Every lock the program takes passes here: the counts of the render scopes, and the probe
// of waits on the named locks (tests/support/LockWaitProbe.h).
kw::test::TProbedLock BeforeLock(pthread_mutex_t* m, const void* caller) {
  if (gLearning.load(std::memory_order_relaxed)) Learn(m);
  // A thread taking a recursive lock it holds already waits for nothing.
  if (gArmed.load(std::memory_order_relaxed) && kw::RealtimeScopeDepth() > 0 && m->__data.__owner != gettid() &&
      !Learnt(m) && InThisProgram(caller)) {
    const auto engineLock = gEngineLock.load(std::memory_order_relaxed);
    if (!engineLock || !engineLock(m)) gLocks.fetch_add(1, std::memory_order_relaxed);
  }
  return kw::test::ProbeBeforeLock(m, caller, &InThisProgram);
}

KW_PROBED_MUTEX_ROUTINES(BeforeLock)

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

// The engine's locks the render path may wait on: the mixer-track locks, the song lock, the
// song-clock and tempo-list locks (the mixer lock is held by the caller of every render here).
bool IsEngineLock(const void* m) {
  for (TFXTrack& t : FXTracks)
    if (t.Lock.native_handle() == m) return true;
  return SongLock().native_handle() == m || SongClockLock.native_handle() == m || TempoListLock.native_handle() == m;
}

class RealtimeGuard : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    gEngineLock = &IsEngineLock;
  }
  // A playlist item of a reference on a track.
  static void AddPlaylistItem(int32_t id, int32_t track, int32_t pos, int32_t length, int32_t group) {
    TPLEvent e{};
    SongPlaylist->InitEvent(&e);
    e.Pos = pos;
    e.SetId(id);
    e.Key = static_cast<int16_t>(199 - track);
    e.Length = length;
    e.Group = static_cast<decltype(e.Group)>(group);
    InitPLEventOffsets(&e);
    SongPlaylist->AddEvent(&e);
  }
  // Plays the song from its start twice, 40 blocks of 4096 frames a pass, counting only in
  // the second, when every pool has reached its high-water mark; onStart runs as each pass
  // begins to play.
  static void RenderTwoPasses(void (*onStart)() = nullptr, int32_t startTick = 0) {
    for (int pass = 0; pass < 2; ++pass) {
      BeginSongPlayback(startTick);
      PlayState = 1;
      if (onStart) onStart();
      gAllocations = gFrees = gLocks = 0;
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
  // Track delays on both sides of the gain: one at an insert's input, run by the render step
  // before the tracks, one after a bus's gain, in its own processing.
  SetTrackDelay(3, 7.5);
  SetTrackDelayPost(3, false);
  SetTrackDelay(10, 12);
  ASSERT_EQ(PreDelayTracks, std::vector<int32_t>{3});
  ASSERT_TRUE(FXTracks[10].DelayLine);
  // One bus records to disk in 32-bit float while the song plays.
  const std::string take =
      (std::filesystem::temp_directory_path() / ("kw-rtguard-" + std::to_string(getpid()) + ".wav")).string();
  FXTracks[9].RecFileName = take;
  ASSERT_TRUE(CreateTrackRecordingFile(9, 2));
  // The test renders far faster than real time: between two visits of the background writer
  // many seconds of audio arrive, so the blocks hold a whole pass, not a second.
  auto& recording = static_cast<TParallelFileStream&>(*FXTracks[9].RecStream);
  gLearning = true;  // the background writer's locks
  ASSERT_TRUE(recording.ReserveBuffers(size_t(48) * 4096 * 8));
  gLearning = false;
  TrackRecordingState = 2;
  {
    TMixerLockScope lock;
    RebuildMixerThreadingMap();
  }
  ASSERT_GT(WorkerRendererCount(), 0) << "the thread bank is missing";
  ASSERT_FALSE(MixerLayers.empty());
  // The mixer window shows every track's meter, as a scrolling waveform: the audio thread
  // feeds the meters and their rings, and a GUI thread reads them at 60 Hz meanwhile.
  SetMeterWindowShown(true);
  {
    TMixerLockScope lock;
    for (TFXTrack& t : FXTracks) SetAudioMeterHistory(t.Meter, 400);
  }
  std::atomic<bool> guiRuns{true};
  std::atomic<int64_t> guiReads{0};
  std::thread gui([&] {
    float levels[4];
    while (guiRuns.load()) {
      for (TFXTrack& t : FXTracks) {
        GetAudioMeterLevels(t.Meter, levels);
        const int32_t at = t.Meter.HistoryIndex.load(std::memory_order_acquire);
        const int32_t len = t.Meter.HistoryLength.load(std::memory_order_acquire);
        if (len > 0) levels[0] += t.Meter.History[size_t(at % len)].L.load(std::memory_order_relaxed);
      }
      ++guiReads;
      std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
  });
  // Voices seen, by channel and start frame, and the monophonic channel's held notes.
  std::set<std::pair<int32_t, int32_t>> starts;
  int32_t monoHeld = 0, maxVoices = 0;
  std::set<int32_t> volumes;  // of the channel the pattern automates
  // Ten mixer tracks' volumes glide, up in the first pass and down in the second: the render
  // step steps them once per tick and ends each on its target.
  auto glideID = [](int32_t track) { return kMixerIDBase + (track << 22) + 0x1FC0; };
  // Two of them play with the strips' stereo controls set (reversed polarity, swapped sides,
  // narrowed or widened): the gains they glide through take those into account.
  {
    TMixerLockScope lock;
    FXTracks[61].Polarity = FXTracks[61].SwapLR = 1;
    FXTracks[61].StereoSep = 32;
    FXTracks[62].StereoSep = -20;
  }
  UpdateTrackGainMatrix(61);
  UpdateTrackGainMatrix(62);
  for (int pass = 0; pass < 2; ++pass) {
    // The writer's visits are not timed with the passes: the first pass's audio goes to the
    // file now, so that the second pass finds an empty block that holds it whole.
    if (pass == 1) recording.FlushLocked();
    BeginSongPlayback(0);
    PlayState = 1;
    {
      TMixerLockScope lock;
      TSongLockScope song;
      for (int32_t t = 60; t < 70; ++t) SetSmoothedEventValue(glideID(t), pass ? 0 : 65536, t % 2 ? 469 : -512, 433);
    }
    gAllocations = gFrees = gLocks = 0;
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
  guiRuns = false;
  gui.join();
  EXPECT_GT(guiReads.load(), 0);
  SetMeterWindowShown(false);
  {
    TMixerLockScope lock;
    for (TFXTrack& t : FXTracks) SetAudioMeterHistory(t.Meter, 0);
  }
  {
    TMixerLockScope lock;
    FXTracks[61].Polarity = FXTracks[61].SwapLR = 0;
    FXTracks[61].StereoSep = FXTracks[62].StereoSep = 0;
  }
  UpdateTrackGainMatrix(61);
  UpdateTrackGainMatrix(62);
  TrackRecordingState = 0;
  const int64_t recorded = FXTracks[9].RecStream->Size();
  EXPECT_EQ(recording.DroppedBytes(), 0);  // the recording kept every frame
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
  EXPECT_EQ(gLocks.load(), 0);
  reinterpret_cast<void (*)(bool)>(DynLibSymbol(synthLib, "KwVstSetQuiet"))(false);
  DynLibFree(synthLib);
  hosted->UnloadPlugin();
  SetExtraVSTFolder("");
  if (ownHost) {
    delete PluginHost;
    PluginHost = nullptr;
  }
  // The guard itself works: an allocation and a lock inside a scope are seen, a track's lock
  // is not counted.
  gAllocations = gFrees = 0;
  gLocks = 0;
  gArmed = true;
  {
    KW_REALTIME_SCOPE();
    auto* p = new int(5);
    delete p;
    std::mutex other;
    other.lock();
    other.unlock();
    std::lock_guard track(FXTracks[3].Lock);
  }
  gArmed = false;
  EXPECT_EQ(gAllocations.load(), 1);
  EXPECT_EQ(gFrees.load(), 1);
  EXPECT_EQ(gLocks.load(), 1);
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
  auto item = [](int32_t id, int32_t track, int32_t pos, int32_t length) { AddPlaylistItem(id, track, pos, length, 0); };
  item(static_cast<int32_t>(PatternItemRef(1)), 0, 0, TicksPerBar);
  item(clip->HolderID() + 0x5000, 1, 48, TicksPerBar);
  item(automation->HolderID() + 0x5000, 2, 0, TicksPerBar);
  // A pattern instance (an older song's block, its key naming pattern 2) plays b's note too.
  PatternNoteChannel(2, false)->AddNoteFields(0, 0x4000 | (b->ListIndex() << 16), 24, 65, 0x00400078u, DefaultNoteBytes);
  UpdatePatternLength(2);
  {
    TPLEvent block{};
    SongPlaylist->InitEvent(&block);
    block.SetId(static_cast<int32_t>(kPatternBlockRef));
    block.Key = 999 - 2;
    block.Pos = TicksPerBar / 2;
    block.Length = TicksPerBar / 2;
    InitPLEventOffsets(&block);
    SongPlaylist->AddEvent(&block);
  }
  SongMode = 1;
  {
    TMixerLockScope lock;
    RebuildMixerThreadingMap();
  }
  PlayTruncatedNotesOnTransport = true;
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
  },
                  // Started inside the first beat: the notes crossing the start sound from it.
                  36);
  PlayTruncatedNotesOnTransport = false;
  OwnTransport = MetronomeOn = false;
  FreeMetronomeChannel();
  ProgramFolders.Program = savedProgram;
  EXPECT_EQ(TempoNudge, 1.0);  // the nudge ran out within the pass
  EXPECT_EQ(TransportFXFlags & tfTempoNudge, 0);
  EXPECT_EQ(MasterFadeFactor, 1.0f);  // and the fade ended
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(gFrees.load(), 0);
  EXPECT_EQ(gLocks.load(), 0);
  PatternTable[1].Notes.reset();
  PatternTable[2].Notes.reset();
  SongPlaylist->Clear();
  ResetRemoteLinks(1, false);
}

// Performance mode: clips launched live on three tracks move through their blocks, marching
// on one and at random on the others (any other block of the group, or any but the one
// playing), while the launches are recorded; the second pass allocates, frees and locks
// nothing.
TEST_F(RealtimeGuard, LiveLaunchedClipsMarchingAndRecordedAllocateNothing) {
  TPublicChannel* a = AddSampleChannel(20000, false);
  TPublicChannel* clip = AddAudioClipChannel(44100);
  a->RecalcAll();
  TNoteRecChannel* notes = PatternNoteChannel(1, false);
  notes->Clear();
  for (int32_t step = 0; step < 8; ++step)
    notes->AddNoteFields(step * TicksPerStep, 0x4000 | (a->ListIndex() << 16), 12, 60 + step, 0x00400078u, DefaultNoteBytes);
  UpdatePatternLength(1);
  SongPlaylist->Clear();
  auto item = [](int32_t id, int32_t track, int32_t pos, int32_t length) { AddPlaylistItem(id, track, pos, length, 1); };
  for (int32_t bar = 0; bar < 2; ++bar) {
    item(static_cast<int32_t>(PatternItemRef(1)), 1, bar * TicksPerBar, TicksPerBar / 2);
    item(clip->HolderID() + 0x5000, 2, bar * TicksPerBar, TicksPerBar / 2);
    item(clip->HolderID() + 0x5000, 3, bar * TicksPerBar, TicksPerBar / 4);
  }
  SongMarkers.clear();
  AddMarker(SongMarkers, 2 * TicksPerBar, "Start", kMarkerStart);
  SongMode = 1;
  PerformanceMode = true;
  RebuildLiveBlocks();
  const int32_t motions[] = {0, 2, 5, 6};  // march & wrap, random, exclusive random
  for (int32_t t : {1, 2, 3}) {
    PlaylistTrackTable[t].TriggerSync = 0;
    PlaylistTrackTable[t].Motion = motions[t];
  }
  RecordedPlaylist->Clear();
  RenderTwoPasses([] {
    PlaylistRecordFlags = 8;
    TriggerLiveClip(-1, 0, 3, -1);
  });
  const int32_t recorded = RecordedPlaylist->Count;
  PlaylistRecordFlags = 0;
  ClearPLVoices();
  EXPECT_GT(recorded, 4) << "the launched clips played on and were kept";
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(gFrees.load(), 0);
  EXPECT_EQ(gLocks.load(), 0);
  RecordedPlaylist->Clear();
  PerformanceMode = false;
  SongMarkers.clear();
  PatternTable[1].Notes.reset();
  SongPlaylist->Clear();
  RebuildLiveBlocks();
  ResetAllPlaylistTracks();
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

// The multi-channel driver's rest: the decision after a silent buffer, the buffers answered
// with silence while it rests, the wake by a queued note and the buffer rendered then allocate
// and free nothing, in the driver's callback and on the render thread.
TEST_F(RealtimeGuardRest, TheMultiChannelDriverRestsAndWakesWithoutAllocating) {
  TFakeDriverSetup setup;
  setup.OutputTypes = {stFloat32LSB, stFloat32LSB};
  TFakeDriverScope scope("Fake driver", setup);
  SlotSilenceLimit = 2 * 256;
  TPublicChannel* c = AddSampleChannel(48000, true);
  auto tick = [](TFakeDriver& d) {
    d.Tick();
    TMixerLockScope lock;
  };
  for (bool inCallback : {true, false}) {
    SCOPED_TRACE(inCallback ? "in the callback" : "on the render thread");
    OutputSettings.ASIOMixInBufferSwitch = inCallback;
    Open(okMultiChannel, "Fake driver");
    TFakeDriver* d = TFakeDriver::Last;
    ASSERT_NE(d, nullptr);
    // A first note and its end fill the pools the second pass uses.
    for (int pass = 0; pass < 2; ++pass) {
      gAllocations = gFrees = 0;
      gArmed = pass == 1;
      for (int i = 0; i < 40 && !EngineResting(); ++i) tick(*d);
      ASSERT_TRUE(EngineResting());
      for (int i = 0; i < 4; ++i) tick(*d);
      QueueChannelNote(c, 1, 1, 1, 60, 1.0f);  // one tick long
      EXPECT_FALSE(EngineResting());
      for (int i = 0; i < 40 && !EngineResting(); ++i) tick(*d);
      ASSERT_TRUE(EngineResting());
      gArmed = false;
    }
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(gFrees.load(), 0);
    CloseOutputDevice();
  }
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

// A disk that stalls: the writer thread's next file write, once Stall is set, waits until the
// test lets it go (ten seconds at most), then writes, or fails when Fail is set. In place for
// the object's lifetime.
struct TStallingDisk {
  explicit TStallingDisk(bool fail) {
    Stall = Stalled = Go = false;
    Fail = fail;
    SetStreamFileWriter(&Write);
  }
  ~TStallingDisk() {
    Stall = false;
    Go = true;
    SetStreamFileWriter(nullptr);
  }
  static inline std::atomic<bool> Stall{false}, Stalled{false}, Go{false}, Fail{false};
  static int64_t Write(TFileStream& file, const void* data, int64_t count) {
    if (Stall.exchange(false)) {
      Stalled = true;
      for (int i = 0; i < 1000 && !Go; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (Fail) return 0;
    }
    return file.TFileStream::Write(data, count);
  }
};

// The hint boxes asked for while in place.
struct TShownBoxes : TUserQuestions {
  TShownBoxes() : Previous(SetUserQuestions(this)) {}
  ~TShownBoxes() override { SetUserQuestions(Previous); }
  int32_t HintMessageBox(const std::string& text, uint32_t) override {
    Shown.push_back(text);
    return 1;
  }
  TUserQuestions* Previous;
  std::vector<std::string> Shown;
};

// While the disk stalls, a live recording plays on for three seconds: the audio thread's
// writes allocate nothing, what the second's block could not take is silence of the same
// length in the take, and stopping the recording names the take and the milliseconds lost.
// When the stalled write then fails the take keeps what reached the disk before it, and
// stopping says how much came after.
TEST_F(RealtimeGuard, ALiveRecordingOnAStallingDiskLosesAudioNotRealTime) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("kw-stall-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  struct TRemoved {
    std::string Folder;
    ~TRemoved() { std::filesystem::remove_all(Folder); }
  } removed{folder};  // also when a check ends the test early
  const int32_t track = 9;
  TPublicChannel* c = AddSampleChannel(44100, true);
  c->MixerTrack = track;
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the stalled write fails" : "the stalled write ends");
    const std::string take = folder + (fails ? "/failed.wav" : "/take.wav");
    FXTracks[track].Armed = 1;
    FXTracks[track].ArmedFileName = take;
    TrackRecordingState = 2;
    StartTrackRecordings();
    ASSERT_NE(FXTracks[track].RecStream, nullptr);
    BeginSongPlayback(0);
    PlayState = 1;
    ASSERT_NE(StartOpenVoice(c, 60), nullptr);
    for (int i = 0; i < 5; ++i) Render(4096);  // less than a block's second
    // On the disk before the stall: the header and these frames.
    static_cast<TParallelFileStream*>(FXTracks[track].RecStream.get())->FlushLocked();
    const int64_t onDisk = FXTracks[track].RecDataBytes;
    TStallingDisk disk(fails);
    TStallingDisk::Stall = true;
    Render(4096);  // the writer's next visit has audio to write, and stalls
    for (int i = 0; i < 500 && !TStallingDisk::Stalled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(TStallingDisk::Stalled) << "the writer thread never wrote";
    // The writer holds one block; the other takes a second of audio, the rest is lost.
    gAllocations = gFrees = 0;
    gArmed = true;
    for (int i = 0; i < 33; ++i) Render(4096);
    gArmed = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(gFrees.load(), 0);
    TStallingDisk::Go = true;
    {
      TMixerLockScope lock;
      PlayState = 0;
      FlushVoices();
    }
    TShownBoxes boxes;
    MergeRecordedEvents();  // the recording stops
    TrackRecordingState = 0;
    FXTracks[track].Armed = 0;
    FXTracks[track].ArmedFileName.clear();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    TMemoryStream file;
    ASSERT_TRUE(file.LoadFromFile(take));
    ASSERT_GT(file.Size(), 44);
    uint32_t dataBytes;
    std::memcpy(&dataBytes, file.Memory() + 40, 4);
    if (fails) {
      EXPECT_EQ(dataBytes, onDisk);
      const int64_t ms = ((FXTracks[track].RecDataBytes - onDisk) / 8 * 1000 + 44099) / 44100;
      EXPECT_EQ(boxes.Shown[0], "Warning|Stream write error: the last " + std::to_string(ms) +
                                    " ms of the recording could not be written and are lost (" + take + ")");
      continue;
    }
    // The take keeps its length; the stretch lost is silence, as long as the message says.
    EXPECT_EQ(dataBytes, uint32_t(39) * 4096 * 8);
    const float* samples = reinterpret_cast<const float*>(file.Memory() + 44);
    int64_t run = 0, silence = 0;
    for (uint32_t f = 0; f < dataBytes / 8; ++f) {
      run = samples[2 * f] == 0 && samples[2 * f + 1] == 0 ? run + 1 : 0;
      silence = std::max(silence, run);
    }
    EXPECT_GT(silence, 44100);
    const int64_t ms = (silence * 1000 + 44099) / 44100;
    EXPECT_EQ(boxes.Shown[0], "Warning|Stream write error: the disk did not keep up and " + std::to_string(ms) +
                                  " ms of the recording were replaced by silence (" + take + ")");
  }
}

// The program's "MIDI out" plugin plays a channel's notes, sending each note on and off and its
// program automation through the MIDI thread's queue, while a disk recording drops the
// device's round trip from its start (the recording latency, which the start of each pass
// sets again): the second pass allocates, frees and locks nothing.
TEST_F(RealtimeGuard, TheMIDIOutPluginAndARecordingsLatencyOffsetAllocateNothing) {
  const bool ownHost = !PluginHost;
  if (ownHost) PluginHost = new TTarloHost();
  const std::string savedProgram = ProgramFolders.Program;
  ProgramFolders.Program = KW_PROGRAM_DIR "/";
  TPublicChannel* out = AddChannel(-1, 0);
  TPluginID id;
  id.Name = kMIDIOutPluginName;
  id.Kind = pidNativeGenerator;
  ASSERT_EQ(out->LoadPlugin(id), 0);
  ASSERT_TRUE(IsMIDIOutChannel(out));
  out->Plugin->Dispatch(16, 0, 3);
  TNoteRecChannel* notes = PatternNoteChannel(1, false);
  notes->Clear();
  for (int32_t step = 0; step < 16; ++step)
    notes->AddNoteFields(step * TicksPerStep, 0x4000 | (out->ListIndex() << 16), 12, 48 + step, 0x00400078u,
                         DefaultNoteBytes);
  // The program changes on every beat.
  for (int32_t beat = 0; beat < 4; ++beat) PatternCtrlChannel(1, false)->AddValue(beat * TicksPerBeat, out->ParamEventIDBase(), beat + 1);
  UpdatePatternLength(1);
  SongMode = 0;
  StartMIDIThread();
  // Insert 7 records what a sampler channel plays into it; its take starts after the round
  // trip of the device.
  TPublicChannel* sampler = AddSampleChannel(44100, true);
  sampler->MixerTrack = 7;
  notes->AddNoteFields(0, 0x4000 | (sampler->ListIndex() << 16), TicksPerBar, 60, 0x00400078u, DefaultNoteBytes);
  const std::string take =
      (std::filesystem::temp_directory_path() / ("kw-rtguard-latency-" + std::to_string(getpid()) + ".wav")).string();
  FXTracks[7].RecFileName = take;
  ASSERT_TRUE(CreateTrackRecordingFile(7, 2));
  auto& recording = static_cast<TParallelFileStream&>(*FXTracks[7].RecStream);
  gLearning = true;  // the background writer's locks
  ASSERT_TRUE(recording.ReserveBuffers(size_t(48) * 4096 * 8));
  gLearning = false;
  TrackRecordingState = 2;
  {
    TMixerLockScope lock;
    RebuildInputRoutingMap();
    RebuildMixerThreadingMap();
  }
  RenderTwoPasses([] {
    // Each pass is a recording pass of its own (the pattern's loop ends one).
    TMixerLockScope lock;
    TrackRecordingState = 2;
    FXTracks[7].RecSkip = 3 * 4096 + 100;
    FXTracks[7].RecStartPos = -1;
  });
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(gFrees.load(), 0);
  EXPECT_EQ(gLocks.load(), 0);
  EXPECT_EQ(FXTracks[7].RecSkip, 0) << "the offset was dropped within the pass";
  TrackRecordingState = 0;
  CloseTrackRecordingData(7, true);
  StopMIDIThread();
  DeleteChannel(out->Index);
  ProgramFolders.Program = savedProgram;
  if (ownHost) {
    delete PluginHost;
    PluginHost = nullptr;
  }
  PatternTable[1].Notes.reset();
  PatternTable[1].Ctrl.reset();
}

}  // namespace
}  // namespace kw::test
