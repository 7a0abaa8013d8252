/*
 * Makes the run's two private folders on first use, one for ordinary and one for large files, and
 * creates uniquely named empty files in them. Their paths are kept in globals under one mutex
 * until RemoveRunTempFolder deletes the folders and clears the paths, after which a new request
 * makes new ones. Failures are reported as empty strings, which CreateExclusive passes on when it
 * is given no folder.
 */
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

// Guards both paths and the random generator. CreateExclusive takes it too, so it must not be
// called with the lock held.
std::mutex gLock;
std::string gFolder, gDiskFolder;

std::string BaseFolder() {
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    struct stat st;
    if (v && *v == '/' && stat(v, &st) == 0 && S_ISDIR(st.st_mode) && access(v, W_OK) == 0)
      return v;
  }
  return "/tmp";
}

std::string DiskBaseFolder() {
  const char* v = std::getenv("TMPDIR");
  struct stat st;
  if (v && *v == '/' && stat(v, &st) == 0 && S_ISDIR(st.st_mode) && access(v, W_OK) == 0) return v;
  return "/var/tmp";
}

std::string MakePrivateFolder(const std::string& base) {
  std::string tmpl = base + "/Quillmark-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable, zero-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return std::string();
  return std::string(buf.data()) + "/";
}

std::string CreateExclusive(const std::string& folder, const std::string& prefix, const std::string& extension) {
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
    // Only a name already taken is worth another try; other errors would most likely repeat.
    if (errno != EEXIST) break;
  }
  return std::string();
}

}  // namespace

std::string RunDiskTempFolder() {
  std::lock_guard<std::mutex> g(gLock);
  if (gDiskFolder.empty()) gDiskFolder = MakePrivateFolder(DiskBaseFolder());
  return gDiskFolder;
}

std::string CreateDiskTempFile(const std::string& prefix, const std::string& extension) {
  return CreateExclusive(RunDiskTempFolder(), prefix, extension);
}

std::string CreateDiskTempFileAt(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::string();
  close(fd);
  return path;
}

std::string RunTempFolder() {
  std::lock_guard<std::mutex> g(gLock);
  if (!gFolder.empty()) return gFolder;
  std::string folder = MakePrivateFolder(BaseFolder());
  if (folder.empty()) return std::string();
  if (mkdir((folder + "Zip").c_str(), 0700) != 0) {
    // Without its subfolder the folder is given up and gFolder stays empty, so the next call
    // starts afresh.
    rmdir(folder.c_str());
    return std::string();
  }
  gFolder = folder;
  return gFolder;
}

void RemoveRunTempFolder() {
  std::lock_guard<std::mutex> g(gLock);
  std::error_code ec;
  for (std::string* f : {&gFolder, &gDiskFolder}) {
    if (f->empty()) continue;
    // The error_code overload does not throw on file system errors, so a failure in one folder
    // does not keep the other from being removed.
    std::filesystem::remove_all(*f, ec);
    f->clear();
  }
}

std::string CreateTempFile(const std::string& prefix, const std::string& extension) {
  return CreateExclusive(RunTempFolder(), prefix, extension);
}

}  // namespace kw
