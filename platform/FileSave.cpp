/*
 * Writes a whole file by filling a temporary one in the same folder and renaming it over the
 * target, so readers meet either the old contents or the new.
 */
#include "platform/FileSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kw {

void WriteFileAtomically(const std::string& fileName, const void* data, size_t size) {
  const size_t slash = fileName.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : fileName.substr(0, slash);
  const std::string pattern = folder + "/.kwsave-XXXXXX";  // "/.kwsave-..." for a file in the root
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());  // created exclusively, never through a link
  if (fd < 0) throw std::runtime_error("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
  // mkstemp makes the file with mode 0600; this widens it to 0644, whatever mode the replaced file
  // had.
  bool ok = fchmod(fd, 0644) == 0;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (ok && left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  ok = ok && fsync(fd) == 0;
  // close stands first so that the descriptor is released even after an earlier step failed.
  ok = (close(fd) == 0) && ok;
  if (!ok || std::rename(name.data(), fileName.c_str()) != 0) {
    // Kept before unlink, which may overwrite errno.
    const int err = errno;
    unlink(name.data());
    throw std::runtime_error("Cannot write file \"" + fileName + "\". " + std::strerror(err));
  }
}

}  // namespace kw
