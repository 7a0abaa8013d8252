// The render path on its own: this program links the model and the layers below it, and no
// window code.
#include "engine/MixThread.h"

#include <gtest/gtest.h>

#include "core/EngineLocks.h"
#include "engine/FXTrack.h"

namespace kw {
namespace {

TEST(MixThread, RenderingBlocksWithoutAnyWindowAdvancesThePositionAndLeavesTheMasterSilent) {
  EngineBlockFrames = 256;
  CreateMixingEngine();
  ASSERT_TRUE(MixingEngineExists());
  ASSERT_EQ(FXTracks[0].Buffer.size(), 512u);
  const int32_t start = SampleCounter;
  {
    TMixerLockScope lock;
    for (int block = 1; block <= 4; ++block) RenderSongBlock(start + block * EngineBlockFrames);
  }
  EXPECT_EQ(SampleCounter, start + 4 * 256);
  for (float v : FXTracks[0].Buffer) EXPECT_EQ(v, 0.0f);
  FreeMixingEngine();
  EXPECT_FALSE(MixingEngineExists());
  EXPECT_TRUE(FXTracks[0].Buffer.empty());
}

}  // namespace
}  // namespace kw
