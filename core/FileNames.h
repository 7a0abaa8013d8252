// File and folder names: always valid and never leaving their folder, unique beside what
// exists, paths with their delimiter, and path comparison. Paths are UTF-8 with "/".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// Load-time set-up of the allowed-character table (row 25): codes 0-31 and
// " * / : < > ? \ | are not allowed, every other code up to 255 is.
void BuildFileNameCharTable();
bool FileNameCharAllowed(char32_t code);

// Keeps, in order, only the allowed characters up to code 255; a result that is a device name
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case), empty, "." or ".." becomes
// "Forbidden filename"; at most 130 characters are kept.
std::string MakeValidFileName(const std::string& name);
// The name unchanged when no file of that name exists; otherwise base_N.ext with the first
// free N after the number the base ends in ("take_7.wav" gives "take_8.wav"), else from 2.
std::string MakeUniqueFileName(const std::string& fileName);
// The same with folders.
std::string MakeUniqueFolderName(const std::string& folderName);
// The same with membership of the list, without splitting off an extension.
std::string MakeUniqueListName(const std::string& name, const std::vector<std::string>& list);

// Appends the path delimiter to a non-empty path without one; removes one trailing
// delimiter.
void AddTrailingBackslash(std::string& path);
void ExcludeTrailingBackslash(std::string& path);
// A folder as the dialogs keep it: one trailing delimiter removed, except from the root "/".
std::string FolderWithoutSlash(const std::string& path);
// A folder's name as the dialogs show it: its last component ("/" for the root).
std::string FolderDisplayName(const std::string& path);
// The file name's extension with its dot, upper case ("" without one; a dot in a folder name
// does not count).
std::string UpperFileExtension(const std::string& fileName);
// False for "." and "..".
bool IsRealDirName(const std::string& name);
// Whether two paths name the same place: compared canonical (links resolved, as far as they
// exist), case-sensitively, without trailing delimiters.
bool SamePath(const std::string& a, const std::string& b);
// A most-recent-first list of count names: the name moves to the front from where it is
// among the first count - 1, else the last one drops out.
void PushRecentName(std::string* names, int32_t count, const std::string& name);

}  // namespace kw
