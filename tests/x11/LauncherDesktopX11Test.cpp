// The program as the desktop sees it, started by its launcher as a user starts it: the main
// window is a normal top-level window with the program's own icon, the window manager's close
// request ends the program as the window's close does, and standard error does not send the
// user to Ctrl+C; the tempo tapper is the main window's transient and opens on the screen; on a
// 2880x1620 screen at 144 dpi the main window fits the screen at the first start and the next.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "platform/Registry.h"
#include "support/RunningProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "x11/X11TestFixture.h"

namespace kw {

// What a window manager sends when the user closes the window from its title bar (below, with
// the X headers, whose names would clash with the program's).
bool SendCloseRequest(const std::string& window);

namespace {

class X11LauncherDesktop : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xprop")) GTEST_SKIP() << "xprop is not installed";
  }
  std::string MainWindow() {
    EXPECT_TRUE(PumpUntil([&] { return WindowsNamed("^Veldane 12$", true).size() == 1; }, 10000));
    const std::vector<std::string> mains = WindowsNamed("^Veldane 12$", true);
    return mains.empty() ? std::string() : mains[0];
  }
  std::string Property(const std::string& window, const char* name) {
    return Tool({"xprop", "-id", window, name}).Out;
  }
  // The window's frame on the screen: left, top, width, height.
  TRect Geometry(const std::string& window) {
    const std::string g = Tool({"xdotool", "getwindowgeometry", "--shell", window}).Out;
    const int32_t x = ShellValue(g, "X"), y = ShellValue(g, "Y");
    return {x, y, x + ShellValue(g, "WIDTH"), y + ShellValue(g, "HEIGHT")};
  }
  // The run counter the program's settings file holds (in the user's home).
  static int32_t StoredRunCounter(const std::string& settingsFile) {
    test::TScopedEnv file("KW_SETTINGS_FILE", settingsFile);
    ResetRegistryCache();
    const int32_t n = TQuickRegIniFile(SettingsKeyPath).ReadInteger("General", "Run counter", -1);
    ResetRegistryCache();
    return n;
  }

  test::TScopedHome Home;
  // As a new user starts it: the settings go where the user's home has them.
  test::TScopedEnv SettingsEnv{"KW_SETTINGS_FILE", nullptr};
};

TEST_F(X11LauncherDesktop, TheMainWindowIsANormalWindowWithItsIconAndTheCloseRequestEndsTheProgram) {
  const std::string settingsFile = RegistryFilePath(TRegRoot::CurrentUser);
  test::TRunningProgram program;
  ASSERT_TRUE(StartLauncher(program)) << program.Seen;
  const std::string main = MainWindow();
  ASSERT_FALSE(main.empty());
  EXPECT_NE(Property(main, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos)
      << Property(main, "_NET_WM_WINDOW_TYPE");
  EXPECT_NE(Property(main, "WM_TRANSIENT_FOR").find("not found"), std::string::npos) << "a window of its own";
  EXPECT_NE(Property(main, "_NET_WM_ICON").find("Icon (64 x 64)"), std::string::npos) << "the program's icon";
  EXPECT_NE(program.Seen.find("Veldane 12.0.0 is running."), std::string::npos) << program.Seen;
  EXPECT_EQ(program.Seen.find("Ctrl+C"), std::string::npos) << "the window is closed, not the terminal";

  // The tapper (Ctrl+F5 in the main window) stands over the main window, on the screen.
  const TRect mainRect = Geometry(main);
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(mainRect.Left + 700), std::to_string(mainRect.Top + 500),
                  "click", "1"})
                .ExitCode,
            0);
  PumpFor(300);
  ASSERT_EQ(Tool({"xdotool", "key", "ctrl+F5"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return WindowsNamed("^Tempo tapper$", true).size() == 1; }, 5000));
  const std::string tapper = WindowsNamed("^Tempo tapper$", true)[0];
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", std::stoul(main));
  EXPECT_NE(Property(tapper, "WM_TRANSIENT_FOR").find(id), std::string::npos)
      << Property(tapper, "WM_TRANSIENT_FOR") << " for " << id;
  const TRect t = Geometry(tapper);
  EXPECT_GE(t.Left, 0);
  EXPECT_GE(t.Top, 0);
  EXPECT_LE(t.Right, 1600);
  EXPECT_LE(t.Bottom, 900);

  // The window manager's close: the program ends as the window's close ends it, its settings
  // saved.
  ASSERT_TRUE(SendCloseRequest(main));
  const bool ended = PumpUntil([&] { return WindowsNamed("^Veldane 12$", true).empty(); }, 15000);
  EXPECT_TRUE(ended) << "the close request was heard";
  EXPECT_EQ(ended ? program.Wait() : program.Stop(SIGKILL), 0) << program.Seen;
  EXPECT_EQ(StoredRunCounter(settingsFile), 1);
}

// A screen of 2880x1620 at 144 dpi, as a laptop's: the window fits it at the first start
// (maximized) and at the next (over the work area).
TEST_F(X11LauncherDesktop, OnA2880By1620ScreenAt144DpiTheWindowFitsTheScreen) {
  test::TTempDir screen;
  const std::string fixture = std::string(KW_SOURCE_ROOT) + "/scripts/xvfb-fixture.sh";
  // The server is ended however the test ends (the script finds it by the process id it noted).
  struct TStopScreen {
    const std::string& Fixture;
    const std::string Dir;
    ~TStopScreen() { Tool({"bash", Fixture, "stop", Dir}, "", false); }
  } stopScreen{fixture, screen.Path()};
  ASSERT_EQ(Tool({"bash", fixture, "start", screen.Path(), "2880x1620", "144"}, "", false, 30000).ExitCode, 0);
  std::string display;
  std::getline(std::ifstream(screen.File("display")), display);
  ASSERT_FALSE(display.empty());
  {
    test::TScopedEnv onScreen("DISPLAY", display);
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      test::TRunningProgram program;
      ASSERT_TRUE(StartLauncher(program)) << program.Seen;
      const std::string main = MainWindow();
      if (!main.empty()) {
        const TRect r = Geometry(main);
        EXPECT_GE(r.Left, 0);
        EXPECT_GE(r.Top, 0);
        EXPECT_LE(r.Right, 2880) << r.Right - r.Left << " wide";
        EXPECT_LE(r.Bottom, 1620) << r.Bottom - r.Top << " high";
        EXPECT_GT(r.Right - r.Left, 1440) << "over most of the screen";
      }
      EXPECT_EQ(program.Stop(SIGTERM), 0) << program.Seen;
    }
  }
}

}  // namespace
}  // namespace kw

#include <X11/Xlib.h>

bool kw::SendCloseRequest(const std::string& window) {
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = ::Window(std::stoul(window));
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e) != 0;
  XCloseDisplay(dpy);
  return sent;
}
