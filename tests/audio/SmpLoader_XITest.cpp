// Extended instrument files: delta-coded 8-bit and 16-bit data, the loop in frames, lengths
// held to the file, and files that are not instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "LoaderTestSupport.h"
#include "audio/SmpLoader_XI.h"
#include "audio/WAVSample.h"

namespace kw {
namespace {

// Builds an instrument image: a 298-byte file header, one 40-byte header per sample, then the
// data. Lengths and loop positions are given in bytes, so 16-bit data counts two per frame. The
// fields are copied in host order, which fits the file's layout on a little-endian machine.
std::vector<uint8_t> XIFile(int32_t bytes, int32_t loopStart, int32_t loopLength, uint8_t type,
                            const std::vector<uint8_t>& data, uint16_t samples = 1) {
  // A count of 0 still gets room for one sample header, because the copies below write into it
  // regardless.
  std::vector<uint8_t> f(298 + 40 * std::max<uint16_t>(samples, 1), 0);
  std::memcpy(f.data(), "Extended Instrument:", 20);
  f[296] = static_cast<uint8_t>(samples);
  std::memcpy(&f[298], &bytes, 4);
  std::memcpy(&f[302], &loopStart, 4);
  std::memcpy(&f[306], &loopLength, 4);
  f[312] = type;
  std::memcpy(&f[316], "Piano  ", 7);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

class XILoader : public ::testing::Test {
 protected:
  int Load(const std::vector<uint8_t>& bytes) {
    test::WriteFile(Name, bytes);
    return LoadXIFile(Name, Sample);
  }
  // Dir has to be declared before Name, since members are initialized in that order and Name is
  // built from Dir.
  test::TTempDir Dir;
  std::string Name = Dir.File("x.xi");
  TWAVSample Sample;
};

TEST_F(XILoader, EightBitDeltasBecomeSixteenBitStereoFrames) {
  // The running sums of 1, 1, -2 are 1, 2, 0; times 256 they become the 16-bit values 256, 512, 0.
  ASSERT_EQ(Load(XIFile(3, 0, 0, 0, {1, 1, static_cast<uint8_t>(-2)})), kXIOk);
  ASSERT_EQ(Sample.Length, 3);
  EXPECT_EQ(Sample.Channels, 2);
  EXPECT_EQ(Sample.SampleRate, 44100);
  const int16_t* v = reinterpret_cast<int16_t*>(Sample.Data);
  const int16_t expected[] = {256, 512, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v[2 * i], expected[i]);
    EXPECT_EQ(v[2 * i + 1], expected[i]);
  }
  EXPECT_EQ(XISampleName, "Piano");
  EXPECT_EQ(Sample.FileName, Name);
}

TEST_F(XILoader, SixteenBitLengthAndLoopCountFrames) {
  std::vector<uint8_t> data(2000, 0);
  data[0] = 0x34, data[1] = 0x12;  // first delta 0x1234, then zero deltas
  // At two bytes a frame the loop starts at 200 / 2 = 100 and ends at 100 + 400 / 2 - 1 = 299.
  ASSERT_EQ(Load(XIFile(2000, 200, 400, 0x11, data)), kXIOk);
  EXPECT_EQ(Sample.Length, 1000);
  EXPECT_EQ(Sample.Loop.RegionStart, 100);
  EXPECT_EQ(Sample.Loop.RegionEnd, 299);
  EXPECT_EQ(XISampleType, 0x11);
  // Index 1998 is the left value of frame 999: with zero deltas the first sum has to last to the
  // end.
  EXPECT_EQ(reinterpret_cast<int16_t*>(Sample.Data)[1998], 0x1234);
}

TEST_F(XILoader, LengthsAreHeldToTheFileAndUnusableLoopsCleared) {
  ASSERT_EQ(Load(XIFile(100000, 0, 0, 0, {5, 5, 5, 5})), kXIOk);
  EXPECT_EQ(Sample.Length, 4);
  ASSERT_EQ(Load(XIFile(4, 3, 10, 2, {1, 1, 1, 1})), kXIOk);  // loop 3..3 after clamping
  // A negative start is how a sample says it has no loop.
  EXPECT_LT(Sample.Loop.RegionStart, 0);
  EXPECT_EQ(XISampleType & 3, 0);
}

TEST_F(XILoader, OtherFilesAreRefused) {
  Sample.SetLength(5, true);
  std::vector<uint8_t> wrong = XIFile(3, 0, 0, 0, {1, 2, 3});
  wrong[0] = 'e';
  EXPECT_EQ(Load(wrong), kXINotInstrument);
  EXPECT_EQ(Sample.Length, 5);  // an other file leaves the sample alone
  // A signature alone is not enough: an instrument with a sample count of 0 is refused too.
  EXPECT_EQ(Load(XIFile(3, 0, 0, 0, {1, 2, 3}, 0)), kXINotInstrument);
  EXPECT_EQ(Load({'E', 'x'}), kXINotInstrument);
  EXPECT_EQ(LoadXIFile(Dir.File("missing.xi"), Sample), kXICannotOpen);
}

}  // namespace
}  // namespace kw
