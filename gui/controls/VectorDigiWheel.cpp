/*
 * Shows a wheel's value as text in a frame with arrows, and changes it by wheel steps, typed
 * digits and drags. Every SetValue rebuilds the caption through UpdateDigitText, where a handler
 * may replace the text, and Paint draws that caption. The multi-digit box asks OnGetIncrement
 * which digit lies under the pointer. GrabDigit keeps the answer as MoveSpeed, in sixteenths of a
 * unit, and as a step divisor, and these govern the wheel steps and drags that follow.
 */
#include "gui/controls/VectorDigiWheel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickFont.h"
#include "gui/vcl/Graphics.h"
#include "gui/vcl/Messages.h"
#include "gui/vcl/WinControl.h"

namespace kw {

namespace {
// The weights add up to 65536, so white gives 255 * 65536 = 16711680, well inside int32. The sums
// are only compared with each other, so they are not scaled down.
int32_t DigiLumaSum(uint32_t c) {
  return 19595 * int32_t(c & 0xFF) + 38470 * int32_t((c >> 8) & 0xFF) + 7471 * int32_t((c >> 16) & 0xFF);
}
}  // namespace

TVectorDigiWheel::TVectorDigiWheel(TComponent* owner) : TCustomWheel(owner) {
  CreateQuickFont();
  SetQuickControlFlags(this, QuickFlags() | qcNoFlicker | qcNoCanvasHandle | qcTransparent);
  SetColor(TColor(-16777211));
  SetCursor(crSizeNS);
  UpdateDigitText();
}

void TVectorDigiWheel::Loaded() {
  TCustomWheel::Loaded();
  if (!(ComponentState() & csDesigning)) {
    // The toolkit's glyph cursor of number boxes.
    SetCursor(209);
    SetOptions(Options() | wwIncMode);
  }
  UpdateDigitText();
}

void TVectorDigiWheel::Resize() {
  TCustomWheel::Resize();
  if (OnGetText) UpdateDigitText();
}

void TVectorDigiWheel::SetNullValue(int32_t value) {
  fNullValue = value;
  UpdateDigitText();
}

void TVectorDigiWheel::UpdateDigitText() {
  std::string text = fValue == fNullValue ? std::string(kNullDigitText) : std::to_string(fValue);
  // The handler receives the default text and may change it in place.
  if (OnGetText) OnGetText(this, fValue, text);
  SetText(text);
  Invalidate();
}

void TVectorDigiWheel::SetValue(int32_t value, bool notify) {
  TCustomWheel::SetValue(value, notify);
  UpdateDigitText();
}

void TVectorDigiWheel::SetPressed(bool pressed) {
  // Leaving early on an unchanged state keeps the digits typed so far; a real press or release
  // clears them, so each hold starts a new number.
  if (pressed == Pressed() || (Options() & wwNoPress)) return;
  TCustomWheel::SetPressed(pressed);
  Invalidate();
  fTyped.clear();
}

int32_t TVectorDigiWheel::GetRepeatTiming(int32_t index) { return index == 0 ? 60 : 240; }

void TVectorDigiWheel::WheelStep(int32_t steps) {
  // Eight steps make one unit: 16 steps move by 2, and 4 steps still move by 1. Zero steps move
  // nothing, because the sign is then 0.
  const int64_t step = std::max(1, std::abs(steps) / 8);
  const int64_t sign = steps > 0 ? 1 : steps < 0 ? -1 : 0;
  // The sum is made in 64 bits and held to int32 before the cast; keeping to Min and Max is left
  // to SetValue.
  SetValue(int32_t(std::clamp<int64_t>(int64_t(fValue) + sign * step, -2147483647 - 1, 2147483647)), true);
}

void TVectorDigiWheel::ChangeScale(int32_t m, int32_t d) {
  if (d != 0) ArrowGutter = ArrowGutter * m / d;
  TCustomWheel::ChangeScale(m, d);
}

void TVectorDigiWheel::Dispatch(TMessage& message) {
  if (message.Msg == CM_DIALOGCHAR && Pressed()) {
    const uintptr_t c = message.WParam;
    if (c >= '0' && c <= '9') {
      // Each digit re-reads the whole string, so typing 1 and then 2 sets 1 and then 12. A number
      // above 2147483647 sets the default value instead.
      fTyped += char(c);
      int64_t v = 0;
      const auto [end, error] = std::from_chars(fTyped.data(), fTyped.data() + fTyped.size(), v);
      const bool whole = error == std::errc() && end == fTyped.data() + fTyped.size() && v <= 2147483647;
      SetValue(whole ? int32_t(v) : fDefaultValue, true);
      message.Result = 1;
      return;
    }
  }
  if (message.Msg == CM_FONTCHANGED || message.Msg == CM_PARENTFONTCHANGED) {
    // The base handles the message first, so the slant is read after its font change.
    TCustomWheel::Dispatch(message);
    fItalicOffset = HasQuickFont() ? float(QuickFont().GetItalicSlant()) : 0;
    Invalidate();
    return;
  }
  TCustomWheel::Dispatch(message);
}

int32_t TVectorDigiWheel::FrameInset() const {
  const TDispMetrics* m = GetControlDispMetrics(this);
  return BorderWidthOfFlags(BorderStyleEx) + (m ? m->LineWidth : 1);
}

void TVectorDigiWheel::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  const TDispMetrics* m = GetControlDispMetrics(this);
  const float lwf = m ? m->LineWidthF : 1.f;
  const int32_t three = m ? m->ScaleInt(3) : 3;
  const float h = HighlightLevel();
  uint32_t flags = (VectorOptions & vdVCenterUpper) ? 0x8120u : 0x8118u;
  if (TextAlign == ttaRight)
    flags += 1;
  else if (TextAlign == ttaCenter)
    flags += 2;
  TQuickFont& font = QuickFont();
  const uint32_t fontColour = ColorToRGB(TColor(font.Color()));
  uint32_t back = ColorToRGB(Color());
  // A pressed box moves its background away from the text: lighter under darker text, darker
  // otherwise.
  if (Pressed()) back = DigiLumaSum(fontColour) < DigiLumaSum(back) ? ColorAdd(back, 20) : ColorAdd(back, -16);
  if (Style != TVectorDigiWheelStyle::VDWS_Transparent) {
    TBtnFrameParams p;
    p.Color = back | 0xFF000000u;
    p.OuterColor = ColorToRGB(GetParentBackColor(this)) | 0xFF000000u;
    p.State = 0;
    p.Glow = Style == TVectorDigiWheelStyle::VDWS_Default ? h : 0;
    p.Rect = {0, 0, float(Width()), float(Height())};
    std::copy(std::begin(Corners), std::end(Corners), p.Corners);
    p.Style = FS_DigiWheel;
    p.BorderFlags = BorderStyleEx;
    p.Metrics = m;
    PaintBtnFrame(p, *dib);
  }
  TRectD text{0, 0, double(Width()), double(Height())};
  if (ArrowStyle == TVectorDigiWheelArrowStyle::VDWA_None) {
    text.Left += three;
    text.Right -= three;
  } else {
    const int32_t inset = FrameInset();
    const double wc = ArrowGutter, hc = Height() - 2.0 * inset;
    double colLeft;
    if (TextAlign == ttaLeft) {
      colLeft = inset;
      text.Left = colLeft + wc;
    } else {
      colLeft = Width() - inset - wc;
      text.Right = colLeft - (TextAlign == ttaCenter ? three : 0);
    }
    // The arrows' distance from the inset edge: with hc 24 it is 8 at rest and 8 - 4 = 4 at full
    // highlight, so they spread apart under the pointer.
    const double vin = std::nearbyint(hc / 3) - std::nearbyint(0.15 * hc) * h;
    const uint32_t arrow = SwapRBOpaque(ColorAdd(back, -(30 + int(std::nearbyint(30 * h)))));
    const float cx = float(colLeft + wc / 2);
    const float top = float(inset + vin), bottom = float(Height() - inset - vin);
    const float pi = float(std::numbers::pi);
    if (ArrowStyle == TVectorDigiWheelArrowStyle::VDWA_Default) {
      DrawVectorArrow(*dib, arrow, 0, cx, top, float(0.6 * wc), 2.f / 3 * h, 0, pi / 2);
      DrawVectorArrow(*dib, arrow, 0, cx, bottom, float(0.6 * wc), 2.f / 3 * h, 0, 3 * pi / 2);
    } else {
      // At a line width of 1 the stroke goes from 0.8, the floor for 0.6, to 1.0 at full
      // highlight, while the arrows make a quarter turn.
      const float lw = std::max(0.8f, (0.6f + 0.4f * h) * lwf);
      DrawVectorArrow(*dib, arrow, 1, cx, top, float(0.4 * wc), 1, lw, pi / 2 * h);
      DrawVectorArrow(*dib, arrow, 1, cx, bottom, float(0.4 * wc), 1, lw, pi + pi / 2 * h);
    }
  }
  if (h > 0) {
    const double shift = 0.4 * lwf * h;
    if (TextAlign == ttaRight)
      text.Left -= shift, text.Right -= shift;
    else
      text.Left += shift, text.Right += shift;
  }
  text.Left += fItalicOffset;
  text.Right += fItalicOffset;
  // A handler takes over the text only: frame and arrows are already drawn, and it receives the
  // rectangle with the highlight shift and italic offset applied.
  if (OnPaint) {
    OnPaint(this, text);
    return;
  }
  const uint32_t colour = SwapRBOpaque(fontColour);
  if (fValue == fNullValue) {
    // Three small squares in place of the text.
    const float d = 0.0275f * std::fabs(font.Height());
    // With a font height of 40, d is 1.1 and the centres lie 8 apart, laid from the right end of
    // the text to the left.
    const float step = std::nearbyint(7 * d);
    const float cy = float(text.Top + text.Bottom) / 2;
    float cx = float(text.Right) - (d + 1.25f);
    for (int i = 0; i < 3; ++i, cx -= step) dib->FillRectAA({cx - d, cy - d, cx + d, cy + d}, colour, 148, 2);
    return;
  }
  dib->DrawTextF(font, Caption(), text, flags, colour, 256);
}

// ---- per-digit dragging ------------------------------------------------------------------------

TVectorMultiDigiWheel::TVectorMultiDigiWheel(TComponent* owner) : TVectorDigiWheel(owner) {}

void TVectorMultiDigiWheel::GrabDigit(int32_t clientX) {
  if (!OnGetIncrement) return;
  int32_t x = clientX;
  if (TextAlign != ttaCenter) {
    const TDispMetrics* m = GetControlDispMetrics(this);
    int32_t o = Style == TVectorDigiWheelStyle::VDWS_Transparent ? 0 : FrameInset();
    o += ArrowStyle != TVectorDigiWheelArrowStyle::VDWA_None ? ArrowGutter + (m ? m->LineWidth : 1)
                                                             : (m ? m->ScaleInt(3) : 3);
    // Under right alignment x counts back from the text's right end: width 60, offset 10 and a
    // press at 40 give 9.
    x = TextAlign == ttaRight ? Width() - (clientX + o) - 1 : clientX + o;
  }
  int32_t increment = 1, speed = 16;
  OnGetIncrement(this, x, increment, speed);
  // An increment of 10 is kept as 160; GetActiveIncrement divides it back.
  MoveSpeed = increment * 16;
  // Speed 16 leaves the divisor at SlowMotionDiv, and 32 halves it, so the same drag makes twice
  // the steps. Both maxima guard against a zero or negative divisor.
  fStepDivisor = std::max(1, int32_t(SlowMotionDiv) * 16 / std::max(1, speed));
}

void TVectorMultiDigiWheel::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // Picked before the base sees the press, so a drag that starts there already has the digit's
  // increment.
  GrabDigit(x);
  TVectorDigiWheel::MouseDown(button, shift, x, y);
}

void TVectorMultiDigiWheel::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (fTweakState > 0) MoveSpeed = 16;
  TVectorDigiWheel::MouseUp(button, shift, x, y);
}

void TVectorMultiDigiWheel::BeginTweak() {
  // A remainder from the previous drag must not count towards this one.
  fSubSteps = 0;
  TVectorDigiWheel::BeginTweak();
}

void TVectorMultiDigiWheel::TweakBy(TShiftState shift, double delta) {
  if (!OnGetIncrement) {
    TVectorDigiWheel::TweakBy(shift, delta);
    return;
  }
  // Drag is summed in fine units: a normal move counts SlowMotionDiv times, a fine one once.
  if (!(shift & fFineShift)) delta *= SlowMotionDiv;
  fSubSteps += delta;
  // Only whole steps go on and the rest is carried: with divisor 64, a sum of 150 gives 2 steps
  // and keeps 22. Truncation makes -150 mirror this with -2 and -22.
  const double n = std::trunc(fSubSteps / fStepDivisor);
  fSubSteps -= n * fStepDivisor;
  // Shift is passed as 0 because the fine mode has already been accounted for.
  TVectorDigiWheel::TweakBy(0, n);
}

void TVectorMultiDigiWheel::WheelStep(int32_t steps) {
  const int64_t sign = steps > 0 ? 1 : steps < 0 ? -1 : 0;
  // The grabbed digit scales the step: one step at MoveSpeed 160 moves by 10.
  const int64_t step = std::max<int64_t>(1, int64_t(std::abs(steps)) * MoveSpeed / 16);
  SetValue(int32_t(std::clamp<int64_t>(int64_t(fValue) + sign * step, -2147483647 - 1, 2147483647)), true);
}

bool TVectorMultiDigiWheel::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  // During a drag or capture the wheel is swallowed, so it cannot change the increment in use.
  if (fTweakState != 0 || MouseCaptureControl() || GetCaptureControl()) return true;
  GrabDigit(ScreenToClient(mousePos).X);
  int32_t d = delta > 0 ? 1 : -1;
  if (!OnGetIncrement) d *= 8;
  if (shift & ssCtrl)
    d /= 2;
  else if (shift & ssShift)
    d *= 2;
  WheelStep(d);
  // No MouseUp follows a wheel turn, so the increment goes back to 1 here and the turn counts as a
  // finished edit.
  if (OnGetIncrement) MoveSpeed = 16;
  if (OnRelease) OnRelease(this);
  return true;
}

}  // namespace kw
