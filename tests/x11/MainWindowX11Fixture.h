// The program's main window on the test command's Xvfb, started in the test's process as the
// standalone program starts it (with the windows' hooks), with settings and a runtime folder
// of the test's own; shut down after the test.
#pragma once

#include <string>

#include "core/EngineState.h"
#include "core/UserQuestions.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "song/ModelHooks.h"
#include "song/SongContainers.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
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
    if (MainForm) ShutDownProgram();
    SetUserQuestions(nullptr);
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  // The program's start as a standalone user has it, with the windows' transport hooks.
  void StartMainWindow() {
    ShuttingDown = false;
    Hosted = false;
    CreateSongContainers();
    SetModelHooks(&WindowHooks());
    SetTransportHooks(&TransportWindowHooks());
    StartEngine();
    PumpFor(300);
  }
  void ClickAt(int32_t x, int32_t y, const char* button = "1") {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).ExitCode, 0);
    PumpFor(100);
    ASSERT_EQ(Tool({"xdotool", "click", button}).ExitCode, 0);
    PumpFor(150);
  }

  // Settings and the hand-off socket's folder of the test's own, kept until after the
  // shutdown (which saves the settings).
  TScopedSettingsFile Settings;
  TTempDir Runtime;
  TScopedEnv RuntimeDir{"XDG_RUNTIME_DIR", Runtime.Path()};
};

}  // namespace kw::test
