// Number boxes that behave as wheels: the value shown as text in a button-like frame with
// optional arrows, changed by dragging, the mouse wheel, increment zones and digits typed
// while the box is held. The multi-digit box drags in steps of the digit under the press.
#pragma once

#include <cstdint>
#include <string>

#include "gui/controls/BtnFrame.h"
#include "gui/controls/Wheel.h"

namespace kw {

enum class TVectorDigiWheelStyle : uint8_t { VDWS_Default, VDWS_Simple, VDWS_Transparent };
enum class TVectorDigiWheelArrowStyle : uint8_t { VDWA_None, VDWA_Default, VDWA_Hollow };
using TVectorDigiOptions = uint8_t;
constexpr TVectorDigiOptions vdVCenterUpper = 1u << 0;

using TOnVectorDigiPaint = TEvent<TObject*, const TRectD&>;
using TOnVectorDigiGetText = TEvent<TObject*, int32_t, std::string&>;
using TOnDigiGetIncrement = TEvent<TObject*, int32_t, int32_t&, int32_t&>;

// The caption of the null value (U+22EF).
inline constexpr const char* kNullDigitText = "\xE2\x8B\xAF";

class TVectorDigiWheel : public TCustomWheel {
 public:
  explicit TVectorDigiWheel(TComponent* owner);

  int32_t NumDigits = 3;
  int32_t NullValue() const { return fNullValue; }
  void SetNullValue(int32_t value);
  TVectorDigiWheelStyle Style = TVectorDigiWheelStyle::VDWS_Default;
  TVectorDigiWheelArrowStyle ArrowStyle = TVectorDigiWheelArrowStyle::VDWA_Default;
  TQuickBorderStyleEx BorderStyleEx = 0;
  TTextAlign TextAlign = ttaRight;
  int32_t ArrowGutter = 9;
  TVectorDigiOptions VectorOptions = vdVCenterUpper;
  TOnVectorDigiPaint OnPaint;
  TOnVectorDigiGetText OnGetText;
  uint8_t Corners[4] = {BC_Square, BC_Square, BC_Square, BC_Square};
  const std::string& TypedDigits() const { return fTyped; }

  void UpdateDigitText();
  void SetValue(int32_t value, bool notify) override;
  void SetPressed(bool pressed) override;
  int32_t GetRepeatTiming(int32_t index) override;
  void WheelStep(int32_t steps) override;
  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;
  void Loaded() override;
  // The caption may depend on the width (a short form when narrow): it is asked again.
  void Resize() override;
  // The frame's border width plus the metrics' integer line width.
  int32_t FrameInset() const;

 private:
  int32_t fNullValue = -1;
  float fItalicOffset = 0;
  std::string fTyped;
};

class TVectorMultiDigiWheel : public TVectorDigiWheel {
 public:
  explicit TVectorMultiDigiWheel(TComponent* owner);

  TOnDigiGetIncrement OnGetIncrement;
  // While pressed, the grabbed digit's increment; else -1.
  int32_t GetActiveIncrement() const { return Pressed() ? MoveSpeed / 16 : -1; }

  void BeginTweak() override;
  void TweakBy(TShiftState shift, double delta) override;
  void WheelStep(int32_t steps) override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;

 private:
  double fSubSteps = 0;
  int32_t fStepDivisor = 64;
  void GrabDigit(int32_t clientX);
};

}  // namespace kw
