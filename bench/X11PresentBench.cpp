// Presenting a 1920 x 1080 buffer on an X display, frames per second: the backend's image
// by MIT-SHM and by XPutImage, beside cairo's xlib surface painting the same pixels, in one
// run; frames per second of wall time, since the server does the copying. The Backend_
// rows take the whole path a window's frame takes: drawn into the window's buffer, reported,
// copied by the backend's thread into its image, put and synced with the server, for the
// whole frame and for one 256 x 256 rectangle, and the whole frame again while another
// thread posts messages, with its slowest posts. The benchmark always starts an Xvfb of its
// own (ended by its process id), never drawing on a desktop.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"
#include "platform/X11Backend.h"
#include "platform/X11Present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct TDisplay {
  Display* Dpy = nullptr;
  Window Win = 0;
  GC Gc = nullptr;
  std::vector<uint32_t> Frame;
  pid_t Server = 0;
  std::string Name;
  kw::HWND Wnd = 0;  // a top-level window of the window layer, shown through the backend
};

TDisplay& Shared() {
  static TDisplay d;
  return d;
}

// An Xvfb of the benchmark's own on a display number it finds free.
std::string StartServer(pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  return number.empty() ? std::string() : ":" + number;
}

bool Open() {
  TDisplay& d = Shared();
  if (d.Dpy) return true;
  const std::string name = StartServer(d.Server);
  if (name.empty()) return false;
  d.Name = name;
  d.Dpy = XOpenDisplay(name.c_str());
  if (!d.Dpy) return false;
  kw::x11::InstallErrorTrap();
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = StructureNotifyMask;
  d.Win = XCreateWindow(d.Dpy, DefaultRootWindow(d.Dpy), 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
  XMapWindow(d.Dpy, d.Win);
  XEvent e;
  do XNextEvent(d.Dpy, &e);
  while (e.type != MapNotify);
  d.Gc = XCreateGC(d.Dpy, d.Win, 0, nullptr);
  d.Frame.resize(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) d.Frame[size_t(y) * kWidth + size_t(x)] = 0xFF000000u | uint32_t(x ^ y);
  return true;
}

// One frame: the buffer changes a little, then goes to the window whole.
void Touch(uint32_t* pixels, int stride, int64_t n) {
  uint32_t* row = pixels + size_t(n % kHeight) * size_t(stride / 4);
  for (int x = 0; x < kWidth; x += 64) row[x] ^= 0xFFFFFF;
}

void PresentOurs(benchmark::State& state, bool shm) {
  if (!Open()) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  TDisplay& d = Shared();
  kw::x11::TX11Image image;
  if (!image.Create(d.Dpy, DefaultVisual(d.Dpy, DefaultScreen(d.Dpy)), DefaultDepth(d.Dpy, DefaultScreen(d.Dpy)),
                    kWidth, kHeight, shm) ||
      image.Shared() != shm) {
    state.SkipWithError(shm ? "MIT-SHM is not available" : "no image");
    return;
  }
  for (int y = 0; y < kHeight; ++y)
    std::copy_n(&d.Frame[size_t(y) * kWidth], kWidth, image.Pixels() + size_t(y) * size_t(image.Stride() / 4));
  const int completion = kw::x11::TX11Image::CompletionEvent(d.Dpy);
  int64_t n = 0;
  for (auto _ : state) {
    Touch(image.Pixels(), image.Stride(), n++);
    image.Put(d.Win, d.Gc, {0, 0, kWidth, kHeight});
    if (shm) {
      XEvent e;
      do XNextEvent(d.Dpy, &e);
      while (e.type != completion);
      image.Completed();
    } else {
      XSync(d.Dpy, False);
    }
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The window layer's window on the same display, through the backend (this thread is its
// GUI thread).
kw::HWND BackendWindow() {
  TDisplay& d = Shared();
  if (d.Wnd) return d.Wnd;
  if (!kw::x11::Install(d.Name)) return 0;
  kw::TWndClass wc;
  wc.Proc = kw::DefWindowProc;
  wc.ClassName = "KwPresentBench";
  kw::RegisterClass(wc);
  d.Wnd = kw::CreateWindowEx(0, "KwPresentBench", "", kw::WS_POPUP | kw::WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0,
                             nullptr);
  kw::FlushWinBackend();
  return d.Wnd;
}

// posting: another thread posts to the window meanwhile; its slowest posts show how long a
// present keeps the window layer's lock from others.
void PresentThroughBackend(benchmark::State& state, const kw::TRect& area, bool posting = false) {
  if (!Open()) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  const kw::HWND wnd = BackendWindow();
  uint32_t* pixels = nullptr;
  int32_t width = 0, height = 0, stride = 0;
  if (!wnd || !kw::GetWindowSurface(wnd, pixels, width, height, stride) || width != kWidth || height != kHeight) {
    state.SkipWithError("no window on the display");
    return;
  }
  TDisplay& d = Shared();
  std::copy(d.Frame.begin(), d.Frame.end(), pixels);
  std::atomic<bool> stop{false};
  std::vector<int64_t> postNs;  // the poster's own until it is joined
  std::thread poster;
  if (posting)
    poster = std::thread([&] {
      while (!stop) {
        const auto start = std::chrono::steady_clock::now();
        kw::PostMessage(wnd, kw::WM_USER + 1, 0, 0);
        postNs.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  int64_t n = 0;
  for (auto _ : state) {
    uint32_t* row = pixels + size_t(area.Top + n++ % area.Height()) * size_t(kWidth);
    for (int x = area.Left; x < area.Right; x += 64) row[x] ^= 0xFFFFFF;
    kw::SurfaceChanged(wnd, area);
    kw::FlushWinBackend();
    if (posting) {
      kw::TMsg m;
      while (kw::PeekMessage(m, wnd, kw::WM_USER + 1, kw::WM_USER + 1, kw::PM_REMOVE)) {
      }
    }
  }
  stop = true;
  if (poster.joinable()) poster.join();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  if (!postNs.empty()) {
    std::sort(postNs.begin(), postNs.end());
    state.counters["post_p99_us"] = double(postNs[postNs.size() * 99 / 100]) / 1000.0;
    state.counters["post_max_us"] = double(postNs.back()) / 1000.0;
  }
}

void BM_Backend_WholeFrame(benchmark::State& state) { PresentThroughBackend(state, {0, 0, kWidth, kHeight}); }
void BM_Backend_Rect256(benchmark::State& state) { PresentThroughBackend(state, {600, 400, 856, 656}); }
void BM_Backend_WholeFrameWhilePosting(benchmark::State& state) {
  PresentThroughBackend(state, {0, 0, kWidth, kHeight}, true);
}

void BM_Ours_MitShm(benchmark::State& state) { PresentOurs(state, true); }
void BM_Ours_XPutImage(benchmark::State& state) { PresentOurs(state, false); }

void BM_Cairo_XlibSurface(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  TDisplay& d = Shared();
  std::vector<uint32_t> pixels = d.Frame;
  cairo_surface_t* target = cairo_xlib_surface_create(d.Dpy, d.Win, DefaultVisual(d.Dpy, DefaultScreen(d.Dpy)),
                                                      kWidth, kHeight);
  cairo_surface_t* source = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                CAIRO_FORMAT_RGB24, kWidth, kHeight, kWidth * 4);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  int64_t n = 0;
  for (auto _ : state) {
    Touch(pixels.data(), kWidth * 4, n++);
    cairo_surface_mark_dirty(source);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_surface_flush(target);
    XSync(d.Dpy, False);
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  cairo_destroy(cr);
  cairo_surface_destroy(source);
  cairo_surface_destroy(target);
}

BENCHMARK(BM_Ours_MitShm)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Ours_XPutImage)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Cairo_XlibSurface)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Backend_WholeFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Backend_Rect256)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Backend_WholeFrameWhilePosting)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TDisplay& d = Shared();
  if (d.Wnd) {
    kw::DestroyWindow(d.Wnd);
    kw::x11::Uninstall();
  }
  if (d.Dpy) XCloseDisplay(d.Dpy);
  if (d.Server > 0) {
    kill(d.Server, SIGTERM);
    waitpid(d.Server, nullptr, 0);
  }
  return 0;
}
