// A slider's context menu with the value items, opened by a right click on a shown window and
// chosen with the mouse under the headless backend: paste, copy, reset and type-in through the
// user-question interface.
#include "gui/controls/SelectorValueMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UserQuestions.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/VectorSlider.h"
#include "platform/Clipboard.h"
#include "platform/WinHeadless.h"
#include "ShownControlFixture.h"
#include "support/MenuScript.h"

namespace kw {
namespace {

// Answers the type-in question as a user typing a text and pressing OK (or cancelling).
class TTypedValueAnswer : public TUserQuestions {
 public:
  // Records the caption and the text offered before it answers, so a cancelled question is
  // recorded too. A cancel leaves the text as it was.
  bool EditText(const std::string& caption, std::string& text) override {
    Asked.push_back(caption + "|" + text);
    if (!Accept) return false;
    text = Typed;
    return true;
  }
  std::string Typed;
  bool Accept = true;
  std::vector<std::string> Asked;
};

// Holds a slider from 0 to 200 with default 20 and a menu with one item of its own. The value
// items are added from index 1 each time the menu opens, so they follow "Other".
class SelectorValueMenu : public test::TShownControlFixture {
 protected:
  void SetUp() override {
    TShownControlFixture::SetUp();
    S = Place<TVectorSlider>(20, 30, 200, 24);
    S->SetMin(0);
    S->SetMax(200);
    S->SetDefaultValue(20);
    S->SetValueProp(0);
    S->OnChange = MakeNotify<&SelectorValueMenu::Changed>(this);
    Menu = new TQuickPopupMenu(Form);
    AddQuickMenuItem(Menu->Items(), -1, "Other", TNotifyEvent{});
    Menu->OnPopup = MakeNotify<&SelectorValueMenu::MenuOpens>(this);
    S->SetPopupMenu(Menu);
    // The previous answerer is kept for TearDown, which has to put it back because Answer is a
    // member and ends with the fixture.
    Previous = SetUserQuestions(&Answer);
  }
  void TearDown() override {
    SetUserQuestions(Previous);
    CloseOpenQuickPopup();
    headless::ClearScript();
    SetClipboardText("");
    TShownControlFixture::TearDown();
  }
  // Runs at every opening, so the items of the last opening have to be replaced and not doubled.
  void MenuOpens(TObject*) { AddValueMenuItems(S, Menu, 1); }
  void Changed(TObject*) { ++Changes; }

  // Right-clicks the slider and, in the open menu, clicks the item with the caption.
  void Choose(const std::string& caption) {
    // Scripted before the click, because the click is what opens the menu.
    test::ScriptMenuItemClick(Menu, caption);
    Hover(S->Left() + 50, S->Top() + 12);
    Button(true, 1);
    Button(false, 1);
    headless::ClearScript();
    Settle();
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> c;
    for (int32_t i = 0; i < Menu->Items()->Count(); ++i) c.push_back(Menu->Items()->Items(i)->Caption());
    return c;
  }

  TVectorSlider* S = nullptr;
  TQuickPopupMenu* Menu = nullptr;
  TTypedValueAnswer Answer;
  TUserQuestions* Previous = nullptr;
  int32_t Changes = 0;
};

TEST_F(SelectorValueMenu, PastingSetsTheClipboardsShareOfTheRange) {
  struct TCase {
    const char* Clip;
    const char* Caption;  // the paste item's as the menu opened
    // The share is held between 0 and 1 and scaled to the range: 3/4 of 200 is 150, 250% becomes
    // 100% and -3 becomes 0%. The quotient 1e300/1e-10 is too large for a double, so the item is
    // disabled just as for plain text.
    int32_t Value;        // after choosing it (-1: the item is disabled)
  } cases[] = {
      {"50%", "&Paste value (50%)", 100}, {"3/4", "&Paste value (75%)", 150}, {"0.25", "&Paste value (25%)", 50},
      {"250%", "&Paste value (100%)", 200}, {"-3", "&Paste value (0%)", 0},    {"Kick", "&Paste value", -1},
      {"", "&Paste value", -1},            {"1e300/1e-10", "&Paste value", -1},
  };
  for (const TCase& c : cases) {
    // No case yields 77, so a value that was left alone can be told from one that was set. The
    // counter is cleared afterwards, so this call is not counted.
    S->SetValueProp(77);
    Changes = 0;
    SetClipboardText(c.Clip);
    Choose(c.Caption);
    const std::vector<std::string> expected{"Other", "&Reset", "&Copy value", c.Caption, "&Type in value..."};
    EXPECT_EQ(Captions(), expected) << c.Clip << ": two openings leave four value items";
    TMenuItem* paste = Menu->Items()->Items(3);
    EXPECT_EQ(paste->Enabled(), c.Value >= 0) << c.Clip;
    if (c.Value < 0) {
      EXPECT_EQ(S->Value(), 77) << c.Clip << ": nothing set";
      EXPECT_EQ(Changes, 0) << c.Clip;
    } else {
      EXPECT_EQ(S->Value(), c.Value) << c.Clip;
      EXPECT_EQ(Changes, 1) << c.Clip;
    }
  }
}

TEST_F(SelectorValueMenu, CopyPutsTheNormalisedValueOnTheClipboardAndResetTheDefault) {
  S->SetValueProp(50);
  Choose("&Copy value");
  EXPECT_EQ(GetClipboardText().value_or(""), "0.25");
  // Copied from one range, pasted into another.
  TVectorSlider* other = Place<TVectorSlider>(20, 100, 200, 24);
  other->SetMin(0);
  other->SetMax(8);
  // The same menu now serves the second slider. The item is run directly, since opening the menu
  // would call MenuOpens and bind the items to S again. The copied 0.25 gives 2 in a range of 8.
  AddValueMenuItems(other, Menu, 1);
  ClickMenuItemPath(Menu->Items()->Items(3));
  EXPECT_EQ(other->Value(), 2);

  Changes = 0;
  // Choose opens the menu, so the items act on S again.
  Choose("&Reset");
  EXPECT_EQ(S->Value(), 20);
  EXPECT_EQ(Changes, 1);
}

TEST_F(SelectorValueMenu, TypingInAsksForTheValueAndACancelAppliesTheShownValueAgain) {
  struct TCase {
    bool Accept;
    const char* Typed;
    // A typed 50 counts as 50% and gives 100, and 120% stops at 200. Text that is no finite number
    // changes nothing and tells nothing, while a cancel keeps 50 but still tells one change.
    int32_t Value, Changes;
  } cases[] = {
      {true, "3/4", 150, 1}, {true, "50", 100, 1}, {true, "120%", 200, 1}, {true, "abc", 50, 0},
      {true, "inf", 50, 0},  {false, "3/4", 50, 1},
  };
  for (const TCase& c : cases) {
    S->SetValueProp(50);
    Changes = 0;
    Answer.Asked.clear();
    Answer.Accept = c.Accept;
    Answer.Typed = c.Typed;
    Choose("&Type in value...");
    EXPECT_EQ(Answer.Asked, std::vector<std::string>{"Value|0.25"}) << c.Typed;
    EXPECT_EQ(S->Value(), c.Value) << c.Typed << (c.Accept ? "" : " cancelled");
    EXPECT_EQ(Changes, c.Changes) << c.Typed << (c.Accept ? "" : " cancelled");
  }
}

}  // namespace
}  // namespace kw
