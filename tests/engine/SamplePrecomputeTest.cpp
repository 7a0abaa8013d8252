// The precomputed sample of a channel: fades, ping-pong loops written out forwards, the
// stereo shift, the loop crossfade, the voices of the old sample gone before the new one is
// in; and the tempo question's answers.
#include <gtest/gtest.h>

#include "core/UserQuestions.h"
#include "engine/MixerFixture.h"
#include "engine/PreviewChannel.h"
#include "engine/RenderFixture.h"
#include "engine/SampleTempo.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "support/ForeignTools.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// The work sample as a source: frames of the value f(frame, channel).
template <class F>
void MakeSource(int channels, int32_t frames, F f, double rate = 44100) {
  // Clear comes first so that no loop or frames of the previous case survive. Format and length
  // are set before the values, because SetValue needs frames to write into.
  TChanWAVSample& w = WorkSample();
  w.Clear(true);
  w.SetFormatInfo(static_cast<uint8_t>(channels), kSampleFloat32);
  w.SetLength(frames, true);
  w.SetSampleRate(0, rate);
  for (int32_t l = 0; l < frames; ++l)
    for (int c = 0; c < channels; ++c) w.SetValue(l, c, f(l, c));
}

// C is added anew in SetUp and belongs to the mixer's channel list, not to the fixture. Settings
// on it stay from one PrecomputeSample call to the next within a test, so a test with several
// cases must reset what it set before.
class SamplePrecompute : public test::MixerFixture {
 protected:
  TPublicChannel& Channel() { return *C; }
  void SetUp() override {
    MixerFixture::SetUp();
    C = AddChannel(-1, 0);
  }
  float At(int32_t frame, int c = 0) { return C->Sample->GetValue(frame, c); }
  TPublicChannel* C = nullptr;
};

// With 1001 frames the last index is 1000, so the ramp has 1000 steps and the expected values are
// round. A setting of 256 is unity: frame 250 gets 250/1000 = 0.25. A setting of 1024 is four
// times as steep but still ends at 1, so frame l gets 1 - 4 * (1 - l/1000), which is held at 0 up
// to frame 750.
TEST_F(SamplePrecompute, FadeInRampsToTheLastFrameAndAboveUnityStaysSilentLonger) {
  MakeSource(1, 1001, [](int32_t, int) { return 1.0f; });
  C->FadeIn = 256;
  ASSERT_TRUE(PrecomputeSample(*C));
  ASSERT_EQ(C->Sample->Length, 1001);
  EXPECT_FLOAT_EQ(At(0), 0.0f);
  EXPECT_NEAR(At(250), 0.25f, 1e-6);
  EXPECT_FLOAT_EQ(At(1000), 1.0f);
  MakeSource(1, 1001, [](int32_t, int) { return 1.0f; });
  C->FadeIn = 1024;
  PrecomputeSample(*C);
  EXPECT_FLOAT_EQ(At(750), 0.0f);
  EXPECT_GT(At(751), 0.0f);
  EXPECT_FLOAT_EQ(At(1000), 1.0f);
  MakeSource(1, 1001, [](int32_t, int) { return 1.0f; });
  // The fade-in is taken off so that the fade-out is seen alone. It mirrors the steep case: 1 - 4
  // * l/1000 reaches 0 at frame 250 and stays there.
  C->FadeIn = 0;
  C->FadeOut = 1024;
  PrecomputeSample(*C);
  EXPECT_FLOAT_EQ(At(0), 1.0f);
  EXPECT_FLOAT_EQ(At(250), 0.0f);
  EXPECT_FLOAT_EQ(At(1000), 0.0f);
}

// The loop covers frames 100 to 199. The way back is written in after 199 as frames 198 down to
// 101, which is 98 frames: neither turning point is doubled, since 199 has just played and the
// wrap plays 100 next. The loop end moves to 199 + 98 = 297 and old frame 200 lands on 298.
TEST_F(SamplePrecompute, APingPongLoopIsWrittenOutForwards) {
  MakeSource(1, 300, [](int32_t l, int) { return l / 1000.0f; });
  WorkSample().SetLoop(100, 199);
  WorkSample().LoopType = 1;
  PrecomputeSample(*C);
  const TChanWAVSample& s = *C->Sample;
  ASSERT_EQ(s.Length, 300 + 98);
  EXPECT_EQ(s.Loop.RegionStart, 100);
  EXPECT_EQ(s.Loop.RegionEnd, 297);
  // The type must go back to forward, or the written-out way back would be played in both
  // directions.
  EXPECT_EQ(s.LoopType, 0);
  for (int32_t k = 1; k <= 98; ++k) ASSERT_NEAR(At(199 + k), (199 - k) / 1000.0f, 1e-6) << k;
  EXPECT_NEAR(At(298), 0.2f, 1e-6);  // the rest of the sample follows
}

// The centre of the setting is 2048, and the distance from it is the delay in frames at 44100 Hz.
// 2148 delays the left channel by 100, so the impulse at frame 10 moves to 110 and the sample
// grows to 1100 frames. The mono source becomes stereo because the two sides now differ.
TEST_F(SamplePrecompute, AStereoShiftDelaysOneChannel) {
  MakeSource(1, 1000, [](int32_t l, int) { return l == 10 ? 1.0f : 0.0f; });
  C->StereoShift = 2148;
  PrecomputeSample(*C);
  ASSERT_EQ(C->Sample->Channels, 2);
  ASSERT_EQ(C->Sample->Length, 1100);
  EXPECT_FLOAT_EQ(At(110, 0), 1.0f);
  EXPECT_FLOAT_EQ(At(10, 0), 0.0f);
  EXPECT_FLOAT_EQ(At(10, 1), 1.0f);
  // Below 2048 the right channel waits; at 22050 Hz the frames are halved.
  MakeSource(2, 1000, [](int32_t l, int) { return l == 10 ? 1.0f : 0.0f; }, 22050);
  // 100 frames at 44100 Hz are 50 at 22050 Hz, so the right impulse moves from 10 to 60 and the
  // length becomes 1050.
  C->StereoShift = 2048 - 100;
  PrecomputeSample(*C);
  ASSERT_EQ(C->Sample->Length, 1050);
  EXPECT_FLOAT_EQ(At(10, 0), 1.0f);
  EXPECT_FLOAT_EQ(At(60, 1), 1.0f);
}

// The loop has 1000 frames and a setting of 1024 fades over half of it, 500 frames. The second
// half, at -1, blends into the first half, at 1, and the loop start moves to 1500. The end then
// sounds like frame 1499, which frame 1500 follows in the source, so the wrap has no jump.
// Halfway, at frame 1750, the two cancel to 0.
TEST_F(SamplePrecompute, TheLoopEndCrossfadesIntoItsStart) {
  auto f = [](int32_t l, int) { return l < 1000 || l >= 2000 ? 0.0f : (l < 1500 ? 1.0f : -1.0f); };
  MakeSource(1, 3000, f);
  WorkSample().SetLoop(1000, 1999);
  C->Block.CrossfadeLoop = 1024;
  PrecomputeSample(*C);
  const TChanWAVSample& s = *C->Sample;
  EXPECT_EQ(s.Loop.RegionStart, 1500);
  EXPECT_EQ(s.Loop.RegionEnd, 1999);
  for (int32_t l : {0, 100, 250, 499}) {
    const double g = l / 500.0;
    EXPECT_NEAR(At(1500 + l), (1 - g) * -1.0 + g * 1.0, 1e-5) << l;
  }
  EXPECT_FLOAT_EQ(At(1499), 1.0f);

  // A stored value beyond the setting's range (a damaged project) fades no more than half
  // the loop, inside the loop and the sample.
  for (int32_t value : {2049, 4096, 0x7FFFFFFF}) {
    // The results must equal those for 1024. The last value is the largest int32_t, so scaling it
    // in 32 bits would overflow. Frame 999 lies just before the loop and must keep its 0.
    MakeSource(1, 3000, f);
    WorkSample().SetLoop(1000, 1999);
    C->Block.CrossfadeLoop = value;
    PrecomputeSample(*C);
    EXPECT_EQ(C->Sample->Loop.RegionStart, 1500) << value;
    EXPECT_EQ(C->Sample->Loop.RegionEnd, 1999) << value;
    EXPECT_FLOAT_EQ(At(999), 0.0f) << value;
  }
}

// A fade is set so that its ramp meets a length of zero. An empty result still counts as success.
TEST_F(SamplePrecompute, AnEmptySourceGivesAnEmptySample) {
  WorkSample().Clear(true);
  C->FadeIn = 256;
  EXPECT_TRUE(PrecomputeSample(*C));
  EXPECT_EQ(C->Sample->Length, 0);
}

// ---- Voices ------------------------------------------------------------------------------

class PrecomputeVoices : public test::RenderFixture {};

// The voice is left open and rendered once, so it is really reading the long sample when the
// 100-frame one replaces it. A voice that outlived the swap would hold a position and length from
// the old frames.
TEST_F(PrecomputeVoices, TheOldSamplesVoicesEndBeforeTheSwap) {
  TPublicChannel* c = AddChannel(-1, 0);
  MakeSource(1, 44100, [](int32_t l, int) { return (l % 100) / 100.0f; });
  PrecomputeSample(*c);
  ASSERT_NE(StartOpenVoice(c, 60), nullptr);
  Render(256);
  ASSERT_GT(c->VoiceCount, 0);
  MakeSource(1, 100, [](int32_t, int) { return 0.0f; });
  PrecomputeSample(*c);
  EXPECT_EQ(c->VoiceCount, 0);
  EXPECT_EQ(c->Sample->Length, 100);
  Render(256);  // nothing reads the old frames
}

// ---- Tempo -------------------------------------------------------------------------------

class TTypedAnswer : public TUserQuestions {
 public:
  // The text parameter carries the preset in and the answer out, so the preset is saved before it
  // is overwritten. Returning true stands for a confirmed prompt.
  bool EditText(const std::string& caption, std::string& text) override {
    Caption = caption;
    Preset = text;
    text = Answer;
    return true;
  }
  std::string Answer, Caption, Preset;
};

// The sample lasts 4 seconds, which is 8 beats at the project's 120 BPM.
class SampleTempo : public SamplePrecompute {
 protected:
  void SetUp() override {
    SamplePrecompute::SetUp();
    SetTempo(120.0, false);
    MakeSource(1, 4 * 44100, [](int32_t, int) { return 0.1f; });
    PrecomputeSample(*C);
  }
  void TearDown() override {
    DetectTempoOfSample = Saved;
    SamplePrecompute::TearDown();
  }
  // This initialiser runs when the fixture is constructed, before a test body can replace the
  // global detector, and TearDown puts the pointer back for later tests.
  double (*Saved)(TWAVSample&) = DetectTempoOfSample;
  test::TScriptedMsgBox Box;
};

// Each call takes two box answers, first the range and then the project tempo question. A detected
// 70 is doubled until it fits the range: once for 258 and 259, twice for 260.
TEST_F(SampleTempo, ADetectedTempoFoldsIntoTheChosenRange) {
  DetectTempoOfSample = [](TWAVSample&) { return 70.0; };
  const struct {
    int32_t Answer;
    double Tempo;
  } cases[] = {{257, 70}, {258, 140}, {259, 140}, {260, 280}};
  for (const auto& c : cases) {
    Box.Answers = {c.Answer, IDNO};
    EXPECT_TRUE(DetectSampleTempo(*C, true));
    EXPECT_DOUBLE_EQ(C->Sample->Tempo, c.Tempo) << c.Answer;
  }
  ASSERT_GE(Box.Shown.size(), 2u);
  EXPECT_EQ(Box.Shown[0].rfind("Tempo detection - ", 0), 0u) << Box.Shown[0];
  EXPECT_NE(Box.Shown[1].find("has been detected as"), std::string::npos) << Box.Shown[1];
  EXPECT_NE(Box.Shown[1].find("70.000"), std::string::npos) << Box.Shown[1];
  EXPECT_EQ(SongTempo, 120.0);  // the project tempo question was answered no
  Box.Answers = {259, IDYES};
  DetectSampleTempo(*C, true);
  EXPECT_EQ(SongTempo, 140.0);
}

TEST_F(SampleTempo, ATypedTempoIsHeldTo1000AndSetsTheStretchLength) {
  TTypedAnswer typed;
  TUserQuestions* previous = SetUserQuestions(&typed);
  typed.Answer = "2000";
  Box.Answers = {261};
  EXPECT_TRUE(DetectSampleTempo(*C, true));
  EXPECT_EQ(typed.Caption, "Tempo value (BPM)");
  EXPECT_DOUBLE_EQ(C->Sample->Tempo, 1000.0);
  // Without the project question the stretch length follows: 8 beats at 120 BPM in 4 s.
  typed.Answer = "8";
  Box.Answers = {262};
  EXPECT_TRUE(DetectSampleTempo(*C, false));
  EXPECT_EQ(typed.Caption, "Length (beats)");
  EXPECT_EQ(C->Block.StretchTime, 8 * 4 * 48);
  // The answerer is a local of this test, so the global pointer must leave it before the test
  // returns.
  SetUserQuestions(previous);
  Box.Answers = {IDCANCEL};
  EXPECT_FALSE(DetectSampleTempo(*C, false));
  EXPECT_EQ(C->Block.StretchTime, 8 * 4 * 48);  // a cancel changes nothing
  Box.Answers = {264};
  C->DefaultName = "Loop";
  SetUndoLevels(20);
  C->DetectTempo();  // from the channel: one undo step
  EXPECT_EQ(GetUndoItemName(CurrentUndoItem()), "Loop - detect tempo");
  EXPECT_EQ(C->Sample->Tempo, 0.0);
  EXPECT_EQ(C->Block.StretchTime, 0);
}

// A click loop sox makes at 140 BPM, detected in three ranges.
TEST_F(SampleTempo, ASoxClickLoopAt140IsFoundInEachRange) {
  test::TTempDir dir;
  const std::string file = dir.File("click.wav");
  int code = -1;
  test::ToolOutput({"sox", "-q", "-n", "-r", "44100", "-c", "1", "-b", "16", file, "synth", "0.02", "sine", "1000",
                    "fade", "0", "0.02", "0.015", "pad", "0", "0.408571", "repeat", "31"},
                   &code);
  if (code != 0) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(C->LoadFile(file, 0));
  const struct {
    int32_t Answer;
    double Tempo;
  } cases[] = {{257, 70}, {259, 140}, {260, 280}};
  for (const auto& c : cases) {
    Box.Answers = {c.Answer, IDNO};
    EXPECT_TRUE(DetectSampleTempo(*C, true));
    EXPECT_NEAR(C->Sample->Tempo, c.Tempo, 0.5) << c.Answer;
  }
}

}  // namespace
}  // namespace kw
