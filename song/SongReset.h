// The song reset before a project load, the channel check after it, and the replacement of a
// saved file by its new version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// Empties the song before a project is loaded and at the end: in one hold of the mixer lock
// (the GUI tick off around it) the voices end, editors, undo, recordings and links are reset,
// the playlist, patterns, markers, tracks and mixer go back to a new project's, the channel
// filter groups to "Unsorted" alone, every channel is deleted, timing is 4/4, and the playback
// state is reset.
void ClearProject();
// Counts the clearings: a load that failed after it cleared the song has lost the old one.
extern uint32_t SongClearCount;
// Re-checks every channel after a load: plugin channels without a plugin become samplers,
// layer children that name no channel are dropped.
void ValidateChannelLinks();
// Renames a freshly written temporary file over its target. An existing target is first kept
// in the backup folder (hard-linked there, or copied where a link cannot be made), so the
// target is never deleted and a reader of the old file keeps its bytes; file and folder are
// synced. False when the rename failed: the written file then stays under tempName
// (KeptTempFile) and the target as it was.
bool ReplaceFileKeepingBackup(const std::string& fileName, const std::string& tempName);
// The temporary file the last failed replacement kept (empty when the last one succeeded).
extern std::string KeptTempFile;

// The backup folder: the user's (core/UserFolders), made when the first backup is kept; empty
// without a home folder.
std::string BackupFolder();
// The name a file gets in the backup folder: "song (overwritten at 14h07).kwp", with "_2",
// "_3", ... before the extension while that name is taken. The time is the project clock's.
std::string MakeBackupFileName(const std::string& fileName, const std::string& tag);
// The files of the backup folder, oldest first: trimming removes the oldest, the revert
// command opens the newest.
extern std::vector<std::string> BackupFiles;
constexpr size_t kMaxBackupFiles = 20;
// Fills BackupFiles with the folder's files, oldest first by their dates.
void LoadBackupFiles();
// Registers a new backup at the end; while 20 or more are listed the oldest file is deleted
// first.
void AddBackupFile(const std::string& fileName);
// The newest project file of the backups, or empty.
std::string FindLastBackupProject();
// A new project: the template file when given and present, else "Data/System/Empty.kwp" of
// the program folder; false when neither could be loaded.
bool LoadEmptyProject(const std::string& templateFile = std::string());
// The path of a name in the program folder's "Data/System/" folder (no check it exists);
// empty when the program folder is not known.
std::string DataSystemPath(const std::string& name);
// The same when that file is there, else empty.
std::string DataSystemFile(const std::string& name);

}  // namespace kw
