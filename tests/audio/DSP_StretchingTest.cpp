// The stretch contract of TTimeStretcher, against the scripted library and against the real
// Elastique.so over Rubber Band, whose output must be the library's own for the same stream.
#include "audio/DSP_Stretching.h"

#include <gtest/gtest.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/DSP_FFT.h"
#include "audio/ElastiqueTestSupport.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"

namespace kw {
namespace {

using test::TElastiqueScope;

TEST(ClampStretchFactors, TableOfLimits) {
  struct Case {
    double factor, pitch, wantFactor, wantPitch;
  };
  const Case cases[] = {
      {0.05, 1, 0.1, 1},  {20, 1, 10, 1}, {2, 0.1, 2, 0.25}, {0.5, 8, 0.5, 4},
      {10, 2, 10, 1},     {1, 1, 1, 1},      {0.1, 4, 0.1, 4},  {3, 0.3, 3, 0.3},
  };
  for (const Case& c : cases) {
    double f = c.factor, p = c.pitch;
    ClampStretchFactors(f, p);
    EXPECT_DOUBLE_EQ(f, c.wantFactor) << c.factor << " " << c.pitch;
    EXPECT_DOUBLE_EQ(p, c.wantPitch) << c.factor << " " << c.pitch;
  }
}

// ---- against the scripted library --------------------------------------------------------

class StretchFake : public test::TFakeElastiqueTest {
 protected:
  // A stretch of `in` frames to `out` following the envelope, ten frames fed per block.
  void StretchByEnvelope(int32_t mode, TWAVSample& envelope, int32_t in, int32_t out, double pitch) {
    TTimeStretcher s;
    ASSERT_EQ(s.Init(256, 1, 44100, mode), 0);
    s.FactorEnvelope = &envelope;
    State.FramesNeeded = 10;
    std::vector<float> input(static_cast<size_t>(in), 0.1f), output(static_cast<size_t>(out));
    s.Stretch(input.data(), output.data(), in, out, pitch, 1, kSampleFloat32);
  }
};

TEST_F(StretchFake, ModesChooseGenerationAndLibraryMode) {
  struct Case {
    int32_t mode, generation, libraryMode;
  };
  const Case cases[] = {{0, 3, -1}, {1, 3, 0}, {2, 3, 3}, {3, 3, 0}, {4, 3, -1},
                        {5, 3, -1}, {6, 2, 0}, {7, 2, 2}, {8, 2, 4}, {9, 2, 5}};
  for (const Case& c : cases) {
    State.Creations.clear();
    TTimeStretcher s;
    ASSERT_EQ(s.Init(256, 2, 48000, c.mode), 0) << c.mode;
    ASSERT_EQ(State.Creations.size(), 1u);
    const auto& made = State.Creations[0];
    EXPECT_EQ(made.Generation, c.generation) << c.mode;
    EXPECT_EQ(made.Mode, c.libraryMode) << c.mode;
    EXPECT_EQ(made.BlockSize, 256);
    EXPECT_EQ(made.Channels, 2);
    EXPECT_FLOAT_EQ(made.Rate, 48000.0f);
    if (c.generation == 3) {
      EXPECT_FLOAT_EQ(made.Fixed, 0.1f);
    }
    EXPECT_EQ(s.V2Instance != nullptr, c.generation == 2);
    EXPECT_EQ(s.V3Instance != nullptr, c.generation == 3);
    EXPECT_GE(s.Capacity, 256);
  }
}

TEST_F(StretchFake, RefusedInstanceFailsInit) {
  State.RefuseStretchers = true;
  TTimeStretcher s;
  EXPECT_EQ(s.Init(256, 1, 44100, 1), 1);
  EXPECT_EQ(s.V3Instance, nullptr);
}

TEST_F(StretchFake, ExactOutputLengthAndOrder) {
  TTimeStretcher s;
  ASSERT_EQ(s.Init(256, 1, 44100, 1), 0);
  std::vector<float> in(1000, 0.5f), out(2000 + 16, -7.0f);
  s.Stretch(in.data(), out.data(), 1000, 2000, 1.0, 1, kSampleFloat32);
  // Blocks of 100 frames in, 256 out: eight blocks give the 2000 frames, and output stops at
  // exactly 2000 frames.
  EXPECT_EQ(State.ProcessFrames, std::vector<int32_t>(8, 100));
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(out[i], float(i + 1)) << i;
  for (int i = 2000; i < 2016; ++i) EXPECT_EQ(out[i], -7.0f);
  ASSERT_EQ(State.Factors.size(), 1u);
  EXPECT_FLOAT_EQ(State.Factors[0].Stretch, 2.0f);
  EXPECT_FLOAT_EQ(State.Factors[0].Pitch, 1.0f);
  EXPECT_EQ(State.Factors[0].Reserved, -1);
}

TEST_F(StretchFake, ZeroTailWhenTheLibraryDeliversFewer) {
  State.FramesNeeded = 600;
  State.FlushFrames = 300;
  TTimeStretcher s;
  ASSERT_EQ(s.Init(256, 2, 44100, 6), 0);
  std::vector<float> in(2000, 0.25f), out(4000, -1.0f);
  s.Stretch(in.data(), out.data(), 1000, 2000, 1.0, 2, kSampleFloat32);
  // Two process calls (512 frames), then 300 flushed frames; the rest is silence.
  EXPECT_EQ(State.ProcessCalls, 2);
  for (int i = 0; i < 812; ++i) {
    ASSERT_EQ(out[2 * i], float(i + 1)) << i;
    ASSERT_EQ(out[2 * i + 1], float(i + 1)) << i;
  }
  for (int i = 812 * 2; i < 4000; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  // Frames past the input went in as silence.
  ASSERT_EQ(State.Input.size(), 1200u);
  EXPECT_EQ(State.Input[999], 0.25f);
  EXPECT_EQ(State.Input[1000], 0.0f);
  EXPECT_EQ(State.Factors[0].Reserved, 0);
}

TEST_F(StretchFake, SecondStretchResetsFirstDoesNot) {
  TTimeStretcher s;
  ASSERT_EQ(s.Init(256, 1, 44100, 1), 0);
  std::vector<float> in(500, 0.1f), out(500);
  s.Stretch(in.data(), out.data(), 500, 500, 1.0, 1, kSampleFloat32);
  EXPECT_EQ(State.Resets, 0);
  EXPECT_TRUE(s.Started);
  s.Stretch(in.data(), out.data(), 500, 500, 1.0, 1, kSampleFloat32);
  EXPECT_EQ(State.Resets, 1);
  EXPECT_EQ(out[0], 1.0f);  // the second stream starts again at its own frame 0
}

TEST_F(StretchFake, Int16InputIsSplitAndScaled) {
  TTimeStretcher s;
  ASSERT_EQ(s.Init(256, 2, 44100, 1), 0);
  const int16_t in[6] = {16384, -32768, -16384, 8192, 32767, 0};
  std::vector<float> out(3 * 2);
  s.Stretch(in, out.data(), 3, 3, 1.0, 2, kSampleInt16);
  ASSERT_GE(State.Input.size(), 3u);
  EXPECT_FLOAT_EQ(State.Input[0], 0.5f);
  EXPECT_FLOAT_EQ(State.Input[1], -0.5f);
  EXPECT_FLOAT_EQ(State.Input[2], 32767.0f / 32768);
  EXPECT_FLOAT_EQ(State.InputRight[0], -1.0f);
  EXPECT_FLOAT_EQ(State.InputRight[1], 0.25f);
  EXPECT_FLOAT_EQ(State.InputRight[2], 0.0f);
}

TEST_F(StretchFake, FactorEnvelopeSetsFactorsPerBlock) {
  // Third generation: per block the envelope's factors, and the above-6 state changes.
  TWAVSample envelope(2, kSampleFloat32, 4, true);
  const float factors[4][2] = {{1, 1}, {7, 1.5f}, {8, 2}, {2, 0.5f}};
  for (int j = 0; j < 4; ++j) {
    envelope.SetValue(j, 0, factors[j][0]);
    envelope.SetValue(j, 1, factors[j][1]);
  }
  StretchByEnvelope(1, envelope, 40, 1024, 1.0);
  ASSERT_EQ(State.Factors.size(), 4u);
  for (int j = 0; j < 4; ++j) {
    EXPECT_FLOAT_EQ(State.Factors[j].Stretch, factors[j][0]) << j;
    EXPECT_FLOAT_EQ(State.Factors[j].Pitch, factors[j][1]) << j;
    EXPECT_EQ(State.Factors[j].Reserved, -1);
  }
  EXPECT_EQ(State.EnvelopeCalls, (std::vector<int32_t>{-1, 0}));
}

TEST_F(StretchFake, SecondGenerationEnvelopeStopsAtTenAndMonoEnvelopeKeepsPitch) {
  TWAVSample envelope(1, kSampleFloat32, 2, true);
  envelope.SetValue(0, 0, 20);
  envelope.SetValue(1, 0, 3);
  StretchByEnvelope(7, envelope, 200, 512, 1.5);
  ASSERT_EQ(State.Factors.size(), 2u);
  EXPECT_FLOAT_EQ(State.Factors[0].Stretch, 10.0f);
  EXPECT_FLOAT_EQ(State.Factors[1].Stretch, 3.0f);
  EXPECT_FLOAT_EQ(State.Factors[0].Pitch, 1.5f);
  EXPECT_EQ(State.Factors[0].Reserved, 0);
  EXPECT_TRUE(State.EnvelopeCalls.empty());
}

TEST_F(StretchFake, OnlyAPitchChannelThatMovesAnnouncesAMovingPitch) {
  struct TCase {
    int channels;                // of the envelope; 0: none
    std::vector<float> pitches;  // its pitch channel, one value per frame
    double pitch;                // the stretch's own
    int32_t moves;
  };
  const TCase cases[] = {
      {0, {}, 1.0, 0},               {0, {}, 1.5, 0},          {1, {}, 2.0, 0},
      {2, {1, 1, 1, 1}, 1.0, 0},     {2, {1.5f, 1.5f, 1.5f, 1.5f}, 1.0, 0},
      {2, {1, 1, 1, 1.25f}, 1.0, 1}, {2, {0.5f, 2, 0.5f, 2}, 1.0, 1},
  };
  for (const TCase& c : cases) {
    State.PitchMoves.clear();
    State.ProcessCalls = 0;
    TWAVSample envelope(std::max(c.channels, 1), kSampleFloat32, 4, true);
    for (int j = 0; j < 4; ++j) {
      envelope.SetValue(j, 0, 1.0f);
      if (c.channels == 2) envelope.SetValue(j, 1, c.pitches[size_t(j)]);
    }
    TTimeStretcher s;
    ASSERT_EQ(s.Init(256, 1, 44100, 1), 0);
    if (c.channels > 0) s.FactorEnvelope = &envelope;
    std::vector<float> in(1000, 0.1f), out(1000);
    // Announced at the start of every stream, before anything is processed.
    s.Stretch(in.data(), out.data(), 1000, 1000, c.pitch, 1, kSampleFloat32);
    ASSERT_EQ(State.PitchMoves.size(), 1u);
    State.ProcessCalls = 0;
    s.Stretch(in.data(), out.data(), 1000, 1000, c.pitch, 1, kSampleFloat32);
    EXPECT_EQ(State.PitchMoves, (std::vector<int32_t>{c.moves, c.moves}))
        << "envelope channels " << c.channels << " pitch " << c.pitch;
  }
}

TEST_F(StretchFake, LibraryExceptionEndsTheStretchWithSilence) {
  State.ThrowAfterBlocks = 2;
  TTimeStretcher s;
  ASSERT_EQ(s.Init(256, 1, 44100, 1), 0);
  std::vector<float> in(1000, 0.1f), out(2000, -1.0f);
  s.Stretch(in.data(), out.data(), 1000, 2000, 1.0, 1, kSampleFloat32);
  EXPECT_EQ(out[511], 512.0f);
  for (int i = 512; i < 2000; ++i) ASSERT_EQ(out[i], 0.0f);
}

TEST_F(StretchFake, ProgressReportsEvery8192FramesFromTheOffset) {
  std::vector<int32_t> positions, totals;
  ThreadProgress.OnProgress = [&](void*, int32_t p, int32_t t) {
    positions.push_back(p);
    totals.push_back(t);
  };
  TTimeStretcher s;
  ASSERT_EQ(s.Init(256, 1, 44100, 1), 0);
  s.ProgressOffset = 100;
  s.ProgressTotal = 10000;
  std::vector<float> in(10000, 0.1f), out(20000);
  s.Stretch(in.data(), out.data(), 10000, 20000, 1.0, 1, kSampleFloat32);
  ThreadProgress.OnProgress = nullptr;
  // 356 first (256 + 100), then the first block end past 356 + 8192, and so on, held to the
  // total.
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(positions[0], 356);
  EXPECT_EQ(positions[1], 8804);
  EXPECT_EQ(positions[2], 10000);
  EXPECT_EQ(totals[0], 10000);
}

TEST(StretchMissing, InitFailsWithoutTheLibrary) {
  TElastiqueScope missing(TElastiqueScope::Missing);
  TTimeStretcher s;
  EXPECT_EQ(s.Init(256, 2, 44100, 1), 1);
  EXPECT_EQ(s.Init(256, 2, 44100, 7), 1);
  std::vector<float> out(100, -1.0f);
  std::vector<float> in(50, 0.5f);
  s.Stretch(in.data(), out.data(), 50, 100, 1.0, 1, kSampleFloat32);
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

// ---- against Rubber Band ------------------------------------------------------------------

std::vector<float> Sine(int32_t frames, int channels, double frequency, double rate = 44100) {
  std::vector<float> v(size_t(frames) * channels);
  for (int32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) v[size_t(i) * channels + c] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * i / rate));
  return v;
}

// The frequency of the strongest bin of a 16384-point spectrum of mono frames from `first`.
double PeakFrequency(const std::vector<float>& x, int32_t first, double rate) {
  const int32_t n = 16384;
  TFFT fft;
  EXPECT_TRUE(fft.Init(14, kFFTSingle, 0, kFFTNoScaling));
  std::vector<float> in(n), out(n);
  for (int32_t i = 0; i < n; ++i)
    in[i] = x[size_t(first + i)] * float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
  fft.SetWorkBufferSize(fft.GetWorkSize());
  fft.Forward(in.data(), out.data());
  int32_t best = 1;
  double bestPower = 0;
  for (int32_t k = 1; k < n / 2; ++k) {
    const double p = double(out[2 * k - 1]) * out[2 * k - 1] + double(out[2 * k]) * out[2 * k];
    if (p > bestPower) {
      bestPower = p;
      best = k;
    }
  }
  return best * rate / n;
}

class StretchRubberBand : public ::testing::Test {
 protected:
  TElastiqueScope Library{TElastiqueScope::Real};
};

TEST_F(StretchRubberBand, ExactLengthsWithoutGapsOverModesAndFactors) {
  const int32_t modes[] = {1, 2, 6, 7, 8, 9};
  const double factors[] = {0.5, 1.5, 3.0};
  for (int32_t mode : modes)
    for (double factor : factors) {
      const int channels = 1 + mode % 2;
      TTimeStretcher s;
      ASSERT_EQ(s.Init(256, channels, 44100, mode), 0) << mode;
      const int32_t in = 22050, outFrames = int32_t(in * factor);
      std::vector<float> x = Sine(in, channels, 440), y(size_t(outFrames) * channels + 8, 9.0f);
      s.Stretch(x.data(), y.data(), in, outFrames, 1.0, channels, kSampleFloat32);
      for (int i = 0; i < 8; ++i) ASSERT_EQ(y[size_t(outFrames) * channels + i], 9.0f);
      // Every 256-frame block away from the edges carries the tone: no block went short.
      for (int32_t b = 1024; b + 256 < outFrames - 1024; b += 256) {
        double sum = 0;
        for (int32_t i = b; i < b + 256; ++i) sum += double(y[size_t(i) * channels]) * y[size_t(i) * channels];
        ASSERT_GT(std::sqrt(sum / 256), 0.1) << "mode " << mode << " factor " << factor << " block " << b;
      }
    }
}

TEST_F(StretchRubberBand, OutputLinesUpWithInput) {
  for (int32_t mode : {1, 6}) {
    for (double factor : {1.0, 2.0}) {
      TTimeStretcher s;
      ASSERT_EQ(s.Init(256, 1, 44100, mode), 0);
      // A short burst at 0.5 s.
      std::vector<float> x(44100, 0.0f);
      for (int i = 0; i < 441; ++i) x[22050 + i] = float(0.8 * std::sin(2 * std::numbers::pi * 1000 * i / 44100));
      const int32_t outFrames = int32_t(44100 * factor);
      std::vector<float> y(outFrames);
      s.Stretch(x.data(), y.data(), 44100, outFrames, 1.0, 1, kSampleFloat32);
      // The burst's centre of energy, within 10 ms of where the stretch puts it.
      double sum = 0, weighted = 0;
      for (int32_t i = 0; i < outFrames; ++i) {
        sum += double(y[i]) * y[i];
        weighted += double(i) * y[i] * y[i];
      }
      EXPECT_NEAR(weighted / sum, 22050 * factor + 220 * (1 + factor) / 2, 0.01 * 44100)
          << "mode " << mode << " factor " << factor;
    }
  }
}

TEST_F(StretchRubberBand, SecondStretchRepeatsTheFirst) {
  TTimeStretcher s;
  ASSERT_EQ(s.Init(256, 2, 44100, 1), 0);
  std::vector<float> x = Sine(20000, 2, 330), a(30000 * 2), b(30000 * 2);
  s.Stretch(x.data(), a.data(), 20000, 30000, 1.2, 2, kSampleFloat32);
  s.Stretch(x.data(), b.data(), 20000, 30000, 1.2, 2, kSampleFloat32);
  EXPECT_EQ(a, b);
}

// Tone and noise bursts, different in each channel, interleaved.
std::vector<float> ToneAndBursts(int32_t frames, int channels) {
  std::vector<float> v(size_t(frames) * channels);
  uint32_t r = 7;
  for (int32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      r = r * 1664525u + 1013904223u;
      const float noise = float(int32_t(r >> 8) - (1 << 23)) / float(1 << 23);
      const float burst = (i / 5512) % 3 == c ? 0.4f * noise * std::exp(-(i % 5512) / 800.0f) : 0.0f;
      v[size_t(i) * channels + c] = float(0.3 * std::sin(2 * std::numbers::pi * (220 + 110 * c) * i / 44100)) + burst;
    }
  return v;
}

// The same stream fed straight to Rubber Band with the options Elastique.so gives the mode's
// generation (and the extra ones given, the high-consistency pitch option among them for a
// stream announced with a moving pitch): silence of the preferred start pad in front, the start
// delay dropped, silence after the input until outFrames frames came out. Interleaved.
std::vector<float> DirectStream(const std::vector<float>& x, int channels, int32_t inFrames, int32_t outFrames,
                                bool finer, float pitch, int extraOptions = 0) {
  using RB = RubberBand::RubberBandStretcher;
  const int options = RB::OptionProcessRealTime | RB::OptionThreadingNever |
                      (finer ? RB::OptionEngineFiner : RB::OptionEngineFaster | RB::OptionTransientsCrisp) |
                      extraOptions;
  RB engine(44100, size_t(channels), RB::Options(options), 1.0, 1.0);
  engine.setMaxProcessSize(4096);
  // The library is handed its factors as float.
  engine.setTimeRatio(float(double(outFrames) / inFrames));
  if (pitch != 1.0f) engine.setPitchScale(pitch);
  engine.reset();
  const int32_t pad = int32_t(engine.getPreferredStartPad());
  int32_t drop = int32_t(engine.getStartDelay());
  std::vector<float> in[2], out[2], chunk[2];
  for (int c = 0; c < channels; ++c) {
    in[c].assign(size_t(pad), 0.0f);
    for (int32_t i = 0; i < inFrames; ++i) in[c].push_back(x[size_t(i) * channels + c]);
    chunk[c].resize(4096);
  }
  const int32_t total = pad + inFrames;
  for (int32_t pos = 0; int32_t(out[0].size()) < outFrames;) {
    // The pad in one call, then the input and the silence after it as the engine asks for them.
    const int32_t n = pos == 0 && pad > 0 ? std::min(pad, 4096)
                                          : std::clamp(int32_t(engine.getSamplesRequired()), 64, 4096);
    for (int c = 0; c < channels; ++c)
      for (int32_t i = 0; i < n; ++i) chunk[c][size_t(i)] = pos + i < total ? in[c][size_t(pos + i)] : 0.0f;
    pos += n;
    const float* feed[2] = {chunk[0].data(), chunk[channels - 1].data()};
    engine.process(feed, size_t(n), false);
    std::vector<float> got[2] = {std::vector<float>(8192), std::vector<float>(8192)};
    for (int a; (a = engine.available()) > 0;) {
      float* into[2] = {got[0].data(), got[1].data()};
      const int32_t k = int32_t(engine.retrieve(into, size_t(std::min(a, 8192))));
      const int32_t skip = std::min(drop, k);
      drop -= skip;
      for (int c = 0; c < channels; ++c) out[c].insert(out[c].end(), got[c].begin() + skip, got[c].begin() + k);
    }
    if (pos > total + 100 * 4096) break;  // the engine stopped giving output
  }
  std::vector<float> y(size_t(outFrames) * channels, 0.0f);
  for (int32_t i = 0; i < std::min<int32_t>(outFrames, int32_t(out[0].size())); ++i)
    for (int c = 0; c < channels; ++c) y[size_t(i) * channels + c] = out[c][size_t(i)];
  return y;
}

TEST_F(StretchRubberBand, OutputIsTheLibrarysOwnToFloatRounding) {
  using RB = RubberBand::RubberBandStretcher;
  struct TCase {
    int32_t mode;
    int channels;
    double factor, pitch;
    int32_t formantOrder;  // 0: no formant call (the mode's own)
    int extraOptions;      // the library options the mode adds
    bool pitchEnvelope = false;  // factors from an envelope announcing a moving pitch
  };
  constexpr int kMono = RB::OptionWindowShort | RB::OptionFormantPreserved;
  constexpr int kConsistent = RB::OptionPitchHighConsistency;
  // The finer engine shrinking time is left out: its output then depends on how the input is
  // cut into calls, which a direct stream cannot copy from the adapter; so are the short window's
  // one-channel streams, whose last frames depend on those cuts too. The formant rows hold the
  // stretch dialog's default order (preservation on) to the library preserving formants. The
  // envelope rows announce a moving pitch, the pitch changing only in a frame past the stream's
  // last block, so the stream is a still one the library must run with the consistent option.
  const TCase cases[] = {
      {1, 2, 1.25, 1.0, 0, 0},   {1, 1, 1.5, 1.0, 0, 0},
      {1, 2, 2.0, 1.5, 0, 0},    {6, 2, 1.25, 1.0, 0, 0},
      {6, 1, 0.8, 1.0, 0, 0},    {1, 2, 1.25, 1.0, 128, RB::OptionFormantPreserved},
      {1, 2, 2.0, 1.5, 128, RB::OptionFormantPreserved}, {2, 2, 2.0, 1.0, 0, kMono},
      {2, 2, 2.0, 1.5, 0, kMono},
      {1, 2, 1.25, 1.0, 0, kConsistent, true}, {1, 2, 2.0, 1.5, 0, kConsistent, true},
      {6, 2, 1.25, 1.0, 0, kConsistent, true}, {6, 1, 2.0, 0.8, 0, kConsistent, true},
  };
  const int32_t inFrames = 3 * 44100;
  for (const TCase& t : cases) {
    const std::vector<float> x = ToneAndBursts(inFrames, t.channels);
    const int32_t outFrames = int32_t(std::lround(inFrames * t.factor));
    TTimeStretcher s;
    ASSERT_EQ(s.Init(256, t.channels, 44100, t.mode), 0);
    if (t.formantOrder > 0) s.SetFormant(t.formantOrder, 1.0);
    TWAVSample envelope(2, kSampleFloat32, outFrames / 256 + 3, true);
    if (t.pitchEnvelope) {
      for (int32_t j = 0; j < envelope.Length; ++j) {
        envelope.SetValue(j, 0, float(double(outFrames) / inFrames));
        envelope.SetValue(j, 1, float(j + 1 < envelope.Length ? t.pitch : 2 * t.pitch));
      }
      s.FactorEnvelope = &envelope;
    }
    std::vector<float> y(size_t(outFrames) * t.channels);
    s.Stretch(x.data(), y.data(), inFrames, outFrames, t.pitch, t.channels, kSampleFloat32);
    const std::vector<float> want = DirectStream(x, t.channels, inFrames, outFrames,
                                                 StretchModeGeneration(t.mode) == 3, float(t.pitch), t.extraOptions);
    // A difference beyond float rounding is the adapter's.
    double worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < y.size(); ++i)
      if (std::fabs(double(y[i]) - want[i]) > worst) {
        worst = std::fabs(double(y[i]) - want[i]);
        at = i;
      }
    EXPECT_LE(worst, 1e-5) << "mode " << t.mode << " channels " << t.channels << " factor " << t.factor
                           << " pitch " << t.pitch << ": frame " << at / t.channels << " is " << y[at]
                           << ", the library gave " << want[at];
    // A tail the library left silent would pass the comparison: the last 100 ms carry sound.
    double tail = 0;
    for (size_t i = y.size() - size_t(4410) * t.channels; i < y.size(); ++i) tail += double(y[i]) * y[i];
    EXPECT_GT(tail, 1.0) << "mode " << t.mode << " factor " << t.factor;
  }
}

// The largest step between neighbouring frames' slopes from `first` to `last`: a sine of
// amplitude a and frequency f has a*(2*pi*f/rate)^2 at most, a click far more.
double LargestCurvature(const std::vector<float>& y, int32_t first, int32_t last) {
  double worst = 0;
  for (int32_t i = first + 1; i < last; ++i)
    worst = std::max(worst, std::fabs(double(y[size_t(i) + 1]) - 2.0 * y[size_t(i)] + y[size_t(i) - 1]));
  return worst;
}

TEST_F(StretchRubberBand, PitchEnvelopeCrossingOneGoesOnWithoutClicks) {
  // A sine whose pitch steps between 1 and other factors every 40 blocks, 1 included so that the
  // engine would switch its resampler in and out were the stream not announced as moving.
  for (int32_t mode : {1, 6}) {
    for (float other : {1.25f, 0.8f}) {
      const int32_t frames = 4 * 44100;
      const std::vector<float> x = Sine(frames, 1, 300);
      TWAVSample envelope(2, kSampleFloat32, frames / 256 + 2, true);
      for (int32_t j = 0; j < envelope.Length; ++j) {
        envelope.SetValue(j, 0, 1.0f);
        envelope.SetValue(j, 1, (j / 40) % 2 == 0 ? 1.0f : other);
      }
      TTimeStretcher s;
      ASSERT_EQ(s.Init(256, 1, 44100, mode), 0);
      s.FactorEnvelope = &envelope;
      std::vector<float> y(static_cast<size_t>(frames));
      s.Stretch(x.data(), y.data(), frames, frames, 1.0, 1, kSampleFloat32);
      const double smooth = 0.5 * std::pow(2 * std::numbers::pi * 300 * 1.25 / 44100, 2);
      EXPECT_LT(LargestCurvature(y, 8192, frames - 8192), 4 * smooth) << "mode " << mode << " other " << other;
    }
  }
}

TEST_F(StretchRubberBand, StretchKeepsPitchAndPitchFactorMovesIt) {
  for (int32_t mode : {1, 6}) {
    std::vector<float> x = Sine(44100, 1, 1000);
    TTimeStretcher s;
    ASSERT_EQ(s.Init(256, 1, 44100, mode), 0);
    std::vector<float> y(88200);
    s.Stretch(x.data(), y.data(), 44100, 88200, 1.0, 1, kSampleFloat32);
    EXPECT_NEAR(PeakFrequency(y, 30000, 44100), 1000, 6) << mode;
    std::vector<float> z(44100);
    s.Stretch(x.data(), z.data(), 44100, 44100, 2.0, 1, kSampleFloat32);
    EXPECT_NEAR(PeakFrequency(z, 15000, 44100), 2000, 6) << mode;
  }
}

}  // namespace
}  // namespace kw
