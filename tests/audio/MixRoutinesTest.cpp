/*
 * Checks the mixing routines against formulas and hand-worked values. The routines that come in
 * several forms are reached through tables from MixRoutinesFor, which picks a set by processor
 * feature bits, with 0 giving the plain one. EntryCases pairs calls of such a table with a formula
 * in double, and the first test runs each pair on random blocks through a plain and a vector
 * table. The later tests use small literal buffers, where the expected numbers can be followed by
 * hand, and also cover the free functions for clipping, conversion, layout and peaks. The last one
 * compares the global table with a freshly chosen one.
 */
#include "audio/MixRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/SysTools.h"

namespace kw {
namespace {

// Feature constants are bit positions, so each is shifted into a mask before it is passed to
// MixRoutinesFor.
const uint32_t kVectorFeatures = (1u << cfSSE) | (1u << cfSSE2);

// The caller's seed fixes the sequence, so a failing block comes out the same on the next run.
std::vector<float> RandomFloats(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1, 1);
  std::vector<float> v(n);
  for (float& x : v) x = dist(gen);
  return v;
}

// Compares bytes because float equality would reject a NaN that was kept and accept a -0.0 that
// had turned into 0.0.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 4) == 0;
}

// One call of a table entry over (src, dst, frames), in place when src is null.
using TCall = std::function<int32_t(const TMixRoutines&, const float* src, float* dst, int32_t n)>;

// The call returns 0 when the routine reported what was expected; entries for routines that return
// nothing simply return 0. The formula gets the buffers as they were before the call.
struct TEntryCase {
  const char* name;
  int srcPerFrame, dstPerFrame;  // floats per frame
  TCall call;
  // The expected value of dst float j of frame i from src and the old dst (frame i counted
  // from 0), computed in double.
  std::function<double(const float* src, const float* dst, int32_t i, int c)> expect;
};

// The lambdas capture the gains and matrices by value, because they are used after this function
// has returned.
std::vector<TEntryCase> EntryCases() {
  const float gl = 0.75f, gr = -0.5f, sl = 0.001f, sr = -0.002f;
  const TStereoMatrix full = {0.9f, 0.8f, 0.3f, -0.2f, 0, 0, 0, 0};
  const TStereoMatrix ramp = {0.9f, 0.8f, 0.3f, -0.2f, 0.001f, -0.001f, 0.002f, 0.0005f};
  // A ramped coefficient at frame i is its start plus i steps, so frame 0 has the start value
  // itself. RL carries the right input into the left output, and LR the left input into the right.
  auto matrixOut = [](const TStereoMatrix& m, const float* s, int32_t i, int c) {
    const double ll = m.LL + double(m.StepLL) * i, rr = m.RR + double(m.StepRR) * i;
    const double rl = m.RL + double(m.StepRL) * i, lr = m.LR + double(m.StepLR) * i;
    const double l = s[2 * i], r = s[2 * i + 1];
    return c == 0 ? ll * l + rl * r : lr * l + rr * r;
  };
  // The matrix routines return 1 when any step makes the call a ramp and 0 otherwise. The ramped
  // entries therefore subtract 1, so that the test can expect 0 from each entry.
  return {
      {"AddStereo", 2, 2, [=](auto& r, auto s, auto d, auto n) { r.AddStereo(s, d, n, gl, gr); return 0; },
       [=](auto s, auto d, auto i, int c) { return d[2 * i + c] + s[2 * i + c] * double(c ? gr : gl); }},
      {"AddStereoRamp", 2, 2,
       [=](auto& r, auto s, auto d, auto n) { r.AddStereoRamp(s, d, n, gl, gr, sl, sr); return 0; },
       [=](auto s, auto d, auto i, int c) {
         // Each side has its own ramp. In the longest block, at frame 256, the left gain is 0.75 +
         // 0.256 = 1.006 and the right one is -0.5 - 0.512 = -1.012.
         return d[2 * i + c] + s[2 * i + c] * (c ? gr + double(sr) * i : gl + double(sl) * i);
       }},
      {"AddMonoToStereo", 1, 2, [=](auto& r, auto s, auto d, auto n) { r.AddMonoToStereo(s, d, n, gl, gr); return 0; },
       [=](auto s, auto d, auto i, int c) { return d[2 * i + c] + s[i] * double(c ? gr : gl); }},
      {"AddMonoToStereoRamp", 1, 2,
       [=](auto& r, auto s, auto d, auto n) { r.AddMonoToStereoRamp(s, d, n, gl, gr, sl, sr); return 0; },
       [=](auto s, auto d, auto i, int c) { return d[2 * i + c] + s[i] * (c ? gr + double(sr) * i : gl + double(sl) * i); }},
      {"AddMono", 1, 1, [=](auto& r, auto s, auto d, auto n) { r.AddMono(s, d, n, gl); return 0; },
       [=](auto s, auto d, auto i, int) { return d[i] + s[i] * double(gl); }},
      {"ScaleMono", 1, 1, [=](auto& r, auto s, auto d, auto n) { r.ScaleMono(s, d, n, gr); return 0; },
       [=](auto s, auto, auto i, int) { return s[i] * double(gr); }},
      {"ScaleMonoRamp", 1, 1, [=](auto& r, auto s, auto d, auto n) { r.ScaleMonoRamp(s, d, n, gl, sr); return 0; },
       [=](auto s, auto, auto i, int) { return s[i] * (gl + double(sr) * i); }},
      {"ScaleStereo", 2, 2, [=](auto& r, auto s, auto d, auto n) { r.ScaleStereo(s, d, n, gr); return 0; },
       [=](auto s, auto, auto i, int c) { return s[2 * i + c] * double(gr); }},
      {"ScaleStereoRamp", 2, 2, [=](auto& r, auto s, auto d, auto n) { r.ScaleStereoRamp(s, d, n, gl, sl); return 0; },
       [=](auto s, auto, auto i, int c) { return s[2 * i + c] * (gl + double(sl) * i); }},
      {"MixToMonoScaled", 2, 1, [=](auto& r, auto s, auto d, auto n) { r.MixToMonoScaled(s, d, n, gl); return 0; },
       [=](auto s, auto, auto i, int) { return gl * (double(s[2 * i]) + s[2 * i + 1]); }},
      {"MixToMono", 2, 1, [=](auto& r, auto s, auto d, auto n) { r.MixToMono(s, d, n); return 0; },
       [=](auto s, auto, auto i, int) { return double(s[2 * i]) + s[2 * i + 1]; }},
      {"MatrixCopy", 2, 2, [=](auto& r, auto s, auto d, auto n) { return r.MatrixCopy(s, d, n, full); },
       [=](auto s, auto, auto i, int c) { return matrixOut(full, s, i, c); }},
      {"MatrixCopyRamp", 2, 2, [=](auto& r, auto s, auto d, auto n) { return r.MatrixCopy(s, d, n, ramp) - 1; },
       [=](auto s, auto, auto i, int c) { return matrixOut(ramp, s, i, c); }},
      {"MatrixAdd", 2, 2, [=](auto& r, auto s, auto d, auto n) { return r.MatrixAdd(s, d, n, full); },
       [=](auto s, auto d, auto i, int c) { return d[2 * i + c] + matrixOut(full, s, i, c); }},
      {"MatrixAddRamp", 2, 2, [=](auto& r, auto s, auto d, auto n) { return r.MatrixAdd(s, d, n, ramp) - 1; },
       [=](auto s, auto d, auto i, int c) { return d[2 * i + c] + matrixOut(ramp, s, i, c); }},
      {"ClipStereo", 2, 2,
       [=](auto& r, auto s, auto d, auto n) {
         // ClipStereo takes a single buffer, so the block is first brought into d; a stereo frame
         // is two floats, 8 bytes. The limit is passed as the bit pattern of the float, not as its
         // value.
         std::memcpy(d, s, size_t(n) * 8);
         r.ClipStereo(d, n, FloatBits(0.5f));
         return 0;
       },
       [=](auto s, auto, auto i, int c) { return std::fmax(-0.5, std::fmin(0.5, double(s[2 * i + c]))); }},
  };
}

// The routine sets (plain, SSE and, where the processor has them, AVX2 with FMA) against the
// formula, on random buffers of sizes around the vector steps, separate and in place.
TEST(MixRoutines, PlainAndVectorFormsAgreeWithTheFormula) {
  for (const uint32_t features : {kVectorFeatures, kVectorFeatures | (1u << cfAVX)}) {
    const TMixRoutines plain = MixRoutinesFor(0), vector = MixRoutinesFor(features);
    for (const TEntryCase& e : EntryCases()) {
      // The lengths fall below, on and just past multiples of 4 and 8, so both the vector loops
      // and their leftover frames run. Zero must leave the buffer alone.
      for (int32_t n : {0, 1, 3, 4, 5, 8, 9, 12, 31, 257}) {
        for (bool inPlace : {false, true}) {
          // Working in place needs equal frame sizes; a mono source has no room for stereo output.
          if (inPlace && e.srcPerFrame != e.dstPerFrame) continue;
          SCOPED_TRACE(testing::Message() << e.name << " n " << n << (inPlace ? " in place" : ""));
          // The extra float at the end is never part of the block and serves as the guard checked
          // below.
          const std::vector<float> src = RandomFloats(size_t(n) * e.srcPerFrame + 1, 7 + n);
          // In place, the old destination is the source, so formulas that add to dst read the
          // right starting values.
          const std::vector<float> dst0 = inPlace ? src : RandomFloats(size_t(n) * e.dstPerFrame + 1, 99 + n);
          std::vector<float> a = dst0, b = dst0;
          const std::vector<float> srcA = src;
          EXPECT_EQ(e.call(plain, inPlace ? a.data() : srcA.data(), a.data(), n), 0);
          EXPECT_EQ(e.call(vector, inPlace ? b.data() : srcA.data(), b.data(), n), 0);
          for (int32_t i = 0; i < n; ++i) {
            for (int c = 0; c < e.dstPerFrame; ++c) {
              const size_t j = size_t(i) * e.dstPerFrame + c;
              // The expected value comes from src and dst0, which the calls don't touch; a and b
              // already hold results.
              const double want = e.expect(src.data(), dst0.data(), i, c);
              // The tolerance leaves room for float rounding, which differs between the forms: a
              // fused multiply-add rounds once where separate steps round twice.
              ASSERT_NEAR(a[j], want, 1e-5) << "plain, frame " << i << " channel " << c;
              ASSERT_NEAR(b[j], want, 1e-5) << "vector, frame " << i << " channel " << c;
            }
          }
          // Nothing is written past the block.
          EXPECT_EQ(a.back(), dst0.back());
          EXPECT_EQ(b.back(), dst0.back());
        }
      }
    }
  }
}

TEST(MixRoutines, RateChange) {
  for (const TMixRoutines& r : {MixRoutinesFor(0), MixRoutinesFor(kVectorFeatures)}) {
    const std::vector<double> src = {1, 2, 3, 4};
    std::vector<double> up(8);
    // The count is in frames at the lower rate for both routines: two input frames here, one
    // output frame for the halving below.
    r.DoubleRateStereo(src.data(), up.data(), 2);
    EXPECT_EQ(up, (std::vector<double>{1, 2, 1, 2, 3, 4, 3, 4}));
    std::vector<double> down(2);
    const std::vector<double> pairs = {1, 2, 3, 6};
    // Halving averages each pair of frames by channel: (1 + 3) / 2 = 2 and (2 + 6) / 2 = 4.
    r.HalveRateStereo(pairs.data(), down.data(), 1);
    EXPECT_EQ(down, (std::vector<double>{2, 4}));
  }
}

TEST(MixRoutines, MatrixCases) {
  // The matrix lists LL and RR first, then the two cross gains, then the four steps. In the ramped
  // copy LL is 1 at frame 0 and 2 at frame 1, so the left values 1 and 3 become 1 and 6.
  struct Case {
    const char* name;
    bool add, inPlace;
    TStereoMatrix m;
    int32_t result;
    std::vector<float> expected;  // dst after the call; src = {1, 2, 3, 4}, dst = {10, 20, 30, 40}
  } cases[] = {
      // The identity in place is skipped entirely: even a signalling NaN keeps its bits.
      {"identity in place", false, true, {1, 1, 0, 0, 0, 0, 0, 0}, 0, {}},
      {"identity copies", false, false, {1, 1, 0, 0, 0, 0, 0, 0}, 0, {1, 2, 3, 4}},
      {"scaled copy", false, false, {2, 0.5f, 0, 0, 0, 0, 0, 0}, 0, {2, 1, 6, 2}},
      {"cross copy", false, false, {0, 0, 1, 1, 0, 0, 0, 0}, 0, {2, 1, 4, 3}},
      {"zero add", true, false, {0, 0, 0, 0, 0, 0, 0, 0}, 0, {10, 20, 30, 40}},
      {"scaled add", true, false, {1, 2, 0, 0, 0, 0, 0, 0}, 0, {11, 24, 33, 48}},
      // A step of -0.0 counts as a ramp (bit patterns), with the same values.
      {"negative zero step", false, false, {1, 1, 0, 0, -0.0f, 0, 0, 0}, 1, {1, 2, 3, 4}},
      {"ramped copy", false, false, {1, 1, 0, 0, 1, 0, 0, 0}, 1, {1, 2, 6, 4}},
  };
  for (const TMixRoutines& r : {MixRoutinesFor(0), MixRoutinesFor(kVectorFeatures)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const TStereoMatrix before = c.m;
      std::vector<float> src = {1, 2, 3, 4};
      std::vector<float> dst = {10, 20, 30, 40};
      if (c.inPlace) {
        // Real arithmetic would show here: it quiets a signalling NaN and, through 0 * NaN,
        // spreads it to the left channel, while -0.0 + 0 * 4 gives +0.0.
        src = {1, std::numeric_limits<float>::signaling_NaN(), -0.0f, 4};
        const std::vector<float> old = src;
        EXPECT_EQ(r.MatrixCopy(src.data(), src.data(), 2, c.m), c.result);
        EXPECT_TRUE(SameBits(src, old));
        continue;
      }
      const int32_t result = c.add ? r.MatrixAdd(src.data(), dst.data(), 2, c.m) : r.MatrixCopy(src.data(), dst.data(), 2, c.m);
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(dst, c.expected);
      // The call must leave the matrix as it was, down to the sign of a -0.0 step.
      EXPECT_EQ(std::memcmp(&before, &c.m, sizeof before), 0);
    }
  }
}

TEST(MixRoutines, ClippingAndSilenceTests) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> frame = {1.5f, -2.0f};
  // The result has bit 1 for a clipped left channel and bit 2 for a clipped right one. Both sides
  // exceed the limit here, giving 3; in the next buffer only the right value 3 does, giving 2.
  EXPECT_EQ(ClipStereoFlags(frame.data(), 1, FloatBits(1.0f)), 3);
  EXPECT_EQ(frame, (std::vector<float>{1.0f, -1.0f}));
  std::vector<float> right = {0.5f, -0.5f, 0.25f, 3};
  EXPECT_EQ(ClipStereoFlags(right.data(), 2, FloatBits(1.0f)), 2);
  EXPECT_EQ(right, (std::vector<float>{0.5f, -0.5f, 0.25f, 1}));
  std::vector<float> mono = {-7, 0.1f, 7};
  ClipMono(mono.data(), 3, FloatBits(2.0f));
  EXPECT_EQ(mono, (std::vector<float>{-2, 0.1f, 2}));

  // A magnitude equal to the limit still counts as below, and -0.0 counts as zero. A NaN fails the
  // test, and an empty block passes it.
  struct Case {
    std::vector<float> values;
    float limit;
    int32_t below;
  } cases[] = {
      {{0.0f, -0.0f}, 0, 1},
      {{0.0f, 1e-30f}, 0, 0},
      {{0.5f, -1.0f}, 1, 1},
      {{0.5f, -1.0001f}, 1, 0},
      {{0.5f, nan}, 1, 0},
      {{}, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AllBelow(c.values.data(), int32_t(c.values.size()), FloatBits(c.limit)), c.below);
  }

  // The cutoff, 2^-24 or about 6e-8, lies far above the true denormal range. KillDenormal zeroes a
  // value exactly at the cutoff, whereas the two block routines keep it and zero only what is
  // smaller.
  const float threshold = std::ldexp(1.0f, -24);
  EXPECT_EQ(KillDenormal(threshold), 0);
  EXPECT_EQ(KillDenormal(-threshold), 0);
  EXPECT_EQ(KillDenormal(2 * threshold), 2 * threshold);
  std::vector<float> singles = {threshold, threshold / 2, -1e-30f, 0.5f};
  FlushDenormalsSingles(singles.data(), 4);
  EXPECT_EQ(singles, (std::vector<float>{threshold, 0, 0, 0.5f}));
  std::vector<double> doubles = {double(threshold), 1e-9, -1e-300, 0.5};
  FlushDenormalsDoubles(doubles.data(), 4);
  EXPECT_EQ(doubles, (std::vector<double>{double(threshold), 0, 0, 0.5}));

  EXPECT_EQ(MaxOfPositive(0.25f, 0.5f), 0.5f);
  EXPECT_EQ(MaxOfPositive(3.0f, 0.5f), 3.0f);
}

TEST(MixRoutines, ConversionsAndLayouts) {
  const std::vector<float> stereo = {0.5f, -0.25f, 1.0f, -1.0f, 0.00002f, 0.99999f};
  std::vector<int16_t> ints(6);
  StereoToInt16(stereo.data(), ints.data(), 3, 32767);
  // 0.5 * 32767 = 16383.5 is a tie and goes to the even 16384; -8191.75 rounds to -8192, and 0.655
  // to 1.
  EXPECT_EQ(ints, (std::vector<int16_t>{16384, -8192, 32767, -32767, 1, 32767}));
  MonoToInt16(stereo.data(), ints.data(), 2, 2);  // round to nearest, ties to even
  EXPECT_EQ(ints[0], 1);
  EXPECT_EQ(ints[1], 0);
  std::vector<float> back(3);
  const std::vector<int16_t> raw = {-32768, 16384, 1};
  Int16ToMono(raw.data(), back.data(), 3, 1.0f / 32768);
  // Exact comparison works because scaling by 1/32768, a power of two, loses nothing for 16-bit
  // values.
  EXPECT_EQ(back, (std::vector<float>{-1, 0.5f, 1.0f / 32768}));

  // The three mono samples sit at the front of a buffer with room for six. Naive expansion from
  // the front would overwrite the 2 at index 1 before reading it.
  std::vector<float> shared = {1, 2, 3, 0, 0, 0};
  MonoToStereoInPlace(shared.data(), 3);
  EXPECT_EQ(shared, (std::vector<float>{1, 1, 2, 2, 3, 3}));

  TSplitStereo split;
  AllocSplitStereo(split, 3);
  // Both channels share one block, with Right starting one channel length after Left.
  EXPECT_EQ(split.Right, split.Left + 3);
  EXPECT_EQ(split.Left[0], 0);
  DeinterleaveStereo(stereo.data(), split, 3);
  EXPECT_EQ(split.Right[1], -1.0f);
  std::vector<float> joined(6);
  InterleaveStereo(joined.data(), split, 3);
  EXPECT_EQ(joined, stereo);
  const std::vector<int16_t> pcm = {16384, -16384, 0, 32767};
  Int16StereoToSplit(pcm.data(), split, 2, 1.0f / 32768);
  EXPECT_EQ(split.Left[0], 0.5f);
  EXPECT_EQ(split.Right[0], -0.5f);
  FreeSplitStereo(split);
  EXPECT_EQ(split.Left, nullptr);

  std::vector<float> zeros = {1, 1, 1, 1, 9};
  // The returned pointer is just past the cleared frames, so a caller can go on writing there; the
  // 9 shows where clearing stops.
  EXPECT_EQ(ZeroFrames(zeros.data(), 2), zeros.data() + 4);
  EXPECT_EQ(zeros, (std::vector<float>{0, 0, 0, 0, 9}));
}

TEST(MixRoutines, PeaksAndDirectAdds) {
  const std::vector<float> stereo = {0.5f, -0.25f, -0.75f, 0.125f};
  float l = 0, r = 0, m = 0;
  StereoPeak(stereo.data(), 2, l, r);
  EXPECT_EQ(l, 0.75f);
  EXPECT_EQ(r, 0.25f);
  MonoPeak(stereo.data(), 4, m);
  EXPECT_EQ(m, 0.75f);
  // The peak is set afresh by each call, not accumulated: an empty block replaces the earlier 0.75
  // with 0.
  MonoPeak(stereo.data(), 0, m);
  EXPECT_EQ(m, 0);
  std::vector<float> perFrame(2);
  StereoPeakPerFrame(stereo.data(), perFrame.data(), 2);
  EXPECT_EQ(perFrame, (std::vector<float>{0.5f, 0.75f}));
  std::vector<float> lo = {0, 0, 0, 0}, hi = {0, 0, 0, 0};
  // Unlike the peaks, these two keep the sign and combine with what the destination already holds,
  // so the zeros take part in the comparison.
  MinInto(stereo.data(), lo.data(), 4);
  MaxInto(stereo.data(), hi.data(), 4);
  EXPECT_EQ(lo, (std::vector<float>{0, -0.25f, -0.75f, 0}));
  EXPECT_EQ(hi, (std::vector<float>{0.5f, 0, 0, 0.125f}));

  std::vector<float> dst = {1, 1, 1, 1};
  // One gain serves both channels of a frame. Frame 1 has gain 2, so 1 + 2 * -0.75 = -0.5 and 1 +
  // 2 * 0.125 = 1.25. The next call adds to these results.
  AddStereoRampMono(stereo.data(), dst.data(), 2, 1, 1);  // gains 1 then 2
  EXPECT_EQ(dst, (std::vector<float>{1.5f, 0.75f, -0.5f, 1.25f}));
  const std::vector<float> monoSrc = {2, 3};
  AddMonoToStereoUnity(monoSrc.data(), dst.data(), 2);
  EXPECT_EQ(dst, (std::vector<float>{3.5f, 2.75f, 2.5f, 4.25f}));
  const std::vector<float> gains = {2, -1};
  // This call overwrites dst instead of adding, so the sums from above don't show in the result.
  ScaleStereoByCurve(stereo.data(), dst.data(), gains.data(), 2);
  EXPECT_EQ(dst, (std::vector<float>{1, -0.5f, 0.75f, -0.125f}));
}

TEST(MixRoutines, TableIsFilledAtLoad) {
  // The global table has to be filled after CPUFeatures is known; filled earlier, with no feature
  // bits, it would hold the plain set and differ wherever a vector set is chosen.
  const TMixRoutines chosen = MixRoutinesFor(CPUFeatures);
  EXPECT_EQ(std::memcmp(&chosen, &MixRoutines, sizeof chosen), 0);
}

}  // namespace
}  // namespace kw
