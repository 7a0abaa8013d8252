/*
 * Computes the pictures of a show or hide transition and steps the progress behind them for a form
 * and for a control. Progress runs towards 1 while hiding and towards 0 while showing, by speed
 * times elapsed milliseconds, so a change of direction carries on from where it stands. Each frame
 * paints the content afresh and then applies DrawLayeredTransition to it, so effects don't pile up
 * from frame to frame. The form steps on the animation timer or by its owner's calls, and the
 * control from PaintThreaded.
 */
#include "gui/base/LayeredFormEx.h"

#include <algorithm>
#include <cmath>

#include "gui/base/AnimTimer.h"
#include "gui/vcl/Messages.h"

namespace kw {

double LayeredTransitionFade(int32_t style, double p) {
  // Falls from 1 at p = 0 through about 0.04 at p = 0.5 to 0 at p = 1.
  if (style == 2) return (std::pow(501.0, 1 - p) - 1) * 0.002;
  // Starts at 1.5 and passes 1 near p = 0.16, so the first part of the transition has no fade; it
  // is 0.5 at p = 0.4 and about 0.002 at p = 1.
  return (std::pow(2.5, 1 - 2.5 * p) - 1) * 2.0 / 3.0 + 0.5;
}

// Shrinks from 1 at p = 0 to about 0.84 at p = 1.
double LayeredTransitionScale(double p) { return 1 - (std::pow(3.0, p / 4) - 1) * 0.5; }

namespace {

void ZoomLayeredPicture(TDIB& work, TDIB& picture, const TRect& blurred, double p, double o, double zoomX,
                        double zoomY) {
  const double w = picture.GetWidth(), h = picture.GetHeight();
  const double t = LayeredTransitionScale(p), v = 1 / t - 1;
  // Places the scaled picture so that the point (zoomX, zoomY) away from the centre stays put: t *
  // v equals 1 - t, the share of the offset that scaling would lose. o takes off the blur border.
  const double x = w * 0.5 - t * (w * 0.5 + o - zoomX * v);
  const double y = h * 0.5 - t * (h * 0.5 + o - zoomY * v);
  // Clears what the shrunken picture no longer covers; reaching one pixel into its area leaves no
  // seam of old pixels after rounding.
  picture.FillOutside({int(std::nearbyint(x)) + 1, int(std::nearbyint(y)) + 1,
                       int(std::nearbyint(x + t * blurred.Width())) - 1, int(std::nearbyint(y + t * blurred.Height())) - 1},
                      0, 256);
  work.ResizeSqrPixelTo(picture, blurred, picture.GetBoundsRect(), t, t, x, y, InterLinear);
}

void SqueezeLayeredPicture(TDIB& work, TDIB& picture, const TRect& blurred, double p, double o, int32_t style) {
  const double bw = blurred.Width(), bh = blurred.Height();
  const double q = (std::pow(3.0, p / 4) - 1) * 0.25;
  // At p = 1, q is about 0.079, so in style 3 the top corners move in by about 17.8 percent of the
  // size and the bottom ones by 7.9; style 4 swaps them.
  const double qt = style == 3 ? 2.25 * q : q, qb = style == 4 ? 2.25 * q : q;
  const TQuad source{{{0, 0}, {bw, 0}, {bw, bh}, {0, bh}}};
  const TQuad target{{{-o + bw * qt, -o + bh * qt},
                      {-o + bw - bw * qt, -o + bh * qt},
                      {-o + bw - bw * qb, -o + bh - bh * qb},
                      {-o + bw * qb, -o + bh - bh * qb}}};
  // The largest rectangle inside the trapezoid, inset by one pixel, keeps what is drawn.
  const TRect inside{int(std::ceil(std::max(target[0].X, target[3].X))) + 1,
                     int(std::ceil(std::max(target[0].Y, target[1].Y))) + 1,
                     int(std::floor(std::min(target[1].X, target[2].X))) - 1,
                     int(std::floor(std::min(target[2].Y, target[3].Y))) - 1};
  picture.FillOutside(inside, 0, 256);
  work.WarpPerspectiveTo(picture, blurred, picture.GetBoundsRect(), source, target, InterLinear);
}

}  // namespace

void DrawLayeredTransition(TDIB& picture, double p, int32_t style, double zoomX, double zoomY) {
  if (p <= 0 || picture.BitCount() != 32) return;
  picture.ResetClipRect();
  if (style == 0) {
    picture.FadeRect(picture.GetBoundsRect(), float(std::max(0.0, 1 - p)));
    return;
  }
  const int32_t w = picture.GetWidth(), h = picture.GetHeight();
  const int32_t c = int32_t(std::nearbyint(p * 16.666666666666668)), d = c + 1, g = d / 2 + 1;
  // A box of even size has no middle pixel and shifts the picture by half a pixel, which o
  // corrects. At p = 0.5, c is 8, d 9 and g 5, so o is 5; at p = 1, c is 17, d 18 and g 10, so o
  // is 9.5.
  const double o = (c % 2 == 0) ? g : g - 0.5;
  const int32_t bw = w + 2 * g, bh = h + 2 * g;
  // Twice the height holds two pictures: the bordered copy below and its blurred result above, so
  // the blur doesn't read pixels it has already written.
  TDIB work(bw, 2 * bh, 32);
  const TRect blurred{0, 0, bw, bh};
  picture.CopyWithBorder(work, 0, bh, picture.GetBoundsRect(), {g, g, g, g}, false);
  work.BoxBlurFrom(work, 0, bh, blurred, d, d, 0);
  if (style <= 2) ZoomLayeredPicture(work, picture, blurred, p, o, zoomX, zoomY);
  else SqueezeLayeredPicture(work, picture, blurred, p, o, style);
  const double a = LayeredTransitionFade(style, p);
  if (a < 1) picture.FadeRect(picture.GetBoundsRect(), float(std::max(a, 0.0)));
}

// ---- the form ------------------------------------------------------------------------------------

TLayeredFormEx::TLayeredFormEx(TComponent* owner) : TLayeredForm(owner) {}

// The timer may still hold a step bound to this object.
TLayeredFormEx::~TLayeredFormEx() { AnimTimerRemoveObject(this); }

void TLayeredFormEx::SetVisibleAnim(bool on) {
  fSpeed = (on ? kLayeredShowSpeed : kLayeredHideSpeed) * SpeedFactor;
  // A form already visible keeps its progress, so a show during a hide turns back from the current
  // frame.
  if (on && !Visible()) fProgress = 1;
  // Set before the timer call, which runs the first step at once; Step ignores calls while this is
  // false.
  fAnimating = true;
  if (!ExternallyStepped && !AnimTimerAdd(true, MakeProc<&TLayeredFormEx::TimerStep>(this))) {
    // No timer to step it: the change applies at once.
    fProgress = 0;
    fAnimating = false;
    SetVisible(on);
  }
  if (on) ShowForm();
  // TakesMouse depends on the progress and direction, so the click-through style has to be worked
  // out again.
  UpdateWindowStyles();
}

// The step run at once when the animation is added comes outside a tick: it counts as one.
void TLayeredFormEx::TimerStep() { Step(double(std::max(1, AnimTimerPendingSteps())) * GetAnimTimerInterval()); }

void TLayeredFormEx::Step(double ms) {
  if (!fAnimating) return;
  // At speed factor 1, a 16 ms step adds 0.04 when hiding and takes off 0.08 when showing. ms must
  // be above 0: a show that begins at 1 and doesn't move would enter the closing branch.
  fProgress = float(fProgress + ms * fSpeed);
  if (fProgress <= 0) {
    fProgress = 0;
    AnimTimerRemove(MakeProc<&TLayeredFormEx::TimerStep>(this));
    fAnimating = false;
    UpdateWindowStyles();
    RenderNow();
  } else if (fProgress >= 1) {
    fProgress = 1;
    AnimTimerRemove(MakeProc<&TLayeredFormEx::TimerStep>(this));
    fAnimating = false;
    Close();
  } else {
    RenderNow();
  }
}

bool TLayeredFormEx::TakesMouse() { return TLayeredForm::TakesMouse() && VisibleAnim(); }

void TLayeredFormEx::Dispatch(TMessage& m) {
  // Only the form's own bitmap gets the transition; painting into another one yields the plain
  // content.
  if (m.Msg == CM_PAINTBITMAP && m.LParam == reinterpret_cast<intptr_t>(&Bitmap())) {
    TLayeredForm::Dispatch(m);
    SetFade(256);
    DrawLayeredTransition(Bitmap(), fProgress, Style, ZoomOffsetX, ZoomOffsetY);
    return;
  }
  TLayeredForm::Dispatch(m);
}

// ---- the control ---------------------------------------------------------------------------------

TThreadedLayeredControlEx::TThreadedLayeredControlEx(TComponent* owner) : TThreadedLayeredControl(owner) {}

void TThreadedLayeredControlEx::SetVisibleAnim(bool on) {
  fTarget = on;
  if (!fVisible) {
    // A show starts fully hidden, a hide of a window never shown from fully shown.
    fCurrent = !on;
    fProgress = on ? 1.0f : 0.0f;
  }
}

bool TThreadedLayeredControlEx::CloseAndRelease() {
  Release();
  return true;
}

void TThreadedLayeredControlEx::PaintThreaded() {
  // SetVisibleAnim just records the target; the change of direction is picked up here, in the same
  // place that steps the progress.
  if (fTarget != fCurrent) {
    fCurrent = fTarget;
    fSpeed = (fCurrent ? kLayeredShowSpeed : kLayeredHideSpeed) * SpeedFactor;
    fAnimating = true;
  }
  Step(double(StepTime()));
}

void TThreadedLayeredControlEx::Step(double ms) {
  if (!fAnimating) return;
  // A step time of 0 counts as 1 ms, so the progress always moves.
  fProgress = float(fProgress + fSpeed * (ms > 0 ? ms : 1));
  if (fProgress >= 1) {
    fProgress = 1;
    // An override that returns false leaves the animation running, and the next step asks again.
    if (CloseAndRelease()) fAnimating = false;
  } else if (fProgress <= 0) {
    fProgress = 0;
    fAnimating = false;
  }
}

void TThreadedLayeredControlEx::Refresh() {
  Render();
  Fade = 256;
  if (fBitmap) DrawLayeredTransition(*fBitmap, fProgress, Style, ZoomOffsetX, ZoomOffsetY);
  UpdateLayered();
}

}  // namespace kw
