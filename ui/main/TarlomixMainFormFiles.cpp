// The main window's project files: opening any file by its type, new projects, saving under
// the same, a new or a chosen name, zipped projects, the recent list, the caption, backups
// and autosave.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>

#include "audio/SmpLoader.h"
#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/FileNames.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/UserFolders.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/ChannelLoad.h"
#include "engine/ChanWAVSample.h"
#include "engine/FileLocator.h"
#include "engine/MIDIImport.h"
#include "engine/ProjectBones.h"
#include "platform/FileReplace.h"
#include "platform/MessageBox.h"
#include "platform/WinWindows.h"
#include "platform/WinMessages.h"
#include "platform/ZipArchive.h"
#include "song/MobileImport.h"
#include "song/ModelHooks.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongReset.h"
#include "gui/controls/QuickLabel.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/browser/SampleListForm.h"

namespace kw {

const char* const kProgramTitle = "Veldane 12";

namespace {

namespace fs = std::filesystem;

const char* const kUntitledName = "untitled.kwp";
const char* const kMsgFileMissing = "Error|The file doesn't exist or has been moved.";
const char* const kMsgReadError =
    "Error|An error occurred while reading the KwP file.\r\rIt may be corrupted, or some plugin caused an error "
    "while opening.";
const char* const kMsgNoProjectInArchive = "Error|Could not find any KwP project file in this zipped archive.";
const char* const kMsgNoEmptyProject = "Error|Could not find default empty project.";
const char* const kMsgBackupFolderSave =
    "Warning|You are about to save a file in the application's backup & autosave folder.\r\rThis folder is designed "
    "for temporary files only, and is periodically cleaned up. Your file will be lost!\r\r|If you have been "
    "restoring a file from the backup folder, please save it somewhere else.|";
const char* const kLoadingText = "Loading project, hold ESC to abort";

const char* const kOpenFilter =
    "Veldane song file (*.kwp)|*.kwp|Zipped song file (*.zip)|*.zip|MIDI file (*.mid)|*.mid|Veldane Mobile song file "
    "(*.kwm)|*.kwm|Groove file (*.zgr)|*.zgr|Supported song files (*.kwp;*.zip;*.mid;*.kwm;*.zgr)|*.kwp;*.zip;*.mid;"
    "*.kwm;*.zgr";
const char* const kSaveFilter =
    "Tarlomix loop file (*.kwp)|*.kwp|Zipped loop file (*.zip)|*.zip|Microsoft wave file (*.wav)|*.wav|MPEG 3 audio "
    "file (*.mp3)|*.mp3|Ogg Vorbis audio file (*.ogg)|*.ogg|MIDI file (*.mid)|*.mid";
// The extension of each save filter entry, from 1.
const char* const kSaveFilterExt[7] = {"", ".kwp", ".zip", ".wav", ".mp3", ".ogg", ".mid"};

std::string FilePartOf(const std::string& path) { return fs::path(path).filename().string(); }
std::string UpperExtOf(const std::string& path) { return UpperCaseAscii(fs::path(path).extension().string()); }

// Whether a full path lies in the program's backup folder (compared without case, as the
// user sees it, and canonical, so a link to the folder is caught too).
bool IsInBackupFolder(const std::string& path) {
  const std::string folder = BackupFolder();
  if (folder.empty()) return false;
  if (UpperCaseAscii(path).rfind(UpperCaseAscii(folder), 0) == 0) return true;
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(fs::path(folder), ec);
  if (ec) return false;
  const std::string canonicalFolder = dir.string() + "/";
  const std::string canonicalPath = fs::weakly_canonical(fs::absolute(path, ec), ec).string();
  return !ec && UpperCaseAscii(canonicalPath).rfind(UpperCaseAscii(canonicalFolder), 0) == 0;
}

// The first file of that extension in a folder (sorted by name), searching its sub-folders too.
std::string FirstFileWithExt(const std::string& folder, const std::string& upperExt) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2) && !it->is_symlink(e2) && UpperExtOf(it->path().string()) == upperExt)
      found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front();
}

// Lets waiting paint messages through, nothing else: a close or a hand-off waiting in the
// queue must not run in the middle of an open or a save. Bounded, as a window that does not
// validate itself keeps its paint message.
void LetPaintMessagesThrough() {
  TMsg msg;
  for (int i = 0; i < 64 && PeekMessage(msg, 0, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) DispatchMessage(msg);
}

std::string ReplaceExt(const std::string& name, const std::string& ext) {
  fs::path p(name);
  p.replace_extension(ext);
  return p.string();
}

}  // namespace

int32_t TTarlomixMainForm::AskSaveChanges() {
  if (ProjectModifiedState() == 0 || SaveDeclined) return IDNO;
  const std::string name = FilePartOf(ProjectDisplayName.empty() ? std::string(kUntitledName) : ProjectDisplayName);
  const int32_t answer =
      MsgBox("Confirm|Save changes to |" + name + "|?", MB_YESNOCANCEL | MB_ICONQUESTION, SetMsgTextHighlighted);
  if (answer == IDYES) {
    SaveMenuClick();
    return SaveSucceeded ? IDYES : IDCANCEL;
  }
  if (answer == IDNO) {
    // The changes stay marked until a new song replaced them: a load that then fails, or a
    // dialog then cancelled, leaves a song that still asks before it goes.
    if (SaveQuestionScopes > 0) SaveDeclined = true;
    UpdateWorkTime();
    return IDNO;
  }
  return IDCANCEL;
}

bool TTarlomixMainForm::AskThenOpenFile(const std::string& fileName) {
  TSaveQuestionScope scope(*this);
  const int32_t index = OpenableFileIndex(fileName);
  const bool stateFile = index >= kOpenIndexStateFirst && index <= kOpenIndexStateLast;
  if (index >= 0 && !stateFile && AskSaveChanges() == IDCANCEL) return false;
  return OpenFile(fileName);
}

bool TTarlomixMainForm::OpenFile(const std::string& fileName) {
  if (LoadingProject || ShuttingDown) return false;
  AddDebugLogLine("Open requested: " + fileName);
  ModelHooks().AddRecentFile(fileName);
  LetPaintMessagesThrough();
  std::error_code ec;
  if (fileName.empty() || !fs::exists(fileName, ec)) {
    MsgBox(kMsgFileMissing, MB_ICONHAND);
    return false;
  }
  const int32_t kind = OpenableFileIndex(fileName);
  if (kind < kOpenIndexZip) {
    if (kind == kOpenIndexMobile) {
      TChannelListBatch batch;
      // A cancelled or failed import leaves the open project as it was.
      if (ImportMobileProject(fileName) != TMobileImportResult::Imported) return false;
      ChannelListChanged();
      return true;
    }
    if (kind == kOpenIndexStateFirst || kind == kOpenIndexStateLast || (kind < 0 && SourceKindOf(fileName) >= 0))
      return OpenIntoNewChannel(fileName, kind == kOpenIndexStateLast);
    if (kind == kOpenIndexMIDI) {
      // Into the open project: new channels after the last one.
      return ImportMIDIData(fileName, nullptr, ChanList().Count(), mifProject | mifNotes);
    }
    // Groove and ".RBS" files are opened elsewhere: they only joined the recent files.
    return false;
  }

  std::string project = fileName;
  std::string zipFolder;
  if (kind == kOpenIndexZip) {
    TWaitCursorScope wait;
    std::optional<TLoadingProjectScope> loading(std::in_place);
    LoadingText = kLoadingText;
    // Each archive unpacks into a new folder: the open song may still read files of the last.
    zipFolder = NewZipFolder();
    ShowHintText("Unzipping: " + ExtractFileNameLower(fileName));
    ZipProgressCount = 0;
    const TZipResult unzipped =
        zipFolder.empty() ? TZipResult{false, "no temporary folder", {}, {}}
                          : ExtractZipArchive(fileName, zipFolder,
                                              [this](uint64_t done, uint64_t total) { ShowZipProgress(done, total); });
    for (const std::string& skipped : unzipped.Skipped) AddDebugLogLine("Archive entry skipped: " + skipped);
    LoadingText.clear();
    if (!unzipped.Ok) {
      // As a failed unpack of the archive component: no message, the song stays.
      AddDebugLogLine("Unzipping " + fileName + " failed: " + unzipped.Error);
      if (!zipFolder.empty()) fs::remove_all(zipFolder, ec);
      return false;
    }
    project = FirstFileWithExt(zipFolder, ".KWP");
    if (project.empty()) {
      const std::string mobile = FirstFileWithExt(zipFolder, ".KWM");
      if (!mobile.empty()) {
        // The import is a load of its own.
        loading.reset();
        TChannelListBatch batch;
        const bool imported = ImportMobileProject(mobile) == TMobileImportResult::Imported;
        if (imported) ChannelListChanged();
        return imported;
      }
      MsgBox(kMsgNoProjectInArchive, MB_ICONHAND);
      fs::remove_all(zipFolder, ec);
      return false;
    }
  }

  // Moved sample files are looked for beside the project being read.
  const std::string previousPath = ProjectFilePath;
  const uint32_t clearsBefore = SongClearCount;
  ProjectFilePath = project;
  LoadingText = kLoadingText;
  int32_t result = kKwPException;
  const bool loaded = LoadProject([&] {
    result = KwPLoadFromFile(project, kwpProject, nullptr);
    return result;
  });
  LoadingText.clear();
  if (!loaded) {
    // One message per failure: a file the reader reported itself, or one the user declined,
    // gets none more.
    if (result != kKwPDeclined && !KwPFailureReported) MsgBox(kMsgReadError, MB_ICONHAND);
    if (SongClearCount != clearsBefore) {
      // The old song is gone: what is left must not be saved over the file it came from.
      SetUntitledProjectName();
      SetProjectModifiedState(1);
    } else {
      ProjectFilePath = previousPath;
    }
    if (!zipFolder.empty()) fs::remove_all(zipFolder, ec);
    return false;
  }
  SetProjectFileName(project, fileName);
  ShowHintText("Project loaded...");
  // A restored backup is never saved over itself.
  if (IsInBackupFolder(project)) SetUntitledProjectName();
  // The previous archive's files go now that nothing of the old song reads them.
  DropOldZipFolder(zipFolder);
  if (ProjectModifiedState() != 0) SetProjectModifiedState(0);
  UpdateWorkTime();
  return true;
}

std::string TTarlomixMainForm::NewZipFolder() {
  const std::string base = ProgramFolders.TempZip;
  if (base.empty()) return std::string();
  std::error_code ec;
  fs::create_directories(base, ec);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string folder = base + std::to_string(++ZipFolderCount) + "/";
    if (fs::create_directory(folder, ec)) return folder;
  }
  return std::string();
}

void TTarlomixMainForm::DropOldZipFolder(const std::string& keep) {
  std::error_code ec;
  if (!OpenZipFolder.empty() && OpenZipFolder != keep) fs::remove_all(OpenZipFolder, ec);
  OpenZipFolder = keep;
}

void TTarlomixMainForm::ShowZipProgress(uint64_t done, uint64_t total) {
  if (total == 0) return;
  const uint64_t oldLevel = ZipProgressCount * 21 / total;
  ZipProgressCount = done;
  uint64_t level = ZipProgressCount * 21 / total;
  if (level == oldLevel) return;
  if (level > 20) level = 20;
  ShowHintText(std::string("^.") + static_cast<char>('a' + level) + "Processing zip file");
  ++ZipProgressSteps;
}

int32_t TTarlomixMainForm::NewProject(const std::string& templateFile) {
  TSaveQuestionScope scope(*this);
  if (AskSaveChanges() == IDCANCEL) return IDCANCEL;
  int32_t result = IDNO;
  CaptionUpdatesOn = false;
  NewProjectRunning = true;
  std::error_code ec;
  const std::string empty = DataSystemPath("Empty.kwp");
  bool opened = false;
  if (!templateFile.empty() && fs::is_regular_file(templateFile, ec)) {
    opened = OpenFile(templateFile);
  } else if (!empty.empty() && fs::is_regular_file(empty, ec)) {
    opened = OpenFile(empty);
  } else {
    MsgBox(kMsgNoEmptyProject, MB_ICONHAND);
    result = IDCANCEL;
  }
  SetUntitledProjectName();
  NewProjectRunning = false;
  CaptionUpdatesOn = true;
  // A template that could not be read leaves the old song, and its changes, as they were.
  if (opened && ProjectModifiedState() != 0) SetProjectModifiedState(0);
  UpdateCaption();
  return result;
}

void TTarlomixMainForm::OpenMenuClick(bool withSender) {
  TSaveQuestionScope scope(*this);
  if (AskSaveChanges() == IDCANCEL) return;
  if (withSender) OpenFilterIndex = 6;
  std::string name = ProjectDisplayName;
  if (!FileDialog(false, "", kOpenFilter, OpenFilterIndex, name)) return;
  OpenFile(name);
}

bool TTarlomixMainForm::SaveProjectTo(const std::string& fileName) {
  // A save refused here is a cancelled save: nothing was written.
  if (IsInBackupFolder(fileName) &&
      MsgBox(kMsgBackupFolderSave, MB_OKCANCEL | MB_ICONEXCLAMATION, SetMsgTextHighlighted) != IDOK) {
    SaveSucceeded = false;
    return false;
  }
  const int32_t result = KwPSaveToFile(fileName, kwpProject, nullptr, true);
  if (result != kKwPDone) {
    std::string text = "Error|Could not save to the file |" + fileName + "|.";
    if (!KeptTempFile.empty()) text += "\r\rThe project was written to |" + KeptTempFile + "|.";
    MsgBox(text, MB_ICONHAND);
    // A save that wrote nothing is not a save: the questions that asked for it are
    // cancelled, and nothing renames or archives the project as if it were.
    SaveSucceeded = false;
    return false;
  }
  ShowHintText("Saved to " + fileName);
  if (ProjectModifiedState() != 0) SetProjectModifiedState(0);
  UpdateWorkTime();
  RearmAutoSaveTimer();
  return true;
}

void TTarlomixMainForm::SaveMenuClick(bool newVersion) {
  SaveSucceeded = true;
  if (FilePartOf(ProjectDisplayName) == kUntitledName || UpperExtOf(ProjectDisplayName) == ".ZIP") {
    SaveAsMenuClick();
    return;
  }
  if (newVersion) {
    const std::string next = MakeUniqueFileName(ProjectFilePath);
    SetProjectFileName(next, next);
  }
  SaveProjectTo(ProjectFilePath);
}

void TTarlomixMainForm::SaveAsMenuClick() {
  SaveDialogFileName = ProjectDisplayName;
  SaveAsWithFilter(UpperExtOf(ProjectDisplayName) == ".ZIP" ? 2 : 1);
}

void TTarlomixMainForm::SaveAsZIPMenuClick(int32_t tag) {
  const int32_t filter = tag % 100;
  if (filter < 1 || filter > 6) return;
  SaveDialogFileName = ReplaceExt(ProjectDisplayName, kSaveFilterExt[filter]);
  SaveAsWithFilter(filter);
}

void TTarlomixMainForm::SaveAsWithFilter(int32_t filterIndex) {
  int32_t index = filterIndex;
  std::string name = SaveDialogFileName;
  // The user's projects folder is made the first time the dialog starts in it.
  const std::string projects = UserProjectsFolder();
  if (!projects.empty() && fs::path(name).parent_path() == fs::path(projects).parent_path()) MakeUserFolder(projects);
  SaveSucceeded = FileDialog(true, "", kSaveFilter, index, name);
  if (!SaveSucceeded) return;
  if (index < 1 || index > 6) index = filterIndex;
  if (fs::path(name).extension().empty()) name += kSaveFilterExt[index];
  if (index == 1) {
    if (SaveProjectTo(name)) SetProjectFileName(name, name);
  } else if (index == 2) {
    LetPaintMessagesThrough();
    std::string projectPath;
    if (SaveZippedProject(name, true, projectPath)) SetProjectFileName(projectPath, name);
  } else {
    // The render dialog with only the chosen format's box pressed.
    RenderToFile(name, 0);
  }
}

bool TTarlomixMainForm::SaveProjectOrArchive(const std::string& fileName) {
  bool saved;
  if (UpperExtOf(fileName) == ".KWP") {
    saved = SaveProjectTo(fileName);
  } else {
    std::string projectPath;
    saved = SaveZippedProject(fileName, true, projectPath);
  }
  if (saved) {
    ModelHooks().AddRecentFile(fileName);
    BrowserRefreshFolderOf(fileName);
  }
  return saved;
}

bool TTarlomixMainForm::SaveZippedProject(const std::string& archive, bool withDataFiles, std::string& projectPath) {
  TWaitCursorScope wait;
  std::string folder = OpenZipFolder;
  if (folder.empty()) {
    folder = NewZipFolder();
    OpenZipFolder = folder;
  }
  if (folder.empty()) return false;
  projectPath = folder + FilePartOf(ProjectFilePath.empty() ? std::string(kUntitledName) : ProjectFilePath);
  if (!SaveProjectTo(projectPath)) return false;
  std::vector<std::string> files{projectPath};
  if (withDataFiles) CollectProjectFiles(files);
  // The archive is written under a temporary name: the previous one stays whole until the
  // new one is complete.
  const std::string temp = CreateFileBeside(archive);
  if (temp.empty()) {
    MsgBox("Error|An error occurred while archiving the project files.\r\rError message: cannot create a file beside " +
               archive,
           MB_ICONHAND);
    return false;
  }
  ZipProgressCount = 0;
  const TZipResult written =
      WriteZipArchive(temp, files, [this](uint64_t done, uint64_t total) { ShowZipProgress(done, total); });
  bool ok = written.Ok;
  if (!ok) {
    std::error_code ec;
    fs::remove(temp, ec);
    MsgBox("Error|An error occurred while archiving the project files.\r\rError message: " + written.Error, MB_ICONHAND);
  } else if (!ReplaceFileKeepingBackup(archive, temp)) {
    MsgBox("Error|An error occurred while moving the temporary file.", MB_ICONHAND);
    ok = false;
  }
  ShowHintText("");
  return ok;
}

void TTarlomixMainForm::CollectProjectFiles(std::vector<std::string>& files) {
  auto add = [&files](const std::string& name) {
    if (name.empty()) return;
    const std::string part = UpperCaseAscii(FilePartOf(name));
    for (const std::string& f : files)
      if (UpperCaseAscii(FilePartOf(f)) == part) return;
    std::error_code ec;
    if (fs::is_regular_file(name, ec)) files.push_back(name);
  };
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* channel = ChanList().GetChannel(i);
    if (channel->Sample && !channel->Sample->FileName.empty()) add(LocateFile(channel->Sample->FileName));
  }
  // Native plugins' own data files (their message 15) join once their holders answer it.
}

void TTarlomixMainForm::SetProjectFileName(const std::string& projectPath, const std::string& displayName) {
  ProjectFilePath = projectPath;
  ProjectDisplayName = displayName;
  if (!CaptionUpdatesOn) return;
  UpdateCaption();
  PushRecentName(RecentProjects, 10, displayName);
  // The recent menu is rebuilt with the main window's refresh.
  RequestGUIUpdate(TRefresh::RecentProjects);
  OpenDialogFileName = displayName;
}

void TTarlomixMainForm::SetUntitledProjectName() {
  // In the user's projects folder, where Save as starts: the program's own folder may be
  // read-only.
  std::string folder = UserProjectsFolder();
  if (folder.empty()) folder = ProgramFolders.Program + "Data/Projects/";
  const std::string untitled = folder + kUntitledName;
  SetProjectFileName(untitled, untitled);
}

void TTarlomixMainForm::UpdateCaption() {
  std::string title = ProjectSettings.Title;
  if (title.empty()) {
    title = FilePartOf(ProjectDisplayName);
    if (title == kUntitledName) title.clear();
  }
  if (CaptionLabel) {
    const bool changed = CaptionLabel->Caption() != title;
    CaptionLabel->SetCaption(title);
    CaptionLabel->SetHint("|" + title);
    // The title and the hint box share the control bar's room.
    if (changed) LayoutControlToolBar();
  }
  Caption = title.empty() ? std::string(kProgramTitle) : title + " - " + kProgramTitle;
  SetText(Caption);
}

void TTarlomixMainForm::RevAutoSaveMenuClick() {
  const std::string last = FindLastBackupProject();
  TSaveQuestionScope scope(*this);
  if (last.empty() || AskSaveChanges() == IDCANCEL) return;
  OpenFile(last);
  SetUntitledProjectName();
}

void TTarlomixMainForm::CollectMenuClick() {
  std::vector<std::string> files;
  CollectProjectFiles(files);
  std::string folder;
  if (!SelectFolder("Collect project data files",
                    "Copy the " + std::to_string(files.size()) + " files this project is currently using to...",
                    fs::path(ProjectDisplayName).parent_path().string(), folder))
    return;
  TWaitCursorScope wait;
  for (const std::string& file : files) {
    // A file of the same name already in the folder stays as it is.
    std::error_code ec;
    fs::copy_file(file, fs::path(folder) / fs::path(file).filename(), fs::copy_options::skip_existing, ec);
  }
}

void TTarlomixMainForm::SaveBonesMenuClick() {
  std::string folder;
  if (!SelectFolder("Export project bones",
                    "Save project bones (channel / effect presets && scores) subdirectory in...",
                    ProgramFolders.Program + "Data/Patches/Projects bones", folder))
    return;
  const std::string project = ProjectFilePath.empty() ? std::string(kUntitledName) : ProjectFilePath;
  std::string parent = folder;
  AddTrailingBackslash(parent);
  const std::string target = MakeUniqueFolderName(parent + fs::path(project).stem().string());
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[64];
  std::strftime(date, sizeof date, "%x", &local);
  TWaitCursorScope wait;
  if (!SaveProjectBones(target, date, ProjectSettings.Title)) {
    MsgBox("Error|Coul'nt create the subdirectory.", MB_ICONHAND);
    return;
  }
  RequestGUIUpdate(TRefresh::Browser);
}

void TTarlomixMainForm::SetAutoSaveLevel(int32_t level) {
  static const uint32_t kIntervals[5] = {600000, 900000, 600000, 300000, 300000};
  AutoSaveLevel = level < 0 ? 0 : level > 4 ? 4 : level;
  AutoSaveIntervalMs = kIntervals[AutoSaveLevel];
  RearmAutoSaveTimer();
}

void TTarlomixMainForm::RearmAutoSaveTimer() {
  KillTimer(Handle(), kAutoSaveTimerId);
  AutoSaveTimerRunning = ProjectModifiedState() == 1;
  if (AutoSaveTimerRunning) SetTimer(Handle(), kAutoSaveTimerId, AutoSaveIntervalMs, nullptr);
}

void TTarlomixMainForm::AutoSaveTimerTimer() {
  if (AutoSaveLevel > 0) {
    AutoSaveProject(0);
  } else {
    RearmAutoSaveTimer();
    ShowHintText("^hRemember: save often!");
  }
  // The save button's blink belongs to the drawn tool bar.
}

std::string TTarlomixMainForm::WriteBackupProject(const std::string& tag) {
  std::string name = fs::path(ProjectDisplayName).stem().string();
  if (name.empty()) name = "Untitled";
  const std::string target = MakeBackupFileName(name + ".kwp", tag);
  MakeUserFolder(BackupFolder());
  int32_t result = kKwPException;
  try {
    result = KwPSaveToFile(target, kwpProject, nullptr, true);
  } catch (...) {
    result = kKwPException;
  }
  if (result != kKwPDone) return {};
  AddBackupFile(target);
  return target;
}

void TTarlomixMainForm::AutoSaveProject(int32_t mode) {
  const int32_t level = AutoSaveLevel;
  if (level == 0 || (mode == 1 && level <= 3)) return;
  if (level <= 3 && PlayState != 0) {
    AutoSavePending = true;
    return;
  }
  const std::string target = WriteBackupProject("autosaved");
  if (!target.empty()) {
    AddDebugLogLine("Autosaved to " + target + " with success");
  } else {
    ShowHintText("^hFailed autosaving");
    AddDebugLogLine("Failed autosaving");
  }
  if (ProjectModifiedState() > 0) SetProjectModifiedState(2);
  RearmAutoSaveTimer();
  AutoSavePending = false;
}

}  // namespace kw
