/*
 * Derives the user's folders from the platform's data and documents folders, and creates them on
 * demand. The three name functions only build strings, which are empty when no base folder is
 * known; MakeUserFolder takes such a string and answers false for an empty one.
 */
#include "core/UserFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/XdgFolders.h"

namespace kw {

std::string UserDataFolder() {
  const std::string data = XdgDataHome();
  return data.empty() ? std::string() : data + "/Quillmark/Veldane/";
}

std::string UserBackupFolder() {
  const std::string data = UserDataFolder();
  return data.empty() ? std::string() : data + "Backup/";
}

std::string UserProjectsFolder() {
  const std::string documents = XdgUserDir("DOCUMENTS");
  if (!documents.empty()) return documents + "/Veldane/Projects/";
  const std::string data = UserDataFolder();
  return data.empty() ? std::string() : data + "Projects/";
}

bool MakeUserFolder(const std::string& folder) {
  if (folder.empty()) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path = fs::path(folder).lexically_normal();
  // A closing slash leaves an empty last part, so "/a/b/" is cut to "/a/b" before the walk.
  if (!path.has_filename()) path = path.parent_path();
  if (fs::is_directory(path, ec)) return true;
  // Parents first; each one made here is the user's alone.
  fs::path made;
  for (const fs::path& part : path) {
    made /= part;
    if (fs::is_directory(made, ec)) continue;
    // EEXIST is accepted because another process may have made the folder since the test above;
    // the last check decides whether it really is a directory.
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return fs::is_directory(path, ec);
}

}  // namespace kw
