// Two logarithmic value scales of the channel settings (and of older project files): a
// length in 48ths of a step on 0..48 shown on a 0..1024 knob.
#pragma once

#include <cstdint>

namespace kw {

// 1024 * ln(1 + 26 x / 48) / ln 27: 12 gives 626, 24 gives 820, 48 gives 1024.
int32_t LogScale1024(int32_t x);
// (exp(ln 27 * v / 1024) - 1) * 48 / 26: 512 gives 8, 1024 gives 48.
int32_t LogScale1024Inverse(int32_t v);
// The inverse as ticks (StepShiftToTicks).
int32_t LogScale1024ToTicks(int32_t v);

}  // namespace kw
