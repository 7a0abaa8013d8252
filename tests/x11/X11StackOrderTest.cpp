// The backend's question whether the server stacks the program's windows in an order already,
// asked about windows a reparenting window manager holds in frames: the frames, the root's
// children, decide.
#include <vector>

#include "x11/X11TestFixture.h"

// The backend's own state, and Xlib, last: their macros would clash with the headers above.
#include "platform/WinInternal.h"
#include "platform/X11Internal.h"

namespace kw {
namespace {

using X11StackOrder = test::TX11Fixture;

TEST_F(X11StackOrder, WindowsInFramesCountByTheirFramesPlaces) {
  ::Display* dpy = XOpenDisplay(Display.c_str());
  ASSERT_NE(dpy, nullptr);
  const Window root = DefaultRootWindow(dpy);
  auto window = [&](Window parent, int x) {
    const Window w = XCreateSimpleWindow(dpy, parent, x, 10, 50, 50, 0, 0, 0);
    XMapWindow(dpy, w);
    return w;
  };
  // Two frames as a window manager makes them, each holding a client; frame b is raised last,
  // so it is on top. A bare window c at the root is above both.
  const Window frameA = window(root, 10), frameB = window(root, 100);
  const Window a = window(frameA, 0), b = window(frameB, 0);
  const Window inner = window(a, 0);  // a client's own child, deeper still
  XRaiseWindow(dpy, frameB);
  const Window c = window(root, 200);
  XSync(dpy, False);
  struct TCase {
    const char* Name;
    std::vector<Window> Stack;  // top first
    bool InOrder;
  } cases[] = {
      {"clients in frames, top first", {b, a}, true},
      {"clients in frames, the wrong way", {a, b}, false},
      {"a bare window over a framed one", {c, b, a}, true},
      {"a framed window over a bare one", {b, c}, false},
      {"a client's child stands for its frame", {c, inner}, true},
      {"two windows of one frame", {inner, a}, true},
      {"a window that is gone", {c, Window(0x7FFFFFF0)}, false},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    bool inOrder = !t.InOrder;
    ASSERT_TRUE(x11::Backend()->RunAndWait([&] { inOrder = x11::Backend()->InServerOrder(t.Stack); }));
    EXPECT_EQ(inOrder, t.InOrder);
  }
  XDestroyWindow(dpy, c);
  XDestroyWindow(dpy, frameA);
  XDestroyWindow(dpy, frameB);
  XCloseDisplay(dpy);
}

}  // namespace
}  // namespace kw
