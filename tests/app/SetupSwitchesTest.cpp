// The setup switches, run as a standalone start runs them, in a temporary home and settings
// file: the settings, the desktop entries (checked with desktop-file-validate), the reset
// question, the plugin version copy and the failure message.
#include "app/SetupSwitches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/AllTools.h"
#include "core/QmLibrary.h"
#include "core/QuickRegIniFile.h"
#include "core/ShellTools.h"
#include "core/UserQuestions.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// Entries have the form "caption|body". These lists stand at file scope because RecordBox and
// RecordOpen are plain functions with no object to hold them; SetUp empties them, so a test sees
// only what it caused itself.
std::vector<std::string> gBoxes;
// Replies for the coming boxes, used up from the front. When the list is empty RecordBox answers
// IDOK, so a test that expects a question has to queue IDYES or IDNO before Run.
std::vector<int32_t> gAnswers;
int32_t RecordBox(const std::string& caption, const std::string& body, uint32_t) {
  gBoxes.push_back(caption + "|" + body);
  if (gAnswers.empty()) return IDOK;
  const int32_t a = gAnswers.front();
  gAnswers.erase(gAnswers.begin());
  return a;
}

std::vector<std::string> gOpened;
// Keeps the last argument of the command, the thing to be opened, and reports success without
// starting a process. The command must hold at least one element, as back() of an empty vector is
// undefined.
bool RecordOpen(const std::vector<std::string>& argv) {
  gOpened.push_back(argv.back());
  return true;
}

// Stands in for the folder dialog. An empty Answer plays the user cancelling, since the call then
// returns false; a path plays the user choosing it.
class TFolderAnswer : public TUserQuestions {
 public:
  bool SelectFolder(const std::string& title, const std::string&, const std::string&, std::string& folder) override {
    Titles.push_back(title);
    folder = Answer;
    return !Answer.empty();
  }
  std::string Answer;
  std::vector<std::string> Titles;
};

// Puts the message box and the shell runner under the test's control for one case and hands the
// previous ones back in TearDown. The temporary home and settings are members, so they exist
// before SetUp and outlast TearDown.
class SetupSwitches : public ::testing::Test {
 protected:
  void SetUp() override {
    gBoxes.clear();
    gAnswers.clear();
    gOpened.clear();
    previousBox = SetMessageBoxPresenter(RecordBox);
    previousRunner = SetShellRunner(RecordOpen);
    launcher = home.Path() + "/opt/veldane";
    fs::create_directories(home.Path() + "/opt");
    // The temporary stream closes at the end of this statement, so the file exists by the time its
    // permissions are set below.
    std::ofstream(launcher) << "#!/bin/sh\n";
    fs::permissions(launcher, fs::perms::owner_all);
  }
  void TearDown() override {
    SetMessageBoxPresenter(previousBox);
    SetShellRunner(previousRunner);
    ResetCommandLine();
  }
  // Runs every switch on the command line, as a standalone start does.
  void Run(const std::vector<std::string>& parameters) {
    // The launcher takes the place of the program's own path at the head of the command line; the
    // setup test later expects this path as "Program location".
    std::vector<std::string> line = {launcher};
    line.insert(line.end(), parameters.begin(), parameters.end());
    SetCommandLineForTest(line);
    // Switches run in the order of kSetupSwitches, not in the order given, and a parameter that
    // matches none of them is passed over without an error.
    for (int32_t i = 0; i < kSetupSwitchCount; ++i)
      if (HasCmdLineSwitch(kSetupSwitches[i])) RunSetupSwitch(i);
  }
  std::string Setting(const std::string& section, const std::string& ident) {
    ResetRegistryCache();
    TQuickRegIniFile store(SettingsKeyPath);
    return store.ReadString(section, ident, "<none>");
  }
  // Here -1 marks a missing setting, so an expected 0, as for "Run counter", proves that the value
  // was really written.
  int32_t IntSetting(const std::string& section, const std::string& ident) {
    ResetRegistryCache();
    TQuickRegIniFile store(SettingsKeyPath);
    return store.ReadInteger(section, ident, -1);
  }
  std::string Applications() const { return home.Path() + "/data/applications/"; }
  // Without desktop-file-validate on the machine only the file's existence is checked. The failed
  // ASSERT leaves just this helper, and the calling test goes on.
  static void ExpectValidEntry(const std::string& file) {
    ASSERT_TRUE(fs::exists(file)) << file;
    if (!ProgramAvailable("desktop-file-validate")) return;
    int code = -1;
    const std::string out = test::ToolOutput({"desktop-file-validate", file}, &code);
    EXPECT_EQ(code, 0) << file << "\n" << out;
    EXPECT_EQ(out, "") << file;
  }

  test::TScopedSettingsFile settings;
  test::TScopedHome home;
  std::string launcher;
  TMessageBoxPresenter previousBox = nullptr;
  TShellRunner previousRunner = nullptr;
};

TEST_F(SetupSwitches, SetupInAnyCaseWritesTheSettingsAndTheDesktopEntries) {
  Run({"/sEtUp"});
  // The message is evaluated only when the expectation fails, and then there is at least one box,
  // so front() is never called on an empty list.
  EXPECT_TRUE(gBoxes.empty()) << gBoxes.front();
  EXPECT_EQ(Setting("General", "Skin"), "Default");
  EXPECT_EQ(IntSetting("General", "Run counter"), 0);
  EXPECT_EQ(IntSetting("General\\WAVRenderForm", "IPBox"), 6);
  EXPECT_EQ(Setting("General", "Program location"), launcher);
  {
    ResetRegistryCache();
    TQuickRegIniFile store(SettingsKeyPath);
    EXPECT_GT(store.ReadDateTime("General", "Last news date", 0), 44000.0);  // a date after 2020
    TQuickRegIniFile shared("Software\\Quillmark\\Shared");
    EXPECT_EQ(shared.ReadString("Paths", "Veldane", ""), launcher);
    EXPECT_FALSE(shared.ReadString("Paths", "Veldane engine", "").empty());
    EXPECT_NE(shared.ReadString("Paths", "Beat slicing tool", "").find("System/Tools/BeatSlicer/"), std::string::npos);
    // The default of -1 differs from the expected 0, so a missing value fails here instead of
    // passing for a written one.
    EXPECT_EQ(shared.ReadInteger("General", "Input device type", -1), 0);
  }
  // The program's entry, the three file types and the open verb.
  ExpectValidEntry(Applications() + "Quillmark/Veldane 12/Veldane_12.desktop");
  for (const char* type : {"KwPFile", "TSTFile", "TSCFile"}) ExpectValidEntry(Applications() + type + ".desktop");
  const std::string verb = Applications() + "KwPFile-Open_with_Veldane_12.desktop";
  ExpectValidEntry(verb);
  std::ifstream file(verb);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Name=Open with Veldane 12"), std::string::npos) << text;
  EXPECT_EQ(MimeTypeOfExtension(".kwp"), "application/x-kwpfile");
  // Without shortcuts no advanced entries.
  EXPECT_FALSE(fs::exists(Applications() + "Quillmark/Veldane 12/Advanced"));
  EXPECT_TRUE(gOpened.empty());
}

TEST_F(SetupSwitches, FullSetupAddsTheAdvancedEntriesAndIconSetupTheDesktop) {
  Run({"/FULLSETUP", "/iconsetup"});
  EXPECT_TRUE(gBoxes.empty());
  const std::string advanced = Applications() + "Quillmark/Veldane 12/Advanced/";
  ExpectValidEntry(advanced + "Reset_settings.desktop");
  ExpectValidEntry(advanced + "Install_plugin_version.desktop");
  std::ifstream reset(advanced + "Reset_settings.desktop");
  const std::string text((std::istreambuf_iterator<char>(reset)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("/Reset"), std::string::npos) << text;
  ExpectValidEntry(home.Path() + "/Desktop/Veldane_12.desktop");
}

TEST_F(SetupSwitches, ResetAsksFirstThenRebuildsTheSettings) {
  {
    TQuickRegIniFile store(SettingsKeyPath);
    // Both seeds differ from what a reset writes, "Default" and 0, so the checks can tell settings
    // that were kept from settings that were rebuilt.
    store.WriteString("General", "Skin", "Dark");
    store.WriteInteger("General", "Run counter", 41);
  }
  gAnswers = {IDNO};
  Run({"/Reset"});
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Warning|Your personal Veldane settings will be reset. Is that what you want?");
  EXPECT_EQ(Setting("General", "Skin"), "Dark");
  gAnswers = {IDYES};
  Run({"/reset"});
  // The list is not cleared between the two runs: 2 means the second run asked exactly once more.
  EXPECT_EQ(gBoxes.size(), 2u);
  EXPECT_EQ(Setting("General", "Skin"), "Default");
  EXPECT_EQ(IntSetting("General", "Run counter"), 0);
  // The reset brings the advanced entries too, although no /FULLSETUP was given.
  EXPECT_TRUE(fs::exists(Applications() + "Quillmark/Veldane 12/Advanced/Reset_settings.desktop"));
}

TEST_F(SetupSwitches, PluginSetupCopiesThePluginVersionsIntoTheChosenFolder) {
  TFolderAnswer questions;
  TUserQuestions* previous = SetUserQuestions(&questions);
  Run({"/PluginSetup"});  // cancelled: nothing
  // The title is recorded even though the empty Answer cancels, which shows that the question was
  // asked before nothing was done.
  EXPECT_EQ(questions.Titles, std::vector<std::string>{"Veldane 12 VSTi installation"});
  EXPECT_TRUE(gBoxes.empty());
  questions.Answer = home.Path() + "/vst";
  fs::create_directories(questions.Answer);
  Run({"/PluginSetup"});  // no plugin files in the program folder: no success to report
  EXPECT_TRUE(gBoxes.empty());
  const std::string source = ProgramFolder() + "System/Plugin/VSTi/";
  // Must be read before create_directories, after which the folder exists in either case. It
  // decides whether the cleanup takes the plugin tree away or only the file written here.
  const bool made = !fs::exists(source);
  fs::create_directories(source);
  std::ofstream(source + "Veldane VSTi.so") << "plugin";
  Run({"/PluginSetup"});
  EXPECT_TRUE(fs::exists(questions.Answer + "/Veldane VSTi.so"));
  ASSERT_EQ(gBoxes.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the beginning of the box and
  // leaves the text after it open.
  EXPECT_EQ(gBoxes[0].rfind("Installation successful|The plugin versions of Veldane 12 have been installed.\r\r", 0), 0u)
      << gBoxes[0];
  fs::remove(source + "Veldane VSTi.so");
  if (made) fs::remove_all(ProgramFolder() + "System/Plugin");
  SetUserQuestions(previous);
}

TEST_F(SetupSwitches, RemovingDXiAndReWireDoesNothing) {
  Run({"/RemoveDXi", "/RemoveReWire"});
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_FALSE(fs::exists(Applications()));
  ResetRegistryCache();
  EXPECT_EQ(Setting("General", "Skin"), "<none>");
}

TEST_F(SetupSwitches, AFailureShowsTheInstallationMessage) {
  test::TTempDir blocked;
  test::PointSettingsAtUnwritablePath(blocked);
  Run({"/Setup"});
  // One box and no more: the failure is reported once. No answer is queued, so RecordBox replies
  // IDOK to it.
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0],
            "Error|Installation failed! Please make sure that you logged in as administrator, and reinstall the "
            "application.");
}

}  // namespace
}  // namespace kw
