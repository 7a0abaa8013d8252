// How long a window takes to appear after its key, as a user sees it: the launcher on an Xvfb
// of its own (1600x900, at 96 and at 144 dpi) with a new user's settings, a key pressed through
// XTest, and the screen read every 3 ms (MIT-SHM) until it has been still for 1.5 s. The figures
// are from the key to the first and to the last changed pixel over the window's rectangle (the
// bounding box of the frame that changed most; pixels that change by themselves before the key,
// the clock's and the meters', are left out). Keys: Alt+F8 (browser), F5 (playlist), F9 (mixer),
// F7 (piano roll, of the drum kit template's selected channel). Five runs each, each a launcher
// of its own: the window's first show in the process (which builds it; the browser, shown at a
// first start, is hidden first), then, hidden by its key, shown again (not the piano roll: F7
// brings an open one forward). Goal: 100 ms from the key to the last pixel.
// KW_VIEWKEYS_BEFORE may name the program folder of another build (of the commit before), run
// beside this one. Beside them, BareWindow is the floor of the same path: a plain X client on the same kind of
// screen that maps and fills a window of the browser's size when it reads the key.
// Each line on standard error gives the run's figures, the launcher's processor time over the
// run and the machine's load. Environment: KW_VIEWKEYS_RUNS (default 5), KW_VIEWKEYS_TRACE (each
// changed frame's time and rectangle).
// The launcher helper first: it includes the X headers after the program's own.
#include "LauncherBench.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTile = 16;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// XTest's key entry, from the shared library the X server's test extension ships (its headers
// are not needed for one call).
using TFakeKey = int (*)(Display*, unsigned int, int, unsigned long);
TFakeKey FakeKeyEntry() {
  static TFakeKey entry = [] {
    void* lib = dlopen("libXtst.so.6", RTLD_NOW);
    return lib ? reinterpret_cast<TFakeKey>(dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
  }();
  return entry;
}

// The root window's pixels through a shared-memory image, as one hash per 16x16 tile.
class TScreenTiles {
 public:
  explicit TScreenTiles(const std::string& display) {
    Dpy = XOpenDisplay(display.c_str());
    if (!Dpy || !XShmQueryExtension(Dpy)) return;
    const int screen = DefaultScreen(Dpy);
    Width = DisplayWidth(Dpy, screen);
    Height = DisplayHeight(Dpy, screen);
    Image = XShmCreateImage(Dpy, DefaultVisual(Dpy, screen), DefaultDepth(Dpy, screen), ZPixmap, nullptr, &Shm,
                            Width, Height);
    if (!Image) return;
    Shm.shmid = shmget(IPC_PRIVATE, size_t(Image->bytes_per_line) * Height, IPC_CREAT | 0600);
    Shm.shmaddr = Image->data = static_cast<char*>(shmat(Shm.shmid, nullptr, 0));
    Shm.readOnly = False;
    Attached = XShmAttach(Dpy, &Shm);
    XSync(Dpy, False);
    shmctl(Shm.shmid, IPC_RMID, nullptr);
    Columns = (Width + kTile - 1) / kTile;
    Rows = (Height + kTile - 1) / kTile;
  }
  ~TScreenTiles() {
    if (Attached) XShmDetach(Dpy, &Shm);
    if (Image) {
      Image->data = nullptr;
      XDestroyImage(Image);
      shmdt(Shm.shmaddr);
    }
    if (Dpy) XCloseDisplay(Dpy);
  }
  bool Ok() const { return Attached; }
  Display* Dpy = nullptr;
  int Width = 0, Height = 0, Columns = 0, Rows = 0;

  std::vector<uint64_t> Grab() {
    std::vector<uint64_t> tiles(size_t(Columns) * Rows, 14695981039346656037ull);
    XShmGetImage(Dpy, DefaultRootWindow(Dpy), Image, 0, 0, AllPlanes);
    for (int y = 0; y < Height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(Image->data + size_t(y) * Image->bytes_per_line);
      uint64_t* line = &tiles[size_t(y / kTile) * Columns];
      for (int x = 0; x < Width; ++x) line[x / kTile] = (line[x / kTile] ^ (row[x] & 0xFFFFFF)) * 1099511628211ull;
    }
    return tiles;
  }

 private:
  XImage* Image = nullptr;
  XShmSegmentInfo Shm{};
  bool Attached = false;
};

struct TShowFigures {
  double FirstMs = -1, LastMs = -1;
  int X = 0, Y = 0, W = 0, H = 0;
  int Frames = 0;
};

// KW_VIEWKEYS_TRACE=1 prints each frame's changed rectangle, to tell which paint came late.
bool Trace() {
  static const bool trace = std::getenv("KW_VIEWKEYS_TRACE") != nullptr;
  return trace;
}

struct TChange {
  double Ms;
  std::vector<int> Tiles;
};

// Presses the keys (modifiers first) and reads the screen until it has been still for 1.5 s after
// a change (5 s without one, at most 10 s); tiles in animated changed before the key and are left
// out. The window's rectangle is the bounding box of the frame that changed the most tiles (its
// first whole paint); changes that touch nothing of it (a value of the main window's panels) do
// not count.
TShowFigures PressAndWatch(TScreenTiles& screen, const std::vector<KeySym>& keys, const std::vector<bool>& animated) {
  TShowFigures f;
  std::vector<uint64_t> last = screen.Grab();
  TFakeKey fake = FakeKeyEntry();
  const Clock::time_point t0 = Clock::now();
  for (KeySym k : keys) fake(screen.Dpy, XKeysymToKeycode(screen.Dpy, k), True, CurrentTime);
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) fake(screen.Dpy, XKeysymToKeycode(screen.Dpy, *k), False, CurrentTime);
  XFlush(screen.Dpy);
  Clock::time_point lastChange = t0;
  std::vector<TChange> changes;
  for (;;) {
    const Clock::time_point at = Clock::now();
    if (!changes.empty() ? at - lastChange > std::chrono::milliseconds(1500) : at - t0 > std::chrono::seconds(5)) break;
    if (at - t0 > std::chrono::seconds(10)) break;
    std::vector<uint64_t> now = screen.Grab();
    ++f.Frames;
    TChange change{Ms(at - t0), {}};
    for (size_t i = 0; i < now.size(); ++i)
      if (!animated[i] && now[i] != last[i]) change.Tiles.push_back(int(i));
    if (!change.Tiles.empty()) {
      lastChange = at;
      changes.push_back(std::move(change));
    }
    last.swap(now);
    std::this_thread::sleep_until(at + std::chrono::milliseconds(3));
  }
  if (changes.empty()) return f;
  const auto Box = [&](const std::vector<int>& tiles) {
    int x0 = screen.Columns, y0 = screen.Rows, x1 = -1, y1 = -1;
    for (int i : tiles) {
      const int c = i % screen.Columns, r = i / screen.Columns;
      x0 = std::min(x0, c), y0 = std::min(y0, r), x1 = std::max(x1, c), y1 = std::max(y1, r);
    }
    return std::array<int, 4>{x0, y0, x1, y1};
  };
  const TChange& most = *std::max_element(changes.begin(), changes.end(), [](const TChange& a, const TChange& b) {
    return a.Tiles.size() < b.Tiles.size();
  });
  const std::array<int, 4> box = Box(most.Tiles);
  f.X = box[0] * kTile, f.Y = box[1] * kTile;
  f.W = (box[2] - box[0] + 1) * kTile, f.H = (box[3] - box[1] + 1) * kTile;
  for (const TChange& c : changes) {
    const bool inside = std::any_of(c.Tiles.begin(), c.Tiles.end(), [&](int i) {
      const int x = i % screen.Columns, y = i / screen.Columns;
      return x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3];
    });
    if (Trace()) {
      const std::array<int, 4> b = Box(c.Tiles);
      std::fprintf(stderr, "  %7.1f ms: %dx%d+%d+%d changed%s\n", c.Ms, (b[2] - b[0] + 1) * kTile,
                   (b[3] - b[1] + 1) * kTile, b[0] * kTile, b[1] * kTile, inside ? "" : " (outside)");
    }
    if (!inside) continue;
    if (f.FirstMs < 0) f.FirstMs = c.Ms;
    f.LastMs = c.Ms;
  }
  return f;
}

// The tiles that change by themselves over 600 ms.
std::vector<bool> AnimatedTiles(TScreenTiles& screen) {
  std::vector<uint64_t> first = screen.Grab();
  std::vector<bool> animated(first.size(), false);
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(600);
  while (Clock::now() < end) {
    const std::vector<uint64_t> now = screen.Grab();
    for (size_t i = 0; i < now.size(); ++i) animated[i] = animated[i] || now[i] != first[i];
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  return animated;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct TViewKey {
  const char* Name;
  std::vector<KeySym> Keys;
  bool ShownAtStart;
  // The key hides its window again (F7 brings an open piano roll forward instead).
  bool Toggles;
  // A project the launcher opens first (under the program folder); the piano roll needs a
  // channel, which the empty song has not.
  const char* Project;
};

const TViewKey kViewKeys[] = {
    {"browser (Alt+F8)", {XK_Alt_L, XK_F8}, true, true, nullptr},
    {"playlist (F5)", {XK_F5}, false, true, nullptr},
    {"mixer (F9)", {XK_F9}, false, true, nullptr},
    {"piano roll (F7)", {XK_F7}, false, false, "Data/Projects/Templates/Basic/Drum kit/Drum kit.kwp"},
};

int Runs() {
  const char* v = std::getenv("KW_VIEWKEYS_RUNS");
  return v && *v ? std::max(1, std::atoi(v)) : 5;
}

void PrintRun(const char* build, const char* what, int dpi, int run, const char* show, const TShowFigures& f,
              double cpuMs) {
  std::fprintf(stderr,
               "%-10s %-18s %3d dpi run %d, %-11s: first pixel %6.1f ms, last pixel %6.1f ms, region %dx%d+%d+%d, "
               "%d frames, program CPU %5.0f ms, load %.2f\n",
               build, what, dpi, run, show, f.FirstMs, f.LastMs, f.W, f.H, f.X, f.Y, f.Frames,
               cpuMs, kw::bench::Load1());
}

// Args: the build (0: the program folder KW_VIEWKEYS_BEFORE names, skipped without it; 1: this
// one; first, so that the two run by turns), the key's index in kViewKeys, the screen's dpi.
void Launcher_ViewKey(benchmark::State& state) {
  const TViewKey& key = kViewKeys[state.range(1)];
  const int dpi = int(state.range(2));
  std::string dir = fs::path(fs::read_symlink("/proc/self/exe")).parent_path().string();
  if (state.range(0) == 0) {
    const char* before = std::getenv("KW_VIEWKEYS_BEFORE");
    if (!before || !*before) {
      state.SkipWithError("KW_VIEWKEYS_BEFORE names no program folder");
      return;
    }
    dir = before;
  }
  const char* build = state.range(0) == 0 ? "before" : "this build";
  if (!FakeKeyEntry()) {
    state.SkipWithError("libXtst.so.6 is not installed");
    return;
  }
  std::vector<double> first, again;
  for (auto _ : state) {
    for (int i = 1; i <= Runs(); ++i) {
      std::vector<std::string> args;
      if (key.Project) args.push_back(dir + "/" + key.Project);
      kw::bench::TLaunchOptions options;
      options.ProgramDir = dir;
      options.Args = args;
      options.Dpi = dpi;
      kw::bench::TLauncherRun run(options);
      if (!run.Ok()) {
        state.SkipWithError("the launcher did not start");
        return;
      }
      TScreenTiles screen(run.XDisplay());
      if (!screen.Ok()) {
        state.SkipWithError("no MIT-SHM image of the screen");
        return;
      }
      // A machine without sound says so in a message box first; Return closes it and the null
      // device plays.
      for (int k = 0; k < 30 && !run.WaitRunning(3); ++k) {
        FakeKeyEntry()(screen.Dpy, XKeysymToKeycode(screen.Dpy, XK_Return), True, CurrentTime);
        FakeKeyEntry()(screen.Dpy, XKeysymToKeycode(screen.Dpy, XK_Return), False, CurrentTime);
        XFlush(screen.Dpy);
      }
      if (run.Seen.find("is running") == std::string::npos) {
        state.SkipWithError("the launcher did not say it is running");
        return;
      }
      // The keys go to the window under the pointer (no window manager): the main window's
      // empty work area, where no window of the four opens.
      XWarpPointer(screen.Dpy, None, DefaultRootWindow(screen.Dpy), 0, 0, 0, 0, screen.Width - 2, screen.Height - 2);
      XFlush(screen.Dpy);
      run.Idle(2);
      const std::string stat = "/proc/" + std::to_string(run.Pid) + "/stat";
      const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
      if (key.ShownAtStart) PressAndWatch(screen, key.Keys, AnimatedTiles(screen));
      // The first show in the process, then (for the keys that hide their window again) a
      // second one.
      for (int show = 1; show <= (key.Toggles ? 2 : 1); ++show) {
        const std::vector<bool> animated = AnimatedTiles(screen);
        const int64_t c0 = kw::bench::StatTicks(stat);
        const TShowFigures shown = PressAndWatch(screen, key.Keys, animated);
        const double cpu = double(kw::bench::StatTicks(stat) - c0) * tick;
        PrintRun(build, key.Name, dpi, i, show == 1 ? "first show" : "shown again", shown, cpu);
        (show == 1 ? first : again).push_back(shown.LastMs);
        if (show == 1 && key.Toggles) PressAndWatch(screen, key.Keys, AnimatedTiles(screen));
      }
      if (!run.Alive()) state.SkipWithError("the launcher ended while measured");
    }
  }
  state.counters["first_ms"] = Median(first);
  state.counters["again_ms"] = Median(again);
  state.counters["load1"] = kw::bench::Load1();
}
BENCHMARK(Launcher_ViewKey)
    ->ArgNames({"after", "key", "dpi"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}, {96, 144}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The peer: a plain X client that maps a 1600x780 window at 0,120 on the key and fills it
// with three colours (the bare cost of reading a key and showing a window on this server).
void BareWindowChild(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) _exit(1);
  const int screen = DefaultScreen(dpy);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = KeyPressMask;
  a.background_pixel = BlackPixel(dpy, screen);
  const Window input = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, DisplayWidth(dpy, screen),
                                     DisplayHeight(dpy, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWEventMask | CWBackPixel, &a);
  a.event_mask = ExposureMask;
  const Window shown = XCreateWindow(dpy, input, 0, 120, 1600, 780, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWEventMask | CWBackPixel, &a);
  XMapWindow(dpy, input);
  const GC gc = XCreateGC(dpy, shown, 0, nullptr);
  bool mapped = false;
  for (;;) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == KeyPress) {
      if (mapped) XUnmapWindow(dpy, shown);
      else XMapWindow(dpy, shown);
      mapped = !mapped;
    } else if (e.type == Expose && e.xexpose.count == 0) {
      const unsigned long colours[] = {0x2B3035, 0x5C6670, 0xD0D4D8};
      for (int i = 0; i < 3; ++i) {
        XSetForeground(dpy, gc, colours[i]);
        XFillRectangle(dpy, shown, gc, 0, i * 260, 1600, 260);
      }
    }
    XFlush(dpy);
  }
}

void BareWindow(benchmark::State& state) {
  if (!FakeKeyEntry()) {
    state.SkipWithError("libXtst.so.6 is not installed");
    return;
  }
  for (auto _ : state) {
    char pattern[] = "/tmp/kw-viewkeys-XXXXXX";
    const std::string dirPath = mkdtemp(pattern) ? pattern : "";
    kw::bench::RunShell(std::string(KW_XVFB_FIXTURE) + " start " + dirPath + "/xvfb 1600x900 96");
    std::string display;
    std::ifstream(dirPath + "/xvfb/display") >> display;
    const pid_t child = display.empty() ? -1 : fork();
    if (child == 0) BareWindowChild(display);
    if (child > 0) {
      TScreenTiles screen(display);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      XWarpPointer(screen.Dpy, None, DefaultRootWindow(screen.Dpy), 0, 0, 0, 0, 1598, 898);
      XFlush(screen.Dpy);
      std::vector<double> last;
      for (int i = 1; screen.Ok() && i <= Runs(); ++i) {
        const TShowFigures shown = PressAndWatch(screen, {XK_F5}, AnimatedTiles(screen));
        PrintRun("peer", "bare X window", 96, i, "shown", shown, 0);
        last.push_back(shown.LastMs);
        PressAndWatch(screen, {XK_F5}, AnimatedTiles(screen));
      }
      state.counters["last_ms"] = Median(last);
      state.counters["load1"] = kw::bench::Load1();
      kill(child, SIGTERM);
      waitpid(child, nullptr, 0);
    }
    kw::bench::RunShell(std::string(KW_XVFB_FIXTURE) + " stop " + dirPath + "/xvfb");
    std::error_code ec;
    fs::remove_all(dirPath, ec);
  }
}
BENCHMARK(BareWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
