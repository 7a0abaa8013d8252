/*
 * Drives the platform's window calls from creation to destruction and checks the state read back,
 * the messages the windows received, or both. Most windows come from the fixture, whose message
 * log keeps growing during a test: some tests clear it just before the step they measure, so that
 * creation messages stay out of the comparison, and others read only the last entry of a kind.
 * Where a window has to answer in its own way, the test registers a class with its own procedure
 * or puts a handler for that window into the fixture's table.
 */
#include "platform/WinWindows.h"

#include <gtest/gtest.h>

#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinRegion.h"
#include "platform/WinScreen.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

using test::LowOf;
using test::HighOf;

class WinWindows : public test::TWinFixture {};

// The two procedures differ only in their answer to WM_USER, so sending that message tells which
// of them a window carries. The rest goes to DefWindowProc, which lets creation succeed.
intptr_t ProcA(HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return m == WM_USER ? 1 : DefWindowProc(w, m, wp, lp); }
intptr_t ProcB(HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return m == WM_USER ? 2 : DefWindowProc(w, m, wp, lp); }

TEST_F(WinWindows, RegisteringANameAgainWithAnotherProcedureReplacesTheClass) {
  TWndClass wc;
  wc.ClassName = "KwTestClassA";
  wc.Proc = ProcA;
  const ATOM atom = RegisterClass(wc);
  ASSERT_NE(atom, 0);
  EXPECT_EQ(RegisterClass(wc), 0) << "same procedure: already there";
  // The name is given in lower case on purpose: classes are found without regard to case.
  HWND first = CreateWindowEx(0, "kwtestclassa", "", 0, 0, 0, 1, 1, HWND_MESSAGE, 0, nullptr);
  EXPECT_EQ(SendMessage(first, WM_USER, 0, 0), 1);
  wc.Proc = ProcB;
  // A different procedure under a known name succeeds and gives back the same atom, so atoms held
  // by callers stay good across the replacement.
  EXPECT_EQ(RegisterClass(wc), atom);
  HWND second = CreateWindowEx(0, "KwTestClassA", "", 0, 0, 0, 1, 1, HWND_MESSAGE, 0, nullptr);
  EXPECT_EQ(SendMessage(second, WM_USER, 0, 0), 2);
  EXPECT_EQ(SendMessage(first, WM_USER, 0, 0), 1) << "windows made before keep their procedure";
  // Both windows count here, the one with the old procedure too: the class can go only after first
  // and second are destroyed.
  EXPECT_FALSE(UnregisterClass("KwTestClassA")) << "windows of it exist";
  DestroyWindow(first);
  DestroyWindow(second);
  EXPECT_TRUE(UnregisterClass("KwTestClassA"));
  TWndClass info;
  EXPECT_FALSE(GetClassInfo("KwTestClassA", info));
  EXPECT_EQ(CreateWindowEx(0, "KwTestClassA", "", 0, 0, 0, 1, 1, 0, 0, nullptr), 0u);
}

TEST_F(WinWindows, CreationSendsItsMessagesInOrderAndAFailedCreateLeavesNothing) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {10, 20, 110, 70});
  ASSERT_NE(wnd, 0u);
  const auto first = MessagesOf(wnd, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW});
  EXPECT_EQ(first, (std::vector<uint32_t>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  EXPECT_TRUE(IsWindowVisible(wnd));
  // A visible popup becomes the active window by being created, with no separate activation call.
  EXPECT_EQ(GetActiveWindow(), wnd);
  // Counted after wnd exists and before the refused window is tried, so an equal count later
  // proves that the refused one left no entry behind.
  const size_t before = EnumWindows().size();
  // A window whose WM_CREATE answers -1 is destroyed at once.
  TWndClass wc;
  wc.ClassName = "KwRefusingClass";
  // Only WM_CREATE is refused. WM_NCCREATE still gets the default answer, so creation really
  // reaches the later message before it is undone.
  wc.Proc = [](HWND w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
    return m == WM_CREATE ? -1 : DefWindowProc(w, m, wp, lp);
  };
  RegisterClass(wc);
  const HWND refused = CreateWindowEx(0, "KwRefusingClass", "", WS_POPUP, 0, 0, 10, 10, 0, 0, nullptr);
  EXPECT_EQ(refused, 0u);
  EXPECT_EQ(EnumWindows().size(), before);
}

TEST_F(WinWindows, NonClientBandAndCoordinates) {
  const HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, {100, 50, 500, 350});
  TRect client, window;
  ASSERT_TRUE(GetClientRect(top, client));
  ASSERT_TRUE(GetWindowRect(top, window));
  // The frame and caption sizes are read from the system metrics, so the sums below hold for
  // whatever values these have.
  const int32_t f = GetSystemMetrics(SM_CXFRAME), c = GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(window, (TRect{100, 50, 500, 350}));
  // The client area starts at 0, 0 and loses a frame on both sides, plus the caption in height:
  // 400 - 2f wide and 300 - 2f - c high.
  EXPECT_EQ(client, (TRect{0, 0, 400 - 2 * f, 300 - 2 * f - c}));
  TRect adjusted{0, 0, client.Right, client.Bottom};
  // The reverse calculation: growing the client size by the same styles must give the outer 400 x
  // 300 again. It fails if the two calculations ever disagree about the band.
  AdjustWindowRectEx(adjusted, WS_OVERLAPPEDWINDOW, false, 0);
  EXPECT_EQ(adjusted.Width(), 400);
  EXPECT_EQ(adjusted.Height(), 300);

  const HWND child = Make(WS_CHILD | WS_VISIBLE | WS_BORDER, 0, {10, 20, 60, 70}, top);
  TPoint p{0, 0};
  ClientToScreen(child, p);
  // A child's place counts from its parent's client area. Across, that is window left 100, frame
  // f, child left 10 and the child's own border of 1; down, the caption c comes in as well.
  EXPECT_EQ(p, (TPoint{100 + f + 10 + 1, 50 + f + c + 20 + 1}));
  // Taking off the parent's client origin, 100 + f and 50 + f + c, leaves 10 + 1 and 20 + 1.
  ScreenToClient(top, p);
  EXPECT_EQ(p, (TPoint{11, 21}));
  TPoint pts[1] = {{5, 5}};
  // From child to parent the same offset of 11, 21 is added: 5 + 11 = 16 and 5 + 21 = 26.
  MapWindowPoints(child, top, pts, 1);
  EXPECT_EQ(pts[0], (TPoint{16, 26}));
  EXPECT_TRUE(IsChild(top, child));
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetAncestor(child, GA_ROOT), top);
  // The hit test of the default procedure names the frame parts.
  EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, test::MakeLParam(101, 200)), HTLEFT);
  // Two pixels below the top frame, which puts the point in the caption whatever the frame's
  // width.
  EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, test::MakeLParam(300, 50 + f + 2)), HTCAPTION);
  EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, test::MakeLParam(300, 200)), HTCLIENT);
  // The right and bottom edges are exclusive, so 499, 349 is the last pixel of a window ending at
  // 500, 350.
  EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, test::MakeLParam(499, 349)), HTBOTTOMRIGHT);
  EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, test::MakeLParam(600, 200)), HTNOWHERE);
}

TEST_F(WinWindows, ZOrderKeepsTheTopmostBandFirstAndOwnedWindowsAboveTheirOwner) {
  const HWND a = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 10, 10});
  const HWND b = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 10, 10});
  const HWND t = Make(WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {0, 0, 10, 10});
  const HWND c = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 10, 10});
  // Keeps only the four windows of this test, front to back, so any other top-level window cannot
  // disturb the comparison.
  auto order = [&] {
    std::vector<HWND> out;
    for (HWND w : EnumWindows())
      if (w == a || w == b || w == c || w == t) out.push_back(w);
    return out;
  };
  // Newer windows go in front within their band; t was made before c and still leads, because its
  // band comes first.
  EXPECT_EQ(order(), (std::vector<HWND>{t, c, b, a}));
  // HWND_TOP means the top of the window's own band: a passes c and b but stays behind t.
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(order(), (std::vector<HWND>{t, a, c, b}));
  SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // insert after b
  EXPECT_EQ(order(), (std::vector<HWND>{t, c, b, a}));
  // Being placed after a topmost window does not make c topmost. It goes to the front of the
  // ordinary band, where it already was, so the order stays the same.
  SetWindowPos(c, t, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // stays in its band
  EXPECT_EQ(order(), (std::vector<HWND>{t, c, b, a}));
  SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(order(), (std::vector<HWND>{b, t, c, a}));
  // Leaving the topmost band puts b at the front of the ordinary one, ahead of c, and clears its
  // style bit too.
  SetWindowPos(b, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(order(), (std::vector<HWND>{t, b, c, a}));
  EXPECT_FALSE(GetWindowLongPtr(b, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // An owned window comes along above its owner.
  const HWND owned = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 5, 5}, a);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), a);
  // c is raised first so that raising a has something to pass; the owned window must then move
  // with a.
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  std::vector<HWND> all = EnumWindows();
  // Gives a window's index from the front, so a smaller number is higher. The list is a snapshot
  // and has to be taken after both moves.
  const auto at = [&](HWND w) { return std::find(all.begin(), all.end(), w) - all.begin(); };
  EXPECT_EQ(at(owned) + 1, at(a));
  EXPECT_LT(at(a), at(c));
  // Destroying the owner destroys what it owns first.
  ClearLog();
  // With the log emptied, its first entry belongs to whichever window is torn down first.
  DestroyWindow(a);
  EXPECT_FALSE(IsWindow(owned));
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.front().Wnd, owned);
}

TEST_F(WinWindows, SetWindowPosLetsTheChangingRecordDecideAndReportsMoveAndSize) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  // The handler edits the record in place through the LParam pointer and returns no answer of its
  // own. For the call below, the width becomes min(300, 150) = 150 and X becomes 40 + 1 = 41,
  // hence a right edge of 191.
  Handlers[wnd] = [](uint32_t m, uintptr_t, intptr_t l) -> std::optional<intptr_t> {
    if (m == WM_WINDOWPOSCHANGING) {
      auto* pos = reinterpret_cast<TWindowPos*>(l);
      pos->Cx = std::min(pos->Cx, 150);  // a size limit, as the windows set their constraints
      pos->X += 1;
    }
    return std::nullopt;
  };
  ClearLog();
  SetWindowPos(wnd, 0, 40, 30, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  TRect r;
  GetWindowRect(wnd, r);
  EXPECT_EQ(r, (TRect{41, 30, 191, 230}));
  EXPECT_EQ(MessagesOf(wnd, {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
            (std::vector<uint32_t>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  const auto size = LogOf(wnd, WM_SIZE);
  EXPECT_EQ(LowOf(size[0].LParam), 150);
  EXPECT_EQ(HighOf(size[0].LParam), 200);
  EXPECT_EQ(LowOf(LogOf(wnd, WM_MOVE)[0].LParam), 41);
  ClearLog();
  // The handler is still installed and would add 1 to X, yet SWP_NOMOVE and SWP_NOSIZE win: no
  // move or size is reported.
  SetWindowPos(wnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(LogOf(wnd, WM_SIZE).empty());
  EXPECT_TRUE(LogOf(wnd, WM_MOVE).empty());
}

TEST_F(WinWindows, ShowStatesAndPlacementUseTheWorkArea) {
  const HWND wnd = Make(WS_OVERLAPPEDWINDOW, 0, {100, 100, 500, 400});
  // ShowWindow answers whether the window was visible before the call, not whether it worked; the
  // window was made hidden, so this is false.
  EXPECT_FALSE(ShowWindow(wnd, SW_SHOWMAXIMIZED));
  EXPECT_TRUE(IsZoomed(wnd));
  TRect r;
  GetWindowRect(wnd, r);
  EXPECT_EQ(r, (TRect{0, 0, 1920, 1040}));  // the monitor less its task bar
  EXPECT_EQ(LogOf(wnd, WM_SIZE).back().WParam, SIZE_MAXIMIZED);
  TWindowPlacement wp;
  ASSERT_TRUE(GetWindowPlacement(wnd, wp));
  EXPECT_EQ(wp.ShowCmd, uint32_t(SW_SHOWMAXIMIZED));
  // While maximized, the placement still holds the rectangle the window had before.
  EXPECT_EQ(wp.NormalPosition, (TRect{100, 100, 500, 400}));
  ShowWindow(wnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(wnd));
  EXPECT_FALSE(IsZoomed(wnd));
  EXPECT_EQ(LogOf(wnd, WM_SIZE).back().WParam, SIZE_MINIMIZED);
  EXPECT_NE(GetActiveWindow(), wnd);
  ShowWindow(wnd, SW_RESTORE);
  GetWindowRect(wnd, r);
  EXPECT_EQ(r, (TRect{100, 100, 500, 400}));
  EXPECT_EQ(LogOf(wnd, WM_SIZE).back().WParam, SIZE_RESTORED);
  // The record from the earlier query is reused, so only the two fields set here differ from what
  // the window reported.
  wp.ShowCmd = SW_SHOWNORMAL;
  wp.NormalPosition = {10, 10, 210, 110};
  SetWindowPlacement(wnd, wp);
  GetWindowRect(wnd, r);
  EXPECT_EQ(r, (TRect{10, 10, 210, 110}));
  EXPECT_TRUE(ShowWindow(wnd, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(wnd));
  EXPECT_FALSE(ShowWindow(wnd, SW_HIDE));
}

TEST_F(WinWindows, DisablingSendsEnableAndTakesTheFocus) {
  const HWND top = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  const HWND child = Make(WS_CHILD | WS_VISIBLE, 0, {0, 0, 50, 50}, top);
  SetFocus(child);
  EXPECT_EQ(GetFocus(), child);
  ClearLog();
  // The answer is the earlier disabled state: false the first time, true when it is repeated.
  EXPECT_FALSE(EnableWindow(child, false));
  EXPECT_TRUE(EnableWindow(child, false)) << "answers that it was disabled";
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_EQ(GetFocus(), 0u);
  // Two disabling calls leave one message of each kind, so the repeated call sends nothing more.
  // The focus is lost before WM_ENABLE arrives.
  EXPECT_EQ(MessagesOf(child, {WM_KILLFOCUS, WM_ENABLE}), (std::vector<uint32_t>{WM_KILLFOCUS, WM_ENABLE}));
  EnableWindow(child, true);
  EXPECT_EQ(LogOf(child, WM_ENABLE).back().WParam, 1u);
}

TEST_F(WinWindows, AShapeLimitsWhereTheWindowTakesTheMouse) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  EXPECT_EQ(WindowFromPoint({80, 80}), wnd);
  HRGN shape = CreateRectRgn(0, 0, 50, 50);
  // On success the window owns the region, so the test must not delete shape afterwards.
  ASSERT_TRUE(SetWindowRgn(wnd, shape, true));
  EXPECT_FALSE(IsRegionHandle(shape)) << "the window took the region over";
  EXPECT_EQ(WindowFromPoint({80, 80}), 0u);
  EXPECT_EQ(WindowFromPoint({20, 20}), wnd);
  // The caller provides an existing region to be filled and keeps owning it, which is why copy is
  // deleted at the end.
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(wnd, copy), SIMPLEREGION);
  TRect box;
  GetRgnBox(copy, box);
  EXPECT_EQ(box, (TRect{0, 0, 50, 50}));
  SetWindowRgn(wnd, 0, true);
  EXPECT_EQ(GetWindowRgn(wnd, copy), RGN_ERROR);
  DeleteRgn(copy);
}

TEST_F(WinWindows, WindowLongsTextsAndMessageOnlyWindows) {
  const HWND wnd = Make(WS_POPUP, 0, {0, 0, 10, 10});
  SetWindowLongPtr(wnd, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtr(wnd, GWLP_USERDATA), 1234);
  ClearLog();
  SetWindowLongPtr(wnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  // Unfiltered, so these two must be the only messages the style change sends.
  EXPECT_EQ(MessagesOf(wnd), (std::vector<uint32_t>{WM_STYLECHANGING, WM_STYLECHANGED}));
  EXPECT_EQ(GetWindowLongPtr(wnd, GWL_EXSTYLE), intptr_t(WS_EX_TOOLWINDOW));
  EXPECT_TRUE(SetWindowText(wnd, "Caption"));
  EXPECT_EQ(GetWindowText(wnd), "Caption");
  char buffer[4];
  // The size includes the terminating zero: four bytes hold three characters, and the answer
  // counts just those three.
  EXPECT_EQ(SendMessage(wnd, WM_GETTEXT, sizeof(buffer), intptr_t(buffer)), 3);
  EXPECT_STREQ(buffer, "Cap");
  const HWND hidden = Make(0, 0, {0, 0, 10, 10}, HWND_MESSAGE);
  const auto tops = EnumWindows();
  EXPECT_EQ(std::find(tops.begin(), tops.end(), hidden), tops.end());
  EXPECT_FALSE(ShowWindow(hidden, SW_SHOW));
  EXPECT_FALSE(IsWindowVisible(hidden));
}

}  // namespace
}  // namespace kw
