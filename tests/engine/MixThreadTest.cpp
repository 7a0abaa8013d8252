// The render path on its own: this program links the model and the layers below it, and no
// window code.
#include "engine/MixThread.h"

#include <gtest/gtest.h>

#include "core/EngineLocks.h"
#include "engine/FXTrack.h"
#include "engine/MixerProcess.h"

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

}  // namespace
}  // namespace kw
