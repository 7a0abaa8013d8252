// The value texts the hint bar shows for parameters.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// round(value * 100 / total) followed by "%".
std::string FormatPercent(int32_t value, int32_t total);
// "+100 cents", "0 cent", "-50 cents".
std::string FormatCents(int32_t cents);
// "-" for a negative value, then steps ":" ticks (two digits) of StepShiftToTicks(|value|).
std::string FormatTimeMS(int32_t value);
// "Centered", or the percentage, "% " and "left" or "right".
std::string FormatPanning(int32_t value, int32_t range);

}  // namespace kw
