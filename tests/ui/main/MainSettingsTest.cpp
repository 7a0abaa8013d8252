// The audio output of a standalone start: the entry the stored device name chooses, the null
// device when it does not open (the hint bar says so), and the choice written back.
#include "ui/main/MainSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/SoundProcs.h"
#include "core/EngineState.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "engine/OutputSettings.h"
#include "platform/AudioStream.h"
#include "platform/MultiChannelDriver.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "song/SongContainers.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"

namespace kw {
namespace {

constexpr const char* kKey = "Devices\\Audio output";

class StandaloneOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", Run.Path().c_str(), 1);
    RegisterMultiChannelDriver("Broken driver", [] { return std::unique_ptr<TMultiChannelDriver>(); });
    SetGUIThread();
    ShuttingDown = false;
    Hosted = false;
    CreateSongContainers();
    SetModelHooks(&WindowHooks());
  }
  void TearDown() override {
    SetModelHooks(nullptr);
    UnregisterMultiChannelDriver("Broken driver");
    SetMixingRate(44100);
    OutputSettings.BufferFrames = 1024;
  }
  // Starts and ends the program's engine with the stored values; what the start opened.
  std::string Start(const std::string& deviceName, int32_t rate) {
    CreateSettingsStore();
    if (!deviceName.empty()) SettingsStore->WriteString(kKey, "Device name", deviceName);
    SettingsStore->WriteInteger(kKey, "Sample rate", rate);
    ShowHintBarText("");  // what an earlier start left there
    StartEngine();
    MainForm->ProcessMessageQueue();
    Hint = HintBarText();
    Rate = MixingRate;
    const bool open = AudioOutputOpen() && OutputKind() == okOwnDevice;
    const std::string opened = open ? OutputList[static_cast<size_t>(SelectedOutput)].Name : "";
    ShutDownProgram();
    RunMessageLoop();  // takes the quit the standalone shutdown posted, as the program's loop does
    CreateSettingsStore();
    Stored = SettingsStore->ReadString(kKey, "Device name", "");
    FreeSettingsStore();
    return opened;
  }
  test::TTempDir Run;
  test::TScopedHome Home;
  test::TScopedSettingsFile Settings;
  test::TScriptedMsgBox Boxes;
  std::string Hint, Stored;
  int32_t Rate = 0;
};

TEST_F(StandaloneOutput, AStoredDeviceThatDoesNotOpenGivesWayToTheNullDeviceAndIsKept) {
  BuildOutputDeviceList();
  const int32_t broken = FindOutput(okMultiChannel, "Broken driver");
  ASSERT_GE(broken, 0);
  const std::string name = OutputDeviceName(broken);
  EXPECT_EQ(name, std::to_string(broken) + "Broken driver");
  EXPECT_EQ(Start(name, 48000), "Null device");
  EXPECT_EQ(Rate, 48000);  // the stored rate is the engine's
  EXPECT_NE(Hint.find("null device"), std::string::npos) << Hint;
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_NE(Boxes.Shown[0].find("Couldn't open the ASIO driver."), std::string::npos) << Boxes.Shown[0];
  // A device missing for one run stays the choice.
  EXPECT_EQ(Stored, name);
}

TEST_F(StandaloneOutput, WithoutAStoredNameOrWithAStaleOneTheDefaultOutputIsChosen) {
  BuildOutputDeviceList();
  const int32_t broken = FindOutput(okMultiChannel, "Broken driver");
  ASSERT_GE(broken, 0);
  // The default output, or the null device where it cannot open (a machine without sound).
  const std::string stale = std::to_string(broken + 1) + "Broken driver";
  for (const std::string& stored : {std::string(), std::string("Broken driver"), stale}) {
    const std::string opened = Start(stored, 44100);
    EXPECT_TRUE(opened == "Default output device" || opened == "Null device") << stored << ": " << opened;
    EXPECT_EQ(Stored, "1Default output device") << stored;
  }
}

}  // namespace
}  // namespace kw
