/*
 * Turns tick counts into display text, either as bar, middle unit and tick or as minutes and
 * seconds. The first splits the ticks by whole-number division against the song clock's tick
 * sizes, and the second goes through TicksToMs, so both depend on the timing globals. Neither
 * changes any state.
 */
#include "song/PositionTexts.h"

#include <algorithm>
#include <cmath>

#include "song/SongClock.h"

namespace kw {

bool TimeDisplayMiddleIsBeat = false;

namespace {

// Counts the digits needed for 0 to n - 1, so 100 gives 2 and 101 gives 3.
int32_t DigitsFor(int64_t n) {
  int32_t k = 1;
  for (int64_t p = 10; p < n; p *= 10) ++k;
  return k;
}

}  // namespace

std::string FormatSongPosition(int32_t ticks, int32_t unitTicks, bool zeroBased) {
  if (unitTicks <= 0) unitTicks = 1;
  // The middle unit is the song's beat (its steps per beat), or its step.
  int32_t middleUnit = std::max(TimeDisplayMiddleIsBeat ? TicksPerBeat : TicksPerStep, 1);
  if (middleUnit > unitTicks) middleUnit = unitTicks;
  int64_t t = ticks;
  // Rounds down for negative ticks too: -1 with a unit of 96 gives bar -1 and rest 95.
  int64_t bar = t >= 0 ? t / unitTicks : -((-t + unitTicks - 1) / unitTicks);
  int64_t rest = t - bar * unitTicks;
  int64_t middle = rest / middleUnit;
  int64_t tick = rest % middleUnit;
  int32_t middleDigits = DigitsFor(unitTicks / middleUnit + 1);
  int32_t tickDigits = DigitsFor(middleUnit);
  if (!zeroBased) {
    ++bar;
    ++middle;
  }
  auto padded = [](int64_t v, int32_t digits) {
    std::string t = std::to_string(v);
    return t.size() < static_cast<size_t>(digits) ? std::string(digits - t.size(), '0') + t : t;
  };
  return std::to_string(bar) + ":" + padded(middle, middleDigits) + ":" + padded(tick, tickDigits);
}

std::string FormatMinSec(int32_t ticks) {
  const double seconds = std::nearbyint(TicksToMs(ticks) / 1000);
  if (!std::isfinite(seconds)) return "0'00''";
  const int64_t s = static_cast<int64_t>(std::fabs(std::clamp(seconds, -1e15, 1e15)));
  const std::string secs = std::to_string(s % 60);
  return std::string(seconds < 0 ? "-" : "") + std::to_string(s / 60) + "'" + (secs.size() < 2 ? "0" : "") + secs + "''";
}

}  // namespace kw
