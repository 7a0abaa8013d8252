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

// Tool bars one row (26) high, of these widths; the control bar 400, the online bar prefers 212.
void MakeBars(TToolbarMetrics (&bars)[kToolbarCount]) {
  const int32_t widths[kToolbarCount] = {400, 300, 200, 150, 180, 100, 120, 230, 250, 150, 150};
  for (int32_t t = 0; t < kToolbarCount; ++t) bars[t] = {widths[t], 26};
  bars[tbOnline].Preferred = 212;
  bars[tbMonitor] = {180, 26, 180, 127, 360};
}

TEST(WindowLayout, TheDesktopPresetPacksItsToolbarsRowByRow) {
  TToolbarMetrics bars[kToolbarCount];
  MakeBars(bars);
  const TToolbarLayout l = ArrangeToolbars(0, bars, 1280, 1280, 26, 0, 1.0);
  const TRect expected[kToolbarCount] = {
      {0, 0, 400, 26},     {400, 0, 700, 26},   {700, 0, 900, 26},  {250, 26, 400, 52},
      {1020, 0, 1200, 26}, {0, 26, 100, 52},    {900, 0, 1020, 26}, {650, 26, 862, 52},
      {400, 26, 650, 52},  {100, 26, 250, 52},  {862, 26, 1012, 52},  // hidden: placed after the shown ones
  };
  for (int32_t t = 0; t < kToolbarCount; ++t) {
    EXPECT_EQ(l.Bounds[t], expected[t]) << t;
    EXPECT_FALSE(l.InBottomDock[t]) << t;
    EXPECT_EQ(l.Visible[t], t != tbShortcut3) << t;
  }
  // A wider desktop widens the monitor; an online bar ending near the edge reaches it.
  bars[tbShortcut1].Width = 630;
  const TToolbarLayout wide = ArrangeToolbars(0, bars, 1300, 1300, 26, 0, 1.0);
  EXPECT_EQ(wide.Bounds[tbMonitor].Width(), 216);
  EXPECT_EQ(wide.Bounds[tbOnline], (TRect{1030, 26, 1300, 52}));
  bars[tbShortcut1].Width = 620;  // 68 short of the edge: it keeps its width
  EXPECT_EQ(ArrangeToolbars(0, bars, 1300, 1300, 26, 0, 1.0).Bounds[tbOnline], (TRect{1020, 26, 1232, 52}));
}

TEST(WindowLayout, TabletPresetsFillTheBottomDockAndTheMonitorTakesTheRest) {
  TToolbarMetrics bars[kToolbarCount];
  MakeBars(bars);
  const TToolbarLayout l = ArrangeToolbars(3, bars, 1280, 1280, 26, 0, 1.0);
  EXPECT_FALSE(l.Visible[tbOnline]);
  for (int32_t t : {tbShortcut3, tbShortcut2, tbMonitor, tbTime, tbCPU}) EXPECT_TRUE(l.InBottomDock[t]) << t;
  EXPECT_EQ(l.Bounds[tbShortcut3], (TRect{0, 0, 150, 26}));
  // 1280 less the panels (150 + 150), time (120) and CPU (100), at most its maximum.
  EXPECT_EQ(l.Bounds[tbMonitor], (TRect{300, 0, 660, 26}));
  EXPECT_EQ(l.Bounds[tbCPU], (TRect{780, 0, 880, 26}));
  EXPECT_EQ(l.Bounds[tbShortcut1], (TRect{900, 0, 1150, 26}));
  EXPECT_EQ(l.Bounds[tbPattern], (TRect{0, 26, 150, 52}));
  // The realign keeps what is shown and places only the first three bars anew.
  bars[tbOnline].Visible = false;
  const TToolbarLayout realigned = ArrangeToolbars(-1, bars, 1280, 1280, 26, 0, 1.0);
  EXPECT_FALSE(realigned.Visible[tbOnline]);
  EXPECT_TRUE(realigned.Visible[tbShortcut3]);
  EXPECT_EQ(realigned.Bounds[tbRecord], (TRect{700, 0, 900, 26}));
  // The other shown bars stay in their dock and place.
  bars[tbShortcut1].Left = 430;
  bars[tbShortcut1].Top = 26;
  bars[tbShortcut1].InBottomDock = true;
  const TToolbarLayout again = ArrangeToolbars(-1, bars, 1280, 1280, 26, 0, 1.0);
  EXPECT_EQ(again.Bounds[tbShortcut1], (TRect{430, 26, 680, 52}));
  EXPECT_TRUE(again.InBottomDock[tbShortcut1]);
  EXPECT_FALSE(again.InBottomDock[tbTransport]);
}

}  // namespace
}  // namespace kw
