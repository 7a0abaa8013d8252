/*
 * Checks a stereo float delay line that works in place: each block goes in through Process and
 * comes back holding the input from GetLength frames earlier. The line's contents carry over
 * between calls, so the expected values depend on all the blocks since the last SetLength or
 * Clear.
 */
#include "audio/DSP_Delay.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

// Frames (v, -v) so that both channels are checked.
std::vector<float> Frames(std::initializer_list<float> values) {
  std::vector<float> out;
  for (float v : values) {
    out.push_back(v);
    out.push_back(-v);
  }
  return out;
}

TEST(DelayLine, DelaysByItsLengthAcrossBlocks) {
  TBasicDelay_32FS line;
  line.SetLength(3);
  EXPECT_EQ(line.GetLength(), 3);

  std::vector<float> block = Frames({1, 2, 3, 4, 5});
  line.Process(block.data(), 5);
  EXPECT_EQ(block, Frames({0, 0, 0, 1, 2}));

  // The line keeps the latest input for the next block, also when a block wraps it.
  std::vector<float> next = Frames({6, 7});
  line.Process(next.data(), 2);
  EXPECT_EQ(next, Frames({3, 4}));
  next = Frames({8, 9, 10, 11});
  line.Process(next.data(), 4);
  EXPECT_EQ(next, Frames({5, 6, 7, 8}));

  // The line still holds 9, 10 and 11 here; without the clearing, the next frame out would be 9.
  line.Clear();
  next = Frames({1});
  line.Process(next.data(), 1);
  EXPECT_EQ(next, Frames({0}));
}

TEST(DelayLine, EmptyOrNegativeLengthLeavesTheBufferAlone) {
  // A negative length is taken as 0, and Process and Clear must work with no stored frames.
  for (int32_t length : {0, -4}) {
    TBasicDelay_32FS line;
    line.SetLength(length);
    EXPECT_EQ(line.GetLength(), 0);
    std::vector<float> block = Frames({1, 2});
    line.Process(block.data(), 2);
    EXPECT_EQ(block, Frames({1, 2}));
    line.Clear();
  }
}

TEST(DelayLine, SetLengthStartsAgainFromSilence) {
  TBasicDelay_32FS line;
  line.SetLength(2);
  std::vector<float> block = Frames({1, 2, 3});
  line.Process(block.data(), 3);
  // The line held 2 and 3. Even a shorter length drops them, so the first frame out is 0 and not
  // 3.
  line.SetLength(1);
  block = Frames({4, 5});
  line.Process(block.data(), 2);
  EXPECT_EQ(block, Frames({0, 4}));
}

}  // namespace
}  // namespace kw
