/*
 * Feeds simulated mouse, keyboard, touch, gesture and file-drop input into the window layer and
 * checks which window receives which messages, and with what parameters. A test builds its
 * windows, usually pumps and clears the log so that creation messages do not count, injects input,
 * pumps again and then reads the log. A handler stored for a window can answer a message itself,
 * or return nullopt to leave it to the default handling. Injected input is only queued, so its
 * window messages show up in the log once Pump has dispatched them.
 */
#include "platform/WinInput.h"

#include <gtest/gtest.h>

#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

using test::HighOf;
using test::LowOf;

class WinInput : public test::TWinFixture {};

TEST_F(WinInput, AHitTestAnsweringTransparentPassesTheClickBelow) {
  // The child's rectangle is relative to its parent, so on screen it covers 50 to 100 in both
  // directions. The click at (60, 70) therefore lies inside all three windows, and each refusal
  // leaves another candidate underneath.
  const HWND below = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 200, 200});
  const HWND above = Make(WS_POPUP | WS_VISIBLE, 0, {50, 50, 150, 150});
  const HWND child = Make(WS_CHILD | WS_VISIBLE, 0, {0, 0, 50, 50}, above);
  Handlers[child] = [](uint32_t m, uintptr_t, intptr_t) -> std::optional<intptr_t> {
    if (m == WM_NCHITTEST) return HTTRANSPARENT;
    return std::nullopt;
  };
  // The parent has to refuse as well. If only the child answered HTTRANSPARENT, the click would
  // stop at the window that contains it and never get as far as the one below.
  Handlers[above] = Handlers[child];
  Pump();
  ClearLog();
  headless::Click(60, 70);
  Pump();
  EXPECT_FALSE(LogOf(child, WM_NCHITTEST).empty());
  EXPECT_FALSE(LogOf(above, WM_NCHITTEST).empty());
  EXPECT_TRUE(LogOf(above, WM_LBUTTONDOWN).empty());
  EXPECT_TRUE(LogOf(child, WM_LBUTTONDOWN).empty());
  const auto down = LogOf(below, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  // Client and screen coordinates agree here because the receiving window starts at (0, 0), so the
  // click's 60 and 70 come back unchanged.
  EXPECT_EQ(LowOf(down[0].LParam), 60);
  EXPECT_EQ(HighOf(down[0].LParam), 70);
  EXPECT_EQ(down[0].WParam, uintptr_t(MK_LBUTTON));
  EXPECT_EQ(GetActiveWindow(), below);
}

TEST_F(WinInput, CaptureTakesEveryMoveAndTheLoserIsTold) {
  const HWND a = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  const HWND b = Make(WS_POPUP | WS_VISIBLE, 0, {200, 0, 300, 100});
  Pump();
  // SetCapture returns the previous holder, and 0 means that no window had the mouse.
  EXPECT_EQ(SetCapture(a), 0u);
  ClearLog();
  headless::MouseMove(250, 50);
  Pump();
  const auto moves = LogOf(a, WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  // The position is reported relative to the capturing window even when it lies outside: 250 is
  // well past that window's width of 100. Without the capture this move would belong to the second
  // window.
  EXPECT_EQ(LowOf(moves[0].LParam), 250);
  EXPECT_TRUE(LogOf(b, WM_MOUSEMOVE).empty());
  // No Pump stands between this call and the check of the log, because WM_CAPTURECHANGED is sent
  // directly while SetCapture runs. Its LParam names the window that takes over.
  EXPECT_EQ(SetCapture(b), a);
  const auto lost = LogOf(a, WM_CAPTURECHANGED);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(HWND(lost[0].LParam), b);
  ReleaseCapture();
  // Giving the capture up notifies the holder in the same way as losing it to another window.
  EXPECT_EQ(LogOf(b, WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(WinInput, LeavingDoubleClicksWheelsAndExtraButtons) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  // The pointer has to be over the window before leave tracking starts, since a request made while
  // it is elsewhere would be answered with a leave at once.
  headless::MouseMove(10, 10);
  Pump();
  TTrackMouseEvent track;
  track.Flags = TME_LEAVE;
  track.Track = wnd;
  ASSERT_TRUE(TrackMouseEvent(track));
  ClearLog();
  headless::MouseMove(20, 20);
  Pump();
  EXPECT_TRUE(LogOf(wnd, WM_MOUSELEAVE).empty());
  // The move to (20, 20) stayed inside and reported nothing. This one goes outside, which sends
  // the leave message and uses up the request, so the next move outside is silent until
  // TrackMouseEvent is called again.
  headless::MouseMove(500, 500);
  Pump();
  EXPECT_EQ(LogOf(wnd, WM_MOUSELEAVE).size(), 1u);
  headless::MouseMove(600, 600);
  Pump();
  EXPECT_EQ(LogOf(wnd, WM_MOUSELEAVE).size(), 1u) << "once per tracking";

  ClearLog();
  // Three quick clicks at nearly the same spot: the second, one pixel away, pairs with the first
  // as a double click. The pair is then complete, so the third starts afresh as a plain press
  // instead of a second double click.
  headless::Click(30, 30);
  headless::Click(31, 31);
  headless::Click(31, 31);
  Pump();
  EXPECT_EQ(MessagesOf(wnd, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));

  ClearLog();
  headless::Wheel(-120);
  headless::Wheel(240, true);
  headless::MouseButton(4, true);
  headless::MouseButton(4, false);
  Pump();
  const auto wheel = LogOf(wnd, WM_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 1u);
  // The wheel distance is a signed value in the high word. Shifting alone would give 0xFF88, and
  // the cast to int16_t turns that back into -120.
  EXPECT_EQ(int16_t(wheel[0].WParam >> 16), -120);
  // The pointer still rests where the last click left it, at (31, 31).
  EXPECT_EQ(LowOf(wheel[0].LParam), 31) << "wheels carry screen coordinates";
  ASSERT_EQ(LogOf(wnd, WM_MOUSEHWHEEL).size(), 1u);
  EXPECT_EQ(int16_t(LogOf(wnd, WM_MOUSEHWHEEL)[0].WParam >> 16), 240);
  const auto x = LogOf(wnd, WM_XBUTTONDOWN);
  ASSERT_EQ(x.size(), 1u);
  // Both extra buttons share one message. The high word of WParam says which one changed, while
  // the low word holds the MK_ flags of the buttons now down.
  EXPECT_EQ(x[0].WParam >> 16, uintptr_t(XBUTTON2));
  EXPECT_TRUE(x[0].WParam & MK_XBUTTON2);
}

TEST_F(WinInput, KeysCarryTheRepeatBitMakeCharactersAndKeepRightCtrlApart) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  Pump();
  // Key messages go to the focus window, not to the one under the pointer, so the focus is set
  // before any key is sent.
  SetFocus(wnd);
  ClearLog();
  headless::Key('A', true);
  headless::Key('A', true);  // held: a repeat
  headless::Key('A', false);
  Pump();
  const auto downs = LogOf(wnd, WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 2u);
  // Bit 30 tells whether the key was already down before this message. It is clear for the first
  // press and set for the repeat, which lets a handler ignore auto-repeat.
  EXPECT_EQ(downs[0].LParam & (1 << 30), 0);
  EXPECT_NE(downs[1].LParam & (1 << 30), 0);
  const auto chars = LogOf(wnd, WM_CHAR);
  // Every key-down makes a character, the repeat included, and the release makes none. The letter
  // is lower case because Shift is not held.
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].WParam, uintptr_t('a'));
  const auto up = LogOf(wnd, WM_KEYUP);
  ASSERT_EQ(up.size(), 1u);
  // Bit 31 marks a release. The shift is done in intptr_t because bit 31 is the sign bit of a
  // 32-bit int.
  EXPECT_NE(up[0].LParam & (intptr_t(1) << 31), 0);

  ClearLog();
  headless::Key(VK_RCONTROL, true);
  Pump();
  // GetKeyState has its high bit set while a key is down, which makes the result negative. The
  // tests below zero mean held, and those at or above zero mean released.
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  EXPECT_LT(GetKeyState(VK_RCONTROL), 0);
  EXPECT_GE(GetKeyState(VK_LCONTROL), 0);
  ASSERT_EQ(LogOf(wnd, WM_KEYDOWN).size(), 1u);
  // The message names the neutral VK_CONTROL for either side. A handler that needs to tell them
  // apart has to look at bit 24 of LParam or ask for the state of the sided key.
  EXPECT_EQ(LogOf(wnd, WM_KEYDOWN)[0].WParam, uintptr_t(VK_CONTROL));
  EXPECT_NE(LogOf(wnd, WM_KEYDOWN)[0].LParam & (1 << 24), 0) << "the right key is extended";
  // The left key goes down before the right one comes up, so the neutral state has to combine both
  // sides and may not simply follow the last event.
  headless::Key(VK_LCONTROL, true);
  headless::Key(VK_RCONTROL, false);
  Pump();
  EXPECT_LT(GetKeyState(VK_CONTROL), 0) << "the left one still holds";
  headless::Key(VK_LCONTROL, false);
  headless::Key(VK_SHIFT, true);
  headless::Key('B', true);
  headless::Key('B', false);
  headless::Key(VK_SHIFT, false);
  headless::TypeText("\xC3\xA9");  // a character no key of its own makes
  // The keys above are still waiting in the queue, so clearing the log now drops only older
  // entries. Pump then delivers Shift+B as an upper-case letter, followed by the typed text: the
  // two UTF-8 bytes C3 A9 decode to the single code 0xE9.
  ClearLog();
  Pump();
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  const auto typed = LogOf(wnd, WM_CHAR);
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[0].WParam, uintptr_t('B'));
  EXPECT_EQ(typed[1].WParam, 0xE9u);
  headless::Key(VK_MENU, true);
  headless::Key('F', true);
  headless::Key('F', false);
  headless::Key(VK_MENU, false);
  ClearLog();
  Pump();
  // With Alt held, both the Alt key itself and the F arrive as WM_SYSKEYDOWN and the character as
  // WM_SYSCHAR. WM_KEYDOWN is in the filter to prove that none was sent; the releases are not
  // listed and so do not appear.
  EXPECT_EQ(MessagesOf(wnd, {WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR}),
            (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR}));
}

TEST_F(WinInput, CommandKeysReachTheFocusAndClimbToTheParentUnhandled) {
  const HWND top = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 200, 200});
  const HWND child = Make(WS_CHILD | WS_VISIBLE, 0, {10, 10, 50, 50}, top);
  Pump();
  SetFocus(child);
  ClearLog();
  DeviceAppCommand(36);  // copy
  Pump();
  const auto atChild = LogOf(child, WM_APPCOMMAND);
  ASSERT_EQ(atChild.size(), 1u);
  // The upper bits of that word are reserved for the kind of device, so the mask leaves just the
  // command number.
  EXPECT_EQ((uint32_t(atChild[0].LParam) >> 16) & 0xFF, 36u) << "the command in the high word";
  ASSERT_EQ(LogOf(top, WM_APPCOMMAND).size(), 1u) << "the child's default handling passes it up";
  // The parent answers it: the child's default handling returns that answer.
  Handlers[top] = [](uint32_t message, uintptr_t, intptr_t) -> std::optional<intptr_t> {
    if (message == WM_APPCOMMAND) return 1;
    return std::nullopt;
  };
  // The child has no handler of its own, so the 1 can only have come from the parent through the
  // child's default handling.
  EXPECT_EQ(SendMessage(child, WM_APPCOMMAND, child, intptr_t(35) << 16), 1);
}

TEST_F(WinInput, FocusAndActivationMessages) {
  const HWND a = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  const HWND child = Make(WS_CHILD | WS_VISIBLE, 0, {0, 0, 50, 50}, a);
  const HWND b = Make(WS_POPUP | WS_VISIBLE, 0, {200, 0, 300, 100});
  // Both top-level windows are visible, and the one created last holds the activation.
  EXPECT_EQ(GetActiveWindow(), b);
  ClearLog();
  // Focusing a child of an inactive window first activates its top-level window. All of this is
  // sent directly, which is why the checks follow without a Pump.
  SetFocus(child);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), child);
  // The order matters to handlers: the losing window hears about its activation first and about
  // the keyboard focus last.
  EXPECT_EQ(MessagesOf(b, {WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}),
            (std::vector<uint32_t>{WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}));
  const auto activate = LogOf(a, WM_ACTIVATE);
  ASSERT_EQ(activate.size(), 1u);
  // The low word holds the way of activation, here WA_ACTIVE because no mouse click caused it.
  // LParam names the window that lost the activation.
  EXPECT_EQ(activate[0].WParam & 0xFFFF, uintptr_t(WA_ACTIVE));
  EXPECT_EQ(HWND(activate[0].LParam), b);
  EXPECT_EQ(LogOf(child, WM_SETFOCUS).size(), 1u);
  EXPECT_EQ(EnumWindows().front(), a) << "the active window comes to the top";
  // Hiding the active window activates another.
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(WinInput, MouseActivateThreeNeverActivatesAndADisabledWindowIsOnlyToldOfTheClick) {
  const HWND a = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  const HWND b = Make(WS_POPUP | WS_VISIBLE, 0, {200, 0, 300, 100});
  Handlers[a] = [](uint32_t m, uintptr_t, intptr_t) -> std::optional<intptr_t> {
    // MA_NOACTIVATE refuses the activation but does not consume the click, so the press must still
    // be delivered.
    if (m == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    return std::nullopt;
  };
  Pump();
  ASSERT_EQ(GetActiveWindow(), b);
  ClearLog();
  headless::Click(50, 50);
  Pump();
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(LogOf(a, WM_LBUTTONDOWN).size(), 1u) << "the click itself still arrives";
  const auto ma = LogOf(a, WM_MOUSEACTIVATE);
  ASSERT_EQ(ma.size(), 1u);
  EXPECT_EQ(HWND(ma[0].WParam), a);
  // LParam packs two values: the hit-test result in the low word and the mouse message that led to
  // the question in the high word.
  EXPECT_EQ(LowOf(ma[0].LParam), HTCLIENT);
  EXPECT_EQ(uint32_t(HighOf(ma[0].LParam)), uint32_t(WM_LBUTTONDOWN));

  EnableWindow(b, false);
  ClearLog();
  headless::Click(250, 50);
  Pump();
  EXPECT_TRUE(LogOf(b, WM_LBUTTONDOWN).empty());
  EXPECT_TRUE(LogOf(b, WM_NCHITTEST).empty());
  const auto set = LogOf(b, WM_SETCURSOR);
  ASSERT_EQ(set.size(), 1u);
  // A disabled window is not asked for a hit test, so there is no real area to report and HTERROR
  // takes its place. The high word still names the press, which lets the window react to the
  // refused click, for instance with a beep.
  EXPECT_EQ(LowOf(set[0].LParam), HTERROR);
  EXPECT_EQ(uint32_t(HighOf(set[0].LParam)), uint32_t(WM_LBUTTONDOWN));
}

TEST_F(WinInput, SyntheticInputEntersAsDeviceInput) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  Pump();
  SetFocus(wnd);
  TInput in[3];
  in[0].Type = INPUT_MOUSE;
  // One entry can carry several actions: this one moves the pointer and presses the right button,
  // and so yields two messages. The absolute position is taken as screen pixels, as the cursor
  // check of (40, 30) below shows.
  in[0].Mi.Flags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_RIGHTDOWN;
  in[0].Mi.Dx = 40;
  in[0].Mi.Dy = 30;
  in[1].Type = INPUT_MOUSE;
  in[1].Mi.Flags = MOUSEEVENTF_RIGHTUP;
  in[2].Type = INPUT_KEYBOARD;
  in[2].Ki.Vk = VK_F1;
  EXPECT_EQ(SendInput(3, in, sizeof(TInput)), 3u);
  EXPECT_EQ(GetAsyncKeyState(VK_F1) & 0x8000, 0x8000) << "the device state changes at once";
  EXPECT_GE(GetKeyState(VK_F1), 0) << "the taken state when the message is taken";
  ClearLog();
  Pump();
  EXPECT_LT(GetKeyState(VK_F1), 0);
  EXPECT_EQ(MessagesOf(wnd, {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_KEYDOWN}),
            (std::vector<uint32_t>{WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_KEYDOWN}));
  TPoint p;
  GetCursorPos(p);
  EXPECT_EQ(p, (TPoint{40, 30}));
  // The synthetic input pressed F1 without releasing it, so it is let go here instead of staying
  // held.
  headless::Key(VK_F1, false);
}

TEST_F(WinInput, AFingerHeldStillOnAWindowKeepingPressAndHoldBecomesARightPress) {
  // With the fake clock the hold time passes only through AdvanceFakeClockMs, so the outcome does
  // not depend on how fast the test runs.
  UseFakeClock(true);
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 200, 200});
  std::vector<uintptr_t> extras;
  Handlers[wnd] = [&](uint32_t m, uintptr_t, intptr_t) -> std::optional<intptr_t> {
    // The extra information belongs to the message being handled, so it has to be read inside the
    // handler and not after Pump returns.
    if (m == WM_RBUTTONDOWN) extras.push_back(GetMessageExtraInfo());
    return std::nullopt;
  };
  Pump();
  auto buttons = [&] {
    std::vector<uint32_t> out;
    // The range runs from the left press to the right release and so includes a left double click,
    // which would make the comparison fail. Mouse moves lie just below it and are left out.
    for (const auto& e : Log)
      if (e.Wnd == wnd && e.Message >= WM_LBUTTONDOWN && e.Message <= WM_RBUTTONUP) out.push_back(e.Message);
    return out;
  };
  const struct {
    const char* what;
    int32_t dx, ms;  // where the finger goes before it lifts, and when
    std::vector<uint32_t> atLift;
  } cases[] = {
      {"held still", 3, 800, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
      {"a quick tap", 0, 100, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {"moved before the hold time", 40, 300, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
  };
  for (const auto& c : cases) {
    AdvanceFakeClockMs(1000);  // no double click with the case before
    Pump();
    ClearLog();
    extras.clear();
    headless::Touch({{50, 50}}, TOUCHEVENTF_DOWN);
    Pump();
    EXPECT_TRUE(buttons().empty()) << c.what << ": nothing pressed while the finger may still be held";
    // Time passes before the finger moves. In the first case 800 ms of rest have already made it a
    // hold, and the 3 pixels after it change nothing; in the last the 40 pixels come after only
    // 300 ms, too early for a hold.
    AdvanceFakeClockMs(c.ms);
    Pump();
    headless::Touch({{50 + c.dx, 50}}, TOUCHEVENTF_MOVE);
    Pump();
    headless::Touch({{50 + c.dx, 50}}, TOUCHEVENTF_UP);
    Pump();
    EXPECT_EQ(buttons(), c.atLift) << c.what;
    if (c.atLift.front() == WM_RBUTTONDOWN) {
      ASSERT_EQ(extras.size(), 1u);
      EXPECT_EQ(extras[0] & SIGNATURE_MASK, MI_WP_SIGNATURE) << "marked as touch";
      // The signature says that the mouse message was made from a pen or a finger, and bit 0x80
      // narrows it to a finger.
      EXPECT_TRUE(extras[0] & 0x80);
    }
    const auto downs = LogOf(wnd, c.atLift.front());
    ASSERT_EQ(downs.size(), 1u) << c.what;
    // In the last case the finger lifts at 90, yet the delayed press still reports 50, the place
    // where it first touched.
    EXPECT_EQ(LowOf(downs[0].LParam), 50) << c.what << ": pressed where the finger began";
  }
}

TEST_F(WinInput, TouchGesturesAndDroppedFiles) {
  const HWND plain = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  const HWND touch = Make(WS_POPUP | WS_VISIBLE, WS_EX_ACCEPTFILES, {200, 0, 300, 100});
  ASSERT_TRUE(RegisterTouchWindow(touch, 0));
  Pump();
  ClearLog();
  // Both contacts go down in one call and arrive as a single WM_TOUCH, whose WParam holds their
  // number.
  headless::Touch({{250, 40}, {260, 50}}, TOUCHEVENTF_DOWN);
  Pump();
  const auto t = LogOf(touch, WM_TOUCH);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].WParam, 2u);
  TTouchInput contacts[2];
  ASSERT_TRUE(GetTouchInputInfo(HTOUCHINPUT(t[0].LParam), 2, contacts, sizeof(TTouchInput)));
  // Touch positions are in hundredths of a pixel, so the second contact at x 260 reads 26000.
  EXPECT_EQ(contacts[1].X, 26000);
  EXPECT_TRUE(contacts[0].Flags & TOUCHEVENTF_PRIMARY);
  // A window that handles WM_TOUCH itself owns the handle in LParam and closes it after reading
  // the contacts.
  EXPECT_TRUE(CloseTouchInputHandle(HTOUCHINPUT(t[0].LParam)));
  // A window not registered for touch sees the left button, marked as touch (at once where it
  // turns press-and-hold off).
  uintptr_t extra = 0;
  Handlers[plain] = [&](uint32_t m, uintptr_t, intptr_t) -> std::optional<intptr_t> {
    if (m == WM_LBUTTONDOWN) extra = GetMessageExtraInfo();
    if (m == WM_TABLET_QUERYSYSTEMGESTURESTATUS) return TABLET_DISABLE_PRESSANDHOLD;
    return std::nullopt;
  };
  headless::Touch({{50, 50}}, TOUCHEVENTF_DOWN);
  Pump();
  EXPECT_EQ(LogOf(plain, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(extra & SIGNATURE_MASK, MI_WP_SIGNATURE);
  headless::Touch({{50, 50}}, TOUCHEVENTF_UP);

  headless::Gesture(GID_ZOOM, 240, 30, 500, GF_BEGIN);
  Pump();
  const auto g = LogOf(touch, WM_GESTURE);
  ASSERT_EQ(g.size(), 1u);
  TGestureInfo info;
  ASSERT_TRUE(GetGestureInfo(HGESTUREINFO(g[0].LParam), info));
  // The last number given to the gesture, 500, arrives as its argument. The point (240, 30) lies
  // over the second window, which makes that one the target.
  EXPECT_EQ(info.Arguments, 500u);
  EXPECT_EQ(info.Target, touch);
  CloseGestureInfoHandle(HGESTUREINFO(g[0].LParam));

  // The path is 315 bytes long, past the classic Windows limit of 260, and has two letters of two
  // bytes each. It would expose both a fixed-size buffer and a length counted in characters.
  const std::string longName = "/tmp/" + std::string(300, 'x') + "/\xC3\xA9t\xC3\xA9.wav";
  headless::DropFiles(50, 50, {"/tmp/a.wav"});  // a window that takes no files
  headless::DropFiles(210, 20, {"/tmp/a.wav", longName});
  Pump();
  EXPECT_TRUE(LogOf(plain, WM_DROPFILES).empty());
  const auto d = LogOf(touch, WM_DROPFILES);
  ASSERT_EQ(d.size(), 1u);
  const HDROP drop = HDROP(d[0].WParam);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr), 2u);
  std::string name;
  EXPECT_EQ(DragQueryFile(drop, 1, &name), longName.size());
  EXPECT_EQ(name, longName) << "full UTF-8 paths, never cut";
  TPoint at;
  ASSERT_TRUE(DragQueryPoint(drop, at));
  // The drop point is relative to the window: (210, 20) on screen less the window's origin (200,
  // 0).
  EXPECT_EQ(at, (TPoint{10, 20}));
  DragFinish(drop);
  // DragFinish releases the file list, so the old handle no longer yields files. Names have to be
  // copied out before that call.
  EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr), 0u);
}

}  // namespace
}  // namespace kw
