// Plugin code may leave another floating-point state behind; the engine loads its own again
// after each plugin call it makes on the audio thread.
#include <gtest/gtest.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define KW_TEST_SSE 1
#endif

#include "core/SysTools.h"
#include "engine/ExPlugin.h"
#include "engine/RenderFixture.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"

namespace kw::test {
namespace {

// Leaves rounding toward zero with denormals kept behind, as careless plugin code may.
void SpoilFloatState() {
#if defined(KW_TEST_SSE)
  _mm_setcsr((_mm_getcsr() & ~0x8040u) | 0x6000u);
#endif
}

// A voice plugin whose every call spoils the state; it counts its calls.
class TSpoilingPlugin : public TVoiceLogPlugin {
 public:
  int32_t ParamCount() const override { return 1; }
  int32_t ProcessParam(int32_t, int32_t v, uint32_t) override {
    ++Params;
    SpoilFloatState();
    return v;
  }
  bool HasVoiceInterface() const override { return true; }
  intptr_t TriggerVoice(const float params[5], int32_t id) override {
    SpoilFloatState();
    return TVoiceLogPlugin::TriggerVoice(params, id);
  }
  void ReleaseVoice(intptr_t h) override {
    SpoilFloatState();
    TVoiceLogPlugin::ReleaseVoice(h);
  }
  void KillVoice(intptr_t) override {
    ++Kills;
    SpoilFloatState();
  }
  int32_t RenderVoice(intptr_t, float* out, int32_t frames) override {
    std::fill(out, out + 2 * frames, 0.0f);
    return frames;
  }
  void Tick() override {
    ++Ticks;
    SpoilFloatState();
  }
  int32_t Params = 0, Kills = 0, Ticks = 0;
};

class PluginFloatState : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
#if !defined(KW_TEST_SSE)
    GTEST_SKIP() << "no SSE control word";
#endif
    Channel = AddPluginChannel(Plugin);
    Restore();
  }
  void TearDown() override {
    TickHolders.clear();
    ResetPattern(1);
    SongPlaylist->Clear();
    RenderFixture::TearDown();
    Restore();
  }
  static void Restore() {
    ResetFPU();
    SetSSEFlushToZero();
  }
  // The control bits (the low six bits are the sticky exception flags).
  static bool StateIsTheEngines() { return (CurrentSSEControlWord() & ~0x3F) == (SSEDefaultControlWord() & ~0x3F); }
  TSpoilingPlugin* Plugin = nullptr;
  TPublicChannel* Channel = nullptr;
};

TEST_F(PluginFloatState, EachAudioThreadPluginCallLeavesTheEnginesStateLoaded) {
  // Voice start, release and kill.
  TMixVoice* v = StartOpenVoice(Channel, 60);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(Plugin->Triggers.size(), 1u);
  EXPECT_TRUE(StateIsTheEngines()) << "voice start";
  {
    TMixerLockScope lock;
    ReleaseVoice(v);
  }
  ASSERT_EQ(Plugin->Released.size(), 1u);
  EXPECT_TRUE(StateIsTheEngines()) << "release";
  {
    TMixerLockScope lock;
    FlushVoices();  // the plugin's voice ends with the engine's
  }
  ASSERT_EQ(Plugin->Kills, 1);
  EXPECT_TRUE(StateIsTheEngines()) << "kill";

  // The tick call of a plugin that asked for ticks.
  TickHolders.push_back(Plugin);
  RenderThroughNextTick();
  ASSERT_GE(Plugin->Ticks, 1);
  EXPECT_TRUE(StateIsTheEngines()) << "tick";
  TickHolders.clear();

  // A parameter value that the song's automation plays.
  TCtrlRecChannel* ctrl = PatternCtrlChannel(1, false);
  ctrl->AddValue(0, Channel->ParamEventIDBase(), 1 << 15);
  UpdatePatternLength(1);
  SongPlaylist->Clear();
  TPLEvent item{};
  SongPlaylist->InitEvent(&item);
  item.Pos = 0;
  item.SetId(static_cast<int32_t>(PatternItemRef(1)));
  item.Key = 199 - 1;
  item.Length = TicksPerBar;
  SongPlaylist->AddEvent(&item);
  BeginSongPlayback(0);
  PlayState = 1;
  const int32_t before = Plugin->Params;
  for (int i = 0; i < 3; ++i) RenderThroughNextTick();
  ASSERT_GT(Plugin->Params, before);
  EXPECT_TRUE(StateIsTheEngines()) << "automation";
  PlayState = 0;
}

}  // namespace
}  // namespace kw::test
