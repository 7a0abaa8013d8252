// The browser's options menu (its caption bar's menu button, command 90 of the control
// surfaces): each item changes the option or runs the command it names; before opening, the
// menu shows the options; Ctrl+E and Ctrl+U act on the tree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/GlobalTransport.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/SysBtn.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "support/MenuScript.h"
#include "ui/browser/BrowserFixture.h"
#include "ui/main/MainSettings.h"
#include "ui/settings/SettingsForm.h"

namespace kw {
namespace {

class BrowserOptionsMenu : public test::TBrowserFixture {
 protected:
  void TearDown() override {
    MainSwitches.SBThumbnails = SavedThumbnails;
    TBrowserFixture::TearDown();
  }
  // Clicks the item (under the sub-menu of that caption when one is given) after the menu's
  // preparation for showing.
  void Choose(const std::string& submenu, const std::string& caption) {
    TMenuItem* root = Browser->BrowserMenu->Items();
    TMenuItem* parent = submenu.empty() ? root : root->Find(submenu);
    ASSERT_NE(parent, nullptr) << submenu;
    Browser->BrowserMenuPopup(nullptr);
    TMenuItem* item = parent->Find(caption);
    ASSERT_NE(item, nullptr) << caption;
    item->Click();
    Application->ProcessMessages();
  }
  std::vector<std::string> Names(TVirtualNode* parent) {
    std::vector<std::string> r;
    for (auto& c : parent->Children) r.push_back(Browser->Model().Info(c.get())->Name);
    return r;
  }
  bool SavedThumbnails = MainSwitches.SBThumbnails;
};

TEST_F(BrowserOptionsMenu, EachItemChangesItsOptionOrRunsItsCommand) {
  ShowBrowserWith({"Drums/kick.wav", "Drums/snare.wav", "Keys/piano.wav", "Keys/readme.xyz"});
  const TBrowserOptions& o = Browser->Model().Options;
  struct TCase {
    std::string Submenu, Item;
    std::function<bool()> Done;
  };
  const bool images = o.ShowImages;
  const int32_t reads = Browser->RereadCount;
  const std::vector<TCase> cases = {
      {"Size", "Big", [&] { return Browser->Metrics().Level == 3; }},
      {"Size", "Compact", [&] { return Browser->Metrics().Level == 0; }},
      {"", "Show file extensions", [&] { return o.ShowExtensions; }},
      {"", "Show unknown file types",
       [&] {
         Browser->SBTree->SetExpanded(Top("Keys"), true);
         return o.ShowUnknownTypes && Child(Top("Keys"), "readme.xyz") != nullptr;
       }},
      {"Sort by", "Date", [&] { return o.SortMode == 2; }},
      {"Sort by", "Name", [&] { return o.SortMode == 0; }},
      {"Sort by", "Group", [&] { return !o.GroupSort; }},
      {"", "Show only one folder content", [&] { return o.OneFolder; }},
      {"", "Show folder icons", [&] { return !o.FolderIcons; }},
      {"", "Show images", [&] { return o.ShowImages != images && MainSwitches.SBThumbnails == o.ShowImages; }},
      {"", "Reread structure", [&] { return Browser->RereadCount > reads && Top("Keys")->Expanded; }},
      {"", "Collapse structure", [&] { return !Top("Keys")->Expanded; }},
      {"Current snapshot", "Snap 3", [&] { return Browser->CurrentPane == 2; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    Choose(c.Submenu, c.Item);
    EXPECT_TRUE(c.Done());
  }

  // Only opened folders: the closed top-level rows go but the focused one; off, all come back.
  Browser->SBTree->SetExpanded(Top("Drums"), true);
  Browser->SBTree->SetFocusedNode(Top("Projects"));
  Choose("", "Show only opened folders");
  EXPECT_EQ(Names(Browser->SBTree->RootNode()), (std::vector<std::string>{"Drums", "Projects"}));
  Choose("", "Show only opened folders");
  EXPECT_NE(Top("Keys"), nullptr);
  EXPECT_TRUE(Top("Drums")->Expanded) << "the opened folder stays open";

  // The extra folders are the Settings dialog's file page.
  Choose("", "Configure extra folders");
  ASSERT_NE(MIDIForm, nullptr);
  EXPECT_TRUE(MIDIForm->Visible());
  EXPECT_EQ(MIDIForm->ActivePage(), spFile);
  MIDIForm->SetVisible(false);
}

TEST_F(BrowserOptionsMenu, BeforeOpeningItShowsTheOptions) {
  ShowBrowserWith({"Drums/kick.wav"});
  Browser->SetItemSize(4);
  Browser->SearchText.clear();
  Browser->BrowserMenuPopup(nullptr);
  TMenuItem* root = Browser->BrowserMenu->Items();
  EXPECT_FALSE(root->Find("Find &next")->Enabled()) << "no search text yet";
  EXPECT_FALSE(root->Find("Find &previous")->Enabled());
  EXPECT_TRUE(root->Find("Size")->Find("Huge")->Checked());
  EXPECT_FALSE(root->Find("Size")->Find("Medium")->Checked());
  EXPECT_TRUE(root->Find("Sort by")->Find("Name")->Checked());
  EXPECT_EQ(root->Find("Sort by")->Find("Group")->Checked(), Browser->Model().Options.GroupSort);
  EXPECT_EQ(root->Find("Show only opened folders")->Enabled(), Browser->CurrentPane != kBrowserAutoPane);
  Browser->SelectPane(kBrowserAutoPane);
  Browser->SearchText = "kick";
  Browser->BrowserMenuPopup(nullptr);
  EXPECT_TRUE(root->Find("Find &next")->Enabled());
  EXPECT_FALSE(root->Find("Show only opened folders")->Enabled()) << "not on the \"Auto\" pane";
  EXPECT_TRUE(root->Find("Current snapshot")->Find("Auto")->Checked());
  ASSERT_NE(Browser->BrowserMenu->Items()->Find("Auto-hide"), nullptr);
  EXPECT_FALSE(Browser->BrowserMenu->Items()->Find("Auto-hide")->Checked()) << "off at first";
}

TEST_F(BrowserOptionsMenu, TheKeysToggleTheOptionsAndCommandNinetyWantsAPositiveValue) {
  ShowBrowserWith({"Drums/kick.wav"});
  Browser->SBTree->SetFocusedNode(Top("Drums"));
  Browser->SBTree->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(ProcessGlobalTransport(90, 0, gtAccept, gtOtherWindow), gtNotHandled);
  EXPECT_TRUE(Browser->SBMenuBtn->OnClick) << "the caption bar's menu button opens the menu";

  // Ctrl+E and Ctrl+U in the tree.
  const TBrowserOptions& o = Browser->Model().Options;
  for (const char key : {'E', 'U'}) {
    const bool before = key == 'E' ? o.ShowExtensions : o.ShowUnknownTypes;
    headless::Key(VK_CONTROL, true);
    headless::Key(key, true);
    headless::Key(key, false);
    headless::Key(VK_CONTROL, false);
    Application->ProcessMessages();
    EXPECT_NE(key == 'E' ? o.ShowExtensions : o.ShowUnknownTypes, before) << key;
  }
}

// The real menu, its modal loop run by scripted pointer steps: opened by a click on the caption
// bar's menu button (below the button) or by command 90 with a positive value (at the pointer);
// an item clicked in it changes its option and closes it.
TEST_F(BrowserOptionsMenu, TheMenuButtonAndCommandNinetyOpenTheRealMenu) {
  ShowBrowserWith({"Drums/kick.wav"});
  Browser->SBTree->SetFocusedNode(Top("Drums"));
  Browser->SBTree->SetFocus();
  Application->ProcessMessages();
  const TBrowserOptions& o = Browser->Model().Options;
  TSysBtn* btn = Browser->SBMenuBtn;
  const TPoint below = btn->ClientToScreen({0, btn->Height()});
  const TPoint centre = btn->ClientToScreen({btn->Width() / 2, btn->Height() / 2});
  const TPoint pointer{300, 400};
  struct TCase {
    const char* Name;
    std::function<void()> Open;
    TPoint Corner;
    const char* Item;
    const bool* Option;
  };
  const std::vector<TCase> cases = {
      {"menu button", [&] { headless::Click(centre.X, centre.Y); }, below, "Show file extensions", &o.ShowExtensions},
      {"command 90",
       [&] {
         headless::MouseMove(pointer.X, pointer.Y);
         EXPECT_EQ(ProcessGlobalTransport(90, 1, gtAccept, gtOtherWindow), gtOtherWindow);
       },
       pointer, "Show only one folder content", &o.OneFolder},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool before = *c.Option;
    bool opened = false;
    TPoint corner{-1, -1};
    test::RunWhileMenuOpen(Browser->Handle(), c.Open,
                           {[&] {
                              TQuickPopupMenu* m = GetOpenQuickPopup();
                              opened = m == Browser->BrowserMenu && m->TopWindow();
                              if (opened) corner = {m->TopWindow()->Left(), m->TopWindow()->Top()};
                            },
                            test::ClickItemStep(Browser->BrowserMenu, Browser->BrowserMenu->Items(), c.Item)});
    EXPECT_TRUE(opened);
    // The long menu moves up as far as it must to fit on the screen.
    EXPECT_EQ(corner.X, c.Corner.X);
    EXPECT_LE(corner.Y, c.Corner.Y);
    EXPECT_GE(corner.Y, 0);
    EXPECT_NE(*c.Option, before) << c.Item;
    EXPECT_EQ(GetOpenQuickPopup(), nullptr) << "the click closed the menu";
    headless::ClearScript();
  }
}

}  // namespace
}  // namespace kw
