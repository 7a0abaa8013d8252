// The metronome's channel and its four click sounds: the files the build synthesized are
// short 16-bit clicks at 44100 Hz (read by sox), each loads into the channel, and a song
// playing with the metronome on has a click at every beat of its output and silence between.
#include "engine/MetronomeChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/HintBar.h"
#include "engine/Channel.h"
#include "engine/RenderFixture.h"
#include "song/SongReset.h"
#include "support/ForeignTools.h"

namespace kw::test {
namespace {

class MetronomeClicks : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    SavedProgram = ProgramFolders.Program;
    ProgramFolders.Program = KW_PROGRAM_DIR "/";
    CreateMetronomeChannel();
  }
  void TearDown() override {
    MetronomeOn = false;
    FreeMetronomeChannel();
    MetronomeSound = 1;
    ProgramFolders.Program = SavedProgram;
    RenderFixture::TearDown();
  }
  // The song played from its start for the frames, the master's left channel.
  static std::vector<float> PlayLeft(int32_t frames) {
    BeginSongPlayback(0);
    PlayState = 1;
    std::vector<float> left;
    while (static_cast<int32_t>(left.size()) < frames) {
      Render(4096);
      for (size_t i = 0; i < Out.size(); i += 2) left.push_back(Out[i]);
    }
    TMixerLockScope lock;
    PlayState = 0;
    FlushVoices();
    return left;
  }
  static float Peak(const std::vector<float>& x, int32_t from, int32_t to) {
    float p = 0;
    for (int32_t i = std::max(0, from); i < std::min<int32_t>(to, int32_t(x.size())); ++i) p = std::max(p, std::fabs(x[size_t(i)]));
    return p;
  }
  std::string SavedProgram;
};

TEST_F(MetronomeClicks, TheFourSoundsAreShortSixteenBitClicksThatLoadIntoTheChannel) {
  ASSERT_NE(MetronomeChannel, nullptr);
  EXPECT_EQ(MetronomeChannel->MixerTrack, 0);
  const char* const files[] = {"Metronome.wav", "Metronome2.wav", "Metronome3.wav", "Metronome4.wav"};
  for (int32_t sound = 0; sound < 4; ++sound) {
    const std::string file = DataSystemPath(files[sound]);
    EXPECT_EQ(MetronomeSoundFile(sound), files[sound]);
    int code = -1;
    const std::string info = ToolOutput({"soxi", "-r", file}, &code) + ToolOutput({"soxi", "-b", file}) +
                             ToolOutput({"soxi", "-c", file});
    ASSERT_EQ(code, 0) << file;
    EXPECT_EQ(info, "44100\n16\n1\n") << file;
    const double seconds = std::stod(ToolOutput({"soxi", "-D", file}, nullptr, false));
    EXPECT_GT(seconds, 0.01) << file;
    EXPECT_LE(seconds, 0.25) << file << ": a click, not a note";
    ShowHintBarText("loading");
    MetronomeSound = sound;
    ASSERT_TRUE(LoadMetronomeSound()) << file;
    EXPECT_EQ(MetronomeChannel->Sample->Length, std::stoi(ToolOutput({"soxi", "-s", file}, nullptr, false))) << file;
    EXPECT_EQ(HintBarText(), "");
  }
  // Out-of-range numbers are held to the four sounds.
  MetronomeSound = 7;
  EXPECT_TRUE(LoadMetronomeSound());
  EXPECT_EQ(MetronomeSound, 3);
  MetronomeSound = -2;
  EXPECT_TRUE(LoadMetronomeSound());
  EXPECT_EQ(MetronomeSound, 0);
}

TEST_F(MetronomeClicks, APlayingSongClicksOnEveryBeatWithTheMetronomeOn) {
  const int32_t beat = static_cast<int32_t>(std::lround(TicksPerBeat * SamplesPerTick));
  const int32_t rate = MixingRate;
  for (int32_t sound = 0; sound < 4; ++sound) {
    MetronomeSound = sound;
    ASSERT_TRUE(LoadMetronomeSound());
    MetronomeOn = true;
    const std::vector<float> left = PlayLeft(4 * beat + beat / 2);
    std::vector<int32_t> onsets;
    for (int32_t b = 0; b < 4; ++b) {
      const int32_t from = b * beat - 256;
      int32_t at = from;
      while (at < b * beat + 256 && std::fabs(left[size_t(std::max(0, at))]) < 1e-3f) ++at;
      onsets.push_back(at);
      EXPECT_GT(Peak(left, b * beat, b * beat + rate / 4), 0.1f) << "sound " << sound << ", beat " << b;
      EXPECT_LT(Peak(left, b * beat + rate / 4, (b + 1) * beat - 256), 1e-4f)
          << "sound " << sound << ": silence after the click of beat " << b;
    }
    // Each click rises within two milliseconds of its beat (the voice's declick ramp and the
    // sound's own attack), the unaccented ones exactly a beat apart (the accented first click
    // is pitched up, so it rises a few frames sooner).
    for (int32_t b = 0; b < 4; ++b) EXPECT_NEAR(onsets[size_t(b)], b * beat, rate / 500) << "sound " << sound << ", beat " << b;
    for (int32_t b = 2; b < 4; ++b) EXPECT_NEAR(onsets[size_t(b)] - onsets[size_t(b - 1)], beat, 2) << "sound " << sound;
  }
  MetronomeOn = false;
  const std::vector<float> quiet = PlayLeft(2 * beat);
  EXPECT_EQ(Peak(quiet, 0, 2 * beat), 0.0f) << "the metronome off: an empty song is silent";
}

}  // namespace
}  // namespace kw::test
