#include "gui/base/WinTools.h"

#include <atomic>
#include <cstdio>
#include <random>

#include "platform/MessageBox.h"
#include "platform/TempFolder.h"

namespace kw {

void SplitCaptionBody(const std::string& text, std::string& caption, std::string& body) {
  auto bar = text.find('|');
  if (bar == std::string::npos) {
    caption = body = text;
  } else {
    caption = text.substr(0, bar);
    body = text.substr(bar + 1);
  }
}

int32_t HintMessageBox(const std::string& text, uint32_t flags) {
  std::string caption, body;
  SplitCaptionBody(text, caption, body);
  return SystemMessageBox(caption, body, flags);
}

void ShowCannotCreateFileError(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  HintMessageBox("Error|Couldn't create the " + name +
                     " file.\rPlease check that no other application is currently using it.",
                 MB_ICONHAND);
}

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

namespace {
std::atomic<int32_t> gWaitLevel{0};
}

void BeginWaitCursor() { gWaitLevel.fetch_add(1); }
void EndWaitCursor() {
  int32_t v = gWaitLevel.load();
  while (v > 0 && !gWaitLevel.compare_exchange_weak(v, v - 1)) {
  }
}
int32_t WaitCursorLevel() { return gWaitLevel.load(); }

}  // namespace kw
