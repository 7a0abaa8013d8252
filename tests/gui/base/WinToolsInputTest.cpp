/*
 * Checks input and text helpers on the headless platform: simulated keys, drag limits, dropping
 * and pumping messages, mouse messages handed between windows, and locale dates and small texts.
 * The input tests mostly make a window, pump, clear the fixture's log, call a helper, pump again
 * and compare what the window received. Clearing comes after pumping, since earlier messages would
 * otherwise be counted. The text tests do without the fixture, and the date test switches locales
 * through an environment variable that is put back at the end of each scope.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "gui/base/WinTools.h"
#include "platform/LocaleInfo.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

using test::HighOf;
using test::LowOf;

class WinToolsInput : public test::TWinFixture {
 protected:
  // The key messages (message and key) the window got.
  std::vector<std::pair<uint32_t, uintptr_t>> Keys(HWND wnd) {
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    // Arrival order is kept. The WM_SYSKEY messages are left out, so the case with Alt asks
    // MessagesOf instead.
    for (const auto& m : Log)
      if (m.Wnd == wnd && (m.Message == WM_KEYDOWN || m.Message == WM_KEYUP)) out.push_back({m.Message, m.WParam});
    return out;
  }
};

TEST_F(WinToolsInput, SendKeyInputPressesAndReleasesInTheModesOrder) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  // Simulated keys go to the window with the focus, so without this the log would hold none of
  // them.
  SetFocus(wnd);
  Pump();
  using K = std::vector<std::pair<uint32_t, uintptr_t>>;
  // Mode 1 presses and releases, 2 only presses, 0 only releases, and the modifier goes down
  // before the key and up after it. The order of the cases matters: mode 2 leaves Ctrl and V down,
  // and mode 0 lets them go.
  struct TCase {
    int32_t Mode;
    K Expected;
  } cases[] = {
      {1, {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'V'}, {WM_KEYUP, 'V'}, {WM_KEYUP, VK_CONTROL}}},
      {2, {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'V'}}},
      {0, {{WM_KEYUP, 'V'}, {WM_KEYUP, VK_CONTROL}}},
  };
  for (const TCase& c : cases) {
    ClearLog();
    SendKeyInput('V', 4, c.Mode);
    Pump();
    EXPECT_EQ(Keys(wnd), c.Expected) << "mode " << c.Mode;
  }
  ClearLog();
  // Flags 1, 2 and 4 are Shift, Alt and Ctrl. Three modifiers and the key make four presses and
  // four releases, 8 messages; with Alt held some come as WM_SYSKEY messages, so both kinds are
  // counted.
  SendKeyInput(VK_F1 + 1, 1 | 2 | 4, 1);
  Pump();
  const auto all = MessagesOf(wnd, {WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP, WM_SYSKEYUP});
  ASSERT_EQ(all.size(), 8u) << "Shift, Alt, Ctrl, key and back";
  // GetKeyState is negative while a key is down, so this says Shift was let go.
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST_F(WinToolsInput, DragThresholds) {
  // The start point is remembered and serves every check below, IsDraggingControl included.
  SetDragStartPoint(100, 100);
  EXPECT_TRUE(IsBeyondDragThreshold(101, 100, 0)) << "threshold 0 passes any move";
  EXPECT_FALSE(IsBeyondDragThreshold(100, 100, 0));
  // 8 across and 8 up is still inside: the axes are compared one by one, and a move has to exceed
  // the limit, as 109 does with 9.
  EXPECT_FALSE(IsBeyondDragThreshold(108, 92, -1)) << "-1 means 8 pixels";
  EXPECT_TRUE(IsBeyondDragThreshold(109, 100, -1));
  EXPECT_FALSE(IsBeyondDragThreshold(104, 100, -2)) << "the system's drag rectangle: 4";
  EXPECT_TRUE(IsBeyondDragThreshold(100, 95, -2));
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  EXPECT_FALSE(IsDraggingControl(wnd, 200, 200, 0)) << "no capture";
  SetCapture(wnd);
  EXPECT_TRUE(IsDraggingControl(wnd, 200, 200, 0));
  ReleaseCapture();
}

TEST_F(WinToolsInput, DroppingMessagesPutsAQuitBackAndTheNoInputPumpDropsKeys) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  Pump();
  PostQuitMessage(4);
  // PeekMessage hands out a quit whatever message range is asked for, so dropping WM_USER can pick
  // it up. The exit code 4 has to survive the second posting.
  DropPendingMessage(WM_USER, WM_USER, wnd);  // takes the quit and posts it again
  TMsg m;
  ASSERT_TRUE(PeekMessage(m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.Message, uint32_t(WM_QUIT));
  EXPECT_EQ(m.WParam, 4u);

  PostMessage(wnd, WM_MOUSEMOVE, 0, 0);
  PostMessage(wnd, WM_LBUTTONUP, 0, 0);
  // This only looks: the same WM_LBUTTONUP is still delivered by the pump below.
  EXPECT_TRUE(IsLeftButtonUpPending(wnd));
  EXPECT_FALSE(IsRightButtonUpPending(wnd));
  DropPendingMouseMove(wnd);
  ClearLog();
  // The range starts at WM_KEYDOWN, which is 256, and none of these ten messages may reach the
  // window.
  for (uint32_t k = 256; k <= 265; ++k) PostMessage(wnd, k, 'A', 0);
  PostMessage(wnd, WM_USER + 3, 0, 0);
  InvalidateRect(wnd, nullptr, false);
  headless::Click(50, 50);  // device input waits
  EXPECT_TRUE(PeekMessageOnce());
  EXPECT_TRUE(HasPendingMessage());
  ProcessMessagesNoInput();
  // WM_PAINT comes last because it is produced only once no posted message is left. WM_LBUTTONDOWN
  // is asked for to show that it is missing.
  EXPECT_EQ(MessagesOf(wnd, {WM_LBUTTONUP, WM_USER + 3, WM_PAINT, WM_LBUTTONDOWN}),
            (std::vector<uint32_t>{WM_LBUTTONUP, WM_USER + 3, WM_PAINT}));
  for (uint32_t k = 256; k <= 265; ++k) EXPECT_TRUE(LogOf(wnd, k).empty()) << k;
  Pump();
  EXPECT_EQ(LogOf(wnd, WM_LBUTTONDOWN).size(), 1u) << "the click stayed for the real loop";
  EXPECT_FALSE(PeekMessageOnce());
}

TEST_F(WinToolsInput, MouseHandOverAndMovesAtTheCursor) {
  const HWND a = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  const HWND b = Make(WS_POPUP | WS_VISIBLE, 0, {200, 50, 300, 150});
  ClearLog();
  // Button 1 is the right one, and y is passed before x. The point 250, 70 on the screen lies 50,
  // 20 inside b, whose corner is at 200, 50.
  ForwardMouseDown(a, b, 1, 70, 250, ssCtrl);  // y 70, x 250 of a's client area
  const auto up = LogOf(a, WM_RBUTTONUP);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].WParam, uintptr_t(MK_RBUTTON | MK_CONTROL));
  const auto down = LogOf(b, WM_RBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(LowOf(down[0].LParam), 50);
  EXPECT_EQ(HighOf(down[0].LParam), 20);
  headless::MouseMove(230, 60);
  Pump();
  // Moving the mouse has itself sent b a WM_MOUSEMOVE, which must not be counted below.
  ClearLog();
  SendMouseMoveAtCursor(b);
  PostMouseMoveAtCursor(b);
  Pump();
  const auto moves = LogOf(b, WM_MOUSEMOVE);
  // One move is sent and one posted; the sent one arrives at once, so moves[1] is the posted one,
  // at 230 - 200 = 30 and 60 - 50 = 10.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(LowOf(moves[1].LParam), 30);
  EXPECT_EQ(HighOf(moves[1].LParam), 10);
  EXPECT_EQ(TouchAsShift(ssTouch | ssLeft | 0x200), TShiftState(0x200 | 1));
  SetFocus(a);
  ClearLog();
  PostKeyToFocus(VK_ESCAPE);
  Pump();
  ASSERT_EQ(LogOf(a, WM_KEYDOWN).size(), 1u);
  // The message is posted directly, without the repeat count a real key press carries.
  EXPECT_EQ(LogOf(a, WM_KEYDOWN)[0].LParam, 0);
}

// Sets a locale for the calls of one test.
class TScopedLocale {
 public:
  explicit TScopedLocale(const char* name) {
    // The value is copied because setenv may invalidate the pointer from getenv. Had tells a
    // variable that was unset from one that was set but empty.
    if (const char* v = std::getenv("LC_ALL")) Saved = v, Had = true;
    setenv("LC_ALL", name, 1);
  }
  ~TScopedLocale() {
    if (Had) setenv("LC_ALL", Saved.c_str(), 1);
    else unsetenv("LC_ALL");
  }

 private:
  std::string Saved;
  bool Had = false;
};

// Creating a locale object fails with null when the locale is not installed, and leaves the
// program's current locale alone.
bool HasLocale(const char* name) {
  locale_t l = newlocale(LC_ALL_MASK, name, nullptr);
  if (l) freelocale(l);
  return l != nullptr;
}

TEST(WinToolsText, DateToShortTextFollowsTheLocalesOrder) {
  if (!HasLocale("de_DE.UTF-8") || !HasLocale("en_US.UTF-8")) GTEST_SKIP() << "locales-all is not installed";
  // Dates count days from 1899-12-30, with the time as the fraction: the 0.75 added below is 18:00
  // and must not change the text.
  const double march5 = 45356;  // 2024-03-05
  std::string text;
  {
    TScopedLocale de("de_DE.UTF-8");
    DateToShortText(march5 + 0.75, text);
    EXPECT_EQ(text, "05.03");
    GetLocaleString(LOCALE_SSHORTDATE, text);
    EXPECT_EQ(text, "dd.MM.yyyy");
    GetLocaleString(LOCALE_SISO639LANGNAME, text);
    EXPECT_EQ(text, "de");
    GetLocaleString(LOCALE_SDECIMAL, text);
    EXPECT_EQ(text, ",") << "the locale's own, which the program does not use for numbers";
  }
  {
    TScopedLocale en("en_US.UTF-8");
    DateToShortText(march5, text);
    EXPECT_EQ(text, "03/05");
    GetLocaleString(LOCALE_SISO3166CTRYNAME, text);
    EXPECT_EQ(text, "US");
  }
  const std::time_t now = std::time(nullptr);
  // 25569 is 1970-01-01 in the same count. This is the UTC day, from which the local one may
  // differ by one either way, so three days in a row are tried, each at noon, and exactly one must
  // be today.
  const double today = std::floor(double(now) / 86400.0) + 25569;  // near enough: check both sides
  int32_t y, m, d;
  LocalToday(y, m, d);
  std::string t1, t2, t3;
  DateToShortText(today - 1 + 0.5, t1);
  DateToShortText(today + 0.5, t2);
  DateToShortText(today + 1 + 0.5, t3);
  EXPECT_TRUE(t1 == "Today" || t2 == "Today" || t3 == "Today");
  EXPECT_EQ(int(t1 == "Today") + int(t2 == "Today") + int(t3 == "Today"), 1);
}

TEST(WinToolsText, SmallTexts) {
  std::string text;
  LowerFirstLetter("Channel", text);
  EXPECT_EQ(text, "channel");
  LowerFirstLetter("MIDI", text);
  EXPECT_EQ(text, "MIDI") << "abbreviations stay";
  LowerFirstLetter("A", text);
  EXPECT_EQ(text, "A");
  // The text still holds "A" here, so an empty result shows that it is cleared when there is no
  // version information.
  GetVersionInfoString("/bin/sh", 3, text);
  EXPECT_EQ(text, "");
  EXPECT_GE(CountProcessThreads(), 1);
  const int32_t before = CountProcessThreads();
  // The sleep keeps the thread alive while the next line counts it.
  std::thread t([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  EXPECT_EQ(CountProcessThreads(), before + 1);
  t.join();
  // A request of 0 is taken as 1, and -5 as -1.
  SetTimerResolution(0);
  EXPECT_EQ(RequestedTimerResolution(), 1);
  SetTimerResolution(-5);
  EXPECT_EQ(RequestedTimerResolution(), -1);
  ChooseUIFonts();
  EXPECT_EQ(MoreGlyph, U'-') << "no Segoe UI on this screen";
  EXPECT_EQ(UIFontName, "Arial");
}

}  // namespace
}  // namespace kw
