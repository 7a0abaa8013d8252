// The bass-line synthesizer: its tables, envelope times, distortion, the cutoff glide, the
// guarded parameters, and its pitch through the render path.
#include "engine/Vorn7.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/SoundProcs.h"
#include "engine/RenderFixture.h"

namespace kw::test {
namespace {

class Vorn7 : public ::testing::Test {
 protected:
  void SetUp() override { Rate(44100); }
  void TearDown() override { SetMixingRate(44100); }
  static void Rate(int32_t r) {
    SetMixingRate(r);
    InitVorn7Tables(r);
  }
  // A synthesizer with no filter and a plain sine on osc 2.
  static TVorn7 Plain() {
    TVorn7 s;
    s.Values[TVorn7::pFilterType] = 4;
    s.Values[TVorn7::pShape2] = 0;
    s.Values[TVorn7::pFMAmount] = 0;
    s.NoteModX = 1;
    return s;
  }
  // Frames until the envelope first reaches a stage (or passes a level downward).
  // Rendered in blocks of step frames (the block constants are read once a block).
  static int64_t FramesUntil(TVorn7& s, int32_t stage, int64_t limit = 2000000, int32_t step = 1) {
    std::vector<float> buf(256);
    for (int64_t n = 0; n < limit; n += step) {
      if (s.Stage >= stage) return n;
      s.Render(buf.data(), step);
    }
    return -1;
  }
};

TEST_F(Vorn7, PitchAndLFOTables) {
  EXPECT_EQ(Vorn7PitchStep(6000), 50960238u);
  EXPECT_NEAR(Vorn7PitchStep(6000) * 44100.0 / 4294967296.0, 523.25, 0.01);
  TVorn7 s;
  EXPECT_EQ(Vorn7LFOStep(50), 97392u);
  Rate(48000);
  EXPECT_EQ(Vorn7LFOStep(50), 89478u);
}

TEST_F(Vorn7, DefaultEnvelopeTimes) {
  for (int32_t rate : {44100, 48000}) {
    Rate(rate);
    TVorn7 s = Plain();
    s.NoteOn();
    const double ms = 1000.0 / rate;
    const int64_t attack = FramesUntil(s, 1);
    const int64_t decay = FramesUntil(s, 2);
    const int64_t sustain = FramesUntil(s, 3, 2000000, 32);
    const int64_t release = FramesUntil(s, 4);
    EXPECT_NEAR(attack * ms, 55 * 1000.0 / 44100, 1.0) << rate;
    EXPECT_NEAR(decay * ms, 3047 * 1000.0 / 44100, 1.0) << rate;
    EXPECT_NEAR(sustain * ms, 321930 * 1000.0 / 44100, 1.0) << rate;
    EXPECT_NEAR(release * ms, 10158 * 1000.0 / 44100, 1.0) << rate;
    if (rate == 44100) EXPECT_EQ(attack, 55);
  }
}

TEST_F(Vorn7, EndlessSustainAndLegatoNotes) {
  TVorn7 s = Plain();
  s.Values[TVorn7::pSustainTime] = 100;
  s.NoteOn();
  EXPECT_EQ(FramesUntil(s, 3, 44100 * 20, 256), -1);
  EXPECT_EQ(s.Stage, 2);

  TVorn7 d = Plain();
  d.NoteOn();
  FramesUntil(d, 1);
  std::vector<float> buf(500);
  d.Render(buf.data(), 500);
  const float level = d.EnvLevel;
  d.NoteOn();  // during decay: the level goes on from where it was
  EXPECT_EQ(d.Stage, 1);
  EXPECT_EQ(d.EnvLevel, level);
}

TEST_F(Vorn7, DistortionOffAndIdentity) {
  auto render = [](int32_t type, int32_t threshold, int32_t amount) {
    TVorn7 s = Plain();
    s.Values[TVorn7::pDistType] = type;
    s.Values[TVorn7::pDistThreshold] = threshold;
    s.Values[TVorn7::pDistAmount] = amount;
    s.NoteOn();
    std::vector<float> out(2000);
    s.Render(out.data(), 2000);
    return out;
  };
  const auto dry = render(0, 0, 0);
  EXPECT_EQ(render(0, 5, 0), dry);
  EXPECT_EQ(render(1, 0, 128), dry);
  const auto identity = render(0, 1, 128);
  for (size_t i = 0; i < dry.size(); ++i) ASSERT_NEAR(identity[i], dry[i], 2e-4) << i;
  const auto shaped = render(1, 5, 128);
  double diff = 0;
  for (size_t i = 0; i < dry.size(); ++i) diff += std::fabs(shaped[i] - dry[i]);
  EXPECT_GT(diff, 1.0);
}

TEST_F(Vorn7, ACutoffJumpGlidesOverAThousandFrames) {
  TVorn7 s = Plain();
  s.Values[TVorn7::pFilterType] = 1;
  s.NoteModX = 0;
  std::vector<float> buf(100);
  s.Render(buf.data(), 100);
  EXPECT_EQ(s.CutoffRamp, 0.0f);
  s.NoteModX = 1;
  int32_t frames = 0;
  while (s.CutoffRamp < 16384 && frames < 5000) {
    s.Render(buf.data(), 100);
    frames += 100;
  }
  EXPECT_EQ(frames, 1000);
}

TEST_F(Vorn7, OutOfRangeParametersStayInsideTheTables) {
  TVorn7 s;
  for (int32_t k = 0; k < TVorn7::kParams; ++k) s.Values[k] = (k % 2) ? 0x7FFFFFFF : static_cast<int32_t>(0x80000000u);
  s.Values[TVorn7::pLFOTarget] = 0;
  s.NotePitch = 1e9f;
  s.NoteModX = 1e9f;
  s.NoteModY = -1e9f;
  s.NoteOn();
  std::vector<float> buf(4096);
  s.Render(buf.data(), 4096);
  for (float v : buf) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(s.Values[1], 0x7FFFFFFF);  // the stored block stays as it was
}

// The render path: a note at key 60 on a kind-1 channel with a sine on osc 2 sounds at
// 523.25 Hz.
class Vorn7Channel : public RenderFixture, public ::testing::WithParamInterface<int32_t> {
 protected:
  int32_t Rate() const override { return GetParam(); }
};

TEST_P(Vorn7Channel, KeySixtyIsC5) {
  TPublicChannel* c = AddChannel(-1, 0);
  c->SetKind(ckVorn7, false);
  c->Vorn7->Values[TVorn7::pShape2] = 0;
  c->Vorn7->Values[TVorn7::pFMAmount] = 0;
  c->Vorn7->Values[TVorn7::pFilterType] = 4;
  c->Vorn7->Values[TVorn7::pSustainTime] = 100;
  c->Block.GateTime = 1447;  // no gate: the note holds
  c->RecalcAll();
  QueueChannelNote(c, c->VoiceID(60, 0), c->VoiceID(60, 0), kOpenUntilNoteOff, 60, 1.0f);
  std::vector<float> left;
  while (left.size() < static_cast<size_t>(GetParam())) {
    Render(512);
    for (size_t i = 0; i < Out.size(); i += 2) left.push_back(Out[i]);
  }
  // Rising zero crossings over the second half of the second.
  std::vector<double> crossings;
  for (size_t i = left.size() / 2; i + 1 < left.size(); ++i)
    if (left[i] <= 0 && left[i + 1] > 0) crossings.push_back(i + left[i] / (left[i] - left[i + 1]));
  ASSERT_GT(crossings.size(), 100u);
  const double hz = (crossings.size() - 1) * GetParam() / (crossings.back() - crossings.front());
  EXPECT_NEAR(hz, 523.25, 523.25 * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Rates, Vorn7Channel, ::testing::Values(44100, 48000));

}  // namespace
}  // namespace kw::test
