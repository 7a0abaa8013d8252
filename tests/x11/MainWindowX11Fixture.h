// The X11 tests of the main window: the fixture's display with the work area measured, the
// settings and the hand-off socket's folder of the test's own (kept until after the shutdown,
// which saves the settings), and the program's standalone start in this process.
#pragma once

#include <string>

#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "core/UserQuestions.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "x11/X11TestFixture.h"

namespace kw::test {

class TX11MainWindowFixture : public TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    ShutDownMainWindow();
    EndMainWindow();
    SetUserQuestions(nullptr);
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  // The shutdown saves the browser's panes and the recent files under the user's folders.
  TScopedHome Home;
  TScopedSettingsFile Settings;
  TTempDir Runtime;
  TScopedEnv RuntimeDir{"XDG_RUNTIME_DIR", Runtime.Path()};
  // The program's start as a standalone user has it, with the windows' hooks. The start opens
  // the settings store as the program's does (its shutdown closes it), so a later start in the
  // test reads what the last one saved.
  void StartMainWindow() {
    CreateSettingsStore();
    StartMainWindowAs(false);
    PumpFor(300);
  }
  void ClickAt(int32_t x, int32_t y, const char* button = "1") {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).ExitCode, 0);
    PumpFor(100);
    ASSERT_EQ(Tool({"xdotool", "click", button}).ExitCode, 0);
    PumpFor(150);
  }
};

}  // namespace kw::test
