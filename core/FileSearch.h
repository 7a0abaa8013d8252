// Quiet existence checks, extension-filtered file lists, searches and deletions of folder
// trees. Recursion never follows symbolic links, so a link loop ends and nothing outside the
// tree is searched or deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Trash.h"  // RecycleFile

namespace kw {

// Flags of FindFilesByExt and PickFileFromFolder.
enum : uint32_t {
  FFE_RELATIVE = 1,      // paths relative to the start folder
  FFE_NO_EXTENSION = 2,  // names without their extension
  FFE_SUBFOLDERS = 4,    // search subfolders too
  FFE_ANY = 8,           // only whether a folder holds a match: nothing is listed
  FFE_HIDDEN = 0x10,     // hidden (dot) entries too
};

bool FileExistsQuiet(const std::string& name);
// Size in bytes of the file opened read-only; 0 when it cannot be opened.
int64_t GetFileSizeOf(const std::string& name);
// The folder of the pattern plus the first file name (in name order) matching its last part
// ("*" and "?" wildcards); empty when none matches.
std::string ExpandFirstMatch(const std::string& pattern);

// Adds the files of the folder whose upper-case extension (".WAV") is in the list (every file
// for an empty list); true when any matched. Entries come in name order.
bool FindFilesByExt(const std::string& folder, const std::vector<std::string>& extensions, uint32_t flags,
                    std::vector<std::string>& list);
// A file of the folder: for a fraction of 0 or more the one at min(count - 1, trunc(fraction
// x count)), for a negative fraction a random one; empty when there is none.
std::string PickFileFromFolder(const std::string& folder, const std::vector<std::string>& extensions,
                               double fraction, uint32_t flags);
// Searches the tree for a file of that name: mode 0 any file, 1 only a 32-bit library, 2 only
// a 64-bit one; with FFT_CASE_BLIND added, names match without regard to case. The callback
// is asked at each folder whether to stop.
constexpr int32_t FFT_CASE_BLIND = 4;
std::string FindFileInTree(const std::string& fileName, const std::string& startFolder,
                           const std::function<bool()>& cancel, int32_t mode);

// The entry of folder whose name equals name without regard to case (the name itself when
// it exists as written); empty when none. Folder ends with its delimiter.
std::string FindEntryCaseBlind(const std::string& folder, const std::string& name);

// Deletes the folder's files, and with subfolders its subfolders depth first. Refuses the
// root, the home folder and what resolves to them; symbolic links are removed, never
// followed.
void ClearFolder(const std::string& folder, bool withSubfolders);
void DeleteFolderTree(const std::string& folder);
bool ForceFolder(const std::string& folder);

}  // namespace kw
