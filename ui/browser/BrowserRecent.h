// The recent files of the browser's "Recent files" branch: a program-wide list, newest first,
// without doubles, kept in the user's data folder between runs.
#pragma once

#include <string>
#include <vector>

namespace kw {

constexpr size_t kMaxRecentFiles = 100;

// The program-wide list, newest first.
std::vector<std::string>& RecentFiles();
// Puts the name first in the list: an equal entry (as SameBrowserPath compares) goes, the list
// keeps at most kMaxRecentFiles entries.
void PushRecentFile(std::vector<std::string>& list, const std::string& fileName);
// The list file: "System/Config/Browser/Recent files.scr" in the user's data folder.
std::string RecentFilesPath();
// Reads the list file behind the entries the list holds already (read errors leave it as is);
// writes the list back beside the file and over it (false, the old file kept, on failure).
void LoadRecentFiles(const std::string& path);
bool SaveRecentFiles(const std::string& path);
// The program's start reads the list and its end writes it back when it changed (saying so
// when it could not), whether or not the browser was opened in between; an end without a start that read it (a start that
// failed early) leaves the file alone. The list is emptied for the next engine of the process.
void StartRecentFiles();
void EndRecentFiles();

}  // namespace kw
