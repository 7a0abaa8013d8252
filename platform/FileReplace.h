// Files written beside their target and renamed over it: a reader of the old file (a
// mapping) keeps its data, and a failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <string>

namespace kw {

// Creates a new empty file beside `fileName` (exclusively, never through a symbolic link)
// and returns its name; empty on failure. It has the permissions of `fileName` when that
// exists, so replacing a file keeps them, else the mode a new file gets.
std::string CreateFileBeside(const std::string& fileName);
// Renames `tempName` over `fileName`; on failure removes `tempName`.
bool ReplaceFileWith(const std::string& tempName, const std::string& fileName);
void RemoveFile(const std::string& fileName);

// Writes the bytes to a file beside `fileName`, flushes it to disk and renames it over
// `fileName`; on failure the old file is untouched. The permissions of the file replaced are
// kept; mode is for a new file (-1: a new file's usual mode).
bool WriteFileReplacing(const std::string& fileName, const void* data, size_t size, int mode = -1);
// The same, raising std::runtime_error with the system's reason on failure.
void WriteFileAtomically(const std::string& fileName, const void* data, size_t size);

}  // namespace kw
