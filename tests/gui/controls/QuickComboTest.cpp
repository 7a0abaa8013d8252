// The drop-down list on a shown window under the headless backend: rows with separators and
// headings, the menu opened by a left click and chosen with the mouse, the wheel, the extra
// and middle buttons, and the in-place rename through the name dialog driven by keys.
#include "gui/controls/QuickCombo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AllTools.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/NameEditForm.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Screen.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "ShownControlFixture.h"

namespace kw {
namespace {

class QuickCombo : public test::TShownControlFixture {
 protected:
  void SetUp() override {
    TShownControlFixture::SetUp();
    C = Place<TQuickCombo>(20, 30, 160, 24);
    C->OnChange = MakeNotify<&QuickCombo::Changed>(this);
  }
  void TearDown() override {
    CloseOpenQuickPopup();
    headless::ClearScript();
    TShownControlFixture::TearDown();
  }
  void Changed(TObject*) { ++Changes; }

 public:
  void DisableRow4(TObject*, int32_t row, TCIFlags& flags) {
    if (row == 4) flags |= CIDisabled;
  }
  void AcceptEdit(TObject*, std::string& text) {
    Accepted.push_back(text);
    text += "!";
  }

 protected:
  void SetRows(const std::vector<std::string>& rows) {
    C->Items().Clear();
    for (const std::string& r : rows) C->Items().Add(r);
  }
  // Left-clicks the combo and, in the menu that opens, looks at the items and clicks the one
  // with the caption (none: closes the menu). Answers whether a menu opened.
  bool ChooseInMenu(const std::string& caption) {
    bool opened = false;
    headless::ClearScript();
    headless::Script([&] {
      TQuickPopupMenu* m = GetOpenQuickPopup();
      opened = m != nullptr;
      if (!m) return;
      MenuCaptions.clear();
      for (int32_t i = 0; i < m->Items()->Count(); ++i) {
        TMenuItem* it = m->Items()->Items(i);
        MenuCaptions.push_back(it->Caption() + (it->Default() ? "*" : "") + (it->Enabled() ? "" : "~") +
                               (it->Hint.empty() ? "" : "?" + it->Hint));
      }
      TMenuItem* item = caption.empty() ? nullptr : m->Items()->Find(caption);
      TQuickPopupMenuWindow* w = item ? m->WindowOf(item) : nullptr;
      if (!w) return;
      const TRect r = w->ItemScreenRect(item);
      headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    headless::Script([] { headless::MouseButton(0, true); });
    headless::Script([] { headless::MouseButton(0, false); });
    headless::Script([] { CloseOpenQuickPopup(); });
    ClickAt(100 + C->Left() + 40, 100 + C->Top() + 12);
    headless::ClearScript();
    Settle();
    return opened;
  }
  static TNameEditForm* OpenNameDialog() {
    for (int32_t i = 0; i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<TNameEditForm*>(Screen->Forms(i)); f && f->Visible()) return f;
    return nullptr;
  }
  // Types the text and Return once the name dialog shows, or cancels it (no text).
  static void AnswerNameDialog(const std::string& typed) {
    headless::Script([typed] {
      TNameEditForm* f = OpenNameDialog();
      if (!f) return AnswerNameDialog(typed);
      if (typed.empty()) {
        f->ModalResult = mrCancel;
        // Any message wakes the dialog's loop to see it.
        PostMessage(f->Handle(), WM_NULL, 0, 0);
        return;
      }
      headless::TypeText(typed);
      headless::Script([] { headless::KeyPress(VK_RETURN); });
    });
  }
  void Over() { Hover(C->Left() + 40, C->Top() + 12); }

  TQuickCombo* C = nullptr;
  int32_t Changes = 0;
  std::vector<std::string> MenuCaptions;
  std::vector<std::string> Accepted;
};

TEST_F(QuickCombo, ValueCountsSelectableRowsWhileTheItemIndexCountsEveryRow) {
  SetRows({"a", "-", "-Group", "b"});
  EXPECT_EQ(C->GetValueCount(), 2);
  EXPECT_EQ(C->Max(), 1);
  EXPECT_TRUE(C->Options() & tbDownArrow);
  C->SetValueProp(1);
  EXPECT_EQ(C->Caption(), "b");
  EXPECT_EQ(C->GetItemIndex(), 3);
  EXPECT_EQ(C->ItemIndexToValue(3), 1);
  EXPECT_EQ(C->ValueToItemIndex(5), 4) << "no such row";
  C->SetValueProp(5);
  EXPECT_EQ(C->Value(), 1) << "held to Max";
  C->SetItemIndex(0);
  EXPECT_EQ(C->Caption(), "a");
  EXPECT_EQ(Changes, 0) << "setting from code does not notify";

  // Shortening the list clamps the value and the caption follows.
  SetRows({"only"});
  EXPECT_EQ(C->Value(), 0);
  EXPECT_EQ(C->Caption(), "only");
  EXPECT_FALSE(C->Options() & tbDownArrow) << "one row has no arrow";
  EXPECT_FALSE(ChooseInMenu("")) << "one row opens nothing";

  // An ampersand in a row is shown, not taken as an accelerator: the painted text is wider
  // than that of "RB" (an accelerator would draw "RB" with B underlined).
  const auto inkWidth = [this](const std::string& row) {
    TDIB blank(C->Width(), C->Height(), 32), text(C->Width(), C->Height(), 32);
    SetRows({"", "x"});
    C->SetValueProp(0);
    PaintInto(C, blank);
    SetRows({row, "x"});
    PaintInto(C, text);
    return Difference(Pixels(blank), Pixels(text), C->Width()).Width();
  };
  const int32_t withAmpersand = inkWidth("R&B"), without = inkWidth("RB");
  EXPECT_EQ(C->Caption(), "RB");
  EXPECT_GT(withAmpersand, without + 3) << withAmpersand << " vs " << without;
}

// A row with a glyph shows the glyph in the field in place of its text and carries it into the
// menu's icon column (the high half of the item's image index); a row without one keeps its text.
TEST_F(QuickCombo, AGlyphRowShowsItsGlyphInTheFieldAndTheMenu) {
  SetRows({"Sine", "Plain", "Square"});
  std::string sine, square;
  AppendCodePoint(sine, char32_t(0xF063));
  AppendCodePoint(square, char32_t(0xF065));
  for (const std::string& g : {sine, std::string(), square}) C->Glyphs().Add(g);
  EXPECT_EQ(C->Caption(), sine) << "adding the glyphs updates the field";
  C->SetValue(1, false);
  EXPECT_EQ(C->Caption(), "Plain");
  ASSERT_TRUE(ChooseInMenu("Square"));
  EXPECT_EQ(C->Value(), 2);
  EXPECT_EQ(C->Caption(), square);
  EXPECT_EQ(MenuCaptions, (std::vector<std::string>{"Sine", "Plain*", "Square"}));
  TMenuItem* items = TQuickCombo::SharedMenu()->Items();
  ASSERT_EQ(items->Count(), 3);
  EXPECT_EQ(uint32_t(items->Items(0)->ImageIndex()) >> 16, 0xF063u);
  EXPECT_EQ(items->Items(1)->ImageIndex(), -1);
  EXPECT_EQ(uint32_t(items->Items(2)->ImageIndex()) >> 16, 0xF065u);
  C->Glyphs().Clear();
  EXPECT_EQ(C->Caption(), "Square") << "without glyphs the row's text comes back";
}

TEST_F(QuickCombo, ALeftClickOpensTheRowsAndAChosenRowSetsTheValue) {
  SetRows({"a", "-", "-Group", "b", "c"});
  C->Hints().Add("first");
  C->OnGetItemFlags = MakeEvent<&QuickCombo::DisableRow4>(this);
  ASSERT_TRUE(ChooseInMenu("b"));
  EXPECT_EQ(MenuCaptions, (std::vector<std::string>{"a*?first", "-", "-Group", "b", "c~"}))
      << "the shown row is the default, row 0 has its hint, the asked flags disable row 4";
  EXPECT_EQ(C->Value(), 1);
  EXPECT_EQ(C->Caption(), "b");
  EXPECT_EQ(Changes, 1);

  // The heading cannot be chosen, and a disabled row neither.
  ChooseInMenu("-Group");
  ChooseInMenu("c");
  EXPECT_EQ(C->Value(), 1);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(MenuCaptions[3], "b*");

  // Rows with backslashes are not split into sub-menus unless the combo asks for it.
  C->Hints().Clear();
  SetRows({"C:\\x", "D:\\y"});
  ChooseInMenu("");
  EXPECT_EQ(MenuCaptions, (std::vector<std::string>{"C:\\x*", "D:\\y"}));
  C->SubMenuSeparator = "/";
  SetRows({"Drums/Kick", "Drums/Snare", "Bass"});
  ChooseInMenu("Bass");
  EXPECT_EQ(MenuCaptions, (std::vector<std::string>{"Drums", "Bass"}));
  EXPECT_EQ(C->Value(), 2);
  EXPECT_EQ(MenuPathSeparator, "\\") << "the program-wide separator is put back";
}

TEST_F(QuickCombo, TheWheelAndTheExtraButtonsStepWrappingAndTheMiddleButtonResets) {
  SetRows({"a", "-", "b", "c"});
  Over();
  headless::Wheel(120);
  Settle();
  EXPECT_EQ(C->Value(), 2) << "wheel up at the first row wraps to the last";
  headless::Wheel(-120);
  Settle();
  EXPECT_EQ(C->Value(), 0);
  EXPECT_EQ(Changes, 2);

  struct TCase {
    int32_t Button, From, To;
  } cases[] = {{3, 0, 1}, {3, 2, 0}, {4, 0, 2}, {4, 1, 0}};
  for (const TCase& c : cases) {
    C->SetValueProp(c.From);
    Button(true, c.Button);
    Button(false, c.Button);
    EXPECT_EQ(C->Value(), c.To) << "button " << c.Button << " from " << c.From;
  }

  // The middle button resets to the default; without one it changes nothing.
  C->SetValueProp(2);
  Button(true, 2);
  Button(false, 2);
  EXPECT_EQ(C->Value(), 2);
  C->SetDefaultValue(1);
  Button(true, 2);
  Button(false, 2);
  EXPECT_EQ(C->Value(), 1);
}

TEST_F(QuickCombo, AWheelTurnWhileAnotherControlHoldsTheMouseChangesNothing) {
  SetRows({"a", "b", "c"});
  auto* s = Place<TVectorSlider>(20, 100, 200, 24);
  s->SetMax(100);
  // Press on the slider, move over the combo with the button held, and turn the wheel.
  MoveTo(100 + 120, 100 + 112);
  Button(true);
  Over();
  headless::Wheel(120);
  Settle();
  Button(false);
  EXPECT_EQ(C->Value(), 0);
  EXPECT_EQ(Changes, 0);
  // Released, the same turn steps.
  Over();
  headless::Wheel(120);
  Settle();
  EXPECT_EQ(C->Value(), 2);
}

TEST_F(QuickCombo, AnEditableComboRenamesTheRowItShowsWithTheNameDialog) {
  SetRows({"-Drums", "Kick", "-", "-Bass", "Sub", "Reese"});
  C->SetOptions(C->Options() | tbCanEdit);
  C->SetValueProp(1);
  ASSERT_EQ(C->Caption(), "Sub");
  C->OnAcceptEdit = MakeEvent<&QuickCombo::AcceptEdit>(this);
  Over();
  Button(true, 1);
  // The dialog opens as the right button comes up.
  headless::ClearScript();
  AnswerNameDialog("Wobble");
  Button(false, 1);
  headless::ClearScript();
  EXPECT_EQ(Accepted, (std::vector<std::string>{"Wobble"}));
  EXPECT_EQ(C->Items().Text(), "-Drums\nKick\n-\n-Bass\nWobble!\nReese\n")
      << "the row the caption showed is replaced, the headings above it untouched";
  EXPECT_EQ(C->Caption(), "Wobble!");

  // A cancelled dialog leaves the row.
  Button(true, 1);
  AnswerNameDialog("");
  Button(false, 1);
  headless::ClearScript();
  EXPECT_EQ(C->Items()[4], "Wobble!");
  EXPECT_EQ(Accepted.size(), 1u);
}

}  // namespace
}  // namespace kw
