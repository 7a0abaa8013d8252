// Change notifications for a folder over inotify: the stand-in for the system's folder
// change notices. A notification watches one folder, or with the subtree flag every folder
// below it as well (folders made later included), for the kinds of change its filter names;
// a thread waits for the next change together with an event that wakes it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/EventHandle.h"

namespace kw {

// Filter bits, as the system numbers them.
enum : uint32_t {
  FILE_NOTIFY_CHANGE_FILE_NAME = 0x1,    // files made, removed, renamed
  FILE_NOTIFY_CHANGE_DIR_NAME = 0x2,     // folders made, removed, renamed
  FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x4,
  FILE_NOTIFY_CHANGE_SIZE = 0x8,
  FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10,
  FILE_NOTIFY_CHANGE_SECURITY = 0x100,   // permissions and ownership
};

class TChangeNotification {
 public:
  // A notification for folder (with or without a trailing "/"); null when the folder cannot
  // be watched.
  static std::unique_ptr<TChangeNotification> Open(const std::string& folder, bool subtree, uint32_t filter);
  ~TChangeNotification();
  TChangeNotification(const TChangeNotification&) = delete;
  TChangeNotification& operator=(const TChangeNotification&) = delete;

  // Waits for a change the filter names (taking every change notice waiting) or for the
  // wake event (kNoEvent: none), at most timeoutMs (INFINITE: no limit). WAIT_OBJECT_0 for
  // the event (its signal taken), WAIT_OBJECT_0 + 1 for a change, WAIT_TIMEOUT or WAIT_FAILED.
  int32_t Wait(TEventHandle wake, uint32_t timeoutMs);

 private:
  TChangeNotification(int fd, bool subtree, uint32_t filter) : Fd(fd), Subtree(subtree), Filter(filter) {}
  // Watches a folder, and with the subtree flag the folders below it.
  void AddWatch(const std::string& folder);
  // Reads the notices waiting; true when one of them is a change the filter names.
  bool TakeNotices();

  int Fd;
  bool Subtree;
  uint32_t Filter;
  std::map<int, std::string> Watches;  // watch descriptor -> folder
};

}  // namespace kw
