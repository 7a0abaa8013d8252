// The window layer on a real X display (the test command's Xvfb, 1600 x 900 at 144 dpi):
// pixels on the screen, input from xdotool, the pointer in an infinite drag, the screen's
// density, the clipboard against xclip, click-through windows, client messages and made-up
// input from another client, and pointer devices coming and going.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gui/base/InfiniteDrag.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/GraphicControl.h"
#include "gui/vcl/Screen.h"
#include "platform/Clipboard.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinScreen.h"
#include "platform/X11Backend.h"
#include "x11/X11TestFixture.h"
#include "x11/XdndSource.h"

// Xlib last: its macros (KeyPress, None) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace kw {
namespace {

using test::TX11Fixture;

// A form that remembers every message number it is given.
class TLogForm : public TForm {
 public:
  using TForm::TForm;
  // Numbers in order of arrival, file drops included. Tests that send events from another client
  // clear it just before pumping, so that messages from showing the form don't count.
  std::vector<uint32_t> Messages;
  int32_t Clicks = 0;
  std::vector<std::string> Dropped;
  // One entry per wheel message, as a signed amount: 120 for a notch up, -120 for a notch down.
  std::vector<int32_t> Wheel;
  // Runs inside the handling of a drop, as a question asked about the files would.
  std::function<void()> DuringDrop;
  // DropDepth is the number of drop messages being handled right now, and DeepestDrop its highest
  // value so far. A highest value of 1 means that no drop was delivered while another was still
  // being handled.
  int32_t DropDepth = 0, DeepestDrop = 0;
  void Dispatch(TMessage& m) override {
    Messages.push_back(m.Msg);
    // The wheel amount sits in the high 16 bits of WParam and is signed, hence the two casts:
    // 0xFF88 there becomes -120 and not 65416.
    if (m.Msg == WM_MOUSEWHEEL) Wheel.push_back(int16_t(uint16_t(m.WParam >> 16)));
    // Drops are handled here in full and don't go on to TForm, whereas other messages are only
    // logged and passed on.
    if (m.Msg == WM_DROPFILES) {
      const HDROP drop = HDROP(m.WParam);
      // An index of 0xFFFFFFFF asks for the number of files instead of a name.
      for (uint32_t i = 0; i < DragQueryFile(drop, 0xFFFFFFFF, nullptr); ++i) {
        std::string name;
        DragQueryFile(drop, i, &name);
        Dropped.push_back(name);
      }
      // The names have been copied into Dropped by now, so the handle can be given up before
      // DuringDrop runs.
      DragFinish(drop);
      DeepestDrop = std::max(DeepestDrop, ++DropDepth);
      // The exchange empties the member before the call. A drop delivered from inside the callback
      // would therefore not start it a second time, and the function being run stays alive as a
      // temporary until it returns.
      if (DuringDrop) std::exchange(DuringDrop, nullptr)();
      --DropDepth;
      m.Result = 1;
      return;
    }
    TForm::Dispatch(m);
  }

 protected:
  void Click() override { ++Clicks; }
};

// Logs each press in its own client coordinates. With Dragging set it also drives a whole infinite
// drag: the press begins the mouse lock, moves update its delta and the release ends it.
class TMouseProbe : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  std::vector<TPoint> Downs;
  bool Dragging = false;

 protected:
  void MouseDown(TMouseButton, TShiftState shift, int32_t x, int32_t y) override {
    Downs.push_back({x, y});
    // The lock takes a window handle, which comes from the parent because this control has no
    // window, and a starting point in screen coordinates, hence ClientToScreen.
    if (Dragging) BeginMouseLock(Parent()->Handle(), ClientToScreen({x, y}), shift);
  }
  void MouseMove(TShiftState, int32_t, int32_t) override {
    // MouseLockOrigin.X equals kMouseLockInactive while no lock is held, so moves before the press
    // do nothing.
    if (Dragging && MouseLockOrigin.X != kMouseLockInactive) UpdateMouseLockDelta();
  }
  void MouseUp(TMouseButton, TShiftState, int32_t, int32_t) override {
    if (Dragging) EndMouseLock();
  }
};

// A windowless control that logs the pointer coming and going.
class THoverProbe : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  std::vector<std::string> Edges;

 protected:
  void DoMouseEnter() override { Edges.push_back("enter"); }
  void DoMouseLeave() override { Edges.push_back("leave"); }
};

// Derives from TCustomControl, unlike the mouse probes, because it has to take the keyboard focus.
// It logs key messages before the base class handles them.
class TKeyProbe : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Pairs of message number and WParam: the key code for WM_KEYDOWN, the character for WM_CHAR.
  std::vector<std::pair<uint32_t, uintptr_t>> Keys;
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_KEYDOWN || m.Msg == WM_CHAR) Keys.push_back({m.Msg, m.WParam});
    TCustomControl::Dispatch(m);
  }
};

using X11Backend = TX11Fixture;

// The form's right and bottom edges are exclusive: with {100, 100, 300, 250} the last red pixel is
// 299, 249. The test samples the corners and the middle, then one pixel beyond each side, so a
// window that is shifted or resized by one pixel fails.
TEST_F(X11Backend, AFormsRedClientHasExactPixelsInARootScreenshot) {
  if (!HasTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ShowForm({100, 100, 300, 250}, clRed);
  PumpFor(100);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(RootScreenshot("red-form", w, h, rgb));
  ASSERT_EQ(w, 1600);
  ASSERT_EQ(h, 900);
  auto at = [&](int x, int y) {
    // Three bytes per pixel, rows from the top without padding: pixel 100, 100 of a 1600 wide
    // picture starts at (100 * 1600 + 100) * 3 = 480300.
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  for (auto [x, y] : {std::pair{100, 100}, {299, 100}, {100, 249}, {299, 249}, {200, 175}})
    EXPECT_EQ(at(x, y), 0xFF0000u) << x << "," << y;
  for (auto [x, y] : {std::pair{99, 100}, {100, 99}, {300, 200}, {200, 250}})
    EXPECT_NE(at(x, y), 0xFF0000u) << x << "," << y;
}

// The two probes lie apart in the form, so the click at 150, 150 hits only the first one. The keys
// go to the second, which gets the focus by call and not by click.
TEST_F(X11Backend, AClickReachesItsControlAndTypingGivesKeyDownAndChar) {
  TForm* form = ShowForm({100, 100, 400, 300}, clBlue);
  auto* probe = new TMouseProbe(form);
  probe->SetBounds(0, 0, 100, 100);
  probe->SetParent(form);
  auto* keys = new TKeyProbe(form);
  keys->SetBounds(150, 0, 100, 100);
  keys->SetParent(form);
  PumpFor(50);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "150", "150", "click", "1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return !probe->Downs.empty(); }));
  // Screen point 150, 150 less the form's corner at 100, 100; the probe sits at the form's origin.
  EXPECT_EQ(probe->Downs.front(), (TPoint{50, 50}));
  keys->SetFocus();
  PumpFor(50);
  ASSERT_EQ(Tool({"xdotool", "type", "a"}).ExitCode, 0);
  // Both messages must be in before Keys[0] and Keys[1] are read.
  ASSERT_TRUE(PumpUntil([&] { return keys->Keys.size() >= 2; }));
  // The key down carries the key's code, which is the capital letter even without Shift. The
  // character message carries the lower-case letter that was typed.
  EXPECT_EQ(keys->Keys[0], (std::pair<uint32_t, uintptr_t>{WM_KEYDOWN, 'A'}));
  EXPECT_EQ(keys->Keys[1], (std::pair<uint32_t, uintptr_t>{WM_CHAR, 'a'}));
}

// Runs the application's own loop (messages, then its idle, where it looks for the control
// under the mouse) until pred holds; a window timer keeps the loop from sleeping for long.
bool RunLoopUntil(HWND wnd, const std::function<bool()>& pred, int timeoutMs = 3000) {
  // Both pred and the deadline are looked at only between two calls of HandleMessage. If the loop
  // slept with no message coming, the timeout could not end it either.
  SetTimer(wnd, 77, 10, nullptr);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred() && std::chrono::steady_clock::now() < end) Application->HandleMessage();
  KillTimer(wnd, 77);
  // Asked once more, so that a condition which came true during the last pass counts even when the
  // time is up.
  return pred();
}

// The cover spans 400 to 499 across and 100 to 399 down, the rightmost quarter of the form. Of the
// two targets, 700, 700 lies outside both windows, while 450, 200 lies within the form's bounds
// but under the cover, so a check of the form's rectangle alone would miss that the pointer has
// left.
TEST_F(X11Backend, ThePointerLeavingForTheDesktopOrAnotherProgramLeavesTheControl) {
  // An override-redirect window of another client, above the right part of the form.
  ::Display* other = XOpenDisplay(Display.c_str());
  ASSERT_NE(other, nullptr);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0x00FFFF;
  const Window cover = XCreateWindow(other, DefaultRootWindow(other), 400, 100, 100, 300, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  struct TCase {
    const char* Where;
    TPoint To;
  };
  for (const TCase& c : {TCase{"the bare desktop", {700, 700}}, TCase{"another program's window", {450, 200}}}) {
    SCOPED_TRACE(c.Where);
    TForm* form = ShowForm({100, 100, 500, 400}, clBlue);
    auto* probe = new THoverProbe(form);
    probe->SetBounds(0, 0, 100, 100);
    probe->SetParent(form);
    PumpFor(50);
    // Mapped after the form is shown in each round, so that the cover ends up above the new form.
    XMapRaised(other, cover);
    // xdotool uses a connection of its own. The sync makes sure that the server has mapped the
    // cover before the pointer moves.
    XSync(other, False);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "150", "150"}).ExitCode, 0);
    ASSERT_TRUE(RunLoopUntil(form->Handle(), [&] { return Application->MouseControl() == probe; }));
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(c.To.X), std::to_string(c.To.Y)}).ExitCode, 0);
    EXPECT_TRUE(RunLoopUntil(form->Handle(), [&] { return Application->MouseControl() == nullptr; }))
        << "the application still reports a control under the mouse";
    // Exactly one of each: a repeated enter or leave would also fail here.
    EXPECT_EQ(probe->Edges, (std::vector<std::string>{"enter", "leave"}));
    XUnmapWindow(other, cover);
    XSync(other, False);
    delete form;
    // Emptied right after the delete, so that the fixture's list keeps no pointer to a form that
    // is gone.
    Forms.clear();
    PumpFor(50);
  }
  XDestroyWindow(other, cover);
  XCloseDisplay(other);
}

// Button down, move and button up are separate xdotool calls, with a wait after each for its
// effect. The drag is thus held open while the pointer's position is checked.
TEST_F(X11Backend, InAnInfiniteDragTheRealPointerWrapsAndReturns) {
  TForm* form = ShowForm({100, 100, 400, 300}, clGreen);
  auto* probe = new TMouseProbe(form);
  probe->SetBounds(0, 0, 300, 200);
  probe->SetParent(form);
  probe->Dragging = true;
  PumpFor(50);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "150", "150", "mousedown", "1"}).ExitCode, 0);
  // The probe ignores moves while no lock is held, so the jump to the left edge may only follow
  // once the press has been handled.
  ASSERT_TRUE(PumpUntil([&] { return MouseLockOrigin.X != kMouseLockInactive; }));
  // Past the left bound (the monitor less 32 pixels): the pointer is put back near the right.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "10", "150"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return PointerLocation().X > 1000; }));
  // The bounds lie 32 pixels inside each side of the 1600 pixel monitor, so one wrap is 1600 - 64
  // = 1536 pixels. From 10, which is left of 32, the pointer lands on 1546, still inside the right
  // bound of 1568.
  EXPECT_EQ(PointerLocation(), (TPoint{10 + 1536, 150}));
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return MouseLockOrigin.X == kMouseLockInactive; }));
  EXPECT_TRUE(PumpUntil([&] { return PointerLocation() == TPoint{150, 150}; })) << "back where the drag began";
}

// The expected values are those of the display the test command starts. A change to its size or
// density has to be made here too, and in the tests that compute with a width of 1600.
TEST_F(X11Backend, TheScreenReadsTheDisplaysSizeAndDensity) {
  EXPECT_EQ(GetScreenDensity(), 144);
  EXPECT_EQ(Screen->PixelsPerInch(), 144);
  ASSERT_GE(Screen->MonitorCount(), 1);
  TMonitor* m = Screen->PrimaryMonitor();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->BoundsRect, (TRect{0, 0, 1600, 900}));
  EXPECT_EQ(m->WorkareaRect, m->BoundsRect) << "no window manager: the whole monitor";
  EXPECT_EQ(m->PixelsPerInch, 144);
  EXPECT_GT(GetMonitorRefreshRate(m->Handle), 0);
  EXPECT_GT(Screen->Fonts().Count(), 0) << "fontconfig's families";
}

TEST_F(X11Backend, ClipboardTextAndFilesRoundTripWithXclip) {
  // xclip stays behind to serve what it was given until another program takes the clipboard.
  Tool({"xclip", "-selection", "clipboard", "-i"}, "from xclip \xC3\xBC", false);
  PumpFor(100);
  const auto text = GetClipboardText();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "from xclip \xC3\xBC");

  ASSERT_TRUE(SetClipboardText("from the engine \xE2\x9C\x93"));
  // Xlib buffers requests. The claim to the clipboard must have reached the server before xclip, a
  // separate client, asks for the contents.
  FlushWinBackend();
  EXPECT_EQ(Tool({"xclip", "-selection", "clipboard", "-o"}).Out, "from the engine \xE2\x9C\x93");
  EXPECT_EQ(GetClipboardText(), std::optional<std::string>("from the engine \xE2\x9C\x93"));

  ASSERT_TRUE(SetClipboardFiles({"/tmp/a b.wav", "/tmp/n\xC3\xA4me.kwp"}));
  FlushWinBackend();
  // File paths go out as percent-encoded UTF-8, one URI per line with CRLF after each: the space
  // becomes %20 and the two bytes of the umlaut become %C3%A4.
  EXPECT_EQ(Tool({"xclip", "-selection", "clipboard", "-o", "-t", "text/uri-list"}).Out,
            "file:///tmp/a%20b.wav\r\nfile:///tmp/n%C3%A4me.kwp\r\n");

  Tool({"xclip", "-selection", "clipboard", "-i", "-t", "text/uri-list"},
       "file:///tmp/x%20y.wav\r\nhttp://example.com/z.wav\r\n", false);
  PumpFor(100);
  // On the way in, the escapes are decoded and the http line is dropped, because it names no local
  // file.
  EXPECT_EQ(GetClipboardFiles(), (std::optional<std::vector<std::string>>{{"/tmp/x y.wav"}}));
}

// Malformed UTF-8 crossing the selection, either way, reads as one replacement character
// (or, as Latin-1, one "?") per bad byte: an overlong "/" never becomes a slash.
TEST_F(X11Backend, MalformedClipboardTextReadsAsReplacementCharacters) {
  // The literal is split because a hex escape takes every hex digit that follows: "\xAFb" would be
  // read as a single escape. The bad bytes are an overlong slash (2), a code point above U+10FFFF
  // (4) and a lone continuation byte (1).
  const std::string bad = "a\xC0\xAF" "b\xF4\x90\x80\x80" "c\x80";
  // U+FFFD in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  Tool({"xclip", "-selection", "clipboard", "-i", "-t", "UTF8_STRING"}, bad, false);
  PumpFor(100);
  // Two, four and one replacement characters, matching the bad bytes one for one, with the good
  // letters kept between them.
  EXPECT_EQ(GetClipboardText(), std::optional<std::string>("a" + r + r + "b" + r + r + r + r + "c" + r));

  ASSERT_TRUE(SetClipboardText(bad + "\xC3\xA9"));
  FlushWinBackend();
  // The STRING target is Latin-1. The valid two-byte e acute added at the end arrives as the
  // single byte E9, which shows that good text after bad bytes survives.
  EXPECT_EQ(Tool({"xclip", "-selection", "clipboard", "-o", "-t", "STRING"}).Out, "a??b????c?\xE9");
}

// Each round offers a single data type, so a yes for text and a yes for files exclude each other.
// Both text formats have to be answered from UTF8_STRING alone.
TEST_F(X11Backend, WhetherTheClipboardHasAFormatIsAskedOfXclipsListOfTargets) {
  struct TCase {
    const char* Type;  // what xclip offers
    const char* Data;
    bool Text, Files;
  };
  const TClipboardFormat own = RegisterClipboardFormat("KwTestOwnFormat");
  for (const TCase& c : {TCase{"UTF8_STRING", "some words", true, false},
                         TCase{"text/uri-list", "file:///tmp/x%20y.wav\r\n", false, true}}) {
    SCOPED_TRACE(c.Type);
    Tool({"xclip", "-selection", "clipboard", "-i", "-t", c.Type}, c.Data, false);
    PumpFor(100);
    EXPECT_EQ(ClipboardHasFormat(CF_TEXT), c.Text);
    EXPECT_EQ(ClipboardHasFormat(CF_UNICODETEXT), c.Text);
    EXPECT_EQ(ClipboardHasFormat(CF_HDROP), c.Files);
    EXPECT_FALSE(ClipboardHasFormat(own)) << "a format of the program's own";
    // xclip still serves its data after being asked.
    if (c.Text) EXPECT_EQ(GetClipboardText(), std::optional<std::string>(c.Data));
    else EXPECT_EQ(GetClipboardFiles(), (std::optional<std::vector<std::string>>{{"/tmp/x y.wav"}}));
  }
}

using test::SendSelectionNotify;

// The holder logs each target asked of it, so the log shows whether a question about formats also
// fetched the contents.
TEST_F(X11Backend, WhetherTheClipboardHasAFormatTakesNoDataFromItsHolder) {
  // A holder of the test's own that logs every target it is asked for.
  ::Display* dpy = XOpenDisplay(Display.c_str());
  ASSERT_NE(dpy, nullptr);
  const Window holder = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  const Atom targets = XInternAtom(dpy, "TARGETS", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  XSetSelectionOwner(dpy, clipboard, holder, CurrentTime);
  XSync(dpy, False);
  ASSERT_EQ(XGetSelectionOwner(dpy, clipboard), holder);
  std::atomic<bool> stop{false};
  std::vector<std::string> asked;
  // The holder answers from a thread because the questions below wait for its reply on the test's
  // own thread. While it runs, only this thread touches dpy and asked; the test uses them again
  // after the join.
  std::thread serve([&] {
    // One megabyte of text, handed out only if somebody asks for the data itself. When the test
    // passes it is not sent at all.
    const std::string block(1 << 20, 'x');
    while (!stop) {
      while (XPending(dpy) > 0) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        char* name = XGetAtomName(dpy, r.target);
        asked.push_back(name ? name : "");
        if (name) XFree(name);
        Atom answer = r.property;
        if (r.target == targets) {
          // Xlib takes properties of format 32 as an array of long, even where a long has 64 bits.
          // An array of 32-bit integers would be misread.
          const long list[2] = {long(targets), long(utf8)};
          XChangeProperty(dpy, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(list), 2);
        } else if (r.target == utf8) {
          XChangeProperty(dpy, r.requestor, r.property, utf8, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(block.data()), int(block.size()));
        } else {
          // A property of None in the reply tells the requestor that this target is refused.
          answer = None;
        }
        // Sent after the property has been written, since the requestor reads the property once
        // the notification arrives.
        SendSelectionNotify(dpy, r, answer);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const bool text = ClipboardHasFormat(CF_TEXT);
  const bool files = ClipboardHasFormat(CF_HDROP);
  stop = true;
  serve.join();
  XDestroyWindow(dpy, holder);
  XCloseDisplay(dpy);
  EXPECT_TRUE(text);
  EXPECT_FALSE(files);
  // One request for the list of targets per question, and none for UTF8_STRING, although the text
  // question was answered with yes.
  EXPECT_EQ(asked, (std::vector<std::string>{"TARGETS", "TARGETS"}));
}

// The upper window covers 250 to 349 both ways and lies wholly over the lower one, so 300, 300 is
// inside both.
TEST_F(X11Backend, AClickOnAClickThroughWindowReachesTheOneBelow) {
  auto* below = Adopt(new TLogForm(nullptr));
  below->SetBorderStyle(TFormBorderStyle::bsNone);
  below->SetBounds(200, 200, 300, 200);
  below->SetColor(clBlue);
  below->Show();
  auto* above = Adopt(new TLogForm(nullptr));
  above->SetBorderStyle(TFormBorderStyle::bsNone);
  above->SetBounds(250, 250, 100, 100);
  above->SetColor(clRed);
  above->SetAlphaBlend(true);
  above->SetAlphaBlendValue(128);
  above->Show();
  PumpFor(50);
  // The new flag is added to the style already there, so the bits that are set stay set. It
  // happens after Show, which tests the change on a window that is already on the screen.
  SetWindowLongPtr(above->Handle(), GWL_EXSTYLE, GetWindowLongPtr(above->Handle(), GWL_EXSTYLE) | WS_EX_TRANSPARENT);
  PumpFor(50);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "300", "300", "click", "1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return below->Clicks > 0; }));
  EXPECT_EQ(above->Clicks, 0);
  // The X server itself sends the pointer to the window below.
  ::Display* dpy = XOpenDisplay(Display.c_str());
  ASSERT_NE(dpy, nullptr);
  Window rootReturn = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(dpy, DefaultRootWindow(dpy), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
  XWindowAttributes attrs{};
  // With no child under the pointer the window is 0, and asking for its attributes would raise an
  // X error.
  ASSERT_NE(child, Window(0));
  XGetWindowAttributes(dpy, child, &attrs);
  // The size tells the windows apart: 300 x 200 is the lower one, the upper one is 100 x 100.
  EXPECT_EQ(attrs.width, 300);
  EXPECT_EQ(attrs.height, 200);
  XCloseDisplay(dpy);
}

// Another client: a connection of this test's own.
using test::FindWindowAt;

TEST_F(X11Backend, AClientMessage36860FromAnotherClientChangesNothing) {
  auto* form = Adopt(new TLogForm(nullptr));
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetBounds(600, 300, 200, 100);
  form->SetColor(clYellow);
  form->Show();
  PumpFor(100);
  ::Display* dpy = XOpenDisplay(Display.c_str());
  ASSERT_NE(dpy, nullptr);
  const Window target = FindWindowAt(dpy, 650, 350);
  ASSERT_NE(target, Window(0));
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  // The number is tried as the message type itself, and as the data of two named types. With
  // WM_PROTOCOLS the data does not name WM_DELETE_WINDOW, so it must not close the form.
  for (Atom type : {Atom(36860), XInternAtom(dpy, "KW_GUI_TICK", False), protocols}) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 36860;
    e.xclient.data.l[1] = 36860;
    XSendEvent(dpy, target, False, NoEventMask, &e);
  }
  XSync(dpy, False);
  XCloseDisplay(dpy);
  // The sent events are in the server's hands after the sync but are handled only by the pump
  // below. Clearing here drops the messages from showing the form and none that matter.
  form->Messages.clear();
  PumpFor(200);
  EXPECT_EQ(std::count(form->Messages.begin(), form->Messages.end(), 36860u), 0);
  EXPECT_EQ(std::count(form->Messages.begin(), form->Messages.end(), WM_CLOSE), 0);
  EXPECT_TRUE(form->Visible());
}

TEST_F(X11Backend, WheelButtonsAndTheCloseProtocolBecomeMessages) {
  auto* form = Adopt(new TLogForm(nullptr));
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetBounds(900, 500, 200, 100);
  form->SetColor(clYellow);
  form->Show();
  form->SetFocus();
  PumpFor(100);
  // X reports the wheel as button clicks: 4 is a notch up and 5 a notch down.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "950", "550", "click", "4", "click", "5"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return form->Wheel.size() >= 2; }));
  EXPECT_EQ(form->Wheel, (std::vector<int32_t>{120, -120}));

  // What a window manager sends when the user closes the window.
  ::Display* dpy = XOpenDisplay(Display.c_str());
  ASSERT_NE(dpy, nullptr);
  const Window target = FindWindowAt(dpy, 950, 550);
  ASSERT_NE(target, Window(0));
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = target;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  // The close request is a WM_PROTOCOLS message whose first data word is the WM_DELETE_WINDOW
  // atom; the second is a timestamp.
  e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, target, False, NoEventMask, &e);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  EXPECT_TRUE(PumpUntil([&] { return !form->Visible(); }));
  EXPECT_EQ(std::count(form->Messages.begin(), form->Messages.end(), WM_CLOSE), 1);
}

// Events from XSendEvent arrive marked with send_event, unlike those xdotool makes through the
// XTEST extension, which the other tests expect to work.
TEST_F(X11Backend, InputMadeUpByAnotherClientIsIgnored) {
  auto* form = Adopt(new TLogForm(nullptr));
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetBounds(900, 300, 200, 100);
  form->SetColor(clYellow);
  form->Show();
  form->SetFocus();
  PumpFor(100);
  ::Display* dpy = XOpenDisplay(Display.c_str());
  ASSERT_NE(dpy, nullptr);
  const Window target = FindWindowAt(dpy, 950, 350);
  ASSERT_NE(target, Window(0));
  for (int type : {ButtonPress, ButtonRelease, KeyPress, KeyRelease}) {
    XEvent e{};
    e.type = type;
    if (type == ButtonPress || type == ButtonRelease) {
      e.xbutton.window = target;
      e.xbutton.root = DefaultRootWindow(dpy);
      e.xbutton.x = 50;
      e.xbutton.y = 50;
      e.xbutton.x_root = 950;
      e.xbutton.y_root = 350;
      e.xbutton.button = Button1;
      e.xbutton.same_screen = True;
    } else {
      e.xkey.window = target;
      e.xkey.root = DefaultRootWindow(dpy);
      e.xkey.keycode = XKeysymToKeycode(dpy, XStringToKeysym("a"));
      e.xkey.same_screen = True;
    }
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever that client has selected.
    XSendEvent(dpy, target, True, NoEventMask, &e);
  }
  XSync(dpy, False);
  XCloseDisplay(dpy);
  form->Messages.clear();
  PumpFor(200);
  for (uint32_t m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CHAR})
    EXPECT_EQ(std::count(form->Messages.begin(), form->Messages.end(), m), 0) << m;
  EXPECT_EQ(form->Clicks, 0);
}

TEST_F(X11Backend, FilesDroppedByAnotherProgramArriveAsFullPaths) {
  auto* form = Adopt(new TLogForm(nullptr));
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetBounds(100, 500, 300, 200);
  form->SetColor(clWhite);
  form->Show();
  PumpFor(50);
  DragAcceptFiles(form->Handle(), true);
  // 5 + 30 * 24 + 14 = 739 characters, far beyond the 260 of Windows' MAX_PATH, so a name cut to a
  // fixed buffer would show.
  std::string longName = "/tmp/";
  for (int i = 0; i < 30; ++i) longName += "folder with a long name/";
  longName += "the sample.wav";
  std::string encoded = "file://";
  // Spaces are the only characters in this name that need escaping.
  for (char c : longName) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
  const std::string list = encoded + "\r\nhttps://example.com/skip.wav\r\n";
  bool accepted = false, finished = false;

  bool dropped = false;
  {
    test::TXdndSource source(Display, {200, 600}, list, "XdndActionCopy");
    dropped = PumpUntil([&] { return !form->Dropped.empty(); }, 4000);
    // The form has its files before the source has heard the outcome. Accepted and Finished are
    // read only after this wait, and copied because the source ends with the block.
    PumpUntil([&] { return source.Ended(); }, 4000);
    accepted = source.Accepted;
    finished = source.Finished;
  }
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(finished);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(form->Dropped, (std::vector<std::string>{longName})) << "whole, decoded, the web address left out";
}

// A drop whose handling waits on the user (a question in a loop of its own) while another
// program drags more files in: the second drag is refused and never lands inside the first.
TEST_F(X11Backend, ADragArrivingWhileADropIsBeingHandledIsRefused) {
  auto* form = Adopt(new TLogForm(nullptr));
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetBounds(100, 500, 300, 200);
  form->SetColor(clWhite);
  form->Show();
  PumpFor(50);
  DragAcceptFiles(form->Handle(), true);
  // Each flag starts as the opposite of what is expected below, so the test also fails if
  // DuringDrop never runs.
  bool secondAccepted = true, secondFinished = false, secondOk = true;
  // Runs inside the form's handling of the first drop. Its PumpUntil is the nested message loop
  // through which a second drop could get in.
  form->DuringDrop = [&] {
    test::TXdndSource second(Display, {220, 620}, "file:///tmp/second.wav\r\n", "XdndActionCopy");
    PumpUntil([&] { return second.Ended(); }, 8000);
    secondAccepted = second.Accepted;
    secondFinished = second.Finished;
    secondOk = second.FinishedOk;
  };
  bool firstOk = false;
  {
    test::TXdndSource first(Display, {200, 600}, "file:///tmp/first.wav\r\n", "XdndActionCopy");
    // The first source can end only after the nested wait, which may take up to 8000 ms, so this
    // limit has to be the longer one.
    ASSERT_TRUE(PumpUntil([&] { return first.Ended(); }, 12000));
    firstOk = first.FinishedOk;
  }
  EXPECT_TRUE(firstOk) << "the first drop is answered as taken once its handling ends";
  EXPECT_FALSE(secondAccepted);
  EXPECT_TRUE(secondFinished) << "the second source hears at once that nothing was taken";
  EXPECT_FALSE(secondOk);
  EXPECT_EQ(form->DeepestDrop, 1);
  EXPECT_EQ(form->Dropped, (std::vector<std::string>{"/tmp/first.wav"}));
}

// Xvfb cannot plug in a pen; a master pointer made and removed by another client changes the
// device hierarchy as well (its test devices come and go). The backend searches the devices
// for pens again at each change (which changes do is tested on the decision alone), and the
// mouse still clicks after it.
TEST_F(X11Backend, AfterChangesOfThePointerDevicesTheMouseStillClicks) {
  TForm* form = ShowForm({100, 100, 400, 300}, clBlue);
  auto* probe = new TMouseProbe(form);
  probe->SetBounds(0, 0, 100, 100);
  probe->SetParent(form);
  PumpFor(50);
  ::Display* other = XOpenDisplay(Display.c_str());
  ASSERT_NE(other, nullptr);
  // The version is passed in as what this client supports and comes back as what the server
  // offers. XInput2 wants this exchange before its other requests.
  int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
  if (!XQueryExtension(other, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(other, &major, &minor) != Success) {
    // Closed by hand, because the clean-up object below does not exist yet.
    XCloseDisplay(other);
    GTEST_SKIP() << "the display has no XInput2";
  }
  const char* kName = "kwtest";
  // The master pointer's id, 0 while there is none.
  const auto masterId = [&] {
    int count = 0, id = 0;
    // The server makes a pointer and a keyboard for each new master and adds " pointer" or "
    // keyboard" to the given name, so the search is for "kwtest pointer".
    XIDeviceInfo* devices = XIQueryDevice(other, XIAllMasterDevices, &count);
    for (int i = 0; i < count; ++i)
      if (devices[i].use == XIMasterPointer && std::string(devices[i].name) == std::string(kName) + " pointer")
        id = devices[i].deviceid;
    XIFreeDeviceInfo(devices);
    return id;
  };
  const auto removeMaster = [&](int id) {
    XIRemoveMasterInfo remove{};
    remove.type = XIRemoveMaster;
    remove.deviceid = id;
    remove.return_mode = XIFloating;
    XIChangeHierarchy(other, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
    XSync(other, False);
  };
  // The master goes also when a step fails.
  struct TCleanUp {
    // Made before the cases, so it runs on every way out after this point. It removes the master
    // if one is left, and only then closes the connection that needs.
    std::function<void()> Run;
    ~TCleanUp() { Run(); }
  } cleanUp{[&] {
    if (const int id = masterId()) removeMaster(id);
    XCloseDisplay(other);
  }};
  struct TCase {
    const char* What;
    std::function<void()> Change;
  };
  // The order matters: the second case removes the master pointer that the first one made.
  const TCase cases[] = {
      {"a master pointer made",
       [&] {
         XIAddMasterInfo add{};
         add.type = XIAddMaster;
         add.name = const_cast<char*>(kName);
         add.send_core = True;
         add.enable = True;
         XIChangeHierarchy(other, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
         XSync(other, False);
         // A failed ASSERT leaves only this lambda, not the test, so the loop still goes on to its
         // click.
         ASSERT_NE(masterId(), 0);
       }},
      {"the master pointer removed",
       [&] {
         removeMaster(masterId());
         ASSERT_EQ(masterId(), 0);
       }},
  };
  int32_t clicks = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    c.Change();
    ASSERT_EQ(Tool({"xdotool", "mousemove", "150", "150", "click", "1"}).ExitCode, 0);
    ++clicks;
    // Downs keeps growing over the cases, so the expected total is 1 after the first change and 2
    // after the second.
    EXPECT_TRUE(PumpUntil([&] { return int32_t(probe->Downs.size()) == clicks; })) << "the click did not arrive";
  }
}

}  // namespace
}  // namespace kw
