#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "audio/WAVSample.h"

namespace kw {
namespace {

TEST(WAVSamplePeaks, SelectorsOfAStereoSample) {
  TWAVSample s(2, kSampleInt16, 37, true);
  for (int f = 0; f < s.Length; ++f) {
    reinterpret_cast<int16_t*>(s.GetFramePtr(f))[0] = 32767;
    reinterpret_cast<int16_t*>(s.GetFramePtr(f))[1] = -32768;
  }
  struct Case {
    uint8_t selector;
    int16_t lo, hi;
  } cases[] = {{0, 16383, 16383}, {1, -16384, -16384}, {kPeakBothChannels, -16384, 16383}};
  for (const Case& c : cases) {
    int32_t pair = 0;
    s.GetBlockPeaks(0, s.Length, c.selector, pair);
    EXPECT_EQ(PeakPairMin(pair), c.lo) << int(c.selector);
    EXPECT_EQ(PeakPairMax(pair), c.hi) << int(c.selector);
  }
}

TEST(WAVSamplePeaks, FloatScaleAndMonoLanes) {
  TWAVSample s(1, kSampleFloat32, 5, true);
  auto* v = reinterpret_cast<float*>(s.Data);
  v[1] = 1.5f;   // lane 1 of a mono sample counts as well
  v[4] = -0.5f;  // the last single value
  int32_t pair = 0;
  s.GetBlockPeaks(0, 5, 0, pair);
  EXPECT_EQ(PeakPairMax(pair), 24576);
  EXPECT_EQ(PeakPairMin(pair), -8192);
}

TEST(WAVSamplePeaks, MergeTakesTheOuterValues) {
  int32_t acc = kEmptyPeakPair;
  MergePeakPair(acc, PackPeakPair(-5, 7));
  MergePeakPair(acc, PackPeakPair(-2, 9));
  EXPECT_EQ(PeakPairMin(acc), -5);
  EXPECT_EQ(PeakPairMax(acc), 9);
}

class MipMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(S.SetLength(100, true));
    for (int f = 0; f < S.Length; ++f) reinterpret_cast<int16_t*>(S.Data)[f] = static_cast<int16_t>(f * 10);
  }
  void Poke(int frame, int16_t value) { reinterpret_cast<int16_t*>(S.Data)[frame] = value; }
  TWAVSample S{1, kSampleInt16, 0, false};
};

TEST_F(MipMaps, LevelIsComputedOnceAndExtendedFromItsLastBlock) {
  TWAVMipMap* level = S.GetMipMap(16, 0);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->BlockCount, 7);
  EXPECT_EQ(level->Maxima[0], 150 >> 1);
  EXPECT_EQ(level->Maxima[6], 990 >> 1);  // the last block is partial (frames 96..99)

  // Frames changed behind the cache's back show which blocks get computed.
  Poke(0, 30000);
  EXPECT_EQ(S.GetMipMap(16, 0), level);
  EXPECT_EQ(level->Maxima[0], 75);  // not computed again

  // Append frames, keeping the peak levels: only block 6 and the new ones are computed.
  auto* grown = static_cast<int16_t*>(std::malloc(120 * 2));
  std::memcpy(grown, S.Data, 200);
  for (int f = 100; f < 120; ++f) grown[f] = 2000;
  grown[97] = -4000;
  std::free(S.Data);
  S.Data = reinterpret_cast<uint8_t*>(grown);
  S.Length = 120;
  S.InvalidateCache(true);
  level = S.GetMipMap(16, 0);
  EXPECT_EQ(level->BlockCount, 8);
  EXPECT_EQ(level->Maxima[0], 75);
  EXPECT_EQ(level->Minima[6], -2000);
  EXPECT_EQ(level->Maxima[7], 1000);

  S.InvalidateCache();
  EXPECT_TRUE(S.MipMaps.empty());
}

TEST_F(MipMaps, PeakRangeUsesWholeBlocksAndMeasuresEdges) {
  TWAVMipMap* level = S.GetMipMap(16, 0);
  Poke(40, 30000);  // inside block 2, hidden from the level

  int32_t acc = kEmptyPeakPair;
  S.GetPeakRange(35, 10, false, level, acc, 0);  // inside blocks 2: measured directly
  EXPECT_EQ(PeakPairMax(acc), 15000);

  acc = kEmptyPeakPair;
  S.GetPeakRange(30, 40, false, level, acc, 0);  // head 30..31, blocks 2..3, tail 64..69
  EXPECT_EQ(PeakPairMax(acc), 690 >> 1);
  EXPECT_EQ(PeakPairMin(acc), 300 >> 1);

  acc = kEmptyPeakPair;
  S.GetPeakRange(30, 40, true, level, acc, 0);  // blocks 1..4 whole
  EXPECT_EQ(PeakPairMin(acc), 160 >> 1);
  EXPECT_EQ(PeakPairMax(acc), 790 >> 1);

  acc = kEmptyPeakPair;
  S.GetPeakRange(90, 50, false, nullptr, acc, 0);  // cut at the end
  EXPECT_EQ(PeakPairMax(acc), 990 >> 1);
}

}  // namespace
}  // namespace kw
