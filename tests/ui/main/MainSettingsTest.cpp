// The audio output of a standalone start: the entry the stored device name chooses, the null
// device when it does not open (the hint bar says so), and the choice written back.
#include "ui/main/MainSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/SoundProcs.h"
#include "core/EngineState.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "engine/MetronomeChannel.h"
#include "engine/MixThread.h"
#include "engine/OutputSettings.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "platform/AudioStream.h"
#include "platform/MultiChannelDriver.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/PositionTexts.h"
#include "song/SongContainers.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/ExternalTools.h"
#include "ui/main/WindowHooks.h"

namespace kw {
namespace {

constexpr const char* kKey = "Devices\\Audio output";

class StandaloneOutput : public ::testing::Test {
 protected:
  void SetUp() override {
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
    // A later run that starts with the browser hidden: the browser's listing would write the
    // hint bar.
    SettingsStore->WriteInteger("General", "Run counter", 1);
    const std::string browser = MakeLayoutKey() + "\\SampleListForm";
    SettingsStore->WriteString(browser, "Parent", "SBLeftDockSite");
    SettingsStore->WriteBool(browser, "Visible", false);
    ShowHintBarText("");  // what an earlier start left there
    StartEngine();
    MainForm->ProcessMessageQueue();
    Hint = HintBarText();
    Rate = MixingRate;
    const bool open = AudioOutputOpen() && OutputKind() == okOwnDevice;
    const std::string opened = open ? OutputList[static_cast<size_t>(SelectedOutput)].Name : "";
    ShutDownProgram();
    CreateSettingsStore();
    Stored = SettingsStore->ReadString(kKey, "Device name", "");
    FreeSettingsStore();
    return opened;
  }
  test::TTempDir Run;
  test::TScopedEnv RuntimeDir{"XDG_RUNTIME_DIR", Run.Path()};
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

// "(none)" chosen in the Settings dialog is a choice that lasts: the next start opens nothing,
// shows no error and puts no null device in its place, and the shutdown keeps the choice.
TEST_F(StandaloneOutput, NoneChosenStaysChosenAndTheStartOpensNothing) {
  BuildOutputDeviceList();
  const int32_t none = FindOutput(okClosed, "(none)");
  ASSERT_GE(none, 0);
  EXPECT_EQ(ChooseOutput(OutputDeviceName(none)), none);
  EXPECT_EQ(Start(OutputDeviceName(none), 44100), "");
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  EXPECT_EQ(Hint.find("null device"), std::string::npos) << Hint;
  EXPECT_EQ(Stored, OutputDeviceName(none));
  // A heading is never a choice: its name falls back to the default output.
  EXPECT_EQ(ChooseOutput(OutputDeviceName(none - 1)), FindOutput(okOwnDevice, "Default output device"));
}

// The settings a start reads and the shutdown writes, each start a whole standalone engine.
class MainSettingsRun : public StandaloneOutput {
 protected:
  void Begin() {
    CreateSettingsStore();
    StartEngine();
    MainForm->ProcessMessageQueue();
  }
  void End() {
    ShutDownProgram();
    CreateSettingsStore();
  }
  int32_t StoredInt(const std::string& section, const std::string& name) {
    return SettingsStore->ReadInteger(section, name, -12345);
  }
  std::string StoredText(const std::string& section, const std::string& name) {
    return SettingsStore->ReadString(section, name, "<none>");
  }
};

TEST_F(MainSettingsRun, TheRunCounterRecentListAndDefaultsComeBackAndGoOut) {
  const std::string present = Run.Path() + "/b.kwp";
  std::ofstream(present) << "x";
  CreateSettingsStore();
  SettingsStore->WriteString("MRU", "0", Run.Path() + "/a.kwp");  // no longer there
  SettingsStore->WriteString("MRU", "1", present);
  MainSwitches = TMainSwitches();
  Begin();
  EXPECT_EQ(RunCounter, 0);
  EXPECT_EQ(MainForm->RecentProjects[0], present);
  EXPECT_EQ(MainForm->RecentProjects[1], "");
  EXPECT_EQ(MainSwitches.RecordingFilter, 15);
  EXPECT_EQ(MainSwitches.Snap, 0);
  EXPECT_EQ(MainForm->CurrentTemplate.substr(ProgramFolders.Program.size()),
            "Data/Projects/Templates/Minimal/Basic with limiter/Basic with limiter.kwp");
  End();
  EXPECT_EQ(StoredInt("General", "Run counter"), 1);
  EXPECT_EQ(StoredText("MRU", "0"), present);
  EXPECT_EQ(StoredText("MRU", "1"), "<none>");
  EXPECT_EQ(StoredInt("Devices\\Audio output", "Sample rate"), 44100);
  EXPECT_EQ(StoredInt("Devices\\Audio output", "Buffer length (DS)"), 4096);
  EXPECT_EQ(StoredInt("General", "Snap"), 0);
  EXPECT_EQ(StoredInt("General\\TarlomixMainForm", "RecordingFilter2"), 15);
  Begin();
  EXPECT_EQ(RunCounter, 1);
  End();
  EXPECT_EQ(StoredInt("General", "Run counter"), 2);
}

TEST_F(MainSettingsRun, TheSwitchTablesRoundTrip) {
  MainSwitches = TMainSwitches();
  Begin();
  TMainSwitches& m = MainSwitches;
  m.LockToolbars = m.EnableNews = m.ScopeLong = true;
  // The time panel's middle unit is stored from the song clock's display, where its menu sets it.
  TimeDisplayMiddleIsBeat = true;
  m.EEShowClipContent = false;
  m.ShowAvailMem = true;
  m.CPUMeterSpeed = 7;
  m.Snap = 13;
  m.KbPianoName = "Grand, with a comma";
  // The recording options are stored from the transport, where the menus change them.
  StartOnInputOnlyRecording = RecordStartsPlayback = true;
  RememberSeekTime = false;
  SetRecordFilter(5);
  MetronomeSound = 3;
  PrecountBars = 2;
  // The option buttons' pressed states, from the transport's own flags.
  MetronomeOn = PrecountOn = BlendRecording = true;
  LoopRecording = false;
  const TMainSwitches saved = m;
  End();
  EXPECT_EQ(StoredInt("General\\TarlomixMainForm", "MetronomeBtn"), 1);
  EXPECT_EQ(StoredInt("General\\TarlomixMainForm", "PrecountBtn"), 1);
  EXPECT_EQ(StoredInt("General\\TarlomixMainForm", "BlendRecordBtn"), 1);
  EXPECT_EQ(StoredInt("General\\TarlomixMainForm", "LoopRecordBtn"), 0);
  // Written as it was, then off until the user chooses it again.
  EXPECT_TRUE(SettingsStore->ReadBool("General\\TarlomixMainForm", "Show avail mem", false));
  EXPECT_EQ(StoredInt("General", "Metronome number"), 3);
  EXPECT_EQ(StoredInt("General", "Precount time"), 2);
  EXPECT_EQ(StoredInt("General\\TarlomixMainForm", "RecordingFilter2"), 5);
  MainSwitches = TMainSwitches();
  StartOnInputOnlyRecording = RecordStartsPlayback = false;
  RememberSeekTime = true;
  RecordFilter = 15;
  MetronomeSound = PrecountBars = 1;
  MetronomeOn = PrecountOn = BlendRecording = false;
  LoopRecording = true;
  Begin();
  EXPECT_TRUE(MetronomeOn && PrecountOn && BlendRecording);
  EXPECT_FALSE(LoopRecording);
  EXPECT_TRUE(MainForm->MetronomeBtn->Down() && MainForm->PrecountBtn->Down() && MainForm->BlendRecordBtn->Down());
  EXPECT_FALSE(MainForm->LoopRecordBtn->Down());
  EXPECT_TRUE(m.LockToolbars && m.EnableNews && m.TimeDispBeat && m.ScopeLong);
  EXPECT_TRUE(TimeDisplayMiddleIsBeat);
  EXPECT_FALSE(m.EEShowClipContent || m.ShowAvailMem);
  EXPECT_EQ(m.CPUMeterSpeed, 7);
  EXPECT_EQ(m.Snap, 13);
  EXPECT_EQ(m.KbPianoName, saved.KbPianoName);
  EXPECT_TRUE(StartOnInputOnlyRecording && RecordStartsPlayback);
  EXPECT_FALSE(RememberSeekTime);
  EXPECT_EQ(RecordFilter, 5);
  EXPECT_EQ(MetronomeSound, 3);
  EXPECT_EQ(PrecountBars, 2);
  End();
  MainSwitches = TMainSwitches();
  StartOnInputOnlyRecording = RecordStartsPlayback = RememberSeekTime = false;
  RecordFilter = 15;
  MetronomeSound = PrecountBars = 1;
  MetronomeOn = PrecountOn = BlendRecording = LoopRecording = false;
  TimeDisplayMiddleIsBeat = false;
}

TEST_F(MainSettingsRun, ARecordFilterNamesItsBitsInTheRecordButtonsHint) {
  EXPECT_EQ(RecordButtonHint(15), "|^?169^^d^^R ^Record (automation, score, audio, clips)");
  EXPECT_EQ(RecordButtonHint(0), "|^?169^^d^^R ^Record");
  EXPECT_EQ(RecordButtonHint(4 | 8), "|^?169^^d^^R ^Record (audio, clips)");
}

// Auto-save levels out of range are held to 0..4; each level has its interval.
TEST_F(MainSettingsRun, AutoSaveLevelsAndTheirIntervals) {
  Begin();
  const struct {
    int32_t Given, Stored;
    uint32_t Interval;
  } cases[] = {{0, 0, 600000}, {1, 1, 900000}, {2, 2, 600000}, {3, 3, 300000}, {4, 4, 300000},
               {7, 4, 300000}, {-3, 0, 600000}};
  for (const auto& c : cases) {
    MainForm->SetAutoSaveLevel(c.Given);
    EXPECT_EQ(MainForm->AutoSaveLevel, c.Stored) << c.Given;
    EXPECT_EQ(MainForm->AutoSaveInterval(), c.Interval) << c.Given;
  }
  End();
}

// A tool marked to launch at start-up runs as a program of its own, its parameters each one
// argument: a program and a data path with blanks and quotes in them run nothing else.
TEST_F(MainSettingsRun, ToolsMarkedForTheStartRunWithoutAShell) {
  const std::string folder = Run.Path() + "/my \"tools\"; x";
  std::filesystem::create_directories(folder);
  const std::string tool = folder + "/log args.sh";
  const std::string log = Run.Path() + "/args.log";
  std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" << log << ".part'\nmv '" << log
                      << ".part' '" << log << "'\n";
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  {
    TQuickRegIniFile shared("Software\\Quillmark\\Shared");
    shared.WriteString("Veldane tools\\0", "FileName", Run.Path() + "/never.sh");  // not at start-up
    shared.WriteInteger("Veldane tools\\0", "Params", kToolWithPath);
    shared.WriteString("Veldane tools\\3", "Name", "Logger");
    shared.WriteString("Veldane tools\\3", "FileName", tool);
    shared.WriteInteger("Veldane tools\\3", "Params", kToolAtStartup | kToolWithPath | kToolWithFile);
  }
  Begin();
  EXPECT_EQ(ExternalTools[3].Name, "Logger");
  for (int i = 0; i < 500 && !std::filesystem::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  End();
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "[" + ProgramFolders.Program + "Data/]\n");
  for (auto& t : ExternalTools) t = TToolItem();
}

}  // namespace
}  // namespace kw
