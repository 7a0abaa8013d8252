#include "audio/DSP_Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/SysTools.h"
#include "platform/FileMapping.h"
#include "support/TempDir.h"

namespace kw {
namespace {

constexpr double kPi = std::numbers::pi;

// A sample whose frame i, channel c holds values[i * channels + c] (16-bit: rounded x 32768).
std::unique_ptr<TWAVSample> MakeSample(const std::vector<double>& values, int channels, bool int16) {
  const int32_t frames = int32_t(values.size() / channels);
  auto s = std::make_unique<TWAVSample>(uint8_t(channels), int16 ? kSampleInt16 : kSampleFloat32, frames, true);
  for (size_t i = 0; i < values.size(); ++i) {
    if (int16) {
      reinterpret_cast<int16_t*>(s->Data)[i] = int16_t(std::lrint(values[i] * 32768));
    } else {
      reinterpret_cast<float*>(s->Data)[i] = float(values[i]);
    }
  }
  return s;
}

std::vector<double> Noise(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-0.9, 0.9);
  std::vector<double> v(n);
  for (double& x : v) x = d(gen);
  return v;
}

// The value a sample stored as (16-bit values come back as v / 32768).
double Stored(double v, bool int16) { return int16 ? std::lrint(v * 32768) / 32768.0 : double(float(v)); }

// Reference kernels in double precision over a played sequence `u` (one channel), whose
// indices below 0 or past its end read its first or last value.
double Tap(const std::vector<double>& u, int64_t i) { return u[size_t(std::clamp<int64_t>(i, 0, int64_t(u.size()) - 1))]; }

double ReferenceKernel(const std::vector<double>& u, double t, int points, double cutoff) {
  const int64_t p = int64_t(std::floor(t));
  const double f = t - double(p);
  if (points == 1) return Tap(u, p) + f * (Tap(u, p + 1) - Tap(u, p));
  if (points == 3) {
    // The 6-point, 5th-order Hermite as a sum of its tap weights at z = f - 1/2.
    const double z = f - 0.5;
    const double e[3] = {Tap(u, p - 2) + Tap(u, p + 3), Tap(u, p - 1) + Tap(u, p + 2), Tap(u, p) + Tap(u, p + 1)};
    const double o[3] = {Tap(u, p - 2) - Tap(u, p + 3), Tap(u, p - 1) - Tap(u, p + 2), Tap(u, p) - Tap(u, p + 1)};
    const double ce[3][3] = {{3 / 256.0, -25 / 256.0, 75 / 128.0}, {-5 / 96.0, 13 / 32.0, -17 / 48.0}, {1 / 48.0, -1 / 16.0, 1 / 24.0}};
    const double co[3][3] = {{-3 / 128.0, 61 / 384.0, -87 / 64.0}, {5 / 48.0, -11 / 16.0, 37 / 24.0}, {-1 / 24.0, 5 / 24.0, -5 / 12.0}};
    double y = 0;
    for (int j = 0; j < 3; ++j) {
      y += std::pow(z, 2 * j) * (ce[j][0] * e[0] + ce[j][1] * e[1] + ce[j][2] * e[2]);
      y += std::pow(z, 2 * j + 1) * (co[j][0] * o[0] + co[j][1] * o[1] + co[j][2] * o[2]);
    }
    return y;
  }
  const double fr = std::max(f, 1e-25);
  double y = 0;
  for (int k = -(points - 1); k <= points; ++k) {
    const double x = fr - k;
    const double w = std::cos(kPi * x / points);
    y += Tap(u, p + k) * std::sin(cutoff * x) / (kPi * x) * (0.64 * w * w + w + 0.36);
  }
  return 0.5 * y;
}

struct TFormat {
  int channels;
  bool int16;
};
const TFormat kFormats[] = {{1, true}, {1, false}, {2, true}, {2, false}};
const int kKernels[] = {1, 3, 8, 16};
// The plain kernels, the vector kernels chosen on processors with SSE2, (where the processor
// has AVX2 and FMA) the Hermite and sinc kernels that use them, and (with AVX-512) the sinc
// kernels of sixteen taps a step. A form the processor lacks falls back to the one before.
const uint32_t kFeatureSets[] = {0, (1u << cfSSE) | (1u << cfSSE2), (1u << cfSSE) | (1u << cfSSE2) | (1u << cfAVX),
                                 (1u << cfSSE) | (1u << cfSSE2) | (1u << cfAVX) | (1u << cfAVX512)};

void UseKernels(TResampler& r, uint32_t features) {
  r.Kernel = ResampleKernelFor(r.Points, r.Channels, r.SampleType, features);
  r.BlockKernel = ResampleBlockKernelFor(r.Points, r.Channels, r.SampleType, features);
}

// Every speed with every kernel form.
struct TSpeedForm {
  double speed;
  uint32_t features;
};
std::vector<TSpeedForm> SpeedsAndForms(std::initializer_list<double> speeds) {
  std::vector<TSpeedForm> all;
  for (double speed : speeds) {
    for (uint32_t features : kFeatureSets) all.push_back({speed, features});
  }
  return all;
}

TEST(Resampler, SpeedOneAtAWholePositionCopiesTheSource) {
  for (const TFormat& fmt : kFormats) {
    for (int points : kKernels) {
      SCOPED_TRACE(testing::Message() << fmt.channels << " channels, 16-bit " << fmt.int16 << ", " << points << " points");
      const std::vector<double> values = Noise(2000 * fmt.channels, 3);
      auto sample = MakeSample(values, fmt.channels, fmt.int16);
      TResampler r;
      r.SetPoints(points);
      r.SetSample(sample.get(), false);
      r.Skip(600);
      std::vector<float> out(256 * fmt.channels);
      ASSERT_EQ(r.Read(out.data(), 256, false), 256);
      for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], float(Stored(values[600 * fmt.channels + i], fmt.int16))) << i;
      }
      EXPECT_EQ(r.Position, 856);
    }
  }
}

TEST(Resampler, KernelSizes) {
  TResampler r;
  struct Case {
    int32_t size, points;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 3}, {4, 4}, {8, 8}, {600, 512}};
  for (const Case& c : cases) {
    r.SetPoints(c.size);
    EXPECT_EQ(r.Points, c.points) << c.size;
    EXPECT_EQ(r.BasePoints, c.points) << c.size;
  }

  // The sinc kernel widens with the speed and lowers its cutoff.
  auto sample = MakeSample(Noise(100, 1), 1, false);
  r.SetPoints(8);
  r.SetSample(sample.get(), false);
  struct SpeedCase {
    double speed;
    int32_t points;
    double cutoff;
  } speeds[] = {{2.3, 8, kPi / 2.3}, {10, 12, kPi / 10}, {1, 8, kPi}, {0.5, 8, kPi}, {33, 36, kPi / 33}};
  for (const SpeedCase& c : speeds) {
    r.SetSpeed(c.speed);
    EXPECT_EQ(r.Points, c.points) << c.speed;
    EXPECT_DOUBLE_EQ(r.Cutoff, c.cutoff) << c.speed;
    EXPECT_EQ(r.BasePoints, 8);
  }
  r.AntiAlias = false;
  r.SetSpeed(4);
  EXPECT_DOUBLE_EQ(r.Cutoff, kPi);

  r.SetSpeedShifted(1200, 1);
  EXPECT_DOUBLE_EQ(r.Speed, 2);
  r.SetSpeedShifted(-1200, 3);
  EXPECT_DOUBLE_EQ(r.Speed, 1.5);
  r.SetSpeedShifted(0, 1);
  EXPECT_EQ(r.Speed, 1.0);
  EXPECT_TRUE(r.WholeFrameStep);
}

// Every kernel and format, plain and vector forms, against the double-precision reference,
// over reads that cross the start, the fast zone and the end, at speeds below, at and above 1
// (so the forms agree with each other to rounding too).
TEST(Resampler, MatchesTheReferenceKernels) {
  for (const TFormat& fmt : kFormats) {
    // Sinc sizes whose taps fill whole vector steps or leave a part of one (4, 5), and whose
    // central taps fall in one step or on both sides of a step's end (16).
    for (int points : {1, 3, 4, 8, 16, 5, 12}) {
      for (const auto& [speed, features] : SpeedsAndForms({0.37, 1.0, 1.61803, 3.3})) {
        SCOPED_TRACE(testing::Message() << fmt.channels << " channels, 16-bit " << fmt.int16 << ", " << points
                                        << " points, speed " << speed << ", features " << features);
        const int32_t frames = 300;
        const std::vector<double> values = Noise(frames * fmt.channels, 11);
        auto sample = MakeSample(values, fmt.channels, fmt.int16);
        TResampler r;
        r.SetPoints(points);
        r.RenderPastEnd = true;
        r.SetSample(sample.get(), false);
        r.Skip(-2.25);  // starts before the first frame: taps below it read the first frame
        r.SetSpeed(speed);
        UseKernels(r, features);
        const double start = r.Position;
        const int32_t count = int32_t((frames + 8) / speed);
        std::vector<float> out(count * fmt.channels);
        r.Read(out.data(), count, false);
        for (int c = 0; c < fmt.channels; ++c) {
          std::vector<double> u(frames);
          for (int32_t i = 0; i < frames; ++i) u[i] = Stored(values[i * fmt.channels + c], fmt.int16);
          for (int32_t i = 0; i < count; ++i) {
            const double want = ReferenceKernel(u, start + i * speed, r.Points, r.Cutoff);
            ASSERT_NEAR(out[i * fmt.channels + c], want, 3e-5) << "frame " << i << " channel " << c;
          }
        }
      }
    }
  }
}

// Random speeds (0.01..16), read sizes, loops and kernels against the double-precision
// evaluation of the same kernel over the played sequence. The bound per kernel: single-precision
// rounding, plus the polyphase tables' own interpolation error where the vector kernels use them.
TEST(Resampler, RandomReadsMatchTheDirectEvaluation) {
  std::mt19937 gen(41);
  const int kSizes[] = {1, 3, 8, 12, 16, 32};
  for (int round = 0; round < 160; ++round) {
    const TFormat fmt = kFormats[gen() % 4];
    const int points = kSizes[gen() % 6];
    const uint32_t features = kFeatureSets[gen() % std::size(kFeatureSets)];
    const double speed = 0.01 * std::pow(1600.0, std::uniform_real_distribution<double>(0, 1)(gen));
    const int32_t frames = 3000;
    const bool loop = gen() % 3 != 0;
    const int32_t loopStart = int32_t(gen() % 2000), loopEnd = loopStart + 1 + int32_t(gen() % (frames - loopStart));
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << fmt.channels << " channels, 16-bit " << fmt.int16
                                    << ", " << points << " points, speed " << speed << ", features " << features
                                    << ", loop " << loop << " " << loopStart << ".." << loopEnd);
    const std::vector<double> values = Noise(size_t(frames) * fmt.channels, uint32_t(round));
    auto sample = MakeSample(values, fmt.channels, fmt.int16);
    sample->Loop.RegionStart = loopStart;
    sample->Loop.RegionEnd = loopEnd - 1;
    TResampler r;
    r.SetPoints(points);
    r.RenderPastEnd = true;
    r.SetSample(sample.get(), loop);
    r.Skip(std::uniform_real_distribution<double>(0, 500)(gen));
    r.SetSpeed(speed);
    UseKernels(r, features);
    const double start = r.Position;
    const int32_t total = 2000;
    std::vector<float> out(size_t(total) * fmt.channels);
    for (int32_t done = 0; done < total;) {
      const int32_t n = std::min<int32_t>(total - done, 1 + int32_t(gen() % 700));
      r.Read(out.data() + size_t(done) * fmt.channels, n, false);
      done += n;
    }
    const double bound = points == 1 ? 1e-6 : points == 3 ? kHermiteTableError + 4e-6 : kSincTableError + 2e-5;
    const int32_t lastFrame = loop ? loopEnd : frames;
    for (int c = 0; c < fmt.channels; ++c) {
      // The played sequence: up to the loop's end, then the loop again and again.
      std::vector<double> u;
      for (int32_t i = 0; i < lastFrame; ++i) u.push_back(Stored(values[size_t(i) * fmt.channels + c], fmt.int16));
      while (loop && double(u.size()) < start + total * speed + 600) {
        for (int32_t i = loopStart; i < loopEnd; ++i) u.push_back(Stored(values[size_t(i) * fmt.channels + c], fmt.int16));
      }
      for (int32_t i = 0; i < total; ++i) {
        const double want = ReferenceKernel(u, start + i * speed, r.Points, r.Cutoff);
        ASSERT_NEAR(out[size_t(i) * fmt.channels + c], want, bound) << "frame " << i << " channel " << c;
      }
    }
  }
}

// The Hermite and full-band sinc tables against their weights evaluated directly: a sum over a
// window's taps of the interpolation's error stays within the stated bound, for fractions
// between the table's phases, on a source of full-scale alternating values (the worst case).
TEST(Resampler, PolyphaseTablesStayWithinTheirStatedError) {
  for (int points : {3, 8, 12, 32, 128}) {
    SCOPED_TRACE(testing::Message() << points << " points");
    const int32_t frames = 2000;
    std::mt19937 gen{uint32_t(points)};
    std::vector<double> values(frames);
    for (int32_t i = 0; i < frames; ++i) values[size_t(i)] = (gen() & 1) ? 0.999 : -0.999;
    auto sample = MakeSample(values, 1, false);
    TResampler r;
    r.SetPoints(points);
    r.SetSample(sample.get(), false);
    ASSERT_EQ(r.BlockKernel != nullptr, (CPUFeatures & (1u << cfSSE2)) != 0);
    if (points > 3) {
      ASSERT_NE(r.SincPhases, nullptr);
    }
    const double phases = points == 3 ? kResamplePhases : kSincPhases;
    r.Skip(900 + 0.5 / phases);  // halfway between two phases, then sweeping across them
    r.SetSpeed(1.0 / 97 + 1.0 / phases);
    const double start = r.Position;
    std::vector<float> out(300);
    r.Read(out.data(), 300, false);
    std::vector<double> u(values.begin(), values.end());
    for (auto& v : u) v = Stored(v, false);
    const double bound = (points == 3 ? kHermiteTableError : kSincTableError) + 1e-5;
    for (int32_t i = 0; i < 300; ++i) {
      ASSERT_NEAR(out[size_t(i)], ReferenceKernel(u, start + i * r.Speed, r.Points, r.Cutoff), bound) << i;
    }
  }
}

// What is left of one channel of interleaved frames after the best-fitting sine of w radians
// per frame (amplitude, phase and offset free), as a power relative to that sine's.
double SineResidual(const std::vector<float>& out, int channels, int channel, double w) {
  const size_t frames = out.size() / size_t(channels);
  double m[3][4] = {};  // the normal equations, right-hand side in column 3
  for (size_t i = 0; i < frames; ++i) {
    const double b[4] = {std::sin(w * double(i)), std::cos(w * double(i)), 1, out[i * size_t(channels) + size_t(channel)]};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) m[r][c] += b[r] * b[c];
  }
  for (int k = 0; k < 3; ++k) {
    for (int r = k + 1; r < 3; ++r) {
      const double q = m[r][k] / m[k][k];
      for (int c = k; c < 4; ++c) m[r][c] -= q * m[k][c];
    }
  }
  double coef[3];
  for (int k = 2; k >= 0; --k) {
    coef[k] = m[k][3];
    for (int c = k + 1; c < 3; ++c) coef[k] -= m[k][c] * coef[c];
    coef[k] /= m[k][k];
  }
  double signal = 0, noise = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double fit = coef[0] * std::sin(w * double(i)) + coef[1] * std::cos(w * double(i)) + coef[2];
    const double e = out[i * size_t(channels) + size_t(channel)] - fit;
    signal += fit * fit;
    noise += e * e;
  }
  return noise / signal;
}

// At speeds 2 and 4 every output frame has the same fraction, so the weights are fixed and
// what is left of a 1 kHz sine (of a 44.1 kHz source, float) besides the resampled sine is the
// kernel's rounding. There the sixteen-tap-step (AVX-512) form rounds no worse than the
// eight-tap-step (AVX2) form, at the sizes of the qualities, mono and stereo.
TEST(Resampler, WidestVectorFormRoundsNoWorseAtWholeSpeeds) {
  if (!AVX512Usable(CPUFeatures)) GTEST_SKIP() << "no AVX-512";
  const int32_t frames = 64000;
  for (int channels : {1, 2}) {
    std::vector<double> values(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < values.size(); ++i) values[i] = 0.5 * std::sin(2 * kPi * 1000 * double(i / size_t(channels)) / 44100);
    auto sample = MakeSample(values, channels, false);
    for (int points : {8, 12, 16, 32}) {
      for (double speed : {2.0, 4.0}) {
        double residual[2];
        for (int form = 0; form < 2; ++form) {
          TResampler r;
          r.SetPoints(points);
          r.SetSample(sample.get(), false);
          r.Skip(100.37);
          r.SetSpeed(speed);
          UseKernels(r, kFeatureSets[2 + form]);
          std::vector<float> out(size_t((frames - 400) / speed) * size_t(channels));
          r.Read(out.data(), int32_t(out.size() / size_t(channels)), false);
          residual[form] = 0;
          for (int c = 0; c < channels; ++c) residual[form] += SineResidual(out, channels, c, 2 * kPi * 1000 * speed / 44100);
        }
        EXPECT_LE(residual[1], residual[0]) << channels << " channels, " << points << " points, speed " << speed << ": "
                                            << 10 * std::log10(residual[1] / residual[0]) << " dB";
      }
    }
  }
}

TEST(Resampler, LoopsReadThroughTheLoopPoint) {
  // Frames 0..99, loop 40..69: the played sequence is 0..69, then 40..69 again and again.
  const int32_t frames = 100, loopStart = 40, loopEnd = 70;
  const std::vector<double> values = Noise(frames, 5);
  for (int points : kKernels) {
    for (const auto& [speed, features] : SpeedsAndForms({0.7, 1.0, 2.5, 45.0})) {
      SCOPED_TRACE(testing::Message() << points << " points, speed " << speed << ", features " << features);
      auto sample = MakeSample(values, 1, false);
      sample->Loop.RegionStart = loopStart;
      sample->Loop.RegionEnd = loopEnd - 1;
      TResampler r;
      r.SetPoints(points);
      r.SetSample(sample.get(), true);
      ASSERT_EQ(r.LoopStart, loopStart);
      ASSERT_EQ(r.LoopEnd, loopEnd);
      r.Skip(3.5);
      r.SetSpeed(speed);
      UseKernels(r, features);
      const double start = r.Position;
      const int32_t count = 400;
      std::vector<float> out(count);
      ASSERT_EQ(r.Read(out.data(), count, false), count);

      std::vector<double> u;
      for (int32_t i = 0; i < loopEnd; ++i) u.push_back(Stored(values[i], false));
      while (u.size() < start + count * speed + 600) {
        for (int32_t i = loopStart; i < loopEnd; ++i) u.push_back(Stored(values[i], false));
      }
      for (int32_t i = 0; i < count; ++i) {
        ASSERT_NEAR(out[i], ReferenceKernel(u, start + i * speed, r.Points, r.Cutoff), 3e-5) << "frame " << i;
      }
      // One count per wrap up to the last frame rendered, several in one frame when the speed
      // exceeds the loop length; the position moves on from that frame's wrapped position.
      const double last = start + (count - 1) * speed;
      const int32_t wraps = int32_t(std::floor((last - loopEnd) / (loopEnd - loopStart))) + 1;
      EXPECT_EQ(r.LoopCount, wraps);
      EXPECT_NEAR(r.Position, last - wraps * (loopEnd - loopStart) + speed, 1e-9);
    }
  }
}

TEST(Resampler, LoopWithoutLoopPointsLoopsTheWholeRange) {
  auto sample = MakeSample(Noise(2 * 50, 2), 2, true);
  TResampler r;
  r.SetPoints(3);
  r.SetSample(sample.get(), true, 5, 44);
  EXPECT_TRUE(r.Looping);
  EXPECT_EQ(r.StartFrame, 5);
  EXPECT_EQ(r.EndFrame, 45);
  EXPECT_EQ(r.LoopStart, 5);
  EXPECT_EQ(r.LoopEnd, 45);
  std::vector<float> out(2 * 100);
  EXPECT_EQ(r.Read(out.data(), 100, false), 100);
  EXPECT_EQ(r.LoopCount, 2);
}

TEST(Resampler, EndOfANonLoopingSource) {
  const std::vector<double> values = Noise(40, 9);
  auto sample = MakeSample(values, 1, false);
  for (bool pastEnd : {false, true}) {
    TResampler r;
    r.SetPoints(8);
    r.RenderPastEnd = pastEnd;
    r.SetSample(sample.get(), false);
    r.Skip(30);
    r.SetSpeed(0.5);
    std::vector<float> out(64, 7.0f);
    // Positions 30, 30.5, ..: frame 20 is the first at 40.
    EXPECT_EQ(r.Read(out.data(), 32, false), 20) << pastEnd;
    if (!pastEnd) {
      EXPECT_EQ(out[20], 7.0f);  // not written
      EXPECT_DOUBLE_EQ(r.Position, 40);
      EXPECT_EQ(r.Read(out.data(), 8, false), 0);
    } else {
      // Past the end the window repeats the last frame.
      EXPECT_NEAR(out[31], Stored(values[39], false), 1e-3);
      EXPECT_DOUBLE_EQ(r.Position, 46);
    }
  }

  // An empty readable range renders nothing; with RenderPastEnd it writes silence.
  TResampler empty;
  empty.RenderPastEnd = true;
  TWAVSample none;
  empty.SetSample(&none, false);
  std::vector<float> out(8, 1.0f);
  EXPECT_EQ(empty.Read(out.data(), 4, true), 0);
  EXPECT_EQ(out, std::vector<float>(8, 0.0f));
  EXPECT_EQ(empty.Read(out.data(), 0, true), 0);
}

TEST(Resampler, MonoSourceAsStereo) {
  const std::vector<double> values = Noise(500, 4);
  auto sample = MakeSample(values, 1, true);
  for (int points : kKernels) {
    TResampler mono, stereo;
    for (TResampler* r : {&mono, &stereo}) {
      r->SetPoints(points);
      r->SetSample(sample.get(), false);
      r->SetSpeed(1.37);
    }
    std::vector<float> m(300), s(600);
    ASSERT_EQ(mono.Read(m.data(), 300, false), 300);
    ASSERT_EQ(stereo.Read(s.data(), 300, true), 300);
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(s[2 * i], m[i]) << points;
      ASSERT_EQ(s[2 * i + 1], m[i]) << points;
    }
  }
}

TEST(Resampler, SincGainAndCentre) {
  // Direct-current gain 1 within 1e-3 at 8 points, closer for larger kernels; a low cutoff
  // (speed 2.9) with few taps strays a little further.
  struct Case {
    int points;
    double speed, tolerance;
  } cases[] = {{8, 0.731, 1e-3}, {8, 1.37, 1e-3}, {8, 2.9, 2e-3}, {16, 0.731, 1e-4}, {16, 2.9, 1e-4}, {64, 1.37, 1e-5}};
  for (const Case& c : cases) {
    auto sample = MakeSample(std::vector<double>(4000, 0.5), 1, false);
    {
      const int points = c.points;
      const double speed = c.speed;
      TResampler r;
      r.SetPoints(points);
      r.SetSample(sample.get(), false);
      r.Skip(1000.123);
      r.SetSpeed(speed);
      std::vector<float> out(500);
      r.Read(out.data(), 500, false);
      for (float v : out) ASSERT_NEAR(v / 0.5, 1, c.tolerance) << points << " points, speed " << speed;
    }
  }
  // At fraction 0 with cutoff pi the source frame comes back (through the kernel, not a copy).
  const std::vector<double> values = Noise(200, 8);
  auto sample = MakeSample(values, 1, false);
  TResampler r;
  r.SetPoints(16);
  r.SetSample(sample.get(), false);
  std::vector<double> positions = {50, 51, 99, 150};
  std::vector<float> out(4);
  EXPECT_EQ(r.ReadAt(positions.data(), out.data(), 4, false), 4);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], Stored(values[size_t(positions[i])], false), 2e-6);
  EXPECT_EQ(r.Position, 150);
}

TEST(Resampler, ReadAtMatchesRead) {
  const std::vector<double> values = Noise(2 * 400, 12);
  auto sample = MakeSample(values, 2, false);
  TResampler a, b;
  for (TResampler* r : {&a, &b}) {
    r->SetPoints(16);
    r->SetSample(sample.get(), false);
    r->SetSpeed(0.9);
  }
  std::vector<double> positions;
  for (int i = 0; i < 300; ++i) positions.push_back(i * 0.9);
  std::vector<float> x(600), y(600);
  a.Read(x.data(), 300, false);
  b.ReadAt(positions.data(), y.data(), 300, false);
  for (int i = 0; i < 600; ++i) ASSERT_NEAR(x[i], y[i], 1e-6) << i;
}

// Positions and speeds a looping voice can be handed that subtraction alone never brings
// back into the loop: each read returns (wrapped with one remainder, or the voice ended).
TEST(Resampler, NonFiniteAndHugePositionsNeverLoopWithoutEnd) {
  auto s = MakeSample(Noise(2000, 5), 1, true);
  s->Loop.RegionStart = 100;
  s->Loop.RegionEnd = 1099;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* What;
    double Position, Speed;
    bool Renders;  // frames come out (wrapped into the loop); else the voice ends
  } cases[] = {
      {"a position of 1e300", 1e300, 1.0, true},
      {"a position of 2^60", std::ldexp(1.0, 60), 1.0, true},
      {"a speed of 1e300", 500, 1e300, true},
      {"an infinite position", inf, 1.0, false},
      {"an infinite speed", 500, inf, false},
      {"a position that is no number", nan, 1.0, false},
      {"a speed that is no number", 500, nan, false},
  };
  for (int points : {1, 3, 16}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.What) + ", " + std::to_string(points) + " points");
      TResampler r;
      r.SetPoints(points);
      r.SetSample(s.get(), true);
      r.Position = c.Position;
      r.SetSpeed(c.Speed);
      std::vector<float> out(64, 9.0f);
      const int32_t n = r.Read(out.data(), 64, false);
      if (c.Renders) {
        EXPECT_EQ(n, 64);
        EXPECT_GE(r.Position, 0.0);
        for (float v : out) EXPECT_TRUE(std::isfinite(v));
        EXPECT_GT(r.LoopCount, 0);
      } else {
        EXPECT_LT(n, 64);
      }
    }
  }
}

TEST(Resampler, SetSpeedNeverGrowsTheBuffersSetUpReserved) {
  auto s = MakeSample(Noise(4000, 6), 2, false);
  TResampler r;
  r.SetPoints(8);
  r.SetSample(s.get(), false);
  const uint8_t* edge = r.EdgeBuffer;
  const float* tables = r.SincTables;
  const int32_t edgeCapacity = r.EdgeCapacity, tableCapacity = r.SincTableCapacity;
  int32_t widest = 0;
  for (double speed : {1.0, 7.5, 40.0, 300.0, 511.0, 5000.0, 0.25}) {
    r.SetSpeed(speed);
    widest = std::max(widest, r.Points);
    EXPECT_EQ(r.EdgeBuffer, edge) << speed;
    EXPECT_EQ(r.SincTables, tables) << speed;
    EXPECT_EQ(r.EdgeCapacity, edgeCapacity) << speed;
    EXPECT_EQ(r.SincTableCapacity, tableCapacity) << speed;
  }
  EXPECT_EQ(widest, TResampler::kMaxPoints);  // it did widen to the largest kernel
}

// A long 16-bit stereo sample kept in its file reads like the same frames in memory, also
// right after a wrap of a loop longer than the read, when windows reach back into the loop's
// tail at the far end of the file.
TEST(Resampler, MappedSourceReadsLikeMemory) {
  test::TTempDir dir;
  const std::string file = dir.File("long.wav");
  const int32_t frames = 300000, loopStart = 1000, loopEnd = 290000;
  TWAVSample memory(2, kSampleInt16, frames, true);
  std::mt19937 gen(21);
  for (int32_t i = 0; i < 2 * frames; ++i) reinterpret_cast<int16_t*>(memory.Data)[i] = int16_t(gen());
  ASSERT_TRUE(SaveWAVRangeToFile(memory, file, 0, kWAVNoMetadata, frames - 1));
  TWAVSample mapped;
  mapped.StreamFromDisk = true;
  ASSERT_EQ(LoadWAVFile(mapped, file), kWAVOk);
  ASSERT_FALSE(mapped.IsInMemory());

  TResampler a, b;
  for (auto [r, s] : {std::pair{&a, &memory}, std::pair{&b, &mapped}}) {
    r->SetPoints(16);
    r->SetSample(s, true, -1, -1, loopStart, loopEnd - 1);
    r->Skip(loopEnd - 382.0);  // the first read ends just after its wrap
    r->SetSpeed(1.5);
  }
  std::vector<float> x(2 * 256), y(2 * 256);
  for (int block = 0; block < 6; ++block) {
    ASSERT_EQ(a.Read(x.data(), 256, false), 256);
    ASSERT_EQ(b.ReadMapped(y.data(), 256, false), 256);
    ASSERT_EQ(x, y) << "block " << block;
  }
  EXPECT_EQ(b.LoopCount, 1);
  EXPECT_EQ(b.SourceData, nullptr);  // put back after each read
}

// The audio thread asks the system nothing while it reads a mapped sample; it learns of a
// file that shrank once someone looked at the file, and then reads silence past its end.
TEST(Resampler, MappedReadsAskTheSystemNothingInTheSteadyState) {
  test::TTempDir dir;
  const std::string file = dir.File("steady.wav");
  const int32_t frames = 300000;
  TWAVSample memory(2, kSampleInt16, frames, true);
  for (int32_t i = 0; i < 2 * frames; ++i) reinterpret_cast<int16_t*>(memory.Data)[i] = int16_t(1000 + i % 7);
  ASSERT_TRUE(SaveWAVRangeToFile(memory, file, 0, kWAVNoMetadata, frames - 1));
  TWAVSample mapped;
  mapped.StreamFromDisk = true;
  ASSERT_EQ(LoadWAVFile(mapped, file), kWAVOk);
  ASSERT_FALSE(mapped.IsInMemory());
  mapped.StopStreaming();  // this test does the looking itself
  TResampler r;
  r.SetPoints(8);
  r.SetSample(&mapped, false);
  r.Position = 200000;
  std::vector<float> out(2 * 64);
  ASSERT_EQ(r.ReadMapped(out.data(), 64, false), 64);  // maps its window
  const uint64_t before = FileSizeQueries();
  for (int block = 0; block < 50; ++block) ASSERT_EQ(r.ReadMapped(out.data(), 64, false), 64);
  EXPECT_EQ(FileSizeQueries(), before);
  EXPECT_GT(out[0], 0.0f);  // frames of the file

  std::filesystem::resize_file(file, 44 + 4 * 100000);
  FileMappingSize(mapped.MappingHandle);  // the look the streaming thread makes each pass
  ASSERT_EQ(r.ReadMapped(out.data(), 64, false), 64);
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace kw
