/*
 * Moves a regular file into the trash by writing its restore record first and then renaming the
 * file. The record's exclusive creation reserves the name, and the record is removed again if the
 * move fails. Since rename works within one file system, a file on another one is refused and
 * stays where it is.
 */
#include "platform/Trash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace kw {

namespace {

// An empty variable counts as unset; an empty result makes RecycleFile give up.
std::string TrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.local/share/Trash" : std::string();
}

// Percent-encodes a path for the restore information.
std::string EncodePath(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high and low four bits become one digit each: a space, 0x20, gives %20.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool RecycleFile(const std::string& fileName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string trash = TrashFolder();
  if (trash.empty() || !fs::is_regular_file(fileName, ec)) return false;
  // Errors are not checked here; a missing info folder makes the open below fail.
  fs::create_directories(trash + "/files", ec);
  fs::create_directories(trash + "/info", ec);
  const fs::path source = fs::absolute(fileName, ec);
  const std::string base = source.filename().string();
  // A free name: the info file is created exclusively, so two callers never share one.
  for (int n = 0; n < 1000; ++n) {
    // For a.txt the names tried are a.txt, a.txt.1, a.txt.2 and so on up to a.txt.999.
    std::string name = n == 0 ? base : base + "." + std::to_string(n);
    std::string info = trash + "/info/" + name + ".trashinfo";
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    char date[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string text = "[Trash Info]\nPath=" + EncodePath(source.string()) + "\nDeletionDate=" + date + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    const std::string target = trash + "/files/" + name;
    // rename would silently replace an existing target, hence the check before it.
    if (ok && !fs::exists(target, ec) && std::rename(source.c_str(), target.c_str()) == 0) return true;
    ::unlink(info.c_str());
    // A file without a record already holds this name, so the next number is tried; other failures
    // end the attempt.
    if (ok && fs::exists(target, ec)) continue;
    return false;
  }
  return false;
}

}  // namespace kw
