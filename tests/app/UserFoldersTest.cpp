// What the program writes goes to the user's folders, and what it reads from its own folder is
// there: with a read-only program folder a project saved with Save as lands in the user's
// projects folder (made on first use), its overwrite backup and an autosave in the user's data
// folder; the shipped empty project and templates are written the same way at every build and
// open as New and New from template.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/HostedEngineStart.h"
#include "app/TarloInstance.h"
#include "core/HostGlobals.h"
#include "core/UserFolders.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "engine/ChanWAVSample.h"
#include "engine/FileLocator.h"
#include "engine/PublicChannel.h"
#include "engine/TransportHooks.h"
#include "gui/vcl/Menus.h"
#include "platform/XdgFolders.h"
#include "song/ModelHooks.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongReset.h"
#include "support/ForeignTools.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file and folder below a folder, as paths relative to it.
std::set<std::string> TreeOf(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(fs::relative(it->path(), folder).string());
  return names;
}

// While it lives, this process is held to the files' permissions even when it runs as root
// (the capabilities that pass over them are out of its effective set), so a folder without
// write permission is read-only to it as to any user.
class TPermissionsHold {
 public:
  TPermissionsHold() {
    Header.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &Header, Saved) != 0) return;
    __user_cap_data_struct data[2] = {Saved[0], Saved[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) data[cap / 32].effective &= ~(1u << (cap % 32));
    Held = syscall(SYS_capset, &Header, data) == 0;
  }
  ~TPermissionsHold() {
    if (Held) syscall(SYS_capset, &Header, Saved);
  }
  bool Held = false;

 private:
  __user_cap_header_struct Header{};
  __user_cap_data_struct Saved[2]{};
};

// The file dialogs as a user answers them: the folder a dialog proposes is recorded, the
// answer is the name given (empty: cancelled).
class TAnsweringDialogs : public TUserQuestions {
 public:
  std::vector<std::string> Proposed;
  std::string Answer;
  bool FileDialog(bool, const std::string&, const std::string&, int32_t&, std::string& fileName) override {
    Proposed.push_back(fileName);
    if (Answer.empty()) return false;
    fileName = Answer;
    return true;
  }
};

double FixedClock() { return 46000.0 + (14 * 60 + 7) / 1440.0; }

class UserFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedFolders = ProgramFolders;
    PreviousClock = ProjectClock;
    ProjectClock = &FixedClock;
    BackupFiles.clear();
  }
  void TearDown() override {
    SetProgramPathAliases(SavedFolders.Program);
    SetUserQuestions(PreviousQuestions);
    if (Instance) Instance->Release();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    ProgramFolders = SavedFolders;
    ProjectClock = PreviousClock;
    BackupFiles.clear();
    SetProjectModified(false);
  }
  void StartProgram() {
    Instance = test::StartHostedTestEngine();
    SetModelHooks(&WindowHooks());
    SetTransportHooks(&TransportWindowHooks());
    PreviousQuestions = SetUserQuestions(&Dialogs);
  }

  test::TScopedHome Home;
  test::TScopedSettingsFile Settings;
  test::TTempDir Dir;
  TProgramFolders SavedFolders;
  TTarloInstance* Instance = nullptr;
  double (*PreviousClock)() = nullptr;
  TAnsweringDialogs Dialogs;
  TUserQuestions* PreviousQuestions = nullptr;
};

TEST_F(UserFolders, WithAReadOnlyProgramFolderSavesAndBackupsLandInTheUsersFolders) {
  // An installed program folder: the program's data, nothing writable.
  ProgramFolders.Program = Dir.Path() + "/prog/";
  fs::create_directories(ProgramFolders.Program + "Data/Projects/Templates");
  fs::create_directories(ProgramFolders.Program + "Data/System");
  fs::copy_file(std::string(KW_PROGRAM_DIR) + "/Data/System/Empty.kwp", ProgramFolders.Program + "Data/System/Empty.kwp");
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(ProgramFolders.Program))
    fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  fs::permissions(ProgramFolders.Program, fs::perms::owner_write, fs::perm_options::remove);
  const std::set<std::string> shipped = TreeOf(ProgramFolders.Program);
  TPermissionsHold hold;
  ASSERT_TRUE(hold.Held || getuid() != 0) << "root keeps its way past the permissions";
  ASSERT_FALSE(std::ofstream(ProgramFolders.Program + "probe")) << "the program folder is read-only";

  StartProgram();
  test::TScriptedMsgBox box;
  box.Default = IDNO;
  // The start's new project is untitled in the user's projects folder, which is not made yet.
  const std::string projects = UserProjectsFolder();
  ASSERT_EQ(projects, XdgUserDir("DOCUMENTS") + "/Veldane/Projects/");
  EXPECT_EQ(MainForm->ProjectDisplayName, projects + "untitled.kwp");
  EXPECT_FALSE(fs::exists(projects));

  // Ctrl+S on the untitled project is Save as, which starts there and makes the folder.
  Dialogs.Answer = projects + "song.kwp";
  SetTempo(131.0, false);
  SetProjectModified(true);
  MainForm->SaveMenuClick();
  ASSERT_EQ(Dialogs.Proposed.size(), 1u);
  EXPECT_EQ(Dialogs.Proposed[0], projects + "untitled.kwp");
  EXPECT_TRUE(MainForm->SaveSucceeded);
  const std::string song = projects + "song.kwp";
  ASSERT_TRUE(fs::is_regular_file(song));
  EXPECT_EQ(fs::status(projects).permissions() & fs::perms::all, fs::perms::owner_all) << "the user's alone";
  const std::string first = ReadBytes(song);

  // Saved again over itself: the old bytes are kept in the user's backup folder.
  SetTempo(133.0, false);
  SetProjectModified(true);
  MainForm->SaveMenuClick();
  EXPECT_TRUE(MainForm->SaveSucceeded);
  const std::string backup = UserBackupFolder() + "song (overwritten at 14h07).kwp";
  EXPECT_EQ(UserBackupFolder(), XdgDataHome() + "/Quillmark/Veldane/Backup/");
  EXPECT_EQ(ReadBytes(backup), first);
  EXPECT_NE(ReadBytes(song), first);

  // An autosave goes beside it.
  MainForm->SetAutoSaveLevel(4);
  MainForm->AutoSaveProject(1);
  EXPECT_TRUE(fs::is_regular_file(UserBackupFolder() + "song (autosaved at 14h07).kwp"));
  EXPECT_EQ(MainForm->HintText().find("Failed"), std::string::npos) << MainForm->HintText();

  EXPECT_TRUE(box.Shown.empty()) << box.Shown.front();
  EXPECT_EQ(TreeOf(ProgramFolders.Program), shipped) << "nothing was written into the program folder";
}

// The tool the build runs writes the same bytes again into another program folder (with the
// same drum kit, and the "MIDI out" plugin the MIDI track holds), byte for byte the files the
// program folder ships.
TEST_F(UserFolders, TheShippedProjectsAreTheSameBytesAtEveryBuild) {
  const std::string program = std::string(KW_PROGRAM_DIR) + "/", copy = Dir.Path() + "/prog/";
  fs::create_directories(copy + "Data/Patches/Samples");
  fs::copy(program + "Data/Patches/Samples/Drum kit", copy + "Data/Patches/Samples/Drum kit");
  const std::string midiOut = "Plugins/Tarlo/Generators/MIDI Out";
  fs::create_directories(copy + midiOut);
  fs::copy(program + midiOut, copy + midiOut, fs::copy_options::recursive);
  int code = -1;
  test::ToolOutput({KW_MAKE_PROJECTS, copy}, &code);
  ASSERT_EQ(code, 0);
  std::set<std::string> made;
  for (const std::string& f : TreeOf(copy))
    if (fs::path(f).extension() == ".kwp" || fs::path(f).extension() == ".nfo" || fs::path(f).extension() == ".tst")
      made.insert(f);
  EXPECT_EQ(made.size(), 11u) << "the empty project, three templates with their texts and four channel templates";
  for (const std::string& f : made) EXPECT_EQ(ReadBytes(copy + f), ReadBytes(program + f)) << f;
  EXPECT_NE(ReadBytes(program + "Data/System/Empty.kwp").find("Kwhd"), std::string::npos);
}

// New opens the shipped empty project (no message); each template of New from template opens
// its kit: the drum kit's five samples loaded in sampler channels, the synthesizer's channel.
TEST_F(UserFolders, NewAndEachShippedTemplateOpenTheirKits) {
  // The build's program folder, as the start resolves it for the library beside it.
  ProgramFolders.Program = std::string(KW_PROGRAM_DIR) + "/";
  SetProgramPathAliases(ProgramFolders.Program);
  StartProgram();
  test::TScriptedMsgBox box;
  SetTempo(99.0, false);
  MainForm->NewMenuClick();
  EXPECT_TRUE(box.Shown.empty());
  EXPECT_EQ(SongTempo, 140.0);
  EXPECT_EQ(ChanList().Count(), 0);

  ASSERT_EQ(MainForm->TemplateList.size(), 3u);
  struct TExpected {
    const char* Entry;
    const char* Title;
    std::vector<std::string> Channels;
  };
  const std::vector<std::string> drums = {"Kick", "Snare", "Clap", "Hat", "Open hat"};
  std::vector<std::string> both = drums;
  both.push_back("Bass synth");
  const TExpected expected[] = {
      {"Basic/Drum kit/Drum kit.kwp", "Drum kit", drums},
      {"Basic/Drums and synth/Drums and synth.kwp", "Drums and synth", both},
      {"Basic/Synth/Synth.kwp", "Synth", {"Bass synth"}},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].Entry);
    ASSERT_EQ(MainForm->TemplateList[i], expected[i].Entry);
    EXPECT_EQ(MainForm->TemplateProps[i].Title, expected[i].Title);
    EXPECT_FALSE(MainForm->TemplateProps[i].Description.empty());
    EXPECT_GT(MainForm->TemplateProps[i].MenuIconIndex, 0);
    TMenuItem item(nullptr);
    item.Tag = int32_t(i);
    MainForm->TemplateMenuItemClick(&item);
    EXPECT_TRUE(box.Shown.empty()) << box.Shown.front();
    EXPECT_EQ(MainForm->HintText(), std::string(expected[i].Title) + " kit loaded");
    // The new song is named after its template.
    EXPECT_EQ(MainForm->Caption, std::string(expected[i].Title) + " - Veldane 12");
    ASSERT_EQ(ChanList().Count(), int32_t(expected[i].Channels.size()));
    for (int32_t c = 0; c < ChanList().Count(); ++c) {
      TPublicChannel* channel = ChanList().GetChannel(c);
      EXPECT_EQ(channel->GetName(0), expected[i].Channels[size_t(c)]);
      if (expected[i].Channels[size_t(c)] == "Bass synth") {
        EXPECT_EQ(channel->Kind, ckVorn7);
      } else {
        EXPECT_EQ(channel->Kind, ckSampler);
        ASSERT_NE(channel->Sample, nullptr);
        EXPECT_GT(channel->Sample->Length, 1000) << "the sample sounds";
      }
    }
    EXPECT_FALSE(IsProjectModified());
  }
}

}  // namespace
}  // namespace kw
