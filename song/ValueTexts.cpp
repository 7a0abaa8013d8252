#include "song/ValueTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/SoundProcs.h"
#include "song/SongClock.h"

namespace kw {

namespace {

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

std::string FormatPanning(double value, double range) {
  if (range == 0) return "Centered";
  const long long c = RoundHalfEven((value * 200 - range * 100) / range);
  if (c == 0) return "Centered";
  return std::to_string(std::llabs(c)) + "% " + (c > 0 ? "right" : "left");
}

std::string FormatTimeMS(int32_t value) {
  const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  const int32_t t = StepShiftToTicks(static_cast<int32_t>(std::min<int64_t>(magnitude, INT32_MAX)));
  const int32_t perStep = TicksPerStep > 0 ? TicksPerStep : 1;
  const int32_t rest = t % perStep;
  return std::string(value < 0 ? "-" : "") + std::to_string(t / perStep) + ":" + (rest < 10 ? "0" : "") +
         std::to_string(rest);
}

std::string VolumeText(double value, double total) { return FormatPercent(value, total); }

std::string StripHintCodes(const std::string& text) {
  size_t pos = 0;
  while (text.size() - pos > 1 && text[pos] == '^') {
    const char code = text[pos + 1];
    if (code == '.') {
      pos = std::min(pos + 3, text.size());
    } else if (code == '^' || code == '?' || code == '_' || code == '`') {
      const size_t next = text.find('^', pos + 2);
      pos = next == std::string::npos ? pos + 2 : next + 1;
    } else {
      pos += 2;
    }
  }
  return text.substr(pos);
}

}  // namespace kw
