// The X11 tests' own drag source of files, a client with a connection of its own as a file
// manager is: it drags a uri-list to the top-level window at a screen point offering one
// action, serves the list when asked, drops at the first status and waits for the finish.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Geometry.h"

namespace kw::test {

// The topmost mapped top-level window containing the point (0: none).
Window FindWindowAt(::Display* dpy, int x, int y);
// Tells the requestor of a selection that its answer is in property (None: refused).
void SendSelectionNotify(::Display* dpy, const XSelectionRequestEvent& r, Atom property);

class TXdndSource {
 public:
  // list: the uri-list as sent; action: "XdndActionCopy", "XdndActionMove" or "XdndActionLink".
  TXdndSource(const std::string& display, TPoint at, const std::string& list, const std::string& action);
  ~TXdndSource();
  // The drag has ended (finished, or given up after four seconds).
  bool Ended() const { return fEnded; }
  std::atomic<bool> Accepted{false}, Finished{false}, FinishedOk{false};
  // The actions the target answered in its status and its finish (names; empty: none).
  std::string StatusAction, FinishedAction;

 private:
  std::atomic<bool> fEnded{false};
  std::thread fThread;
};

// The uri-list of whole paths.
std::string UriListOf(const std::vector<std::string>& files);

}  // namespace kw::test
