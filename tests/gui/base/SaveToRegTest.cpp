// Windows and controls written to the settings store and read back: placement states, the
// positioning rule, parents, control values with a control of another class in the list, and
// file paths whose file went away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/FormSnap.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/WPControl.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinWindows.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// Each window has a key of its own below this one, such as Test\Windows\Maxi, so two forms with
// the same name share their stored placement.
constexpr const char* kSaveRegPrefix = "Test\\Windows";

class SaveToRegs : public test::TWinFixture {
 protected:
  // The store is opened after the scoped settings file is in place, and TearDown closes the two in
  // the opposite order.
  void SetUp() override {
    TWinFixture::SetUp();
    UpdateVirtualWorkArea();
    Settings = std::make_unique<test::TScopedSettingsFile>();
    Store = std::make_unique<TQuickRegIniFile>("Software\\KwTest\\SaveToReg");
  }
  void TearDown() override {
    // Newest first, so a form parented to an earlier one goes before its parent.
    for (auto it = Made.rbegin(); it != Made.rend(); ++it) delete *it;
    Made.clear();
    Store.reset();
    Settings.reset();
    // Handles what the deleted windows left in the queue while the fixture is still up.
    Application->ProcessMessages();
    TWinFixture::TearDown();
  }
  TUnpaintedWPForm* Form(const std::string& name, const TRect& r) {
    auto* f = new TUnpaintedWPForm(nullptr);
    // The form has no owner, so this list is what frees it.
    Made.push_back(f);
    f->SetName(name);
    f->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    f->SetWindowBorder({4, 4, 4, 4});
    f->SetMinMax({100, 80, 8192, 8192});
    f->CaptionSize = {120, 20};
    return f;
  }
  // Returns -99 when nothing is stored, a value none of the tests writes, so a missing entry can
  // be told from a stored 0.
  int32_t Int(const std::string& name, const std::string& ident) {
    return Store->ReadInteger(std::string(kSaveRegPrefix) + "\\" + name, ident, -99);
  }
  std::unique_ptr<test::TScopedSettingsFile> Settings;
  std::unique_ptr<TQuickRegIniFile> Store;
  std::vector<TCustomForm*> Made;
};

// The size saved for a maximized window is the one it goes back to: 508 - 100 = 408 wide and 428 -
// 120 = 308 high.
TEST_F(SaveToRegs, StatesAreSavedWithTheNormalRectangleAndReloaded) {
  auto* f = Form("Maxi", {100, 120, 508, 428});
  f->Show();
  f->SetMaximized(true);
  SaveFormPlacement(f, Store.get(), kSaveRegPrefix, sfpPosition | sfpSize);
  EXPECT_EQ(Int("Maxi", "State"), 2);
  EXPECT_EQ(Int("Maxi", "Left"), 100);
  EXPECT_EQ(Int("Maxi", "Top"), 120);
  EXPECT_EQ(Int("Maxi", "Width"), 408);
  EXPECT_EQ(Int("Maxi", "Height"), 308);

  // Reloaded into a window already maximized: the rectangle waits behind it.
  auto* g = Form("Maxi", {10, 10, 310, 210});
  g->Show();
  g->SetMaximized(true);
  // It has the first form's name and so reads that form's entry. The window stays maximized, and
  // the loaded rectangle shows only once it is restored.
  LoadFormPlacement(g, Store.get(), kSaveRegPrefix);
  EXPECT_TRUE(g->Maximized());
  g->SetMaximized(false);
  EXPECT_EQ(g->BoundsRect(), (TRect{100, 120, 508, 428}));

  // Minimized is written as normal.
  auto* m = new TForm(nullptr);
  Made.push_back(m);
  m->SetName("Mini");
  m->SetWindowState(TWindowState::wsMinimized);
  // With no flags the state is still written, but the position is not.
  SaveFormPlacement(m, Store.get(), kSaveRegPrefix, 0);
  EXPECT_EQ(Int("Mini", "State"), 0);
  EXPECT_EQ(Int("Mini", "Left"), -99) << "no position flag, no position";
}

// State 1 marks a collapsed form. The stored size is that of the open form, 408 - 100 = 308 by 308
// - 100 = 208, not that of the collapsed one on screen.
TEST_F(SaveToRegs, ACollapsedFormKeepsItsUncollapsedSize) {
  auto* f = Form("Coll", {100, 100, 408, 308});
  f->Show();
  f->SetCaptionized(true);
  ASSERT_TRUE(f->Captionized());
  SaveFormPlacement(f, Store.get(), kSaveRegPrefix, sfpPosition | sfpSize | sfpVisible);
  EXPECT_EQ(Int("Coll", "State"), 1);
  EXPECT_EQ(Int("Coll", "Width"), 308);
  EXPECT_EQ(Int("Coll", "Height"), 208);

  // Starts at another place and size, so the final rectangle can only come from the store: 100 +
  // 308 = 408 and 100 + 208 = 308.
  auto* g = Form("Coll", {300, 300, 500, 500});
  g->Show();
  LoadFormPlacement(g, Store.get(), kSaveRegPrefix);
  EXPECT_TRUE(g->Captionized());
  EXPECT_EQ(g->Left(), 100);
  g->SetCaptionized(false);
  EXPECT_EQ(g->BoundsRect(), (TRect{100, 100, 408, 308})) << "un-collapsed to the stored size";
}

TEST_F(SaveToRegs, PositioningRuleAndDesktopParent) {
  auto* holder = Form("Holder", {0, 0, 800, 600});
  auto* f = Form("Child", {10, 10, 210, 160});
  f->Position = TPosition::poScreenCenter;
  // Nothing has been saved for this form yet, so the load must leave it as it is.
  LoadFormPlacement(f, Store.get(), kSaveRegPrefix);
  EXPECT_EQ(f->Position, TPosition::poScreenCenter) << "no stored Left keeps the rule";

  f->SetParent(holder);
  SaveFormPlacement(f, Store.get(), kSaveRegPrefix, sfpPosition | sfpParent);
  EXPECT_EQ(Store->ReadString(std::string(kSaveRegPrefix) + "\\Child", "Parent", ""), "Holder");
  // Replaces the saved parent's name by hand. On loading, this word takes the form out of its
  // parent instead of looking for a form of that name.
  Store->WriteString(std::string(kSaveRegPrefix) + "\\Child", "Parent", "Desktop");
  LoadFormPlacement(f, Store.get(), kSaveRegPrefix);
  EXPECT_EQ(f->Position, TPosition::poDesigned) << "the stored position wins";
  EXPECT_EQ(f->Parent(), nullptr) << "made a top-level window";
}

TEST_F(SaveToRegs, ControlValuesSkipOtherClassesBothWays) {
  auto* f = Form("Values", {0, 0, 400, 300});
  auto* sel = new TSelector(f);
  sel->SetName("Sel");
  sel->SetParent(f);
  sel->SetMax(100);
  sel->SetDefaultValue(5);
  auto* label = new TQuickLabel(f);
  label->SetName("Label");
  label->SetParent(f);
  auto* scroller = new TQuickScroller(f);
  scroller->SetName("Scroll");
  scroller->SetParent(f);
  scroller->SetMax(1000);
  auto* panel = new TVectorPanel(f);
  panel->SetName("Panel");
  panel->SetParent(f);
  const std::vector<TControl*> list{sel, label, scroller, panel};

  sel->SetValue(42, false);
  scroller->ScrollTo(0, 300);
  panel->SetCollapsed(true);
  // The 3 is the index of the last control, not a count: the panel at index 3 is saved too. The
  // label has no value to save and must not end the loop.
  LoadOrSaveControl(list, 3, Store.get(), true, "Test\\Values");
  EXPECT_EQ(Store->ReadInteger("Test\\Values", "Sel", -1), 42);
  EXPECT_EQ(Store->ReadInteger("Test\\Values", "Label", -1), -1);
  EXPECT_EQ(Store->ReadInteger("Test\\Values", "Scroll", -1), 300) << "written past the label";
  EXPECT_EQ(Store->ReadInteger("Test\\Values", "Panel", -1), 1);

  // Brings the selector back to its default of 5. The scroller and the panel are changed by hand
  // below, so that each of the three has something to get back from the store.
  ResetControlsToDefault(list, 3);
  EXPECT_EQ(sel->Value(), 5);
  scroller->ScrollTo(0, 0);
  panel->SetCollapsed(false);
  // An entry that happens to bear the label's name must be passed over on loading, just as none
  // was written on saving.
  Store->WriteInteger("Test\\Values", "Label", 7);
  LoadOrSaveControl(list, 3, Store.get(), false, "Test\\Values");
  EXPECT_EQ(sel->Value(), 42);
  EXPECT_EQ(scroller->Position(), 300);
  EXPECT_TRUE(panel->Collapsed());
}

TEST_F(SaveToRegs, FilePathsAndVariableLists) {
  test::TTempDir dir;
  const std::string file = dir.Path() + "/kept.kwp";
  // The unnamed stream closes at the end of the statement, so the file is on disk before its path
  // is saved.
  std::ofstream(file) << "x";
  std::string path = file;
  LoadOrSaveFilePath("Last", path, Store.get(), true, "Test\\Paths");
  std::filesystem::remove(file);
  path = "/previous";
  LoadOrSaveFilePath("Last", path, Store.get(), false, "Test\\Paths");
  EXPECT_EQ(path, "/previous") << "a deleted file's path is ignored";
  // Nothing is saved again here: the stored path outlived the load that ignored it and counts
  // again once the file is back.
  std::ofstream(file) << "x";
  LoadOrSaveFilePath("Last", path, Store.get(), false, "Test\\Paths");
  EXPECT_EQ(path, file);

  int32_t a = 3, b = -4;
  std::string s = "text";
  bool on = true;
  // Names and variables are paired by position, so both lists must have the same order. The bool
  // chooses the direction: true writes the variables, false reads them.
  LoadOrSaveIntegers({"A", "B"}, {&a, &b}, true, "Test\\Lists", Store.get());
  LoadOrSaveStrings({"S"}, {&s}, true, "Test\\Lists", Store.get());
  LoadOrSaveBooleans({"On"}, {&on}, true, "Test\\Lists", Store.get());
  // Cleared so that the values checked below can only have come from the store.
  a = b = 0, s.clear(), on = false;
  int32_t untouched = 11;
  LoadOrSaveIntegers({"A", "B", "None"}, {&a, &b, &untouched}, false, "Test\\Lists", Store.get());
  LoadOrSaveStrings({"S"}, {&s}, false, "Test\\Lists", Store.get());
  LoadOrSaveBooleans({"On"}, {&on}, false, "Test\\Lists", Store.get());
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, -4);
  EXPECT_EQ(untouched, 11) << "a missing value keeps the variable";
  EXPECT_EQ(s, "text");
  EXPECT_TRUE(on);
}

}  // namespace
}  // namespace kw
