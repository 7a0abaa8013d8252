// A loaded holder's presets (programs and preset files, stepped and loaded, also as a
// hybrid), its spare state, and the warnings for plugins and files a project cannot find.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/DebugLog.h"
#include "core/HintBar.h"
#include "core/MsgForm.h"
#include "core/ShellTools.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/HolderPresets.h"
#include "engine/SineChannelFixture.h"
#include "platform/Registry.h"
#include "song/EventIDs.h"
#include "song/ProjectFile.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

// Records each request to show or hide the preset buttons, so a test can check their order as well
// as their number.
class TPresetHooks : public TPluginHostHooks {
 public:
  void ShowPresetButtons(TDSPPlugin*, bool visible) override { Buttons.push_back(visible); }
  std::vector<bool> Buttons;
};

// This list and Boxes are globals because the recorders are plain functions passed by address,
// which cannot carry a test's state.
std::vector<std::string> Opened;
bool RecordOpen(const std::vector<std::string>& argv) {
  // The address to open is the last argument. Answering true reports success although nothing is
  // started.
  Opened.push_back(argv.back());
  return true;
}
std::vector<std::string> Boxes;
int32_t RecordBox(const std::string&, const std::string& body, uint32_t) {
  Boxes.push_back(body);
  return IDOK;
}

class HolderPresets : public SineChannelFixture<TPresetHooks> {
 protected:
  void SetUp() override {
    SineChannelFixture::SetUp();
    Boxes.clear();
    // Installed after the base's setup and taken out before its teardown, so the two nest and the
    // earlier presenter is back when the base cleans up.
    PreviousBox = SetMessageBoxPresenter(&RecordBox);
  }
  void TearDown() override {
    SetMessageBoxPresenter(PreviousBox);
    SineChannelFixture::TearDown();
  }
  // Asks the loaded test plugin's library for the address of its state bytes. Tests write there to
  // give the plugin a state, and read there to see whether a preset was really loaded.
  uint8_t* State() { return reinterpret_cast<uint8_t* (*)()>(DynLibSymbol(Channel->LibHandle, "KwTestState"))(); }
  // Saves the plugin's current state bytes as a preset, so set them first. A failed assert in here
  // ends only this helper, not the test that called it.
  void SavePresetFile(const std::string& relative) {
    const std::string file = GetPresetFolder(*Channel) + relative + ".TST";
    fs::create_directories(fs::path(file).parent_path());
    // The cast matters: the same argument takes a track number's address further down, so it
    // carries no type, and the pointer must already be that of the TDSPPlugin base.
    ASSERT_EQ(KwPSaveToFile(file, 48, static_cast<TDSPPlugin*>(Channel), true), kKwPDone);
  }
  TMessageBoxPresenter PreviousBox = nullptr;
};

TEST_F(HolderPresets, StepsGoThroughProgramsThenFilesAndAround) {
  State()[0] = 11;
  SavePresetFile("One");
  State()[0] = 22;
  SavePresetFile("Sub/Two");
  EXPECT_EQ(GetPresetFolder(*Channel), ProgramFolders.Program + "Data/Patches/Plugin presets/Generators/" +
                                           Channel->GetPluginName() + "/");
  EXPECT_EQ(GetPresetFiles(*Channel), (std::vector<std::string>{"One", "Sub/Two"}));
  Channel->ProgramNames = {"A", "B", "C"};

  // Programs come first, then files, in one count: three programs and two files make five, so
  // index 3 is the first file. The hint drops the subfolder, and the sixth step wraps to the first
  // program.
  const std::vector<std::string> hints = {"^^(Internal)  1 / 5^A", "^^(Internal)  2 / 5^B", "^^(Internal)  3 / 5^C",
                                          "^^  4 / 5^One", "^^  5 / 5^Two", "^^(Internal)  1 / 5^A"};
  for (size_t i = 0; i < hints.size(); ++i) {
    StepPreset(*Channel, 1);
    EXPECT_EQ(Channel->PresetIndex, static_cast<int32_t>(i % 5));
    EXPECT_EQ(HintBarText(), hints[i]);
    // The last save left 22 in this byte, so 11 can only have come out of the file.
    if (i == 3) EXPECT_EQ(State()[0], 11);  // the file's state was loaded
    if (i == 4) EXPECT_EQ(Channel->LastPresetFile, GetPresetFolder(*Channel) + "Sub/Two.TST");
  }
  // With -1 nothing is chosen yet; stepping back from there goes to the last preset, not below the
  // range.
  Channel->PresetIndex = -1;
  StepPreset(*Channel, -1);
  EXPECT_EQ(Channel->PresetIndex, 4);
  EXPECT_EQ(HintBarText(), "^^  5 / 5^Two");
  EXPECT_EQ(State()[0], 22);
}

TEST_F(HolderPresets, NothingToStepHidesTheButtons) {
  Channel->ProgramNames.clear();
  // An index left over from an earlier list must not survive once there is nothing to choose, so
  // ProgramsChanged sets it to -1.
  Channel->PresetIndex = 3;
  Channel->ProgramsChanged();
  EXPECT_EQ(Channel->PresetIndex, -1);
  EXPECT_EQ(Hooks.Buttons, std::vector<bool>{false});
  // The text is a marker: if it is still there, the step returned without loading or announcing
  // anything.
  ShowHintBarText("before");
  StepPreset(*Channel, 1);
  EXPECT_EQ(HintBarText(), "before");
  // One preset file is enough to show them.
  SavePresetFile("Only");
  Channel->ProgramsChanged();
  EXPECT_EQ(Hooks.Buttons, (std::vector<bool>{false, true}));
}

TEST_F(HolderPresets, AHybridSnapshotKeepsAtMost32768Values) {
  Channel->HybridMode = 1;
  // More parameters than a snapshot holds; those beyond 32768 are dropped.
  Channel->NumParams = 40000;
  TakeHybridSnapshot(*Channel);
  EXPECT_EQ(HybridSnapshot.size(), 32768u);
  // The second snapshot replaces the large one, so applying it deals with four values. Applying
  // also empties the snapshot, so it serves once.
  Channel->NumParams = 4;
  TakeHybridSnapshot(*Channel);
  ApplyHybridSnapshot(*Channel);
  EXPECT_EQ(Channel->HybridApplied, 1);
  EXPECT_TRUE(HybridSnapshot.empty());
  // A program loaded as a hybrid says so.
  Channel->ProgramNames = {"A", "B"};
  LoadPreset(*Channel, 1, "", "  2 / 2");
  EXPECT_EQ(HintBarText(), "^^(Internal)  2 / 2^B (hybrid)");
  Channel->HybridMode = 0;
  LoadPreset(*Channel, 0, "", "  1 / 2");
  EXPECT_EQ(HintBarText(), "^^(Internal)  1 / 2^A");
}

TEST_F(HolderPresets, AnotherKindOfStateGoesWhereItBelongs) {
  const std::string file = GetPresetFolder(*Channel) + "Track.TST";
  fs::create_directories(GetPresetFolder(*Channel));
  int32_t track = 3;
  FXTracks[3].Name = "Keys";
  ASSERT_EQ(KwPSaveToFile(file, 64, &track, true), kKwPDone);  // a mixer track's state
  // Clearing the source name keeps it from being mistaken for a result of the load.
  FXTracks[3].Name.clear();
  // The file was saved from track 3 but the channel plays into 5, which shows that the channel
  // picks the destination, not the number at saving.
  Channel->MixerTrack = 5;
  ShowHintBarText("before");
  LoadPreset(*Channel, -1, file, "  1 / 1");
  // The state went to the loader by kind: into the track the channel plays into.
  EXPECT_EQ(FXTracks[5].Name, "Keys");
  EXPECT_EQ(HintBarText(), "before");
  // As the file held no state of this plugin, it is not remembered as its preset, and the hint
  // stays as it was.
  EXPECT_TRUE(Channel->LastPresetFile.empty());
  FXTracks[5].Name.clear();
}

TEST_F(HolderPresets, TheSpareStateSwapsWithTheCurrentOne) {
  State()[1] = 50;
  SaveSpareState(*Channel);
  ASSERT_TRUE(HasSpareState(*Channel));
  const std::string spare = Channel->SpareStateFile;
  struct stat folder {};
  ASSERT_EQ(stat(fs::path(spare).parent_path().c_str(), &folder), 0);
  // Only the owner may enter the folder. The mask removes the file type bits from the mode before
  // comparing.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  State()[1] = 60;
  // The current 60 goes to the file while the stored 50 is loaded, so a second swap brings 60
  // back. The file keeps its name throughout.
  SwapSpareState(*Channel);
  EXPECT_EQ(State()[1], 50);
  SwapSpareState(*Channel);
  EXPECT_EQ(State()[1], 60);
  EXPECT_EQ(Channel->SpareStateFile, spare);
  EXPECT_TRUE(Boxes.empty());

  // The current state cannot be written: the swap ends with the message.
  fs::create_directory(spare + "~");
  // A folder now occupies the spare file's name with "~" added, where the swap writes the current
  // state. As that fails before the spare is loaded, the plugin keeps its 60.
  SwapSpareState(*Channel);
  EXPECT_EQ(Boxes, std::vector<std::string>{"An error occurred while saving the spare state."});
  EXPECT_EQ(State()[1], 60);
  fs::remove(spare + "~");
  DropSpareState(*Channel);
  EXPECT_FALSE(fs::exists(spare));
  EXPECT_FALSE(HasSpareState(*Channel));
}

TEST_F(HolderPresets, AMissingPluginWarnsOnceAndItsButtonsSearchForIt) {
  MissingPluginNames.clear();
  Opened.clear();
  const TShellRunner previous = SetShellRunner(&RecordOpen);
  struct TCase {
    int32_t Answer;
    bool HostsSet;
    // The address that must be opened, or null when the answer may open nothing.
    const char* Address;
  };
  // 256 searches the web with the name in quotes and 257 asks the plugin directory; spaces become
  // plus signs in both. With empty hosts even a chosen search opens nothing.
  const TCase cases[] = {
      {256, true, "https://search.test/search?q=vst+plugin&as_q=\"My+Synth+2\""},
      {257, true, "https://plugins.test/q.php?search=1&q=My+Synth+2"},
      {256, false, nullptr},
      {IDOK, true, nullptr},
  };
  for (const TCase& c : cases) {
    {
      // The inner block destroys the registry object, and with it the open key, before the report
      // needs the hosts.
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Quillmark\\Veldane 12\\Web", true));
      reg.WriteString("Search host", c.HostsSet ? "search.test" : "");
      reg.WriteString("Plugin directory host", c.HostsSet ? "plugins.test" : "");
    }
    // Names already warned about are remembered, so without this the later cases would show no
    // box.
    MissingPluginNames.clear();
    Opened.clear();
    Box.Shown.clear();
    Box.Answers = {c.Answer};
    ReportMissingPlugin("My Synth 2");
    // The same name in capitals counts as already reported, so one box is shown for both calls.
    ReportMissingPlugin("MY SYNTH 2");
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_NE(Box.Shown[0].find("My Synth 2"), std::string::npos);
    EXPECT_EQ(Opened, c.Address ? std::vector<std::string>{c.Address} : std::vector<std::string>{});
  }
  SetShellRunner(previous);
  MissingPluginNames.clear();
}

TEST_F(HolderPresets, MissingFilesAreNotedOnlyWhileLoadingAndOnce) {
  MissingFileNames.clear();
  NoteMissingSample("/x/a.wav");
  EXPECT_TRUE(MissingFileNames.empty());
  GUIUpdatesSuspended = true;
  // Only the file name in capitals is kept, so the first two paths, from different folders, become
  // one entry.
  for (const char* f : {"/x/b.wav", "/y/B.WAV", "/z/c.wav"}) NoteMissingSample(f);
  GUIUpdatesSuspended = false;
  EXPECT_EQ(MissingFileNames, (std::vector<std::string>{"B.WAV", "C.WAV"}));
  MissingFileNames.clear();
}

}  // namespace
}  // namespace kw::test
