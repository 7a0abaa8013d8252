// The strips drawn at run time: their sizes and cell layouts at the scales of their windows,
// the step button's face, bevel and hit width, the position markers' rings, and probes of the
// drawn cells.
#include "gui/base/IconStrips.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DispMetrics.h"

namespace kw {
namespace {

// Reads a 32-bit pixel with alpha in its top byte; x counts across the whole strip, so cell i
// begins at i times the cell width, and neither coordinate is checked here.
uint32_t StripPixel(TDIB& dib, int x, int y) { return reinterpret_cast<const uint32_t*>(dib.GetScanLine(y))[x]; }

// The strips are globals that the build functions fill, so they are freed after each test and none
// is inherited by the next.
class IconStrips : public ::testing::Test {
 protected:
  void TearDown() override { FreeIconStrips(); }
  // All four hosts point at the fixture's one Metrics object. A later call therefore rescales the
  // hosts returned earlier too, and none may outlive the fixture.
  TIconStripHosts At(int ppi) {
    Metrics.SetSinglePPI(ppi);
    TIconStripHosts h;
    h.Rack = h.Editor = h.Mixer = h.Main = &Metrics;
    return h;
  }
  TDispMetrics Metrics;
};

TEST_F(IconStrips, SizesAndLayoutsAtEachScale) {
  struct TCase {
    int Ppi;
    // Cells scale evenly from 16 x 30 to 24 x 45 and 32 x 60, but the parts inside are rounded:
    // the face is 9, 14 and 18 wide and the hit width is 15, 24 and 32.
    int StepW, StepH, FaceL, FaceT, FaceW, FaceH, Rings, Hit;
    // The marker's width stays odd, 19, 29 and 39 rather than 38, so that it has a middle column.
    int PosW, PosH, PosRings, MarkW, MarkH;
  } cases[] = {
      {96, 16, 30, 3, 7, 9, 16, 1, 15, 19, 14, 1, 8, 7},
      {144, 24, 45, 5, 10, 14, 24, 2, 24, 29, 21, 3, 11, 10},
      {192, 32, 60, 7, 14, 18, 32, 2, 32, 39, 28, 3, 16, 14},
  };
  for (const TCase& c : cases) {
    const TIconStripHosts h = At(c.Ppi);
    BuildStepButtonStrip(h);
    ASSERT_TRUE(StepButtonStrip);
    EXPECT_EQ(StepButtonStrip->GetWidth(), 6 * c.StepW) << c.Ppi;
    EXPECT_EQ(StepButtonStrip->GetHeight(), c.StepH) << c.Ppi;
    EXPECT_EQ(StepButtonStrip->GetCellCount(), 6);
    const TStepButtonLayout l = StepButtonLayoutOf(c.StepW, c.StepH);
    EXPECT_EQ(l.FaceLeft, c.FaceL) << c.Ppi;
    EXPECT_EQ(l.FaceTop, c.FaceT) << c.Ppi;
    EXPECT_EQ(l.FaceWidth, c.FaceW) << c.Ppi;
    EXPECT_EQ(l.FaceHeight, c.FaceH) << c.Ppi;
    EXPECT_EQ(l.BevelRings, c.Rings) << c.Ppi;
    EXPECT_EQ(StepButtonHitWidth, c.Hit) << c.Ppi;
    BuildPlaylistPositionStrip(h);
    ASSERT_TRUE(PLPosIL && EditorMarkerList);
    EXPECT_EQ(PLPosIL->Glyph()->GetWidth(), 6 * c.PosW) << c.Ppi;
    EXPECT_EQ(PLPosIL->Glyph()->GetHeight(), c.PosH) << c.Ppi;
    EXPECT_EQ(PLPosWidth, c.PosW);
    // Integer division gives the middle column: 19 / 2 = 9 leaves nine columns on either side.
    EXPECT_EQ(PLPosHalfWidth, c.PosW / 2);
    EXPECT_EQ(PositionMarkerRings(PLPosWidth), c.PosRings) << c.Ppi;
    EXPECT_EQ(EditorMarkerList->Glyph()->GetCellWidth(), c.MarkW) << c.Ppi;
    EXPECT_EQ(EditorMarkerList->Glyph()->GetHeight(), c.MarkH) << c.Ppi;
    EXPECT_EQ(EditorMarkerList->Glyph()->GetCellCount(), 4);
  }
}

TEST_F(IconStrips, StepButtonsKeepThePanelAroundAndLightUpFromCellTwo) {
  TIconStripHosts h = At(96);
  h.RackColor = 0x404850;
  BuildStepButtonStrip(h);
  TDIBmp& s = *StepButtonStrip;
  // The host's colour is converted to the form of a strip pixel before the two are compared. The
  // check box test can name its pixel directly because the three colour bytes of 0x303030 are
  // equal.
  const uint32_t panel = SwapRBOpaque(0x404850);
  // Sums the three colour bytes, giving 0 to 765, and leaves alpha out, so that brightness can be
  // compared whatever the hue.
  auto grey = [](uint32_t p) { return int(p & 0xFF) + int((p >> 8) & 0xFF) + int((p >> 16) & 0xFF); };
  for (int i = 0; i < 6; ++i) {
    // At this scale the face covers columns 3 to 11 and rows 7 to 22 of its cell. Row 0 is
    // therefore panel, while column 7, row 15 lies well inside the face.
    EXPECT_EQ(StripPixel(s, i * 16, 0), panel) << "corner of cell " << i;
    EXPECT_NE(StripPixel(s, i * 16 + 7, 15), panel) << "face of cell " << i;
  }
  EXPECT_GT(grey(StripPixel(s, 2 * 16 + 7, 18)), grey(StripPixel(s, 7, 18)) + 100) << "lit face brighter";
  // The playing step's cells carry the extra glow of their band.
  EXPECT_NE(StripPixel(s, 4 * 16 + 7, 10), StripPixel(s, 2 * 16 + 7, 10));
}

TEST_F(IconStrips, PositionMarkersAndEditorMarkersAreDrawnOnTransparency) {
  const TIconStripHosts h = At(96);
  BuildPlaylistPositionStrip(h);
  TDIBmp& p = *PLPosIL->Glyph();
  EXPECT_EQ(StripPixel(p, 0, 13), 0u) << "outside the marker";
  EXPECT_EQ(StripPixel(p, 9, 4) >> 24, 255u) << "the body";
  // The grey pair shows the grey highlight, the green pair green.
  const uint32_t green = StripPixel(p, 9, 4), grey = StripPixel(p, 4 * 19 + 9, 4);
  // Both probes take the middle column, 9, of their cells; the grey one starts at 4 * 19 = 76.
  // Margins are used instead of exact colours, so small changes of shading do not fail the test.
  EXPECT_GT(int((green >> 8) & 0xFF), int((green >> 16) & 0xFF) + 40);
  EXPECT_LT(std::abs(int((grey >> 8) & 0xFF) - int((grey >> 16) & 0xFF)), 24);
  // The cells are 8 pixels wide here, so x / 8 names the cell: 13 is column 5 of cell 1, and 20 is
  // column 4 of cell 2.
  TDIBmp& m = *EditorMarkerList->Glyph();
  // Cell 0 curves up to its top right, cell 1 (a pixel higher) down from its top left, cell 2
  // is a quarter ring about its square's top right corner, cell 3 empty.
  EXPECT_EQ(StripPixel(m, 7, 6) >> 24, 255u);
  EXPECT_EQ(StripPixel(m, 0, 0), 0u);
  EXPECT_EQ(StripPixel(m, 3, 3), 0u);
  EXPECT_EQ(StripPixel(m, 8, 5), 0u);
  // The limit below 255 admits an edge pixel that is only partly covered.
  EXPECT_GT(StripPixel(m, 13, 0) >> 24, 200u);
  EXPECT_EQ(StripPixel(m, 16, 6) >> 24, 255u) << "the ring's far end";
  EXPECT_EQ(StripPixel(m, 20, 0), 0u) << "transparent inside the ring";
  for (int x = 24; x < 32; ++x)
    for (int y = 0; y < 7; ++y) EXPECT_EQ(StripPixel(m, x, y), 0u) << "cell 3 empty";
}

TEST_F(IconStrips, CheckBoxCellsAtTheScaleOfTheirWindows) {
  struct TCase {
    // Mixer modes 0 and 1 use the rack's size and modes 2 and 3 a larger one. The slot box takes
    // the larger size only where its row has room: at 144 in mode 3, a row of 30 keeps it at 14
    // and a row of 100 allows 18.
    int Ppi, MixerMode, SlotRow;
    int Rack, Editor, Mixer, Slot;
  } cases[] = {
      {96, 0, 20, 10, 11, 10, 10},  {96, 2, 40, 10, 11, 12, 12},  {144, 1, 20, 14, 17, 14, 14},
      {144, 3, 30, 14, 17, 18, 14}, {144, 3, 100, 14, 17, 18, 18},
  };
  for (const TCase& c : cases) {
    TIconStripHosts h = At(c.Ppi);
    h.MixerViewMode = c.MixerMode;
    h.MixerSlotRowHeight = c.SlotRow;
    h.RackColor = 0x303030;
    BuildStepButtonStrip(h);  // builds the check boxes too
    // The array copies the global pointers, so it is filled after the build of each case.
    const std::pair<TDIBmpList*, int> lists[] = {{ChannelCheckBoxList, c.Rack}, {EditorCheckBoxList, c.Editor},
                                                 {MixerCheckBoxList, c.Mixer}, {MixerSlotCheckBoxList, c.Slot}};
    for (const auto& [list, size] : lists) {
      ASSERT_TRUE(list);
      TDIBmp& g = *list->Glyph();
      EXPECT_EQ(g.GetHeight(), size) << c.Ppi << " mode " << c.MixerMode;
      EXPECT_EQ(g.GetWidth(), 2 * size) << c.Ppi;
      EXPECT_EQ(g.GetCellCount(), 2);
      EXPECT_EQ(g.PixelsPerInch(), c.Ppi);
    }
  }
  // Checked and unchecked differ; the editor's and mixer's lists blend, the rack's are opaque.
  for (TDIBmpList* list : {ChannelCheckBoxList, EditorCheckBoxList, MixerCheckBoxList, MixerSlotCheckBoxList}) {
    // The lists are those of the last case. A cell is square, so the height n is also the cell
    // width and n + x is the same column in the second cell.
    TDIBmp& g = *list->Glyph();
    const int n = g.GetHeight();
    int differing = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) differing += StripPixel(g, x, y) != StripPixel(g, n + x, y);
    // Requiring more than four differing pixels rules out a stray edge pixel as the only
    // difference.
    EXPECT_GT(differing, 4);
  }
  EXPECT_EQ(EditorCheckBoxList->Glyph()->DrawMode, dmAlphaBlend);
  EXPECT_EQ(MixerCheckBoxList->Glyph()->DrawMode, dmAlphaBlend);
  EXPECT_EQ(ChannelCheckBoxList->Glyph()->DrawMode, dmNormal);
  EXPECT_EQ(StripPixel(*ChannelCheckBoxList->Glyph(), 0, 0), 0xFF303030u) << "the rack colour around";
}

TEST_F(IconStrips, EditorMetricsFollowTheMainScaleAndTellTheWindows) {
  // The hook's lambda captures nothing, so the counter has to be static to be reachable from it.
  static int told = 0;
  EditorMetricsChangedHook = [] { ++told; };
  Metrics.SetSinglePPI(144);
  UpdateEditorMetrics(Metrics);
  // At 144 the scale is 1.5. Size7 comes to 10.5 and is stored as the integer 10, while Unit10 is
  // a float and holds exactly 15.
  EXPECT_EQ(EditorMetrics.Unit, 24);
  EXPECT_EQ(EditorMetrics.TimePanelMarked, 57);
  EXPECT_EQ(EditorMetrics.Size7, 10);
  EXPECT_FLOAT_EQ(EditorMetrics.Unit10, 15.f);
  EXPECT_EQ(told, 1);
  EditorMetricsChangedHook = nullptr;
  // With the hook cleared the update must still work and the count must stay at 1.
  UpdateEditorMetrics(Metrics);
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace kw
