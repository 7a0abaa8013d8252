// Values as the texts the dispatch hands to the hint bar and the controls.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// round(value x 100 / total) and "%".
std::string FormatPercent(double value, double total);
// "+5 cents", "0 cent", "-1 cents": a sign ahead of a positive number, "s" unless zero.
std::string FormatCents(int32_t cents);
// The tempo with three decimals and " BPM".
std::string FormatBPM(double bpm);
// "Centered", or the distance from the centre of 0..range in percent and "% left"/"% right".
std::string FormatPan(double value, double range);
// A length in 1/48 of a step as steps ":" ticks (two digits), "-" ahead when negative.
std::string FormatTimeMS(int32_t value);
// A volume of 0..total: percent, decibels and gain, two blanks apart ("50%  -12.7dB  0.23");
// the gain follows the fader's curve (11^v - 1) / 10, exactly 1 at the top.
std::string FormatVolume(double value, double total);
// A length in 1/48 of a step as a song position counted from 0, "-" ahead when negative.
std::string FormatSignedLength(int32_t stepOffset);
// A song position in ticks counted from 1.
std::string FormatPositionText(int32_t ticks);
// A peak level 0..1 as a meter position 0..32767 on the logarithmic scale (K 41, or 2 with
// the alternate meter scale).
int32_t MeterLevelToPosition(double level, bool alternateScale);
// A meter position of 0..range, limited to limit, as its gain text.
std::string MeterPositionToText(int32_t position, int32_t range, int32_t limit, bool alternateScale);
// The text, or "(none)" when it is empty.
std::string TextOrNone(const std::string& text);

// Parse flags of ParseHintCodes.
constexpr int32_t kHintFlagFloatingText = 1;  // a bottom-line or replacement code
constexpr int32_t kHintFlagProgress = 2;      // a progress code

// A hint's leading codes, taken apart for the hint bar's painting.
struct THintCodes {
  std::string Text;          // the plain text after the codes
  int32_t Flags = 0;         // kHintFlag...
  int32_t Level = -1;        // progress level 0..20 ("^." and a letter), -1 when none
  std::string HelpTopic;     // "^?" topic "^"
  std::string KeyLabel;      // "^^" label "^"
  std::string BottomLine;    // "^_" text "^"
  std::string Replacement;   // "^`" text "^"
  char Icon = 0;             // "^" and another character; 0 when none
};
// Takes the leading codes off a hint (after the "|" of a control's hint when it has one):
// "^." takes the next character along, "^^", "^?", "^_" and "^`" everything up to and
// including the next "^" (only themselves when there is none), any other "^" one character;
// a lone "^" at the end stays.
THintCodes ParseHintCodes(const std::string& text);
std::string StripHintCodes(const std::string& text);

}  // namespace kw
