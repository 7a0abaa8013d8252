// Presenting on a real X display: the screen shows a window's buffer as it was when a part
// of it was reported, not what is drawn into the buffer after, and posting a message from
// another thread does not wait while the backend copies a window.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "gui/vcl/Application.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "x11/X11TestFixture.h"

// The backend's own state, and Xlib, last: their macros would clash with the headers above.
#include "platform/WinInternal.h"
#include "platform/X11Internal.h"

namespace kw {
namespace {

using X11Present = test::TX11Fixture;

// Holds the backend's thread in a request until Release: what is reported meanwhile waits.
class TBackendHold {
 public:
  TBackendHold() {
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> running = started->get_future();
    std::shared_future<void> released = fRelease.get_future().share();
    x11::Backend()->Post([started, released] {
      started->set_value();
      released.wait();
    });
    running.wait();
  }
  ~TBackendHold() { Release(); }
  void Release() {
    if (!fReleased.exchange(true)) fRelease.set_value();
  }

 private:
  std::promise<void> fRelease;
  std::atomic<bool> fReleased{false};
};

// The pixel on the screen (red in the high byte), read by a client of the test's own.
uint32_t ScreenPixel(const std::string& display, int x, int y) {
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return 0xFFFFFFFFu;
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  const uint32_t p = image ? uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu : 0xFFFFFFFFu;
  if (image) XDestroyImage(image);
  XCloseDisplay(dpy);
  return p;
}

void Fill(HWND wnd, const TRect& r, uint32_t colour) {
  uint32_t* pixels = nullptr;
  int32_t width = 0, height = 0, stride = 0;
  ASSERT_TRUE(GetWindowSurface(wnd, pixels, width, height, stride));
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) pixels[size_t(y) * size_t(stride / 4) + size_t(x)] = colour;
}

TEST_F(X11Present, TheScreenShowsTheBufferAsReportedNotWhatIsDrawnAfter) {
  TForm* form = ShowForm({100, 100, 300, 250}, clRed);
  PumpFor(100);
  ASSERT_EQ(ScreenPixel(Display, 140, 140), 0xFF0000u);
  const HWND wnd = form->Handle();
  const TRect part{20, 20, 60, 60};
  {
    TBackendHold hold;
    Fill(wnd, part, 0xFF00FF00u);
    SurfaceChanged(wnd, part);
    // The window goes on drawing there before the backend has taken the report.
    Fill(wnd, part, 0xFF0000FFu);
  }
  FlushWinBackend();
  EXPECT_EQ(ScreenPixel(Display, 140, 140), 0x00FF00u) << "what was reported";
  EXPECT_EQ(ScreenPixel(Display, 119, 140), 0xFF0000u) << "beside the part";

  SurfaceChanged(wnd, part);
  FlushWinBackend();
  EXPECT_EQ(ScreenPixel(Display, 140, 140), 0x0000FFu) << "reported in its turn";
  EXPECT_EQ(ScreenPixel(Display, 159, 159), 0x0000FFu);
  EXPECT_EQ(ScreenPixel(Display, 160, 160), 0xFF0000u);
}

TEST_F(X11Present, PostingFromAnotherThreadDoesNotWaitForAPresentInProgress) {
  TForm* form = ShowForm({100, 100, 300, 250}, clRed);
  PumpFor(100);
  const HWND wnd = form->Handle();
  std::shared_ptr<win::TSurface> surface;
  {
    std::lock_guard<std::mutex> g(win::State().Lock);
    surface = win::FindL(wnd)->Surface;
  }
  ASSERT_TRUE(surface);
  std::atomic<bool> backendFree{false};
  {
    TBackendHold hold;
    SurfaceChanged(wnd, {0, 0, 200, 150});
    // The backend's copy of this report now stops where it takes the window's paint lock.
    std::unique_lock<std::mutex> painting(surface->PaintLock);
    hold.Release();
    x11::Backend()->Post([&] { backendFree = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(backendFree) << "the backend is held in the present";
    auto posted = std::async(std::launch::async, [wnd] { return PostMessage(wnd, WM_USER + 7, 1, 2); });
    ASSERT_EQ(posted.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "posting waited for the present";
    EXPECT_TRUE(posted.get());
  }
  FlushWinBackend();
  EXPECT_TRUE(backendFree);
  TMsg m;
  EXPECT_TRUE(PeekMessage(m, wnd, WM_USER + 7, WM_USER + 7, PM_REMOVE));
}

}  // namespace
}  // namespace kw
