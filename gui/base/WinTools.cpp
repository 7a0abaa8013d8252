#include "gui/base/WinTools.h"

#include <cstdio>
#include <random>

#include "platform/TempFolder.h"

namespace kw {

std::string NewGUIDString() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  uint64_t a = rng(), b = rng();
  // Version 4, variant 1, as a random GUID carries.
  a = (a & ~0xF000ULL) | 0x4000ULL;
  b = (b & ~(0xC0ULL << 56)) | (0x80ULL << 56);
  char buf[40];
  std::snprintf(buf, sizeof(buf), "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  return buf;
}

std::string GetTempFolder() { return RunTempFolder(); }

}  // namespace kw
