/*
 * Turns mouse drags, touch, gestures, held increment zones, wheel notches and jogging into one
 * integer value, and lets the shown position glide after it. A drag calls BeginTweak first and
 * then TweakBy, which adds movement to fTweakAcc and derives the value from that sum, so fractions
 * of a step are not lost. Results pass through SetValueWrapped to SetValue, which can start
 * SmoothStep on the animation timer. fTweakState keeps the inputs apart: 0 idle, 1 mouse drag, 2
 * or 3 held increment, 10 jog, -1 touch, 100 swallow the next press.
 */
#include "gui/controls/Wheel.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickTimer.h"
#include "gui/base/TouchInput.h"
#include "gui/vcl/WinControl.h"
#include "platform/WinInput.h"

namespace kw {

// Shared by all wheels: MouseMove sums sideways travel in it, and DoGesture keeps the last zoom
// distance there. A new drag or gesture sets it afresh.
double DragSideTravel = 0;

namespace {
constexpr int32_t kTweakIgnorePress = 100;
constexpr int32_t kNone = kNoDefaultValue;

int Sign(int64_t v) { return (v > 0) - (v < 0); }
// The upper bound is raised to lo when the range is inverted, because std::clamp requires ordered
// bounds; the result is then lo.
int64_t ClampToRange(int64_t v, int32_t lo, int32_t hi) { return std::clamp<int64_t>(v, lo, std::max(lo, hi)); }
}  // namespace

// ---- construction ------------------------------------------------------------------------------

TCustomWheel::TCustomWheel(TComponent* owner) : TCustomSelector(owner) {
  SetBounds(Left(), Top(), 29, 29);
  fMax = 65536;  // the scales follow when the range is written
  SetParentColor(true);
  SetNoFlicker(true);
  Touch.InteractiveGestures = igZoom | igRotate | igTwoFingerTap;
  Touch.InteractiveGestureOptions = igoParentPassthrough;
  Touch.TabletOptions = toPressAndHold;
  Touch.ParentTabletOptions = false;
  fOwnCursor = Cursor();
}

TCustomWheel::~TCustomWheel() {
  // A wheel freed in the middle of a drag ends it first, so the cursor comes back.
  if (fPressed && fTweakState > 0) MouseUp(TMouseButton::mbLeft, 0, 0, 0);
  StopRepeatTimerOf(this);
  AnimTimerRemoveObject(this);
}

double TCustomWheel::TrueScale() const {
  const TDispMetrics* m = GetControlDispMetrics(this);
  return m && m->TrueScale > 0 ? m->TrueScale : 1.0;
}

bool TCustomWheel::ValueAxisVertical() const {
  const bool flip = fOptions & wwFlipOrientation;
  return (Orientation == TTrackBarOrientation::trVertical) != flip;
}

void TCustomWheel::SetHotSideX(int32_t v) {
  fHotSideX = v;
  UpdatePaintBounds();
  Invalidate();
}

void TCustomWheel::SetHotSideY(int32_t v) {
  fHotSideY = v;
  UpdatePaintBounds();
  Invalidate();
}

void TCustomWheel::UpdatePaintBounds() {
  TQuickGraphicControl::UpdatePaintBounds();
  TRect r = PaintBounds();
  SetPaintBoundsRect({r.Left - fHotSideX, r.Top - fHotSideY, r.Right + fHotSideX, r.Bottom + fHotSideY});
}

void TCustomWheel::ChangeScale(int32_t m, int32_t d) {
  if (d != 0) {
    fHotSideX = fHotSideX * m / d;
    fHotSideY = fHotSideY * m / d;
  }
  TCustomSelector::ChangeScale(m, d);
}

void TCustomWheel::Dispatch(TMessage& message) {
  // A cursor set from outside becomes the one the increment zones give back.
  if (message.Msg == CM_CURSORCHANGED && !fSettingCursor) fOwnCursor = Cursor();
  TCustomSelector::Dispatch(message);
}

void TCustomWheel::SetOptions(TWheelOptions options) {
  if (options == fOptions) return;
  const bool pauseChanged = (options ^ fOptions) & wwPause;
  fOptions = options;
  if (pauseChanged) SetDefaultValue(fDefaultValue);
  // Writing the unchanged minimum recomputes fDisplayScale, which depends on wwEndless.
  SetRange(0, fMin);
  Invalidate();
}

void TCustomWheel::SetMouseButton(TMouseButton button) {
  fMouseButton = button;
  // Holding Ctrl or the other main button makes a drag fine: TweakBy then leaves out the
  // SlowMotionDiv factor.
  fFineShift = button == TMouseButton::mbLeft ? (ssCtrl | ssRight) : (ssCtrl | ssLeft);
}

void TCustomWheel::Loaded() {
  TCustomSelector::Loaded();
  if (!IsSmallRange()) fOptions |= wwSmoothing;
  UpdateDisplayPos();
}

// ---- value and range ---------------------------------------------------------------------------

void TCustomWheel::SetDefaultValue(int32_t value) {
  TCustomSelector::SetDefaultValue(value);
  if ((fOptions & wwPause) && value != kNoDefaultValue) SetPauses({value});
}

void TCustomWheel::SetRange(int32_t index, int32_t value) {
  TCustomSelector::SetRange(index, value);
  // On an endless wheel the step from maximum back to minimum counts too: 0..127 has 128 steps and
  // a scale of 1/128. The sum is 64-bit because fMax + 1 could overflow.
  const int64_t top = (fOptions & wwEndless) ? int64_t(fMax) + 1 : fMax;
  const int64_t span = top - fMin;
  fDisplayScale = span > 0 ? 1.0 / double(span) : 0.0;
}

void TCustomWheel::SetValue(int32_t value, bool notify) {
  value = int32_t(ClampToRange(value, fMin, fMax));
  if (value == fValue) {
    UpdateDisplayPos();
    return;
  }
  fValue = value;
  UpdateDisplayPos();
  if (notify && OnChange) OnChange(this);
}

void TCustomWheel::SetValueWrapped(bool notify, bool smooth, int64_t value) {
  if (fOptions & wwEndless) {
    const int64_t r = int64_t(fMax) - fMin + 1;
    if (r > 0) {
      // With a range of 0..127, 130 becomes 2 and -1 becomes 127; the correction is needed because
      // the remainder keeps the sign of the dividend.
      int64_t n = (value - fMin) % r;
      if (n < 0) n += r;
      value = fMin + n;
    }
  }
  const int32_t v = int32_t(ClampToRange(value, fMin, fMax));
  if (smooth) {
    SetValue(v, notify);
    return;
  }
  const TWheelOptions kept = fOptions;
  fOptions &= ~wwSmoothing;
  SetValue(v, notify);
  // Just the smoothing bit is put back, so other options changed by an OnChange handler survive.
  fOptions = (fOptions & ~wwSmoothing) | (kept & wwSmoothing);
}

void TCustomWheel::SetPauses(const std::vector<int32_t>& values) {
  // The values must be in ascending order: TweakBy and JumpToPause walk them and stop at the first
  // match.
  fPauses = values;
  Invalidate();
}

bool TCustomWheel::IsOnPause() const { return std::find(fPauses.begin(), fPauses.end(), fValue) != fPauses.end(); }

void TCustomWheel::SetMoveSpeedForLength(float factor, float length) {
  // A zero, negative or non-finite length has no sensible speed: the old one stays.
  if (!(length > 0) || !std::isfinite(length) || !std::isfinite(factor)) return;
  // Makes a normal drag over length cover factor times the range. With scale 1, range 1000, factor
  // 1 and length 200 the speed is 80, and TweakBy turns 200 units into 200 * 80 / 16 = 1000 steps.
  const double speed = std::nearbyint(TrueScale() * 16.0 * (double(fMax) - fMin) * factor / length);
  if (!std::isfinite(speed) || speed < -2147483648.0 || speed > 2147483647.0) return;
  MoveSpeed = int32_t(speed);
}

// ---- display position, smoothing and highlight --------------------------------------------------

void TCustomWheel::SetDisplayPos(double pos) {
  fDisplayPos = pos;
  WheelChanged();
}

void TCustomWheel::WheelChanged() { Invalidate(); }

void TCustomWheel::UpdateDisplayPos() {
  const double target = DisplayTarget();
  if (fDisplayPos == target) return;
  if (!(fOptions & wwSmoothing) || SmoothingFactor <= 0 || ControlNotShowing(this)) {
    SetDisplayPos(target);
    return;
  }
  AnimTimerAdd(false, MakeProc<&TCustomWheel::SmoothStep>(this));
}

void TCustomWheel::FinishSmoothing() {
  if (AnimTimerRemove(MakeProc<&TCustomWheel::SmoothStep>(this))) SetDisplayPos(DisplayTarget());
}

void TCustomWheel::SmoothStep() {
  const int32_t steps = std::max(1, AnimTimerPendingSteps());
  for (int32_t i = 0; i < steps; ++i) {
    double d = DisplayTarget() - fDisplayPos;
    // From 0.05 to 0.95 the difference 0.9 becomes -0.1, so the position runs backwards through 0.
    if (fOptions & wwEndless) d -= std::nearbyint(d);  // the short way round
    // Each step covers a share of what is left and would never quite arrive, so a small rest is
    // closed in one jump.
    if (std::fabs(d) < 0.0005) {
      FinishSmoothing();
      return;
    }
    double pos = fDisplayPos + d * SmoothingCoefficient;
    if (fOptions & wwEndless) pos = pos + 1 - std::floor(pos + 1);
    else pos = std::clamp(pos, 0.0, 1.0);
    SetDisplayPos(pos);
  }
}

void TCustomWheel::SetPressed(bool pressed) {
  if (pressed == fPressed) return;
  fPressed = pressed;
  if (FXWhen == TFXWhen::FX_OnDemand) return;
  if (FXWhen == TFXWhen::FX_OnPress || FXBlink != TFXBlink::FX_NoBlink) SetHighlight(pressed);
}

// Sets the direction; HighlightStep moves the level. The timer starts even when the level jumps,
// since the step also repaints and handles blinking.
void TCustomWheel::SetHighlight(bool on) {
  if (on && (fOptions & wwShowDisabled)) return;
  if (on == fHighlightOn) return;
  fHighlightOn = on;
  if (FancyAnimationsLevel <= 0) fHighlightLevel = on ? 1.f : 0.f;
  AnimTimerAdd(true, MakeProc<&TCustomWheel::HighlightStep>(this));
}

void TCustomWheel::HighlightStep() {
  const TObjectProc self = MakeProc<&TCustomWheel::HighlightStep>(this);
  if (fHighlightOn) {
    fHighlightLevel = float((fHighlightLevel - 1) * AnimDecayFactor(300) + 1);
    if (fHighlightLevel >= 0.984375f) {
      // A single flash, or a blink that is not held down, turns round here before full brightness;
      // a steady highlight goes on to 1 and stops the timer. With a decay factor of 0.5 the level
      // runs 0, 0.5, 0.75, 0.875.
      if ((FXBlink != TFXBlink::FX_NoBlink && (!fPressed || FXWhen == TFXWhen::FX_OnDemand)) || FlashOnce) {
        fHighlightOn = false;
        FlashOnce = false;
      } else if (fHighlightLevel >= 0.99951171875f) {
        fHighlightLevel = 1;
        AnimTimerRemove(self);
      }
    }
  } else {
    fHighlightLevel = float(fHighlightLevel * AnimDecayFactor(900));
    if (fHighlightLevel <= 0.015625f) {
      // Near the bottom a hover blink rises again while the mouse is over the wheel, and so does
      // the highlight of a held wheel; otherwise the level fades to 0 and the timer ends.
      const bool again = HighlightAllowed() &&
                         ((FXBlink == TFXBlink::FX_BlinkOnOver && fMouseInside) || (fPressed && FXWhen != TFXWhen::FX_OnDemand));
      if (again) {
        fHighlightOn = true;
      } else if (fHighlightLevel <= 0.00048828125f) {
        fHighlightLevel = 0;
        AnimTimerRemove(self);
      }
    }
  }
  WheelChanged();
}

// ---- drag ----------------------------------------------------------------------------------------

void TCustomWheel::BeginTweak() {
  fStartValue = fValue;
  fTweakAcc = TweakUnits(fValue);
  fOnPauseAtStart = false;
  if (fFreeTweak) return;
  const double start = TweakUnits(fStartValue);
  for (int32_t p : fPauses) {
    const double h = TweakUnits(p);
    if (h <= start) {
      // Each pause is a dead stretch of PauseWidth in the accumulator, so the ones at or below the
      // start are added in advance and TweakBy takes them off again. With a pause at 1000 and a
      // width of 100, a start at 1500 gives 1600, and TweakBy gets back to 1500.
      fTweakAcc += PauseWidth();
      if (h == start) fOnPauseAtStart = true;
    }
  }
}

void TCustomWheel::TweakBy(TShiftState shift, double delta) {
  if (delta == 0) return;
  double b = delta * MoveSpeed;
  if (!(shift & fFineShift)) b *= SlowMotionDiv;
  fTweakAcc += b;
  const double pw = PauseWidth();
  if (fOptions & wwEndless) {
    double period = (double(fMax) - fMin + 1) * SlowMotionDiv * 16.0;
    if (!fFreeTweak) period += pw * double(fPauses.size());
    if (period > 0) fTweakAcc -= std::floor(fTweakAcc / period) * period;
  }
  // BeginTweak left the sum at the far edge of the dead stretch, 1100 in its example. Moving up
  // leaves at once; moving down by 5 needs the width removed too, giving 995 instead of sticking
  // at 1000.
  if (fOnPauseAtStart) {
    if (b < 0) fTweakAcc -= pw;  // a drag that starts on a pause leaves it at once either way
    fOnPauseAtStart = false;
  }
  double c = fTweakAcc;
  if (!fFreeTweak) {
    for (int32_t p : fPauses) {
      const double h = TweakUnits(p);
      // Inside a dead stretch the value sticks to the pause: sums from 1000 up to 1100 read as
      // 1000. Beyond it the width is taken off, so the next pause is compared without it.
      if (c < h + pw) {
        if (c >= h) c = h;
        break;
      }
      c -= pw;
    }
  }
  const double steps = std::nearbyint(c / (double(SlowMotionDiv) * 16.0));
  // The clamp keeps the conversion to int64_t defined. The sum itself is not limited at the ends
  // of a plain range, so a drag that overshot has to travel back before the value moves.
  const int64_t n = int64_t(fMin) + int64_t(std::clamp(steps, -8589934592.0, 8589934592.0));
  SetValueWrapped(true, (shift & ssTouch) || (fOptions & wwTweakSmoothing), n);
  if (fOptions & wwDelayedChange) SetRepeatTimer(60, MakeNotify<&TCustomWheel::DelayedRelease>(this));
}

void TCustomWheel::DelayedRelease(TObject*) {
  // Stopped on its first tick, so it reports once; TweakBy sets the timer again with each
  // movement.
  StopRepeatTimer(MakeNotify<&TCustomWheel::DelayedRelease>(this));
  if (OnRelease) OnRelease(this);
}

// In the answer, 1 means the value was filled in and 2 lets MouseDown go on into a drag; 0 here
// means that no point stands for a value.
int32_t TCustomWheel::ValueAtPoint(int32_t, int32_t, int32_t&) { return 0; }

void TCustomWheel::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomSelector::MouseDown(button, shift, x, y);
  if (fTweakState != 0 || (button == TMouseButton::mbRight && PopupMenu())) {
    // SuppressNextPress is used up by this press; any other busy state is left alone because
    // something else is driving the wheel.
    if (fTweakState == kTweakIgnorePress) fTweakState = 0;
    return;
  }
  const bool pseudo = button == TMouseButton::mbDecrement || button == TMouseButton::mbIncrement;
  if (button == TMouseButton::mbMiddle || (shift & ssAlt) ||
      (button == TMouseButton::mbLeft && (shift & ssDouble) && (shift & ssTouch))) {
    if (fDefaultValue != kNone || button == TMouseButton::mbMiddle) {
      ResetToDefault();
      MouseUp(button, shift, x, y);
      ReleaseMouseCaptureControl(this);
      return;
    }
  }
  fFreeTweak = shift & (ssShift | ssCtrl);
  const bool rightCtrl = GetKeyState(VK_RCONTROL) < 0;
  if (button == TMouseButton::mbRight || ((shift & ssCtrl) && (fIncSteps != 0 || rightCtrl))) {
    int32_t v = 0;
    const int32_t answer = ValueAtPoint(x, y, v);
    if (answer & 1) {
      SetValue(v, true);
      MouseMove(0, x, y);
      fFreeTweak = false;
      if (OnRelease) OnRelease(this);
      if (!(answer & 2)) return;
      // The right button or Ctrl that brought the press here would otherwise make the drag fine;
      // MouseUp restores the mask through SetMouseButton.
      fFineShift = 0;
      fIncSteps = 0;
    }
  }
  if (button != TMouseButton::mbLeft && !pseudo) SetMouseCaptureControl(this);
  if (fFreeTweak && GetPauseMarkState() > 0) Invalidate();
  SetPressed(true);
  DragSideTravel = 0;
  if (pseudo) {
    fIncSteps = button == TMouseButton::mbDecrement ? -1 : 1;
    // Shift adds 32 scaled units, which AccelerateRepeat turns into half the interval: at scale 1,
    // 33 steps give a factor of 2^(-32/32).
    if (shift & ssShift) fIncSteps += Sign(fIncSteps) * int32_t(std::nearbyint(32 * TrueScale()));
    fTweakState = 1;
  } else if ((shift & ssShift) || ((shift & ssTouch) && (Touch.TabletOptions & toPressAndHold))) {
    fIncSteps = 0;
  }
  TPoint screen = ClientToScreen({x, y});
  HWND wnd = Parent() ? Parent()->Handle() : 0;
  if (fIncSteps != 0) {
    fFreeTweak = true;
    fTweakState += 2;
    // Without csDoubleClicks a quick second click arrives as an ordinary press, so fast clicking
    // steps each time.
    ControlStyle &= ~csDoubleClicks;
    if (pseudo) BeginMouseLock(wnd, screen, shift);
    else UpdateIncCursor();
    // The first step happens now; index 1 gives the wait before the second, and index 0 the later
    // ones.
    int32_t interval = GetRepeatTiming(1);
    AccelerateRepeat(interval);
    SetRepeatTimer(interval, MakeNotify<&TCustomWheel::RepeatTick>(this));
  } else {
    if (!BeginMouseLock(wnd, screen, shift)) return;
    if (fOptions & wwFixedMoveSpeed) MouseLockScale = 1;
    fTweakState = 1;
    ControlStyle |= csDoubleClicks;
    BeginTweak();
    if (LinkedWheel) LinkedWheel->BeginTweak();
  }
  if (FXWhen == TFXWhen::FX_OnOver) SetHighlight(true);
}

void TCustomWheel::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (fTweakState == 1 && MouseLockOrigin.X != kMouseLockInactive) {
    UpdateMouseLockDelta();
    const double s = TrueScale();
    const double h = -MouseLockDeltaX / s;
    const double v = MouseLockDeltaY / s;
    const bool vertical = ValueAxisVertical();
    double primary = vertical ? v : h;
    const double secondary = vertical ? h : v;
    if ((MouseLockShift & (ssTouch | ssPen)) && !LinkedWheel) {
      DragSideTravel += secondary;
      // Drifting sideways makes a pen or touch drag finer, with the first 12 units free: 112 units
      // of drift halve the movement. A linked wheel uses that axis itself, so this is then off.
      const double e = std::fabs(DragSideTravel / std::max(1, MouseLockScale)) - 12;
      if (e > 0) primary *= std::pow(2.0, -e / 100);
    }
    TweakBy(shift, primary);
    if (LinkedWheel) LinkedWheel->TweakBy(shift, secondary);
  } else if (fTweakState == 0 || fTweakState == 2) {
    // Recomputed while held in state 2, so moving the pointer changes the speed; state 3, from the
    // increment and decrement buttons, keeps its steps.
    fIncSteps = IncZoneAt(ValueAxisVertical() ? y : x);
    UpdateIncCursor();
  }
  TCustomSelector::MouseMove(shift, x, y);
}

void TCustomWheel::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (fTweakState > 0 && fTweakState != kTweakIgnorePress) {
    EndMouseLock();
    if (fTweakState > 1 && fTweakState < 10) {
      fIncSteps = 0;
      UpdateIncCursor();
      StopRepeatTimer(MakeNotify<&TCustomWheel::RepeatTick>(this));
    }
    if (fOptions & wwDelayedChange) StopRepeatTimer(MakeNotify<&TCustomWheel::DelayedRelease>(this));
    // Runs before SetPressed and the reset of fTweakState, so a handler still sees the wheel as
    // held. Held increments report even if the value came back to its start.
    if ((fTweakState > 1 || (fOptions & wwNeedRelease) || fValue != fStartValue) && OnRelease) OnRelease(this);
    SetPressed(false);
    fTweakState = 0;
    if (fFreeTweak && GetPauseMarkState() > 0) Invalidate();
    fFreeTweak = false;
    SetMouseButton(fMouseButton);
    if (FXWhen == TFXWhen::FX_OnOver && ((shift & ssTouch) || !fMouseInside)) SetHighlight(false);
    ReleaseMouseCaptureControl(this);
  }
  TCustomSelector::MouseUp(button, shift, x, y);
}

// ---- increment zones and repeat -------------------------------------------------------------------

int32_t TCustomWheel::IncZoneAt(int32_t coordinate) {
  fStartValue = kNone;
  if (!(fOptions & wwIncMode) || !ValueAxisVertical()) return 0;
  const TDispMetrics* m = GetControlDispMetrics(this);
  const double gui = m && m->Scale > 0 ? m->Scale : 1.0;
  const int32_t four = int32_t(std::floor(4 * gui));
  const TRect b = PaintBounds();
  const int32_t h = b.Bottom - b.Top;
  const int32_t z = std::max(h / 3, four);
  const int32_t l = std::max(h / 8, four);
  // Once pressed, a zone gives at least one step; idle, its inner part gives none. For a height of
  // 60 with the top at 0 and scale 1, z is 20 and l is 7: y = 2 gives 5, and y = 15 gives 0 idle
  // or 1 pressed.
  const int32_t least = fTweakState != 0 ? 1 : 0;
  if (coordinate < b.Top + z) return std::max(least, int32_t(std::nearbyint((b.Top + l - coordinate) / gui)));
  if (coordinate > b.Bottom - 1 - z) return std::min(-least, int32_t(std::nearbyint((b.Bottom - 1 - l - coordinate) / gui)));
  return 0;
}

void TCustomWheel::UpdateIncCursor() {
  TCursor c = fOwnCursor;
  if (fIncSteps != 0) {
    const bool horizontal = Orientation == TTrackBarOrientation::trHorizontal;
    if (fIncSteps < 0) c = horizontal ? crIncLeft : crIncDown;
    else c = horizontal ? crIncRight : crIncUp;
  }
  if (c == Cursor()) return;
  fSettingCursor = true;
  SetCursor(c);
  fSettingCursor = false;
}

int32_t TCustomWheel::GetRepeatTiming(int32_t index) {
  if (IsSmallRange()) return index == 0 ? 60 : 240;
  return 30;
}

void TCustomWheel::AccelerateRepeat(int32_t& interval) {
  if (fIncSteps == 0) return;
  const int32_t d = std::abs(fIncSteps);
  int64_t m = Sign(fIncSteps);
  if (d > 1) {
    double t = std::max(1.0, interval * std::pow(2.0, (1.0 - d) / (32 * TrueScale())));
    // Intervals below 6 are doubled together with the step, which keeps the overall speed. At
    // scale 1 and interval 30, 129 steps start at 1.875, which becomes 7.5 with m = 4, and the
    // interval rounds to 8.
    while (t < 6) {
      t *= 2;
      m *= 2;
    }
    interval = int32_t(std::nearbyint(t));
  }
  const int64_t step = std::max<int64_t>(1, (std::abs(m) * MoveSpeed) / 16) * Sign(m);
  int64_t n = int64_t(fValue) + step;
  if (fStartValue != kNone) {
    // A step across the starting value lands on it: start 100, value 98 and step 5 give 100, not
    // 103. IncZoneAt clears the start, which turns this off.
    const int a = Sign(int64_t(fValue) - fStartValue), b = Sign(n - fStartValue);
    if (a * b < 0 || (a == 0 && b == 0)) n = fStartValue;
  }
  const bool smooth = fOptions & wwTweakSmoothing;
  SetValueWrapped(true, smooth, n);
  if (!smooth) FinishSmoothing();
}

void TCustomWheel::RepeatTick(TObject*) {
  int32_t interval = GetRepeatTiming(0);
  AccelerateRepeat(interval);
  // Looked up after the step, since an OnChange handler may have ended the repeat in the meantime.
  if (TQuickTimer* t = RepeatTimerInstance()) t->SetInterval(interval);
}

// ---- wheel, pauses and jog ----------------------------------------------------------------------

bool TCustomWheel::DoMouseWheel(TShiftState shift, int32_t delta, TPoint) {
  if (fTweakState != 0 || MouseCaptureControl() || GetCaptureControl()) return true;
  int32_t d = delta > 0 ? 1 : -1;
  if (Orientation == TTrackBarOrientation::trHorizontal) d = -d;
  if (shift & ssAlt) {
    JumpToPause(d);
  } else {
    int32_t steps = d * 8;
    if (shift & ssCtrl) steps /= 2;
    else if (shift & ssShift) steps *= 2;
    WheelStep(steps);
  }
  if (OnRelease) OnRelease(this);
  return true;
}

void TCustomWheel::WheelStep(int32_t steps) {
  // A notch is 8 steps: a set notch increment stands apart from the drag speed.
  const int64_t c = NotchSixteenths > 0 ? int64_t(NotchSixteenths) * std::abs(int64_t(steps)) / 8
                                        : int64_t(MoveSpeed) * std::abs(int64_t(steps));
  const int64_t v = fValue;
  // A nonzero call aims at least one value away. MoveSpeed 16 with 8 steps gives 128 / 16 = 8,
  // while NotchSixteenths 16 gives 1.
  int64_t n = v + Sign(steps) * std::max<int64_t>(1, c / 16);
  for (int32_t p : fPauses) {
    // The nearest crossed pause stops the step; one that starts on a pause leaves it.
    const bool crosses = (v - p) * (n - p) < 0 || (n == p && v != p);
    if (crosses && std::abs(p - v) < std::abs(n - v)) n = p;
  }
  SetValueWrapped(true, true, n);
}

void TCustomWheel::JumpToPause(int32_t direction) {
  const bool endless = fOptions & wwEndless;
  // Without pauses an endless wheel has nowhere to jump to.
  if (endless && fPauses.empty()) return;
  int64_t target;
  if (direction > 0) {
    auto it = std::find_if(fPauses.begin(), fPauses.end(), [&](int32_t p) { return p > fValue; });
    // Past the last pause an endless wheel goes round to the first, and a plain one goes to its
    // end.
    target = it != fPauses.end() ? *it : endless ? fPauses.front() : fMax;
  } else {
    auto it = std::find_if(fPauses.rbegin(), fPauses.rend(), [&](int32_t p) { return p < fValue; });
    target = it != fPauses.rend() ? *it : endless ? fPauses.back() : fMin;
  }
  SetValueWrapped(true, true, target);
}

void TCustomWheel::StartJog(int32_t speed) {
  fJogSpeed = speed;
  if (fTweakState != 0 && fTweakState != 10) return;
  fTweakState = 10;
  SetRepeatTimer(60, MakeNotify<&TCustomWheel::JogTick>(this));
}

void TCustomWheel::JogTick(TObject*) {
  const int32_t old = fValue;
  // Integer division: speeds below 4 in size do not move the wheel. Going through WheelStep makes
  // the jog stop at pauses as notches do.
  WheelStep(fJogSpeed / 4);
  if (fValue != old && (fOptions & wwDelayedChange) && OnRelease) OnRelease(this);
}

void TCustomWheel::StopJog(int32_t speed) {
  // A stop naming another speed is ignored, so ending an earlier jog does not cut off a newer one;
  // kNone stops any.
  if (speed != kNone && speed != fJogSpeed) return;
  StopRepeatTimer(MakeNotify<&TCustomWheel::JogTick>(this));
  fTweakState = 0;
}

void TCustomWheel::SuppressNextPress() { fTweakState = kTweakIgnorePress; }

// ---- touch ----------------------------------------------------------------------------------------

void TCustomWheel::DoTouch(int32_t count) {
  TCustomSelector::DoTouch(count);
  if (!TouchEngine || count < 1) return;
  TTouchContact* c = TouchEngine->GetTouchContact(0);
  if (!c || !TouchContactWatched(*c)) return;
  if (TouchContactIsDown(*c)) {
    if (fTweakState == 0) {
      if ((KeyboardShiftState() & ssAlt) && fDefaultValue != kNone) {
        ResetToDefault();
      } else {
        TouchContactResetStart(*c);
        SetPressed(true);
        // Negative so that MouseUp, which acts on positive states, leaves the touch drag alone,
        // while MouseDown and DoMouseWheel see the wheel as busy.
        fTweakState = -1;
        BeginTweak();
        if (LinkedWheel) LinkedWheel->BeginTweak();
        fTouchLastX = c->X, fTouchLastY = c->Y;
      }
    }
    if (FXWhen == TFXWhen::FX_OnOver) SetHighlight(true);
  } else if (TouchContactIsUp(*c)) {
    if (fTweakState == -1) {
      if ((fValue != fStartValue || (fOptions & wwNeedRelease)) && OnRelease) OnRelease(this);
      SetPressed(false);
      fTweakState = 0;
    }
    if (FXWhen == TFXWhen::FX_OnOver) SetHighlight(false);
  } else if (fTweakState == -1) {
    const double s = TrueScale();
    const double v = (fTouchLastY - c->Y) * 2 / s, h = (c->X - fTouchLastX) * 2 / s;
    fTouchLastX = c->X, fTouchLastY = c->Y;
    const bool vertical = ValueAxisVertical();
    double primary = vertical ? v : h;
    const double secondary = vertical ? h : v;
    float dx = 0, dy = 0;
    // Sideways travel beyond 12 units makes the drag finer, halving it every 200.
    if (!LinkedWheel && TouchContactOffset(*c, dx, dy) && std::fabs(dx) > 12)
      primary *= std::pow(2.0, -(std::fabs(dx) - 12) / 200);
    TweakBy(ssTouch, primary);
    if (LinkedWheel) LinkedWheel->TweakBy(ssTouch, secondary);
  }
}

void TCustomWheel::DoGesture(const TGestureEventInfo& info, bool& handled) {
  TCustomSelector::DoGesture(info, handled);
  // Only the gestures the touch settings ask for; the others go on to the parent window.
  const uint32_t taken = Touch.InteractiveGestures;
  if ((info.GestureID == GID_TWOFINGERTAP && !(taken & igTwoFingerTap)) ||
      (info.GestureID == GID_ZOOM && !(taken & igZoom)) || (info.GestureID == GID_ROTATE && !(taken & igRotate)))
    return;
  if (info.GestureID == GID_TWOFINGERTAP) {
    ResetToDefault();
    handled = true;
    return;
  }
  if (info.GestureID != GID_ZOOM && info.GestureID != GID_ROTATE) return;
  handled = true;
  // A rotation comes packed in the argument's low 16 bits: 0..65535 spans -2 pi..2 pi.
  const double angle = double(uint16_t(info.Distance)) / 65535.0 * 4 * std::numbers::pi - 2 * std::numbers::pi;
  if (info.Flags & GF_BEGIN) {
    SetPressed(true);
    BeginTweak();
    DragSideTravel = info.GestureID == GID_ZOOM ? double(info.Distance) : 0;
    fGestureAngle = angle;
  } else if (info.GestureID == GID_ZOOM) {
    // DragSideTravel holds the previous distance here, so growing from 100 to 120 adds 10 drag
    // units.
    TweakBy(0, (info.Distance - DragSideTravel) * 0.5);
    DragSideTravel = info.Distance;
  } else {
    // A quarter turn, about 1.571 radians, makes about 100 drag units.
    TweakBy(0, (fGestureAngle - angle) * 64);
    fGestureAngle = angle;
  }
  if (info.Flags & GF_END) {
    if ((fValue != fStartValue || (fOptions & wwNeedRelease)) && OnRelease) OnRelease(this);
    SetPressed(false);
  }
}

// ---- mouse over ---------------------------------------------------------------------------------

void TCustomWheel::DoMouseEnter() {
  TCustomSelector::DoMouseEnter();
  fMouseInside = Enabled();
  if (FXWhen == TFXWhen::FX_OnOver) {
    TControl* holder = GetCaptureControl();
    // No highlight while an unrelated control holds the capture, as when its drag passes over this
    // wheel.
    if (!holder || holder == Parent() || holder == this) SetHighlight(fMouseInside);
  }
}

void TCustomWheel::DoMouseLeave() {
  TCustomSelector::DoMouseLeave();
  fMouseInside = false;
  if (FXWhen == TFXWhen::FX_OnOver) {
    Invalidate();
    // A drag that has left the wheel keeps the highlight; MouseUp then takes it off.
    SetHighlight(fPressed);
  }
  if (fTweakState == 0 && fIncSteps != 0) {
    fIncSteps = 0;
    UpdateIncCursor();
  }
}

}  // namespace kw
