// The folders the program writes for its user. The program folder may be installed read-only:
// what the user makes, and what the program keeps for the user, goes below the user's own
// folders instead (freedesktop's data folder and the documents folder).
#pragma once

#include <string>

namespace kw {

// The user's data folder: $XDG_DATA_HOME/Quillmark/Veldane/ (ends with "/"; empty without
// either that variable or a home folder).
std::string UserDataFolder();
// Backups of overwritten files and autosaves: the user's data folder + "Backup/".
std::string UserBackupFolder();
// Where the user's projects go: the documents folder + "/Veldane/Projects/", or the user's
// data folder + "Projects/" when there is no home folder to find the documents folder in.
std::string UserProjectsFolder();
// Makes the folder and its missing parents (only the owner may enter the ones it makes);
// true when the folder exists afterwards.
bool MakeUserFolder(const std::string& folder);

}  // namespace kw
