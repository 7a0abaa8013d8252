// A fixture for tests of the window layer and what stands on it: the calling thread is the
// GUI thread, the headless backend is installed, windows of a recording class log every
// message they get (and answer through per-window handlers), and everything a test made is
// torn down after it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace kw::test {

struct TLoggedMsg {
  HWND Wnd = 0;
  uint32_t Message = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
};

// Answers a message instead of the default procedure when it returns a value.
using TMsgHandler = std::function<std::optional<intptr_t>(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

class TWinFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window of the recording class (CS_DBLCLKS); parent: parent of a child, else owner.
  HWND Make(uint32_t style, uint32_t exStyle, const TRect& r, HWND parent = 0);
  // Handles every waiting message (not quit).
  void Pump();
  // The messages a window got, in order, optionally only those in a list.
  std::vector<uint32_t> MessagesOf(HWND wnd, const std::vector<uint32_t>& only = {}) const;
  std::vector<TLoggedMsg> LogOf(HWND wnd, uint32_t message) const;
  void ClearLog() { Log.clear(); }

  std::vector<TLoggedMsg> Log;
  std::map<HWND, TMsgHandler> Handlers;

 private:
  std::vector<HWND> Made;
  static intptr_t RecordingProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
  static TWinFixture* Current;
};

// Packs and unpacks the two halves of a message parameter.
inline intptr_t MakeLParam(int32_t low, int32_t high) {
  return intptr_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
inline int32_t LowOf(intptr_t v) { return int16_t(uint16_t(v & 0xFFFF)); }
inline int32_t HighOf(intptr_t v) { return int16_t(uint16_t((v >> 16) & 0xFFFF)); }

}  // namespace kw::test
