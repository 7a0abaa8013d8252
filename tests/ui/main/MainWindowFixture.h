// The program's main window started headless, hosted, with the windows' hooks installed and
// the start's own queue records drained; shut down again after the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/SoundProcs.h"
#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "engine/TransportHooks.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "song/SongContainers.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"

namespace kw::test {

// The start of the engine and its windows as the start-up makes it, hosted or standalone,
// with the windows' model and transport hooks (on the calling thread, the GUI thread).
inline void StartMainWindowAs(bool hosted) {
  ShuttingDown = false;
  Hosted = hosted;
  CreateSongContainers();
  SetModelHooks(&WindowHooks());
  SetTransportHooks(&TransportWindowHooks());
  StartEngine();
}

// Its end, when it still runs, and the hooks gone.
inline void EndMainWindow() {
  if (MainForm) ShutDownProgram();
  SetModelHooks(nullptr);
  SetTransportHooks(nullptr);
}

// The standalone main window on a headless 1920 x 1080 screen, its start's messages handled.
inline void StartHeadlessMainWindow() {
  SetGUIThread();
  headless::Install();
  headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
  StartMainWindowAs(false);
  ASSERT_NE(MainForm, nullptr);
  Application->ProcessMessages();
}

// Keeps a window of the work panel within the panel's client area: the tool bars above take
// the height they need, and points on the window's far parts must still be on screen.
inline void FitIntoWorkPanel(TWinControl* window) {
  TWinControl* work = window ? window->Parent() : nullptr;
  if (!work) return;
  window->SetBounds(std::max(0, std::min(window->Left(), work->ClientWidth() - window->Width())),
                    std::max(0, std::min(window->Top(), work->ClientHeight() - window->Height())),
                    std::min(window->Width(), work->ClientWidth()), std::min(window->Height(), work->ClientHeight()));
}

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGUIThread();
    StartMainWindowAs(true);
    ASSERT_NE(MainForm, nullptr);
    // The start's own records (the MIDI devices' debug-log lines) go first.
    MainForm->ProcessMessageQueue();
  }
  void TearDown() override {
    EndMainWindow();
    Hosted = false;
    SetMixingRate(44100);
  }
  // The shutdown saves the browser's panes and the recent files under the user's folders.
  TScopedHome Home;
  TScopedSettingsFile Settings;
};

}  // namespace kw::test
