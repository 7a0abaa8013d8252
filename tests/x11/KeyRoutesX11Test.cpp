// The keys of the main window from every window of the program, as a user meets them: the
// program is started by its launcher, the windows get the keyboard only from clicks (nothing
// here sets a focus), and what a key did is read from the screen. Space and L from the empty
// work area, the channel rack, the playlist, the browser after a click and the tempo tapper;
// the view keys from each of them; Escape in Settings; a click on the main window leaves
// Settings above it; the windows open inside the screen at two screen sizes and densities.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Geometry.h"
#include "support/RunningProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "x11/X11TestFixture.h"

namespace kw {

// The screen's pixels in a rectangle as 0xRRGGBB, row by row, read straight from the X server
// (below, with the X headers, whose names would clash with the program's).
std::vector<uint32_t> GrabScreen(const TRect& r);
// The screen's size and its density in dots per inch.
TPoint ScreenSize();
int ScreenDpi();
// The program's top-level windows that are mapped, bottom to top, as xdotool numbers them.
std::vector<std::string> MappedStack();

namespace {

using Clock = std::chrono::steady_clock;

// Waits (polling) until the condition holds; false when the time ran out.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 6000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (pred()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return a.size() + b.size();
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// A rectangle of the screen by fractions of its size.
TRect Part(double left, double top, double right, double bottom) {
  const TPoint s = ScreenSize();
  return {int32_t(s.X * left), int32_t(s.Y * top), int32_t(s.X * right), int32_t(s.Y * bottom)};
}

// The region once it has kept still (two grabs alike): animations and fades have ended.
std::vector<uint32_t> Settled(const TRect& r) {
  std::vector<uint32_t> last = GrabScreen(r);
  WaitUntil([&] {
    std::vector<uint32_t> now = GrabScreen(r);
    const bool still = now == last;
    last = std::move(now);
    return still;
  }, 4000);
  return last;
}

// The bounding box of what differs between two grabs of the same rectangle (screen coordinates).
TRect ChangedBox(const TRect& r, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  const int32_t w = r.Width();
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) {
      const int32_t x = r.Left + int32_t(i % size_t(w)), y = r.Top + int32_t(i / size_t(w));
      box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
    }
  return box.Left > box.Right ? TRect{} : box;
}

// The launcher's program with a user's home of its own, on the display DISPLAY names.
class X11KeyRoutes : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }
  static bool Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Tool(argv).ExitCode == 0;
  }
  static void Click(TPoint p) {
    Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)});
    Xdo({"click", "1"});
  }
  static void Key(const std::string& key) { Xdo({"key", key}); }
  void Start() {
    const auto begin = Clock::now();
    ASSERT_TRUE(StartLauncher(Program)) << Program.Seen;
    ASSERT_TRUE(WaitUntil([] { return WindowsNamed("^Veldane 12$", true).size() == 1; }, 10000));
    // The start ends when nothing moves on the screen any more.
    Settled(Part(0, 0, 1, 1));
    StartSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
  }
  void TearDown() override {
    if (Program.Alive()) {
      EXPECT_EQ(Program.Stop(SIGTERM), 0) << Program.Seen;
    }
    TX11Fixture::TearDown();
  }
  // A key changes what the region shows (once it has settled); answers the new picture.
  bool KeyChanges(const std::string& key, const TRect& region, std::vector<uint32_t>* after = nullptr) {
    const std::vector<uint32_t> before = Settled(region);
    Key(key);
    std::vector<uint32_t> now;
    // A window made at its first opening (the mixer's hundred strips) takes its time.
    const bool changed = WaitUntil([&] {
      now = GrabScreen(region);
      return Differing(before, now) > 16;
    }, 10000);
    if (after) *after = Settled(region);
    return changed;
  }

  test::TScopedHome Home;
  test::TScopedEnv SettingsEnv{"KW_SETTINGS_FILE", nullptr};
  test::TRunningProgram Program;
  double StartSeconds = 0;
};

// The transport's row of the tool bars: the pattern / song button, the tempo and the play
// button, without the scope and the meters that move by themselves (the tool bars are laid
// out by the display's density).
TRect TransportBand() { return ScreenDpi() >= 120 ? Part(0.53, 0, 0.88, 0.07) : Part(0.385, 0, 0.8, 0.07); }
// The work area right of the docked browser and below the tool bars, where the rack, the
// playlist and the mixer open.
TRect WorkBand() { return Part(0.2, 0.36, 0.98, 0.95); }
// The docked browser's tree at the left.
TRect BrowserBand() { return Part(0.005, 0.4, 0.12, 0.9); }

TEST_F(X11KeyRoutes, TheMainWindowsKeysWorkFromEveryWindow) {
  Start();
  const auto tableBegin = Clock::now();
  // A window opened by its view key: the box its picture took on the screen.
  auto open = [&](const std::string& key) {
    // The work panel below the tool bars, where the window's caption shows too.
    const TRect r = Part(0.15, ScreenDpi() >= 120 ? 0.3 : 0.15, 1, 1);
    const std::vector<uint32_t> before = Settled(r);
    Key(key);
    std::vector<uint32_t> after;
    WaitUntil([&] { return Differing(before, after = GrabScreen(r)) > 16; }, 10000);
    after = Settled(r);
    return ChangedBox(r, before, after);
  };
  // The ways to give a window the keyboard, each a click as the user makes it.
  struct TFocus {
    const char* Name;
    std::function<void()> Give;
  };
  TRect rack, playlist;
  const std::vector<TFocus> focuses = {
      {"the empty work area", [&] { Click({ScreenSize().X * 97 / 100, ScreenSize().Y * 93 / 100}); }},
      {"the channel rack's caption",
       [&] {
         if (rack.Width() <= 0) rack = open("F6");
         Click({rack.Left + rack.Width() * 3 / 4, rack.Top + 4});
       }},
      {"the playlist's caption",
       [&] {
         if (playlist.Width() <= 0) playlist = open("F5");
         Click({playlist.Left + playlist.Width() * 3 / 4, playlist.Top + 4});
       }},
      {"the browser, after a click", [&] { Click({ScreenSize().X / 20, ScreenSize().Y * 85 / 100}); }},
      {"the tempo tapper",
       [&] {
         if (WindowsNamed("^Tempo tapper$", true).empty()) Key("ctrl+F5");
         ASSERT_TRUE(WaitUntil([] { return WindowsNamed("^Tempo tapper$", true).size() == 1; }));
         const TRect t = WindowRect(WindowsNamed("^Tempo tapper$", true)[0]);
         Click({(t.Left + t.Right) / 2, t.Top + 4});
       }},
  };
  for (const TFocus& focus : focuses) {
    SCOPED_TRACE(focus.Name);
    focus.Give();
    // Space plays and Space stops: the play button and the time display show it, and
    // stopping puts them back as they were.
    const std::vector<uint32_t> stopped = Settled(TransportBand());
    EXPECT_TRUE(KeyChanges("space", TransportBand())) << "Space did not start the song";
    Key("space");
    EXPECT_TRUE(WaitUntil([&] { return GrabScreen(TransportBand()) == stopped; })) << "Space did not stop the song";
    // L switches between pattern and song mode, and back.
    focus.Give();
    EXPECT_TRUE(KeyChanges("l", TransportBand())) << "L did not switch the mode";
    EXPECT_TRUE(KeyChanges("l", TransportBand())) << "L did not switch the mode back";
    // The view keys show and hide their windows: each twice brings the work area back.
    for (const char* key : {"F5", "F6", "F9"}) {
      SCOPED_TRACE(key);
      focus.Give();
      EXPECT_TRUE(KeyChanges(key, WorkBand())) << key << " changed nothing";
      EXPECT_TRUE(KeyChanges(key, WorkBand())) << key << " a second time changed nothing";
    }
    // Alt+F8 is the browser's key: the first press gives the tree the keyboard when it lacks
    // it, the next hides the browser; one more shows it again. Never the plugin picker.
    focus.Give();
    bool hidden = KeyChanges("alt+F8", BrowserBand()) || KeyChanges("alt+F8", BrowserBand());
    EXPECT_TRUE(hidden) << "Alt+F8 did not hide the browser";
    if (hidden) {
      EXPECT_TRUE(KeyChanges("alt+F8", BrowserBand())) << "Alt+F8 did not show the browser again";
    }
  }
  std::printf("[ KEYS     ] start %.1f s, table %.1f s\n", StartSeconds,
              std::chrono::duration<double>(Clock::now() - tableBegin).count());
}

// Escape hides Settings; a click on the main window leaves Settings and the tapper above it.
TEST_F(X11KeyRoutes, SettingsStaysAboveTheMainWindowAndEscapeHidesIt) {
  Start();
  Click({ScreenSize().X * 97 / 100, ScreenSize().Y * 93 / 100});
  Key("F10");
  ASSERT_TRUE(WaitUntil([] { return !WindowsNamed("^Settings", true).empty(); })) << "F10 opened no Settings";
  const std::string settings = WindowsNamed("^Settings", true)[0];
  const TRect r = WindowRect(settings);
  // A click on the main window beside the dialog: the dialog keeps its place on top.
  const TPoint beside = r.Left > ScreenSize().X / 2 ? TPoint{r.Left / 2, ScreenSize().Y * 93 / 100}
                                                    : TPoint{(r.Right + ScreenSize().X) / 2, ScreenSize().Y * 93 / 100};
  Click(beside);
  std::vector<std::string> stack;
  WaitUntil([&] { return !(stack = MappedStack()).empty() && stack.back() == settings; }, 2000);
  EXPECT_EQ(stack.empty() ? std::string() : stack.back(), settings) << "Settings went behind the main window";
  // Escape in the dialog (after a click on its caption) hides it.
  Click({(r.Left + r.Right) / 2, r.Top + 4});
  Key("Escape");
  EXPECT_TRUE(WaitUntil([] { return WindowsNamed("^Settings", true).empty(); })) << "Escape left Settings open";
}

// The top-level windows the table opens lie inside the screen at 1600x900 and 1920x1080, at
// 96 and 144 dpi, their caption buttons within reach.
TEST_F(X11KeyRoutes, TheWindowsOpenInsideTheScreen) {
  const std::string fixture = std::string(KW_SOURCE_ROOT) + "/scripts/xvfb-fixture.sh";
  for (const char* size : {"1600x900", "1920x1080"})
    for (const char* dpi : {"96", "144"}) {
      SCOPED_TRACE(std::string(size) + " at " + dpi + " dpi");
      test::TTempDir screen;
      struct TStopScreen {
        const std::string& Fixture;
        const std::string Dir;
        ~TStopScreen() { Tool({"bash", Fixture, "stop", Dir}, "", false); }
      } stopScreen{fixture, screen.Path()};
      ASSERT_EQ(Tool({"bash", fixture, "start", screen.Path(), size, dpi}, "", false, 30000).ExitCode, 0);
      std::string display;
      std::getline(std::ifstream(screen.File("display")), display);
      ASSERT_FALSE(display.empty());
      test::TScopedEnv onScreen("DISPLAY", display);
      test::TRunningProgram program;
      ASSERT_TRUE(StartLauncher(program)) << program.Seen;
      ASSERT_TRUE(WaitUntil([] { return WindowsNamed("^Veldane 12$", true).size() == 1; }, 10000));
      const TPoint s = ScreenSize();
      Click({s.X * 97 / 100, s.Y * 93 / 100});
      for (const std::pair<std::string, std::string>& window :
           std::vector<std::pair<std::string, std::string>>{{"F10", "^Settings"}, {"ctrl+F5", "^Tempo tapper$"}}) {
        const std::string& key = window.first;
        const std::string& name = window.second;
        Key(key);
        EXPECT_TRUE(WaitUntil([&] { return !WindowsNamed(name, true).empty(); })) << key;
        for (const std::string& w : WindowsNamed(name, true)) {
          const TRect r = WindowRect(w);
          EXPECT_GE(r.Left, 0) << name;
          EXPECT_GE(r.Top, 0) << name;
          EXPECT_LE(r.Right, s.X) << name;
          EXPECT_LE(r.Bottom, s.Y) << name;
        }
      }
      EXPECT_EQ(program.Stop(SIGTERM), 0) << program.Seen;
    }
}

}  // namespace
}  // namespace kw

#include <X11/Xlib.h>
#include <X11/Xutil.h>

std::vector<uint32_t> kw::GrabScreen(const TRect& r) {
  std::vector<uint32_t> px;
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return px;
  if (XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), r.Left, r.Top, unsigned(r.Width()), unsigned(r.Height()),
                              AllPlanes, ZPixmap)) {
    px.reserve(size_t(r.Width()) * size_t(r.Height()));
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) px.push_back(uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF);
    XDestroyImage(img);
  }
  XCloseDisplay(dpy);
  return px;
}

kw::TPoint kw::ScreenSize() {
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return {};
  const TPoint s{DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
  XCloseDisplay(dpy);
  return s;
}

int kw::ScreenDpi() {
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 96;
  const int mm = DisplayWidthMM(dpy, DefaultScreen(dpy));
  const int dpi = mm > 0 ? int(DisplayWidth(dpy, DefaultScreen(dpy)) * 25.4 / mm + 0.5) : 96;
  XCloseDisplay(dpy);
  return dpi;
}

std::vector<std::string> kw::MappedStack() {
  std::vector<std::string> ids;
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return ids;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && !a.override_redirect)
        ids.push_back(std::to_string(children[i]));
    }
    if (children) XFree(children);
  }
  XCloseDisplay(dpy);
  return ids;
}
