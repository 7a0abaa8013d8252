/*
 * Brings the ticks of one shared timer to the GUI thread. The timer calls PostTick on its own
 * thread, PostTick posts WM_TIMER to a message-only window, and the window's procedure runs the
 * steps. AcquireAnimTimer sets this up on demand, and the window handle is atomic because PostTick
 * reads it from the other thread. The rest derives the tick interval from the display and the
 * smoothing values from that interval.
 */
#include "gui/base/AnimTimer.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "core/VistaUtil.h"
#include "gui/base/FontCacheLibrary.h"
#include "gui/base/InfiniteDrag.h"
#include "platform/WinMessages.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"

namespace kw {

int32_t AnimTimerInterval = 0;
float SmoothingCoefficient = 1.0f;

namespace {

std::atomic<TSharedAnimTimer*> gTimer{nullptr};
std::atomic<HWND> gTickWindow{0};
constexpr uintptr_t kAnimTickId = 1;

// The animation ticks arrive as one message at a time on this window of the GUI thread, as
// timer messages: those come after the user's input, however long the steps take.
intptr_t TickWindowProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_TIMER && wParam == kAnimTickId) {
    if (TSharedAnimTimer* t = gTimer.load()) t->RunSteps();
    return 0;
  }
  return DefWindowProc(wnd, message, wParam, lParam);
}

// Runs on the timer's thread.
void PostTick(void*) { PostMessage(gTickWindow.load(), WM_TIMER, kAnimTickId, 0); }

// Computes 1 - 0.01^(interval / (factor * 1.07421875)). With an interval of 16 and a factor of 100
// the exponent is 0.149 and the coefficient about 0.50.
void UpdateSmoothingCoefficient() {
  SmoothingCoefficient = SmoothingFactor > 0
                             ? float(1.0 - std::exp(AnimTimerInterval * std::log(0.01) / (SmoothingFactor * 1.07421875)))
                             : 1.0f;
}

}  // namespace

// Under the default rounding mode 16.67 becomes 16.17 and then 16. A whole 16.0 becomes 15.5 and
// ties to 16, while 15.0 becomes 14.5 and ties to 14.
int32_t RoundDownDouble(double x) { return int32_t(std::nearbyint(x - 0.49999999999999994)); }

bool AcquireAnimTimer() {
  if (!gTimer.load()) {
    if (!AcquireSharedAnimTimer) return false;
    auto* timer = static_cast<TSharedAnimTimer*>(AcquireSharedAnimTimer());
    if (!timer) return false;
    gTimer.store(timer);
  }
  // The ticks are handed to the GUI thread: the window that takes them is made there.
  if (!gTickWindow.load() && (IsGUIThread() || GUIThreadId() == 0)) {
    TWndClass wc;
    wc.ClassName = "TAnimTimerWindow";
    wc.Proc = TickWindowProc;
    RegisterClass(wc);
    // The handle is stored before the poster is set, since PostTick loads it as soon as the timer
    // calls.
    gTickWindow.store(CreateWindowEx(0, wc.ClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr));
    gTimer.load()->SetPoster(PostTick, nullptr);
    // An interval chosen before the timer existed applies now.
    if (AnimTimerInterval > 0) gTimer.load()->SetInterval(AnimTimerInterval);
  }
  return true;
}

void DoneAnimTimerUnit() {
  // The poster goes first, so the timer has no PostTick to call once the window is gone.
  if (TSharedAnimTimer* t = gTimer.load()) t->SetPoster(nullptr, nullptr);
  if (HWND w = gTickWindow.exchange(0)) DestroyWindow(w);
}

TSharedAnimTimer* SharedAnimTimer() { return gTimer.load(); }

bool AnimTimerAdd(bool runNow, TObjectProc step) {
  if (!AcquireAnimTimer()) return false;
  const int32_t answer = gTimer.load()->AddStep(step.Data, step.Code);
  // An answer of 2 means the step was registered already; a refused step (0) still gets this one
  // run.
  if (runNow && answer != 2 && step) step();
  return answer != 0;
}

bool AnimTimerRemove(TObjectProc step) {
  TSharedAnimTimer* t = gTimer.load();
  return t && t->RemoveStep(step.Data, step.Code);
}

bool AnimTimerRemoveObject(void* object) {
  TSharedAnimTimer* t = gTimer.load();
  return t && t->RemoveObject(object);
}

int32_t AnimTimerPendingSteps() {
  TSharedAnimTimer* t = gTimer.load();
  return t ? t->PendingSteps() : 0;
}

int32_t GetAnimTimerInterval() {
  TSharedAnimTimer* t = gTimer.load();
  return t ? t->GetInterval() : AnimTimerInterval;
}

void SetAnimTimerInterval(int32_t ms) {
  AnimTimerInterval = ms;
  if (TSharedAnimTimer* t = gTimer.load()) t->SetInterval(ms);
  UpdateSmoothingCoefficient();
}

// With an interval of 16 and a timeMs of 160 the factor is about 0.631, and ten ticks of it leave
// 0.01.
double AnimDecayFactor(double timeMs) {
  if (timeMs <= 0) return 0;
  return std::exp(GetAnimTimerInterval() * std::log(0.01) / timeMs);
}

void AnimTimerKick() {
  if (TSharedAnimTimer* t = gTimer.load()) t->Kick();
}

void InitAnimTimerUnit() { SetAnimTimerInterval(std::abs(ComputeAnimInterval(0))); }

int32_t ComputeAnimInterval(int32_t extraFrames) {
  const int32_t f = extraFrames + 1;
  if (IsDwmCompositionEnabled()) {
    TDwmTimingInfo timing;
    if (GetDwmCompositionTiming(nullptr, &timing) == S_OK && timing.RefreshNumerator != 0) {
      int32_t ms = RoundDownDouble(f * 1000.0 * timing.RefreshDenominator / timing.RefreshNumerator);
      if (ms > 0) {
        while (ms < 8 * f) ms *= 2;
        // At 144 Hz, 6 ms is doubled to 12 and returned; at 30 Hz, 33 ms exceeds the limit of 20
        // and the display mode decides instead.
        if (ms <= 20 * f) return ms;
      }
    }
  }
  int32_t rate = GetDisplayRefreshRate();
  if (rate >= 50) {
    while (rate >= 120) rate /= 2;
    return -RoundDownDouble(1000.0 / rate * f);
  }
  return -RoundDownDouble(f * 16.666666666666668);
}

}  // namespace kw
