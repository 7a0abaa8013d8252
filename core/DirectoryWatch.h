// A component that tells its owner, on the GUI thread, that something changed in a folder
// (the browser refreshes its tree with it). A worker thread waits for the folder's change
// notices, lets a burst of them settle, and posts one message (WM_USER + 1) to a hidden
// window of the component, whose handler raises OnChange.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/EventHandle.h"
#include "platform/WinMessages.h"

namespace kw {

enum TNotifyFilter : uint32_t { nfFilename, nfDirname, nfAttrib, nfSize, nfLastWrite, nfSecurity };
// A set of TNotifyFilter members: bit i is member i.
using TNotifyFilters = uint32_t;
constexpr TNotifyFilters NotifyFilterSet(std::initializer_list<TNotifyFilter> members) {
  TNotifyFilters s = 0;
  for (TNotifyFilter m : members) s |= 1u << m;
  return s;
}
// The system's change-notification filter bits of a set.
uint32_t NotifyFilterBits(TNotifyFilters filters);

// The message the watch thread posts to the component's window.
constexpr uint32_t WM_DIRECTORY_CHANGED = WM_USER + 1;

// An invalid folder: "Invalid Directory: " and the folder.
class EDirectoryWatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TWatchThread;
class TChangeNotification;

class TDirectoryWatch {
 public:
  // Directory "/", filters {file name, folder name, last write}, no subtree, inactive. Made
  // on the GUI thread, whose message loop runs OnChange.
  TDirectoryWatch();
  ~TDirectoryWatch();
  TDirectoryWatch(const TDirectoryWatch&) = delete;
  TDirectoryWatch& operator=(const TDirectoryWatch&) = delete;

  const std::string& Directory() const { return FDirectory; }
  // Empty: the watch stops and the folder is emptied. Otherwise stored with a trailing "/";
  // a folder that does not exist raises EDirectoryWatchError. A running watch follows.
  void SetDirectory(const std::string& folder);
  TNotifyFilters NotifyFilters() const { return FNotifyFilters; }
  void SetNotifyFilters(TNotifyFilters filters);
  bool WatchSubDirs() const { return FWatchSubDirs; }
  void SetWatchSubDirs(bool on);
  bool Active() const { return Thread != nullptr; }
  // On: the folder must exist (else EDirectoryWatchError, and the watch stays off); the
  // thread starts. Off: the thread is told to end and waited for.
  void SetActive(bool on);

  std::function<void(TDirectoryWatch& sender)> OnChange;

  HWND WindowHandle() const { return Wnd; }
  // Watch threads started so far (a setting that changes nothing starts none).
  int32_t ThreadStarts() const { return Starts; }

 private:
  void Restart();

  std::string FDirectory = "/";
  TNotifyFilters FNotifyFilters = NotifyFilterSet({nfFilename, nfDirname, nfLastWrite});
  bool FWatchSubDirs = false;
  std::unique_ptr<TWatchThread> Thread;
  HWND Wnd = 0;
  int32_t Starts = 0;
};

// The worker of an active watch: runs at the lowest priority and never calls the component;
// it only posts WM_DIRECTORY_CHANGED to the window.
class TWatchThread {
 public:
  TWatchThread(HWND wnd, uint32_t filterBits, bool subtree, const std::string& folder);
  // Requests the end, wakes the thread and waits for it.
  ~TWatchThread();
  TWatchThread(const TWatchThread&) = delete;
  TWatchThread& operator=(const TWatchThread&) = delete;

  // A new folder for the running thread (nothing when it is the one it watches).
  void SetDirectory(const std::string& folder);

 private:
  void Execute(std::unique_ptr<TChangeNotification> first);
  // Watches one opened folder until woken or terminated.
  void WatchLoop(TChangeNotification& notification);
  std::string CurrentFolder();

  HWND Wnd;
  TEventHandle Wake;
  uint32_t FilterBits;
  bool Subtree;
  std::mutex FolderLock;
  std::string Folder;  // under FolderLock
  std::atomic<bool> Terminated{false};
  std::thread Worker;
};

}  // namespace kw
