// The toolkit's menu model: items built from string lists with paths, separators and
// headings, short-cuts of invisible items, radio groups and click paths; and the menu look
// from one base colour and at each popup scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickMenuProp.h"
#include "platform/WinTypes.h"

namespace kw {
namespace {

// Lists the direct children only; a sub-menu's own items need a second call.
std::vector<std::string> Captions(const TMenuItem* item) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < item->Count(); ++i) out.push_back(item->Items(i)->Caption());
  return out;
}

TStringList Lines(const std::vector<std::string>& lines) {
  TStringList list;
  for (const std::string& l : lines) list.Add(l);
  return list;
}

TEST(QuickMenu, AddStringsMakesSubMenusOrHeadingsFromPaths) {
  TPopupMenu menu(nullptr);
  auto* root = AddQuickMenuItem(menu.Items(), -1, "Presets", {});
  AddQuickMenuItem(root, -1, "Existing", {});
  // The fifth argument is the tag of the first line and the following lines count up from it, so
  // "Drums\\Snare", the second line, gets 10 + 1 = 11. The 0 before the handler asks for
  // sub-menus, and the 1 in the later call asks for headings.
  root->AddStrings(Lines({"Drums\\Kick", "Drums\\Snare", "Bass", "default"}), 0, nullptr, {}, 10);
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"Drums", "Existing", "Bass", "default"}))
      << "one sub-menu for the shared path, sub-menus first, the rest after the items there were";
  EXPECT_EQ(Captions(root->Items(0)), (std::vector<std::string>{"Kick", "Snare"}));
  EXPECT_EQ(root->Items(0)->Items(1)->Tag, 11);
  EXPECT_TRUE(root->Items(3)->Default()) << "\"default\" in any case";
  EXPECT_FALSE(root->Items(2)->Default());

  auto* headed = AddQuickMenuItem(menu.Items(), -1, "Headed", {});
  headed->AddStrings(Lines({"Drums\\Kick", "Drums\\Snare", "Keys\\Piano", "-", "-Plain heading"}), 1, nullptr, {}, 0);
  EXPECT_EQ(Captions(headed),
            (std::vector<std::string>{"-Drums", "Kick", "Snare", "-Keys", "Piano", "-", "-Plain heading"}))
      << "a heading \"-component\" with the items after it";
  // Kind 2 is a heading with text, kind 1 a bare separator line and kind 0 an ordinary item.
  EXPECT_EQ(ItemSeparatorKind(headed->Items(0)), 2);
  EXPECT_EQ(ItemSeparatorKind(headed->Items(5)), 1);
  EXPECT_EQ(ItemSeparatorKind(headed->Items(1)), 0);
  auto* plain = static_cast<TQuickMenuItem*>(headed->Items(1));
  // Items made from strings carry this flag, so a name that happens to begin with a dash stays an
  // item that can be chosen.
  EXPECT_TRUE(plain->Flags & qmfNormalCaption);
  plain->SetCaption("-not a heading");
  EXPECT_FALSE(plain->IsLine()) << "a plain caption is never a separator";
}

TEST(QuickMenu, ShortCutsRadioGroupsAndClickPaths) {
  TPopupMenu menu(nullptr);
  std::vector<std::string> clicks;
  struct TLog {
    std::vector<std::string>* Out;
    void Click(TObject* s) { Out->push_back(static_cast<TMenuItem*>(s)->Caption()); }
  } log{&clicks};
  // The event holds the address of log, and log holds that of clicks, so both have to live as long
  // as items are clicked.
  const TNotifyEvent onClick = MakeEvent<&TLog::Click>(&log);
  auto* hidden = AddQuickMenuItem(menu.Items(), -1, "Hidden", onClick);
  hidden->SetVisible(false);
  auto* plain = AddQuickMenuItem(hidden, -1, "Plain", onClick);
  plain->SetShortCut(ShortCut('P', ssCtrl));
  auto* anyway = AddQuickMenuItem(hidden, -1, "Anyway", onClick);
  anyway->SetShortCut(ShortCut('A', ssCtrl));
  anyway->Flags = qmfClickIfInvisible;
  EXPECT_FALSE(menu.IsShortCut('P', ssCtrl)) << "a parent is invisible";
  // IsShortCut also clicks the item it finds, which is why "Anyway" is in the log without any call
  // to Click. The flag lets the search accept an item whose parent is hidden.
  EXPECT_TRUE(menu.IsShortCut('A', ssCtrl));
  EXPECT_EQ(clicks, (std::vector<std::string>{"Anyway"}));

  auto* group = AddQuickMenuItem(menu.Items(), -1, "Group", {});
  for (int32_t tag : {3, 5, 7}) {
    auto* r = AddQuickMenuItem(group, -1, std::to_string(tag), onClick);
    r->SetRadioItem(true);
    r->SetGroupIndex(2);
    r->Tag = tag;
  }
  // Checks the item of group 2 whose tag is 5. Asking for group 1, which has no items here, gives
  // 0.
  SetRadioGroupTag(group, 2, 5);
  EXPECT_EQ(GetRadioGroupTag(group, 2), 5);
  EXPECT_EQ(GetRadioGroupTag(group, 1), 0);
  clicks.clear();
  group->Items(1)->Click();
  EXPECT_TRUE(clicks.empty()) << "a checked radio item stays as it is";

  hidden->SetVisible(true);
  clicks.clear();
  // Clicks the parents from the outermost down and then the item, as a user opening the menus
  // would.
  ClickMenuItemPath(plain);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Hidden", "Plain"}));
  hidden->SetEnabled(false);
  clicks.clear();
  ClickMenuItemPath(plain);
  EXPECT_TRUE(clicks.empty()) << "the walk stops after the disabled parent";
  EXPECT_FALSE(IsItemSelectable(&menu, hidden));
  // The disabled parent does not count against the item here, though it does stop the click path
  // above.
  EXPECT_TRUE(IsItemSelectable(&menu, anyway));
}

TEST(QuickMenu, TheLookFromABaseColourAndThePopupScale) {
  TQuickMenuProp prop;
  prop.SetBaseColor(0xFFFFFF);
  // Each channel is 255 - 164 = 91, which is 0x5B.
  EXPECT_EQ(prop.BackColor, 0x5B5B5Bu) << "a light base gives a dark menu: d stops at -164";
  EXPECT_EQ(prop.BorderColor, 0x101010u);
  EXPECT_EQ(prop.Alpha, 236);
  EXPECT_EQ(prop.Margins, (TRect{0, 0, 0, 0}));
  // The gap follows the scale: 22 * 1.5 = 33 and 22 * 2 = 44. At 0.5 it stays at 22, so a scale
  // below 1 makes nothing smaller. The narrow gutter drops its fraction, 3 * 1.5 = 4.5 giving 4.
  // Setting the scales one after another also shows that each starts from the unscaled sizes and
  // does not multiply the last result.
  struct TCase {
    float Scale;
    int32_t BorderWidth, ShortcutGap, NarrowGutterWidth;
  } cases[] = {{1, 2, 22, 3}, {1.5f, 2, 33, 4}, {0.5f, 2, 22, 3}, {2, 3, 44, 6}};
  for (const TCase& c : cases) {
    prop.SetScale(c.Scale);
    EXPECT_EQ(prop.BorderWidth, c.BorderWidth) << c.Scale;
    EXPECT_EQ(prop.ShortcutGap, c.ShortcutGap) << c.Scale;
    EXPECT_EQ(prop.NarrowGutterWidth, c.NarrowGutterWidth) << c.Scale;
  }
  ASSERT_NE(DefaultQuickMenuProp, nullptr) << "made at load time";
  EXPECT_EQ(DefaultQuickMenuProp->BackColor, 0xC7C2B9u);
}

}  // namespace
}  // namespace kw
