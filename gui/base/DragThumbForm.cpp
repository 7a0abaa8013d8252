/*
 * Shows the dragged picture in its own layered window and animates it. StartAt sets up the
 * smoothing and the first position; PaintThreaded then eases alpha, scale, tilt and position
 * towards their targets on each frame, works out the rotated corners and the window bounds, and
 * Render warps fThumb into those corners. EndDrag passes itself to the paint thread when called
 * from another one, then starts the fade and the last slide. CloseAndRelease frees the image only
 * after EndDrag has run there.
 */
#include "gui/base/DragThumbForm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/ThreadJobs.h"
#include "core/VectorTypes.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "platform/WinCursor.h"
#include "platform/WinMessages.h"

namespace kw {

int32_t DragThumbFitMode = 0;
bool DragThumbNoShow = false;

namespace {

// The distances the image slides when the drag ends: dropped, cancelled.
constexpr int32_t kDragSlideDropped = 48, kDragSlideCancelled = -36;
constexpr uint32_t kDragEndMessage = WM_USER + 123;

// Keeps the sign of x: 2.25 gives 0.25 and -2.25 gives -0.25.
double DragFrac(double x) { return x - std::trunc(x); }

// Without main display metrics the distance is used unscaled.
int32_t DragScaled(int32_t px) { return MainDispMetrics ? MainDispMetrics->ScaleInt(float(px)) : px; }

}  // namespace

TDragThumbForm::TDragThumbForm(TComponent* owner) : TThreadedLayeredControlEx(owner) {
  fBank = AcquireThreadJobs(kThreadBankGUI, fJobs, 0, &TDragThumbForm::StripJob, this, 0);
  fThumb.SetSizeAndDepth(8, 8, 32);
  Style = 4;
  SpeedFactor = 0.75f;
  Options = lloAppOwned;
}

TDragThumbForm::~TDragThumbForm() {
  // Cleared only while it still points here, so an image the owner has stored there since is left
  // alone.
  if (OwnerRef && *OwnerRef == this) *OwnerRef = nullptr;
  ReleaseThreadJobs(fBank, fJobs);
}

void TDragThumbForm::BeginDrag(const TDIB& bitmap, int32_t x, int32_t y) {
  fThumb.Assign(&bitmap);
  fThumb.SetBitCount(32);
  // Makes fThumb two pixels wider and higher, which StartAt subtracts again when it measures the
  // fit.
  fThumb.ExpandMargins({1, 1, 1, 1}, 0, 0);
  StartAt(x, y);
}

void TDragThumbForm::StartAt(int32_t x, int32_t y) {
  // Scales the step counts to the timer, so that the easing takes the same time at any interval: 1
  // at an interval of 16, 2 at 8, where twice as many steps run.
  const double s = 16.0 / std::max(1, AnimTimerInterval);
  SetupSmoother(fCoefsX, skCascade3, 22 * s, 0.999);
  SetupSmoother(fCoefsY, skCascade3, 22 * s, 0.999);
  // Each factor leaves 1 % of the distance after the given number of steps. With s = 1, an alpha
  // going from 204 to 232 is 0.28 short after 45 steps.
  fAlphaFactor = float(std::exp(std::log(0.01) / (45 * s)));
  fScaleFactor = float(std::exp(std::log(0.01) / (100 * s)));
  fTiltFactor = float(std::exp(std::log(0.01) / (18 * s)));
  const double w = fThumb.GetWidth(), h = fThumb.GetHeight();
  // The fit is measured on the picture without its transparent margin.
  const double pw = std::max(1.0, w - 2), ph = std::max(1.0, h - 2);
  // Scale times the full width gives half the drawn width, so 0.5 is natural size. Unscaled, a 560
  // x 140 picture gets min(1, 0.5) * 0.5 = 0.25 and is drawn 280 x 70.
  TargetScale = 0.5f;
  const int32_t limitW = DragScaled(280), limitH = DragScaled(140);
  if ((pw > limitW || ph > limitH) && DragThumbFitMode == 0)
    TargetScale = float(std::min(limitH / ph, limitW / pw) * 0.5);
  fSourceCorners = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
  fCorners = fWindowCorners = {};
  TargetX = x + w / 2;
  TargetY = y + h / 2;
  // Both smoothers start at rest on the picture's centre, so the image does not glide in from an
  // older position.
  ResetSmoother(fStateX, TargetX);
  ResetSmoother(fStateY, TargetY);
  fCenterX = TargetX;
  fCenterY = TargetY;
  Scale = 0.5f;
  Tilt = TargetTilt = 0;
  AlphaValue = TargetAlpha = 204;
  SetBounds({x, y, x + int32_t(w), y + int32_t(h)}, false);
  AnimTimerKick();
  ResetClock();
  if (!DragThumbNoShow) SetVisibleAnim(true);
  Start();
}

// The limit is 90 % of natural size.
int32_t TDragThumbForm::WarpInterpolation() const { return Scale >= 0.45f ? InterLinear : InterCubic; }

void TDragThumbForm::PaintThreaded() {
  // At least one step runs, so x and y below are always taken from the smoothers.
  const int32_t steps = std::max(1, PendingSteps());
  TThreadedLayeredControlEx::PaintThreaded();
  RunningTime += StepTime();
  // Set before OnMoveThumb runs, so a handler can still choose another alpha for this frame.
  TargetAlpha = Dimmed ? 72.0f : 232.0f;
  TPoint p;
  if (OnMoveThumb) {
    OnMoveThumb(this);
  } else if (fTarget && GetCursorPos(p)) {
    // fHalfW and fHalfH are still those of the previous frame. The pointer sits a quarter of the
    // width in from the left, with the top edge 40 pixels below it. The subtracted fraction puts
    // the left edge on a whole pixel at natural size: for a width of 201, 50.25 - 0.75 - 100.5 =
    // -51.
    TargetX = p.X + fHalfW * 0.5 - DragFrac(fThumb.GetWidth() * 0.75);
    TargetY = p.Y + 40 + fHalfH - DragFrac(fThumb.GetHeight());
  }
  AlphaValue = TargetAlpha + (AlphaValue - TargetAlpha) * fAlphaFactor;
  Alpha = int32_t(std::nearbyint(AlphaValue));
  // One pass for each pending step, so a late frame covers the same way as several punctual ones.
  for (int32_t i = 0; i < steps; ++i) {
    Scale = TargetScale + (Scale - TargetScale) * fScaleFactor;
    Tilt = TargetTilt + (Tilt - TargetTilt) * fTiltFactor;
  }
  fHalfW = Scale * fThumb.GetWidth();
  fHalfH = Scale * fThumb.GetHeight();
  double x = fCenterX, y = fCenterY;
  for (int32_t i = 0; i < steps; ++i) {
    x = SmoothValue(fCoefsX, fStateX, TargetX);
    y = SmoothValue(fCoefsY, fStateY, TargetY);
  }
  // The offsets are added after the smoothing, so a change in them shows at once instead of
  // trailing.
  fCenterX = x + OffsetX;
  fCenterY = y + OffsetY;
  const double maxTilt = 2 * std::numbers::pi / 5;
  // The lag behind the target sets the tilt for the next frame. With no BaseTilt, 256 pixels give
  // 45 degrees, and the limit of 72 degrees is reached at about 410 pixels.
  TargetTilt = FancyAnimationsLevel > 1
                   ? float(std::clamp(BaseTilt + (fCenterX - TargetX) * std::numbers::pi / 1024, -maxTilt, maxTilt))
                   : BaseTilt;
  // The corners run top-left, top-right, bottom-right, bottom-left, the order of fSourceCorners;
  // change both together.
  const double dx[4] = {-fHalfW, fHalfW, fHalfW, -fHalfW}, dy[4] = {-fHalfH, -fHalfH, fHalfH, fHalfH};
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (int32_t i = 0; i < 4; ++i) {
    const double dist = std::hypot(dx[i], dy[i]);
    const double angle = PointAngle(float(dx[i]), float(dy[i])) + Tilt;
    // The sine is subtracted because y grows downwards on the screen.
    fCorners[size_t(i)] = {fCenterX + dist * std::cos(angle), fCenterY - dist * std::sin(angle)};
    left = std::min(left, fCorners[size_t(i)].X);
    right = std::max(right, fCorners[size_t(i)].X);
    top = std::min(top, fCorners[size_t(i)].Y);
    bottom = std::max(bottom, fCorners[size_t(i)].Y);
  }
  const TRect r{int32_t(std::nearbyint(left)), int32_t(std::nearbyint(top)), int32_t(std::nearbyint(right)),
                int32_t(std::nearbyint(bottom))};
  // Taken relative to the rounded bounds, so the fraction of a pixel survives: a left edge at
  // 100.4 gives window left 100 and corner 0.4, one at 100.6 gives 101 and -0.4.
  for (int32_t i = 0; i < 4; ++i)
    fWindowCorners[size_t(i)] = {fCorners[size_t(i)].X - r.Left, fCorners[size_t(i)].Y - r.Top};
  if (Released()) return;
  SetBounds(r, false);
  Refresh();
}

void TDragThumbForm::Render() {
  if (!fBitmap) return;
  TDIB& b = *fBitmap;
  b.ResetClipRect();
  // Cleared whole: the window's size follows the tilt, and the warp writes only inside the
  // quadrilateral.
  b.FillRect(b.GetBoundsRect(), 0, 256);
  fLastStrips = b.GetHeight() >= 64 && fJobs && fBank;
  if (fLastStrips) {
    RunThreadJobs(fBank, fJobs);
  } else {
    DrawStrip(0, 1);
  }
}

void TDragThumbForm::StripJob(void* owner, TThreadJob* job) {
  auto* self = static_cast<TDragThumbForm*>(owner);
  self->DrawStrip(job->WorkerIndex, job->List->Count);
}

void TDragThumbForm::DrawStrip(int32_t index, int32_t count) {
  TDIB& b = *fBitmap;
  const int32_t h = b.GetHeight() / std::max(1, count);
  // The last strip takes the remainder, so no row is missed or drawn twice: 100 rows in 3 strips
  // are 0-33, 33-66 and 66-100. Every strip warps the same quadrilateral and differs only in its
  // clip.
  const int32_t top = index * h, bottom = index == count - 1 ? b.GetHeight() : top + h;
  fThumb.WarpPerspectiveTo(b, fThumb.GetBoundsRect(), {0, top, b.GetWidth(), bottom}, fSourceCorners, fWindowCorners,
                           WarpInterpolation());
}

intptr_t TDragThumbForm::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kDragEndMessage) {
    EndDrag(int32_t(wParam));
    return 0;
  }
  return TThreadedLayeredControlEx::WindowProc(message, wParam, lParam);
}

void TDragThumbForm::EndDrag(int32_t outcome) {
  // Done on the calling thread before any hand-over, so the owner lets go of the image at once.
  if (OwnerRef && *OwnerRef == this) *OwnerRef = nullptr;
  if (Threaded() && HasPaintThread() && GetCurrentThreadId() != PaintThreadId()) {
    // The end can only be posted to an existing window, hence the wait. WindowProc then calls
    // EndDrag again on the paint thread, which passes this test.
    WaitUntilCreated();
    if (const HWND wnd = Handle()) PostMessage(wnd, kDragEndMessage, uintptr_t(outcome), 0);
    return;
  }
  // A second end would add its slide to the first one.
  if (fEnding) return;
  fEnding = true;
  SpeedFactor = 1.0f;
  AnimTimerKick();
  ResetClock();
  // From a TargetY of 500, unscaled, SlideAway goes to 464; this returns to 500, and a drop then
  // ends at 548, a cancel at 464.
  if (fSliding) TargetY -= DragScaled(kDragSlideCancelled);  // the slide's rise taken back
  fSliding = false;
  SetVisibleAnim(false);
  TargetY += DragScaled(outcome == 0 ? kDragSlideDropped : kDragSlideCancelled);
  if (outcome == 0) Style = 3;
}

// Hides the image without ending it, so EndDrag must still follow. Repeated calls do not raise it
// further.
void TDragThumbForm::SlideAway() {
  SpeedFactor = 1.0f;
  SetVisibleAnim(false);
  if (!fSliding) TargetY += DragScaled(kDragSlideCancelled);
  fSliding = true;
}

bool TDragThumbForm::CloseAndRelease() {
  // An image that only slid away stays hidden until its drag ends.
  if (!fEnding) return false;
  Release();
  return true;
}

}  // namespace kw
