// The project's files as a user meets them through the instance and the main window's
// commands: opening by type (archives made by Info-ZIP's zip and by Python among them), saves
// that replace files atomically with their permissions and a named backup, autosave, and the
// hand-off of a second start. The program folder is a temporary one, and so is the user's
// home with its backup folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/TarloInstance.h"
#include "app/HostedEngineStart.h"
#include "core/QuickRegIniFile.h"
#include "app/TarloStartup.h"
#include "audio/WAVFiles.h"
#include "core/EngineState.h"
#include "core/FileNames.h"
#include "core/HostGlobals.h"
#include "core/UserQuestions.h"
#include "engine/SongTransport.h"
#include "engine/ChanList.h"
#include "engine/FileLocator.h"
#include "engine/GlobalTransport.h"
#include "engine/OutputSettings.h"
#include "engine/PublicChannel.h"
#include "engine/RenderChoices.h"
#include "engine/TransportHooks.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/DispMetrics.h"
#include "gui/controls/FavOpenDialog.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/NameDialogServices.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Screen.h"
#include "platform/Registry.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "platform/HandOff.h"
#include "platform/MessageBox.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/SongReset.h"
#include "song/KwMobileTestFiles.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "support/RunningProgram.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// The project clock at a time of day (hours, minutes) of some day.
double gFakeNow = 0;
double FakeClock() { return gFakeNow; }
void SetFakeTime(int hours, int minutes) { gFakeNow = 46000.0 + (hours * 60 + minutes) / 1440.0; }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file dialogs as a user answers them: each call is recorded; the answer is the name
// given (empty: cancelled).
class TScriptedDialogs : public TUserQuestions {
 public:
  struct TCall {
    bool Save;
    int32_t FilterIndex;
    std::string Proposed;
  };
  std::vector<TCall> Calls;
  std::string Answer;
  bool FileDialog(bool save, const std::string&, const std::string&, int32_t& filterIndex,
                  std::string& fileName) override {
    Calls.push_back({save, filterIndex, fileName});
    if (Answer.empty()) return false;
    fileName = Answer;
    return true;
  }
  std::vector<std::string> FolderTexts;
  std::string FolderAnswer;
  bool SelectFolder(const std::string& title, const std::string& text, const std::string& startFolder,
                    std::string& folder) override {
    FolderTexts.insert(FolderTexts.end(), {title, text, startFolder});
    if (FolderAnswer.empty()) return false;
    folder = FolderAnswer;
    return true;
  }
};

TRenderChoices gSeenChoices;
bool gRenderAsked = false;
bool RecordRenderChoices(TRenderChoices& choices) {
  gSeenChoices = choices;
  gRenderAsked = true;
  return false;  // cancelled: nothing is rendered
}

class ProjectFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedFolders = ProgramFolders;
    ProgramFolders.Program = Dir.Path() + "/prog/";
    ProgramFolders.TempZip = Dir.Path() + "/run/Zip/";
    fs::create_directories(ProgramFolders.Program + "Data/Projects");
    Instance = test::StartHostedTestEngine();
    SetModelHooks(&WindowHooks());
    SetTransportHooks(&TransportWindowHooks());
    PreviousClock = ProjectClock;
    ProjectClock = &FakeClock;
    SetFakeTime(14, 7);
    BackupFiles.clear();
    PreviousQuestions = SetUserQuestions(&Dialogs);
    SetProjectModified(false);
  }
  void TearDown() override {
    SetUserQuestions(PreviousQuestions);
    ProjectClock = PreviousClock;
    Instance->Release();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    ProgramFolders = SavedFolders;
    BackupFiles.clear();
    SetProjectModified(false);
    // The clock the other tests of the program expect (an import brings its own).
    SetPPQ(96);
    SetTempo(140.0, false);
  }
  // Saves the current song with a tempo to a file, as the program writes projects.
  std::string SaveSong(const std::string& name, double tempo) {
    SetTempo(tempo, false);
    const std::string file = Dir.File(name);
    EXPECT_EQ(KwPSaveToFile(file, kwpProject, nullptr, true), kKwPDone);
    return file;
  }

  // The program folder's templates: a default one two folders down, one with a title, a
  // description and an icon from its ".nfo", one bare; and a file that is no template.
  std::string MakeTemplateProjects() {
    const std::string templates = ProgramFolders.Program + "Data/Projects/Templates/";
    struct TTemplate {
      const char* Path;
      double Tempo;
    };
    const TTemplate made[] = {
        {"Other/Patch bank/Patch bank.kwp", 88.0}, {"Minimal/Beats.kwp", 96.0}, {"Zed.kwp", 131.0}};
    for (const TTemplate& t : made) {
      fs::create_directories(fs::path(templates + t.Path).parent_path());
      fs::copy_file(SaveSong("t.kwp", t.Tempo), templates + t.Path, fs::copy_options::overwrite_existing);
    }
    std::ofstream(templates + "Minimal/Beats.nfo") << "' made for the drums\r\ntitle=Beat kit\r\nDescription=Kick, "
                                                     "snare and hats\r\nMenuIconIndex=-3\r\n";
    std::ofstream(templates + "notes.txt") << "not a template";
    return templates;
  }

  test::TTempDir Dir;
  test::TScopedSettingsFile Settings;
  TProgramFolders SavedFolders;
  TTarloInstance* Instance = nullptr;
  double (*PreviousClock)() = nullptr;
  TScriptedDialogs Dialogs;
  TUserQuestions* PreviousQuestions = nullptr;
};

// Damaged, truncated and unreadable projects, missing files and archives without a project:
// one message each, and the song, its names and its modified state stay as they were.
TEST_F(ProjectFiles, FilesThatCannotBeOpenedChangeNothing) {
  const std::string good = SaveSong("good.kwp", 133.0);
  const std::string bytes = ReadBytes(good);
  // Damaged: a last event that says 10 bytes where the data chunk holds 3.
  std::string damaged = bytes + std::string{static_cast<char>(evTitle), 10, 'a', 0, 0};
  const uint32_t chunk = static_cast<uint32_t>(damaged.size() - 22);
  std::memcpy(damaged.data() + 18, &chunk, 4);
  std::ofstream(Dir.File("damaged.kwp"), std::ios::binary) << damaged;
  std::ofstream(Dir.File("truncated.kwp"), std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
  fs::create_directory(Dir.File("folder.kwp"));
  std::ofstream(Dir.File("notes.txt")) << "not a project";
  int code = -1;
  test::ToolOutput({"sh", "-c", "cd '" + Dir.Path() + "' && zip -q noproject.zip notes.txt"}, &code);
  ASSERT_EQ(code, 0);

  ASSERT_TRUE(Instance->OpenFile(good.c_str(), 0));
  SetTempo(150.0, false);
  SetProjectModified(true);
  struct {
    const char* File;
    const char* Message;  // the start of the one message
  } cases[] = {
      {"damaged.kwp", "Error|The file |"},
      {"truncated.kwp", "Error|The file |"},
      {"folder.kwp", "Error|An error occurred while reading the KwP file."},
      {"missing.kwp", "Error|The file doesn't exist or has been moved."},
      {"noproject.zip", "Error|Could not find any KwP project file in this zipped archive."},
  };
  for (const auto& c : cases) {
    test::TScriptedMsgBox box;
    EXPECT_FALSE(Instance->OpenFile(Dir.File(c.File).c_str(), 0)) << c.File;
    ASSERT_EQ(box.Shown.size(), 1u) << c.File;
    EXPECT_EQ(box.Shown[0].rfind(c.Message, 0), 0u) << c.File << ": " << box.Shown[0];
    EXPECT_EQ(SongTempo, 150.0) << c.File;
    EXPECT_EQ(ProjectFilePath, good) << c.File;
    EXPECT_EQ(MainForm->ProjectDisplayName, good) << c.File;
    EXPECT_EQ(MainForm->Caption, "good.kwp - Veldane 12") << c.File;
    EXPECT_TRUE(IsProjectModified()) << c.File;
  }
  // Groove and ".RBS" files open elsewhere: nothing changes, nothing is asked.
  for (const char* name : {"groove.zgr", "take.RBS"}) {
    std::ofstream(Dir.File(name)) << "x";
    test::TScriptedMsgBox box;
    EXPECT_FALSE(MainForm->OpenFile(Dir.File(name)));
    EXPECT_TRUE(box.Shown.empty());
    EXPECT_EQ(SongTempo, 150.0);
  }
}

// A text file named ".wav", chosen in File > Open or opened as the command line opens its
// files: refused with one message; no channel is added and the song stays unmodified.
TEST_F(ProjectFiles, ATextFileNamedWavIsRefusedAndAddsNoChannel) {
  const std::string text = Dir.File("notes.wav");
  std::ofstream(text) << "just some text, no sound";
  const int32_t channels = ChanList().Count();
  SetProjectModified(false);
  for (const bool menu : {true, false}) {
    SCOPED_TRACE(menu ? "File > Open" : "the command line's open");
    test::TScriptedMsgBox box;
    if (menu) {
      Dialogs.Answer = text;
      MainForm->OpenMenuClick(true);
    } else {
      EXPECT_FALSE(MainForm->OpenFile(text));
    }
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].rfind("Error|Could not load the file |" + text + "|.", 0), 0u) << box.Shown[0];
    EXPECT_EQ(ChanList().Count(), channels);
    EXPECT_FALSE(IsProjectModified());
  }
}

// Archives of Info-ZIP's zip and of Python open into a folder of their own; hostile entries
// land nowhere outside it; the previous archive's folder goes once the next project is in.
TEST_F(ProjectFiles, ZippedProjectsOpenFromAFolderOfTheirOwn) {
  SaveSong("beat.kwp", 121.0);
  fs::create_directory(Dir.File("outside"));
  int code = -1;
  test::ToolOutput({"sh", "-c", "cd '" + Dir.Path() + "' && zip -q beat.zip beat.kwp"}, &code);
  ASSERT_EQ(code, 0);
  SaveSong("other.kwp", 99.0);
  test::RunPython(
      "import sys, zipfile, stat\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    z.write(sys.argv[2], 'Song/other.kwp')\n"
      "    z.writestr('../evil.wav', b'up')\n"
      "    z.writestr('/' + sys.argv[3] + '/abs.wav', b'abs')\n"
      "    link = zipfile.ZipInfo('Song/link')\n"
      "    link.create_system = 3\n"
      "    link.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
      "    z.writestr(link, sys.argv[3])\n"
      "    z.writestr('Song/link/through.wav', b'through')\n",
      {Dir.File("other.zip"), Dir.File("other.kwp"), Dir.File("outside")}, &code);
  ASSERT_EQ(code, 0);

  SetTempo(140.0, false);
  ASSERT_TRUE(Instance->OpenFile(Dir.File("beat.zip").c_str(), 0));
  EXPECT_EQ(SongTempo, 121.0);
  EXPECT_EQ(MainForm->ProjectDisplayName, Dir.File("beat.zip"));
  EXPECT_EQ(MainForm->Caption, "beat.zip - Veldane 12");
  const std::string first = ProjectFilePath;
  EXPECT_EQ(first.rfind(ProgramFolders.TempZip, 0), 0u) << first;
  EXPECT_EQ(fs::path(first).filename(), "beat.kwp");
  EXPECT_GE(MainForm->ZipProgressSteps, 1);

  ASSERT_TRUE(Instance->OpenFile(Dir.File("other.zip").c_str(), 0));
  EXPECT_EQ(SongTempo, 99.0);
  EXPECT_EQ(fs::path(ProjectFilePath).filename(), "other.kwp");
  EXPECT_FALSE(fs::exists(first));  // the previous archive's folder is gone
  EXPECT_FALSE(fs::exists(fs::path(ProgramFolders.TempZip).parent_path().parent_path() / "evil.wav"));
  EXPECT_FALSE(fs::exists(Dir.File("outside/abs.wav")));
  EXPECT_FALSE(fs::exists(Dir.File("outside/through.wav")));
  EXPECT_TRUE(fs::is_empty(Dir.File("outside")));

  // Saving a zipped project opens Save as on the archive's filter; a name chosen there is
  // written as an archive Info-ZIP accepts, holding the project.
  SetProjectModified(true);
  Dialogs.Answer = Dir.File("again.zip");
  MainForm->SaveMenuClick();
  ASSERT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_TRUE(Dialogs.Calls[0].Save);
  EXPECT_EQ(Dialogs.Calls[0].FilterIndex, 2);
  EXPECT_FALSE(IsProjectModified());
  EXPECT_EQ(MainForm->ProjectDisplayName, Dir.File("again.zip"));
  const std::string check = test::ToolOutput({"unzip", "-l", Dir.File("again.zip")}, &code);
  EXPECT_EQ(code, 0) << check;
  EXPECT_NE(check.find("other.kwp"), std::string::npos) << check;
}

// An archive holding only a mobile project imports it; the caption keeps the open project's
// name rather than the archive's.
TEST_F(ProjectFiles, AnArchiveOfAMobileProjectImportsIt) {
  const std::string mobile = ProgramFolders.Program + "Data/System/Kw Mobile/";
  fs::create_directories(mobile + "Instruments");
  std::ofstream(mobile + "Instruments/Piano.ini") << "[HEADER]\nid=100\nname=Piano\n";
  SetTempo(120.0, false);
  ASSERT_EQ(KwPSaveToFile(mobile + "song.kwp", kwpProject, nullptr, false), kKwPDone);
  const std::string open = SaveSong("open.kwp", 111.0);
  ASSERT_TRUE(Instance->OpenFile(open.c_str(), 0));
  test::TKwmFile file;
  file.Head(4, 48, 192, 130, 3);
  file.Track(1, 0, 100, u"Lead").Notes(1, {{0, 48, 48, 100, {}}});
  std::ofstream(Dir.File("tune.kwm"), std::ios::binary)
      .write(reinterpret_cast<const char*>(file.Out.Bytes.data()), static_cast<long>(file.Out.Bytes.size()));
  int code = -1;
  test::ToolOutput({"sh", "-c", "cd '" + Dir.Path() + "' && zip -q tune.zip tune.kwm"}, &code);
  ASSERT_EQ(code, 0);
  test::TScriptedMsgBox box;
  EXPECT_TRUE(Instance->OpenFile(Dir.File("tune.zip").c_str(), 0));
  EXPECT_TRUE(box.Shown.empty()) << box.Shown.front();
  ASSERT_GE(ChanList().Count(), 1);
  EXPECT_EQ(ChanList().GetChannel(0)->GetName(1), "Piano");
  EXPECT_EQ(MainForm->Caption, "open.kwp - Veldane 12");
  EXPECT_FALSE(LoadingProject);
}

// Saves keep mode and group, leave a reader of the old file its bytes, keep the old file as a
// named backup, and report a failed write as a failure.
TEST_F(ProjectFiles, SavesReplaceFilesAndKeepNamedBackups) {
  const std::string beat = SaveSong("beat.kwp", 120.0);
  const std::string oldBytes = ReadBytes(beat);
  ASSERT_EQ(chmod(beat.c_str(), 0640), 0);
  const gid_t group = getuid() == 0 ? 65534 : getegid();
  if (getuid() == 0) ASSERT_EQ(chown(beat.c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_TRUE(Instance->OpenFile(beat.c_str(), 0));
  const int reader = open(beat.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);

  SetTempo(125.0, false);
  SetProjectModified(true);
  MainForm->SaveMenuClick();  // Ctrl+S
  EXPECT_TRUE(MainForm->SaveSucceeded);
  EXPECT_FALSE(IsProjectModified());
  struct stat st;
  ASSERT_EQ(stat(beat.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_gid, group);
  std::string seen(oldBytes.size(), '\0');
  EXPECT_EQ(pread(reader, seen.data(), seen.size(), 0), static_cast<ssize_t>(seen.size()));
  EXPECT_EQ(seen, oldBytes);
  close(reader);
  const std::string backup = BackupFolder() + "beat (overwritten at 14h07).kwp";
  EXPECT_EQ(ReadBytes(backup), oldBytes);
  MainForm->SaveMenuClick();
  ASSERT_EQ(BackupFiles.size(), 2u);
  EXPECT_EQ(fs::canonical(BackupFiles[0]), fs::canonical(backup));
  EXPECT_EQ(fs::canonical(BackupFiles[1]), fs::canonical(BackupFolder() + "beat (overwritten at 14h07)_2.kwp"));
  for (const auto& e : fs::directory_iterator(Dir.Path()))  // no temporary file stays
    EXPECT_EQ(e.path().filename().string().find(".kwp."), std::string::npos) << e.path();

  // "Save new version": beat_2.kwp, then beat_3.kwp.
  MainForm->SaveMenuClick(true);
  EXPECT_EQ(ProjectFilePath, Dir.File("beat_2.kwp"));
  MainForm->SaveMenuClick(true);
  EXPECT_EQ(ProjectFilePath, Dir.File("beat_3.kwp"));
  EXPECT_TRUE(fs::exists(Dir.File("beat_3.kwp")));
  EXPECT_EQ(MainForm->RecentProjects[0], Dir.File("beat_3.kwp"));

  // Into a folder that was removed: an error, false, the project still modified, and the
  // save question is cancelled rather than answered as saved.
  const std::string gone = Dir.File("gone/beat.kwp");
  MainForm->SetProjectFileName(gone, gone);
  SetProjectModified(true);
  {
    test::TScriptedMsgBox box;
    box.Answers = {IDOK, IDYES};
    EXPECT_FALSE(MainForm->SaveProjectTo(gone));
    EXPECT_EQ(MainForm->AskSaveChanges(), IDCANCEL);
    ASSERT_EQ(box.Shown.size(), 3u);
    EXPECT_EQ(box.Shown[0].rfind("Error|Could not save to the file ", 0), 0u) << box.Shown[0];
    EXPECT_FALSE(MainForm->SaveSucceeded);
  }
  EXPECT_TRUE(IsProjectModified());
  // Into the backup folder: asked first, Cancel writes nothing.
  {
    test::TScriptedMsgBox box;
    const std::string inBackups = BackupFolder() + "mine.kwp";
    EXPECT_FALSE(MainForm->SaveProjectTo(inBackups));
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].rfind("Warning|You are about to save a file in the application's backup", 0), 0u);
    EXPECT_FALSE(fs::exists(inBackups));
  }
}

// The file dialog open now (the modal run's active window).
TFileDialogForm* OpenFileDialog() { return dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm()); }

// The main window's Open and Save as reach the program's own dialogs: the folder typed and
// opened, the project picked in the list and opened; then saved under a new name with the
// zip type chosen, and the folder made a favourite, which the next dialog offers.
TEST_F(ProjectFiles, OpenAndSaveAsGoThroughTheFileDialogsWithTheirFavourites) {
  // The windows are shown by the headless backend, whose script answers the dialogs.
  headless::Install();
  headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
  SetUserQuestions(&ControlQuestions());
  const std::string beat = SaveSong("beat.kwp", 123.0);
  SetTempo(140.0, false);
  MainForm->SetUntitledProjectName();
  std::vector<std::string> types;
  headless::ClearScript();
  headless::Script([&] {
    ASSERT_NE(OpenFileDialog(), nullptr);
    headless::TypeText(Dir.Path());
  });
  headless::Script([] { headless::KeyPress(VK_RETURN); });
  headless::Script([&] {
    TFileDialogForm* f = OpenFileDialog();
    ASSERT_NE(f, nullptr);
    for (int32_t i = 0; i < f->TypeCombo->Items().Count(); ++i) types.push_back(f->TypeCombo->Items()[i]);
    TVirtualNode* node = f->NodeOf("beat.kwp");
    ASSERT_NE(node, nullptr) << f->FileNameEdit->Text() << " " << f->FolderCombo->Caption();
    f->FileList->SetFocusedNode(node);
  });
  headless::Script([] { headless::KeyPress(VK_RETURN); });
  headless::Script([] {
    if (TFileDialogForm* f = OpenFileDialog()) f->ModalResult = mrCancel;
  });
  MainForm->OpenMenuClick(false);
  EXPECT_EQ(SongTempo, 123.0);
  EXPECT_EQ(MainForm->ProjectDisplayName, beat);
  ASSERT_EQ(types.size(), 6u);
  EXPECT_EQ(types[5], "Supported song files (*.kwp;*.zip;*.mid;*.kwm;*.zgr)");

  // Save as: the dialog starts beside the project; "copy" typed, the zip type picked.
  std::string edit;
  headless::ClearScript();
  headless::Script([&] {
    TFileDialogForm* f = OpenFileDialog();
    ASSERT_NE(f, nullptr);
    f->FileNameEdit->SetText("copy");
    f->TypeCombo->SetValue(1, true);
    edit = f->FileNameEdit->Text();
  });
  headless::Script([] { headless::KeyPress(VK_RETURN); });
  headless::Script([] {
    if (TFileDialogForm* f = OpenFileDialog()) f->ModalResult = mrCancel;
  });
  MainForm->SaveAsMenuClick();
  EXPECT_EQ(edit, "copy.zip");
  EXPECT_TRUE(fs::exists(Dir.File("copy.zip")));
  EXPECT_EQ(MainForm->ProjectDisplayName, Dir.File("copy.zip"));
  headless::ClearScript();
  SetUserQuestions(&Dialogs);
}

// Untitled projects and archives open Save as with their filter; the export items propose the
// project's name with their extension and press only their format in the render dialog.
TEST_F(ProjectFiles, SaveAsAndExportItemsProposeTheRightFilterAndName) {
  MainForm->SetUntitledProjectName();
  SetProjectModified(true);
  {
    test::TScriptedMsgBox box;
    box.Answers = {IDYES};
    EXPECT_EQ(MainForm->AskSaveChanges(), IDCANCEL);  // the dialog was cancelled
  }
  ASSERT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_EQ(Dialogs.Calls[0].FilterIndex, 1);
  EXPECT_TRUE(IsProjectModified());

  const std::string beat = SaveSong("beat.kwp", 120.0);
  MainForm->SetProjectFileName(beat, beat);
  Dialogs.Answer = Dir.File("beat.mp3");
  SetExportDialogScript(&RecordRenderChoices);
  MainForm->SaveAsZIPMenuClick(4);  // "MP&3 file..."
  SetExportDialogScript(nullptr);
  ASSERT_EQ(Dialogs.Calls.size(), 2u);
  EXPECT_EQ(Dialogs.Calls[1].Proposed, Dir.File("beat.mp3"));
  EXPECT_EQ(Dialogs.Calls[1].FilterIndex, 4);
  ASSERT_TRUE(gRenderAsked);
  EXPECT_TRUE(gSeenChoices.MP3);
  EXPECT_FALSE(gSeenChoices.WAV || gSeenChoices.Ogg || gSeenChoices.MIDI);
}

// A controller's save commands (92 save, 93 save new version) reach the main window's Save;
// a plugin's render request opens the render dialog for a file beside the project.
TEST_F(ProjectFiles, ControllerSaveCommandsAndAPluginsRenderRequest) {
  SetTransportHooks(&TransportWindowHooks());
  const std::string beat = SaveSong("beat.kwp", 120.0);
  ASSERT_TRUE(Instance->OpenFile(beat.c_str(), 0));
  SetProjectModified(true);
  ProcessGlobalTransport(92, 2, TransportCallFlags(), gtAllTargets);
  EXPECT_FALSE(IsProjectModified());
  EXPECT_TRUE(fs::exists(BackupFolder() + "beat (overwritten at 14h07).kwp"));
  ProcessGlobalTransport(93, 2, TransportCallFlags(), gtAllTargets);
  EXPECT_TRUE(fs::exists(Dir.File("beat_2.kwp")));
  EXPECT_EQ(MainForm->ProjectDisplayName, Dir.File("beat_2.kwp"));
  SetTransportHooks(nullptr);

  EXPECT_EQ(PluginWindowHooks().ProjectFileTitle(), "beat_2");
  gRenderAsked = false;
  SetExportDialogScript(&RecordRenderChoices);
  PluginWindowHooks().OpenRenderDialog("Loop");
  SetExportDialogScript(nullptr);
  ASSERT_TRUE(gRenderAsked);
  EXPECT_EQ(gSeenChoices.FileName, Dir.File("Loop.wav"));
  EXPECT_TRUE(gSeenChoices.WAV);
}

// Backups are trimmed to 20 from the oldest; autosave names its file by the time and waits for
// the stop at levels 1 to 3; revert opens the newest backup under the untitled name.
TEST_F(ProjectFiles, AutosaveAndBackupHistory) {
  fs::create_directories(BackupFolder());
  for (int i = 0; i < 20; ++i) {
    const std::string f = BackupFolder() + "old" + std::to_string(i) + ".kwp";
    std::ofstream(f) << i;
    AddBackupFile(f);
  }
  const std::string beat = SaveSong("beat.kwp", 128.0);
  MainForm->SetProjectFileName(beat, beat);
  SetFakeTime(9, 5);
  MainForm->SetAutoSaveLevel(2);
  SetProjectModified(true);
  // The refresh of the modified state arms the timer.
  MainForm->ProcessMessageQueue();
  EXPECT_TRUE(MainForm->AutoSaveTimerOn());
  // Playing: the save waits until the song stops.
  PlayState = 1;
  MainForm->AutoSaveTimerTimer();
  EXPECT_TRUE(MainForm->AutoSavePending);
  const std::string autosaved = BackupFolder() + "beat (autosaved at 9h05).kwp";
  EXPECT_FALSE(fs::exists(autosaved));
  SetTransportState(0, 0);
  PlayState = 0;
  EXPECT_TRUE(fs::exists(autosaved));
  EXPECT_FALSE(MainForm->AutoSavePending);
  EXPECT_EQ(ProjectModifiedState(), 2);
  EXPECT_FALSE(MainForm->AutoSaveTimerOn());
  // The 21st backup deleted the oldest.
  ASSERT_EQ(BackupFiles.size(), 20u);
  EXPECT_FALSE(fs::exists(BackupFolder() + "old0.kwp"));
  EXPECT_EQ(BackupFiles.back(), autosaved);

  // Level 4 saves before a risky operation even while playing; lower levels do not.
  PlayState = 1;
  MainForm->AutoSaveProject(1);
  EXPECT_FALSE(fs::exists(BackupFolder() + "beat (autosaved at 9h05)_2.kwp"));
  MainForm->SetAutoSaveLevel(4);
  MainForm->AutoSaveProject(1);
  EXPECT_TRUE(fs::exists(BackupFolder() + "beat (autosaved at 9h05)_2.kwp"));
  PlayState = 0;

  // A failing autosave says so in the hint bar.
  fs::remove_all(BackupFolder());
  const std::string inTheWay = fs::path(BackupFolder()).parent_path().string();
  std::ofstream(inTheWay) << "a file in the way";
  MainForm->AutoSaveProject(0);
  EXPECT_EQ(MainForm->HintText(), "^hFailed autosaving");
  fs::remove(inTheWay);

  // Revert opens the newest backup project, which then has no name to be saved over.
  fs::create_directories(BackupFolder());
  BackupFiles.clear();
  SetTempo(101.0, false);
  const std::string older = BackupFolder() + "song (overwritten at 9h00).kwp";
  ASSERT_EQ(KwPSaveToFile(older, kwpProject, nullptr, true), kKwPDone);
  AddBackupFile(older);
  SetTempo(102.0, false);
  const std::string newer = BackupFolder() + "song (overwritten at 9h01).kwp";
  ASSERT_EQ(KwPSaveToFile(newer, kwpProject, nullptr, true), kKwPDone);
  AddBackupFile(newer);
  SetProjectModified(false);
  MainForm->RevAutoSaveMenuClick();
  EXPECT_EQ(SongTempo, 102.0);
  EXPECT_EQ(fs::path(MainForm->ProjectDisplayName).filename(), "untitled.kwp");
  EXPECT_EQ(MainForm->Caption, "Veldane 12");
  // A backup opened directly is untitled as well.
  ASSERT_TRUE(Instance->OpenFile(older.c_str(), 0));
  EXPECT_EQ(SongTempo, 101.0);
  EXPECT_EQ(fs::path(ProjectFilePath).filename(), "untitled.kwp");
}

// File > Export > "Project &data files..." copies each sample the channels use, once per file
// name, into the chosen folder, never over a file already there; "Revert to last backup" is
// offered only while a backup project exists.
TEST_F(ProjectFiles, TheFileMenuCollectsTheDataFilesAndOffersTheLastBackup) {
  fs::create_directories(Dir.File("a"));
  fs::create_directories(Dir.File("b"));
  fs::create_directories(Dir.File("out"));
  const std::string kick = Dir.File("a/kick.wav"), snare = Dir.File("a/snare.wav"), other = Dir.File("b/KICK.wav");
  for (const std::string& f : {kick, snare, other})
    ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", f, "synth", "0.1", "sine", "440"}));
  for (const std::string& f : {kick, other, snare}) ASSERT_TRUE(AddChannel(-1, 0)->LoadFile(f, 0));
  std::ofstream(Dir.File("out/snare.wav")) << "kept";
  MainForm->ProjectDisplayName = Dir.File("songs/beat.kwp");

  TMenuItem* collect = MainForm->ExportMenu->Find("Project &data files...");
  ASSERT_NE(collect, nullptr);
  collect->Click();  // cancelled: nothing copied
  ASSERT_EQ(Dialogs.FolderTexts.size(), 3u);
  EXPECT_EQ(Dialogs.FolderTexts[0], "Collect project data files");
  EXPECT_EQ(Dialogs.FolderTexts[1], "Copy the 2 files this project is currently using to...");
  EXPECT_EQ(Dialogs.FolderTexts[2], Dir.File("songs"));
  EXPECT_FALSE(fs::exists(Dir.File("out/kick.wav")));
  Dialogs.FolderAnswer = Dir.File("out");
  collect->Click();
  EXPECT_EQ(fs::file_size(Dir.File("out/kick.wav")), fs::file_size(kick));
  std::ifstream kept(Dir.File("out/snare.wav"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
  EXPECT_FALSE(fs::exists(Dir.File("out/KICK.wav")));

  BackupFiles.clear();
  MainForm->MainMenuPopup(nullptr);
  EXPECT_FALSE(MainForm->RevAutoSaveMenu->Enabled());
  const std::string backup = Dir.File("song (overwritten at 9h00).kwp");
  SaveSong("song (overwritten at 9h00).kwp", 103.0);
  AddBackupFile(backup);
  MainForm->MainMenuPopup(nullptr);
  EXPECT_TRUE(MainForm->RevAutoSaveMenu->Enabled());
  SetTempo(90.0, false);
  SetProjectModified(false);
  MainForm->RevAutoSaveMenu->Click();
  EXPECT_EQ(SongTempo, 103.0);
}

// File > Export > "Project &bones..." writes, in a folder named after the project (made unique),
// each channel's state under its filter group, each mixer track's state, each pattern's score
// per channel and automation per event, and a tip file beside the folder.
TEST_F(ProjectFiles, ProjectBonesGoIntoAFolderOfTheirOwn) {
  TPublicChannel* kick = AddChannel(-1, 0);
  kick->SetName("Kick");
  kick->SetFilterGroup(FindOrAddChannelFilterGroup("Drums"));
  PatternNoteChannel(1, false)->AddNoteFields(0, kick->PianoRollKey(), 48, 60, 0, 0);
  PatternCtrlChannel(1, false)->AddValue(96, kMainVolumeID, 100);
  SetPatternName(1, "Verse");
  ProjectFilePath = Dir.File("beat.kwp");
  ProjectSettings.Title = "Night drive";
  fs::create_directories(Dir.File("bones"));
  Dialogs.FolderAnswer = Dir.File("bones");

  TMenuItem* bones = MainForm->ExportMenu->Find("Project &bones...");
  ASSERT_NE(bones, nullptr);
  bones->Click();
  ASSERT_GE(Dialogs.FolderTexts.size(), 3u);
  EXPECT_EQ(Dialogs.FolderTexts[0], "Export project bones");
  const std::string root = Dir.File("bones/beat/");
  EXPECT_TRUE(fs::exists(root + "Channels/Drums/Kick.tst"));
  EXPECT_TRUE(fs::exists(root + "Mixer/Master.tst"));
  EXPECT_TRUE(fs::exists(root + "Scores/Verse - Kick.tsc"));
  EXPECT_TRUE(fs::exists(root + "Automation/Verse - " + MakeValidFileName(GetEventName(kMainVolumeID)) + ".tsc"));
  TNoteRecChannel score;
  ASSERT_EQ(KwPLoadFromFile(root + "Scores/Verse - Kick.tsc", kwpScore, &score), kKwPDone);
  EXPECT_EQ(score.Count, 1);
  std::ifstream nfo(Dir.File("bones/beat.nfo"));
  std::string tip;
  std::getline(nfo, tip);
  EXPECT_EQ(tip.rfind("Tip=^^", 0), 0u);
  EXPECT_NE(tip.find("^Night drive"), std::string::npos);
  // A second export does not write over the first.
  bones->Click();
  EXPECT_TRUE(fs::exists(Dir.File("bones/beat_2/Scores/Verse - Kick.tsc")));
  // A folder that cannot be made says so.
  test::TScriptedMsgBox box;
  std::ofstream(Dir.File("afile")) << "x";
  Dialogs.FolderAnswer = Dir.File("afile");
  bones->Click();
  ASSERT_EQ(box.Shown.size(), 1u);
  EXPECT_EQ(box.Shown[0], "Error|Coul'nt create the subdirectory.");
  ProjectSettings.Title.clear();
}

// A new project opens the template (else the empty project) under the untitled name,
// unmodified; without either it says so. The start reads the backups oldest first by date.
TEST_F(ProjectFiles, NewProjectsAndTheBackupsReadAtTheStart) {
  const std::string templ = SaveSong("Basic.kwp", 97.0);
  SetTempo(150.0, false);
  EXPECT_EQ(MainForm->NewProject(templ), IDNO);
  EXPECT_EQ(SongTempo, 97.0);
  EXPECT_EQ(fs::path(ProjectFilePath).filename(), "untitled.kwp");
  EXPECT_EQ(MainForm->Caption, "Veldane 12");
  EXPECT_FALSE(IsProjectModified());
  EXPECT_EQ(MainForm->RecentProjects[0], "");  // a template never joins the recent list
  {
    test::TScriptedMsgBox box;
    EXPECT_EQ(MainForm->NewProject(Dir.File("none.kwp")), IDCANCEL);
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0], "Error|Could not find default empty project.");
  }

  // Earlier tests of this process may have left backups of their own.
  fs::remove_all(BackupFolder());
  fs::create_directories(BackupFolder());
  const char* names[] = {"b.kwp", "a.kwp", "c.kwp"};
  const int ages[] = {300, 100, 200};  // seconds before now
  for (int i = 0; i < 3; ++i) {
    const std::string f = BackupFolder() + names[i];
    std::ofstream(f) << i;
    fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::seconds(ages[i]));
  }
  LoadBackupFiles();
  ASSERT_EQ(BackupFiles.size(), 3u);
  EXPECT_EQ(fs::path(BackupFiles[0]).filename(), "b.kwp");
  EXPECT_EQ(fs::path(BackupFiles[2]).filename(), "a.kwp");
  EXPECT_EQ(fs::path(FindLastBackupProject()).filename(), "a.kwp");
}

// The recent list: a file opened twice is listed once at the top; an eleventh pushes the
// oldest out.
TEST_F(ProjectFiles, RecentProjectsKeepTenMostRecentFirst) {
  std::vector<std::string> files;
  for (int i = 0; i < 11; ++i) files.push_back(SaveSong("p" + std::to_string(i) + ".kwp", 100.0 + i));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Instance->OpenFile(files[i].c_str(), 0));
  ASSERT_TRUE(Instance->OpenFile(files[3].c_str(), 0));
  EXPECT_EQ(MainForm->RecentProjects[0], files[3]);
  EXPECT_EQ(MainForm->RecentProjects[1], files[9]);
  EXPECT_EQ(MainForm->RecentProjects[9], files[0]);
  ASSERT_TRUE(Instance->OpenFile(files[10].c_str(), 0));
  EXPECT_EQ(MainForm->RecentProjects[0], files[10]);
  for (const auto& r : MainForm->RecentProjects) EXPECT_NE(r, files[0]);
}

// The item of a menu with that caption (searched below every sub-menu), or null.
TMenuItem* FindMenuItem(TMenuItem* parent, const std::string& caption) {
  for (int32_t i = 0; parent && i < parent->Count(); ++i) {
    TMenuItem* item = parent->Items(i);
    if (item->Caption() == caption) return item;
    if (TMenuItem* inner = FindMenuItem(item, caption)) return inner;
  }
  return nullptr;
}

// The File menu's recent projects: hidden while the list is empty; one item per project after
// the heading with Alt+1 .. Alt+0, rebuilt by the refresh; an eleventh drops the oldest, and an
// item opens its project after the save question.
TEST_F(ProjectFiles, TheFileMenuListsTheRecentProjectsAndOpensThem) {
  TMenuItem* heading = MainForm->LastFilesMenu;
  ASSERT_NE(heading, nullptr);
  TMenuItem* menu = heading->Parent();
  EXPECT_FALSE(heading->Visible());
  auto recentItems = [&] {
    std::vector<TMenuItem*> items;
    for (int32_t i = menu->IndexOf(heading) + 1; i < menu->IndexOf(MainForm->ExitSepMenu); ++i)
      items.push_back(menu->Items(i));
    return items;
  };
  EXPECT_TRUE(recentItems().empty());

  std::vector<std::string> files;
  for (int i = 0; i < 11; ++i) files.push_back(SaveSong("p&" + std::to_string(i) + ".kwp", 100.0 + i));
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(Instance->OpenFile(files[i].c_str(), 0));
  MainForm->ProcessMessageQueue();  // the refresh tick's drain
  EXPECT_TRUE(heading->Visible());
  std::vector<TMenuItem*> items = recentItems();
  ASSERT_EQ(items.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(items[i]->Caption(), "p&" + std::to_string(10 - i) + ".kwp");
    EXPECT_EQ(ShortCutToText(items[i]->ShortCutKey()), "Alt+" + std::to_string((i + 1) % 10));
  }

  // A modified song is offered for saving first: Cancel keeps it, No opens the project.
  SetTempo(150.0, false);
  SetProjectModified(true);
  {
    test::TScriptedMsgBox box;
    box.Answers = {IDCANCEL, IDNO};
    items[3]->Click();
    EXPECT_EQ(SongTempo, 150.0);
    items[3]->Click();
    ASSERT_EQ(box.Shown.size(), 2u);
  }
  EXPECT_EQ(SongTempo, 107.0);
  EXPECT_EQ(MainForm->ProjectDisplayName, files[7]);
  EXPECT_EQ(MainForm->CaptionLabel->Caption(), "p&7.kwp");
  EXPECT_EQ(MainForm->CaptionLabel->Hint(), "|p&7.kwp");
  MainForm->ProcessMessageQueue();
  EXPECT_EQ(recentItems()[0]->Caption(), "p&7.kwp");
}

// The Templates menu holds every template of the program folder, a sub-menu per folder, with
// the titles their ".nfo" files give; the start opens the default template, an item opens its
// own and marks it with its folders; the shutdown switches the scope off but keeps its stored
// mode.
TEST_F(ProjectFiles, TemplatesMenuAndTheStartsNewProject) {
  const std::string templates = MakeTemplateProjects();

  // As a real start does, the instances keep their settings in the store.
  CreateSettingsStore();
  MainSwitches.ScopeMode = 1;
  OutputSettings.ScopeOn = true;
  Instance->Release();
  EXPECT_EQ(MainSwitches.ScopeMode, 0);
  EXPECT_FALSE(OutputSettings.ScopeOn);
  SetTempo(150.0, false);
  CreateSettingsStore();
  Instance = test::StartHostedTestEngine();
  EXPECT_EQ(MainSwitches.ScopeMode, 1);  // the stored mode came back

  // The start opened the hosted default template, untitled and unmodified.
  EXPECT_EQ(SongTempo, 88.0);
  EXPECT_EQ(fs::path(MainForm->ProjectDisplayName).filename(), "untitled.kwp");
  EXPECT_EQ(MainForm->Caption, "Veldane 12");
  EXPECT_FALSE(IsProjectModified());
  EXPECT_EQ(MainForm->RecentProjects[0], "");

  TMenuItem* templatesMenu = MainForm->TemplatesMenu;
  ASSERT_NE(templatesMenu, nullptr);
  ASSERT_EQ(MainForm->TemplateList.size(), 3u);
  EXPECT_EQ(MainForm->TemplateList[0], "Minimal/Beats.kwp");
  const auto& prop = MainForm->TemplateProps[0];
  EXPECT_EQ(prop.Title, "Beat kit");
  EXPECT_EQ(prop.Description, "Kick, snare and hats");
  EXPECT_EQ(prop.MenuIconIndex, 3);
  TMenuItem* minimal = FindMenuItem(templatesMenu, "Minimal");
  TMenuItem* other = FindMenuItem(templatesMenu, "Other");
  TMenuItem* patchBank = FindMenuItem(other, "Patch bank");
  TMenuItem* zed = FindMenuItem(templatesMenu, "Zed");
  ASSERT_TRUE(minimal && other && patchBank && zed);
  ASSERT_NE(FindMenuItem(minimal, "Beat kit"), nullptr);
  ASSERT_EQ(patchBank->Count(), 1);
  EXPECT_TRUE(other->Default() && patchBank->Default() && patchBank->Items(0)->Default());
  EXPECT_FALSE(zed->Default() || minimal->Default());

  // A modified song: the question first, then the template under the untitled name.
  SetProjectModified(true);
  {
    test::TScriptedMsgBox box;
    box.Answers = {IDNO};
    zed->Click();
    EXPECT_EQ(box.Shown.size(), 1u);
  }
  EXPECT_EQ(SongTempo, 131.0);
  EXPECT_EQ(MainForm->HintText(), "Zed kit loaded");
  EXPECT_EQ(MainForm->CurrentTemplate, templates + "Zed.kwp");
  EXPECT_FALSE(IsProjectModified());
  EXPECT_EQ(fs::path(ProjectFilePath).filename(), "untitled.kwp");
  EXPECT_TRUE(zed->Default());
  EXPECT_FALSE(other->Default() || patchBank->Default() || patchBank->Items(0)->Default());

  // The File menu's New opens the current template again.
  SetTempo(150.0, false);
  TMenuItem* newItem = FindMenuItem(MainForm->FileMenu, "&New");
  ASSERT_NE(newItem, nullptr);
  newItem->Click();
  EXPECT_EQ(SongTempo, 131.0);
}

// The template items draw themselves in the open menu: 252 units wide, 76 high with an icon or
// a description and 23 without, at the popup scale; the card shows the icon glyph at its left,
// the title above the middle and the description below it.
TEST_F(ProjectFiles, TemplateItemsAreCardsWithTheirIconAndDescription) {
  MakeTemplateProjects();
  Instance->Release();
  Instance = test::StartHostedTestEngine();
  headless::Install();
  headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
  TMenuItem* templates = MainForm->TemplatesMenu;
  ASSERT_NE(templates, nullptr);
  TMenuItem* minimal = FindMenuItem(templates, "Minimal");
  TMenuItem* card = FindMenuItem(minimal, "Beat kit");
  TMenuItem* line = FindMenuItem(templates, "Zed");
  ASSERT_TRUE(minimal && card && line);
  TQuickPopupMenu* menu = MainForm->MainMenu;

  struct TShown {
    int32_t Width = 0, Height = 0, RectHeight = 0;
    TRect Rect{};
    std::vector<uint32_t> Pixels;  // the item's rectangle on the screen, row by row
  };
  // Opens the menu of the parent as a user sees it and reads the item's size and pixels.
  auto show = [&](TMenuItem* parent, TMenuItem* item) {
    TShown shown;
    headless::ClearScript();
    headless::Script([] {});  // the window paints before it is read
    headless::Script([&] {
      TQuickPopupMenuWindow* w = menu->WindowOf(item);
      ASSERT_NE(w, nullptr);
      w->MeasureItem(item, shown.Width, shown.Height);
      shown.Rect = w->ItemScreenRect(item);
      for (int32_t y = shown.Rect.Top; y < shown.Rect.Bottom; ++y)
        for (int32_t x = shown.Rect.Left; x < shown.Rect.Right; ++x)
          shown.Pixels.push_back(headless::ScreenPixel(x, y));
    });
    headless::Script([] { CloseOpenQuickPopup(); });
    menu->PopupAt(300, 200, parent, nullptr);
    headless::ClearScript();
    shown.RectHeight = shown.Rect.Height();
    return shown;
  };
  // Pixels of the item in a box (relative to its rectangle) that stand out from its background.
  auto inked = [](const TShown& s, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t w = s.Rect.Width();
    const uint32_t back = s.Pixels[size_t(w - 2)];  // the top right corner holds no text
    int32_t n = 0;
    for (int32_t y = std::max(top, 0); y < std::min(bottom, s.Rect.Height()); ++y)
      for (int32_t x = std::max(left, 0); x < std::min(right, w); ++x) {
        const uint32_t p = s.Pixels[size_t(y * w + x)];
        int32_t d = 0;
        for (int shift : {0, 8, 16}) d += std::abs(int32_t((p >> shift) & 0xFF) - int32_t((back >> shift) & 0xFF));
        n += d > 120;
      }
    return n;
  };

  struct TCase {
    int32_t Dpi, Wide, Card, Line;
  } cases[] = {{96, 252, 76, 23}, {144, 378, 114, 35}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Dpi);
    PopupDispMetrics->SetSinglePPI(c.Dpi);
    DisplayChangedForQuickPopups();
    const TShown a = show(minimal, card), b = show(templates, line);
    EXPECT_EQ(a.Width, c.Wide);
    EXPECT_EQ(a.Height, c.Card);
    EXPECT_EQ(a.RectHeight, c.Card);
    EXPECT_EQ(b.Width, c.Wide);
    EXPECT_EQ(b.Height, c.Line);
    EXPECT_EQ(b.RectHeight, c.Line);
    ASSERT_EQ(a.Pixels.size(), size_t(a.Rect.Width() * a.Rect.Height()));
    ASSERT_EQ(b.Pixels.size(), size_t(b.Rect.Width() * b.Rect.Height()));

    // The card: a glyph in its left part over most of its height; the title in the upper
    // half and the description in the lower, both right of the glyph.
    const double u = c.Dpi / 96.0;
    const int32_t glyphRight = int32_t(70 * u), middle = c.Card / 2;
    EXPECT_GT(inked(a, 0, 0, glyphRight, c.Card), int32_t(60 * u * u)) << "the icon glyph";
    EXPECT_EQ(inked(a, 0, 0, glyphRight, int32_t(10 * u)), 0) << "the glyph is centred";
    EXPECT_GT(inked(a, glyphRight, 0, a.Rect.Width(), middle), int32_t(40 * u * u)) << "the title";
    EXPECT_GT(inked(a, glyphRight, middle + int32_t(5 * u), a.Rect.Width(), c.Card), int32_t(40 * u * u))
        << "the description";
    // The bare line: its title alone, from the left.
    EXPECT_GT(inked(b, 0, 0, glyphRight, c.Line), int32_t(20 * u * u)) << "the title starts at the left";
  }
  PopupDispMetrics->SetSinglePPI(96);
  DisplayChangedForQuickPopups();
}

// A second start's hand-off over the socket: word 1 loads into the selected channel with a
// hint; a text that does not end with its zero inside the count does nothing.
TEST_F(ProjectFiles, HandOffLoadsIntoTheSelectedChannel) {
  test::TScopedHome home;
  test::TScopedEnv runtime("XDG_RUNTIME_DIR", home.Path());
  const std::string wav = Dir.File("beat.wav");
  TWAVSample s(1, kSampleInt16, 400, true);
  ASSERT_TRUE(SaveWAVToFile(s, wav));
  ChanList().Clear();
  ASSERT_TRUE(MainForm->OpenFile(wav));  // a channel, selected
  ASSERT_EQ(ChanList().Count(), 1);
  const std::string other = Dir.File("snare.wav");
  TWAVSample t(1, kSampleInt16, 900, true);
  ASSERT_TRUE(SaveWAVToFile(t, other));
  MainForm->ListenForHandOffs();
  auto pump = [] {
    for (int i = 0; i < 100; ++i) {
      ProcessMessages();
      usleep(2000);
    }
  };
  ASSERT_TRUE(SendToRunningInstance(kHandOffLoadIntoChannel, other));  // no zero at its end
  pump();
  EXPECT_EQ(ChanList().GetChannel(0)->Sample->Length, 400);
  ASSERT_TRUE(SendToRunningInstance(kHandOffLoadIntoChannel, other + '\0'));
  pump();
  EXPECT_EQ(ChanList().GetChannel(0)->Sample->Length, 900);
  EXPECT_EQ(MainForm->HintText(), "Received snare.wav");
  ChanList().Clear();
}

// A damaged project handed over by a second start of the launcher: the save question comes
// first, and "No" followed by the read error leaves the changes marked, so the next question
// (a close's) asks again; the song is the one that was open.
TEST_F(ProjectFiles, NoBeforeAHandedOverLoadThatFailsKeepsTheChangesMarked) {
  test::TScopedHome home;
  test::TScopedEnv runtime("XDG_RUNTIME_DIR", home.Path());
  const std::string good = SaveSong("good.kwp", 99.0);
  const std::string bytes = ReadBytes(good);
  std::ofstream(Dir.File("damaged.kwp"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  ASSERT_TRUE(Instance->OpenFile(good.c_str(), 0));
  SetTempo(123.0, false);
  SetProjectModified(true);
  MainForm->ListenForHandOffs();
  test::TScriptedMsgBox box;
  box.Answers = {IDNO, IDOK};
  test::TRunningProgram second;
  ASSERT_TRUE(second.Launch({Dir.File("damaged.kwp")}));
  for (int i = 0; i < 3000 && box.Shown.size() < 2; ++i) {
    ProcessMessages();
    usleep(2000);
  }
  EXPECT_EQ(second.Wait(), 3) << "handed over: " << second.Seen;
  ASSERT_EQ(box.Shown.size(), 2u);
  EXPECT_EQ(box.Shown[0].rfind("Confirm|Save changes to ", 0), 0u) << box.Shown[0];
  EXPECT_EQ(box.Shown[1].rfind("Error|The file |", 0), 0u) << box.Shown[1];
  EXPECT_TRUE(IsProjectModified());
  EXPECT_EQ(SongTempo, 123.0);
  EXPECT_EQ(ProjectFilePath, good);
  box.Answers = {IDCANCEL};
  EXPECT_EQ(MainForm->AskSaveChanges(), IDCANCEL);
  ASSERT_EQ(box.Shown.size(), 3u) << "the changes still ask before they go";
  EXPECT_EQ(box.Shown[2].rfind("Confirm|Save changes to ", 0), 0u) << box.Shown[2];
}

}  // namespace
}  // namespace kw
