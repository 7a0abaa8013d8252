/*
 * Lays out, hit-tests and paints a slider with a rail, ruler marks, pause marks and a handle.
 * Geometry is kept in an upright layout frame, x across and y along the travel, and horizontal
 * sliders turn it a quarter just before use. UpdateLayout fills the shared fields; a position from
 * 0 to 1 then becomes TravelOrigin + pos * TravelLength, where the length is normally negative, so
 * 0 lies at the bottom or left. Painting goes from rail to marks to handle, and the handle can
 * come from a cached picture, a kept copy or fresh drawing.
 */
#include "gui/controls/VectorSlider.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/VectorRenderer.h"
#include "gui/vcl/Messages.h"
#include "gui/vcl/WinControl.h"
#include "platform/WinCursor.h"

namespace kw {

namespace {

uint32_t SliderOpaque(TColor c) { return (uint32_t(c) & 0xFFFFFFu) | 0xFF000000u; }
uint32_t SliderAlpha(uint32_t c, int a) { return (c & 0xFFFFFFu) | (uint32_t(std::clamp(a, 0, 255)) << 24); }
// Luma with the weights 19595, 38470, 7471, as 0..255.
float SliderLuma(uint32_t c) {
  return float(19595 * (c & 0xFF) + 38470 * ((c >> 8) & 0xFF) + 7471 * ((c >> 16) & 0xFF)) / 65536.f;
}
// The amount is weighted by the colour's luma, so dark colours change less: for 80, white (luma
// 255) is lowered by 80 and black by 0.
uint32_t SliderDarken(uint32_t c, float amount) {
  return ColorAdd(c, -int(std::nearbyint(amount * SliderLuma(c) / 256.f)));
}
// Rounds outwards but leaves whole numbers alone. The constant is just under a half because
// nearbyint takes ties to the even number: 3.0 - 0.5 would give 2, while 3.0 - 0.49999997 gives 3.
double RoundOut(double x, bool down) { return std::nearbyint(down ? x - 0.49999997 : x + 0.49999997); }

// Display metrics with fallbacks: when M is null, every factor is 1 and the scaling helpers return
// their input, the integer one rounded.
struct TSliderMetrics {
  float Wf = 1, Thin = 1, Scale = 1;
  int32_t ThinRounded = 1, Whole = 1;
  const TDispMetrics* M = nullptr;
  int32_t ScaleInt(float x) const { return M ? M->ScaleInt(x) : int32_t(std::nearbyint(x)); }
  float ScaleF(float x) const { return M ? M->ScaleF(x) : x; }
};
TSliderMetrics SliderMetricsOf(const TControl* c) {
  TSliderMetrics s;
  s.M = GetControlDispMetrics(c);
  if (s.M) {
    s.Wf = s.M->LineWidthF;
    s.Thin = s.M->ThinLineWidthF;
    s.Scale = s.M->Scale;
    s.Whole = s.M->WholeScale;
  }
  s.ThinRounded = int32_t(std::nearbyint(s.Thin));
  return s;
}

// The quad-rounded rectangle: straight edges joined by quadratic curves through the corners.
void SliderQuadRect(TVectorRenderer* rr, float l, float t, float r, float b, float h, float v) {
  rr->NewPath();
  rr->MoveTo(l, t + v);
  rr->QuadTo(l, t, l + h, t);
  rr->LineTo(r - h, t);
  rr->QuadTo(r, t, r, t + v);
  rr->LineTo(r, b - v);
  rr->QuadTo(r, b, r - h, b);
  rr->LineTo(l + h, b);
  rr->QuadTo(l, b, l, b - v);
  rr->ClosePath();
}

}  // namespace

TVectorSlider::TVectorSlider(TComponent* owner) : TBaseVectorWheel(owner) {
  SetQuickControlFlags(this, QuickFlags() | qcNoFlicker | qcTransparent);
  AddNoCanvasFlag(this);
  // The options are set before UpdateLayout, which reads them.
  VectorOptions = TVectorWheelOptions(VectorOptions | vwSnapRuler | vwSnapHandle | vwFillRail);
  FXWhen = TFXWhen::FX_OnDemand;
  UpdateLayout();
}

TVectorSlider::~TVectorSlider() { DropHandleCache(); }

// ---- properties --------------------------------------------------------------------------------

void TVectorSlider::SetHandleSize(int32_t size) {
  const TSliderMetrics m = SliderMetricsOf(this);
  fHandleSize = (size & ~1) | (m.ThinRounded & 1);
  Invalidate();
  UpdateLayout();
}

void TVectorSlider::SetHandleStyle(TVectorSliderHandleStyle style) {
  fHandleStyle = style;
  Invalidate();
  // The style decides whether the handle is square or follows HandleSizeAspect, so its rectangle
  // must be computed again. The pointer style only affects painting and needs no layout.
  UpdateLayout();
}

void TVectorSlider::SetPointerStyle(TVectorSliderPointerStyle style) {
  fPointerStyle = style;
  Invalidate();
}

void TVectorSlider::SetColorByIndex(int32_t index, TColor colour) {
  switch (index) {
    case 0: FillColor = colour; break;
    case 1: FillPressedColor = colour; break;
    case 2: HandleColor = colour; break;
    case 3: HandlePressedColor = colour; break;
    default: return;
  }
  Invalidate();
}

// ---- layout ------------------------------------------------------------------------------------

void TVectorSlider::UpdateLayout() {
  if (fInLayout) return;
  fInLayout = true;
  const TSliderMetrics m = SliderMetricsOf(this);
  const float w = LayoutWidth(), h = LayoutHeight();
  // The comparison relies on the enumerator order: the styles from VSH_SoftBumpKnob on count as
  // knobs, which are as wide as they are long.
  const bool knobLike =
      fHandleStyle == TVectorSliderHandleStyle::VSH_None || fHandleStyle >= TVectorSliderHandleStyle::VSH_SoftBumpKnob;
  const int32_t a = fHandleSize;
  int32_t c = a;
  // The width across takes the parity of the control's width, so the handle can sit centred on
  // whole pixels: size 20, aspect 0.5 and a control 31 wide give 10, then 11.
  if (!knobLike) c = (int32_t(std::nearbyint(a * HandleSizeAspect)) & ~1) | (int32_t(w) & 1);
  const int32_t b = m.ThinRounded % 2;
  // The handle's edges are relative to the pixel row of its position. Size 21 with a 1 pixel line
  // gives -10 and 11, ten rows on each side of the middle one; size 20 with a 2 pixel line gives
  // -10 and 10.
  HandleTop = float(-((a - b) / 2));
  HandleBottom = a + HandleTop;
  HandleRight = c / 2.f;
  HandleLeft = -c / 2.f;
  ShadowExtent = int32_t(std::nearbyint(std::max(a, c) * ShadowSize));
  RailLeft = (w - RailSize) / 2;
  RailRight = RailLeft + RailSize;
  TRect pb{0, 0, Width(), Height()};
  if (!Horizontal() && ShadowExtent > 0) pb.Bottom += ShadowExtent;
  const bool carved = RailStyle == TVectorSliderRailStyle::VSR_Carved;
  const float margin = carved ? std::nearbyint(0.15f * w) : 0;
  // The travel is shortened so that the handle stays inside at both ends. With height 101, handle
  // edges -10 and 11 and no margin, it runs from 10 to 91, the end being exclusive.
  TravelStart = margin - HandleTop;
  TravelEnd = h - HandleBottom + 1 - margin;
  RulerLeft = 0;
  RulerRight = w;
  const float cm = carved ? float(m.ScaleInt(3)) : 0;
  const float sign = RulerPan > 0 ? 1.f : RulerPan < 0 ? -1.f : 0.f;
  // The pan moves within the room left beside the rail. For width 60, rail 8, outline 1, line
  // width 1 and no carving that room is (60 - 8 - 2 - 6) / 2 = 22, so a RulerPan of 0.5 gives 11.
  const float pan = std::nearbyint(sign * std::min(std::fabs(RulerPan), 1.f) *
                                   (w - RailSize - 2 * RailOutline - 6 * m.Wf - 2 * cm) / 2);
  if (RulerPan >= 0 && RulerPan < 1) RulerRight -= std::max(pan, 0.f);
  // At a full pan one ruler limit is moved onto the opposite edge, which leaves that side a
  // negative space, and PaintRulerMarks then draws nothing there.
  if (RulerPan >= 1) RulerRight = RulerLeft;
  if (RulerPan > -1 && RulerPan < 0) RulerLeft += -std::min(pan, 0.f);
  if (RulerPan <= -1) RulerLeft = w;
  if (!(VectorOptions & vwAltRulerPan)) {
    // The handle keeps cm pixels inside the control on both sides.
    const float centre = RailCentre();
    const float lo = cm - HandleLeft - centre, hi = w - cm - HandleRight - centre;
    // When the handle is too wide for the control, lo exceeds hi; the rail then stays where it is,
    // as clamp needs an ordered range.
    const float shift = lo <= hi ? std::clamp(pan, lo, hi) : 0.f;
    RailLeft += shift;
    RailRight += shift;
  }
  // This has to follow the shift above, since it uses the final rail centre. In a horizontal
  // slider the layout's x is the control's y, so the shadow hangs below the rail centre by half
  // the handle plus its extent.
  if (Horizontal()) pb.Bottom = std::max(pb.Bottom, int32_t(std::ceil(RailCentre() + c / 2.f + ShadowExtent)));
  // The last usable row is one before the exclusive end. Continuing the example of 10 to 91, the
  // origin is 90 and the length -80: position 0 is row 90, position 1 row 10.
  TravelOrigin = TravelEnd - 1;
  TravelLength = TravelStart - TravelOrigin;
  // Pause marks of these styles stand outside the ruler limits, so the paint bounds have to reach
  // beyond the control on each side that PaintPauseMarks uses: both for a centred ruler, one for a
  // panned one. Unscaled dots need 3 + 1 = 4 pixels.
  if (!fPauses.empty() && PauseStepStyle > TVectorSliderPauseStepStyle::VSPS_None) {
    const int32_t k = PauseStepStyle == TVectorSliderPauseStepStyle::VSPS_Dot   ? 3
                      : PauseStepStyle == TVectorSliderPauseStepStyle::VSPS_Bar ? 1
                                                                                : 2;
    const float d = PauseStepStyle == TVectorSliderPauseStepStyle::VSPS_HorseShoe
                        ? float(m.ScaleInt(3))
                        : float(m.ScaleInt(float(k)) + m.ScaleInt(1));
    const int32_t reach = int32_t(std::nearbyint(d + 0.5f));
    if (RulerPan >= 0) {
      if (Horizontal())
        pb.Top = std::min(pb.Top, -reach);
      else
        pb.Left = std::min(pb.Left, -reach);
    }
    if (RulerPan <= 0) {
      if (Horizontal())
        pb.Bottom = std::max(pb.Bottom, Height() + reach);
      else
        pb.Right = std::max(pb.Right, Width() + reach);
    }
  }
  fInLayout = false;
  if (pb == PaintBounds()) return;
  // Invalidated once with the old bounds and once with the new ones, so that what was painted
  // outside the new area is cleared as well.
  Invalidate();
  SetPaintBoundsRect(pb);
  UpdatePaintRecordsOf(Parent(), this);
  Invalidate();
}

// The quarter turn: the layout's bottom becomes the control's left. With width 101, the handle
// {10, 80, 30, 101} at position 0 becomes {0, 10, 21, 30}, at the left end.
TRectF TVectorSlider::LayoutToControl(const TRectF& r) const {
  if (!Horizontal()) return r;
  const float W = float(Width());
  return {W - r.Bottom, r.Left, W - r.Top, r.Right};
}

TRectF TVectorSlider::HandleRectF(double pos, bool snap) const {
  double p = TravelOrigin + pos * TravelLength;
  if (snap) p = std::nearbyint(p);
  const float cc = RailCentre();
  return LayoutToControl({cc + HandleLeft, float(p) + HandleTop, cc + HandleRight, float(p) + HandleBottom});
}

// The pixels a handle at this position may touch, for invalidation. The shadow is added after the
// turn because it falls downwards in both orientations.
TRect TVectorSlider::HandleRect(double pos) const {
  const TRectF f = HandleRectF(pos, VectorOptions & vwSnapHandle);
  return {int32_t(RoundOut(f.Left, true)), int32_t(RoundOut(f.Top, true)), int32_t(RoundOut(f.Right, false)),
          int32_t(RoundOut(f.Bottom, false)) + ShadowExtent};
}

// The span between two values in layout rows, in either order. The end is exclusive, hence the 1
// added, so two equal values still give one row.
void TVectorSlider::ValueFillSpan(int64_t fromValue, int64_t toValue, float& from, float& to) const {
  const double p = TravelOrigin + double(PosOf(fromValue)) * TravelLength;
  const double q = TravelOrigin + double(PosOf(toValue)) * TravelLength;
  double a = std::min(p, q), b = std::max(p, q);
  if (VectorOptions & vwSnapRuler) {
    a = std::nearbyint(a);
    b = std::nearbyint(b);
  }
  from = float(a);
  to = float(b + 1);
}

// Picks which part of the rail is filled. With origin 90, length -80 and position 0.25 the handle
// is at 70: the default fills 70 to 91, wwRight fills 10 to 71 from the far end, and wwCentered
// fills 50 to 71 from the middle.
void TVectorSlider::RailFillSpan(double pos, float& from, float& to) const {
  const double p = TravelOrigin + pos * TravelLength;
  double a, b;
  if (Options() & wwCentered) {
    const double mid = TravelOrigin + TravelLength / 2.0;
    a = std::min(mid, p);
    b = std::max(mid, p);
  } else if (Options() & wwRight) {
    a = TravelOrigin + TravelLength;
    b = p;
  } else {
    a = p;
    b = TravelOrigin;
  }
  if (VectorOptions & vwSnapRuler) {
    a = std::nearbyint(a);
    b = std::nearbyint(b);
  }
  from = float(a);
  to = float(b + 1);
}

void TVectorSlider::MatchMoveSpeed(float factor) {
  // The geometry is refreshed first, as the speed is matched to the travel in pixels; the length
  // is passed as a magnitude because it normally runs negative.
  UpdateGeometry();
  SetMoveSpeedForLength(factor, std::fabs(TravelLength));
}

void TVectorSlider::RailRect(TRect& rect) {
  UpdateLayout();
  const TRectF f = LayoutToControl({RailLeft, TravelStart, RailRight, TravelEnd});
  rect = {int32_t(std::nearbyint(f.Left)), int32_t(std::nearbyint(f.Top)), int32_t(std::nearbyint(f.Right)),
          int32_t(std::nearbyint(f.Bottom))};
}

// Resizes the control so that each step covers a whole number of pixels. A count of 0 or less is
// replaced by the nearest fitting one and handed back. Step 0.1 over 83 pixels gives 8 per step,
// so the size changes by 80 - 83 = -3; with ratio 0.5 the shift rounds to -2, which moves the near
// edge 2 pixels inwards.
void TVectorSlider::SnapTravelToSteps(int32_t& stepCount, float ratio, float step) {
  UpdateLayout();
  const int32_t t = TravelPixels();
  // Rejects zero, negative and NaN steps before the division by step.
  if (!(step > 0)) return;
  if (stepCount <= 0) stepCount = int32_t(std::nearbyint(step * t));
  const int32_t extra = int32_t(std::nearbyint(1 / step)) * stepCount - t;
  const int32_t shift = int32_t(std::nearbyint(extra * ratio));
  if (Horizontal())
    SetBounds(Left() - shift, Top(), Width() + extra, Height());
  else
    SetBounds(Left(), Top() - shift, Width(), Height() + extra);
}

void TVectorSlider::UpdatePaintBounds() {
  TBaseVectorWheel::UpdatePaintBounds();
  UpdateLayout();
}

void TVectorSlider::UpdateGeometry() {
  TBaseVectorWheel::UpdateGeometry();
  UpdateLayout();
}

void TVectorSlider::Loaded() {
  TBaseVectorWheel::Loaded();
  SetRulerSteps(0, RulerBigSteps());
  UpdateLayout();
}

void TVectorSlider::RulerChanged() {
  TBaseVectorWheel::RulerChanged();
  if ((Options() & wwAutoSize) && !IsLoading() && fRuler.size() > 1) {
    // The second mark's position serves as the step width, which holds when the first mark is at
    // 0. The count of 0 lets SnapTravelToSteps choose the pixels per step, and the ratio splits
    // the change between both ends.
    int32_t count = 0;
    SnapTravelToSteps(count, 0.5f, fRuler[1].StepPos);
  }
}

// Scales the sizes without losing the parities that centring depends on. Equal factors or a zero
// divisor leave everything alone.
void TVectorSlider::ChangeScale(int32_t m, int32_t d) {
  if (m == d || d == 0) return;
  const TSliderMetrics sm = SliderMetricsOf(this);
  const int32_t across = Horizontal() ? Height() : Width();
  // Multiplies in 64 bits, then forces the lowest bit: 21 scaled by 3/2 gives 31, and stays 31 for
  // an odd parity or becomes 30 for an even one.
  auto keepParity = [&](int32_t v, int32_t parity) { return (int32_t(int64_t(v) * m / d) & ~1) | (parity & 1); };
  fHandleSize = keepParity(fHandleSize, sm.ThinRounded);
  RailSize = keepParity(RailSize, RailSize);
  RailPressedSize = keepParity(RailPressedSize, RailPressedSize);
  TBaseVectorWheel::ChangeScale(m, d);
  RulerChanged();
  const int32_t now = Horizontal() ? Height() : Width();
  // If scaling changed the parity of the size across the travel, one pixel is added, for example
  // 37 becomes 38 when the size was even before. Otherwise rail and handle would sit half a pixel
  // off the centre.
  if (((now ^ across) & 1) != 0) {
    if (Horizontal())
      SetBounds(Left(), Top(), Width(), now + 1);
    else
      SetBounds(Left(), Top(), now + 1, Height());
  }
  UpdateLayout();
}

// ---- behaviour ---------------------------------------------------------------------------------

void TVectorSlider::SetDisplayPos(double pos) {
  if (!(Options() & wwInvalidateHandle)) {
    TBaseVectorWheel::SetDisplayPos(pos);
    return;
  }
  // With wwInvalidateHandle only the old and new handle rectangles are repainted, so the old one
  // must be taken before the position changes. A move too small to change the rounded rectangle
  // repaints nothing.
  const TRect before = HandleRect(fDisplayPos);
  fDisplayPos = pos;
  const TRect after = HandleRect(pos);
  if (before == after) return;
  InvalidateRect(before);
  InvalidateRect(after);
}

// 0 means no pause marks of their own, 1 that they are held back during a free tweak, 2 that
// PaintSlider draws them. VSPS_InRuler counts as 0 because PaintRulerMarks shows the pause by
// lighting a mark.
int32_t TVectorSlider::GetPauseMarkState() {
  if (fPauses.empty() || PauseStepStyle == TVectorSliderPauseStepStyle::VSPS_InRuler ||
      PauseStepStyle == TVectorSliderPauseStepStyle::VSPS_None)
    return 0;
  return fFreeTweak ? 1 : 2;
}

void TVectorSlider::SetPressed(bool pressed) {
  if (pressed == Pressed()) return;
  TBaseVectorWheel::SetPressed(pressed);
  Invalidate();
}

void TVectorSlider::AccelerateRepeat(int32_t& interval) {
  TBaseVectorWheel::AccelerateRepeat(interval);
  // The hover state follows the moved handle.
  TPoint p;
  if (Parent() && GetCursorPos(p)) {
    const TPoint c = ScreenToClient(p);
    Perform(WM_MOUSEMOVE, 0, PointToLParam(c.X, c.Y));
  }
}

// In slider mode, tells on which side of the handle a coordinate lies: positive towards
// TravelStart, negative towards TravelEnd, and the base's answer on the handle itself. The
// magnitude grows with the distance beyond the travel: with a start of 10, coordinate 4 gives 7;
// with an end of 91, coordinate 95 gives -5.
int32_t TVectorSlider::IncZoneAt(int32_t coordinate) {
  if (!(Options() & wwSliderIncMode)) return TBaseVectorWheel::IncZoneAt(coordinate);
  const bool flip = Options() & wwFlipOrientation;
  // Mirrored where the incoming coordinate runs against the layout's direction, so the rest can
  // compare it with layout rows.
  if (flip != Horizontal()) coordinate = Width() - coordinate - 1;
  const double p = TravelOrigin + NormValue() * TravelLength;
  double zoneFrom = p + HandleTop, zoneTo = p + HandleBottom;
  // The handle's zone is widened by a fifth of its length at each end, so a near miss still counts
  // as the handle.
  const double grow = 0.2 * (zoneTo - zoneFrom);
  zoneFrom -= grow;
  zoneTo += grow;
  // During a tweak the value under the pointer becomes the start value, and the zone shrinks to
  // the handle's single middle row, so even a small distance from it picks a direction.
  if (fTweakState != 0) {
    const double q = TravelLength != 0 ? std::clamp((coordinate - TravelOrigin) / double(TravelLength), 0.0, 1.0) : 0.0;
    fStartValue = int32_t(fMin + std::nearbyint((double(fMax) - fMin) * q));
    zoneFrom = std::nearbyint(p);
    zoneTo = zoneFrom + 1;
  }
  if (coordinate < zoneFrom) {
    const int32_t r = int32_t(std::nearbyint(TravelStart)) - coordinate;
    return r > 0 ? 1 + r : 1;
  }
  if (coordinate >= zoneTo) return -1 - std::max(0, coordinate - int32_t(std::nearbyint(TravelEnd)));
  return TBaseVectorWheel::IncZoneAt(coordinate);
}

int32_t TVectorSlider::ValueAtPoint(int32_t x, int32_t y, int32_t& value) {
  const int32_t along = Horizontal() ? Width() - x - 1 : y;
  // Points beyond the ends are clamped to them, and a travel of length 0 gives the minimum. With
  // origin 90 and length -80, row 50 is halfway: 50 in a range of 0 to 100. The range is
  // subtracted as double, so extreme limits do not overflow.
  const double q = TravelLength != 0 ? std::clamp((along - TravelOrigin) / double(TravelLength), 0.0, 1.0) : 0.0;
  value = int32_t(fMin + std::nearbyint((double(fMax) - fMin) * q));
  return 3;
}

void TVectorSlider::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (IgnoreTouchMouse(this, shift)) return;
  // Only the coordinate along the travel is replaced; the other one keeps its locked value. This
  // has to be done before the base handles the release.
  if (MouseLockOrigin.X != kMouseLockInactive && fIncSteps == 0 && !(Options() & wwNoMouseRelocation) && Parent()) {
    // The cursor reappears on the handle at its new value.
    const double p = std::nearbyint(TravelOrigin + NormValue() * TravelLength);
    TPoint c = Horizontal() ? TPoint{Width() - int32_t(p) - 1, y} : TPoint{x, int32_t(p)};
    TPoint s = ClientToScreen(c);
    MapPointForControl(Parent()->Handle(), s);
    if (Horizontal())
      MouseLockOrigin.X = s.X;
    else
      MouseLockOrigin.Y = s.Y;
  }
  TBaseVectorWheel::MouseUp(button, shift, x, y);
}

// Gives the slider a random look within ranges that fit its size. The numbers given to pick for
// the styles limit which enumerators can come up, so a new enumerator past the limit is not drawn
// until its number is raised.
void TVectorSlider::RandomizeLook() {
  std::mt19937& g = LookRandom();
  // Returns 0 to n - 1, and 0 when n is not positive, as happens for the rail size of a control
  // less than 3 pixels wide.
  auto pick = [&](int n) { return n <= 0 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(g)); };
  auto u = [&]() { return std::uniform_real_distribution<float>(0, 1)(g); };
  PauseStepStyle = TVectorSliderPauseStepStyle(pick(6));
  RulerStyle = TVectorSliderRulerStyle(pick(6));
  RailStyle = TVectorSliderRailStyle(pick(5));
  SetHandleStyle(TVectorSliderHandleStyle(pick(9)));
  SetPointerStyle(TVectorSliderPointerStyle(pick(13)));
  HandlePinch = 0.2f * u();
  HandleMiddle = 0.6f * u() + 0.2f;
  HandleCornerSize = 0.5f * u();
  // The exponent runs from -2 to 2, so the aspect lies between a quarter and four, with flat and
  // tall corners equally likely.
  HandleCornerAspect = std::pow(2.f, 4 * u() - 2);
  HandleBorder = 0.1f * u();
  RailSize = pick(Width() / 3);
  RailPressedSize = std::max(0, RailSize + pick(3) - 1);
  const float c = float(Horizontal() ? Height() : Width());
  // The handle style was set above because the size depends on it: flat handles take a quarter to
  // half of the space across and are up to twice as wide as long, the others up to three quarters
  // and at most as wide as long.
  if (fHandleStyle == TVectorSliderHandleStyle::VSH_Flat) {
    SetHandleSize(int32_t(std::nearbyint(c * (0.25f * u() + 0.25f))));
    HandleSizeAspect = u() + 1;
  } else {
    SetHandleSize(int32_t(std::nearbyint((0.5f * u() + 0.25f) * c)));
    HandleSizeAspect = (2.f / 3) * u() + 1.f / 3;
  }
  RulerPan = pick(2) ? 2 * u() - 1 : 0;
  VectorOptions = TVectorWheelOptions(pick(2) ? VectorOptions | vwFillRail : VectorOptions & ~vwFillRail);
  const int e = pick(8);
  const bool inter =
      RulerStyle == TVectorSliderRulerStyle::VSRU_InterFillIn || RulerStyle == TVectorSliderRulerStyle::VSRU_InterFill;
  const int shapeDraw = pick(6);
  // One to eight big steps share about 32 small divisions: e = 3 gives 4 big steps with 8 each.
  // The styles that fill between marks get no finer division.
  BuildRuler(e + 1, inter ? 1 : 32 / (e + 1), shapeDraw == 0 ? 1 : shapeDraw == 1 ? 2 : 0);
  FillColor = TColor(HSLToColor(u(), 0.3f * u() + 0.5f, 0.9f));
  FillPressedColor = TColor(ColorAdd(uint32_t(FillColor), 64));
  UpdateLayout();
}

// ---- handle cache ------------------------------------------------------------------------------

void TVectorSlider::DropHandleCache() {
  if (fHandleCacheMode & 0x80) delete fHandleCache;
  fHandleCache = nullptr;
  fHandleCacheMode = 0;
}

// Renders the handle alone into a bitmap that PaintHandle later copies while the slider is at
// rest. The current cache goes first, so a mode of 0 or less just clears it. The other parts are
// switched off for one call of PaintSlider, and the saved fields are restored afterwards.
void TVectorSlider::CacheHandle(int32_t mode) {
  DropHandleCache();
  Invalidate();
  if (mode <= 0) return;
  const TRect b = PaintBounds();
  if (b.Width() <= 0 || b.Height() <= 0) return;
  auto* bitmap = new TDIBmp(b.Width(), b.Height(), 32);
  bitmap->FillRect({0, 0, b.Width(), b.Height()}, 0, 256);
  // Moves the origin so that the paint bounds, which may begin at negative coordinates, land
  // inside the bitmap. The opposite shift follows once the picture is painted.
  bitmap->OffsetOrigin(-b.Left, -b.Top, 1);
  const auto rail = RailStyle;
  const auto ruler = RulerStyle;
  const auto marks = PauseStepStyle;
  const float level = fHighlightLevel;
  const int32_t max = fMax;
  const double scale = fValueScale;
  RailStyle = TVectorSliderRailStyle::VSR_None;
  RulerStyle = TVectorSliderRulerStyle::VSRU_None;
  PauseStepStyle = TVectorSliderPauseStepStyle::VSPS_None;
  fHighlightLevel = 0;
  // PaintSlider leaves the handle out for an empty range, so the range is made one wide for the
  // time of the painting.
  fMax = fMin + 1;
  fValueScale = 1;
  // This option stays on afterwards: the picture is made for whole-pixel positions and is also
  // placed at them.
  VectorOptions = TVectorWheelOptions(VectorOptions | vwSnapHandle);
  // Makes PaintHandle draw the handle instead of looking for a cached one.
  fPaintingCache = true;
  PaintSlider(*bitmap);
  fPaintingCache = false;
  RailStyle = rail;
  RulerStyle = ruler;
  PauseStepStyle = marks;
  fHighlightLevel = level;
  fMax = max;
  fValueScale = scale;
  bitmap->OffsetOrigin(b.Left, b.Top, 1);
  bitmap->CropX = 0;
  bitmap->CropY = 0;
  bitmap->CropToContent();
  bitmap->FreeVectorRenderer();
  // The handle's offset inside the picture, so that sliders sharing it can place it.
  const TRectF h = HandleRectF(fDisplayPos, true);
  // Turns the crop offset into one relative to the handle's corner. With bounds at 0, 4 empty
  // columns cropped and the handle at 5 it becomes -1: the picture starts one pixel left of the
  // handle.
  bitmap->CropX = b.Left + bitmap->CropX - int32_t(std::nearbyint(h.Left));
  bitmap->CropY = b.Top + bitmap->CropY - int32_t(std::nearbyint(h.Top));
  fHandleCache = bitmap;
  fHandleCacheMode = uint8_t(mode & 0x7F) | 0x80;
}

// Hands the ownership to the caller, while the slider goes on drawing the same picture as a
// borrowed one. The caller must keep it alive as long as this slider uses it. Returns null when
// the picture was not owned.
std::unique_ptr<TDIBmp> TVectorSlider::DetachHandleCache() {
  std::unique_ptr<TDIBmp> out((fHandleCacheMode & 0x80) ? fHandleCache : nullptr);
  fHandleCacheMode &= 0x7F;
  return out;
}

void TVectorSlider::ShareHandleCache(TVectorSlider* other) {
  DropHandleCache();
  if (other) {
    fHandleCache = other->fHandleCache;
    // Clearing bit 0x80 makes this a borrowed picture: the other slider stays responsible for it
    // and must not drop it while it is in use here.
    fHandleCacheMode = other->fHandleCacheMode & 0x7F;
  }
  Invalidate();
}

void TVectorSlider::SetHandleCache(TDIBmp* bitmap, int32_t mode) {
  DropHandleCache();
  fHandleCache = bitmap;
  // The caller decides about ownership through bit 0x80 of the mode; with it set, DropHandleCache
  // will delete the bitmap. A null bitmap resets the mode as well.
  fHandleCacheMode = bitmap ? uint8_t(mode) : 0;
  Invalidate();
}

// ---- painting ----------------------------------------------------------------------------------

void TVectorSlider::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  PaintSlider(*dib);
}

// Paints the parts from back to front. The rail and handle share the fill colour and span, which
// OnAdjustParams may change before anything is drawn; from its params only the colour and the two
// span ends are read back.
void TVectorSlider::PaintSlider(TDIB& dib) {
  const TSliderMetrics m = SliderMetricsOf(this);
  TVectorRenderer* rr = dib.InitVectorRenderer();
  // For an even line width, the rail and fill ends move by half a pixel along the travel.
  const float o = (m.ThinRounded % 2 == 0) ? 0.5f : 0.f;
  const float Wf = m.Wf;
  const float p = fHighlightLevel;
  const uint32_t R = SliderOpaque(RailColor());
  const uint32_t D = SliderDarken(R, 80);
  // The rail's own colour, faint outside the fill with vwDimUnfilled.
  const bool dimRail = VectorOptions & vwDimUnfilled;
  auto railColour = [dimRail](uint32_t c) { return dimRail ? SliderAlpha(c, 0x50) : c; };
  float railL = RailLeft, railR = RailRight;
  uint32_t F = uint32_t(FillColor);
  if (p > 0) {
    // Half the growth goes to each side so the rail stays centred: from 8 to 12 at level 0.5 adds
    // 1 pixel left and right.
    const float grow = (RailPressedSize - RailSize) * p / 2;
    railL -= grow;
    railR += grow;
    // On a pause the fill keeps its resting colour even while lit, unless a free tweak is going
    // on.
    if (!(IsOnPause() && !fFreeTweak))
      F = ColorBlend(uint32_t(FillPressedColor), uint32_t(FillColor), int(std::nearbyint(256 * p)));
  }
  F = SliderOpaque(TColor(F));
  TParams_VectorSlider params;
  params.FillColor = TColor(F);
  RailFillSpan(fDisplayPos, params.FillFrom, params.FillTo);
  params.Shadow = float(ShadowExtent);
  if (OnAdjustParams) OnAdjustParams(this, params);
  F = uint32_t(params.FillColor);
  const float fillFrom = params.FillFrom - o, fillTo = params.FillTo - o;
  const float travelFrom = TravelStart - o, travelTo = TravelEnd - o;
  const float W = float(Width());
  const bool hor = Horizontal();
  // Layout points to control points: the quarter turn of horizontal sliders.
  auto map = [&](float x, float y, double& cx, double& cy) {
    if (hor) {
      cx = W - y;
      cy = x;
    } else {
      cx = x;
      cy = y;
    }
  };
  auto moveTo = [&](float x, float y) {
    double a, b;
    map(x, y, a, b);
    rr->MoveTo(a, b);
  };
  auto lineTo = [&](float x, float y) {
    double a, b;
    map(x, y, a, b);
    rr->LineTo(a, b);
  };
  auto quadTo = [&](float qx, float qy, float x, float y) {
    double a, b, c, d;
    map(qx, qy, a, b);
    map(x, y, c, d);
    rr->QuadTo(a, b, c, d);
  };
  // A bar with bowed ends. The control point lies rad beyond the end, so the curve itself reaches
  // out by half of that. Empty spans, such as a fill of no length, draw nothing.
  auto rod = [&](float l, float t, float r, float b, float rad, uint32_t colour) {
    if (r <= l || b <= t) return;
    const float cx = (l + r) / 2;
    rr->NewPath();
    moveTo(l, t);
    quadTo(cx, t - rad, r, t);
    lineTo(r, b);
    quadTo(cx, b + rad, l, b);
    rr->ClosePath();
    rr->SetFillColor(colour);
    rr->Render(RenderFill);
  };
  auto roundRect = [&](float l, float t, float r, float b, float rad, uint32_t colour) {
    // The radius is held to half the shorter side, so opposite corners never overlap.
    rad = std::min({rad, (r - l) / 2, (b - t) / 2});
    rr->NewPath();
    moveTo(l, t + rad);
    quadTo(l, t, l + rad, t);
    lineTo(r - rad, t);
    quadTo(r, t, r, t + rad);
    lineTo(r, b - rad);
    quadTo(r, b, r - rad, b);
    lineTo(l + rad, b);
    quadTo(l, b, l, b - rad);
    rr->ClosePath();
    rr->SetFillColor(colour);
    rr->Render(RenderFill);
  };
  const bool fillRail = VectorOptions & vwFillRail;
  float rulerInset = 0;
  // Records that a fill was really drawn in the rail; PaintHandleDrawn needs it before it shows
  // the fill's reflection.
  bool rodFill = false;
  switch (RailStyle) {
    case TVectorSliderRailStyle::VSR_None: break;
    case TVectorSliderRailStyle::VSR_Line: {
      const float r = std::min(std::nearbyint((railR - railL) / 2), 4 * Wf);
      rod(railL, travelFrom, railR, travelTo, r, railColour(D));
      if (fillRail) rod(railL, fillFrom, railR, fillTo, r, F);
      rodFill = fillRail;
      break;
    }
    case TVectorSliderRailStyle::VSR_Gauge:
    case TVectorSliderRailStyle::VSR_AltGauge: {
      // The outline is a larger shape painted first in the dark colour, and the rail then covers
      // its inside. With a rail size of 0 just the outline shape remains.
      const float u = Wf * RailOutline;
      if (RailStyle == TVectorSliderRailStyle::VSR_AltGauge) {
        rod(railL - u, travelFrom - u, railR + u, travelTo + u, Wf, D);
      } else {
        const float d = std::max(std::nearbyint(0.15f * fHandleSize), (railR - railL) / 2);
        roundRect(railL - u, travelFrom - d - u, railR + u, travelTo + d + u, (railR - railL) / 2 + u, D);
      }
      if (railR > railL) {
        rod(railL, travelFrom, railR, travelTo, Wf, railColour(SliderDarken(R, 32)));
        if (fillRail) rod(railL, fillFrom, railR, fillTo, Wf, F);
        rodFill = fillRail;
      }
      break;
    }
    case TVectorSliderRailStyle::VSR_Carved: {
      const float mm = std::nearbyint(0.15f * LayoutWidth());
      // TravelStart already contains the same margin less HandleTop, so the terms cancel and the
      // shape spans the whole control: from 0 to the layout height, apart from the half pixel o.
      roundRect(0, TravelStart + HandleTop - mm + o, LayoutWidth(), TravelEnd + HandleBottom - 1 + mm + o, mm, D);
      const uint32_t lit = ColorAdd(D, int(std::nearbyint(120 * SliderLuma(D) / 256)));
      rod(railL, travelFrom, railR, travelTo, 2 * Wf, railColour(lit));
      if (fillRail) rod(railL, fillFrom, railR, fillTo, 2 * Wf, F);
      rodFill = fillRail;
      // Keeps the ruler marks away from the edges of the carved area.
      rulerInset = 3 * Wf;
      break;
    }
  }
  if (GetPauseMarkState() == 2) PaintPauseMarks(dib, D, F, Wf);
  if (RulerStyle != TVectorSliderRulerStyle::VSRU_None) PaintRulerMarks(dib, D, F, Wf, fillFrom, fillTo, rulerInset);
  // The handle comes last so that it covers rail and marks; without a range there is nothing to
  // set and no handle.
  if (fMin < fMax) PaintHandle(dib, p, F, fillFrom, fillTo, rodFill);
}

// Draws a mark for each pause just outside the ruler limits, in the room that UpdateLayout added
// to the paint bounds. Changes to the offsets here need matching ones there.
void TVectorSlider::PaintPauseMarks(TDIB& dib, uint32_t dark, uint32_t fill, float lw) {
  const TSliderMetrics m = SliderMetricsOf(this);
  TVectorRenderer* rr = dib.GetVectorRenderer();
  const bool hor = Horizontal();
  const float W = float(Width());
  for (int32_t pause : fPauses) {
    double pos = TravelOrigin + PosOf(pause) * TravelLength;
    if (VectorOptions & vwSnapRuler) pos = std::nearbyint(pos);
    // The pause on which the handle rests takes the fill colour, with a tolerance because
    // positions are fractions. A slider shown as disabled keeps all of them dark.
    const bool here = std::fabs(PosOf(pause) - fDisplayPos) < 1e-6;
    const uint32_t colour = here && !(Options() & wwShowDisabled) ? fill : dark;
    for (int side = 0; side < 2; ++side) {
      // Side 0 is the left of the layout, side 1 the right. A panned ruler has marks only on the
      // side away from the rail's shift, a centred one on both.
      if (side == 0 && RulerPan < 0) continue;
      if (side == 1 && RulerPan > 0) continue;
      const float limit = side == 0 ? RulerLeft : RulerRight;
      const float dir = side == 0 ? -1.f : 1.f;
      auto point = [&](float x, float y) {
        return hor ? std::pair<float, float>{W - y, x} : std::pair<float, float>{x, y};
      };
      switch (PauseStepStyle) {
        case TVectorSliderPauseStepStyle::VSPS_Dot: {
          const float r = m.ScaleInt(3) / 2.f + 0.5f;
          const float off = m.ScaleInt(1) + m.ScaleInt(3) - r + (side == 0 ? 1 : 0);
          const auto [x, y] = point(limit + dir * off, float(pos) + 0.5f);
          // Colours for the bitmap's own disc and rectangle fills have red and blue swapped, while
          // those for the vector renderer are passed as they are.
          dib.FillDiscAA(SwapRB(colour), x - 0.5f, y - 0.5f, 0, r, 1);
          break;
        }
        case TVectorSliderPauseStepStyle::VSPS_Bar:
        case TVectorSliderPauseStepStyle::VSPS_Ruler: {
          const bool bar = PauseStepStyle == TVectorSliderPauseStepStyle::VSPS_Bar;
          const float across = bar ? float(m.ScaleInt(1)) : float(m.ScaleInt(2));
          const float along = bar ? 2 * m.ScaleF(2.5f) : m.Thin;
          const float a0 = limit + dir * m.ScaleInt(1);
          const float a1 = a0 + dir * across;
          // On the left side the direction is negative, so the two ends are sorted to give a
          // proper rectangle.
          TRectF r{std::min(a0, a1), float(pos) + 0.5f - along / 2, std::max(a0, a1), float(pos) + 0.5f + along / 2};
          dib.FillRectAA(LayoutToControl(r), SwapRB(colour), 256, 2);
          break;
        }
        case TVectorSliderPauseStepStyle::VSPS_HorseShoe: {
          // Half an ellipse, one and a half times as long along the travel as across. Unscaled
          // with line width 1 the radii are 2.5 - 0.5 = 2 and 3; a horizontal slider swaps them
          // and turns the start by a quarter.
          const float rx = m.ScaleInt(5) / 2.f - lw / 2, ry = 1.5f * rx;
          const float off = m.ScaleInt(3) - m.ScaleInt(5) / 2.f;
          const auto [cx, cy] = point(limit + dir * off, float(pos) + 0.5f);
          double start = side == 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
          if (hor) start += std::numbers::pi / 2;
          const double hx = hor ? ry : rx, hy = hor ? rx : ry;
          rr->NewPath();
          rr->MoveTo(cx + hx * std::cos(start), cy - hy * std::sin(start));
          rr->ArcTo(hx, hy, 0, false, false, cx + hx * std::cos(start + std::numbers::pi),
                    cy - hy * std::sin(start + std::numbers::pi));
          rr->SetLineColor(colour);
          rr->SetLineWidth(lw);
          rr->Render(RenderStroke);
          break;
        }
        default: break;
      }
    }
  }
}

// Draws the marks on both sides of the rail, each as a share of the free space there. Inward
// styles start at the outer limit and point to the rail, the others start at the rail. A side
// without space is skipped.
void TVectorSlider::PaintRulerMarks(TDIB& dib, uint32_t dark, uint32_t fill, float lw, float fillFrom, float fillTo,
                                    float inset) {
  const TSliderMetrics m = SliderMetricsOf(this);
  const float g = lw * RulerGap;
  const float leftEnd = RailLeft - g, rightStart = RailRight + g;
  const float leftLimit = RulerLeft + inset, rightLimit = RulerRight - inset;
  const bool inward =
      RulerStyle == TVectorSliderRulerStyle::VSRU_RulerIn || RulerStyle == TVectorSliderRulerStyle::VSRU_InterFillIn;
  const bool inter =
      RulerStyle == TVectorSliderRulerStyle::VSRU_InterFillIn || RulerStyle == TVectorSliderRulerStyle::VSRU_InterFill;
  const float smallScale = RulerStyle == TVectorSliderRulerStyle::VSRU_Transparent ? 1.f : inward ? 0.5f : 2.f / 3;
  // The lit range: the fill span with vwFillRuler, else the drawn position on a pause.
  float litFrom = 1, litTo = 0;
  if (VectorOptions & vwFillRuler) {
    litFrom = fillFrom;
    litTo = fillTo;
  } else if (PauseStepStyle == TVectorSliderPauseStepStyle::VSPS_InRuler && !fFreeTweak && IsOnPause()) {
    litFrom = std::nearbyint(TravelOrigin + float(fDisplayPos) * TravelLength);
    litTo = litFrom + 1;
  }
  float previous = 0;
  bool havePrevious = false;
  for (const TRulerStep& s : fRuler) {
    float pos = TravelOrigin + s.StepPos * TravelLength;
    if (VectorOptions & vwSnapRuler) pos = std::nearbyint(pos);
    // A negative StepSize marks a big step and its magnitude is the length. Small steps are
    // shortened by the style: size 1 in a space of 30 gives 20 pixels at two thirds, 15 for inward
    // styles.
    const bool big = s.StepSize < 0;
    const float size = big ? -s.StepSize : s.StepSize * smallScale;
    const int opacity = (!big && RulerStyle == TVectorSliderRulerStyle::VSRU_Transparent) ? 96 : 256;
    const bool lit = pos >= litFrom && pos < litTo;
    const uint32_t colour = SwapRB(lit ? fill : dark);
    // Centred on the middle of the pixel row, which keeps a 1 pixel line on a whole row.
    const float t0 = pos + 0.5f - m.Thin / 2, t1 = pos + 0.5f + m.Thin / 2;
    const float leftSpace = leftEnd - leftLimit, rightSpace = rightLimit - rightStart;
    if (leftSpace > 0) {
      const float len = size * leftSpace;
      const TRectF r = inward ? TRectF{leftLimit, t0, leftLimit + len, t1} : TRectF{leftEnd - len, t0, leftEnd, t1};
      dib.FillRectAA(LayoutToControl(r), colour, opacity, 2);
    }
    if (rightSpace > 0) {
      const float len = size * rightSpace;
      const TRectF r =
          inward ? TRectF{rightLimit - len, t0, rightLimit, t1} : TRectF{rightStart, t0, rightStart + len, t1};
      dib.FillRectAA(LayoutToControl(r), colour, opacity, 2);
    }
    if (inter && havePrevious) {
      // The tint covers the gap between two marks but not the first one's row: marks at 70 and 50
      // give 51 to 70. Sorting makes it independent of the direction of the ruler.
      const float a = std::min(previous, pos) + 1, b = std::max(previous, pos);
      if (b > a) {
        if (leftSpace > 0)
          dib.FillRectAA(LayoutToControl({leftLimit, a, leftEnd, b}), SwapRB(SliderAlpha(dark, 0x38)), 256, 2);
        if (rightSpace > 0)
          dib.FillRectAA(LayoutToControl({rightStart, a, rightLimit, b}), SwapRB(SliderAlpha(dark, 0x38)), 256, 2);
      }
    }
    previous = pos;
    havePrevious = true;
  }
}

// Chooses the cheapest way to the handle: the cached picture, then the copy kept from an earlier
// paint, then drawing it again.
void TVectorSlider::PaintHandle(TDIB& dib, float p, uint32_t F, float fillFrom, float fillTo, bool rod) {
  if (fHandleStyle == TVectorSliderHandleStyle::VSH_None) return;
  const TRectF hr = HandleRectF(fDisplayPos, VectorOptions & vwSnapHandle);
  // The cached picture shows the resting state, so it cannot serve while the highlight level is
  // above 0.
  if (fHandleCache && p == 0 && !fPaintingCache) {
    fHandleCache->DrawAlpha(dib, int32_t(std::nearbyint(hr.Left)) + fHandleCache->CropX,
                            int32_t(std::nearbyint(hr.Top)) + fHandleCache->CropY,
                            {0, 0, fHandleCache->GetWidth(), fHandleCache->GetHeight()}, 256);
    return;
  }
  // The handle reaches its rectangle, the shadow below it, a knob's circle and the growth of a
  // lit handle; the margin covers those and the anti-aliased edges with room to spare.
  const TSliderMetrics m = SliderMetricsOf(this);
  const float cw = hr.Right - hr.Left, ch = hr.Bottom - hr.Top;
  const float margin = std::ceil(4 * m.Wf + 0.1f * std::max(cw, ch)) + 2;
  const TRect c = dib.GetClipRect();
  // The box is cut to the clip and to the bitmap, whose origin may be shifted, so only pixels that
  // exist are kept.
  const TRect box{std::max({c.Left, -dib.OriginX(), int32_t(std::floor(hr.Left - margin))}),
                  std::max({c.Top, -dib.OriginY(), int32_t(std::floor(hr.Top - margin))}),
                  std::min({c.Right, dib.GetWidth() - dib.OriginX(), int32_t(std::ceil(hr.Right + margin))}),
                  std::min({c.Bottom, dib.GetHeight() - dib.OriginY(),
                            int32_t(std::ceil(std::max(hr.Bottom, hr.Top + cw) + float(ShadowExtent) + margin))})};
  // Boxes of more than 65536 pixels are not kept: 200 by 300 still is, 300 by 300 is drawn each
  // time. The product is taken in 64 bits to avoid overflow.
  if (RectIsEmpty(box) || int64_t(box.Width()) * box.Height() > 256 * 256) {
    PaintHandleDrawn(dib, hr, p, F, fillFrom, fillTo, rod);
    return;
  }
  std::string key;
  auto add = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
  // The key holds the raw bytes of the values that shape the handle. A property newly used in
  // PaintHandleDrawn must be added here too, or a change of it would bring back an outdated
  // picture.
  for (float f : {hr.Left, hr.Top, hr.Right, hr.Bottom, p, fillFrom, fillTo, m.Wf, m.Thin, m.Scale, HandlePinch,
                  HandleMiddle, HandleBorder, HandleCornerSize, HandleCornerAspect, RailLeft, RailRight})
    add(f);
  for (uint32_t u : {F, uint32_t(rod), uint32_t(fHandleStyle), uint32_t(fPointerStyle), uint32_t(HandleColor),
                     uint32_t(HandlePressedColor), uint32_t(RailColor()), uint32_t(VectorOptions),
                     uint32_t(Orientation), uint32_t(ShadowExtent), uint32_t(m.ThinRounded), uint32_t(m.Whole)})
    add(u);
  // CopyBack receives the box and the key, Keep just the bitmap, so this order has to stay: ask
  // first, draw on failure, then keep.
  if (fKeptHandle.CopyBack(dib, box, std::move(key))) return;
  PaintHandleDrawn(dib, hr, p, F, fillFrom, fillTo, rod);
  fKeptHandle.Keep(dib);
}

// Draws the handle in one of three families, each ending in its own return: the classic caps, the
// mixer and flat blocks, and otherwise the knobs. Each paints shadow, body and then pointer. The
// level p runs from rest at 0 to fully lit at 1. Compositing and draw modes changed for a step are
// set back after it, as later painting uses the same renderer.
void TVectorSlider::PaintHandleDrawn(TDIB& dib, const TRectF& hr, float p, uint32_t F, float fillFrom, float fillTo,
                                     bool rod) {
  using HS = TVectorSliderHandleStyle;
  using PS = TVectorSliderPointerStyle;
  const TSliderMetrics m = SliderMetricsOf(this);
  TVectorRenderer* rr = dib.GetVectorRenderer();
  uint32_t H = uint32_t(HandleColor);
  // Without a pressed colour of its own the handle keeps its normal colour at every level.
  if (HandlePressedColor != kNoHandlePressedColor)
    H = ColorBlend(uint32_t(HandlePressedColor), uint32_t(HandleColor), int(std::nearbyint(256 * p)));
  H = SliderOpaque(TColor(H));
  // The shading steps are scaled by the handle's luma: about 1.8 for white, 0.9 for a middle grey
  // and 0 for black, so dark handles get gentler contrasts.
  const float k = 1.8f * SliderLuma(H) / 256.f;
  const float Wf = m.Wf, S = m.Scale, tl = m.Thin;
  const bool hor = Horizontal();
  float l = hr.Left, t = hr.Top, r = hr.Right, b = hr.Bottom;
  const float cw = r - l, ch = b - t;
  const float y0 = t + float(int32_t(std::nearbyint(ch - tl)) / 2);
  const float x0 = l + float(int32_t(std::nearbyint(cw - tl)) / 2);
  // The centre line of a carved groove, which reaches one line width up and down. For a 1 pixel
  // line it is y0 + 1, so the groove covers y0 to y0 + 2.
  const float y1 = y0 + float(int32_t(std::nearbyint(tl + 0.5f)) / 2);
  const uint32_t black = 0xFF000000u;
  // The helpers fade, solid and groove only choose the paint for the next shape; rect draws its
  // shape at once, other paths still need Render.
  auto fade = [&](float y0g, float y1g, float from, float to, float curve) {
    dib.FillPathFade(H, 0, from * k, to * k, curve, 1);
    rr->SetLinearGradient(0, y0g, 0, y1g, SourceFill);
  };
  auto rect = [&](float a, float bb, float c, float d) { RenderRectPath(rr, a, bb, c, d); };
  auto solid = [&](uint32_t colour) { rr->SetFillColor(colour); };
  auto groove = [&](int a1, int a2) {
    dib.FillPathGradient(SliderAlpha(black, a1), SliderAlpha(black, a2), 0, 0, 1);
    rr->SetLinearGradient(0, y1 - tl + 0.5, 0, y1 + tl - 0.5, SourceFill);
  };
  const bool classic =
      fHandleStyle == HS::VSH_Classic || fHandleStyle == HS::VSH_ClassicAlt || fHandleStyle == HS::VSH_ClassicChromed;
  const bool mixer = fHandleStyle == HS::VSH_Mixer || fHandleStyle == HS::VSH_Flat;
  if (classic) {
    const bool chromed = fHandleStyle == HS::VSH_ClassicChromed;
    const bool opening = fPointerStyle == PS::VSP_Opening || fPointerStyle == PS::VSP_Opening2;
    const float lw = std::max(tl, 1.2f);
    const float s = std::max(0.f, std::nearbyint(cw * HandlePinch) - 0.5f);
    float e = std::nearbyint(cw * HandleBorder) - 0.1f;
    if (!chromed) e += std::nearbyint(0.05f * cw) * p;
    const float cv = std::min(cw, ch) * HandleCornerSize;
    float chz = cv * HandleCornerAspect;
    // K is the length of one cap. Length 40 with HandleMiddle 0.5 gives 10, leaving 20 for the
    // band between the caps.
    float K = std::nearbyint(ch * HandleMiddle / 2);
    if (!chromed) K += p;
    if (opening) K -= 2 * Wf * p;
    // The band is fixed before the ends are pulled in below, so pressing shortens the caps from
    // outside and does not move the band along with them.
    const float Bt = t + K, Bb = b - K;
    t += std::nearbyint(0.05f * ch) * p;
    b -= std::nearbyint(0.05f * ch) * p;
    if (opening) {
      t -= Wf * p;
      b += Wf * p;
    }
    const TRectF C{l + e + Wf, t + Wf, r - e - Wf, b - Wf};
    // Limits the corner width so that the curves of both corners fit side by side in the cap.
    chz = std::min(chz, (C.Right - C.Left - lw) / 2);
    const float mx0 = l + e + Wf + s, mx1 = r - e - Wf - s, mw = mx1 - mx0;
    // 1. shadow, 2. body, 3. middle band.
    SliderQuadRect(rr, l + S / 3, t, r - S / 3, b + ShadowExtent - 0.3f, 1.25f * chz + 2 * S + e,
                   1.25f * cv + 2 * S + e);
    solid(0x48000000u);
    rr->Render(RenderFill);
    {
      const float bl = l + Wf + std::min(0.5f, e), br = r - Wf - std::min(0.5f, e);
      const float bt = t + Wf - S / 2, bb = b - Wf + S / 2;
      SliderQuadRect(rr, bl, bt, br, bb, 1.2f * chz + e + S / 2, 1.2f * cv + e + S / 2);
      fade(bt, bb, 0, -48, -0.5f);
      rr->Render(RenderFill);
    }
    if (chromed)
      fade(Bt, Bb, 60, 24, 0);
    else
      fade(Bt, Bb, 56, -8, 0);
    // One pixel too long at both ends; the caps are painted over it afterwards, which hides the
    // seam.
    rect(mx0, Bt - 1, mx1, Bb + 1);
    // 4, 5. the caps, each in two passes.
    auto cap = [&](bool upper, int pass) {
      float cl = C.Left, ct = C.Top, cr = C.Right, cb = C.Bottom;
      float inner = upper ? Bt : Bb;
      float w = s + lw / 2, h = chz + lw / 2, v = cv + lw / 2;
      float c = upper ? lw / 2 : lw;
      if (pass == 1) {
        cl += lw, ct += lw, cr -= lw, cb -= lw;
        inner += upper ? -lw : lw;
        w = std::max(0.f, w - lw);
        if (upper) {
          h = std::max(0.f, h - lw);
          v = std::max(0.f, v - lw);
        }
        c = 0;
      }
      rr->NewPath();
      if (upper) {
        rr->MoveTo(cl, ct + v);
        rr->QuadTo(cl, ct, cl + h, ct);
        rr->LineTo(cr - h, ct);
        rr->QuadTo(cr, ct, cr, ct + v);
        rr->QuadTo(cr - c, inner, cr - w, inner);
        rr->LineTo(cl + w, inner);
        rr->QuadTo(cl + c, inner, cl, ct + v);
      } else {
        rr->MoveTo(cl, cb - v);
        rr->QuadTo(cl, cb, cl + h, cb);
        rr->LineTo(cr - h, cb);
        rr->QuadTo(cr, cb, cr, cb - v);
        rr->QuadTo(cr - c, inner, cr - w, inner);
        rr->LineTo(cl + w, inner);
        rr->QuadTo(cl + c, inner, cl, cb - v);
      }
      rr->ClosePath();
      const float outer = upper ? ct : cb - 0.5f;
      const float ww = s + lw / 2;
      switch (fHandleStyle) {
        case HS::VSH_Classic:
          if (upper)
            fade(outer, Bt - lw / 2 - ww / 3, pass == 0 ? 48 : 5, pass == 0 ? 92 : 80, 0);
          else
            fade(outer, Bb + ww / 3 + 0.5f, pass == 0 ? 22 : -5, pass == 0 ? -64 : -89, 0);
          break;
        case HS::VSH_ClassicAlt:
          if (pass == 0) {
            if (upper) {
              dib.FillPathFade(H, 0, 60 * k, 84 * k, 1, 1);
              rr->SetLinearGradient(0, outer, 0, Bt - lw / 2 - 0.8f * ww, SourceFill);
            } else {
              fade(outer, Bb + 0.8f * ww + 0.5f, 24, -64, 0);
            }
          } else {
            // The radius and stretch are taken by their magnitudes: the cap's outer edge
            // lies beyond the gradient's end.
            const float edge = upper ? ct : cb;
            const float radius = std::fabs(upper ? edge - (inner - 0.8f * ww) : edge - (inner + 0.8f * ww));
            const float rad = std::max(radius, 0.001f);
            const float stretch = std::fabs((cr - cl) / rad);
            if (upper)
              dib.FillPathFade(H, 0, 16, 80 * k, 0.5f, 1);
            else
              dib.FillPathFade(H, 0, 24 * k, -96 * k, 0.5f, 1);
            rr->SetRadialGradient((cl + cr) / 2, edge, rad, std::numbers::pi / 2, 1 / std::max(stretch, 0.001f),
                                  SourceFill);
          }
          break;
        default:  // chromed
          if (pass == 0) {
            if (upper)
              fade(outer, Bt - lw / 2, 60, 80, 0);
            else
              fade(outer, Bb + 0.5f, 96, -20, -1);
          } else {
            if (upper)
              dib.FillPathGradient3(ColorAdd(H, int(-16 * k)), ColorAdd(H, int(88 * k)), ColorAdd(H, int(8 * k)), 128,
                                    -0.1f, 0.1f, 1, 1);
            else
              dib.FillPathGradient3(ColorAdd(H, int(64 * k)), ColorAdd(H, int(-16 * k)), ColorAdd(H, int(-96 * k)), 128,
                                    0.2f, -0.4f, 1, 1);
            rr->SetLinearGradient(0, outer, 0, upper ? Bt - lw / 2 : Bb + 0.5f, SourceFill);
          }
          break;
      }
      rr->Render(RenderFill);
    };
    // The outer pass has to precede the inner one for each cap, or the rim would cover the face.
    cap(true, 0);
    cap(true, 1);
    cap(false, 0);
    cap(false, 1);
    // 8. pointer, classic family.
    const float bodyL = l, bodyR = r;
    switch (fPointerStyle) {
      case PS::VSP_CarvedLine:
        groove(0xB0, 0x40);
        rect(mx0 - s / 2, y1 - tl, mx1 + s / 2, y1 + tl);
        break;
      case PS::VSP_FullCarvedLine:
        groove(0xB0, 0x40);
        rect(bodyL, y1 - tl, bodyR, y1 + tl);
        break;
      case PS::VSP_CarvedLine2:
        rr->SetCompositing(CompositeOverlay);
        // Middle grey leaves the picture unchanged under overlay, so only the darker and lighter
        // ends of this fade show, as a groove in the handle's own colour.
        dib.FillPathFade(0xFF808080u, 0, -96 * k, 48 * k, 0, 1);
        rr->SetLinearGradient(0, y1 - tl + 0.5, 0, y1 + tl - 0.5, SourceFill);
        rect(mx0 - s / 2, y1 - tl, mx1 + s / 2, y1 + tl);
        rr->SetCompositing(CompositeNormal);
        break;
      case PS::VSP_Band:
      case PS::VSP_FullBand: {
        const float g = std::min(std::nearbyint(0.1f * (Bb - Bt)), float(m.Whole));
        dib.FillPathGradient(0xE0000000u, 0x78000000u, -0.5f, 0, 1);
        rr->SetLinearGradient(0, y0 - g + 0.5, 0, y0 + g + tl - 0.5, SourceFill);
        if (fPointerStyle == PS::VSP_Band)
          rect(mx0 + 0.12f * mw, y0 - g, mx1 - 0.12f * mw, y0 + g + tl);
        else
          rect(bodyL, y0 - g, bodyR, y0 + g + tl);
        break;
      }
      case PS::VSP_Opening:
      case PS::VSP_Opening2: {
        const float yc = y0 + tl / 2;
        // Half the height of the slot, growing with the level. For a band of 20, lw 1.2 and a 1
        // pixel line it goes from 0.75 at rest to 1.12 + 0.75 = 1.87 when fully lit.
        const float g = p * std::max(0.1f * (Bb - Bt + lw) - tl, tl) + 0.75f * tl;
        dib.FillPathGradient(0xA0000000u, 0x80000000u, 0, 0, 1);
        rr->SetLinearGradient(0, yc - g + 0.5, 0, yc + g - 0.5, SourceFill);
        rect(bodyL, yc - g, bodyR, yc + g);
        // The glow in the fill colour exists only while lit, and its opacity follows the level.
        if (p > 0) {
          const int A = int(std::nearbyint(255 * p));
          const float g2 = 0.7f * g, hw = (bodyR - bodyL) / 2, xc = (bodyL + bodyR) / 2;
          if (fPointerStyle == PS::VSP_Opening2) {
            rr->SetCompositing(CompositeHardLight);
            dib.FillPathGradient(SliderAlpha(F, A), SliderAlpha(F, 0), -0.4f, 1, 1);
            rr->SetRadialGradient(xc, yc + tl / 2, hw, 0, 6 * g2 / std::max(hw, 0.001f), SourceFill);
            rect(bodyL, yc - 6 * g2, bodyR, yc + 6 * g2);
          }
          rr->SetCompositing(CompositeScreen);
          dib.FillPathGradient(SliderAlpha(F, A), SliderAlpha(F, 0), 0, 1, 1);
          rr->SetRadialGradient(xc, yc, hw, 0, g2 / std::max(hw, 0.001f), SourceFill);
          rect(bodyL, yc - g2, bodyR, yc + g2);
          rr->SetCompositing(CompositeNormal);
        }
        break;
      }
      case PS::VSP_SideDots:
        groove(0xB0, 0x40);
        rect(mx0 - s / 4, y1 - tl, mx0 + 0.1f * mw, y1 + tl);
        rect(mx1 - 0.1f * mw, y1 - tl, mx1 + s / 4, y1 + tl);
        break;
      case PS::VSP_Grid: {
        // Pairs of a dark and a light line take two line widths each, so the grid fills about half
        // the band. A band of 20 with lw 1.2 and 1 pixel lines gives 5 pairs, the dark ones at y0
        // - 4, -2, 0, 2 and 4, even about the middle.
        const int n = int(std::nearbyint((Bb - Bt + lw + 2 * p + 0.25f) / (4 * tl)));
        const float first = y0 + tl - std::nearbyint(n * tl);
        const int dark = int(std::nearbyint(48 * k)), light = int(std::nearbyint(16 * k));
        for (int i = 0; i < n; ++i) {
          const float gy = first + i * 2 * tl;
          dib.SetDrawMode(DrawModeSubtract);
          // The multiplication copies one grey level into the three colour channels; it is
          // subtracted for the dark line and added for the light one, so the handle's colour shows
          // through.
          dib.FillRectAA({mx0 + 0.1f * mw, gy, mx1 - 0.1f * mw, gy + tl}, uint32_t(dark * 0x010101), 256, 2);
          dib.SetDrawMode(DrawModeAdd);
          dib.FillRectAA({mx0 + 0.1f * mw, gy + tl, mx1 - 0.1f * mw, gy + tl + 1}, uint32_t(light * 0x010101), 256, 2);
        }
        dib.SetDrawMode(DrawModeBlend);
        break;
      }
      case PS::VSP_Holes: {
        const float q = 0.098f * mw, yc = y0 + tl / 2, xm = (mx0 + mx1) / 2;
        for (float x : {xm - 0.28f * mw, xm, xm + 0.28f * mw}) {
          dib.FillPathFade(H, 0, -48 * k, 80 * k, 0.4f, 1);
          rr->SetCircularGradient(x, yc - q / 2, 1.5 * q, SourceFill);
          rr->NewPath();
          rr->AddEllipse(x, yc, q, q, 1);
          rr->Render(RenderFill);
        }
        break;
      }
      case PS::VSP_ColorLine:
        rr->SetCompositing(CompositeHardLight);
        // A dark bed slightly larger than the line comes first, so the coloured line stands out on
        // any handle colour.
        dib.FillPathGradient(0xFF303030u, 0xFF606060u, 0, 0, 1);
        rr->SetLinearGradient(0, y0 - tl + 0.5, 0, y0 + 1.5 * tl - 0.5, SourceFill);
        rect(mx0 - s / 2, y0 - tl, mx1 + s / 2, y0 + 1.5f * tl);
        rr->SetCompositing(CompositeNormal);
        solid(F);
        rect(mx0, y0, mx1, y0 + tl);
        break;
      default: break;
    }
    return;
  }
  if (mixer) {
    const bool flat = fHandleStyle == HS::VSH_Flat;
    float s = std::nearbyint(cw * HandlePinch);
    // Pressing deepens the faces that lie across the travel: the side faces of a vertical slider,
    // the top and bottom faces of a horizontal one.
    if (!hor) s += std::nearbyint(0.05f * cw) * p;
    float K = std::nearbyint(ch * HandleMiddle / 2);
    if (hor) K += std::nearbyint(0.05f * ch) * p;
    const float i = 0.1f * cw, j = std::min(2 * i + s, cw / 2);
    const float se = float(ShadowExtent);
    rr->NewPath();
    rr->MoveTo(l, b);
    rr->LineTo(r, b);
    rr->CurveTo(r - j + i, b + se, r - j + i, b + se, r - j, b + se);
    rr->LineTo(l + j, b + se);
    rr->CurveTo(l + j - i, b + se, l + j - i, b + se, l, b);
    rr->ClosePath();
    solid(0x48000000u);
    rr->Render(RenderFill);
    fade(t, t + K, 8, flat ? 104 : 96, -0.4f);
    // The end faces reach one pixel into the middle, which is painted after them and so closes the
    // seam.
    rect(l, t, r, t + K + 1);
    fade(b - K, b, -24, -80, 0.25f);
    rect(l, b - K - 1, r, b);
    if (flat) {
      solid(ColorAdd(H, int(std::nearbyint(48 * k))));
      rect(std::max(l + s - 1, l), t + K, std::min(r - s + 1, r), b - K);
    } else {
      fade(t + K, b - K, -16, 48, 0.8f);
      rect(l, t + K, r, b - K);
    }
    // The rail's fill reflected in the end faces.
    if (!hor && (VectorOptions & vwReflection) && rod) {
      const float fl = RailLeft, fr = RailRight, fc = (fl + fr) / 2, rad = (fr - fl) / 2;
      const float beyondTop = t - fillFrom;  // the fill starts above the handle's top
      if (beyondTop > 0) {
        const float y = t + std::min(beyondTop, K);
        rr->NewPath();
        rr->MoveTo(fl, t);
        rr->LineTo(fr, t);
        rr->LineTo(fr, y);
        rr->QuadTo(fc, y + rad, fl, y);
        rr->ClosePath();
        dib.FillPathGradient(SliderAlpha(F, 0x40), SliderAlpha(F, 0), -0.5f, 0, 1);
        rr->SetLinearGradient(0, t, 0, t + K, SourceFill);
        rr->Render(RenderFill);
      }
      const float beyondBottom = fillTo - b;
      if (beyondBottom > 0) {
        const float y = b - std::min(beyondBottom, K);
        rr->NewPath();
        rr->MoveTo(fl, b);
        rr->LineTo(fr, b);
        rr->LineTo(fr, y);
        rr->QuadTo(fc, y - rad, fl, y);
        rr->ClosePath();
        dib.FillPathGradient(SliderAlpha(F, 0x40), SliderAlpha(F, 0), -0.5f, 0, 1);
        rr->SetLinearGradient(0, b, 0, b - K, SourceFill);
        rr->Render(RenderFill);
      }
    }
    // Side faces.
    for (int side = 0; side < 2; ++side) {
      const float e0 = side == 0 ? l : r, dir = side == 0 ? 1.f : -1.f;
      dib.FillPathFade(H, 0, (flat ? -32 : -24) * k, (flat ? 8 : 24) * k, 0, 1);
      rr->SetLinearGradient(e0, b, e0 + dir * s, t, SourceFill);
      rr->NewPath();
      rr->MoveTo(e0, t);
      rr->LineTo(e0 + dir * s, t + K);
      if (flat)
        rr->LineTo(e0 + dir * s, b - K);
      else
        rr->QuadTo(e0 + dir * (s - 2 * s * HandleBorder), (t + b) / 2, e0 + dir * s, b - K);
      rr->LineTo(e0, b);
      rr->ClosePath();
      rr->Render(RenderFill);
    }
    solid(0x1AFFFFFFu);
    rr->NewPath();
    rr->MoveTo(l, t);
    rr->LineTo(l + s + Wf, t + K - Wf);
    rr->LineTo(r - s - Wf, t + K - Wf);
    rr->LineTo(r, t);
    rr->LineTo(r - s, t + K);
    if (flat) {
      rr->LineTo(r - s, b - K);
      rr->LineTo(r - s - 1, t + K);
      rr->LineTo(l + s + 1, t + K);
      rr->LineTo(l + s, b - K);
    }
    rr->LineTo(l + s, t + K);
    rr->ClosePath();
    rr->Render(RenderFill);
    if (!flat) {
      solid(0x10FFFFFFu);
      rect(l + s, b - K - 1, r - s, b - K);
    }
    float mx0 = l + s, mx1 = r - s;
    if (!flat) {
      // The bow's middle lies s * HandleBorder further out than its ends, so the pointer begins
      // there: with s = 10 and a border of 0.1 at 9 instead of 10.
      mx0 -= s * HandleBorder;
      mx1 += s * HandleBorder;
    }
    const float mw = mx1 - mx0, u = std::min(2 * tl, s);
    // Horizontal mixers and flats know one pointer, an upright line; the other styles draw none.
    if (hor) {
      if (fPointerStyle == PS::VSP_FullCarvedLine) {
        solid(ColorAdd(H, -48));
        rect(x0 - 0.1f * tl, t + K - 2 * tl, x0 + 1.1f * tl, b - K + 2 * tl);
      }
      return;
    }
    switch (fPointerStyle) {
      case PS::VSP_CarvedLine:
        groove(0xB0, 0x30);
        rect(mx0 - u, y1 - tl, mx1 + u, y1 + tl);
        break;
      case PS::VSP_FullCarvedLine: {
        const float u2 = u / 2;
        solid(0x80000000u);
        rect(l + u2, y0 - 1, r - u2, y0);
        solid(SliderAlpha(F, 0x80));
        rect(l + u2, y0, r - u2, y0 + tl);
        solid(F);
        rect(mx0, y0, mx1, y0 + tl);
        break;
      }
      case PS::VSP_CarvedLine2:
        rr->SetCompositing(CompositeOverlay);
        dib.FillPathFade(0xFF808080u, 0, -128 * k, 48 * k, 0, 1);
        rr->SetLinearGradient(0, y1 - tl + 0.5, 0, y1 + tl - 0.5, SourceFill);
        rect(mx0 - u, y1 - tl, mx1 + u, y1 + tl);
        rr->SetCompositing(CompositeNormal);
        break;
      case PS::VSP_SideDots:
        groove(0xB0, 0x30);
        rect(mx0 - u, y1 - tl, mx0 + 0.1f * mw, y1 + tl);
        rect(mx1 - 0.1f * mw, y1 - tl, mx1 + u, y1 + tl);
        break;
      case PS::VSP_ColorLine:
        solid(F);
        rect(mx0, y0, mx1, y0 + tl);
        break;
      default: break;
    }
    return;
  }
  // Knob styles.
  const float cx = l + cw / 2, cy = t + cw / 2;
  // A lit knob shrinks by about a twentieth of its width: a width of 40 takes the radius from 20
  // to 18.
  float R = cw / 2 - std::nearbyint(0.05f * cw) * p;
  if (hor) R = R - 0.5f + ((m.ThinRounded % 2 == 0) ? 0.5f : 0.f);
  const float w = std::max(1.4f, 0.8f * Wf);
  {
    // The shadow is a crescent between two lower half ellipses with the same ends. The inner
    // radius is kept above 0 so that a tiny knob still gives a valid arc.
    const float rx = R - Wf, outerY = R + ShadowExtent, innerY = R - w / 2 - Wf;
    rr->NewPath();
    rr->MoveTo(cx - rx, cy);
    rr->ArcTo(rx, outerY, 0, false, false, cx + rx, cy);
    rr->ArcTo(rx, std::max(innerY, 0.01f), 0, false, true, cx - rx, cy);
    rr->ClosePath();
    solid(0x48000000u);
    rr->Render(RenderFill);
  }
  const uint32_t D = SliderOpaque(TColor(SliderDarken(SliderOpaque(RailColor()), 80)));
  dib.FillDiscAA(SwapRB(ColorDarkenBelow(H, D, 80, 60)), cx - 0.5f, cy - 0.5f, R - w / 2 - Wf, R + 0.5f, 1);
  dib.PathRingAndDisc(cx, cy, R - w - Wf, w);
  const bool soft = fHandleStyle == HS::VSH_SoftBumpKnob;
  dib.FillPathFade(H, 0, soft ? 60 : 56, soft ? -8 : -12, 0, 0);
  // The ring takes its colours from the line source and the disc from the fill source, so both
  // must be set before the single Render that draws them together.
  rr->SetLinearGradient(cx, cy - R, cx, cy, SourceLine);
  dib.FillPathFade(H, 0, soft ? 24 : 20, soft ? -28 : -32, soft ? 0.05f : 0, 1);
  rr->SetCircularGradient(cx, cy - R, 2 * R, SourceFill);
  rr->Render(RenderFillWithLine);
  // The chrome knobs get highlights added on top of the shaded disc, so the draw mode has to go
  // back to blending before the pointer.
  if (!soft) {
    const bool two = fHandleStyle == HS::VSH_ChromeKnob2;
    dib.SetDrawMode(DrawModeAdd);
    dib.FillRingShadedAA(0xFFFFFFFFu, 2, cx - 0.5f, cy - 0.5f, 0, R - Wf + 0.5f, 0.25f + 0.05f * p, two ? 12 : 10,
                         two ? p * float(std::numbers::pi) / 2 : 0, 1, 0.2f, two ? 0 : -0.2f * p);
    dib.SetDrawMode(DrawModeBlend);
  }
  const float ri = R - w;
  // On a horizontal knob just VSP_ColorLine is drawn, as an upright line.
  if (hor) {
    if (fPointerStyle == PS::VSP_ColorLine) {
      solid(F);
      rect(x0, cy - 0.6f * ri, x0 + tl, cy + 0.6f * ri);
    }
    return;
  }
  switch (fPointerStyle) {
    case PS::VSP_CarvedLine:
      groove(0xB0, 0x40);
      rect(cx - 0.8f * ri, y1 - tl, cx + 0.8f * ri, y1 + tl);
      break;
    case PS::VSP_FullCarvedLine:
      groove(0xB0, 0x40);
      rect(cx - ri, y1 - tl, cx + ri, y1 + tl);
      break;
    case PS::VSP_CarvedLine2:
      rr->SetCompositing(CompositeOverlay);
      dib.FillPathFade(0xFF808080u, 0, -96 * k, 48 * k, 0, 1);
      rr->SetLinearGradient(0, y1 - tl + 0.5, 0, y1 + tl - 0.5, SourceFill);
      rect(cx - 0.8f * ri, y1 - tl, cx + 0.8f * ri, y1 + tl);
      rr->SetCompositing(CompositeNormal);
      break;
    case PS::VSP_Band:
    // Knobs have no separate middle band, so both band styles look the same here.
    case PS::VSP_FullBand:
      dib.FillPathGradient(0xA0000000u, 0x30000000u, 0, 0, 1);
      rr->SetLinearGradient(0, y0 - tl + 0.5, 0, y0 + 2 * tl - 0.5, SourceFill);
      rect(cx - 0.76f * ri, y0 - tl, cx + 0.76f * ri, y0 + 2 * tl);
      break;
    case PS::VSP_SideDots:
      groove(0xB0, 0x40);
      rect(cx - ri, y1 - tl, cx - 0.7f * ri, y1 + tl);
      rect(cx + 0.7f * ri, y1 - tl, cx + ri, y1 + tl);
      break;
    case PS::VSP_ColorLine:
      rr->SetCompositing(CompositeHardLight);
      dib.FillPathGradient(0xFF303030u, 0xFF606060u, 0, 0, 1);
      rr->SetLinearGradient(0, y0 - tl + 0.5, 0, y0 + 1.5 * tl - 0.5, SourceFill);
      rect(cx - 0.8f * ri, y0 - tl, cx + 0.8f * ri, y0 + 1.5f * tl);
      rr->SetCompositing(CompositeNormal);
      solid(F);
      rect(cx - 0.8f * ri + tl / 2, y0, cx + 0.8f * ri - tl / 2, y0 + tl);
      break;
    // The dots are drawn for knobs alone; the other families leave the handle without a pointer
    // for this style.
    case PS::VSP_ColorDots:
      dib.FillDiscAA(SwapRB(F), cx - 0.7f * ri - 0.5f, y0 - 0.5f + tl / 2, 0, 1.5f * tl + 0.5f, 1);
      dib.FillDiscAA(SwapRB(F), cx + 0.7f * ri - 0.5f, y0 - 0.5f + tl / 2, 0, 1.5f * tl + 0.5f, 1);
      break;
    default: break;
  }
}

}  // namespace kw
