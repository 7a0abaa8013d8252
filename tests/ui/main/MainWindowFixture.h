// The program's main window started headless, hosted, with the windows' hooks installed and
// the start's own queue records drained; shut down again after the test.
#pragma once

#include <gtest/gtest.h>

#include "audio/SoundProcs.h"
#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "engine/TransportHooks.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "song/SongContainers.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"

namespace kw::test {

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGUIThread();
    ShuttingDown = false;
    Hosted = true;
    CreateSongContainers();
    SetModelHooks(&WindowHooks());
    SetTransportHooks(&TransportWindowHooks());
    StartEngine();
    ASSERT_NE(MainForm, nullptr);
    // The start's own records (the MIDI devices' debug-log lines) go first.
    MainForm->ProcessMessageQueue();
  }
  void TearDown() override {
    ShutDownProgram();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    SetMixingRate(44100);
  }
  TScopedSettingsFile Settings;
};

}  // namespace kw::test
