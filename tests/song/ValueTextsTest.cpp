/*
 * Pins the exact strings and numbers that the value formatters, the hint code parsers and the
 * meter conversions give for fixed inputs. Most cases sit in tables and print their input on
 * failure, so a broken row can be told from its neighbours. The position cases compare with
 * FormatSongPosition instead of a literal, which ties the two formatters to each other.
 */
#include "song/ValueTexts.h"

#include <gtest/gtest.h>

#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "song/SongFixture.h"

namespace kw {
namespace {

using ValueTextsTest = SongFixture;

TEST_F(ValueTextsTest, HintBarTexts) {
  EXPECT_EQ(FormatPercent(6400, 12800), "50%");
  EXPECT_EQ(FormatPercent(1, 8), "12%");  // 12.5 rounds to even
  // 37.5 goes up to the even 38, while 12.5 above goes down to the even 12; plain rounding up
  // would fail the first, cutting off the second.
  EXPECT_EQ(FormatPercent(3, 8), "38%");
  EXPECT_EQ(FormatPercent(5, 0), "0%");
  EXPECT_EQ(FormatCents(0), "0 cent");
  EXPECT_EQ(FormatCents(1), "+1 cents");
  EXPECT_EQ(FormatCents(-250), "-250 cents");
  EXPECT_EQ(FormatBPM(140), "140.000 BPM");
  EXPECT_EQ(FormatPan(6400, 12800), "Centered");
  EXPECT_EQ(FormatPan(6432, 12800), "Centered");  // 0.5 rounds to even
  EXPECT_EQ(FormatPan(12800, 12800), "100% right");
  // Pan counts from the centre: 3200 lies 3200 below 6400, half of the way to the left end.
  EXPECT_EQ(FormatPan(3200, 12800), "50% left");
  // 1/48 of a step: 24 ticks per step at 96 PPQ.
  EXPECT_EQ(FormatTimeMS(48), "1:00");
  // 50 units are one step of 48 and 2 left over, and 2 * 24 / 48 is 1 tick.
  EXPECT_EQ(FormatTimeMS(50), "1:01");
  // The sign stands before the split of the magnitude: 120 units are 2 steps and 24 units, which
  // is 12 ticks.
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

TEST_F(ValueTextsTest, HintCodesTakenApart) {
  const struct {
    const char* Hint;
    const char* Text;
    int32_t Flags, Level;
    const char *Topic, *Key, *Bottom;
    char Icon;
  } cases[] = {
      {"|^?169^^d^^R ^Record", "Record", 0, -1, "169", "R ", "", 'd'},
      {"^h", "", 0, -1, "", "", "", 'h'},
      {"^?169", "169", 0, -1, "", "", "", 0},  // no closing "^": the topic stays as text
      {"^.z", "", kHintFlagProgress, 20, "", "", "", 0},
      {"^.kProcessing zip file", "Processing zip file", kHintFlagProgress, 10, "", "", "", 0},
      {"^_a^b", "b", kHintFlagFloatingText, -1, "", "", "a", 0},
      {"^`Instead^Plain", "Plain", kHintFlagFloatingText, -1, "", "", "", 0},
      {"x", "x", 0, -1, "", "", "", 0},
  };
  for (const auto& c : cases) {
    const THintCodes codes = ParseHintCodes(c.Hint);
    EXPECT_EQ(codes.Text, c.Text) << c.Hint;
    EXPECT_EQ(codes.Flags, c.Flags) << c.Hint;
    // The level follows the letter after "^.": k, ten past a, gives 10, but z gives 20 and not 25.
    // A hint without that code has -1.
    EXPECT_EQ(codes.Level, c.Level) << c.Hint;
    EXPECT_EQ(codes.HelpTopic, c.Topic) << c.Hint;
    EXPECT_EQ(codes.KeyLabel, c.Key) << c.Hint;
    EXPECT_EQ(codes.BottomLine, c.Bottom) << c.Hint;
    EXPECT_EQ(codes.Icon, c.Icon) << c.Hint;
  }
  EXPECT_EQ(ParseHintCodes("^`Instead^Plain").Replacement, "Instead");
}

TEST_F(ValueTextsTest, VolumePanAndMeterTexts) {
  EXPECT_EQ(FormatCents(5), "+5 cents");
  EXPECT_EQ(FormatCents(-3), "-3 cents");
  const struct {
    double Position;
    const char* Text;
  } pans[] = {{64, "Centered"}, {128, "100% right"}, {0, "100% left"}, {96, "50% right"}};
  for (const auto& p : pans) EXPECT_EQ(FormatPan(p.Position, 128), p.Text) << p.Position;
  EXPECT_EQ(FormatVolume(12800, 12800), "100%  0.0dB  1.00");
  // Half the range is far below half the gain: 20 * log10(0.23) is about -12.7.
  EXPECT_EQ(FormatVolume(6400, 12800), "50%  -12.7dB  0.23");
  EXPECT_EQ(MeterLevelToPosition(0.5, false), 26897);
  EXPECT_EQ(MeterLevelToPosition(0.5, true), 20674);
  EXPECT_EQ(MeterLevelToPosition(0, false), 0);
  EXPECT_EQ(MeterLevelToPosition(1, false), 32767);
  // Back from a position: the top of the range is a gain of 1, the limit caps it.
  EXPECT_EQ(MeterPositionToText(32767, 32767, 32767, false), "0.00dB  1.00");
  EXPECT_EQ(MeterPositionToText(40000, 32767, 32767, true), "0.00dB  1.00");
  EXPECT_EQ(TextOrNone(""), "(none)");
  EXPECT_EQ(TextOrNone("Kick"), "Kick");
  // 96 PPQ, 4 steps a beat, 4 beats a bar: 48 units of 1/48 step are one step.
  EXPECT_EQ(FormatPositionText(0), FormatSongPosition(0, TicksPerBar, false));
  // At 16 steps a bar, 17 steps pass the bar line by one, so both bar and step parts are
  // exercised.
  EXPECT_EQ(FormatSignedLength(-48 * 17), "-" + FormatSongPosition(17 * TicksPerStep, TicksPerBar, true));
}

}  // namespace
}  // namespace kw
