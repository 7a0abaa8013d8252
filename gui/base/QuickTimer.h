// Component timers driven by the system's timer-queue thread: each tick is posted as message
// 36860 to a hidden window of the GUI thread, whose procedure fires OnTimer. With NoOverflow
// only one tick waits at a time and the ticks that came meanwhile are counted (MissedTicks);
// in video mode the ticks follow the display's vertical blank. A parasite timer takes its
// ticks from the shared animation timer; one shared timer repeats buttons, wheels and bars.
#pragma once

#include <atomic>
#include <cstdint>

#include "gui/vcl/Component.h"
#include "platform/WinTypes.h"
#include "platform/shared/VorirArevUdaru/AnimTimerApi.h"

namespace kw {

constexpr uint32_t WM_QUICKTIMER = 36860;

class TQuickBaseTimer : public TComponent {
 public:
  explicit TQuickBaseTimer(TComponent* owner);
  ~TQuickBaseTimer() override;

  TNotifyEvent OnTimer;
  int32_t Interval() const { return fInterval; }
  // The missed-tick count of the message being handled: valid during OnTimer, else 0.
  int32_t MissedTicks = 0;
  virtual void SetEnabledFlag(bool on) { fEnabledFlag = on; }
  bool Pending() const { return fPending.load(); }

  // What the timer window does with a tick message of this timer.
  static void HandleTick(TQuickBaseTimer* timer, intptr_t missed);

 protected:
  int32_t fInterval = 100;
  // Written by the tick thread and the GUI thread both, so atomic.
  std::atomic<int32_t> fMissed{0};
  std::atomic<bool> fPending{false};
  HWND fTarget = 0;
  bool fEnabledFlag = false;

  // The tick routines; they run on the timer thread.
  void PostPlain();
  void PostCounting();
};

enum class TQuickTimerMode { QT_Normal, QT_Video };

class TQuickCustomTimer : public TQuickBaseTimer {
 public:
  explicit TQuickCustomTimer(TComponent* owner);
  // Stops the timer and gives up a timer resolution it asked for.
  ~TQuickCustomTimer() override;

  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool on);
  void SetInterval(int32_t ms);
  int32_t Resolution() const { return fResolution; }
  void SetResolution(int32_t ms);
  TQuickTimerMode Mode() const { return fMode; }
  void SetMode(TQuickTimerMode mode) { fMode = mode; }
  bool NoOverflow() const { return fNoOverflow; }
  void SetNoOverflow(bool on) { fNoOverflow = on; }

  // Answers whether the timer-queue timer was made.
  virtual bool StartTimer();
  // Deletes the timer-queue timer (waiting for a running tick), takes this timer's ticks out
  // of the timer window's queue (others and a quit are posted again in their order) and
  // clears the pending flag and the missed count.
  virtual void StopTimer();

 private:
  HANDLE fQueueTimer = 0;
  TQuickTimerMode fMode = TQuickTimerMode::QT_Normal;
  int32_t fResolution = -1;
  int32_t fActivePeriod = -1;
  int64_t fIntervalTicks = 0;
  bool fEnabled = false;
  bool fNoOverflow = false;

  static void PlainTick(void* timer, uint8_t);
  static void CountingTick(void* timer, uint8_t);
  static void VideoTick(void* timer, uint8_t);
};

class TQuickTimer : public TQuickCustomTimer {
 public:
  using TQuickCustomTimer::TQuickCustomTimer;
};

class TQuickTimerParasite : public TQuickBaseTimer {
 public:
  using TQuickBaseTimer::TQuickBaseTimer;
  ~TQuickTimerParasite() override;
  // The window of the owning thread its ticks are posted to.
  void SetTargetWindow(HWND wnd) { fTarget = wnd; }
  void Attach(TSharedAnimTimer* shared);
  void Detach(TSharedAnimTimer* shared);

 private:
  TSharedAnimTimer* fShared = nullptr;
  static void Tick(void* parasite);
};

// Handles a 36860 message for the parasite as the timer window does; false for any other.
bool HandleParasiteMessage(TQuickTimerParasite* parasite, const TMsg& msg);

// The shared repeat timer: starting it for one callback ends it for any other.
void SetRepeatTimer(int32_t intervalMs, TNotifyEvent callback);
// Stops it only when its callback is exactly this one (routine and object).
bool StopRepeatTimer(TNotifyEvent callback);
// Stops it when its callback belongs to this object.
bool StopRepeatTimerOf(const void* control);
TQuickTimer* RepeatTimerInstance();  // null until first used

// Load-time end: frees the repeat timer and the timer window.
void DoneQuickTimers();
HWND QuickTimerWindow();  // 0 until a timer started

}  // namespace kw
