#include "platform/MemoryStatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace kw {

namespace {

// The first bytes of a file, zero-terminated; 0 when it cannot be read.
size_t ReadSmallFile(const char* path, char* buffer, size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t got = 0;
  while (got + 1 < size) {
    const ssize_t n = read(fd, buffer + got, size - 1 - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  buffer[got] = 0;
  return got;
}

// The number after "name" in a "name:   value kB" line; -1 when missing.
long long MemInfoValue(const char* text, const char* name) {
  const char* at = std::strstr(text, name);
  return at ? std::strtoll(at + std::strlen(name), nullptr, 10) : -1;
}

}  // namespace

bool ReadMemoryStatus(TMemoryStatus& status) {
  char buffer[4096];
  if (ReadSmallFile("/proc/meminfo", buffer, sizeof buffer) == 0) return false;
  const long long totalKB = MemInfoValue(buffer, "MemTotal:");
  // The second number of statm is the resident size in pages.
  if (totalKB < 0 || ReadSmallFile("/proc/self/statm", buffer, sizeof buffer) == 0) return false;
  char* end = nullptr;
  std::strtoll(buffer, &end, 10);
  const long long residentPages = std::strtoll(end, nullptr, 10);
  const long long pageSize = sysconf(_SC_PAGESIZE);
  status.TotalMB = static_cast<int32_t>(totalKB / 1024);
  status.UsedMB = static_cast<int32_t>(residentPages * pageSize / (1024 * 1024));
  return true;
}

}  // namespace kw
