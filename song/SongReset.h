// The song reset before a project load, the channel check after it, and the replacement of a
// saved file by its new version.
#pragma once

#include <string>

namespace kw {

// Resets the whole song before a project is loaded.
void ClearSong();
// Re-checks every channel after a load: plugin channels without a plugin become samplers,
// layer children that name no channel are dropped.
void ValidateChannelLinks();
// Copies an existing file into the backup folder of the data folder and renames the
// temporary file into its place; false when that could not be done.
bool ReplaceFileKeepingBackup(const std::string& fileName, const std::string& tempName);
// The project file "Data/System/Empty.kwp" of the program folder, loaded as a new project.
void LoadEmptyProject();

}  // namespace kw
