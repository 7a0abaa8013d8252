#include "core/DirectoryWatch.h"

#include <filesystem>
#include <system_error>

#include "platform/ChangeNotification.h"
#include "platform/ThreadPriority.h"

namespace kw {

namespace {

constexpr uint32_t kWakeSettleMs = 100;   // wake signals this close together count as one
constexpr uint32_t kChangeSettleMs = 10;  // a folder quiet this long has settled

bool FolderExists(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace

uint32_t NotifyFilterBits(TNotifyFilters filters) {
  static constexpr uint32_t kBits[] = {FILE_NOTIFY_CHANGE_FILE_NAME, FILE_NOTIFY_CHANGE_DIR_NAME,
                                       FILE_NOTIFY_CHANGE_ATTRIBUTES, FILE_NOTIFY_CHANGE_SIZE,
                                       FILE_NOTIFY_CHANGE_LAST_WRITE, FILE_NOTIFY_CHANGE_SECURITY};
  uint32_t bits = 0;
  for (uint32_t m = nfFilename; m <= nfSecurity; ++m)
    if (filters & (1u << m)) bits |= kBits[m];
  return bits;
}

// ---- TDirectoryWatch

TDirectoryWatch::TDirectoryWatch() {
  Wnd = CreateWindowHandle([this](const TMsg& msg) -> intptr_t {
    // A message posted just before the watch stopped is dropped: no event after deactivation.
    if (msg.Message == WM_DIRECTORY_CHANGED && Thread && OnChange) OnChange(*this);
    return 0;
  });
}

TDirectoryWatch::~TDirectoryWatch() {
  SetActive(false);
  DestroyWindowHandle(Wnd);
}

void TDirectoryWatch::SetDirectory(const std::string& folder) {
  if (folder.empty()) {
    SetActive(false);
    FDirectory.clear();
    return;
  }
  std::string value = folder;
  if (value.back() != '/') value += '/';
  if (value == FDirectory) return;
  if (!FolderExists(value)) throw EDirectoryWatchError("Invalid Directory: " + folder);
  FDirectory = value;
  if (Thread) Thread->SetDirectory(FDirectory);
}

void TDirectoryWatch::SetNotifyFilters(TNotifyFilters filters) {
  if (filters == FNotifyFilters) return;
  FNotifyFilters = filters;
  Restart();
}

void TDirectoryWatch::SetWatchSubDirs(bool on) {
  if (on == FWatchSubDirs) return;
  FWatchSubDirs = on;
  Restart();
}

void TDirectoryWatch::Restart() {
  if (!Thread) return;
  SetActive(false);
  SetActive(true);
}

void TDirectoryWatch::SetActive(bool on) {
  if (on == Active()) return;
  if (!on) {
    Thread.reset();
    return;
  }
  if (!FolderExists(FDirectory)) throw EDirectoryWatchError("Invalid Directory: " + FDirectory);
  Thread = std::make_unique<TWatchThread>(Wnd, NotifyFilterBits(FNotifyFilters), FWatchSubDirs, FDirectory);
  ++Starts;
}

// ---- TWatchThread

TWatchThread::TWatchThread(HWND wnd, uint32_t filterBits, bool subtree, const std::string& folder)
    : Wnd(wnd), Wake(CreateEventHandle()), FilterBits(filterBits), Subtree(subtree), Folder(folder) {
  // The first notification is opened here, so that a change made right after activation is
  // seen even when the low-priority thread starts late.
  std::unique_ptr<TChangeNotification> first = TChangeNotification::Open(folder, subtree, filterBits);
  Worker = std::thread([this, n = std::move(first)]() mutable { Execute(std::move(n)); });
}

TWatchThread::~TWatchThread() {
  Terminated = true;
  SetEventHandle(Wake);
  Worker.join();
  CloseHandleNil(Wake);
}

void TWatchThread::SetDirectory(const std::string& folder) {
  {
    std::lock_guard<std::mutex> lock(FolderLock);
    if (folder == Folder) return;
    Folder = folder;
  }
  SetEventHandle(Wake);
}

std::string TWatchThread::CurrentFolder() {
  std::lock_guard<std::mutex> lock(FolderLock);
  return Folder;
}

void TWatchThread::Execute(std::unique_ptr<TChangeNotification> first) {
  SetCurrentThreadLowest();
  while (!Terminated) {
    std::unique_ptr<TChangeNotification> n =
        first ? std::move(first) : TChangeNotification::Open(CurrentFolder(), Subtree, FilterBits);
    if (!n) {
      WaitForEvent(Wake, INFINITE);  // a new folder or the end wakes it
      continue;
    }
    WatchLoop(*n);
  }
}

void TWatchThread::WatchLoop(TChangeNotification& notification) {
  while (!Terminated) {
    const int32_t r = notification.Wait(Wake, INFINITE);
    if (r != WAIT_OBJECT_0 + 1) {
      // Woken (or the wait failed): let further wake signals settle, then open the
      // notification again, for the new folder.
      while (!Terminated && WaitForEvent(Wake, kWakeSettleMs) == WAIT_OBJECT_0) {
      }
      return;
    }
    // A change: wait until the folder has been quiet for a moment, then tell the window once.
    while (!Terminated && notification.Wait(kNoEvent, kChangeSettleMs) == WAIT_OBJECT_0 + 1) {
    }
    if (!Terminated) PostMessage(Wnd, WM_DIRECTORY_CHANGED, 0, 0);
  }
}

}  // namespace kw
