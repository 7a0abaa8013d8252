/*
 * Keeps a selector's integer range with its reciprocal scale and turns normalised positions, steps
 * and resets into a target that goes to the virtual SetValue.
 */
#include "gui/controls/Selector.h"

#include <algorithm>
#include <cmath>

namespace kw {

TCustomSelector::TCustomSelector(TComponent* owner) : TQuickGraphicControl(owner) {}

void TCustomSelector::SetDefaultValue(int32_t value) { fDefaultValue = value; }

void TCustomSelector::SetRange(int32_t index, int32_t value) {
  if (index == 0) fMin = value;
  else fMax = value;
  const int64_t span = int64_t(fMax) - fMin;
  fValueScale = span > 0 ? 1.0 / double(span) : 0.0;
}

void TCustomSelector::ResetToDefault() {
  if (fDefaultValue == kNoDefaultValue) return;
  SetValue(fDefaultValue, true);
  if (OnRelease) OnRelease(this);
}

double TCustomSelector::NormValue() const { return (double(fValue) - fMin) * fValueScale; }

// Computes in double, so a range wider than 32 bits cannot overflow; the clamp keeps the cast
// defined.
void TCustomSelector::SetNormValue(double x) {
  const double v = std::nearbyint(double(fMin) + (double(fMax) - fMin) * x);
  SetValue(int32_t(std::clamp(v, -2147483648.0, 2147483647.0)), false);
}

void TCustomSelector::StepValue(int32_t delta, bool wrap) {
  if (wrap) {
    const int64_t r = int64_t(fMax) - fMin + 1;
    // An empty or inverted range has nothing to cycle through: the value stays.
    if (r <= 0) return;
    const int64_t rem = int64_t(delta) % r;  // keeps the sign of delta
    // Counts from Min: in 1..4 at value 4, delta 1 gives (1 + 4 + 4 - 1) % 4 = 0, so the value
    // becomes 1.
    int64_t n = (rem + fValue + r - fMin) % r;
    if (n < 0) n += r;
    SetValue(int32_t(fMin + n), true);
    return;
  }
  const int64_t n = std::clamp<int64_t>(int64_t(fValue) + delta, fMin, std::max(fMin, fMax));
  SetValue(int32_t(n), true);
}

}  // namespace kw
