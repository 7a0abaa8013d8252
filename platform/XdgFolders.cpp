/*
 * Works out the user's folders from environment variables and the user-dirs.dirs file, read afresh
 * on each call with no state kept. An empty string means no folder could be determined, so the
 * code tests for it before appending to a home path.
 */
#include "platform/XdgFolders.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kw {

namespace {

// A relative value counts as unset, so callers need only test for empty.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string HomeFolder() { return Env("HOME"); }

std::string XdgDataHome() {
  std::string folder = Env("XDG_DATA_HOME");
  if (folder.empty() && !HomeFolder().empty()) folder = HomeFolder() + "/.local/share";
  return folder;
}

std::string XdgConfigHome() {
  std::string folder = Env("XDG_CONFIG_HOME");
  if (folder.empty() && !HomeFolder().empty()) folder = HomeFolder() + "/.config";
  return folder;
}

std::vector<std::string> XdgDataDirs() {
  std::vector<std::string> dirs;
  const char* value = std::getenv("XDG_DATA_DIRS");
  std::stringstream list(value && *value ? value : "/usr/local/share:/usr/share");
  // Order is kept, and empty or relative entries are dropped: "/a::b:/c" gives "/a" and "/c".
  for (std::string dir; std::getline(list, dir, ':');)
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
  return dirs;
}

std::string XdgUserDir(const std::string& key) {
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  std::ifstream file(XdgConfigHome() + "/user-dirs.dirs");
  const std::string prefix = "XDG_" + key + "_DIR=";
  for (std::string line; std::getline(file, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With home "/home/u", "$HOME/Music" becomes "/home/u/Music".
    if (value.compare(0, 5, "$HOME") == 0) return home + value.substr(5);
    // A value of another form is passed over and the scan goes on.
    if (!value.empty() && value[0] == '/') return value;
  }
  static const struct {
    const char* Key;
    const char* Folder;
  } kDefaults[] = {{"DESKTOP", "Desktop"},   {"DOCUMENTS", "Documents"}, {"MUSIC", "Music"},
                   {"PICTURES", "Pictures"}, {"VIDEOS", "Videos"},       {"TEMPLATES", "Templates"},
                   {"DOWNLOAD", "Downloads"}, {"PUBLICSHARE", "Public"}};
  // Reached also when the file can't be opened, as the loop above then reads no line.
  for (const auto& d : kDefaults)
    if (key == d.Key) return home + "/" + d.Folder;
  return {};
}

}  // namespace kw
