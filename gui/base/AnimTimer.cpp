#include "gui/base/AnimTimer.h"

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

TSharedAnimTimer* gTimer = nullptr;
HWND gTickWindow = 0;
constexpr uint32_t kAnimTick = WM_USER + 1;

// The animation ticks arrive as one message at a time on this window of the GUI thread.
intptr_t TickWindowProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kAnimTick) {
    if (gTimer) gTimer->RunSteps();
    return 0;
  }
  return DefWindowProc(wnd, message, wParam, lParam);
}

// Runs on the timer's thread.
void PostTick(void*) { PostMessage(gTickWindow, kAnimTick, 0, 0); }

void UpdateSmoothingCoefficient() {
  SmoothingCoefficient = SmoothingFactor > 0
                             ? float(1.0 - std::exp(AnimTimerInterval * std::log(0.01) / (SmoothingFactor * 1.07421875)))
                             : 1.0f;
}

}  // namespace

int32_t RoundDownDouble(double x) { return int32_t(std::nearbyint(x - 0.49999999999999994)); }

bool AcquireAnimTimer() {
  if (gTimer) return true;
  if (!AcquireSharedAnimTimer) return false;
  auto* timer = static_cast<TSharedAnimTimer*>(AcquireSharedAnimTimer());
  if (!timer) return false;
  TWndClass wc;
  wc.ClassName = "TAnimTimerWindow";
  wc.Proc = TickWindowProc;
  RegisterClass(wc);
  gTickWindow = CreateWindowEx(0, wc.ClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
  gTimer = timer;
  gTimer->SetPoster(PostTick, nullptr);
  // An interval chosen before the timer existed applies now.
  if (AnimTimerInterval > 0) gTimer->SetInterval(AnimTimerInterval);
  return true;
}

TSharedAnimTimer* SharedAnimTimer() { return gTimer; }

bool AnimTimerAdd(bool runNow, TObjectProc step) {
  if (!AcquireAnimTimer()) return false;
  const int32_t answer = gTimer->AddStep(step.Data, step.Code);
  if (runNow && answer != 2 && step) step();
  return answer != 0;
}

bool AnimTimerRemove(TObjectProc step) { return gTimer && gTimer->RemoveStep(step.Data, step.Code); }

bool AnimTimerRemoveObject(void* object) { return gTimer && gTimer->RemoveObject(object); }

int32_t AnimTimerPendingSteps() { return gTimer ? gTimer->PendingSteps() : 0; }

int32_t GetAnimTimerInterval() { return gTimer ? gTimer->GetInterval() : AnimTimerInterval; }

void SetAnimTimerInterval(int32_t ms) {
  AnimTimerInterval = ms;
  if (gTimer) gTimer->SetInterval(ms);
  UpdateSmoothingCoefficient();
}

double AnimDecayFactor(double timeMs) {
  if (timeMs <= 0) return 0;
  return std::exp(GetAnimTimerInterval() * std::log(0.01) / timeMs);
}

void AnimTimerKick() {
  if (gTimer) gTimer->Kick();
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
