// Plugins in the render step: whole generators, smart disable, threading of effect slots.
#include <cmath>

#include "engine/PluginHolderFixture.h"
#include "engine/RenderFixture.h"

namespace kw {
namespace {

using KwTestRenderedFn = int32_t (*)();

// Fixture for tests that load real plugin libraries into channels and mixer slots. Both live in
// global lists that outlast a test, so TearDown empties them before the base fixture's own
// teardown.
class PluginProcessing : public test::RenderFixture, public test::TPluginFolders {
 protected:
  void TearDown() override {
    ChanList().Clear();
    for (TFXTrack& t : FXTracks)
      for (TPluginRack& s : t.Slots) s.UnloadPlugin();
    // A failed ASSERT in the unthreaded pass leaves the test with this still false, so it is set
    // back here.
    MultithreadedGenerators = true;
    RenderFixture::TearDown();
  }

  TPublicChannel* Generator(const std::string& name, int32_t track) {
    Install(name + ".so", "Generators", name);
    TPublicChannel* c = AddChannel(-1, 0);
    c->SetKind(ckPlugin, false);
    c->MixerTrack = track;
    // EXPECT, because ASSERT cannot be used in a function that returns a value; callers check
    // IsLoaded themselves where it matters.
    EXPECT_EQ(c->LoadPlugin(ID(name)), 0);
    return c;
  }
  // Asks the plugin's own library for its frame count; -1 means the symbol is absent, which no
  // expected count matches.
  static int32_t RenderedFrames(const TDSPPlugin& holder) {
    auto fn = reinterpret_cast<KwTestRenderedFn>(DynLibSymbol(holder.LibHandle, "KwTestRenderedFrames"));
    return fn ? fn() : -1;
  }
  static double Energy() {
    double e = 0;
    for (float v : Out) e += v * v;
    return e;
  }
};

TEST_F(PluginProcessing, TheSineGeneratorAddsIntoItsTrack) {
  for (bool threads : {false, true}) {
    MultithreadedGenerators = threads;
    TPublicChannel* c = Generator("Sine", 3);
    ASSERT_TRUE(c->IsLoaded());
    EXPECT_EQ(c->PlainGenerator, 1);
    EXPECT_EQ(c->CanThread, 1);  // the plugin asked for it (message 33)
    EXPECT_EQ(c->Threaded, threads ? 1 : 0);
    const bool plain = std::find(PlainGenerators.begin(), PlainGenerators.end(), c) != PlainGenerators.end();
    const bool threaded = std::find(ThreadedGenerators.begin(), ThreadedGenerators.end(), c) != ThreadedGenerators.end();
    EXPECT_EQ(plain, !threads);
    EXPECT_EQ(threaded, threads);
    Render(4096);
    EXPECT_GT(Energy(), 1.0) << threads;
    // Both passes expect 4096, so the count must not carry over from the plugin loaded in the pass
    // before.
    EXPECT_EQ(RenderedFrames(*c), 4096);
    // Straight into its track's input buffer, which is then active.
    std::vector<float> input(2 * 64, 0.0f);
    // The track borrows a local buffer of 64 stereo frames. BlockFrames must match that size, and
    // the saved pointer goes back before the vector dies.
    float* saved = FXTracks[3].Buffer;
    FXTracks[3].Buffer = input.data();
    // Cleared so that the 2 checked below can only come from this call.
    FXTracks[3].Activity = 0;
    BlockFrames = 64;
    TExPlugin::RenderGenerator(c, !threads);
    FXTracks[3].Buffer = saved;
    EXPECT_EQ(FXTracks[3].Activity, 2);
    EXPECT_NE(input[2 * 10], 0.0f);
    ChanList().Clear();
    EXPECT_TRUE(PlainGenerators.empty());
    EXPECT_TRUE(ThreadedGenerators.empty());
  }
}

TEST_F(PluginProcessing, ASmartDisabledGeneratorStopsAfterFourSecondsOfSilence) {
  SetTempo(87.5, false);  // 315 frames a tick: sub-blocks end on whole ticks
  SmartDisableOption = true;
  TPublicChannel* c = Generator("Silent", 2);
  c->SetSmartDisable(true);
  ASSERT_EQ(c->SmartDisableOn, 1);
  c->SilenceCount = 0;  // as a note would
  // 80 renders make 252000 frames, but the plugin is called for just the first 56: 56 * 3150 =
  // 176400, four seconds at 44100 Hz.
  for (int i = 0; i < 80; ++i) Render(3150);
  EXPECT_EQ(RenderedFrames(*c), 176400);
  EXPECT_GE(c->SilenceCount, SilenceLimit());
  // A note wakes it.
  c->SilenceCount = 0;
  Render(3150);
  EXPECT_EQ(RenderedFrames(*c), 176400 + 3150);
  // Without the option smart disable does not apply.
  SmartDisableOption = false;
  c->SetSmartDisable(true);
  EXPECT_EQ(c->SmartDisableOn, 0);
  SmartDisableOption = true;
}

TEST_F(PluginProcessing, AnEffectSlotThreadsByTheMixerSetting) {
  Install("Gain.so", "Effects", "Gain");
  TPluginRack* slot = MixerSlot(5, 0);
  ThreadedMixing = false;
  ASSERT_EQ(slot->LoadPlugin(ID("Gain")), 0);
  EXPECT_EQ(slot->CanThread, 0);
  EXPECT_EQ(slot->Threaded, 1);  // one thread mixes: no track lock needed
  ThreadedMixing = true;
  // The request is refused while CanThread is 0; SetCanThread below then raises Threaded without a
  // second request.
  slot->SetThreaded(true);
  EXPECT_EQ(slot->Threaded, 0);
  slot->SetCanThread(true);
  EXPECT_EQ(slot->Threaded, 1);
  EXPECT_TRUE(slot->CanRunThreaded());
  // TearDown does not reset this setting, so the test does.
  ThreadedMixing = false;
}

}  // namespace
}  // namespace kw
