// Zip archives: a project packed with its data files, and archives made by other programs
// unpacked into a folder. Unpacking writes only regular files and folders below the target
// folder, never through a link, and never past the disk's free space.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kw {

// Bytes processed so far out of the operation's total; called as the work goes on.
using TZipProgress = std::function<void(uint64_t done, uint64_t total)>;

struct TZipResult {
  bool Ok = false;
  std::string Error;                  // the reason when not Ok
  std::vector<std::string> Skipped;   // entries left out: absolute, climbing out, or links
  std::vector<std::string> Written;   // files written (full paths), in archive order
};

// Unpacks every entry of the archive into folder (which must exist). An entry whose name is
// absolute or climbs out with "..", or that is a link by its Unix mode, is skipped; a folder
// on the way that is a link stops that entry too. Unpacking stops with an error before a file
// would pass the free space of the folder's disk.
TZipResult ExtractZipArchive(const std::string& archive, const std::string& folder, const TZipProgress& progress);

// Writes a new archive holding the files under their names without folders. Files of kinds
// that are compressed already (IsCompressedFileKind) are stored, the others deflated.
TZipResult WriteZipArchive(const std::string& archive, const std::vector<std::string>& files,
                           const TZipProgress& progress);

// Whether a file's suffix names a kind that deflating would not shrink (MP3, PNG, ZIP, ...).
bool IsCompressedFileKind(const std::string& fileName);

}  // namespace kw
