// Memos and edits on a shown window under the headless backend, driven by injected keys,
// mouse and the fake clock: the text model, layout and hit testing, editing and undo, the
// clipboard by every road (and never for a password), selection by mouse, vertical moves,
// focus moves, zoom limits and the caret's blink.
#include "gui/controls/QuickMemo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/ShownRootFixture.h"
#include "platform/Clipboard.h"
#include "platform/WinCaret.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Drives memos and edits through injected keys, mouse and wheel, then reads back their text,
// selection, caret, options and clipboard. Controls are built by Make on the form's Root, and the
// input helpers settle after injecting, so that the checks see the messages already handled.
// CharPoint turns a character index into the screen point that the mouse tests press. Several
// tables are chains: a step starts from the text and selection the step before it left, so their
// rows cannot be reordered. The two constants are the form's origin (100, 100) plus Make's default
// position (100, 50).
constexpr int32_t kMemoScreenX = 200, kMemoScreenY = 150;

class QuickMemo : public test::TShownRootFixture {
 protected:
  // Root is the parent and Form the constructor argument, and the tests delete none of these
  // controls themselves. With the default left two controls lie on top of each other, which
  // matters only where the mouse is used.
  template <class T>
  T* Make(int32_t width, int32_t height, int32_t left = 100) {
    auto* m = new T(Form);
    // The font is named by its file and given a fixed height, so that character positions are
    // measured from known glyphs. The zoom checks count from this 14.
    m->QuickFont().SetName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    m->QuickFont().SetHeight(14);
    m->QuickFont().SetColor(clBlack);
    m->SetColor(clWhite);
    m->SetBounds(left, 50, width, height);
    m->SetParent(Root);
    return m;
  }
  void Focus(TWinControl* c) {
    c->SetFocus();
    Settle();
  }
  // Ctrl is released before settling, so that a later Key or Type is not taken for a short-cut.
  void Ctrl(uint32_t vk) {
    headless::Key(VK_CONTROL, true);
    headless::KeyPress(vk);
    headless::Key(VK_CONTROL, false);
    Settle();
  }
  void Key(uint32_t vk) {
    headless::KeyPress(vk);
    Settle();
  }
  // Sends characters, where Key sends a virtual key code; the undo test relies on the difference
  // for the blank.
  void Type(const std::string& text) {
    headless::TypeText(text);
    Settle();
  }
  // The screen point of a character of memo m: its middle at half a line down.
  TPoint CharPoint(TQuickCustomMemo* m, int32_t index) {
    // GetCharPos answers in the coordinates of the whole text, so the scroll positions are taken
    // off. Only the left edge may differ from Make's default; the top is taken to be 50. For index
    // 0 of an empty, unscrolled memo Left and Right are both 4, which gives X = 200 + 0 + 4 = 204.
    const TQFCharPos p = m->GetCharPos(index);
    return {kMemoScreenX + (m->Left() - 100) + int32_t((p.Left + p.Right) / 2) - m->HPos(),
            kMemoScreenY + int32_t(p.Top) + m->LineHeight() / 2 - m->VPos()};
  }
  std::pair<int32_t, int32_t> Sel(TQuickCustomMemo* m) {
    // The ends are put in order, so a test need not know at which of them the selecting began.
    const auto& s = m->State();
    return {std::min(s.SelStart, s.SelEnd), std::max(s.SelStart, s.SelEnd)};
  }
};

// Checks the stored text apart from the shown one: line breaks are changed on storing, while
// password stars and the numerical mark exist only in the display text. "12.5" is therefore shown
// one character longer than it is stored, and "word." gets no mark although the same options are
// set.
TEST_F(QuickMemo, TheTextModelStoresCrAndShowsWhatItsOptionsSay) {
  auto* memo = Make<TQuickMemo>(200, 100);
  auto* edit = Make<TQuickEdit>(200, 20);
  ShowForm();
  const std::string star = "\xE2\x98\x85", mark = "\xEE\x96\xA0";
  struct TCase {
    TQuickCustomMemo* Memo;
    TQuickMemoOptions Options;
    const char* Text;
    std::string Stored, Shown;
  } cases[] = {
      {memo, qmWordBreak, "one\r\ntwo", "one\rtwo", "one\rtwo"},
      {edit, qmSingleLine, "one\r\ntwo", "one two", "one two"},
      {edit, qmSingleLine | qmPassword, "ab c", "ab c", star + star + " " + star},
      {edit, qmSingleLine | qmNumerical, "12.5", "12.5", "12" + mark + ".5"},
      {edit, qmSingleLine | qmNumerical, "word.", "word.", "word."},
  };
  for (const TCase& c : cases) {
    // The options go in before the text, so that SetText already works under them.
    c.Memo->SetOptions(c.Options);
    c.Memo->SetText(c.Text);
    std::string shown;
    c.Memo->GetDisplayText(true, shown);
    EXPECT_EQ(c.Memo->Text(), c.Stored) << c.Text;
    // The display text closes with a break that Text() does not hold: "one two" is shown as "one
    // two\r".
    EXPECT_EQ(shown, c.Shown + "\r") << c.Text;
  }
  edit->SetOptions(qmSingleLine | qmPassword);
  edit->SetText("secret word");
  EXPECT_TRUE(edit->BlockCache().empty()) << "a single-line password keeps no blocks";
  memo->SetText("");
  // Position 0 is valid even in an empty text and has no width; it lies at the place where the
  // first character would start.
  const TQFCharPos p = memo->GetCharPos(0);
  EXPECT_EQ(p.Left, 4);
  EXPECT_EQ(p.Right, 4);
  EXPECT_EQ(p.Top, 1);
}

TEST_F(QuickMemo, AWordBreakingMemoThatJustOverflowsMakesRoomForItsScroller) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  // The right edge of the layout as long as no scroller takes room.
  const int32_t wide = 200 - memo->MarginX();
  std::string text;
  while (true) {
    memo->SetText(text + "word ");
    // Leaves with the memo holding one word more than text, the first length that overflows. The
    // loop has no other bound than the words finally filling the height of 100.
    if (memo->VMax() > memo->ClientHeight()) break;
    text += "word ";
    EXPECT_EQ(memo->LayoutRect().Right, wide);
  }
  EXPECT_EQ(memo->LayoutRect().Right, wide - memo->VScrollerSize()) << "laid out again, narrower";
  EXPECT_TRUE(memo->ScrollerVisible(1));
}

TEST_F(QuickMemo, TypingAndUndoRedoOneStep) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  Focus(memo);
  Type("ab");
  EXPECT_EQ(memo->Text(), "ab");
  // Undo takes back the last character alone, and the next Ctrl+Z swaps the two states again:
  // "ab", "a", "ab".
  Ctrl('Z');
  EXPECT_EQ(memo->Text(), "a");
  Ctrl('Z');
  EXPECT_EQ(memo->Text(), "ab") << "a second undo redoes";
  EXPECT_EQ(memo->Caret(), 2);
  // Return and the blank are sent as keys here, while the blank in " d" below comes through Type.
  Key(VK_RETURN);
  Key(VK_SPACE);
  Type("c");
  EXPECT_EQ(memo->Text(), "ab\r c") << "Return breaks the line in a memo; Space types the blank";
  Type(" d");
  EXPECT_EQ(memo->Text(), "ab\r c d") << "a space that comes as a character alone (an input method's) is typed too";
  Key(VK_ESCAPE);
  EXPECT_FALSE(memo->Focused()) << "Escape gives the focus up";
  // Escape took the focus away, and Ctrl+Z has to reach the memo for the last check to mean
  // something.
  Focus(memo);
  memo->SetText("x");
  Ctrl('Z');
  EXPECT_EQ(memo->Text(), "x") << "setting the text clears the undo";
}

TEST_F(QuickMemo, ReadOnlyKeepsTheTextButSelectsAndCopies) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  memo->SetText("hello world");
  memo->SetAccessMode(TQuickMemoAccessMode::qmReadOnly);
  Focus(memo);
  // With the caret inside the text, Backspace and Delete each have a character they could remove;
  // at an end one of them would prove nothing.
  memo->SetCaret(5);
  Key(VK_BACK);
  Key(VK_DELETE);
  Type("x");
  EXPECT_EQ(memo->Text(), "hello world");
  const TPoint a = CharPoint(memo, 0), b = CharPoint(memo, 4);
  // The press is 2 left of the middle of "h" and the release 3 right of the middle of "o", so both
  // letters fall inside the selection.
  MoveTo(a.X - 2, a.Y);
  Button(true);
  MoveTo(b.X + 3, b.Y);
  Button(false);
  EXPECT_EQ(memo->GetSelectedText(), "hello");
  // Emptied before each copy, so that a "hello" left by the earlier one cannot pass for a new one.
  SetClipboardText("");
  Ctrl('C');
  EXPECT_EQ(GetClipboardText().value_or(""), "hello");
  SetClipboardText("");
  SendMessage(memo->Handle(), WM_CUT, 0, 0);
  EXPECT_EQ(GetClipboardText().value_or(""), "hello") << "Cut copies";
  EXPECT_EQ(memo->Text(), "hello world");
}

TEST_F(QuickMemo, WordsAndParagraphsByKeyAndMouse) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  Focus(memo);
  memo->SetText("one two");
  memo->SetCaret(7);
  Ctrl(VK_LEFT);
  // From the end at 7 the caret goes to the start of "two", behind the three letters and the blank
  // of "one ".
  EXPECT_EQ(memo->Caret(), 4);

  const TPoint o = CharPoint(memo, 1);
  // Index 1 is inside "one". The two clicks follow without a Wait, which makes them a double
  // click.
  ClickAt(o.X, o.Y);
  ClickAt(o.X, o.Y);
  EXPECT_EQ(Sel(memo), std::make_pair(0, 4)) << "a double click takes the word and its blank";

  memo->SetText("ab\rcd");
  const TPoint a = CharPoint(memo, 0);
  headless::Key(VK_CONTROL, true);
  Wait(600);  // no double click
  ClickAt(a.X, a.Y);
  headless::Key(VK_CONTROL, false);
  Settle();
  // "ab" and its break are the indices 0 to 2, so the end is 3, the start of "cd".
  EXPECT_EQ(Sel(memo), std::make_pair(0, 3)) << "Ctrl+click takes the paragraph and its break";
}

TEST_F(QuickMemo, DownThroughAShortLineComesBackToTheStartingX) {
  auto* memo = Make<TQuickMemo>(300, 100);
  ShowForm();
  Focus(memo);
  // The first line has 17 characters and its break is index 17; "ab" is 18 and 19, with its break
  // at 20. The third line starts at 21 with the same words as the first, so equal x means equal
  // offset: 21 + 12 = 33.
  memo->SetText("a long first line\rab\ra long first line too");
  memo->SetCaret(12);
  // Taken before the first Down, because the short line moves the caret to a smaller x that must
  // not become the new goal.
  const float x = memo->CaretX();
  Key(VK_DOWN);
  EXPECT_EQ(memo->Caret(), 20) << "the end of the short line";
  Key(VK_DOWN);
  EXPECT_NEAR(memo->CaretX(), x, 4.0f);
  EXPECT_EQ(memo->Caret(), 21 + 12);
}

TEST_F(QuickMemo, ReturnInAnEditMovesTheFocusOnUnlessItOnlyAccepts) {
  auto* edit = Make<TQuickEdit>(100, 20);
  // Starts at 220, clear of the first edit, which covers 100 to 200.
  auto* next = Make<TQuickEdit>(100, 20, 220);
  edit->SetTabStop(true);
  next->SetTabStop(true);
  int32_t exits = 0;
  // The lambda captures nothing; the counter reaches it through the event's data pointer.
  edit->OnExit = TNotifyEvent{[](void* d, TObject*) { ++*static_cast<int32_t*>(d); }, &exits};
  ShowForm();
  Focus(edit);
  Key(VK_RETURN);
  EXPECT_TRUE(next->Focused());
  EXPECT_EQ(exits, 1);
  Focus(edit);
  // Reset after the focus has come back, so that only the second Return is counted.
  exits = 0;
  edit->SetOptions(edit->Options() | qmNoUnfocusOnAccept);
  Key(VK_RETURN);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(exits, 1) << "OnExit fires, the focus stays";
}

TEST_F(QuickMemo, ANumericalEditTakesDigitsSignsAndSeparatorsOnly) {
  auto* edit = Make<TQuickEdit>(100, 20);
  edit->SetOptions(qmSingleLine | qmNumerical);
  ShowForm();
  Focus(edit);
  // Characters are filtered one by one: "a" and "b" drop out and the rest stays, whether or not it
  // forms a number. Only typing is filtered; SetText stored "word." under the same options in the
  // text model test.
  Type("1a-2,b.5+");
  EXPECT_EQ(edit->Text(), "1-2,.5+");
}

TEST_F(QuickMemo, APasswordNeverReachesTheClipboard) {
  auto* edit = Make<TQuickEdit>(100, 20);
  edit->SetOptions(qmSingleLine | qmPassword);
  ShowForm();
  Focus(edit);
  Type("secret");
  // Selected once for all the roads, since none of them may change the text.
  edit->SelectAll();
  struct TRoad {
    const char* Name;
    std::function<void()> Run;
  } roads[] = {
      {"Ctrl+C", [&] { Ctrl('C'); }},
      {"Ctrl+X", [&] { Ctrl('X'); }},
      {"WM_COPY", [&] { SendMessage(edit->Handle(), WM_COPY, 0, 0); }},
      {"WM_CUT", [&] { SendMessage(edit->Handle(), WM_CUT, 0, 0); }},
      {"copy command", [&] { SendMessage(edit->Handle(), WM_APPCOMMAND, 0, intptr_t(36) << 16); }},
      {"cut command", [&] { SendMessage(edit->Handle(), WM_APPCOMMAND, 0, intptr_t(37) << 16); }},
  };
  for (const TRoad& r : roads) {
    // Written anew for each road, so that a failure is reported under the road that caused it.
    SetClipboardText("before");
    r.Run();
    EXPECT_EQ(GetClipboardText().value_or(""), "before") << r.Name;
    // A cut that is refused must not delete the selection either.
    EXPECT_EQ(edit->Text(), "secret") << r.Name;
  }
}

TEST_F(QuickMemo, ClipboardMessagesAndCommandsEdit) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  Focus(memo);
  memo->SetText("abc");
  // The rows run on one memo: "abc" is copied from, cut to "bc", undone to "abc", pasted over 1 to
  // 3 to give "aXY", cleared to "XY", undone to "aXY" and at last replaced by "zz". Rows whose
  // clipboard is the same before and after show that the message leaves it alone.
  struct TCase {
    uint32_t Message;
    intptr_t Command;
    int32_t SelFrom, SelTo;
    const char* Clipboard;
    const char* Text;
    const char* ClipboardAfter;
  } cases[] = {
      {WM_COPY, 0, 0, 1, "", "abc", "a"},
      {WM_CUT, 0, 0, 1, "", "bc", "a"},
      {WM_UNDO, 0, -1, -1, "", "abc", ""},
      {WM_PASTE, 0, 1, 3, "XY", "aXY", "XY"},
      {WM_CLEAR, 0, 0, 1, "q", "XY", "q"},
      {WM_APPCOMMAND, 34, -1, -1, "", "aXY", ""},
      {WM_APPCOMMAND, 38, 0, 3, "zz", "zz", "zz"},
  };
  for (const TCase& c : cases) {
    // A start of -1 keeps whatever selection the step before left.
    if (c.SelFrom >= 0) memo->SetSelection(c.SelFrom, c.SelTo);
    SetClipboardText(c.Clipboard);
    // The command travels in the high word of the last parameter; for the plain messages it is 0
    // and the parameter stays 0.
    const intptr_t answer = SendMessage(memo->Handle(), c.Message, 0, c.Command << 16);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(memo->Text(), c.Text) << c.Message << " " << c.Command;
    EXPECT_EQ(GetClipboardText().value_or(""), c.ClipboardAfter) << c.Message;
  }
}

TEST_F(QuickMemo, CtrlWheelZoomsWithinTheScaledLimitsUnlessZoomIsOff) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  Focus(memo);
  auto wheel = [&](int32_t notches) {
    // (250, 180) lies inside the memo, which covers 200 to 400 by 150 to 250 on the screen.
    MoveTo(250, 180);
    headless::Key(VK_CONTROL, true);
    for (int32_t i = 0; i < std::abs(notches); ++i) {
      // One notch is 120, and each is settled on its own, so that it counts as one step of zoom.
      headless::Wheel(notches > 0 ? 120 : -120);
      Settle();
    }
    headless::Key(VK_CONTROL, false);
    Settle();
  };
  memo->SetOptions(qmWordBreak | qmNoZoom);
  wheel(3);
  EXPECT_EQ(memo->QuickFont().Height(), 14);
  memo->SetOptions(qmWordBreak);
  wheel(1);
  EXPECT_EQ(memo->QuickFont().Height(), 15);
  // 40 notches are more than the way to either limit: 17 steps lead from 15 up to 32 and 24 from
  // there down to 8.
  wheel(40);
  EXPECT_EQ(memo->QuickFont().Height(), 32);
  wheel(-40);
  EXPECT_EQ(memo->QuickFont().Height(), 8);
  TDispMetrics metrics;
  // 144 is one and a half times the usual 96, so the upper limit becomes 32 * 1.5 = 48.
  metrics.SetSinglePPI(144);
  AttachDispMetrics(memo, &metrics);
  wheel(40);
  EXPECT_EQ(memo->QuickFont().Height(), 48);
  // The metrics are a local of this test and the memo outlives them, so the default ones go back
  // before they end.
  AttachDispMetrics(memo, DefaultDispMetrics);
}

TEST_F(QuickMemo, TheCaretBlinksOnTheClockAfterEachKey) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  Focus(memo);
  EXPECT_EQ(GetCaretState().Window, memo->Handle()) << "the system caret places input methods";
  Type("a");
  // The blink counts from the last key, so the times below are offsets from this moment.
  const int64_t typed = ClockNanos();
  // Opacity runs from 256, fully shown, to 0. It falls through 128 at 300 ms to 0 at 500 and is
  // back at 256 by 900; 500 + 800 = 1300 ms finds it at 0 again.
  struct TCase {
    int32_t AfterMs, Opacity;
  } cases[] = {{100, 256}, {300, 128}, {500, 0}, {700, 128}, {900, 256}, {1300, 0}};
  for (const TCase& c : cases) {
    // Sets the time outright instead of adding to it, so whatever Ticks adds to the clock does not
    // pile up. The tick then lets the caret see the new time.
    SetFakeClockNanos(typed + int64_t(c.AfterMs) * 1000000);
    Ticks(1);
    EXPECT_EQ(memo->CaretOpacity(), c.Opacity) << c.AfterMs << " ms";
  }
  Root->SetFocus();
  Settle();
  EXPECT_EQ(memo->CaretOpacity(), 0) << "no caret without the focus";
  EXPECT_EQ(GetCaretState().Window, 0u);
}

TEST_F(QuickMemo, LoadFromFileReadsUtf8AndFallsBackToWindows1252) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  test::TTempDir dir;
  // The first file is valid UTF-8: its CR LF becomes one CR and the closing newline is dropped.
  // The second holds the same word in single bytes that are not valid UTF-8. The literals are
  // split before "e" because a hex escape would take that letter as another digit.
  struct TCase {
    std::string Bytes, Text;
  } cases[] = {{"Gr\xC3\xBC\xC3\x9F" "e\r\nzwei\n", "Gr\xC3\xBC\xC3\x9F" "e\rzwei"},
               {"Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"}};
  for (const TCase& c : cases) {
    const std::string path = dir.Path() + "/t.txt";
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before it is loaded.
    std::ofstream(path, std::ios::binary) << c.Bytes;
    memo->LoadFromFile(path);
    EXPECT_EQ(memo->Text(), c.Text);
  }
  // A file that cannot be found throws nothing and empties the memo, which still held the last
  // case's text.
  memo->LoadFromFile(dir.Path() + "/missing.txt");
  EXPECT_EQ(memo->Text(), "");
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The items' states as the menu shows them, read while a right click holds it open.
TEST_F(QuickMemo, ARightClickOpensTheOwnMenuWithItsItemsSetFromTheState) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  Focus(memo);
  memo->SetText("some text");
  struct TCase {
    TQuickMemoOptions Options;
    TQuickMemoAccessMode Mode;
    bool Select;
    std::string Expected;  // enabled (E) or not (-) and visible (V) or not (-): Undo Cut Copy Clear Edit ZoomIn
  } cases[] = {
      {qmWordBreak, TQuickMemoAccessMode::qmFull, true, "-V EV EV EV EV EV"},
      {qmWordBreak | qmPassword | qmNoZoom, TQuickMemoAccessMode::qmFull, true, "-V -V -V -V EV E-"},
      {qmWordBreak, TQuickMemoAccessMode::qmReadOnly, true, "-V -V EV -V E- EV"},
      {qmWordBreak, TQuickMemoAccessMode::qmFull, false, "-V -V -V -V EV EV"},
  };
  for (const TCase& c : cases) {
    // Options and mode are in place before the click, since the item states are read from the menu
    // that the click opens.
    memo->SetOptions(c.Options);
    memo->SetAccessMode(c.Mode);
    if (c.Select) memo->SetSelection(0, 4);
    else Focus(memo), Key(VK_HOME);  // a caret move without Shift drops the selection
    std::string seen;
    bool opened = false;
    headless::ClearScript();
    // The steps are queued before the click because the click holds the menu open while they run:
    // the first reads the items, the second closes the popup. They refer to locals of this pass,
    // which are still alive then; clearing the script afterwards leaves no such step behind.
    headless::Script([&] {
      opened = IsQuickPopupOpen();
      TPopupMenu* menu = memo->GetContextMenu();
      for (const char* name : {"Undo", "Cut", "Copy", "Clear", "Edit", "Zoom in"}) {
        TMenuItem* item = menu->Items()->Find(name);
        if (!seen.empty()) seen += ' ';
        // An item that is not found gives "--", so a missing name fails the comparison instead of
        // crashing.
        seen += item && item->Enabled() ? 'E' : '-';
        seen += item && item->Visible() ? 'V' : '-';
      }
    });
    headless::Script([] { CloseOpenQuickPopup(); });
    // Index 6 is in "text", outside the selected "some". Copy is still expected to be enabled, so
    // a right click there must keep the selection.
    const TPoint p = CharPoint(memo, 6);
    ClickAt(p.X, p.Y, 1);
    headless::ClearScript();
    Settle();
    EXPECT_TRUE(opened) << c.Expected;
    EXPECT_EQ(seen, c.Expected);
  }
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// Each item's short-cut runs it while the memo has the focus, before the menu ever opened.
TEST_F(QuickMemo, TheItemsShortCutsRunThemWhileTheMemoHasTheFocus) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  Focus(memo);
  memo->SetText("abc def");
  SetClipboardText("P");
  // The steps build on each other: all is selected, cleared, and "P" pasted into the empty text.
  // That paste also shows that clearing did not put "abc def" on the clipboard. Zooming in and out
  // returns to 14, and the last short-cut takes away full access.
  struct TCase {
    uint32_t Key;
    const char* Text;
    int32_t SelFrom, SelTo;
    float Height;
    bool Full;
  } cases[] = {
      {'A', "abc def", 0, 7, 14, true},  {VK_DELETE, "", -1, -1, 14, true}, {'V', "P", -1, -1, 14, true},
      {VK_UP, "P", -1, -1, 15, true},    {VK_DOWN, "P", -1, -1, 14, true},  {'E', "P", -1, -1, 14, false},
  };
  for (const TCase& c : cases) {
    Ctrl(c.Key);
    EXPECT_EQ(memo->Text(), c.Text) << c.Key;
    if (c.SelFrom >= 0) EXPECT_EQ(Sel(memo), std::make_pair(c.SelFrom, c.SelTo)) << c.Key;
    EXPECT_EQ(memo->QuickFont().Height(), c.Height) << c.Key;
    EXPECT_EQ(memo->EffectiveAccessMode() == TQuickMemoAccessMode::qmFull, c.Full) << c.Key;
  }
  // The caret stands behind the pasted "P"; the steps after it did not move it.
  EXPECT_EQ(memo->Caret(), 1);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// "Character map" starts the first character map program on PATH, by its argument vector;
// with none there the item is disabled and Ctrl+M does nothing.
TEST_F(QuickMemo, CharacterMapStartsTheDesktopsProgramOrIsDisabled) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  Focus(memo);
  test::TTempDir dir;
  const std::string mark = dir.File("started");
  {
    // The inner block closes the file before it is run, as Linux refuses to execute a file still
    // open for writing. The script records its argument count.
    std::ofstream script(dir.File("gnome-characters"));
    script << "#!/bin/sh\necho \"$#\" > '" << mark << "'\n";
  }
  chmod(dir.File("gnome-characters").c_str(), 0755);
  const char* saved = getenv("PATH");
  // Copied, because the pointer from getenv need not survive the setenv calls below.
  const std::string oldPath = saved ? saved : "";
  struct TCase {
    // The case without the program has to run first: once the script has run, its mark file stays
    // and would look like a start.
    bool Installed;
  } cases[] = {{false}, {true}};
  for (const TCase& c : cases) {
    // The directory is the whole PATH, so no program of the desktop can be found in place of the
    // script.
    setenv("PATH", c.Installed ? dir.Path().c_str() : "/nonexistent", 1);
    Ctrl('M');
    // The menu is not opened here, so its items are brought up to date by hand.
    memo->UpdateMenuItems();
    EXPECT_EQ(memo->GetContextMenu()->Items()->Find("Character map")->Enabled(), c.Installed);
    // Started once the script has written its line: the file exists, still empty, before that.
    const auto written = [&] {
      std::ifstream in(mark);
      return std::string(std::istreambuf_iterator<char>(in), {}).find('\n') != std::string::npos;
    };
    bool started = false;
    // The script is a real process that the fake clock does not govern, so this waits in real
    // time, 200 times 10 ms. The case without a program uses up the full 2 seconds.
    for (int i = 0; i < 200 && !started; ++i) {
      started = written();
      if (!started) usleep(10000);
    }
    EXPECT_EQ(started, c.Installed);
  }
  setenv("PATH", oldPath.c_str(), 1);
  std::ifstream in(mark);
  std::string args;
  std::getline(in, args);
  EXPECT_EQ(args, "0") << "started without arguments";
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(QuickMemo, SizingToTheTextKeepsTheMinimaAndCapsTheHeightWithRoomForTheScroller) {
  auto* memo = Make<TQuickMemo>(200, 100);
  ShowForm();
  std::string tall;
  // 40 lines are far more than the 300 allowed for the height, so this text has to reach the cap.
  for (int i = 0; i < 40; ++i) tall += "a somewhat longer line\r";
  struct TCase {
    std::string Text;
    bool AtMinWidth, AtMaxHeight;
  } cases[] = {{"a", true, false}, {"a rather longer line of text here", false, false}, {tall, false, true}};
  for (const TCase& c : cases) {
    memo->SetText(c.Text);
    // The arguments are the least width and height, then the greatest ones.
    memo->SetSizeToText(60, 20, 400, 300);
    int32_t w = 0, h = 0;
    // Measured under the same greatest sizes, so the width can be compared: it is the measured
    // one, or 60 where the text is narrower, as for "a".
    memo->MeasureText(w, h, 400, 300);
    EXPECT_EQ(memo->Width(), std::max(60, w)) << c.Text;
    EXPECT_EQ(memo->Width() == 60, c.AtMinWidth) << c.Text;
    EXPECT_EQ(memo->Height() == 300, c.AtMaxHeight) << c.Text;
    EXPECT_LE(memo->Width(), 400);
  }
}

}  // namespace
}  // namespace kw
