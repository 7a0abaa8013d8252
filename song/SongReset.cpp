#include "song/SongReset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <filesystem>

#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/FileNames.h"
#include "core/HostGlobals.h"
#include "core/UserFolders.h"
#include "engine/ChanList.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/FXTrack.h"
#include "engine/MixVoice.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"

namespace kw {

uint32_t SongClearCount = 0;

namespace {
// The controller refresh bits while the song is cleared and once it is empty: the mixer's
// selection, layout and values with the channel selection, then with the links.
constexpr int32_t kClearingRefreshFlags = 47, kClearedRefreshFlags = 31;
}  // namespace

void ClearProject() {
  ++SongClearCount;
  // No refresh runs on a half-cleared song, and no render block sees one: the whole clearing
  // is one hold of the mixer lock.
  ModelHooks().EnableGUITick(false);
  {
    TMixerLockScope lock;
    ReleaseSongVoices();
    ModelHooks().SuspendProjectBranch(true);
    // The surfaces hear of the emptied mixer, channels and links once the clearing is over.
    ControllerRefreshFlags = kClearingRefreshFlags;
    ModelHooks().ClearEditorViews();
    ModelHooks().DisarmRecording();
    ResetUndoHistory();
    // A new project has the pitch-bend link of the selected channel, and no glides.
    ResetRemoteLinks(1, true);
    if (InitialEventValues) InitialEventValues->Reset();
    ClearActivePlayLists();
    if (RecordedNotes) RecordedNotes->Clear();
    if (RecordedCtrlEvents) RecordedCtrlEvents->Clear();
    ClearMultilinkList();
    ClearPlaylistAndPatterns();
    ClearMarkers(SongMarkers);
    ClearChannelFilterGroups();
    FindOrAddChannelFilterGroup("Unsorted");
    SelectChannelFilterGroup(-1);
    ResetAllPlaylistTracks();
    ResetLiveStates();
    ResetMixerForNewProject();
    ResetProjectSettings();
    ChanList().Clear();
    // Cleared after the channels went: their deletion may queue values for what is gone.
    {
      TSongLockScope songLock;
      EventValueQueue.clear();
    }
    ClearHoldLists();
    ChannelRackHeight = 0;
    PerformanceMode = false;
    SetPlaylistTimeSelection(-1, -1);
    SetTimeSignature(4, 4);
    // The song values through the dispatch, so that their controls follow.
    ProcessEventValue(kTempoID, 140000, REC_Apply | REC_SetControl);
    ProcessEventValue(kMainVolumeID, 10000, REC_Apply | REC_SetControl);
    ProcessEventValue(kMainPitchID, 0, REC_Apply | REC_SetControl);
    SetMainSwing(0);
    SetPlayMode(0, 0);
    CurrentPattern = 1;
    StoredSongPos = 0;
    ResetPlaybackState(2, true);
    UpdatePlaybackRange();
    ControllerRefreshFlags = kClearedRefreshFlags;
  }
  ModelHooks().SuspendProjectBranch(false);
  ModelHooks().EnableGUITick(true);
}

void ValidateChannelLinks() {
  const int32_t count = ChanList().Count();
  for (int32_t i = 0; i < count; ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (c->Kind == ckPlugin && !c->StateObject()) c->SetKind(ckSampler, false);
    auto& children = c->LayerChildren;
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [count, i](int32_t k) { return k < 0 || k >= count || k == i; }),
                   children.end());
  }
}

std::string KeptTempFile;
std::vector<std::string> BackupFiles;

namespace {

// Copies a file into a new one (never through a link, never over a file), keeping its mode.
bool CopyIntoNewBackupFile(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  const int out = ::fstat(in, &st) == 0 ? ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                                 st.st_mode & 0777)
                                        : -1;
  bool ok = out >= 0;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t off = 0; ok && off < n;) {
      const ssize_t w = ::write(out, buffer + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      off += w > 0 ? w : 0;
    }
  }
  if (out >= 0 && (::fsync(out) != 0 || ::close(out) != 0)) ok = false;
  ::close(in);
  if (!ok && out >= 0) ::unlink(target.c_str());
  return ok;
}

// Keeps the file about to be replaced in the backup folder; the backup's name, or empty.
std::string KeepReplacedFile(const std::string& fileName) {
  const std::string folder = BackupFolder();
  if (folder.empty()) return std::string();
  MakeUserFolder(folder);
  // A name taken between the choice and the link is chosen again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string backup = MakeBackupFileName(fileName, "overwritten");
    if (::link(fileName.c_str(), backup.c_str()) == 0) return backup;
    if (errno == EEXIST) continue;
    // Another disk, or a file system without links: a copy.
    if (CopyIntoNewBackupFile(fileName, backup)) return backup;
    if (errno == EEXIST) continue;
    break;
  }
  AddDebugLogLine("Could not keep a backup of " + fileName);
  return std::string();
}

void SyncFolderOf(const std::string& fileName) {
  const std::string folder = std::filesystem::path(fileName).parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool ReplaceFileKeepingBackup(const std::string& fileName, const std::string& tempName) {
  KeptTempFile.clear();
  struct stat st;
  std::string backup;
  if (::lstat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) backup = KeepReplacedFile(fileName);
  if (std::rename(tempName.c_str(), fileName.c_str()) != 0) {
    // The written file stays where it is: the user's work is never thrown away. The backup
    // is one name of the old file, which still stands.
    KeptTempFile = tempName;
    AddDebugLogLine("Could not replace " + fileName + "; the new file was kept as " + tempName);
    if (!backup.empty()) ::unlink(backup.c_str());
    return false;
  }
  SyncFolderOf(fileName);
  if (!backup.empty()) {
    // The backup alone names the old file now: it takes the time it was replaced.
    ::utimensat(AT_FDCWD, backup.c_str(), nullptr, 0);
    SyncFolderOf(backup);
    AddBackupFile(backup);
  }
  return true;
}

std::string BackupFolder() { return UserBackupFolder(); }

std::string MakeBackupFileName(const std::string& fileName, const std::string& tag) {
  const std::filesystem::path path(fileName);
  // The time of day of the project clock (days, the fraction the time).
  const double day = ProjectClock();
  const int64_t minutes = static_cast<int64_t>(std::floor((day - std::floor(day)) * 1440.0 + 1e-6)) % 1440;
  char time[16];
  std::snprintf(time, sizeof time, "%dh%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
  return MakeUniqueFileName(BackupFolder() + path.stem().string() + " (" + tag + " at " + time + ")" +
                            path.extension().string());
}

void LoadBackupFiles() {
  namespace fs = std::filesystem;
  BackupFiles.clear();
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code ec;
  const std::string folder = BackupFolder();
  if (folder.empty()) return;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    found.emplace_back(it->last_write_time(e2), it->path().string());
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& f : found) BackupFiles.push_back(f.second);
}

void AddBackupFile(const std::string& fileName) {
  while (BackupFiles.size() >= kMaxBackupFiles) {
    const std::string oldest = BackupFiles.front();
    if (::unlink(oldest.c_str()) != 0 && errno != ENOENT) {
      // A read-only file is made writable and deleted once more; otherwise it stays.
      ::chmod(oldest.c_str(), 0600);
      ::unlink(oldest.c_str());
    }
    BackupFiles.erase(BackupFiles.begin());
  }
  BackupFiles.push_back(fileName);
}

std::string FindLastBackupProject() {
  for (auto it = BackupFiles.rbegin(); it != BackupFiles.rend(); ++it)
    if (UpperCaseAscii(std::filesystem::path(*it).extension().string()) == ".KWP") return *it;
  return std::string();
}

std::string DataSystemPath(const std::string& name) {
  // Without a program folder there is no data folder (never a path below the current folder).
  return ProgramFolders.Program.empty() ? std::string() : ProgramFolders.Program + "Data/System/" + name;
}

std::string DataSystemFile(const std::string& name) {
  const std::string path = DataSystemPath(name);
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

bool LoadEmptyProject(const std::string& templateFile) {
  std::error_code ec;
  if (!templateFile.empty() && std::filesystem::is_regular_file(templateFile, ec))
    return KwPLoadFromFile(templateFile, kwpProject, nullptr) == kKwPDone;
  const std::string path = DataSystemPath("Empty.kwp");
  if (!path.empty() && std::filesystem::is_regular_file(path, ec))
    return KwPLoadFromFile(path, kwpProject, nullptr) == kKwPDone;
  return false;
}

}  // namespace kw
