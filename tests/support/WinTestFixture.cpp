/*
 * Gives each test windows whose shared procedure logs their messages and lets a per-window handler
 * answer first. The procedure is static, so it finds the running fixture through Current, which
 * SetUp sets and TearDown clears. Posted messages reach the log only when something dispatches
 * them, usually Pump.
 */
#include "support/WinTestFixture.h"

#include <algorithm>

#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinPaint.h"

namespace kw::test {

TWinFixture* TWinFixture::Current = nullptr;

namespace {
const char* const kRecordingClass = "KwRecordingWindow";
}

intptr_t TWinFixture::RecordingProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  TWinFixture* f = Current;
  if (f) {
    // Logged before the handler runs, so messages the handler sends in turn come later in Log.
    f->Log.push_back({wnd, message, wParam, lParam});
    auto it = f->Handlers.find(wnd);
    if (it != f->Handlers.end() && it->second)
      if (auto answer = it->second(message, wParam, lParam)) return *answer;
  }
  return DefWindowProc(wnd, message, wParam, lParam);
}

void TWinFixture::SetUp() {
  Current = this;
  SetGUIThread();
  headless::Install();
  headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
  TWndClass wc;
  wc.Style = CS_DBLCLKS;
  wc.Proc = RecordingProc;
  wc.ClassName = kRecordingClass;
  RegisterClass(wc);
  SetCursorPos(1900, 1060);
  // Messages caused by the set-up are handled and dropped here, so the test starts with an empty
  // log.
  Pump();
  Log.clear();
}

void TWinFixture::TearDown() {
  ReleaseCapture();
  // Newest first, so children and owned windows go before the windows they were made under;
  // IsWindow skips those already destroyed.
  for (auto it = Made.rbegin(); it != Made.rend(); ++it)
    if (IsWindow(*it)) DestroyWindow(*it);
  Made.clear();
  headless::ClearScript();
  for (int i = 0; i < 8; ++i) {
    headless::Key(VK_CONTROL, false);
    headless::Key(VK_SHIFT, false);
    headless::Key(VK_MENU, false);
  }
  for (int b = 0; b < 5; ++b) headless::MouseButton(b, false);
  // Empties the queue while Handlers and Current still stand. Unlike Pump, this loop does not stop
  // at WM_QUIT, so a pending quit is not left for the next test.
  TMsg m;
  while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) DispatchMessage(m);
  UseFakeClock(false);
  LockWindowUpdate(0);
  Handlers.clear();
  Current = nullptr;
}

HWND TWinFixture::Make(uint32_t style, uint32_t exStyle, const TRect& r, HWND parent) {
  const HWND wnd =
      CreateWindowEx(exStyle, kRecordingClass, "", style, r.Left, r.Top, r.Width(), r.Height(), parent, 0, nullptr);
  if (wnd) Made.push_back(wnd);
  return wnd;
}

void TWinFixture::Pump() {
  TMsg m;
  while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) {
    if (m.Message == WM_QUIT) {
      // PeekMessage has already removed the quit, so it is posted again with its exit code for an
      // outer loop to find.
      PostQuitMessage(int32_t(m.WParam));
      return;
    }
    TranslateMessage(m);
    DispatchMessage(m);
  }
}

std::vector<uint32_t> TWinFixture::MessagesOf(HWND wnd, const std::vector<uint32_t>& only) const {
  std::vector<uint32_t> out;
  // An empty list lets every message through; repeats are kept.
  for (const TLoggedMsg& m : Log)
    if (m.Wnd == wnd && (only.empty() || std::find(only.begin(), only.end(), m.Message) != only.end()))
      out.push_back(m.Message);
  return out;
}

std::vector<TLoggedMsg> TWinFixture::LogOf(HWND wnd, uint32_t message) const {
  std::vector<TLoggedMsg> out;
  for (const TLoggedMsg& m : Log)
    if (m.Wnd == wnd && m.Message == message) out.push_back(m);
  return out;
}

}  // namespace kw::test
