// The windowless base of every control that holds one integer value inside a range (knobs,
// sliders, digit wheels, cell selectors, buttons): the range and its scale, the value, an
// optional default and the change and release events. It neither paints nor takes the mouse.
#pragma once

#include <cstdint>

#include "gui/base/QuickControl.h"

namespace kw {

// DefaultValue when there is none.
constexpr int32_t kNoDefaultValue = 2147483647;

class TCustomSelector : public TQuickGraphicControl {
 public:
  explicit TCustomSelector(TComponent* owner);

  // Fired by operations called with notification (user edits), never by the Value writer.
  TNotifyEvent OnChange;
  // Fired when an edit gesture ends.
  TNotifyEvent OnRelease;

  int32_t Min() const { return fMin; }
  int32_t Max() const { return fMax; }
  int32_t Value() const { return fValue; }
  int32_t DefaultValue() const { return fDefaultValue; }
  // 1 / (Max - Min) when the range is not empty, else 0.
  double ValueScale() const { return fValueScale; }

  virtual void SetDefaultValue(int32_t value);
  // Index 0 writes Min, any other Max; the value is not clamped.
  virtual void SetRange(int32_t index, int32_t value);
  void SetMin(int32_t value) { SetRange(0, value); }
  void SetMax(int32_t value) { SetRange(1, value); }
  // Clamps or wraps, stores, repaints and fires OnChange when notify is set and it changed.
  virtual void SetValue(int32_t value, bool notify) = 0;
  // The Value property's writer: never notifies.
  void SetValueProp(int32_t value) { SetValue(value, false); }
  virtual void ResetToDefault();

  double NormValue() const;
  void SetNormValue(double x);
  // Moves the value by delta with notification, cycling inside the range when wrap is set.
  void StepValue(int32_t delta, bool wrap);

 protected:
  int32_t fMin = 0;
  int32_t fMax = 0;
  int32_t fValue = 0;
  int32_t fDefaultValue = kNoDefaultValue;
  double fValueScale = 0;
};

}  // namespace kw
