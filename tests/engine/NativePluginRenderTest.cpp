// Native plugins rendered through the mixer as a song plays them: generators written in C
// from the public header alone (support/plugins/CVoices.c) and the probe plugin making host
// calls from inside its own rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "ProbePlugin.h"
#include "core/DebugLog.h"
#include "engine/OfflineRender.h"
#include "engine/PluginHolderFixture.h"
#include "engine/RenderFixture.h"
#include "engine/RenderSession.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"

namespace kw {
namespace {

class NativePluginRender : public test::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    SetTempo(120.0, false);  // one bar: 2 s
  }
  void TearDown() override {
    SongPlaylist->Clear();
    if (TNoteRecChannel* notes = PatternNoteChannel(1, false)) notes->Clear();
    RenderFixture::TearDown();
  }
  // A channel on mixer track `track` playing the generator `name` of the plugin folders.
  TPublicChannel* LoadGenerator(const std::string& library, const std::string& name, int32_t track = 1) {
    Folders.Install(library, "Generators", name);
    TPublicChannel* c = AddChannel(-1, 0);
    c->SetKind(ckPlugin, false);
    EXPECT_EQ(c->LoadPlugin(test::TPluginFolders::ID(name, pidNativeGenerator)), 0);
    c->Volume = 12800;
    c->MixerTrack = track;
    c->RecalcAll();
    return c;
  }
  // Four bars: four one-beat notes a bar for the channel on pattern 1, placed once.
  static void FourBarSong(TPublicChannel* c) {
    TNoteRecChannel* notes = PatternNoteChannel(1, false);
    notes->Clear();
    for (int32_t n = 0; n < 16; ++n)
      notes->AddNoteFields(n * TicksPerBeat, c->HolderID() + 0x4000, TicksPerBeat, 60 + n % 5, 0x00000078u | (64u << 16),
                           DefaultNoteBytes);
    UpdatePatternLength(1);
    SongPlaylist->Clear();
    TPLEvent item{};
    SongPlaylist->InitEvent(&item);
    item.SetId(static_cast<int32_t>(PatternItemRef(1)));
    item.Key = 199 - 1;
    item.Length = 4 * TicksPerBar;
    SongPlaylist->AddEvent(&item);
  }
  TRenderChoices Choices(const std::string& file, int32_t tailMode) const {
    TRenderChoices c = DefaultRenderChoices(Dir.File(file), 1);
    c.TailMode = tailMode;
    return c;
  }
  static int32_t BarFrames() { return static_cast<int32_t>(std::lround(TicksPerBar * SamplesPerTick)); }
  // The C generator's log: operation letter and handle.
  static std::vector<std::pair<char, intptr_t>> VoiceLog(const TDSPPlugin& holder) {
    using TLogFn = const intptr_t* (*)(int32_t*);
    auto fn = reinterpret_cast<TLogFn>(DynLibSymbol(holder.LibHandle, "KwVoiceLog"));
    std::vector<std::pair<char, intptr_t>> out;
    if (!fn) return out;
    int32_t n = 0;
    const intptr_t* log = fn(&n);
    for (int32_t i = 0; i < n; ++i) out.emplace_back(static_cast<char>(log[2 * i]), log[2 * i + 1]);
    return out;
  }
  // Renders one block on a thread of its own; false when it did not finish in time.
  static bool RenderOnThread(int32_t frames, std::chrono::milliseconds wait, std::thread& thread, std::atomic<bool>& done) {
    done = false;
    thread = std::thread([&done, frames] {
      Render(frames);
      done = true;
    });
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done;
  }

  test::TPluginFolders Folders;
  test::TTempDir Dir;
  test::TScriptedMsgBox Boxes;
};

TEST_F(NativePluginRender, PointerAndWideVoiceHandlesComeBackWholeAndEveryVoiceEndsWithTheSong) {
  for (const char* name : {"CVoicesPointer", "CVoicesWide"}) {
    SCOPED_TRACE(name);
    ChanList().Clear();
    TPublicChannel* c = LoadGenerator(std::string(name) + ".so", name);
    FourBarSong(c);
    // "Leave remainder": the render waits until every voice has ended.
    ASSERT_TRUE(RunRender(Choices(std::string(name) + ".wav", 1)));
    // Each start is followed, for its handle, by one release and one kill (a handle may be
    // given out again after its kill); no handle the plugin never gave.
    std::map<intptr_t, std::string> voices;
    int32_t starts = 0;
    for (const auto& [op, handle] : VoiceLog(*c)) {
      std::string& ops = voices[handle];
      ops += op;
      if (op == 'S') ++starts;
      EXPECT_EQ(ops.back(), "SRK"[(ops.size() - 1) % 3]) << std::hex << handle << " " << ops;
      EXPECT_GT(static_cast<uint64_t>(handle), 0xFFFFFFFFull) << "a handle that fits 32 bits proves nothing";
    }
    EXPECT_EQ(starts, 16);
    for (const auto& [handle, ops] : voices) EXPECT_EQ(ops.size() % 3, 0u) << std::hex << handle << " " << ops;
    // Ended at the song's end: four bars and the voices' short fade, well before any bound.
    EXPECT_GE(RenderedFrames, 4 * BarFrames());
    EXPECT_LE(RenderedFrames, 4 * BarFrames() + BarFrames() / 4);
  }
}

TEST_F(NativePluginRender, ALeftRemainderWhoseVoicesNeverEndStopsAtItsBoundAndSaysWhy) {
  // The C generator's endless voices keep sounding: the longest tail ends the render. The
  // probe's voices never end either but make no sound: the master's silence ends it.
  const struct {
    const char* Library;
    const char* Name;
    int32_t MaxTail;
    int32_t ExtraFrames;
    const char* Log;
  } cases[] = {{"CVoicesEndless.so", "CVoicesEndless", 1, 44100, "longest tail (1 s)"},
               {"Probe.so", "Probe", 30, static_cast<int32_t>(kSilentTailMs * 44100 / 1000), "master silent"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    ChanList().Clear();
    ClearDebugLog();
    TPublicChannel* c = LoadGenerator(k.Library, k.Name);
    FourBarSong(c);
    TRenderChoices choices = Choices(std::string(k.Name) + ".wav", 1);
    choices.MaxTailSeconds = k.MaxTail;
    ASSERT_TRUE(RunRender(choices));
    // The song to its end, then the bound; the song's end falls within a tick's sub-block.
    EXPECT_NEAR(RenderedFrames, 4 * BarFrames() + k.ExtraFrames, SamplesPerTick + 1);
    EXPECT_EQ(std::filesystem::file_size(Dir.File(std::string(k.Name) + ".wav")) > 4u * 4 * BarFrames(), true);
    const std::vector<std::string> log = DebugLogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(k.Log) != std::string::npos; }))
        << ::testing::PrintToString(log);
  }
}

TEST_F(NativePluginRender, TheLongestTailIsASettingOfThirtySecondsUnlessSet) {
  EXPECT_EQ(DefaultRenderChoices("a.wav", 0).MaxTailSeconds, 30);
}

// The probe asks for its target track's buffer from inside its RenderGenerator, adds 0.5 to
// its first value and leaves the lock again.
class ProbeTargetLock : public NativePluginRender {
 protected:
  void Script(TPublicChannel* c, int32_t offset) {
    Take = TarloTargetRequest{};
    Leave = TarloTargetRequest{};
    Leave.Flags = 1;
    const KwProbeStep steps[2] = {{37, 0, offset, reinterpret_cast<intptr_t>(&Take), 0, 0, {}},
                                  {37, 0, offset, reinterpret_cast<intptr_t>(&Leave), 0, 0, {}}};
    OnRender = reinterpret_cast<KwProbeOnRenderFn>(DynLibSymbol(c->LibHandle, "KwProbeOnRender"));
    ASSERT_NE(OnRender, nullptr);
    OnRender(steps, 2);
  }
  int32_t Renders() const { return OnRender(nullptr, -1); }
  TarloTargetRequest Take{}, Leave{};
  KwProbeOnRenderFn OnRender = nullptr;
};

TEST_F(ProbeTargetLock, AGeneratorTakingItsOwnTracksLockFromItsRenderCompletes) {
  TPublicChannel* c = LoadGenerator("Probe.so", "Probe", 5);
  Script(c, 0);
  std::thread thread;
  std::atomic<bool> done{false};
  if (!RenderOnThread(256, std::chrono::seconds(20), thread, done)) {
    std::fprintf(stderr, "the render waits for a lock its own thread holds\n");
    std::abort();  // the thread cannot be joined: end the test program here
  }
  thread.join();
  EXPECT_EQ(Take.Buffer, FXTracks[5].Buffer);
  // The script is reset once the steps ran: no steps on later renders.
  OnRender(nullptr, 0);
  EXPECT_GE(Renders(), 1);
  // Every lock was left: another thread takes the track at once.
  std::thread([] {
    EXPECT_TRUE(FXTracks[5].Lock.try_lock());
    FXTracks[5].Lock.unlock();
  }).join();
}

TEST_F(ProbeTargetLock, AnotherTracksGeneratorStillWaitsForTheTrackItAddsInto) {
  TPublicChannel* c = LoadGenerator("Probe.so", "Probe", 6);
  Script(c, -1);  // track 5
  // Track 5 is busy on another thread, as when its own generator renders there.
  std::atomic<bool> holding{false}, leave{false};
  std::thread holder([&] {
    std::lock_guard lock(FXTracks[5].Lock);
    holding = true;
    while (!leave) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread thread;
  std::atomic<bool> done{false};
  EXPECT_FALSE(RenderOnThread(256, std::chrono::milliseconds(300), thread, done)) << "the track's lock was not waited for";
  leave = true;
  holder.join();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!done) {
    std::fprintf(stderr, "the render never got the track\n");
    std::abort();
  }
  thread.join();
  EXPECT_EQ(Take.Buffer, FXTracks[5].Buffer);
}

}  // namespace
}  // namespace kw
