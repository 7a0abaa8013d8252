// The export dialog's information before a render: caption, length line and disk space for
// 4 bars at 44100 Hz, by format, depth, bit rate, tempo, splitting and armed tracks.
#include "engine/RenderInfo.h"

#include <gtest/gtest.h>

#include "audio/SoundProcs.h"
#include "song/SongClock.h"

namespace kw {
namespace {

// Checks the figures and control states that ComputeRenderInfo derives from a set of render
// choices, a length in ticks and an armed track count. Nothing is rendered. The results also
// depend on the global mixing rate, PPQ, time signature and tempo, so the fixture sets the first
// three and each test sets its tempo before computing.
class RenderInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMixingRate(44100);
    SetPPQ(96);
    SetTimeSignature(4, 4);
  }
  // The tempo is global and outlives a test, so it goes back to 140.
  void TearDown() override { SetTempo(140.0, false); }
};

TEST_F(RenderInfo, LengthLineAndDiskSpaceByChoice) {
  struct TCase {
    const char* What;
    double Tempo;
    bool WAV, MP3, Ogg, Split;
    int32_t Depth, Bitrate;
    // Kilobytes of 1024 bytes, a started one counting whole. At 120 BPM 4 bars last 8 s: 352800
    // frames x 4 bytes = 1378.125, so 1379. 24-bit is expected to take 4 bytes a sample, like
    // float. Splitting multiplies before rounding: 1378.125 x 105 gives 144704, not 1379 x 105.
    int64_t KB;
    const char* Time;
  } cases[] = {
      {"16-bit WAV", 120, true, false, false, false, 0, 13, 1379, "0'08''"},
      {"24-bit WAV", 120, true, false, false, false, 1, 13, 2757, "0'08''"},
      {"32-bit float WAV", 120, true, false, false, false, 2, 13, 2757, "0'08''"},
      {"split into 105 tracks", 120, true, false, false, true, 0, 13, 144704, "0'08''"},
      {"MP3 at 128 kbps", 120, false, true, false, false, 0, 8, 125, "0'08''"},
      {"MP3 and Ogg at 128 kbps", 120, false, true, true, false, 0, 8, 250, "0'08''"},
      {"no format: WAV", 120, false, false, false, false, 0, 13, 1379, "0'08''"},
      {"140 BPM", 140, true, false, false, false, 0, 13, 1182, "0'07''"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    SetTempo(c.Tempo, false);
    TRenderChoices choices;
    choices.FileName = "/tmp/beat.wav";
    choices.WAV = c.WAV;
    choices.MP3 = c.MP3;
    choices.Ogg = c.Ogg;
    choices.SplitTracks = c.Split;
    choices.WAVFormat = c.Depth;
    choices.BitratePosition = c.Bitrate;
    choices.TailMode = 0;  // "Cut remainder"
    const TRenderInfo info = ComputeRenderInfo(choices, 4 * TicksPerBar, 0);
    EXPECT_EQ(info.DiskKB, c.KB);
    EXPECT_EQ(info.Bars, 4);
    EXPECT_EQ(info.Length, std::string("Length: 4 bars\t\tTotal time: ") + c.Time + "\t\tDisk space: " +
                               std::to_string(c.KB) + "Kb");
  }
}

TEST_F(RenderInfo, CaptionNamesTheFilesAndControlsFollowTheFormats) {
  SetTempo(120.0, false);
  // The same choices object is changed step by step, so each check builds on the settings left by
  // the ones before.
  TRenderChoices c;
  c.FileName = "/home/u/beat.wav";
  TRenderInfo info = ComputeRenderInfo(c, 4 * TicksPerBar, 0);
  EXPECT_EQ(info.Caption, std::string("Rendering to ") + kRenderTargetGlyph + "beat.wav") << "no format: WAV";
  EXPECT_TRUE(info.WAVDepthEnabled);
  EXPECT_FALSE(info.BitrateEnabled);
  c.WAV = c.MP3 = true;
  info = ComputeRenderInfo(c, 4 * TicksPerBar, 0);
  EXPECT_EQ(info.Caption, std::string("Rendering to ") + kRenderTargetGlyph + "beat.wav/.mp3");
  EXPECT_TRUE(info.BitrateEnabled);
  c.WAV = false;
  c.WAVFormat = 1;
  info = ComputeRenderInfo(c, 4 * TicksPerBar, 0);
  EXPECT_FALSE(info.WAVDepthEnabled);
  EXPECT_TRUE(info.DitherEnabled) << "MP3 dithers whatever the WAV depth";
  c.MP3 = false;
  c.WAV = true;
  info = ComputeRenderInfo(c, 4 * TicksPerBar, 0);
  EXPECT_FALSE(info.DitherEnabled) << "24-bit WAV is not dithered";
  // With armed tracks the caption gives the count passed as last argument instead of the file
  // name.
  c.ArmedTracks = true;
  info = ComputeRenderInfo(c, 4 * TicksPerBar, 3);
  EXPECT_EQ(info.Caption, "Rendering 3 mixer tracks");
  EXPECT_EQ(info.Files, 3);
  info = ComputeRenderInfo(c, 4 * TicksPerBar, 1);
  EXPECT_EQ(info.Caption, "Rendering 1 mixer track");
  EXPECT_EQ(info.Bars, 4);
  // 4 x 384 + 1 = 1537 ticks reach into a fifth bar.
  EXPECT_EQ(ComputeRenderInfo(c, 4 * TicksPerBar + 1, 1).Bars, 5) << "a started bar counts";
  EXPECT_EQ(BitrateText(15), "450kbps");
  EXPECT_EQ(BitrateText(8), "128kbps");
}

}  // namespace
}  // namespace kw
