/*
 * Keeps a scroll bar's value, its optional page length and its knob in step, and animates them.
 * Scroll requests end in ScrollToEx, which stores the clamped target in fPosition and fSelLength
 * at once; a running glide moves only fShownPos and fShownPage towards it, one SmoothStep per
 * animation timer call. A drag leaves samples there that Changed turns into a fling, and
 * InertiaStep feeds that back as further scrolls. Two ranges are kept: fMin to fMax bounds the
 * position, while fMoveMin to fMoveMax inside it is what the knob's track represents. Layout must
 * have set the track before pixels and positions can be converted.
 */
#include "gui/base/QuickScroller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickTimer.h"
#include "gui/base/TouchInput.h"
#include "gui/base/WinTools.h"
#include "platform/WinClock.h"
#include "platform/WinCursor.h"

namespace kw {

namespace {

// Stands in fShownPos and fShownPage for "no glide running"; readers then fall back to fPosition
// and fSelLength.
constexpr double kScrollerNone = 2147483647.0;

double ScrollerNowMs() { return double(ClockNanos()) / 1e6; }

}  // namespace

// ---- construction -------------------------------------------------------------------------------

TQuickScroller::TQuickScroller(TComponent* owner) : TQuickBorderedControl(owner) {
  ControlStyle &= ~(csAcceptsControls | csSetCaption);
  SetQuickFlags(QuickFlags() | qcNoFlicker | qcTouchTarget);
  SetColor(clSilver);
  SetBounds(0, 0, 121, 16);
  fKnob = new TQuickScrollerHandle(this);
  // The knob must exist by now, because SetRange reaches UpdateKnob, which uses fKnob unchecked.
  SetRange(0, 100, 0);
  fSelLength = fSelMin;
  ColorChanged();
}

TQuickScroller::~TQuickScroller() {
  // The timers would otherwise go on calling into a destroyed object.
  StopRepeatTimerOf(this);
  if (fRepeatArrow) StopRepeatTimerOf(fRepeatArrow);
  AnimTimerRemoveObject(this);
}

int32_t TQuickScroller::LineW() const {
  const TDispMetrics* m = GetControlDispMetrics(this);
  return m ? m->LineWidth : 1;
}

float TQuickScroller::ScaleOf() const {
  const TDispMetrics* m = GetControlDispMetrics(this);
  return m ? m->Scale : 1.f;
}

void TQuickScroller::CreateWnd() {
  TQuickBorderedControl::CreateWnd();
  SetBtnStyle(fBtnStyle);
  // Layout does nothing without a window handle, so this is where a control sized earlier gets its
  // arrows and knob placed.
  Layout();
}

void TQuickScroller::Loaded() {
  TQuickBorderedControl::Loaded();
  fOptions |= nbPaint_Arrows | nbPaint_Handle;
  SetOptions(fOptions);
}

void TQuickScroller::Resize() {
  TQuickBorderedControl::Resize();
  Layout();
}

// ---- options and look ------------------------------------------------------------------------

void TQuickScroller::SetOptions(TNumBarOptions value) {
  // Without nbCanSelect the largest page is 0, so the next ScrollToEx clamps the page length to 0
  // and the bar holds a plain position.
  fOptions = value;
  if (value & nbCanSelect) {
    fLargestPage = 2147483647.0;
  } else {
    fSelMin = 0;
    fLargestPage = 0;
  }
  if (value & nbHideArrows) FreeArrows();
  else CreateArrows();
  fKnob->SetCaption("");
  const TTransBtnOptions o = fKnob->Options();
  fKnob->SetOptions((value & nbShowNumber) ? o | tbTextCenterUpper : o & ~tbTextCenterUpper);
  Layout();
}

void TQuickScroller::CreateArrows() {
  if (fStartArrow) return;
  fStartArrow = new TQuickScrollerBtn(this);
  fEndArrow = new TQuickScrollerBtn(this);
  // The tag tells the button its direction: 0 and 1 are start and end of a horizontal bar, 2 and 3
  // those of a vertical one. SetOrientation rewrites them.
  fStartArrow->Tag = Vertical() ? 2 : 0;
  fEndArrow->Tag = Vertical() ? 3 : 1;
  SetBtnStyle(fBtnStyle);
}

void TQuickScroller::FreeArrows() {
  if (fRepeatArrow) {
    StopRepeatTimerOf(this);
    fRepeatArrow = nullptr;
  }
  delete fStartArrow;
  delete fEndArrow;
  // Layout and CreateArrows take a null fStartArrow as "no arrows", so both pointers are cleared
  // together.
  fStartArrow = fEndArrow = nullptr;
}

void TQuickScroller::SetOrientation(TTrackBarOrientation value) {
  fOrientation = value;
  if (fStartArrow) {
    fStartArrow->Tag = Vertical() ? 2 : 0;
    fEndArrow->Tag = Vertical() ? 3 : 1;
  }
  SetBtnStyle(fBtnStyle);
  Layout();
}

void TQuickScroller::SetArrowsWidth(int32_t w) {
  fArrowsWidth = w;
  Layout();
}

void TQuickScroller::SetArrowsWidthLimited(int32_t w) {
  SetArrowsWidth(std::min(w, (LineW() + (Vertical() ? Width() : Height())) / 2));
}

void TQuickScroller::SetText(const std::string& text) { fKnob->SetCaption(text); }
std::string TQuickScroller::Text() const { return fKnob->Caption(); }

// ---- range ----------------------------------------------------------------------------------------

void TQuickScroller::SetMin(double v) {
  if (v != fMin) SetRangeKeepSel(fMax, v);
}

void TQuickScroller::SetMax(double v) {
  if (v != fMax) SetRangeKeepSel(v, fMin);
}

// The maximum is raised where needed so that the smallest page fits: selMin 10, min 0 and max 5
// give a range of 0 to 10. An empty range disables the control.
void TQuickScroller::SetRange(double selMin, double max, double min) {
  fSelMin = (fOptions & nbCanSelect) ? selMin : 0;
  fMin = min;
  fMax = std::max(max, fMin + fSelMin);
  // Set before the range is widened, so the knob's track keeps the requested limits. At scale 1
  // with nbAutoElastic, 0 to 100 stays the move range while positions may run from -300 to 400.
  SetMoveRange(fMax, fMin);
  if ((fOptions & nbAutoElastic) && fMax > fMin && FancyAnimationsLevel > 0) {
    const double room = 300.0 * ScaleOf();
    fMin -= room;
    fMax += room;
  }
  // A glide under way may now lie outside the range. Its smoother is reset along with the value,
  // or the next step would continue from the old state.
  if (fShownPos != kScrollerNone) {
    const double hi = fMax - fSelMin;
    if (fShownPos < fMin || fShownPos > hi) {
      fShownPos = std::clamp(fShownPos, fMin, std::max(fMin, hi));
      ResetSmoother(fPosSmoother, fShownPos);
    }
  }
  if (fShownPage != kScrollerNone && fShownPos != kScrollerNone && fShownPos + fShownPage > fMax) {
    fShownPage = std::max(fSelMin, fMax - fShownPos);
    ResetSmoother(fPageSmoother, fShownPage);
  }
  SetEnabled(fMin < fMax);
}

void TQuickScroller::SetMoveRange(double hi, double lo) {
  fMoveMin = std::max(fMin, lo);
  fMoveMax = std::min(fMax, hi);
  // Reclamps to fMin and fMax only, since sfKeepInMoveRange is not passed; a position beyond the
  // move range may remain.
  ScrollToEx(0, fSelLength, fPosition);
  UpdateKnob();
}

void TQuickScroller::SetSelMin(double v) {
  // While loading the value is kept, as the options may not be final yet; Loaded calls SetOptions,
  // which zeroes it if nbCanSelect is absent.
  if (!(fOptions & nbCanSelect) && !IsLoading()) v = 0;
  fSelMin = std::min(v, fMax - fMin);
  SetViewRange(0, fPosition, fPosition + fSelLength);
}

// ---- position and view --------------------------------------------------------------------------

double TQuickScroller::ClampPosition(double x) const {
  if (fOptions & nbInteger) x = std::nearbyint(x);
  const double hi = fMax - fSelLength;
  if (x < fMin) return (fOptions & nbEndless) ? hi : fMin;
  if (x > hi) return (fOptions & nbEndless) ? fMin : hi;
  return x;
}

// Moves the target and the knob without notifying, smoothing or stopping a fling; ScrollToEx adds
// those.
void TQuickScroller::SetPosition(double v) {
  fPosition = ClampPosition(v);
  PlaceKnob();
}

void TQuickScroller::SetSelLength(double length) { SetViewRange(sfSmooth, fPosition, fPosition + length); }

void TQuickScroller::SetViewRange(uint32_t flags, double a, double b) {
  const TNumBarOptions kept = fOptions;
  double lo = std::min(a, b), hi = std::max(a, b);
  // Both ends are clamped as positions of an empty page.
  const double keptSel = fSelLength;
  fSelLength = 0;
  lo = ClampPosition(lo);
  hi = ClampPosition(hi);
  fSelLength = keptSel;
  fOptions = kept;
  // A span below the minimum grows around its middle: with fSelMin 10, 98 to 100 becomes 94 to
  // 104.
  if (hi - lo < fSelMin) {
    const double mid = (lo + hi) / 2;
    lo = mid - fSelMin / 2;
    hi = lo + fSelMin;
  }
  const double length = hi - lo;
  const double keptLength = fSelLength;
  // The new length is in place only while lo is clamped, so that 94 with a page of 10 moves back
  // to 90 in a range ending at 100 (without nbEndless). The old length is then restored, because
  // ScrollToEx compares against it to detect a page change.
  fSelLength = length;
  lo = ClampPosition(lo);
  fSelLength = keptLength;
  ScrollToEx(flags, length, lo);
}

void TQuickScroller::ScrollToEx(uint32_t flags, double length, double x) {
  if (flags & sfKeepInMoveRange) {
    // Both ends are clamped separately, so a page crossing the limit shrinks instead of moving: 90
    // with length 20 and a limit of 100 becomes length 10.
    const double end = std::clamp(x + length, fMoveMin, std::max(fMoveMin, fMoveMax));
    x = std::clamp(x, fMoveMin, std::max(fMoveMin, fMoveMax));
    length = end - x;
  }
  const double oldPos = fPosition, oldPage = fSelLength;
  // The page goes first because SetPosition clamps against fSelLength.
  fSelLength = std::clamp(length, fSelMin, std::max(fSelMin, fLargestPage));
  SetPosition(x);
  const bool posChanged = fPosition != oldPos, pageChanged = fSelLength != oldPage;
  if (posChanged || pageChanged) {
    // A scroll from any source but the fling itself ends the fling.
    if (fInertiaTime && !(flags & sfInertia)) StopInertia();
    if (flags & sfDrag) {
      const double now = ScrollerNowMs();
      // Samples are taken more than 23 ms apart, and the one before the last is kept, so the
      // release speed is measured over a usable stretch of time rather than between two adjacent
      // mouse moves.
      if (!fHaveSample || now - fLastSampleTime > 23) {
        if (!fHaveSample) {
          fPrevSamplePos = fPosition;
          fPrevSampleTime = now;
          fHaveSample = true;
        } else {
          fPrevSamplePos = fLastSamplePos;
          fPrevSampleTime = fLastSampleTime;
        }
        fLastSamplePos = fPosition;
        fLastSampleTime = now;
      }
    }
    bool leftToSmoothing = false;
    // A time of 0 or more glides the position only, so a page change then takes effect at once; a
    // negative time glides position and page together.
    if ((fSmoothingTime >= 0 && pageChanged) || !(flags & sfSmooth)) {
      StopSmoothScroll(false);
    } else if (fSmoothingTime != 0 && (posChanged || fSmoothingTime < 0) && SmoothingFactor > 0) {
      // A running glide needs no restart: SmoothStep reads the target afresh, so it bends towards
      // the new one without a jump.
      if (!fSmoothOn) {
        PrepareSmoother();
        fShownPos = oldPos;
        ResetSmoother(fPosSmoother, oldPos);
        if (fSmoothingTime < 0) {
          fShownPage = oldPage;
          ResetSmoother(fPageSmoother, oldPage);
        }
        fSmoothOn = true;
        AnimTimerAdd(true, MakeProc<&TQuickScroller::SmoothStep>(this));
      }
      // SmoothStep will notify as the shown position moves; notifying here too would announce the
      // target before anything is seen to move.
      leftToSmoothing = true;
    }
    if (fOptions & nbUpdateOnChange) {
      Invalidate();
      Update();
    }
    if (!leftToSmoothing) Notify();
  }
  // Runs even if nothing changed, since a drag may end without a last movement.
  if (flags & sfEnd) Changed();
}

void TQuickScroller::Notify() {
  if (OnChange) OnChange(this);
}

void TQuickScroller::ZoomAround(double anchor, double factor) {
  anchor = std::clamp(anchor, 0.0, 1.0);
  const double length = std::max(fSelLength * factor, fSelMin);
  const double p = fPosition + fSelLength * anchor;
  double lo = p - anchor * length, hi = p + (1 - anchor) * length;
  if (hi > fMoveMax) {
    lo -= hi - fMoveMax;
    hi = fMoveMax;
  }
  SetViewRange(sfSmooth, lo, hi);
}

double TQuickScroller::GetElasticPosition() const {
  double v = fShownPos != kScrollerNone ? fShownPos : fPosition;
  v = std::clamp(v, fMin, std::max(fMin, fMax));
  if (!(fOptions & nbElastic)) return v;
  if (v > fMoveMax) {
    const double d = fMax - fMoveMax;
    // Overshoot is damped: it starts at half speed and flattens out. With 300 units of slack, 75
    // past the limit shows as about 29, and the full 300 as about 50.
    if (d > 0) v = fMoveMax + d * std::atan(4 * (v - fMoveMax) / d) / 8;
  } else if (v < fMoveMin) {
    const double d = fMoveMin - fMin;
    if (d > 0) v = fMoveMin - d * std::atan(4 * (fMoveMin - v) / d) / 8;
  }
  return v;
}

// During a page glide this is the size currently shown, not the one being approached.
double TQuickScroller::GetTargetPageSize() const {
  if (fShownPage == kScrollerNone) return fSelLength;
  return std::max(fShownPage, fSelMin);
}

int32_t TQuickScroller::PageCount() const {
  // A page size of 0 counts one page.
  if (PageSize == 0) return 1;
  // Positions 0 and fMax both count as pages: fMax 300 with PageSize 100 gives 4.
  return int32_t(std::nearbyint(fMax / PageSize)) + 1;
}

int32_t TQuickScroller::PosToPixel(double v) const {
  const double span = fMoveMax - fMoveMin;
  if (span <= 0) return fTrackStart;
  // The knob's own size is taken off the track. Start 17, track 200, knob 40 and a move range of 0
  // to 100 put 50 at pixel 97; PixelToPos turns 97 back into 50, without clamping.
  return fTrackStart + int32_t(std::nearbyint(double(fTrackLength - fKnobSize) / span * (v - fMoveMin)));
}

double TQuickScroller::PixelToPos(int32_t pixel) const {
  const int32_t room = fTrackLength - fKnobSize;
  if (room <= 0) return fMoveMin;
  return fMoveMin + double(pixel - fTrackStart) * (fMoveMax - fMoveMin) / room;
}

// ---- smoothing, inertia, elastic ends --------------------------------------------------------------

void TQuickScroller::SetSmoothingTime(int32_t ms) {
  if (ms == fSmoothingTime) return;
  StopSmoothScroll(true);
  fSmoothingTime = ms;
  PrepareSmoother();
}

void TQuickScroller::SetInertiaTime(int32_t ms) {
  if (ms == fInertiaTime) return;
  StopInertia();
  fInertiaTime = ms;
}

void TQuickScroller::PrepareSmoother() {
  const double interval = std::max(1, std::abs(GetAnimTimerInterval()));
  // Converts the time to timer steps, with a SmoothingFactor of 256 meaning unscaled: 200 ms at a
  // 10 ms interval gives 20. The sign of fSmoothingTime is only a mode, hence the absolute value.
  const double t = std::abs(fSmoothingTime) * double(SmoothingFactor) / (interval * 256);
  if (t == fSmootherTime) return;
  fSmootherTime = t;
  SetupSmoother(fSmoothCoefs, skCascade2, t, 0.999);
}

void TQuickScroller::SmoothStep() {
  // Steps the timer fell behind by are made up here, so a glide lasts equally long on a busy
  // machine.
  const int32_t n = std::max(1, AnimTimerPendingSteps());
  const double oldPos = fShownPos, oldPage = fShownPage;
  const bool page = fSmoothingTime < 0;
  for (int32_t i = 0; i < n; ++i) {
    fShownPos = SmoothValue(fSmoothCoefs, fPosSmoother, fPosition);
    if (page) fShownPage = SmoothValue(fSmoothCoefs, fPageSmoother, fSelLength);
  }
  const double eps = ArrivalThreshold();
  const bool arrived = std::fabs(fShownPos - fPosition) <= eps && (!page || std::fabs(fShownPage - fSelLength) <= eps);
  if (arrived) {
    AnimTimerRemove(MakeProc<&TQuickScroller::SmoothStep>(this));
    fSmoothOn = false;
    // Cleared before PlaceKnob so that the knob lands on fPosition itself, not on the nearly
    // arrived value.
    fShownPos = fShownPage = kScrollerNone;
    PlaceKnob();
    // The last glide step lands on the position itself: listeners that follow the shown
    // position hear where it ended.
    if (oldPos != fPosition || (page && oldPage != fSelLength)) Notify();
    return;
  }
  PlaceKnob();
  if (fShownPos != oldPos || fShownPage != oldPage || !page) Notify();
}

// The display jumps to the target. ScrollToEx passes false because it notifies by itself
// afterwards.
void TQuickScroller::StopSmoothScroll(bool notify) {
  if (!fSmoothOn) return;
  AnimTimerRemove(MakeProc<&TQuickScroller::SmoothStep>(this));
  fSmoothOn = false;
  const bool arrived = fShownPos == fPosition && (fShownPage == kScrollerNone || fShownPage == fSelLength);
  fShownPos = fShownPage = kScrollerNone;
  PlaceKnob();
  if (notify && !arrived) Notify();
}

void TQuickScroller::Changed() {
  if (OnRelease) OnRelease(this);
  if (fInertiaTime && FancyAnimationsLevel > 0) {
    if (fHaveSample) {
      const double dt = ScrollerNowMs() - double(fPrevSampleTime);
      double c = dt - 50;
      // Slow releases lose speed faster than linearly.
      if (c > 0) c = ((0.1 * c + 1) * (0.1 * c + 1) - 1) * 10;
      if (dt > 23) fFlingSpeed = (fPosition - fPrevSamplePos) / (c + 50) * std::abs(GetAnimTimerInterval());
      else fFlingSpeed = 0;
    } else {
      fFlingSpeed = 0;
    }
    fHaveSample = false;
    if (std::fabs(fFlingSpeed) > ArrivalThreshold()) {
      fInertiaOn = true;
      AnimTimerAdd(true, MakeProc<&TQuickScroller::InertiaStep>(this));
    } else {
      ElasticReturn();
    }
  } else {
    fHaveSample = false;
    ElasticReturn();
  }
  SnapToPage();
}

void TQuickScroller::InertiaStep() {
  if (!fInertiaOn) return;
  double t = fInertiaTime;
  // Beyond the move range the fling dies out within a shorter time, so the elastic return starts
  // soon.
  if (IsOvershooting()) t = std::min(t, 250.0);
  fFlingSpeed *= AnimDecayFactor(t);
  ScrollTo(sfSmooth | sfInertia, fPosition + fFlingSpeed);
  if (std::fabs(fFlingSpeed) < ArrivalThreshold()) {
    StopInertia();
    SnapToPage();
  }
}

void TQuickScroller::StopInertia() {
  if (!fInertiaOn) return;
  // Cleared before ElasticReturn, whose scroll carries no sfInertia and could otherwise lead back
  // here.
  fInertiaOn = false;
  AnimTimerRemove(MakeProc<&TQuickScroller::InertiaStep>(this));
  fHaveSample = false;
  ElasticReturn();
}

bool TQuickScroller::IsOvershooting() const {
  return (fOptions & nbElastic) && (fPosition < fMoveMin || fPosition > fMoveMax - fSelLength);
}

void TQuickScroller::ElasticReturn() {
  if (!IsOvershooting()) return;
  ScrollTo(sfSmooth, fPosition < fMoveMin ? fMoveMin : fMoveMax - fSelLength);
}

void TQuickScroller::SnapToPage() {
  if (!(fOptions & (nbPages | nbSnapToPage)) || PageSize == 0) return;
  // sfInertia keeps this scroll from stopping a fling that Changed has just started.
  ScrollTo(sfSmooth | sfInertia, PageSize * std::nearbyint(fPosition / PageSize));
}

// ---- layout ----------------------------------------------------------------------------------------

void TQuickScroller::Layout() {
  if (IsLoading() || !HandleAllocated()) return;
  const TRect client = ClientRect();
  const int32_t length = Vertical() ? client.Height() : client.Width();
  const int32_t cross = Vertical() ? client.Width() : client.Height();
  const int32_t lw = LineW();
  // Pages are squares as wide as the bar is thick, and the arrows share the rest: length 200,
  // thickness 16 and 4 pages leave 68 for each arrow.
  if (fOptions & nbPages) {
    fPagePixels = cross;
    fArrowsWidth = std::max(0, (length - PageCount() * fPagePixels) / 2);
  } else if (fOptions & nbArrowsOnly) {
    // The two arrows overlap by one line, so their borders coincide: length 121 with a line of 1
    // gives 61 each.
    fArrowsWidth = (length + lw) / 2;
  }
  fTrackStart = lw;
  const bool arrowsShow = fStartArrow && Enabled() && ((fOptions & nbCanSelect) || length >= 2 * fArrowsWidth - lw);
  if (fStartArrow) {
    fStartArrow->SetVisible(arrowsShow);
    fEndArrow->SetVisible(arrowsShow);
    if (arrowsShow) {
      if (Vertical()) {
        fStartArrow->SetBounds(0, 0, cross, fArrowsWidth);
        fEndArrow->SetBounds(0, length - fArrowsWidth, cross, fArrowsWidth);
      } else {
        fStartArrow->SetBounds(0, 0, fArrowsWidth, cross);
        fEndArrow->SetBounds(length - fArrowsWidth, 0, fArrowsWidth, cross);
      }
      // A borderless knob leaves one line free next to the arrow.
      fTrackStart = fArrowsWidth + (fKnob->BorderStyle() == bsNone ? lw : 0);
    }
  }
  if (fOptions & nbPages) {
    fTrackLength = PageCount() * fPagePixels - (fKnob->BorderStyle() == bsNone ? 2 * lw : 0);
    if (!arrowsShow) fTrackStart = std::max(fArrowsWidth, 0) + (fKnob->BorderStyle() == bsNone ? lw : 0);
  } else {
    fTrackLength = length - 2 * fTrackStart;
  }
  PlaceKnob();
  UpdateKnob();
}

void TQuickScroller::UpdateKnob() {
  const int32_t lw = LineW();
  const float s = ScaleOf();
  const int32_t full = 2 * lw + fTrackLength;
  // The smallest knob is 22 scaled pixels or two thirds of the track, whichever is less, but at
  // least 11: at scale 1 a full length of 30 gives 20, and one of 12 gives 11.
  const int32_t m = std::max(std::min(int32_t(std::nearbyint(22 * s)), int32_t(std::nearbyint(2.0 / 3.0 * full))),
                             int32_t(std::nearbyint(11 * s)));
  if (!(fOptions & nbCanSelect)) {
    int32_t k;
    const double span = fMoveMax - fMoveMin;
    if (fOptions & nbPages) {
      k = fPagePixels;
    } else if (fOptions & nb1To1KnobWidth) {
      // Leaves exactly as many pixels of travel as the move range has units, so one pixel of drag
      // is one unit.
      k = full - int32_t(std::nearbyint(span));
    } else {
      k = int32_t(std::nearbyint(double(full) / (span + 1)));
    }
    if (!(fOptions & nbPages)) {
      if (fOptions & nbShowNumber) {
        int32_t w = 0, h = 0;
        const double big = std::max(std::fabs(fMin), std::fabs(fMax));
        fKnob->QuickFont().MeasureText(std::to_string(int64_t(std::nearbyint(big))), w, h, 0);
        k = std::max(k, int32_t(std::nearbyint((w + 16) * s)));
      } else {
        k = std::max(k, m);
      }
    }
    // The handler sees the computed length and may replace it; the cap to the full track and the
    // snapping still apply after it.
    if (OnSetKnobWidth) OnSetKnobWidth(this, k);
    k = std::min(k, full);
    if ((fOptions & nbSnapKnobWidth) && fStyle == TQuickScrollerStyle::ssDefault) {
      const int32_t unit = std::max(1, int32_t(3 * s));
      k -= k % unit;
    }
    fKnobLength = k;
    fKnobSize = std::max(0, k - 2 * lw);
  } else {
    // With a selectable page the knob's length comes from the page in PlaceKnob, and PosToPixel
    // must map over the whole track.
    fKnobSize = 0;
  }
  fKnob->SetVisible(Enabled() && m < fTrackLength);
  PlaceKnob();
}

void TQuickScroller::PlaceKnob() {
  if (!fKnob) return;
  const int32_t lw = LineW();
  const TRect client = ClientRect();
  const int32_t cross = Vertical() ? client.Width() : client.Height();
  // The knob stays within the track even while the elastic position overshoots.
  const double shown = std::clamp(GetElasticPosition(), fMoveMin, std::max(fMoveMin, fMoveMax));
  int32_t start, length;
  int32_t extra = 0;
  if (fOptions & nbCanSelect) {
    const double page = GetTargetPageSize();
    // Keeps room for a page of at least three lines, so a tiny selection at the far end can still
    // be seen and grabbed.
    start = std::min(PosToPixel(shown), fTrackStart + fTrackLength - 3 * lw);
    length = std::max(PosToPixel(std::min(shown + page, fMoveMax)) - start, 3 * lw) + 2 * lw;
    start -= lw;
    extra = int32_t((InputDeviceType == 2 ? 24 : 2) * ScaleOf());
  } else {
    start = PosToPixel(shown) - lw;
    length = fKnobLength;
  }
  const TRect old = fKnob->BoundsRect();
  if (Vertical()) fKnob->SetBounds(0, start, cross, length);
  else fKnob->SetBounds(start, 0, length, cross);
  fKnobStart = start;
  fKnobLength = length;
  fKnob->SetEdgeReach(Vertical() ? 0 : extra, Vertical() ? extra : 0);
  // Shows the target, so the number does not count along during a glide.
  if (fOptions & nbShowNumber) fKnob->SetCaption(std::to_string(int64_t(std::nearbyint(fPosition))));
  if (old != fKnob->BoundsRect()) {
    // The track parts that end at the knob are drawn again.
    Invalidate();
  }
}

// Answers 1 for the knob's start edge, 2 for its end edge and 0 elsewhere. An edge takes at most a
// third of the knob, leaving a middle to drag: at scale 1 with a mouse, length 12 gives edges of 4
// and length 60 edges of 7.
int32_t TQuickScroller::EdgeZone(int32_t x, int32_t y, TShiftState shift) const {
  if (!(fOptions & nbCanSelect)) return 0;
  const int32_t length = Vertical() ? fKnob->Height() : fKnob->Width();
  const int32_t limit = int32_t(((shift & (ssTouch | ssPen)) ? 24 : 7) * ScaleOf());
  const int32_t e = std::clamp(length / 3, 1, std::max(1, limit));
  const int32_t p = Vertical() ? y : x;
  if (p < e) return 1;
  if (p >= length - e) return 2;
  return 0;
}

void TQuickScroller::ChangeScale(int32_t m, int32_t d) {
  if (d != 0 && m != d) {
    const int32_t lw = LineW();
    // The shared border line is not scaled with the rest: width 17 with a line of 1 at 3/2 becomes
    // 25.
    fArrowsWidth = (fArrowsWidth - lw) * m / d + lw;
  }
  TQuickBorderedControl::ChangeScale(m, d);
  if (d != 0 && m != d && (fOptions & nbArrowsOnly)) {
    // The control stays two arrows wide.
    const int32_t length = 2 * fArrowsWidth - LineW();
    if (Vertical()) SetHeight(length);
    else SetWidth(length);
  }
  Layout();
}

// ---- TNumBar -------------------------------------------------------------------------------------

TNumBar::TNumBar(TComponent* owner) : TQuickScroller(owner) { SetOptions(Options()); }

// Forces whole numbers and no selectable page whatever the caller passes, so the page length stays
// 0.
void TNumBar::SetOptions(TNumBarOptions value) { TQuickScroller::SetOptions((value | nbInteger) & ~nbCanSelect); }

int32_t TNumBar::RoundInt(double v) {
  // Clamped before the cast, as converting an out-of-range double to int32_t is undefined.
  return int32_t(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

}  // namespace kw
