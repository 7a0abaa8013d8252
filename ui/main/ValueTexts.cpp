/*
 * Turns numeric parameter values into short display texts, treating a zero total or range as a
 * case of its own so that nothing divides by it.
 */
#include "ui/main/ValueTexts.h"

#include <cmath>
#include <cstdlib>

#include "song/SongClock.h"

namespace kw {

std::string FormatPercent(int32_t value, int32_t total) {
  if (total == 0) return "0%";
  return std::to_string(static_cast<int64_t>(std::nearbyint(double(value) * 100.0 / total))) + "%";
}

std::string FormatCents(int32_t cents) {
  std::string s = (cents > 0 ? "+" : "") + std::to_string(cents) + " cent";
  if (cents != 0) s += "s";
  return s;
}

std::string FormatTimeMS(int32_t value) {
  std::string s = value < 0 ? "-" : "";
  int32_t t = StepShiftToTicks(value < 0 ? -value : value);
  int32_t per = TicksPerStep > 0 ? TicksPerStep : 1;
  int32_t rest = t % per;
  s += std::to_string(t / per) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
  return s;
}

// The middle of the range is the centre: 96 of 128 gives (19200 - 12800) / 128 = 50, "50% right",
// and 64 gives "Centered".
std::string FormatPanning(int32_t value, int32_t range) {
  if (range == 0) return "Centered";
  int64_t c = static_cast<int64_t>(std::nearbyint((double(value) * 200 - double(range) * 100) / range));
  if (c == 0) return "Centered";
  return std::to_string(std::llabs(c)) + "% " + (c > 0 ? "right" : "left");
}

}  // namespace kw
