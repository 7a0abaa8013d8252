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
// Creates a new empty file in the run's folder, exclusively (never through an existing name
// or link); returns its path, or empty on failure.
std::string CreateTempFile(const std::string& prefix, const std::string& extension);

}  // namespace kw
