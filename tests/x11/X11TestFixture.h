// The X11 tests' fixture: the display the test command's Xvfb reports, the X11 backend
// installed on it with the calling thread as the GUI thread, forms torn down after each
// test, and helpers that run the X tools (xdotool, xclip, xwd) and pump until something
// happened.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/vcl/Form.h"
#include "support/ScopedEnv.h"

namespace kw::test {

class TRunningProgram;

struct TToolResult {
  int ExitCode = -1;
  std::string Out;
};

// A screenshot of the root window: RGB rows.
struct TScreenShot {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;
  // 0xRRGGBB; 0xFFFFFFFF outside.
  uint32_t Pixel(int x, int y) const;
  // The pixels of a rectangle (clipped to the shot), row by row.
  std::vector<uint32_t> Crop(const TRect& r) const;
};

// Steps run while a modal loop is idle, each once the screen has settled; a step that
// answers false runs again. The window still open after the time given is cancelled.
class TIdleSteps {
 public:
  // window: the modal window now (null: none open, nothing runs).
  void Start(std::function<TCustomForm*()> window, std::vector<std::function<bool()>> steps, int seconds = 30);
  void Stop();
  size_t Done() const { return Next; }
  size_t Count() const { return Steps.size(); }

 private:
  std::function<TCustomForm*()> Window;
  std::vector<std::function<bool()>> Steps;
  size_t Next = 0;
  std::chrono::steady_clock::time_point Deadline;
  void Idle(TObject* sender, bool& done);
};

// A tool left running beside a test (xclip serving the clipboard until another program takes
// it): started with its standard streams on /dev/null and ended (SIGTERM) and reaped with the
// object, also when a step failed before it ended by itself.
class TQuietTool {
 public:
  explicit TQuietTool(const std::vector<std::string>& argv);
  ~TQuietTool();
  TQuietTool(const TQuietTool&) = delete;
  TQuietTool& operator=(const TQuietTool&) = delete;
  bool Started() const { return Pid > 0; }
  // Whether it has ended by itself (reaped then).
  bool Ended();

 private:
  int Pid = -1;
  bool Reaped = false;
};

class TX11Fixture : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  void SetUp() override;
  void TearDown() override;

  // A bsNone form at the rectangle (screen), shown and painted.
  TForm* ShowForm(const TRect& r, TColor colour);
  template <class T>
  T* Adopt(T* form) {
    Forms.push_back(form);
    return form;
  }
  // Shuts the program's main window down as the program's end does, after its loop ended.
  static void ShutDownMainWindow();
  // Handles messages and waits for the display until pred holds or the time is up.
  bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 3000);
  void PumpFor(int ms);
  // Runs a tool found on PATH; stdinText goes to its standard input; with capture its
  // standard output is read (a tool that leaves a process behind must run without capture).
  static TToolResult Tool(const std::vector<std::string>& argv, const std::string& stdinText = "",
                          bool capture = true, int timeoutMs = 10000);
  static bool HasTool(const std::string& name);
  // xclip (-quiet: in its own process) offering text on the X clipboard until another program
  // takes it, ended with the object; null when it did not start or never held the clipboard.
  std::unique_ptr<TQuietTool> OfferWithXclip(const std::string& text);
  // The pointer position xdotool reports.
  static TPoint PointerLocation();
  // The non-empty lines of a tool's output.
  static std::vector<std::string> OutputLines(const std::string& out);
  // A value of xdotool's --shell output ("X=0" and the like, at a line's start); -1 when it is not there.
  static int ShellValue(const std::string& out, const std::string& name);
  // The X windows whose names match an anchored pattern (only the mapped ones with visible).
  static std::vector<std::string> WindowsNamed(const std::string& pattern, bool visible);
  // A screenshot of the root window through xwd and ImageMagick, kept as a PNG under the
  // fixture's folder; RGB rows.
  static bool RootScreenshot(const std::string& name, int& width, int& height, std::vector<uint8_t>& rgb);
  // One pixel of such a screenshot as 0xRRGGBB; 0xFFFFFFFF when none was taken.
  static uint32_t RootPixel(const std::string& name, int x, int y);
  // The whole screenshot (empty when none was taken).
  static TScreenShot RootShot(const std::string& name);
  // An X window's place and size on the screen (xdotool's geometry).
  static TRect WindowRect(const std::string& window);
  // Starts the launcher with its parameters on the fixture's display (or the one DISPLAY
  // names) as a user does: an error box of the start (this machine has no sound device, say)
  // is acknowledged with Return, as the user would; true once the program says it runs and
  // its main window is mapped.
  static bool StartLauncher(TRunningProgram& program, const std::vector<std::string>& params = {});
  // What a window manager sends when the user closes the X window (its number as xdotool
  // gives it): the close protocol's request. False when it could not be sent.
  static bool SendCloseRequest(const std::string& window);
  static std::string Display;
  static std::string FixtureDir;

  std::vector<TForm*> Forms;
};

}  // namespace kw::test
