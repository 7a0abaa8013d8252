#include "song/PositionTexts.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kw
