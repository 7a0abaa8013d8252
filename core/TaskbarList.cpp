/*
 * Forwards progress to a taskbar object that is made lazily, on the first progress call.
 * InitTaskbarList makes one attempt with the installed factory and marks it, so a desktop without
 * the object costs only a flag test afterwards. The setters reach the object through its version
 * slots, which stay null until set-up has succeeded.
 */
#include "core/TaskbarList.h"

#include <cstdlib>

#include "core/AllTools.h"
#include "platform/WinMessages.h"

namespace kw {

namespace {

TTaskbarFactory gFactory = nullptr;
bool gTried = false;
std::unique_ptr<TTaskbarList> gTaskbar;
// The object as its later interface versions, when it offers them.
TTaskbarList* gVersion[5] = {};

}  // namespace

TTaskbarFactory SetTaskbarFactory(TTaskbarFactory factory) {
  TTaskbarFactory previous = gFactory;
  // A factory installed after the first try is not called until DoneTaskbarList clears the mark.
  gFactory = factory;
  return previous;
}

bool InitTaskbarList() {
  if (gTried || gTaskbar) return false;
  gTried = true;
  std::unique_ptr<TTaskbarList> taskbar;
  try {
    if (gFactory) taskbar = gFactory();
  } catch (...) {
    taskbar.reset();
  }
  if (!taskbar || !taskbar->Initialize()) return false;
  // The slots borrow the one object that gTaskbar owns; slots 0 and 1 stay null.
  for (int32_t v = 2; v <= 4; ++v) gVersion[v] = taskbar->HasVersion(v) ? taskbar.get() : nullptr;
  gTaskbar = std::move(taskbar);
  return true;
}

void DoneTaskbarList() {
  // The borrowed slots are cleared before the object they point at is destroyed.
  for (TTaskbarList*& v : gVersion) v = nullptr;
  gTaskbar.reset();
  gTried = false;
}

void SetTaskbarProgressState(void* window, int32_t state) {
  InitTaskbarList();
  if (gVersion[3]) gVersion[3]->SetProgressState(window, state);
}

void SetTaskbarProgressValue(void* window, int64_t completed, int64_t total) {
  InitTaskbarList();
  // The range test comes before the casts, which would turn a negative count into a huge unsigned
  // one.
  if (gVersion[3] && completed >= 0 && completed <= total)
    gVersion[3]->SetProgressValue(window, static_cast<uint64_t>(completed), static_cast<uint64_t>(total));
}

bool SetEnvVar(const std::string& name, const std::string& value) {
  const std::string n = TrimBlanksAndControls(name), v = TrimBlanksAndControls(value);
  if (n.empty() || n.find('=') != std::string::npos || !IsGUIThread()) return false;
  return setenv(n.c_str(), v.c_str(), 1) == 0;
}

}  // namespace kw
