/*
 * Signals that the program is busy, by swapping the cursor or by a ring of dots that follows it.
 * SyncWaitCursorLevel stores the wanted level atomically, and ApplyWaitLevel turns the difference
 * into single begins and ends on the GUI thread. The outermost begin saves the cursor and may
 * start the animation; the matching last end takes back both. Once started, the form follows the
 * pointer in PaintThreaded and draws its dots in Render.
 */
#include "gui/base/WaitAnimForm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/ColorTools.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "platform/HandOff.h"
#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

TWaitAnimForm* gWaitAnim = nullptr;
int gWaitLockFd = -1;
const char* const kWaitLockName = "waiting-cursor-animation.lock";

int32_t gWaitCursorCount = 0;
bool gWaitCursorShown = false, gWaitAnimStarted = false;
HCURSOR gSavedCursor = 0;
std::atomic<int32_t> gWaitTargetLevel{0};
// Levels entered through ApplyWaitLevel, counted apart from gWaitCursorCount so that direct calls
// of WaitCursorBegin and WaitCursorEnd stay balanced.
int32_t gWaitAppliedLevel = 0;
HWND gWaitRelay = 0;
constexpr uint32_t kWaitLevelChanged = WM_USER + 51;

// Keeps the sign: -2/3 stays -2/3 instead of becoming 1/3. The sine and cosine in Render give the
// same for both.
double WaitFrac(double x) { return x - std::trunc(x); }

float WaitScale() { return MainDispMetrics ? MainDispMetrics->Scale : 1.0f; }

// Whether the system shows the cursor now: its show counter, read without changing it.
bool CursorShowing() {
  // ShowCursor returns the count after its change, so the earlier one is one less: 0 (showing)
  // comes back as 1, -1 (hidden) as 0.
  const int32_t count = ShowCursor(true);
  ShowCursor(false);
  return count - 1 >= 0 && GetCursor() != 0;
}

void ApplyWaitLevel() {
  // A negative target counts as 0. Going from 1 to 3 makes two begins; a second message for the
  // same level finds nothing left to do.
  const int32_t level = std::max(0, gWaitTargetLevel.load());
  while (gWaitAppliedLevel < level) {
    WaitCursorBegin();
    ++gWaitAppliedLevel;
  }
  while (gWaitAppliedLevel > level) {
    WaitCursorEnd();
    --gWaitAppliedLevel;
  }
}

intptr_t WaitRelayProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kWaitLevelChanged) {
    ApplyWaitLevel();
    return 0;
  }
  return DefWindowProc(wnd, message, wParam, lParam);
}

}  // namespace

bool IsOwnProcessForeground() { return GetForegroundWindow() != 0; }

// ---- the animation -------------------------------------------------------------------------------

TWaitAnimForm::TWaitAnimForm(TComponent* owner) : TThreadedLayeredControl(owner) {
  Options = lloAppOwned;
  SetThreaded(true);
}

// Stopped here, not later in the base, because the thread calls overrides that use this class's
// fields.
TWaitAnimForm::~TWaitAnimForm() { StopThread(); }

void TWaitAnimForm::ShowAt() {
  const float scale = WaitScale();
  const int32_t size = RoundDownSingle(33 * scale) | 1;  // odd, so the dots circle a pixel centre
  DotRadius = 2.2f * scale;
  TPoint p;
  GetCursorPos(p);
  // The square lies mostly above and right of the hot spot: at size 33 and pointer (100, 100) it
  // starts at (92, 69).
  const int32_t left = p.X - int32_t(std::nearbyint(0.25 * size)), top = p.Y - int32_t(std::nearbyint(0.95 * size));
  fRect = {left, top, left + size, top + size};
  TThreadedLayeredControl::ShowAt();
}

void TWaitAnimForm::PaintThreaded() {
  // Only while one of the program's windows is active; the dots fade in again when it is.
  if (FrameCounter++ % 16 == 0) {
    const int32_t alpha = IsOwnProcessForeground() ? 255 : 0;
    // Restarting the clock on the change from hidden to visible makes Render's fade begin at 0
    // again.
    if (alpha && !Alpha) ResetClock();
    Alpha = alpha;
  }
  TPoint p;
  GetCursorPos(p);
  const int32_t size = fRect.Width();
  const int32_t left = p.X - int32_t(std::nearbyint(0.25 * size)), top = p.Y - int32_t(std::nearbyint(0.95 * size));
  SetBounds({left, top, left + size, top + size}, true);
}

void TWaitAnimForm::Render() {
  if (!fBitmap) return;
  TDIB& b = *fBitmap;
  const double t = Elapsed();
  const double c = std::clamp(t, 0.0, 500.0);
  // One turn takes about 891 units of Elapsed(); the swelling in g runs at a quarter of that
  // speed.
  const double d = t * 0.001121997 - 2.0 / 3.0;
  const double e = WaitFrac(d);
  const double g = (std::sin(WaitFrac(d * 0.25) * 2 * std::numbers::pi) + 1) * 0.5;
  b.ResetClipRect();
  b.FillRect(b.GetBoundsRect(), 0, 256);
  const uint32_t colour = SwapRBOpaque(HSLToColor(float(WaitFrac(GetTickCount() / 10000.0)), 0.7f, 1.0f));
  const double u = (b.GetWidth() - 1) * 0.5;
  const double m = (0.25 * g + 0.75) * (u - DotRadius + 0.5);
  // At g = 1 the dots stand 60 degrees apart, a full ring; at g = 0 only 9 degrees, a short tail
  // behind dot 0.
  const double o = (0.85 * g + 0.15) * 2 * std::numbers::pi / 6;
  // Fades and shrinks the tail as it bunches: at g = 0 the last dot has 1/6 of the opacity, at g =
  // 1 all are equal.
  const double s = (1 - g) / 6;
  for (int32_t i = 0; i < 6; ++i) {
    const double a = i * o - e * 2 * std::numbers::pi;
    b.FillDiscAA(colour, float(u + m * std::cos(a)), float(u + m * std::sin(a)), 0,
                 float((1 - i * s / 3) * DotRadius + 0.5), float((1 - i * s) * c * 0.002));
  }
}

TWaitAnimForm* CurrentWaitAnimation() { return gWaitAnim; }

void BeginWaitAnimation() {
  if (gWaitAnim) {
    ++gWaitAnim->Nesting;
    return;
  }
  if (gWaitLockFd < 0) gWaitLockFd = TryUserLock(kWaitLockName);
  if (gWaitLockFd < 0) return;  // another program shows its waiting animation
  gWaitAnim = new TWaitAnimForm(nullptr);
  gWaitAnim->Start();
}

void EndWaitAnimation() {
  if (!gWaitAnim) return;
  // Nesting is 0 after the first begin, so two begins need two ends: 1 to 0 stays, 0 to -1
  // deletes.
  if (--gWaitAnim->Nesting >= 0) return;
  delete gWaitAnim;
  gWaitAnim = nullptr;
  ReleaseUserLock(gWaitLockFd);
}

// ---- the wait cursor -----------------------------------------------------------------------------

void WaitCursorBegin() {
  if (gWaitCursorCount == 0 && CursorShowing()) {
    gSavedCursor = GetCursor();
    gWaitCursorShown = true;
    if (FancyAnimationsLevel < 3) {
      SetCursor(GetScreenCursor(213));
    } else {
      SetCursor(0);
      BeginWaitAnimation();
      // Remembered because FancyAnimationsLevel may change before the end, which must undo the
      // branch taken here.
      gWaitAnimStarted = true;
    }
  }
  ++gWaitCursorCount;
}

void WaitCursorEnd() {
  if (gWaitCursorCount <= 0) return;
  if (--gWaitCursorCount > 0 || !gWaitCursorShown) return;
  // Only what the outermost begin changed is undone.
  if (gWaitAnimStarted) EndWaitAnimation();
  gWaitAnimStarted = gWaitCursorShown = false;
  SetCursor(gSavedCursor);
}

int32_t WaitCursorNesting() { return gWaitCursorCount; }

void SyncWaitCursorLevel(int32_t level) {
  gWaitTargetLevel.store(level);
  if (!IsGUIThread()) {
    // The level is stored before posting, so the handler reads this value or a newer one. Without
    // a relay it waits for the next call on the GUI thread.
    if (gWaitRelay) PostMessage(gWaitRelay, kWaitLevelChanged, 0, 0);
    return;
  }
  if (!gWaitRelay) {
    TWndClass wc;
    wc.ClassName = "TWaitCursorRelay";
    wc.Proc = WaitRelayProc;
    RegisterClass(wc);
    gWaitRelay = CreateWindowEx(0, wc.ClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
  }
  ApplyWaitLevel();
}

}  // namespace kw
