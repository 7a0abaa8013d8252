// The window layout's section per screen and the packing of tool bars into a dock site.
#include <gtest/gtest.h>

#include "core/HostGlobals.h"
#include "gui/base/DispMetrics.h"
#include "platform/WinHeadless.h"
#include "ui/main/MainSettings.h"
#include "ui/main/ToolbarPlacer.h"

namespace kw {
namespace {

TEST(WindowLayout, EachScreenSizeAndDensityHasItsOwnSectionHostedApart) {
  struct TCase {
    int32_t Width, Height, StoredPPI;
    bool Hosted;
    const char* Key;
  } cases[] = {
      {1920, 1080, 0, false, "Windows\\1920x1080x0"},
      {1920, 1080, 0, true, "Plugin version specific\\Windows\\1920x1080x0"},
      {1600, 900, 144, false, "Windows\\1600x900x144"},
  };
  const int32_t savedPPI = MainPPISetting;
  for (const TCase& c : cases) {
    headless::SetSingleMonitor(c.Width, c.Height, 96, 60, 40);
    MainPPISetting = c.StoredPPI;
    Hosted = c.Hosted;
    EXPECT_EQ(MakeLayoutKey(), c.Key);
    EXPECT_EQ(LayoutKey, c.Key);
  }
  Hosted = false;
  MainPPISetting = savedPPI;
  headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
}

TEST(WindowLayout, ToolbarsFillRowsLeftToRightAndMoveDownWhenTheyDoNotFit) {
  // Rows and the control tool bar 26 high, a 300 wide dock.
  TToolbarPlacer placer(26, 0, 26);
  placer.StartPass(0, 300);
  EXPECT_EQ(placer.Place(100, 26), (TRect{0, 0, 100, 26}));
  EXPECT_EQ(placer.Place(120, 26), (TRect{100, 0, 220, 26}));
  EXPECT_EQ(placer.Place(150, 26), (TRect{0, 26, 150, 52}));
  // A two-row tool bar begins right of the widest row it spans; the dock's spacing is kept.
  TToolbarPlacer spaced(26, 2, 26);
  spaced.StartPass(0, 300);
  spaced.Place(100, 26);
  spaced.StartPass(1, 300);
  spaced.Place(40, 26);
  spaced.StartPass(0, 300);
  EXPECT_EQ(spaced.Place(50, 52), (TRect{102, 0, 152, 52}));
  EXPECT_EQ(spaced.Skyline(0), 154);
  EXPECT_EQ(spaced.Skyline(1), 154);
  // Without a limit a pass never moves down; a tool bar that fits nowhere stays in the last row.
  placer.StartPass(0, TToolbarPlacer::kNoLimit);
  EXPECT_EQ(placer.Place(1000, 26).Top, 0);
  placer.StartPass(0, 300);
  EXPECT_EQ(placer.Place(400, 26).Top, 15 * 26);
  // A row below the control tool bar's height starts at that height.
  TToolbarPlacer tall(20, 0, 30);
  tall.StartPass(0, 100);
  tall.Place(80, 20);
  EXPECT_EQ(tall.Place(80, 20).Top, 30);
}

TEST(WindowLayout, PresetsHideTheOnlineBarOnNarrowDesktopsAndInTabletAlternate) {
  for (int32_t kind = 0; kind <= 3; ++kind) {
    EXPECT_FALSE(PresetShowsToolbar(kind, tbOnline, 899)) << kind;
    EXPECT_EQ(PresetShowsToolbar(kind, tbOnline, 1280), kind != 3) << kind;
    EXPECT_EQ(PresetShowsToolbar(kind, tbShortcut3, 1280), kind >= 2) << kind;
    for (int32_t tag = tbControl; tag <= tbShortcut2; ++tag)
      if (tag != tbOnline) EXPECT_TRUE(PresetShowsToolbar(kind, tag, 899)) << kind << " " << tag;
  }
}

}  // namespace
}  // namespace kw
