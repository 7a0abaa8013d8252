/*
 * Hands the newest hint text from whichever thread sets it to the one that shows it, with a lock
 * and a pending flag.
 */
#include "core/HintBar.h"

#include <mutex>

#include "core/GUIUpdate.h"

namespace kw {

namespace {
std::mutex gLock;
std::string gText;
bool gPending = false;
}  // namespace

void ShowHintBarText(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (text == gText) return;
    gText = text;
    gPending = true;
  }
  // Asked after the block ends, so gLock is not held meanwhile.
  RequestGUIUpdate(TRefresh::HintText);
}

std::string HintBarText() {
  std::lock_guard<std::mutex> lock(gLock);
  return gText;
}

bool TakeHintBarText(std::string& text) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gPending) return false;
  gPending = false;
  text = gText;
  return true;
}

}  // namespace kw
