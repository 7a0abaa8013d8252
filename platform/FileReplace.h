// Files written beside their target and renamed over it: a reader of the old file (a
// mapping) keeps its data, and a failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <string>

namespace kw {

// Creates a new empty file beside `fileName` (exclusively, never through a symbolic link,
// with the mode a new file gets) and returns its name; empty on failure.
std::string CreateFileBeside(const std::string& fileName);
// Renames `tempName` over `fileName`; on failure removes `tempName`.
bool ReplaceFileWith(const std::string& tempName, const std::string& fileName);
void RemoveFile(const std::string& fileName);

// Writes the bytes to a file beside `fileName` and renames it over `fileName`.
bool WriteFileReplacing(const std::string& fileName, const void* data, size_t size);

}  // namespace kw
