// The main window's pattern panel under the headless pointer: the Patterns menu lists the
// used patterns (the current one bold), its "&Clone" chosen after a left click on the menu
// button selects the clone, the selector's text and hint follow the pattern and its width,
// and the "+" button selects the next empty pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "song/PatternTable.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "support/MenuScript.h"
#include "ui/main/TarlomixMainForm.h"
#include "MainWindowFixture.h"

namespace kw {
namespace {

class PatternPanel : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();  // scripted steps run inside the menus' loops
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    if (!MainForm) return;
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    MainForm->Show();
    MainForm->ArrangeToolBars(0);
    Application->ProcessMessages();
    ModelHooks().SelectPattern(1);
  }
  void TearDown() override {
    headless::ClearScript();
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    MainWindowFixture::TearDown();
  }
  // The list part of the Patterns menu as it opens: captions, bold ones marked with "*".
  static std::vector<std::string> ListedPatterns() {
    TTarlomixMainForm& f = *MainForm;
    f.PatSelMenuPopup(f.PatMenu);
    std::vector<std::string> out;
    TMenuItem* items = f.PatMenu->Items();
    for (int32_t i = 0; i < items->Count() && items->Items(i) != f.PSFirstPatMenu; ++i) {
      TMenuItem* item = items->Items(i);
      if (item->Caption() == "-") continue;
      out.push_back(item->Caption() + (item->Default() ? "*" : ""));
    }
    return out;
  }
  // A left click in the middle of the control.
  static void Click(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::MouseMove(p.X, p.Y);
    Application->ProcessMessages();
    headless::MouseButton(0, true);
    Application->ProcessMessages();
    headless::MouseButton(0, false);
    Application->ProcessMessages();
  }
};

TEST_F(PatternPanel, TheMenuListsTheUsedPatterns) {
  EXPECT_EQ(ListedPatterns(), std::vector<std::string>{"Pattern 1*"});
  SetPatternName(7, "Lead");
  SetPatternName(3, "-Hidden");
  ModelHooks().SelectPattern(3);
  EXPECT_EQ(ListedPatterns(), (std::vector<std::string>{"-Hidden*", "Lead"}));
  ModelHooks().SelectPattern(7);
  EXPECT_EQ(ListedPatterns(), (std::vector<std::string>{"-Hidden", "Lead*"}));
}

TEST_F(PatternPanel, CloneFromTheMenuButtonSelectsTheClone) {
  TTarlomixMainForm& f = *MainForm;
  SetPatternName(1, "Bass");
  test::ScriptMenuItemClick(f.PatMenu, "&Clone");
  {
    test::TMenuWatchdog watchdog(f.Handle());
    Click(f.PatMenuBtn);
  }
  headless::ClearScript();
  EXPECT_EQ(CurrentPattern, 2);
  EXPECT_EQ(f.PatSelect->Value(), 2);
  EXPECT_EQ(PatternTable[2].Name, "Bass #2");
  EXPECT_EQ(f.PatSelect->Hint(), "|^?172^^d^^+- ^Bass #2");
}

TEST_F(PatternPanel, TheSelectorShowsTheNameWhenThereIsRoom) {
  TTarlomixMainForm& f = *MainForm;
  EXPECT_EQ(f.PatSelect->Hint(), "|^?172^^d^^+- ^Pattern selector");
  const int32_t font = int32_t(f.PatSelect->QuickFont().Height());
  struct Case {
    int32_t width;
    const char* text;
  };
  for (const Case& c : {Case{3 * font - 1, "7"}, Case{3 * font, "Pattern 7"}}) {
    f.PatSelect->SetWidth(c.width);
    std::string text;
    f.PatSelectGetText(f.PatSelect, 7, text);
    EXPECT_EQ(text, c.text) << c.width;
  }
}

TEST_F(PatternPanel, ThePlusButtonSelectsTheNextEmptyPattern) {
  TTarlomixMainForm& f = *MainForm;
  SetPatternName(2, "Used");
  ModelHooks().SelectPattern(1);
  Click(f.PatNextEmptyBtn);  // the name dialog is cancelled headless
  EXPECT_EQ(CurrentPattern, 3);
  EXPECT_EQ(f.PatSelect->Value(), 3);
}

}  // namespace
}  // namespace kw
