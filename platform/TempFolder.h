// The run's private temporary folder: made once per run with mkdtemp (mode 0700) under
// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp, with its "Zip" subfolder. Every temporary file
// of the program goes in it; it is removed with its content when the program ends.
#pragma once

#include <string>

namespace kw {

// The folder with a trailing "/", made on first use; empty when it cannot be made.
std::string RunTempFolder();
// Removes the folder and everything in it; the next RunTempFolder makes a new one.
void RemoveRunTempFolder();
// The run's private folder for large temporary files (undo audio): on disk under $TMPDIR,
// else /var/tmp, never in the memory-backed runtime folder; made on first use (mode 0700),
// removed with the other. Empty when it cannot be made.
std::string RunDiskTempFolder();
// A new empty file in that folder, made exclusively; its path, or empty on failure.
std::string CreateDiskTempFile(const std::string& prefix, const std::string& extension);
// Makes the file of that path exclusively (never through an existing name or link); the path,
// or empty when it exists or cannot be made.
std::string CreateDiskTempFileAt(const std::string& path);
// Creates a new empty file in the run's folder, exclusively (never through an existing name
// or link); returns its path, or empty on failure.
std::string CreateTempFile(const std::string& prefix, const std::string& extension);

}  // namespace kw
