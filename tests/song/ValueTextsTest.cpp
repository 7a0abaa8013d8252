#include "song/ValueTexts.h"

#include <gtest/gtest.h>

#include "song/SongFixture.h"

namespace kw {
namespace {

using ValueTextsTest = SongFixture;

TEST_F(ValueTextsTest, HintBarTexts) {
  EXPECT_EQ(FormatPercent(6400, 12800), "50%");
  EXPECT_EQ(FormatPercent(1, 8), "12%");  // 12.5 rounds to even
  EXPECT_EQ(FormatPercent(3, 8), "38%");
  EXPECT_EQ(FormatPercent(5, 0), "0%");
  EXPECT_EQ(FormatCents(0), "0 cent");
  EXPECT_EQ(FormatCents(1), "+1 cents");
  EXPECT_EQ(FormatCents(-250), "-250 cents");
  EXPECT_EQ(FormatBPM(140), "140.000 BPM");
  EXPECT_EQ(FormatPanning(6400, 12800), "Centered");
  EXPECT_EQ(FormatPanning(6432, 12800), "Centered");  // 0.5 rounds to even
  EXPECT_EQ(FormatPanning(12800, 12800), "100% right");
  EXPECT_EQ(FormatPanning(3200, 12800), "50% left");
  // 1/48 of a step: 24 ticks per step at 96 PPQ.
  EXPECT_EQ(FormatTimeMS(48), "1:00");
  EXPECT_EQ(FormatTimeMS(50), "1:01");
  EXPECT_EQ(FormatTimeMS(-96 - 24), "-2:12");
  EXPECT_EQ(FormatTimeMS(0), "0:00");
}

TEST_F(ValueTextsTest, LeadingHintCodes) {
  const struct {
    const char* Text;
    const char* Stripped;
  } cases[] = {
      {"^b^aMix level", "Mix level"},        {"^^Ctrl+L^Assign", "Assign"}, {"^.xyz", "yz"},
      {"^?49^^b^aMain swing", "Main swing"}, {"^a", ""},                 {"^", "^"},
      {"plain ^b", "plain ^b"},              {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripHintCodes(c.Text), c.Stripped) << c.Text;
}

}  // namespace
}  // namespace kw
