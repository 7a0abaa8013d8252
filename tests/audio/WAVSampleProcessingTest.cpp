#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "audio/MixRoutines.h"
#include "audio/WAVSample.h"

namespace kw {
namespace {

void Fill(TWAVSample& s, uint8_t channels, uint8_t type, int32_t frames, float value) {
  s.SetFormatInfo(channels, type);
  s.SetLength(frames, true);
  for (int32_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) s.SetValue(f, c, value);
}

TEST(SampleProcessing, RaisedCosineFade) {
  TWAVSample s;
  Fill(s, 1, kSampleFloat32, 20, 1);
  s.Fade(0, 9, 0, 4, 1, 0);
  for (int k = 1; k <= 10; ++k)
    EXPECT_NEAR(s.GetValue(k - 1, 0), 0.5 * (1 - std::cos(std::numbers::pi * k / 11)), 1e-6) << k;
  EXPECT_EQ(s.GetValue(10, 0), 1);
  // A range reaching outside the sample is faded where it lies inside.
  TWAVSample t;
  Fill(t, 2, kSampleInt16, 10, 0.5f);
  t.Fade(-5, 14, 0, 2, 0, 1);  // linear, falling
  EXPECT_EQ(t.SampleType, kSampleFloat32);
  EXPECT_NEAR(t.GetValue(0, 1), 0.5f * (1 - 6.0f / 21), 1e-6);
  EXPECT_NEAR(t.GetValue(9, 0), 0.5f * (1 - 15.0f / 21), 1e-6);
}

TEST(SampleProcessing, FadeShapesAndCrossfade) {
  // Exponential (curve 3, tension 10) rising and the 50 ms rule (curve 0x100).
  TWAVSample s;
  Fill(s, 1, kSampleFloat32, 9, 1);
  s.Fade(0, 8, 10, 3, 1, 0);
  const double w = 0.5;  // frame 4 of 0..8
  EXPECT_NEAR(s.GetValue(4, 0), (std::exp(std::log(11.0) * w) - 1) / 10, 1e-6);
  TWAVSample r;
  Fill(r, 1, kSampleFloat32, 9, 1);
  r.Fade(0, 8, 10, 0x103, 1, 0);  // 9 frames are under 50 ms: raised cosine
  EXPECT_NEAR(r.GetValue(4, 0), 0.5, 1e-6);
  // A smoother shape (curve 0) still rises from near 0 to near 1.
  TWAVSample m;
  Fill(m, 1, kSampleFloat32, 1000, 1);
  m.Fade(0, 999, 0.5f, 0, 1, 0);
  EXPECT_LT(m.GetValue(0, 0), m.GetValue(500, 0));
  EXPECT_LT(m.GetValue(500, 0), m.GetValue(999, 0));
  // Crossfade: this sample falls to 0 while the mono source rises, read at the offset; frames
  // past the source's end count as silence.
  TWAVSample a, b;
  Fill(a, 2, kSampleFloat32, 10, 1);
  Fill(b, 1, kSampleFloat32, 8, -1);
  a.FadeWith(&b, 0, 0, 2, 0, 1, 9, 2);  // frames 2..9 from source frames 0..7
  const float g = 1 - 1.0f / 9;
  EXPECT_NEAR(a.GetValue(2, 0), g - (1 - g), 1e-6);
  EXPECT_NEAR(a.GetValue(2, 1), g - (1 - g), 1e-6);
  EXPECT_EQ(a.GetValue(1, 0), 1);
  TWAVSample c, d;
  Fill(c, 1, kSampleFloat32, 10, 1);
  Fill(d, 1, kSampleFloat32, 3, -1);
  c.FadeWith(&d, 0, 0, 2, 0, 1, 9, 0);
  EXPECT_NEAR(c.GetValue(9, 0), 1 - 10.0f / 11, 1e-6);
}

TEST(SampleProcessing, NormalizeAmplifyAndDC) {
  TWAVSample s;
  Fill(s, 2, kSampleInt16, 100, 0.25f);
  s.SetValue(50, 1, -0.5f);
  // Only if louder, below the target: the level comes back and nothing changes.
  EXPECT_EQ(s.Normalize(0, 99, false, true, 0.9f), 0.5f);
  EXPECT_EQ(s.SampleType, kSampleInt16);
  EXPECT_EQ(s.GetValue(50, 1), -0.5f);
  EXPECT_EQ(s.Normalize(0, 99, false, false, 0.9f), 0.5f);
  EXPECT_EQ(s.SampleType, kSampleFloat32);
  EXPECT_NEAR(s.GetPeak(0, 99), 0.9f, 1e-6);
  s.Amplify(90, 200, 2);  // clamped to the sample
  EXPECT_NEAR(s.GetValue(99, 0), 0.9f, 1e-6);
  EXPECT_NEAR(s.GetValue(89, 0), 0.45f, 1e-6);
  s.RemoveDC(0, 99);
  double sum = 0;
  for (int f = 0; f < 100; ++f) sum += s.GetValue(f, 0);
  EXPECT_NEAR(sum, 0, 1e-4);
  const float before = s.GetValue(10, 1);
  s.RemoveDC(-1, 99);  // outside the sample: nothing
  EXPECT_EQ(s.GetValue(10, 1), before);
  TWAVSample empty;
  EXPECT_EQ(empty.Normalize(0, 10, true, false, 1), 0);
}

TEST(SampleProcessing, GainCurveAndMatrix) {
  TWAVSample s;
  Fill(s, 1, kSampleFloat32, 4, 1);
  const float gains[6] = {9, 9, 0.5f, 0.25f, 2, 3};
  s.ApplyGainCurve(-2, 3, gains);  // starts at frame 0 with the third gain
  EXPECT_EQ(s.GetValue(0, 0), 0.5f);
  EXPECT_EQ(s.GetValue(3, 0), 3);
  // Equal gains keep a mono sample mono; cross gains make it stereo first.
  const float plain[8] = {2, 2, 0, 0, 0, 0, 0, 0};
  s.ApplyMatrix(0, 3, plain);
  EXPECT_EQ(s.Channels, 1);
  EXPECT_EQ(s.GetValue(0, 0), 1);
  const float cross[8] = {1, 0.5f, 0.25f, 0, 0, 0, 0, 0};
  s.ApplyMatrix(0, 3, cross);
  ASSERT_EQ(s.Channels, 2);
  EXPECT_EQ(s.GetValue(0, 0), 1 + 0.25f);  // LL x L + RL x R
  EXPECT_EQ(s.GetValue(0, 1), 0.5f);       // LR x L + RR x R
}

// Frames over several conversion blocks, not a whole number of them, with every format's values.
void FillWave(TWAVSample& s, uint8_t channels, uint8_t type, int32_t frames) {
  s.SetFormatInfo(channels, type);
  s.SetLength(frames, false);
  for (int32_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) s.SetValue(f, c, 0.9f * std::sin(0.001f * f * (c + 1) + 0.3f * c));
}

std::vector<uint8_t> Bytes(const TWAVSample& s) {
  return std::vector<uint8_t>(s.Data, s.Data + s.GetDataSize());
}

// Converting block by block gives what one conversion of all frames gives, bit for bit, and
// hands every block over once.
TEST(SampleProcessing, ConversionsEqualOneWholeConversion) {
  struct Case {
    uint8_t channels, type, toChannels, toType;
  };
  const Case cases[] = {{1, kSampleInt16, 2, kSampleFloat32},   {2, kSampleInt16, 2, kSampleFloat32},
                        {2, kSampleInt16, 1, kSampleFloat32},   {1, kSampleFloat32, 2, kSampleFloat32},
                        {2, kSampleFloat32, 2, kSampleFloat64}, {2, kSampleFloat64, 1, kSampleFloat32},
                        {2, kSampleFloat32, 2, kSampleInt16},   {1, kSampleInt16, 2, kSampleInt16}};
  constexpr int32_t kFrames = 20011;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.channels) << "/" << int(c.type) << " to " << int(c.toChannels) << "/"
                                    << int(c.toType));
    TWAVSample s;
    FillWave(s, c.channels, c.type, kFrames);
    TWAVSample expected(c.toChannels, c.toType, kFrames, false);
    ConvertFrames(s.Data, expected.Data, kFrames, false, c.toType, c.type, c.toChannels, c.channels);
    std::vector<int32_t> seen(kFrames, 0);
    struct THook {
      std::vector<int32_t>* Seen;
      int32_t FrameSize;
      const uint8_t* Data;
      bool Fresh = true;
    } hook{&seen, int32_t(expected.GetFrameSize()), expected.Data};
    s.ConvertFormat(
        c.toChannels, c.toType, false, false,
        [](void* context, uint8_t* frames, int32_t first, int32_t count) {
          auto& h = *static_cast<THook*>(context);
          for (int32_t f = first; f < first + count; ++f) ++(*h.Seen)[f];
          // The block is converted already when it is handed over.
          h.Fresh = h.Fresh && std::memcmp(frames, h.Data + size_t(first) * h.FrameSize, size_t(count) * h.FrameSize) == 0;
        },
        &hook);
    ASSERT_EQ(s.Channels, c.toChannels);
    ASSERT_EQ(s.SampleType, c.toType);
    ASSERT_EQ(s.Length, kFrames);
    EXPECT_TRUE(Bytes(s) == Bytes(expected));
    EXPECT_TRUE(hook.Fresh);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kFrames);
  }
}

// The matrix runs on the blocks as they are converted; the result is the one of converting
// everything first and running the matrix after, bit for bit.
TEST(SampleProcessing, MatrixOnEveryFormatEqualsAConversionThenTheMatrix) {
  const float plain[8] = {2, 2, 0, 0, 0, 0, 0, 0};
  const float cross[8] = {0.3f, 0.7f, 0.2f, 0.1f, 0, 0, 0, 0};
  constexpr int32_t kFrames = 20011;
  for (uint8_t channels : {1, 2})
    for (uint8_t type : {kSampleInt16, kSampleFloat32, kSampleFloat64})
      for (const float* k : {plain, cross})
        for (auto [first, last] : {std::pair{100, 17000}, std::pair{-5, 1 << 30}, std::pair{9000, 8000}}) {
          SCOPED_TRACE(testing::Message() << int(channels) << " channels, type " << int(type) << ", "
                                          << (k == plain ? "plain" : "cross") << ", " << first << ".." << last);
          TWAVSample s;
          FillWave(s, channels, type, kFrames);
          const uint8_t outChannels = k == plain ? channels : 2;
          TWAVSample expected(outChannels, kSampleFloat32, kFrames, false);
          ConvertFrames(s.Data, expected.Data, kFrames, false, kSampleFloat32, type, outChannels, channels);
          const int32_t a = std::max(first, 0), b = std::min(last, kFrames - 1);
          auto* e = reinterpret_cast<float*>(expected.Data);
          if (a <= b && outChannels == 1) {
            for (int32_t f = a; f <= b; ++f) e[f] *= k[0];
          } else if (a <= b) {
            const TStereoMatrix m{k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]};
            MixRoutines.MatrixCopy(e + 2 * a, e + 2 * a, b - a + 1, m);
          }
          s.ApplyMatrix(first, last, k);
          ASSERT_EQ(s.Channels, outChannels);
          ASSERT_EQ(s.SampleType, kSampleFloat32);
          EXPECT_TRUE(Bytes(s) == Bytes(expected));
        }
}

TEST(SampleProcessing, NoiseRepeatsWithTheSeed) {
  TWAVSample a, b;
  Fill(a, 2, kSampleInt16, 4000, 0);
  Fill(b, 2, kSampleInt16, 4000, 0);
  a.FillNoise(0, 3999, 1234, true, 0.1f);
  b.FillNoise(0, 3999, 1234, true, 0.1f);
  EXPECT_EQ(a.SampleType, kSampleFloat32);
  EXPECT_EQ(std::memcmp(a.Data, b.Data, size_t(a.GetDataSize())), 0);
  EXPECT_NEAR(a.GetRMS(0, 3999), 0.1, 0.01);
  b.FillNoise(0, 3999, 99, true, 0.1f);
  EXPECT_NE(std::memcmp(a.Data, b.Data, size_t(a.GetDataSize())), 0);
  b.FillNoise(0, 3999, 5, false, 0.5f);
  EXPECT_LE(b.GetPeak(0, 3999), 0.5f);
  EXPECT_NEAR(b.GetRMS(0, 3999), 0.5 / std::sqrt(3.0), 0.02);
  // A range past the end fills what lies inside.
  b.FillNoise(3990, 5000, 5, false, 0.5f);
  EXPECT_EQ(b.Length, 4000);
}

TEST(SampleProcessing, DeclickFadesTheEdge) {
  TWAVSample s;
  Fill(s, 1, kSampleFloat32, 2000, 0.8f);
  s.Declick(0, 1999, 1, false);
  EXPECT_LT(std::fabs(s.GetValue(0, 0)), 0.05f);
  EXPECT_NEAR(s.GetValue(1999, 0), 0.8f, 1e-6);
  s.Declick(0, 1999, 1, true);
  EXPECT_LT(std::fabs(s.GetValue(1999, 0)), 0.05f);
}

// Silent first 50 ms, a loud part, a silent gap of 50 ms, a loud end.
TEST(SampleProcessing, RemoveSilenceAtTheEdges) {
  TWAVSample s;
  Fill(s, 1, kSampleFloat32, 44100 / 2, 0.5f);
  for (int f = 0; f < 2205; ++f) s.SetValue(f, 0, 1e-4f);
  for (int f = 10000; f < 12205; ++f) s.SetValue(f, 0, 0);
  const int32_t last = s.RemoveSilence(0, s.Length - 1, true, false, -1, 0.001f);
  // The start fades in before the first loud frame; what stayed below the floor is gone.
  const int32_t removed = 22050 - s.Length;
  EXPECT_GT(removed, 2205 - 2 * 221);
  EXPECT_LE(removed, 2205);
  EXPECT_EQ(last, s.Length - 1);
  EXPECT_EQ(s.GetValue(2205 - removed, 0), 0.5f);
  // The gap in the middle stays.
  EXPECT_EQ(s.GetValue(10000 - removed + 100, 0), 0);
  EXPECT_EQ(s.GetValue(s.Length - 1, 0), 0.5f);

  // Not at the edges only: the gap fades out and back in; with mark cuts it goes and a marker
  // takes its place.
  TWAVSample g;
  Fill(g, 1, kSampleFloat32, 30000, 0.5f);
  for (int f = 10000; f < 14410; ++f) g.SetValue(f, 0, 0);
  const int32_t newLast = g.RemoveSilence(0, 29999, false, true, -1, 0.001f);
  EXPECT_LT(g.Length, 30000 - 4000);
  EXPECT_EQ(newLast, g.Length - 1);
  ASSERT_EQ(g.Regions.size(), 1u);
  EXPECT_EQ(g.Regions[0].RegionEnd, kRegionNoEnd);
}

TEST(SampleProcessing, ResampleDoublesLengthAndRegions) {
  TWAVSample s;
  s.SetFormatInfo(2, kSampleInt16);
  s.SetLength(1000, true);
  for (int f = 0; f < 1000; ++f) {
    const float v = float(0.5 * std::sin(2 * std::numbers::pi * f / 100));
    s.SetValue(f, 0, v);
    s.SetValue(f, 1, -v);
  }
  s.AddRegion("r", 100, 199);
  s.AddRegion("m", 300, kRegionNoEnd);
  ASSERT_TRUE(s.Resample(5, 2.0));
  EXPECT_EQ(s.SampleType, kSampleFloat32);
  EXPECT_EQ(s.Channels, 2);
  EXPECT_EQ(s.Length, 2000);
  EXPECT_EQ(s.Regions[0].RegionStart, 200);
  EXPECT_EQ(s.Regions[0].RegionEnd, 399);
  EXPECT_EQ(s.Regions[1].RegionStart, 600);
  EXPECT_FLOAT_EQ(s.PositionScale, 2);
  // The sine now has a period of 200 frames.
  for (int f = 400; f < 1600; f += 37)
    EXPECT_NEAR(s.GetValue(f, 0), 0.5 * std::sin(2 * std::numbers::pi * f / 200), 2e-3) << f;
  // Halving at the best quality goes through the FFT low-pass first.
  TWAVSample t;
  t.SetFormatInfo(1, kSampleFloat32);
  t.SetLength(8000, true);
  t.SetSampleRate(0, 8000);
  for (int f = 0; f < 8000; ++f)
    t.SetValue(f, 0, float(0.3 * std::sin(2 * std::numbers::pi * 200 * f / 8000) + 0.3 * std::sin(2 * std::numbers::pi * 3000 * f / 8000)));
  ASSERT_TRUE(t.Resample(10, 0.5));
  EXPECT_EQ(t.Length, 4000);
  // 200 Hz stays, 3000 Hz (above the new Nyquist frequency) is gone.
  for (int f = 1000; f < 3000; f += 53)
    EXPECT_NEAR(t.GetValue(f, 0), 0.3 * std::sin(2 * std::numbers::pi * 200 * f / 4000), 0.02) << f;
  TWAVSample empty;
  empty.AddRegion("x", 0, kRegionNoEnd);
  EXPECT_TRUE(empty.Resample(3, 2));
  EXPECT_FLOAT_EQ(empty.PositionScale, 2);
}

TEST(SampleProcessing, MinimizePeakLowersThePeak) {
  // A sum of harmonics in phase has a high peak (at frames 512 and 1536); rotating the phase
  // of every component spreads it. The edges lie where the harmonics cancel.
  TWAVSample s;
  s.SetFormatInfo(1, kSampleFloat32);
  s.SetLength(2048, true);
  for (int f = 0; f < 2048; ++f) {
    double v = 0;
    for (int h = 1; h <= 8; ++h) v += 0.1 * std::cos(2 * std::numbers::pi * h * 2 * (f - 512) / 2048.0);
    s.SetValue(f, 0, float(v));
  }
  const float before = s.GetPeak(0, 2047);
  const float best = s.MinimizePeak(0, 2047, false);
  EXPECT_LT(best, 0.9f * before);
  EXPECT_LT(s.GetPeak(100, 1947), 0.9f * before);
}

}  // namespace
}  // namespace kw
