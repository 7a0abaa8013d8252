#include "ui/browser/BrowserRecent.h"

#include <filesystem>
#include <fstream>

#include "core/AllTools.h"
#include "platform/FileReplace.h"
#include "ui/browser/BrowserState.h"
#include "ui/browser/BrowserTree.h"

namespace kw {

std::vector<std::string>& RecentFiles() {
  static std::vector<std::string> list;
  return list;
}

void PushRecentFile(std::vector<std::string>& list, const std::string& fileName) {
  std::erase_if(list, [&](const std::string& entry) { return SameBrowserPath(entry, fileName); });
  list.insert(list.begin(), fileName);
  if (list.size() > kMaxRecentFiles) list.resize(kMaxRecentFiles);
}

std::string RecentFilesPath() { return UserBrowserConfigFile("Recent files.scr"); }

void LoadRecentFiles(const std::string& path) {
  std::ifstream file(path);
  if (!file) return;
  std::vector<std::string>& list = RecentFiles();
  // Entries added before the file was read are newer than those in it.
  std::vector<std::string> merged;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) merged.push_back(line);
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) PushRecentFile(merged, *it);
  if (merged.size() > kMaxRecentFiles) merged.resize(kMaxRecentFiles);
  list = std::move(merged);
}

bool SaveRecentFiles(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string text;
  for (const std::string& entry : RecentFiles()) text += entry + '\n';
  // Written beside and renamed over: a full disk or a crash never leaves the list empty.
  return WriteFileReplacing(path, text.data(), text.size());
}

namespace {
// What the start read, and from where: the end writes there, and only a list that changed.
struct TReadList {
  std::string Path;
  std::vector<std::string> Entries;
};
TReadList& ReadList() {
  static TReadList read;
  return read;
}
}  // namespace

void StartRecentFiles() {
  TReadList& read = ReadList();
  read.Path = RecentFilesPath();
  LoadRecentFiles(read.Path);
  read.Entries = RecentFiles();
}

void EndRecentFiles() {
  TReadList& read = ReadList();
  if (read.Path.empty()) return;
  if (RecentFiles() != read.Entries && !SaveRecentFiles(read.Path)) ReportUnsavedBrowserFiles({read.Path});
  read = TReadList();
  RecentFiles().clear();
}

}  // namespace kw
