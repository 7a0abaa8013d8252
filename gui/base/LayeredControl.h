// Floating pictures: a component that owns a 32-bit bitmap with per-pixel alpha and pushes it
// to a top-most, click-through tool window that is never activated. The lightweight control
// lives on the GUI thread and steps on the shared animation timer; the threaded one makes its
// window on a paint thread of its own, stepped by a parasite of the same timer, so it keeps
// moving while the GUI thread is busy. Release is always posted and the object freed on the
// GUI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "gui/base/DIBmp.h"
#include "gui/vcl/Component.h"
#include "platform/WinTypes.h"

namespace kw {

class TQuickTimerParasite;

// Options bit 0: the window is owned by the application window.
constexpr uint32_t lloAppOwned = 0x1;

class TLightweightLayeredControl : public TComponent {
 public:
  explicit TLightweightLayeredControl(TComponent* owner);
  ~TLightweightLayeredControl() override;

  HWND Handle() const { return fWindow.load(); }
  const TRect& Rect() const { return fRect; }
  TDIBmp* Bitmap() { return fBitmap; }
  int32_t Alpha = 255;  // constant alpha 0..255
  int32_t Fade = 256;   // a second factor out of 256
  uint32_t Options = 0;
  bool Visible() const { return fVisible; }
  bool Created() const { return fCreated.load(); }
  bool Released() const { return fReleased.load(); }

  virtual void SetVisible(bool on);
  // Places the window at the rectangle and shows it.
  virtual void ShowAt();
  // Draws the picture; nothing in the base.
  virtual void Render() {}
  // Render, then push.
  virtual void Refresh();
  // Asks once for the object to be freed on the GUI thread.
  virtual void Release();
  // Makes the window and starts animating.
  virtual void Start();

  // Stores the rectangle (at least 1 x 1), sizes the bitmap to it, and refreshes when asked.
  void SetBounds(const TRect& r, bool refresh);
  // With alpha above 0, puts the top-left at the cursor plus the offset.
  void MoveToCursor(TPoint offset);
  // HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST, or any window: just above its
  // top-level window.
  void SetInsertAfter(HWND wnd);
  // Pushes the bitmap with alpha x fade / 256; 0 when not visible.
  int32_t UpdateLayered();
  // The step the animation timer runs for an unthreaded control.
  TObjectProc StepProc() { return MakeProc<&TLightweightLayeredControl::AnimStep>(this); }

 protected:
  // One animation step (the unthreaded timer step and the threaded tick do the same).
  virtual void TimerStep() {}
  // Makes the layered window on the calling thread; false when it could not be made.
  bool CreateLayeredWindow();
  void DestroyLayeredWindow();
  virtual intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void AnimStep();

  std::atomic<HWND> fWindow{0};
  TRect fRect{0, 0, 16, 16};
  TDIBmp* fBitmap = nullptr;
  bool fVisible = false;
  // Set by the window's thread, read by the GUI thread.
  std::atomic<bool> fCreated{false};
  std::atomic<bool> fReleased{false};

 private:
  static intptr_t CreationProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
  static intptr_t ObjectProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
  friend class TThreadedLayeredControl;
};

class TThreadedLayeredControl : public TLightweightLayeredControl {
 public:
  explicit TThreadedLayeredControl(TComponent* owner);
  ~TThreadedLayeredControl() override;

  bool Threaded() const { return fThreaded.load(); }
  // Set before Start.
  void SetThreaded(bool on) { fThreaded.store(on); }
  void ShowAt() override;
  void Release() override;
  void Start() override;
  // One animation step; on the paint thread when threaded.
  virtual void PaintThreaded() {}

  // Until the window reports its creation or the paint thread has ended.
  void WaitUntilCreated();
  // With a paint thread the parasite's missed ticks + 1, else the timer's pending steps.
  int32_t PendingSteps();
  int32_t StepInterval();
  void ResetClock();
  uint32_t Elapsed() const { return fElapsed; }
  uint32_t StepTime() const { return fStepTime; }
  bool HasPaintThread() const { return fThread.joinable(); }
  // The paint thread's own id (0 without one).
  uint32_t PaintThreadId() const { return fThreadId.load(); }

 protected:
  void TimerStep() override;
  intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 public:
  // Ends the paint thread and waits for it; a derived destructor calls it first, so that no
  // paint step runs into a half-destroyed object, and the program's end before what the
  // thread reads goes.
  void StopThread();

 private:
  std::atomic<bool> fThreaded{false};
  std::thread fThread;
  std::atomic<uint32_t> fThreadId{0};
  std::atomic<bool> fTerminated{false};
  std::mutex fStateLock;
  std::condition_variable fStateChanged;
  bool fThreadEnded = false;
  TQuickTimerParasite* fParasite = nullptr;
  uint32_t fClockStart = 0, fElapsed = 0, fStepTime = 0;
  HWND fRelay = 0;

  void ThreadMain();
  void ParasiteTick(TObject* sender);
  static intptr_t RelayProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
};

// The compositor refresh of a screen area: nothing here, as no compositor on this system
// needs a window laid over an area to redraw it.
void RefreshSmoothHack(const TRect& r);
void FreeSmoothHack();

}  // namespace kw
