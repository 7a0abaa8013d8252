#include "platform/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <cstdlib>
#include <vector>

namespace kw {

namespace {

// The process's umask, read without changing it (umask() would, for every thread).
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    mode_t value = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, f)) {
        unsigned octal = 0;
        if (std::sscanf(line, "Umask: %o", &octal) == 1) {
          value = static_cast<mode_t>(octal);
          break;
        }
      }
      std::fclose(f);
    }
    return value;
  }();
  return mask;
}

// Creates the file and returns its open descriptor, or -1. The new file takes the
// permissions (and, where allowed, the group) of the file it is going to replace, so a
// private file stays private; a file that does not exist yet gets the mode given.
int CreateBeside(const std::string& fileName, std::string& tempName, int mode = -1) {
  std::string pattern = fileName + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkostemp(buffer.data(), O_CLOEXEC);  // O_EXCL: never follows a link
  if (fd < 0) return -1;
  struct stat old;
  if (::stat(fileName.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (old.st_gid != ::getegid()) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    ::fchmod(fd, mode >= 0 ? static_cast<mode_t>(mode) : 0666 & ~ProcessUmask());
  }
  tempName = buffer.data();
  return fd;
}

}  // namespace

std::string CreateFileBeside(const std::string& fileName) {
  std::string tempName;
  int fd = CreateBeside(fileName, tempName);
  if (fd < 0) return "";
  ::close(fd);
  return tempName;
}

bool ReplaceFileWith(const std::string& tempName, const std::string& fileName) {
  if (std::rename(tempName.c_str(), fileName.c_str()) == 0) return true;
  ::unlink(tempName.c_str());
  return false;
}

void RemoveFile(const std::string& fileName) { ::unlink(fileName.c_str()); }

bool WriteFileReplacing(const std::string& fileName, const void* data, size_t size, int mode) {
  std::string tempName;
  int fd = CreateBeside(fileName, tempName, mode);
  if (fd < 0) return false;
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(tempName.c_str());
    return false;
  }
  return ReplaceFileWith(tempName, fileName);
}

void WriteFileAtomically(const std::string& fileName, const void* data, size_t size) {
  errno = 0;
  if (!WriteFileReplacing(fileName, data, size)) {
    int err = errno ? errno : EIO;
    throw std::runtime_error("Cannot write file \"" + fileName + "\". " + std::strerror(err));
  }
}

}  // namespace kw
