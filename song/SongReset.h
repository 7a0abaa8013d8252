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
// A new project: the template file when given and present, else "Data/System/Empty.kwp" of
// the program folder; false when neither could be loaded.
bool LoadEmptyProject(const std::string& templateFile = std::string());
// The path of a name in the program folder's "Data/System/" folder (no check it exists);
// empty when the program folder is not known.
std::string DataSystemPath(const std::string& name);

}  // namespace kw
