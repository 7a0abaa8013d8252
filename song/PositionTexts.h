// Song positions as text.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Whether the time display's middle unit is the beat (else the step).
extern bool TimeDisplayMiddleIsBeat;

// "bar:middle:tick": bar = floor(ticks / unitTicks); the middle unit is a beat or a step;
// counted from 1 unless zeroBased; middle and tick padded with "0" to the digits they need.
std::string FormatSongPosition(int32_t ticks, int32_t unitTicks, bool zeroBased);
// Minutes and seconds of the ticks at the current tempo, seconds rounded: "1'05''".
std::string FormatMinSec(int32_t ticks);

}  // namespace kw
