/*
 * Turns inotify's raw notices into a single answer: something the filter names has changed. Open
 * makes one inotify descriptor and Watches maps each watch on it to its folder's path, which
 * TakeNotices needs because a notice carries only the watch number and a bare name. Wait sleeps on
 * that descriptor together with the wake event, and lets TakeNotices drain the queue and extend
 * the watches before it decides whether to return.
 */
#include "platform/ChangeNotification.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace kw {

namespace {

constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

uint32_t InotifyMask(bool subtree, uint32_t filter) {
  uint32_t mask = IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF;
  if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME)) mask |= kNameEvents;
  // These bits are asked for even when the filter names no name changes, so Matches has to drop
  // the notices they bring.
  if (subtree) mask |= IN_CREATE | IN_MOVED_TO;  // to watch folders made later
  if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)) mask |= IN_ATTRIB;
  if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) mask |= IN_MODIFY;
  if (filter & FILE_NOTIFY_CHANGE_LAST_WRITE) mask |= IN_CLOSE_WRITE;
  return mask;
}

// Whether a notice is a change the filter names.
bool Matches(uint32_t mask, uint32_t filter) {
  if (mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) return true;  // be safe: report
  if (mask & kNameEvents) {
    // A folder made under a filter of 0x1 gives kind 0x2 and so no match here; a file made there
    // gives 0x1 and matches.
    const uint32_t kind = (mask & IN_ISDIR) ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME;
    if (filter & kind) return true;
  }
  if ((mask & IN_ATTRIB) && (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY))) return true;
  if ((mask & IN_MODIFY) && (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE))) return true;
  return (mask & IN_CLOSE_WRITE) && (filter & FILE_NOTIFY_CHANGE_LAST_WRITE);
}

}  // namespace

std::unique_ptr<TChangeNotification> TChangeNotification::Open(const std::string& folder, bool subtree,
                                                               uint32_t filter) {
  // Without IN_NONBLOCK the read loop in TakeNotices would block once the queue is empty instead
  // of ending.
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<TChangeNotification> n(new TChangeNotification(fd, subtree, filter));
  // The root is watched before the walk below, so a folder made directly in it meanwhile is found
  // by the walk or announced by a notice.
  const int root = inotify_add_watch(fd, folder.c_str(), InotifyMask(subtree, filter));
  if (root < 0) return nullptr;
  n->Watches[root] = folder;
  if (subtree) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) n->AddWatch(it->path().string());
    }
  }
  return n;
}

TChangeNotification::~TChangeNotification() { close(Fd); }

void TChangeNotification::AddWatch(const std::string& folder) {
  const int wd = inotify_add_watch(Fd, folder.c_str(), InotifyMask(Subtree, Filter) | IN_DONT_FOLLOW);
  if (wd >= 0) Watches[wd] = folder;
}

bool TChangeNotification::TakeNotices() {
  alignas(inotify_event) char buf[16384];
  bool changed = false;
  for (;;) {
    ssize_t n = read(Fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      // len counts the name with its padding: a 16-byte header with a len of 16 moves on by 32.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (Subtree && (e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len > 0) {
        auto w = Watches.find(e->wd);
        if (w != Watches.end()) {
          // A new folder and whatever was made inside it before its watch existed.
          const std::string path = w->second + "/" + e->name;
          AddWatch(path);
          std::error_code ec;
          for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
               !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const bool folder = it->is_directory(ec) && !it->is_symlink(ec);
            if (folder) AddWatch(it->path().string());
            // Made before its folder was watched: no notice of its own will come.
            if (Filter & (folder ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)) changed = true;
          }
        }
      }
      // IN_IGNORED is the last notice of a watch, so its path stays in the map until the earlier
      // ones are handled.
      if (e->mask & IN_IGNORED) Watches.erase(e->wd);
      if (Matches(e->mask, Filter)) changed = true;
    }
  }
  return changed;
}

int32_t TChangeNotification::Wait(TEventHandle wake, uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so notices that don't match can't prolong the wait; with INFINITE it is never
  // read.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    uint32_t left = INFINITE;
    if (timeoutMs != INFINITE) {
      // Rounded up, so 0.4 ms left waits 1 ms rather than timing out early with 0.
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      left = ms > 0 ? static_cast<uint32_t>(ms) : 0;
    }
    const int32_t r = WaitForEventOrDescriptor(wake, Fd, left);
    if (r != WAIT_OBJECT_0 + 1) return r;
    if (TakeNotices()) return WAIT_OBJECT_0 + 1;
    // Only notices the filter does not name: keep waiting.
  }
}

}  // namespace kw
