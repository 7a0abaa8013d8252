/*
 * Checks a real-input transform and a bank that combines several of them. The single transform is
 * compared with a slow sum taken from the definition, in both precisions, in place and through its
 * own buffer. The bank halves the transform size from level to level; Setup creates the levels,
 * SetWindow must follow before Analyze, and the caller supplies the work memory. Analyze writes
 * the powers first and, if asked to, the frequencies in bins after them.
 */
#include "audio/DSP_FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "audio/SampleProcs.h"

namespace kw {
namespace {

constexpr double kPi = std::numbers::pi;

// The packed spectrum by the definition, in double precision.
std::vector<double> NaivePacked(const std::vector<double>& x) {
  // Only bins 0 to n / 2 are needed for real input. The first and last have no imaginary part, so
  // the result fits in n values: for n = 4 they are bin 0, real 1, imaginary 1, bin 2.
  const size_t n = x.size();
  std::vector<double> packed(n);
  for (size_t k = 0; k <= n / 2; ++k) {
    std::complex<double> sum;
    for (size_t t = 0; t < n; ++t) sum += x[t] * std::polar(1.0, -2 * kPi * double(k * t) / double(n));
    if (k == 0) packed[0] = sum.real();
    else if (k == n / 2) packed[n - 1] = sum.real();
    else {
      packed[2 * k - 1] = sum.real();
      packed[2 * k] = sum.imag();
    }
  }
  return packed;
}

std::vector<double> RandomValues(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<double> v(n);
  for (double& x : v) x = d(rng);
  return v;
}

// A refused Init must leave an object that can still be asked for its state, with no plan, kind 0
// and a work size of 0.
TEST(FFT, InitRefusesOtherKindsAndLeavesNoPlan) {
  for (uint8_t kind : {0, 3}) {
    TFFT fft;
    EXPECT_FALSE(fft.Init(6, kind, 0, kFFTDivInverse));
    EXPECT_EQ(fft.Plan, nullptr);
    EXPECT_EQ(fft.Kind, 0);
    EXPECT_EQ(fft.GetWorkSize(), 0);
  }
  TFFT fft;
  EXPECT_FALSE(fft.Init(6, kFFTSingle, 0, 3));  // not a scaling flag
  EXPECT_EQ(fft.Plan, nullptr);
  EXPECT_FALSE(fft.Init(40, kFFTSingle, 0, kFFTDivInverse));  // far too long
  EXPECT_EQ(fft.Plan, nullptr);
}

TEST(FFT, ForwardGivesThePackedSpectrumAndInverseTheInput) {
  for (uint8_t kind : {kFFTSingle, kFFTDouble}) {
    // Order 1 is the edge case: its two values are bin 0 and bin n / 2, with no complex pair
    // between them.
    for (int32_t order : {1, 2, 5, 10}) {
      SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " order " << order);
      const size_t n = size_t(1) << order;
      const auto x = RandomValues(n, 7 + order);
      const auto expected = NaivePacked(x);
      TFFT fft;
      ASSERT_TRUE(fft.Init(order, kind, 2, kFFTDivInverse));
      EXPECT_EQ(fft.Order, order);
      fft.SetWorkBufferSize(fft.GetWorkSize());
      // Rounding errors grow with the length, so the tolerance does too: for 1024 points it is
      // about 0.02 in single precision.
      const double tolerance = kind == kFFTSingle ? 2e-5 * n : 1e-12 * n;
      // The argument is used only for its type, which selects float or double buffers to match the
      // kind given to Init.
      auto check = [&](auto zero) {
        using T = decltype(zero);
        std::vector<T> in(x.begin(), x.end()), spectrum(n), back(n);
        fft.Forward(in.data(), spectrum.data());
        for (size_t k = 0; k < n; ++k) EXPECT_NEAR(spectrum[k], expected[k], tolerance) << k;
        fft.Inverse(spectrum.data(), back.data());
        for (size_t k = 0; k < n; ++k) EXPECT_NEAR(back[k], x[k], tolerance) << k;
        // In place, and through the object's own buffer.
        fft.Forward(in.data(), in.data());
        for (size_t k = 0; k < n; ++k) EXPECT_NEAR(in[k], expected[k], tolerance) << k;
        void* data = nullptr;
        // Replaces the null pointer with the object's own buffer, which the null arguments to
        // Inverse below refer to as well.
        fft.DefaultBuffer(data);
        ASSERT_EQ(data, fft.DataBuffer);
        // After the in-place run, in holds the spectrum, so the inverse must return the original
        // x.
        std::copy(in.begin(), in.end(), static_cast<T*>(data));
        fft.Inverse(nullptr, nullptr);
        for (size_t k = 0; k < n; ++k) EXPECT_NEAR(static_cast<T*>(data)[k], x[k], tolerance) << k;
      };
      if (kind == kFFTSingle) check(0.0f);
      else check(0.0);
    }
  }
}

// Sixteen ones add up to 16 in bin 0. Dividing by n going forward gives 1, dividing by the square
// root gives 4, and otherwise 16 remains. With no scaling at all the round trip multiplies the
// input by 16.
TEST(FFT, ScalingFlags) {
  const int32_t order = 4;
  const size_t n = 16;
  std::vector<float> ones(n, 1.0f), spectrum(n), back(n);
  struct Case {
    int32_t flag;
    float dc, roundTrip;
  } cases[] = {{kFFTDivForward, 1, 1}, {kFFTDivInverse, 16, 1}, {kFFTDivBySqrt, 4, 1}, {kFFTNoScaling, 16, 16}};
  for (const Case& c : cases) {
    TFFT fft;
    ASSERT_TRUE(fft.Init(order, kFFTSingle, 0, c.flag));
    fft.Forward(ones.data(), spectrum.data());
    EXPECT_NEAR(spectrum[0], c.dc, 1e-5) << c.flag;
    fft.Inverse(spectrum.data(), back.data());
    EXPECT_NEAR(back[5], c.roundTrip, 1e-4) << c.flag;
  }
}

// Rounds up to the next power of two but never goes below order 1, so 0 and 1 give 1 as well. The
// largest input gives 32, one more than a 32-bit shift can take.
TEST(FFT, CeilLog2) {
  const std::pair<uint32_t, int32_t> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {1024, 10}, {1025, 11}, {0x80000000u, 31}, {0xFFFFFFFFu, 32}};
  for (auto [value, order] : cases) EXPECT_EQ(CeilLog2(value), order) << value;
}

// The orders 10 down to 8 make three levels, of 1024, 512 and 256 points; the last has 256 / 2 + 1
// = 129 bins.
TEST(FFTBank, ToneBetweenTwoBinsGivesTheirMiddleFrequency) {
  TFFTBank bank;
  bank.SetFrequencyOutput(1);
  ASSERT_TRUE(bank.Setup(10, 8, kFFTSingle, 0, kFFTNoScaling));
  ASSERT_EQ(bank.Levels.size(), 3u);
  EXPECT_EQ(bank.Levels[0]->FrameOffset, 1);
  EXPECT_EQ(bank.Levels[2]->BinsUsed, 129);
  bank.SetWindow(1024, wkHann, 0);
  EXPECT_EQ(bank.Levels[1]->WindowLength, 512);
  std::vector<uint8_t> work(bank.GetWorkSize());
  std::vector<float> out(2 * 513, -7.0f);
  for (int32_t k : {20, 100}) {
    SCOPED_TRACE(k);
    // One frame more than the transform, in line with the FrameOffset of 1 checked above.
    std::vector<float> source(1025);
    for (size_t t = 0; t < source.size(); ++t) source[t] = float(std::sin(2 * kPi * (k + 0.5) * double(t) / 1024));
    EXPECT_FALSE(bank.Analyze(source.data(), out.data(), work.data()));
    const float* freq = out.data() + 513;
    // The tone lies at 20.5 or 100.5 bins. Both neighbours must report that value and not their
    // own centre, while the first and last bins just give their own number.
    EXPECT_NEAR(freq[k], k + 0.5, 0.02);
    EXPECT_NEAR(freq[k + 1], k + 0.5, 0.02);
    EXPECT_EQ(freq[0], 0);
    EXPECT_EQ(freq[512], 512);
    // The power peaks at the two bins around the tone.
    for (int32_t j : {k, k + 1}) {
      EXPECT_GT(out[j], 10 * out[k - 3]);
      EXPECT_GT(out[j], 10 * out[k + 4]);
    }
  }
}

TEST(FFTBank, AGateMeasuresTheFrequenciesOfTheLoudBinsAlone) {
  // Two levels, so the gate reads the combined power; weights tilt the power it compares.
  TFFTBank bank;
  bank.SetFrequencyOutput(1);
  ASSERT_TRUE(bank.Setup(10, 9, kFFTSingle, 0, kFFTNoScaling));
  bank.SetWindow(1024, wkBlackmanHarris, 0);
  std::vector<uint8_t> work(bank.GetWorkSize());
  std::vector<float> source(1025);
  for (size_t t = 0; t < source.size(); ++t)
    source[t] = float(0.5 * std::sin(2 * kPi * 40.3 * double(t) / 1024) + 1e-4 * std::sin(2 * kPi * 300.6 * double(t) / 1024));
  std::vector<float> all(2 * 513), gated(2 * 513, -7.0f), weights(513);
  // The weights raise the bins above 200 by a factor of 1000, enough for the quiet tone near bin
  // 300 to pass the gate.
  for (size_t k = 0; k < weights.size(); ++k) weights[k] = k > 200 ? 1000.0f : 1.0f;
  EXPECT_FALSE(bank.Analyze(source.data(), all.data(), work.data()));
  for (const float* w : {static_cast<const float*>(nullptr), static_cast<const float*>(weights.data())}) {
    const TBinGate gate{1e-3f, w};
    EXPECT_FALSE(bank.Analyze(source.data(), gated.data(), work.data(), &gate));
    int loud = 0;
    for (int k = 0; k < 513; ++k) {
      // The gate affects only the frequencies; each power is written as it is without one.
      EXPECT_EQ(gated[k], all[k]) << "power " << k;
      const float f = gated[513 + k];
      if (k == 0 || k == 512 || !gate.Quiet(all.data(), k)) {
        EXPECT_EQ(f, all[513 + k]) << k;  // bit for bit what measuring every bin gives
        loud += k != 0 && k != 512;
      } else {
        // NaN marks a bin that wasn't measured, so a reader of the frequencies must test for it
        // whenever a gate is used.
        EXPECT_TRUE(std::isnan(f)) << k;
      }
    }
    // The main tone's lobe and, tilted up, the quiet one's.
    EXPECT_GT(loud, 4);
    EXPECT_LT(loud, 40);
    // Bin 301 belongs to the quiet tone: below the gate on its own, above it with the weight.
    EXPECT_EQ(gate.Quiet(all.data(), 301), w == nullptr);
  }
  // Nothing loud: no bin is measured.
  const TBinGate quiet{1e9f, nullptr};
  EXPECT_FALSE(bank.Analyze(source.data(), gated.data(), work.data(), &quiet));
  for (int k = 1; k < 512; ++k) EXPECT_TRUE(std::isnan(gated[513 + k])) << k;
}

// Analyze returns true for silence. It then clears the powers but leaves the frequency half as it
// was, so the 3s stay; callers must not take those values as new.
TEST(FFTBank, SilentInputGivesZeroPowerAndKeepsTheFrequencies) {
  TFFTBank bank;
  bank.SetFrequencyOutput(1);
  bank.Setup(9, 7, kFFTSingle, 0, kFFTNoScaling);
  bank.SetWindow(512, wkHann, 0);
  std::vector<uint8_t> work(bank.GetWorkSize());
  std::vector<float> out(2 * 257, 3.0f), source(513, 0.0f);
  EXPECT_TRUE(bank.Analyze(source.data(), out.data(), work.data()));
  for (int k = 0; k < 257; ++k) EXPECT_EQ(out[k], 0) << k;
  for (int k = 257; k < 514; ++k) EXPECT_EQ(out[k], 3) << k;
  source[100] = 1e-6f;  // still at the silence limit
  EXPECT_TRUE(bank.Analyze(source.data(), out.data(), work.data()));
  source[100] = 1e-5f;
  EXPECT_FALSE(bank.Analyze(source.data(), out.data(), work.data()));
}

TEST(FFTBank, WindowsLevelsAndBins) {
  TFFTBank bank;
  bank.Setup(10, 7, kFFTSingle, 0, kFFTNoScaling);
  ASSERT_EQ(bank.Levels.size(), 4u);
  EXPECT_EQ(bank.TopLevel, 3);
  bank.SetWindow(1000, wkHann, 0);
  // The window halves with each level: 1000, 500, 250, 125.
  EXPECT_EQ(bank.Levels[3]->WindowLength, 125);
  const double scale = bank.Levels[0]->PowerScale;
  // The same length with another kind does nothing.
  bank.SetWindow(1000, wkBlackmanHarris, 0);
  EXPECT_EQ(bank.Levels[0]->PowerScale, scale);
  // Picks the first level whose window fits into 300 frames: 1000 and 500 are too long, 250 fits.
  bank.SelectLevel(300);
  EXPECT_EQ(bank.TopLevel, 2);
  bank.SelectLevel(10);  // shorter than every window
  EXPECT_EQ(bank.TopLevel, 3);
  // The limit of 100 bins halves to 50 on the next level, as its bins are twice as wide. Level 2
  // keeps all its 129.
  bank.LimitBins(100, 8);  // ratio 8, 4, then 2 and 1 are too small
  EXPECT_EQ(bank.Levels[0]->BinsUsed, 100);
  EXPECT_EQ(bank.Levels[1]->BinsUsed, 50);
  EXPECT_EQ(bank.Levels[2]->BinsUsed, 129);
  bank.ResetBins();
  EXPECT_EQ(bank.Levels[0]->BinsUsed, 513);
  bank.ClearWindows();
  // -1 stands for no window. After it the next SetWindow takes effect whatever length was set
  // before.
  EXPECT_EQ(bank.Levels[0]->WindowLength, -1);
  // A window longer than a level's transform is cut to it.
  bank.SetWindow(4096, wkHann, 0);
  EXPECT_EQ(bank.Levels[0]->WindowLength, 1024);
  EXPECT_EQ(bank.Levels[3]->WindowLength, 128);
}

// A broadband signal: the combined spectrum follows level 0 in the low bins and the coarser
// levels above BinsUsed.
TEST(FFTBank, CombinesLevels) {
  TFFTBank bank;
  bank.Setup(8, 7, kFFTSingle, 0, kFFTNoScaling);
  bank.SetWindow(256, wkHann, 0);
  // Lowered by hand so that the change from the fine level to the coarse one falls at a known bin.
  bank.Levels[0]->BinsUsed = 40;
  std::vector<uint8_t> work(bank.GetWorkSize());
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<float> source(256);
  for (float& v : source) v = d(rng);
  std::vector<float> combined(129), fine(129), coarse(65);
  bank.Analyze(source.data(), combined.data(), work.data());
  std::vector<uint8_t> levelWork(4 * 256 * 2 + bank.Levels[0]->GetWorkSize());
  bank.Levels[0]->Analyze(source.data(), fine.data(), nullptr, levelWork.data());
  // The 128-frame transform sits in the middle of the 256 frames, so it starts at (256 - 128) / 2
  // = 64.
  bank.Levels[1]->Analyze(source.data() + 64, coarse.data(), nullptr, levelWork.data());
  // Coarse bins are twice as wide, so bin 39 reads coarse bin 20. Below BinsUsed the smaller of
  // the fine power and twice the coarse power wins; from bin 40 on the coarse level stands alone.
  for (int k = 0; k < 40; ++k) EXPECT_FLOAT_EQ(combined[k], std::min(fine[k], 2 * coarse[(k + 1) / 2])) << k;
  for (int k = 40; k <= 128; ++k) EXPECT_FLOAT_EQ(combined[k], coarse[(k + 1) / 2]) << k;
}

}  // namespace
}  // namespace kw
