// Region names and notes in the audio editor: the region menu's rename, info and quick names
// from a right press on a region handle, the walks over all regions from the "&Regions" menu
// and its keys (each one undo step, "Cancel all" ending them), and names found from the sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/WAVSample.h"
#include "core/ColorTools.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "ui/sampleeditor/AudioEditorFixture.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {
namespace {

constexpr uint32_t kVkCtrl = 0x11, kVkAlt = 0x12, kVkF2 = 0x71, kVkReturn = 0x0D, kVkEscape = 0x1B;

// A script step that clicks the item of the open menu's top window with this caption.
void PickOpenItem(const std::string& caption) {
  headless::Script([caption] {
    TQuickPopupMenu* m = GetOpenQuickPopup();
    TQuickPopupMenuWindow* w = m ? m->TopWindow() : nullptr;
    for (int32_t k = 0; w && k < w->ShownItem()->Count(); ++k)
      if (w->ShownItem()->Items(k)->Caption() == caption && w->ShownItem()->Items(k)->Visible()) {
        const TRect r = w->ItemScreenRect(w->ShownItem()->Items(k));
        headless::Click((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        return;
      }
    ADD_FAILURE() << "no open menu item " << caption;
    CloseOpenQuickPopup();
  });
}

void TypeName(const std::string& text) {
  headless::Script([text] { headless::TypeText(text); });
  headless::Script([] { headless::KeyPress(kVkReturn); });
}

class AudioEditorRegionNames : public test::TAudioEditorFixture {
 protected:
  // A mono float sample of a second with unnamed regions of 0.1 s from the given starts.
  void SetRegions(const std::vector<int32_t>& starts) {
    TWAVSample& s = Form->Sample();
    s.SetFormatInfo(1, kSampleFloat32);
    s.SetLength(44100, true);
    s.ClearRegions(0xFF);
    for (int32_t start : starts) s.AddRegion("", start, start + 4409);
    Ed->RefreshMetrics();
    Ed->ZoomAll();
    Ed->InvalidateViews();
    Pump();
  }
  // A right press on the start handle of region i opens the region menu; the queued steps
  // run in it.
  void RightPressOnRegion(int32_t index) {
    const TRect* h = nullptr;
    for (const auto& v : Ed->VisRegions)
      if (v.Index == index) h = &v.Start;
    ASSERT_NE(h, nullptr);
    const TPoint at = Ed->EnvVisual->ClientToScreen({(h->Left + h->Right) / 2, (h->Top + h->Bottom) / 2});
    headless::Click(at.X, at.Y, 1);
    Pump();
    EXPECT_EQ(headless::ScriptLeft(), 0u);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TWAVRegion& r : Form->Sample().Regions) names.push_back(r.RegionName);
    return names;
  }
};

TEST_F(AudioEditorRegionNames, TheRegionMenuRenamesSetsTheInfoAndGivesQuickNames) {
  SetRegions({4410, 22050});
  TWAVSample& s = Form->Sample();
  const int32_t steps = Ed->UndoCount();
  PickOpenItem("Rename...");
  TypeName("Clap 1");
  RightPressOnRegion(1);
  EXPECT_EQ(s.Regions[1].RegionName, "Clap 1");

  PickOpenItem("Set info...");
  TypeName("kit-info");
  RightPressOnRegion(1);
  EXPECT_EQ(s.Regions[1].RegionInfo, "kit-info");
  EXPECT_EQ(s.Regions[1].RegionName, "Clap 1");

  // The info shows as the menu's second heading; quick names lose their "&".
  std::string info;
  headless::Script([&] {
    info = Ed->RgnInfoMenu->Visible() ? Ed->RgnInfoMenu->Caption() : std::string();
    CloseOpenQuickPopup();
  });
  RightPressOnRegion(1);
  EXPECT_EQ(info, "-kit-info");
  PickOpenItem("Quick rename");
  PickOpenItem("&HiHat");
  RightPressOnRegion(0);
  EXPECT_EQ(s.Regions[0].RegionName, "HiHat");
  EXPECT_EQ(Ed->UndoCount(), steps + 3);

  // Cancel keeps the name but still leaves its step.
  PickOpenItem("Rename...");
  headless::Script([] { headless::KeyPress(kVkEscape); });
  RightPressOnRegion(0);
  EXPECT_EQ(s.Regions[0].RegionName, "HiHat");
  EXPECT_EQ(Ed->UndoCount(), steps + 4);
  // "Cancel all" stays hidden outside a walk.
  bool cancelShown = true;
  headless::Script([&] {
    cancelShown = false;
    for (TMenuItem* m : Ed->RgnCancelMenus) cancelShown = cancelShown || m->Visible();
    CloseOpenQuickPopup();
  });
  RightPressOnRegion(0);
  EXPECT_FALSE(cancelShown);
}

// The region menu and its sub-menus wear the colour of the region's purpose, as its handle does.
TEST_F(AudioEditorRegionNames, TheRegionMenuWearsTheColourOfTheRegionsPurpose) {
  SetRegions({0, 11025, 22050, 33075});
  TWAVSample& s = Form->Sample();
  const uint8_t purposes[] = {1, 2, 3, 6};
  for (size_t i = 0; i < 4; ++i) s.Regions[i].RegionType = purposes[i];
  std::vector<uint32_t> backs;
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    TQuickMenuProp expected;
    expected.Assign(*DefaultQuickMenuProp);
    expected.SetBaseColor(SwapRB(Ed->Palette[size_t(10 + purposes[i])]) & 0xFFFFFFu);
    uint32_t root = 0, sub = 0;
    PickOpenItem("Purpose");
    headless::Script([&] {
      TQuickPopupMenu* m = GetOpenQuickPopup();
      if (m && m->Windows().size() == 2) {
        root = m->Windows()[0]->Props().BackColor;
        sub = m->Windows()[1]->Props().BackColor;
      }
      CloseOpenQuickPopup();
    });
    RightPressOnRegion(i);
    EXPECT_EQ(root, expected.BackColor);
    EXPECT_EQ(sub, expected.BackColor) << "the purpose sub-menu too";
    backs.push_back(root);
  }
  std::sort(backs.begin(), backs.end());
  EXPECT_EQ(std::unique(backs.begin(), backs.end()), backs.end()) << "each purpose its own colour";
}

TEST_F(AudioEditorRegionNames, QuickRenameAllWalksTheRegionsUntilCancelAllInOneUndoStep) {
  SetRegions({0, 11025, 22050, 33075});
  const int32_t steps = Ed->UndoCount();
  PickOpenItem("&Kick");
  PickOpenItem("&Snare");
  PickOpenItem("Cancel all");
  Keys({kVkAlt}, kVkF2);
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Kick", "Snare", "", ""}));
  EXPECT_FALSE(Ed->RegionBatch);
  EXPECT_FALSE(Ed->HasSelection());
  EXPECT_EQ(Ed->UndoCount(), steps + 1);
  Keys({kVkCtrl}, 'Z');
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "", "", ""}));
}

// The window replaced while a walk's menu is open (another sample opened into a new window):
// the menu's loop, the walk and the key or item that started it stop without touching the
// freed editor.
TEST_F(AudioEditorRegionNames, AWalkEndsQuietlyWhenTheWindowGoesAwayUnderItsMenu) {
  for (const bool notes : {false, true}) {
    SCOPED_TRACE(notes ? "assign trigger notes to all" : "quick rename all");
    SetRegions({0, 11025, 22050});
    TAudioEditorForm* replaced = nullptr;
    const auto replace = [&] {
      EXPECT_NE(GetOpenQuickPopup(), nullptr);
      Form->Editor->AudioModified = false;
      replaced = ShowAudioEditor(nullptr, false);
    };
    if (notes) {
      ClickMenuPath({"&Regions", "Assign trigger notes to all..."}, [&] { headless::Script(replace); });
    } else {
      headless::Script(replace);
      Keys({kVkAlt}, kVkF2);
    }
    EXPECT_EQ(headless::ScriptLeft(), 0u);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(AudioEditor, replaced);
    EXPECT_EQ(GetOpenQuickPopup(), nullptr);
    Form = replaced;
    Ed = Form->Editor;
    Form->SetBounds(100, 100, 800, 400);
    Pump();
  }
}

TEST_F(AudioEditorRegionNames, RenameAllAsksEveryRegionAndStopsAtCancel) {
  SetRegions({0, 11025, 22050});
  TypeName("A");
  TypeName("B");
  headless::Script([] { headless::KeyPress(kVkEscape); });
  Keys({kVkCtrl}, kVkF2);
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", ""}));
  EXPECT_FALSE(Ed->HasSelection());
}

TEST_F(AudioEditorRegionNames, AssignTriggerNotesToAllOffersTheNotesRegionByRegion) {
  SetRegions({0, 11025, 22050});
  const int32_t steps = Ed->UndoCount();
  ClickMenuPath({"&Regions", "Assign trigger notes to all..."}, [] {
    PickOpenItem("C8");
    PickOpenItem("D8");
    PickOpenItem("Cancel all");
  });
  TWAVSample& s = Form->Sample();
  EXPECT_EQ(s.Regions[0].TriggerNote, 96);
  EXPECT_EQ(s.Regions[1].TriggerNote, 98);
  EXPECT_EQ(s.Regions[2].TriggerNote, -1);
  EXPECT_EQ(Ed->UndoCount(), steps + 1);
  EXPECT_FALSE(Ed->RegionBatch);
}

TEST_F(AudioEditorRegionNames, AutoRenameNamesRegionsAfterTheirSound) {
  TWAVSample& s = Form->Sample();
  SetRegions({0, 22050});
  // A low sine in the first region, a high one in the second.
  for (int32_t i = 0; i < 44100; ++i) {
    const double f = i < 22050 ? 60 : 8000;
    s.SetValue(i, 0, float(0.5 * std::sin(2 * M_PI * f * i / 44100)));
  }
  const int32_t steps = Ed->UndoCount();
  ClickMenuPath({"&Regions", "Auto rename all"});
  EXPECT_EQ(Names(), (std::vector<std::string>{"Kick", "HiHat"}));
  EXPECT_EQ(Ed->UndoCount(), steps + 1);
  // Without regions there is nothing to name: no undo step.
  s.ClearRegions(0xFF);
  ClickMenuPath({"&Regions", "Auto rename all"});
  EXPECT_EQ(Ed->UndoCount(), steps + 1);
}

}  // namespace
}  // namespace kw
