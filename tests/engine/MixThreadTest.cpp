// The render path on its own: this program links the model and the layers below it, and no
// window code.
#include "engine/MixThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/EngineLocks.h"
#include "engine/FXTrack.h"
#include "engine/MixerProcess.h"
#include "song/SongClock.h"

namespace kw {
namespace {

TEST(MixThread, RenderingBlocksWithoutAnyWindowAdvancesThePositionAndLeavesTheMasterSilent) {
  EngineBlockFrames = 256;
  CreateMixingEngine();
  ASSERT_TRUE(MixingEngineExists());
  ASSERT_GE(MasterBufferFrames(), 256);
  const int32_t start = SampleCounter;
  {
    TMixerLockScope lock;
    for (int block = 1; block <= 4; ++block) RenderSongBlock(start + block * EngineBlockFrames);
  }
  EXPECT_EQ(SampleCounter, start + 4 * 256);
  for (int i = 0; i < 512; ++i) EXPECT_EQ(FXTracks[0].Buffer[i], 0.0f);
  FreeMixingEngine();
  EXPECT_FALSE(MixingEngineExists());
  EXPECT_EQ(FXTracks[0].Buffer, nullptr);
}

// The engine made again where an earlier render left the position (the count also about to
// wrap) takes its ticks at the tempo's pace from there, not every tick since 0 at once.
TEST(MixThread, AnEngineMadeAtALaterPositionTakesItsTicksAtTheTemposPace) {
  EngineBlockFrames = 256;
  ASSERT_GT(SamplesPerTick, 0);
  const struct {
    const char* What;
    int32_t Position;
  } cases[] = {
      {"a first start", 0},
      {"after a render", 88659},
      {"with the count about to wrap", std::numeric_limits<int32_t>::max() - 1000},
  };
  constexpr int32_t kBlocks = 16;
  for (const auto& c : cases) {
    SampleCounter = c.Position;
    CreateMixingEngine();
    const int32_t before = EngineTick;
    {
      TMixerLockScope lock;
      for (int32_t block = 1; block <= kBlocks; ++block)
        RenderSongBlock(static_cast<int32_t>(static_cast<uint32_t>(c.Position) + uint32_t(block * EngineBlockFrames)));
    }
    EXPECT_NEAR(EngineTick - before, kBlocks * EngineBlockFrames / SamplesPerTick, 1.0) << c.What;
    FreeMixingEngine();
  }
}

}  // namespace
}  // namespace kw
