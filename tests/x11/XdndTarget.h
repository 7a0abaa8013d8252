// The X11 tests' own drop target of files, a client with a connection of its own as a file
// manager is: an override-redirect window aware of the drag protocol (version 5) that takes a
// uri-list as a copy, reads it from the source at the drop and answers the finish.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Geometry.h"

namespace kw::test {

class TXdndTarget {
 public:
  TXdndTarget(const std::string& display, const TRect& bounds);
  ~TXdndTarget();
  // The window is shown and listens.
  bool Ready() const { return fReady; }
  // A drag began somewhere: the drag selection has another holder than when this started.
  bool DragBegan() const { return fBegan; }
  std::atomic<bool> Entered{false}, Positioned{false}, Dropped{false}, Finished{false};
  // The uri-list read at the drop, and the action the source offered at its last position.
  std::string List() const;
  std::string OfferedAction() const;

 private:
  std::atomic<bool> fReady{false}, fBegan{false}, fStop{false};
  mutable std::mutex fLock;
  std::string fList, fOffered;
  std::thread fThread;
};

}  // namespace kw::test
