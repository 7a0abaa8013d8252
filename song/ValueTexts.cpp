/*
 * Turns control values, lengths and meter levels into display text, and takes hint strings apart.
 * The formatters keep no state, but those for lengths and positions also depend on TicksPerStep or
 * TicksPerBar. The two meter functions run one logarithmic curve in opposite directions, so both
 * must use the same scale constant.
 */
#include "song/ValueTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/SoundProcs.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"

namespace kw {

namespace {

// In the default rounding mode ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
long long RoundHalfEven(double x) { return std::llrint(std::nearbyint(x)); }

}  // namespace

std::string FormatPercent(double value, double total) {
  if (total == 0) return "0%";
  return std::to_string(RoundHalfEven(value * 100 / total)) + "%";
}

std::string FormatCents(int32_t cents) {
  std::string text;
  if (cents > 0) text += '+';
  text += std::to_string(cents);
  text += " cent";
  if (cents != 0) text += "s";
  return text;
}

std::string FormatBPM(double bpm) { return FormatFixed(bpm, 3) + " BPM"; }

std::string FormatPan(double value, double range) {
  if (range == 0) return "Centered";
  // Maps 0..range to -100..100: value 96 of 128 gives (19200 - 12800) / 128 = 50, "50% right".
  const long long c = RoundHalfEven((value * 200 - range * 100) / range);
  if (c == 0) return "Centered";
  return std::to_string(std::llabs(c)) + "% " + (c > 0 ? "right" : "left");
}

std::string FormatTimeMS(int32_t value) {
  // Widened before negating, since -INT32_MIN does not fit 32 bits; the next line caps the result
  // at INT32_MAX.
  const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  const int32_t t = StepShiftToTicks(static_cast<int32_t>(std::min<int64_t>(magnitude, INT32_MAX)));
  const int32_t perStep = TicksPerStep > 0 ? TicksPerStep : 1;
  const int32_t rest = t % perStep;
  return std::string(value < 0 ? "-" : "") + std::to_string(t / perStep) + ":" + (rest < 10 ? "0" : "") +
         std::to_string(rest);
}

std::string FormatVolume(double value, double total) {
  const double v = total != 0 ? value / total : 0;
  const double gain = v == 1.0 ? 1.0 : (std::pow(11.0, v) - 1) * 0.1;
  // Zero gain skips the logarithm and counts as minus infinity.
  const double dB = gain > 0 ? 20 * std::log10(gain) : -INFINITY;
  return std::to_string(RoundHalfEven(v * 100)) + "%  " + FormatFixed(dB, 1) + "dB  " + FormatFixed(gain, 2);
}

std::string FormatSignedLength(int32_t stepOffset) {
  const int64_t magnitude = stepOffset < 0 ? -static_cast<int64_t>(stepOffset) : stepOffset;
  const int32_t ticks = StepShiftToTicks(static_cast<int32_t>(std::min<int64_t>(magnitude, INT32_MAX)));
  return std::string(stepOffset < 0 ? "-" : "") + FormatSongPosition(ticks, TicksPerBar, true);
}

std::string FormatPositionText(int32_t ticks) { return FormatSongPosition(ticks, TicksPerBar, false); }

namespace {
double MeterScaleK(bool alternateScale) { return alternateScale ? 2.0 : 41.0; }
}  // namespace

// Level 0.5 lands at about 0.82 of full scale with K 41, and 0.63 with K 2.
int32_t MeterLevelToPosition(double level, bool alternateScale) {
  const double k = MeterScaleK(alternateScale);
  const double clamped = std::clamp(level, 0.0, 1.0);
  return static_cast<int32_t>(RoundHalfEven(std::log(clamped * k + 1) / std::log(k + 1) * 32767));
}

std::string MeterPositionToText(int32_t position, int32_t range, int32_t limit, bool alternateScale) {
  const double k = MeterScaleK(alternateScale);
  // Held as a double so that p / range below is not an integer division.
  const double p = std::max(0, std::min(limit, position));
  const double gain = range > 0 ? (std::pow(k + 1, p / range) - 1) / k : 0;
  return GainToDBText(gain);
}

std::string TextOrNone(const std::string& text) { return text.empty() ? "(none)" : text; }

THintCodes ParseHintCodes(const std::string& hint) {
  THintCodes codes;
  size_t pos = !hint.empty() && hint[0] == '|' ? 1 : 0;
  // Needs a character after "^", so a lone one ends the loop and stays in the text.
  while (hint.size() - pos > 1 && hint[pos] == '^') {
    const char code = hint[pos + 1];
    if (code == '.') {
      // "a" is level 0, "k" 10, and letters past "u" stay at 20; with no letter Level remains -1,
      // though the flag is set.
      if (pos + 2 < hint.size()) codes.Level = std::clamp(static_cast<unsigned char>(hint[pos + 2]) - 'a', 0, 20);
      codes.Flags |= kHintFlagProgress;
      // The cap keeps pos within the string, which the unsigned subtraction in the loop test and
      // the final substr rely on.
      pos = std::min(pos + 3, hint.size());
    } else if (code == '^' || code == '?' || code == '_' || code == '`') {
      // "^^Ctrl+S^Save" gives KeyLabel "Ctrl+S" and leaves "Save"; without a closing "^" only the
      // two code characters are dropped.
      const size_t next = hint.find('^', pos + 2);
      if (next == std::string::npos) {
        pos += 2;
      } else {
        const std::string body = hint.substr(pos + 2, next - pos - 2);
        if (code == '^') codes.KeyLabel = body;
        else if (code == '?') codes.HelpTopic = body;
        else if (code == '_') codes.BottomLine = body;
        else codes.Replacement = body;
        pos = next + 1;
      }
      // Set even when no closing "^" was found and the field stayed empty.
      if (code == '_' || code == '`') codes.Flags |= kHintFlagFloatingText;
    } else {
      codes.Icon = code;
      pos += 2;
    }
  }
  codes.Text = hint.substr(pos);
  return codes;
}

// A leading "|" goes too, even when no code follows it.
std::string StripHintCodes(const std::string& text) { return ParseHintCodes(text).Text; }

}  // namespace kw
