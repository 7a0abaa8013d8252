#include "platform/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

namespace kw {

namespace {

std::mutex gLock;
std::string gFolder;

std::string BaseFolder() {
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    struct stat st;
    if (v && *v == '/' && stat(v, &st) == 0 && S_ISDIR(st.st_mode) && access(v, W_OK) == 0)
      return v;
  }
  return "/tmp";
}

}  // namespace

std::string RunTempFolder() {
  std::lock_guard<std::mutex> g(gLock);
  if (!gFolder.empty()) return gFolder;
  std::string tmpl = BaseFolder() + "/Quillmark-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return std::string();
  std::string folder = std::string(buf.data()) + "/";
  if (mkdir((folder + "Zip").c_str(), 0700) != 0) {
    rmdir(buf.data());
    return std::string();
  }
  gFolder = folder;
  return gFolder;
}

void RemoveRunTempFolder() {
  std::lock_guard<std::mutex> g(gLock);
  if (gFolder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(gFolder, ec);
  gFolder.clear();
}

std::string CreateTempFile(const std::string& prefix, const std::string& extension) {
  std::string folder = RunTempFolder();
  if (folder.empty()) return std::string();
  static std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name;
    {
      std::lock_guard<std::mutex> g(gLock);
      name = folder + prefix + std::to_string(rng() % 1000000000ULL) + extension;
    }
    int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    if (errno != EEXIST) break;
  }
  return std::string();
}

}  // namespace kw
