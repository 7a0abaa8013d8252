#include "song/PositionTexts.h"

#include <gtest/gtest.h>

#include "song/SongClock.h"

namespace kw {
namespace {

TEST(PositionTexts, FormatSongPositionAtPPQ96) {
  struct {
    int32_t Ticks, Unit;
    bool ZeroBased, Beat;
    const char* Text;
  } cases[] = {
      {0, 384, false, false, "1:01:00"},     {383, 384, false, false, "1:16:23"},
      {384, 384, true, false, "1:00:00"},    {-1, 384, false, false, "0:16:23"},
      {400, 384, false, true, "2:1:16"},     {96, 96, false, false, "2:1:00"},
  };
  for (auto& c : cases) {
    TimeDisplayMiddleIsBeat = c.Beat;
    EXPECT_EQ(FormatSongPosition(c.Ticks, c.Unit, c.ZeroBased), c.Text) << c.Ticks;
  }
  TimeDisplayMiddleIsBeat = false;
}

// The beat as the middle unit is the song's beat: with three steps a beat a bar of 288 ticks
// holds four beats of 72, not three of four steps.
TEST(PositionTexts, TheBeatUnitIsTheSongsBeatNotFourSteps) {
  ASSERT_TRUE(SetTimeSignature(4, 3));
  TimeDisplayMiddleIsBeat = true;
  EXPECT_EQ(FormatSongPosition(287, 288, false), "1:4:71");
  EXPECT_EQ(FormatSongPosition(72, 288, false), "1:2:00");
  TimeDisplayMiddleIsBeat = false;
  EXPECT_EQ(FormatSongPosition(287, 288, false), "1:12:23");
  ASSERT_TRUE(SetTimeSignature(4, 4));
}

}  // namespace
}  // namespace kw
