/*
 * Checks the biquad filters from three sides: the coefficients through the frequency response
 * worked out from them, the processing loops against each other, and the whole against the sox
 * program. Make builds a filter for a type, frequency, width and gain, and Magnitude and QOf turn
 * its coefficients back into a gain or a Q. The processing tests keep a separate state for each
 * signal path, since a filter's output depends on the frames before. The vector chain test also
 * switches a setting shared by the process and has to reset it at its end.
 */
#include "audio/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "audio/AudioRenderer.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/SysTools.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw {
namespace {

constexpr double kPi = std::numbers::pi;

// |H| at the angle w (radians per frame).
double Magnitude(const TBiquad& f, double w) {
  // z1 stands for a delay of one frame. The denominator starts with a plain 1, so the coefficients
  // must already be divided by a0. At w = 0 z1 is 1, and at pi it is -1.
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
  return std::abs((f.B0 + f.B1 * z1 + f.B2 * z2) / (1.0 + f.A1 * z1 + f.A2 * z2));
}

TBiquad Make(int32_t type, float frequency, float width, float gain = 0) {
  TBiquad f;
  f.FilterType = type;
  f.Frequency = frequency;
  f.Width = width;
  f.Gain = gain;
  // A fresh renderer runs at 44100, which is why the expectations below convert frequencies with
  // that rate.
  ComputeBiquad(f, TAudioRenderer());
  return f;
}

// Q back from the shared denominator of the cookbook types: A2 = (1 - alpha) / (1 + alpha).
double QOf(const TBiquad& f) {
  // Solves A2 for alpha, then uses alpha = sin(w) / (2 Q). An A2 of 0.5 gives alpha = 0.5 / 1.5 =
  // 1/3. It holds only where a0 is 1 + alpha; a peaking filter qualifies at 0 dB, the gain
  // WidthSetsQ uses.
  const double alpha = (1 - f.A2) / (1 + f.A2);
  return std::sin(f.Frequency * 2 * kPi / 44100) / (2 * alpha);
}

TEST(Biquad, ResponsesOfTheTypes) {
  for (float frequency : {50.0f, 1000.0f, 15000.0f}) {
    const TBiquad low = Make(btLowPass, frequency, 0.3f);
    // At zero frequency each delay is 1, so the gain is the plain sum of the coefficients.
    EXPECT_NEAR((low.B0 + low.B1 + low.B2) / (1 + low.A1 + low.A2), 1, 1e-9) << frequency;
    const TBiquad all = Make(btAllPass, frequency, 0.7f);
    for (double w = 0.01; w < kPi; w += 0.05) EXPECT_NEAR(Magnitude(all, w), 1, 1e-9) << frequency << " " << w;
    const TBiquad high = Make(btHighPass, frequency, 0.3f);
    EXPECT_NEAR(Magnitude(high, kPi), 1, 1e-9);
    EXPECT_NEAR(Magnitude(high, 0), 0, 1e-9);
    const TBiquad band = Make(btBandPass, frequency, 0.5f);
    EXPECT_NEAR(Magnitude(band, frequency * 2 * kPi / 44100), 1, 1e-9);  // 0 dB peak
    const TBiquad notch = Make(btNotch, frequency, 0.5f);
    EXPECT_NEAR(Magnitude(notch, frequency * 2 * kPi / 44100), 0, 1e-9);
    const TBiquad peak = Make(btPeaking, frequency, 0.5f, 12);
    EXPECT_NEAR(20 * std::log10(Magnitude(peak, frequency * 2 * kPi / 44100)), 12, 1e-6);
  }
  // Shelves: the gain at one end, 0 dB at the other.
  const TBiquad lowShelf = Make(btLowShelf, 300, 0.5f, 6);
  EXPECT_NEAR(20 * std::log10(Magnitude(lowShelf, 0)), 6, 1e-6);
  EXPECT_NEAR(Magnitude(lowShelf, kPi), 1, 1e-6);
  const TBiquad highShelf = Make(btHighShelf, 3000, 0.5f, -9);
  EXPECT_NEAR(20 * std::log10(Magnitude(highShelf, kPi)), -9, 1e-6);
  EXPECT_NEAR(Magnitude(highShelf, 0), 1, 1e-6);
}

TEST(Biquad, PeakingAtZeroDecibelsIsTheIdentity) {
  const TBiquad f = Make(btPeaking, 2500, 0.4f, 0);
  // At 0 dB the numerator and denominator are the same polynomial, so the comparisons are exact:
  // the filter must pass its input unchanged, not merely nearly so.
  EXPECT_EQ(f.B0, 1);
  EXPECT_EQ(f.B1, f.A1);
  EXPECT_EQ(f.B2, f.A2);
}

TEST(Biquad, WidthSetsQ) {
  for (int32_t type : {btLowPass, btBandPass, btNotch, btHighPass, btAllPass}) {
    // Q grows linearly with the width here, 18.9 * width + 0.1, while the peaking type below
    // follows an exponential curve up to 100.
    EXPECT_NEAR(QOf(Make(type, 1000, 0)), 0.1, 1e-9) << type;
    EXPECT_NEAR(QOf(Make(type, 1000, 1)), 19, 1e-9) << type;
  }
  EXPECT_NEAR(QOf(Make(btPeaking, 1000, 0)), 0.1, 1e-9);
  EXPECT_NEAR(QOf(Make(btPeaking, 1000, 1)), 100, 1e-9);
}

TEST(Biquad, FrequencyIsLoweredToTheTopInTheRecord) {
  const TBiquad f = Make(btLowPass, 30000, 0.5f);
  // The limit is 22045.59 Hz, just under half the rate. It is written back to Frequency, so the
  // requested 30000 is lost.
  EXPECT_EQ(f.Frequency, float(0.4999 * 44100));
  EXPECT_TRUE(std::isfinite(f.B0) && std::isfinite(f.A1));
}

TEST(Biquad, OtherTypesKeepTheirCoefficients) {
  for (int32_t type : {0, 9, -1}) {
    TBiquad f;
    f.FilterType = type;
    // Five different values, so that a write to any one coefficient, or a swap, would show.
    f.B0 = 0.5;
    f.B1 = 0.25;
    f.B2 = 0.125;
    f.A1 = -0.5;
    f.A2 = 0.0625;
    ComputeBiquad(f, TAudioRenderer());
    EXPECT_EQ(f.B0, 0.5);
    EXPECT_EQ(f.B1, 0.25);
    EXPECT_EQ(f.B2, 0.125);
    EXPECT_EQ(f.A1, -0.5);
    EXPECT_EQ(f.A2, 0.0625);
  }
}

// The steepest shelf at a high gain: the cookbook's root would be of a negative number.
TEST(Biquad, SteepShelfAtHighGainHasFiniteCoefficients) {
  for (int32_t type : {btLowShelf, btHighShelf}) {
    for (float gain : {24.0f, -24.0f}) {
      const TBiquad f = Make(type, 1000, 1, gain);
      for (double c : {f.B0, f.B1, f.B2, f.A1, f.A2}) EXPECT_TRUE(std::isfinite(c)) << type << " " << gain;
      // Still a shelf of that gain.
      const double end = type == btLowShelf ? 0 : kPi;
      EXPECT_NEAR(20 * std::log10(Magnitude(f, end)), gain, 1e-6);
    }
  }
}

TEST(Biquad, StereoRunsBothChannelsAndTheStateIsFlushed) {
  const TBiquad f = Make(btLowPass, 800, 0.2f);
  std::vector<float> stereo(2 * 300), left(300), right(300);
  for (int i = 0; i < 300; ++i) {
    left[i] = stereo[2 * i] = float(std::sin(i * 0.3));
    right[i] = stereo[2 * i + 1] = (i % 7) * 0.1f - 0.3f;
  }
  TBiquadState s, l, r;
  // Source and destination are the same buffer, so this also covers filtering in place.
  BiquadStereo(f, s, stereo.data(), stereo.data(), 300);
  BiquadMono(f, l, left.data(), left.data(), 300);
  BiquadMono(f, r, right.data(), right.data(), 300);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(stereo[2 * i], left[i]) << i;
    EXPECT_EQ(stereo[2 * i + 1], right[i]) << i;
  }
  EXPECT_EQ(s.Y1L, l.Y1L);
  // BiquadMono keeps its state in the left fields, so the right channel's run is read from r.Y1L.
  EXPECT_EQ(s.Y1R, r.Y1L);
  // Decay alone would not give exact zeros: with Q = 3.88 the poles have a radius of about 0.985,
  // which after 20000 frames still leaves a factor near 1e-127, well within a double's range.
  std::vector<float> silence(2 * 20000, 0.0f);
  BiquadStereo(f, s, silence.data(), silence.data(), 20000);
  for (double v : {s.X1L, s.X1R, s.X2L, s.X2R, s.Y1L, s.Y1R, s.Y2L, s.Y2R}) EXPECT_EQ(v, 0);
}

// The same noise through sox's filters and through ours set alike. sox runs its biquads in
// double precision on 32-bit integers; float files both ways.
// The one-pass vector chain against the scalar stereo form band after band, on random
// coefficient sets of every type (frequency, width, gain), one to three bands, both channels,
// over calls of random lengths that carry the state on.
// Both vector forms: plain SSE2, and multiply-adds where the processor has AVX2 and FMA.
TEST(Biquad, VectorChainEqualsTheScalarBandsInTurn) {
  // A fixed seed repeats the same rounds on each run, so a reported round number can be
  // reproduced.
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> unit(0, 1);
  std::uniform_real_distribution<float> value(-0.8f, 0.8f);
  const uint32_t sse2 = (1u << cfSSE) | (1u << cfSSE2);
  for (int round = 0; round < 400; ++round) {
    // The instruction set alternates every round and the band count cycles through three, so six
    // successive rounds cover every pairing.
    SelectBiquadChain(round % 2 ? sse2 | (1u << cfAVX) : sse2);
    const int bands = 1 + round % 3;
    TBiquad chain[3], plain[3];
    for (int k = 0; k < bands; ++k) {
      const int32_t type = 1 + int32_t(gen() % 8);
      // Both copies get the same coefficients but carry their own State. The product of two random
      // numbers favours low frequencies.
      chain[k] = plain[k] = Make(type, 20 + 20000 * unit(gen) * unit(gen), unit(gen), -18 + 36 * unit(gen));
    }
    TBiquad* filters[3] = {&chain[0], &chain[1], &chain[2]};
    std::vector<float> a(2 * 700), b;
    for (float& v : a) v = value(gen);
    b = a;
    for (int32_t done = 0; done < 700;) {
      // Counts frames, 1 to 300 and no more than are left; the buffers hold two floats a frame,
      // hence the doubled offsets.
      const int32_t n = std::min<int32_t>(700 - done, 1 + int32_t(gen() % 300));
      BiquadStereoChain(filters, bands, a.data() + 2 * done, n);
      // Each band filters b in place, so its output is the next band's input, as within the chain.
      for (int k = 0; k < bands; ++k) BiquadStereo(plain[k], plain[k].State, b.data() + 2 * done, b.data() + 2 * done, n);
      done += n;
    }
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-6) << "round " << round << " value " << i;
    for (int k = 0; k < bands; ++k) {
      EXPECT_NEAR(chain[k].State.Y1L, plain[k].State.Y1L, 1e-6);
      EXPECT_NEAR(chain[k].State.Y1R, plain[k].State.Y1R, 1e-6);
    }
  }
  // The choice made by SelectBiquadChain belongs to no filter and would outlast this test.
  InitBiquad();
}

TEST(Biquad, AgreesWithSox) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  const std::string input = dir.File("noise.wav");
  // Half a second of stereo float noise without dither. The volume of 0.25 leaves headroom for
  // filters that boost, because sox clips at full scale.
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-D", "-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32",
                                    input, "synth", "0.5", "whitenoise", "vol", "0.25"}));
  TWAVSample noise;
  ASSERT_EQ(LoadWAVFile(noise, input), kWAVOk);
  ASSERT_EQ(noise.Channels, 2);
  // The casts of Data to float below depend on this format.
  ASSERT_EQ(noise.SampleType, kSampleFloat32);
  auto text = [](double v) {
    char buffer[40];
    // Seventeen significant digits carry a double through text unchanged, so sox gets the very
    // same Q or slope.
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return std::string(buffer);
  };
  // Q of the cookbook types for a width; the shelf slope.
  auto q = [&](float width) { return text(width * 18.9 + 0.1) + "q"; };
  // A width of 0.375 gives 1001^0.375 = 13.34, so Q = 0.0999 * 12.34 + 0.1, about 1.33.
  auto peakQ = [&](float width) { return text(0.0999 * (std::pow(1001.0, double(width)) - 1) + 0.1) + "q"; };
  // A width of 0.375 gives a slope of 0.8125. Widths above about 0.47 would pass 1, so the shelf
  // cases stay below that.
  auto slope = [&](float width) { return text(width * 1.9 + 0.1) + "s"; };
  struct Case {
    int32_t type;
    float frequency, width, gain;
    std::vector<std::string> effect;
  } cases[] = {
      {btLowPass, 1000, 0.03125f, 0, {"lowpass", "-2", "1000", q(0.03125f)}},
      {btHighPass, 440, 0.25f, 0, {"highpass", "-2", "440", q(0.25f)}},
      {btBandPass, 2000, 0.125f, 0, {"bandpass", "2000", q(0.125f)}},
      {btNotch, 5000, 0.5f, 0, {"bandreject", "5000", q(0.5f)}},
      {btAllPass, 300, 0.0625f, 0, {"allpass", "300", q(0.0625f)}},
      {btPeaking, 1500, 0.375f, -6, {"equalizer", "1500", peakQ(0.375f), "-6"}},
      {btLowShelf, 150, 0.375f, 4, {"bass", "4", "150", slope(0.375f)}},  // sox takes slopes up to 1
      {btHighShelf, 6000, 0.25f, -3, {"treble", "-3", "6000", slope(0.25f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect[0]);
    const std::string output = dir.File("out.wav");
    std::vector<std::string> args = {"-q", "-D", input, "-e", "floating-point", "-b", "32", output};
    // sox expects the effect and its arguments after the output file's name.
    args.insert(args.end(), c.effect.begin(), c.effect.end());
    ASSERT_TRUE(test::RunTool("sox", args));
    TWAVSample theirs;
    ASSERT_EQ(LoadWAVFile(theirs, output), kWAVOk);
    ASSERT_EQ(theirs.Length, noise.Length);
    const TBiquad f = Make(c.type, c.frequency, c.width, c.gain);
    std::vector<float> ours(size_t(noise.Length) * 2);
    // A new state for every case, as sox also starts each run from silence.
    TBiquadState state;
    BiquadStereo(f, state, reinterpret_cast<const float*>(noise.Data), ours.data(), noise.Length);
    const auto* expected = reinterpret_cast<const float*>(theirs.Data);
    double worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, double(std::fabs(ours[i] - expected[i])));
    // The largest single difference counts, not an average; the margin leaves room for sox's
    // integer samples and the rounding to float.
    EXPECT_LT(worst, 1e-5);
  }
}

}  // namespace
}  // namespace kw
