// The peak meter on a shown window: bar lengths from levels (snapped, clamped, not-a-number
// as silence), the soft edge and the sub-pixel hold marker row by row, the mirror for
// horizontal bars, clip marking, mono, and the strip its window builds.
#include "gui/controls/WAVVolumeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/ColorTools.h"
#include "ShownControlFixture.h"

namespace kw {
namespace {

class TCountingMeter : public TWAVVolumeter {
 public:
  using TWAVVolumeter::TWAVVolumeter;
  int32_t Invalidations = 0;
  void Invalidate() override {
    ++Invalidations;
    TWAVVolumeter::Invalidate();
  }
};

class Meter : public test::TShownControlFixture {
 protected:
  void SetUp() override {
    TShownControlFixture::SetUp();
    M = new TCountingMeter(Form);
    M->SetOrientation(TTrackBarOrientation::trVertical);
    M->SetBounds(20, 20, 8, 100);
    M->SetParent(Root);
    M->SetMax(400);
    M->Snap = 0;
    // Unlit black, lit white, clipping red; each cell 4 wide, as long as the bar.
    TDIBmp strip(12, 100, 32);
    strip.FillRect({0, 0, 4, 100}, 0xFF000000u, 256);
    strip.FillRect({4, 0, 8, 100}, 0xFFFFFFFFu, 256);
    strip.FillRect({8, 0, 12, 100}, 0xFFFF0000u, 256);
    strip.SetILCount(3);
    List.SetGlyph(strip);
    List.Glyph()->SetILCount(3);
    M->BmpList = &List;
    Settle();
  }
  // The grey level of row y of channel ch.
  int Row(int y, int ch = 0) {
    TDIB dib(8, 100, 32);
    PaintInto(M, dib);
    return int(Pixel(dib, ch * 4 + 1, y) & 0xFF);
  }
  std::vector<int> Rows(int from, int to) {
    TDIB dib(8, 100, 32);
    PaintInto(M, dib);
    std::vector<int> out;
    for (int y = from; y <= to; ++y) out.push_back(int(Pixel(dib, 1, y) & 0xFF));
    return out;
  }
  void Level(float level, float hold = 0) {
    M->InputLevels[0] = M->InputLevels[1] = level;
    M->HoldPositions[0] = M->HoldPositions[1] = hold;
    M->UpdateLevels();
  }
  TCountingMeter* M = nullptr;
  TDIBmpList List;
};

TEST_F(Meter, TheBarItsSoftEdgeAndTheHoldMarkerRowByRow) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    float Level, Hold;
    int From, To;
    std::vector<int> Expected;  // grey of rows From..To (white 255 over black, 256 parts)
  } cases[] = {
      {161, 0, 57, 61, {0, 0, 64, 255, 255}},             // lit from row 60, row 59 at 64
      {161, 80, 18, 23, {0, 0, 191, 191, 0, 0}},          // hold at 80: rows 20 and 21 at 192
      {161, 80.5f, 18, 23, {0, 96, 191, 96, 0, 0}},       // a half pixel higher spreads over three
      {400, 0, 0, 1, {255, 255}},                         // Max fills
      {0, 0, 98, 99, {0, 0}},                             // 0 is empty
      {-5, 0, 98, 99, {0, 0}},
      {nan, nan, 98, 99, {0, 0}},                         // not a number: silence, no marker
      {inf, 0, 0, 1, {255, 255}},                         // infinite: a full bar
      {-inf, inf, 0, 2, {191, 191, 0}},                   // a hold at the very top
  };
  for (const TCase& c : cases) {
    Level(c.Level, c.Hold);
    const std::vector<int> got = Rows(c.From, c.To);
    ASSERT_EQ(got.size(), c.Expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.Expected[i], 1) << "level " << c.Level << " hold " << c.Hold << " row " << c.From + int(i);
  }
}

TEST_F(Meter, SnappedLengthsAndTheirChanges) {
  M->Snap = 3;
  struct TCase {
    float Level, Pixels;
  } cases[] = {{41.6f, 9}, {42.4f, 12}, {400, 99}, {0, 0}};
  for (const TCase& c : cases) EXPECT_EQ(M->LevelToPixels(c.Level), c.Pixels) << c.Level;
  M->Snap = 1;
  EXPECT_FLOAT_EQ(M->LevelToPixels(41.6f), 10.4f);
  // Only a change of a length repaints.
  M->Snap = 0;
  Level(100);
  const int32_t n = M->Invalidations;
  Level(100);
  EXPECT_EQ(M->Invalidations, n);
  Level(101);
  EXPECT_EQ(M->Invalidations, n + 1);
}

TEST_F(Meter, ClipOnTwiceMarksOnceAndTheClipCellLights) {
  M->ClipDuration = 3;
  const int32_t n = M->Invalidations;
  M->SetClipState(0, true);
  M->SetClipState(0, true);
  EXPECT_EQ(M->Invalidations, n + 1);
  EXPECT_EQ(M->ClipCounters[0], 3);
  Level(400);
  TDIB dib(8, 100, 32);
  PaintInto(M, dib);
  EXPECT_EQ(Pixel(dib, 1, 50), 0xFFFF0000u) << "clipping";
  EXPECT_EQ(Pixel(dib, 5, 50), 0xFFFFFFFFu) << "the other channel lit";
  const int32_t m = M->Invalidations;
  for (int i = 0; i < 3; ++i) M->SetClipState(0, false);
  EXPECT_EQ(M->Invalidations, m + 1) << "marked when the count runs out";
}

TEST_F(Meter, MonoPaintsChannelZeroOnlyAndHorizontalBarsGrowRight) {
  M->Stereo = false;
  M->InputLevels[1] = 400;
  Level(400);
  EXPECT_EQ(M->BarLengths[1], 0.f) << "not converted";
  TDIB dib(8, 100, 32);
  PaintInto(M, dib);
  EXPECT_EQ(Pixel(dib, 1, 50), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(dib, 5, 50), 0u) << "not painted";

  // Horizontal: a 100 x 8 meter whose strip cells are 100 x 4, channels stacked downward.
  auto* h = Place<TWAVVolumeter>(40, 200, 100, 8);
  h->SetMax(400);
  h->Snap = 0;
  TDIBmpList list;
  TDIBmp strip(300, 4, 32);
  strip.FillRect({0, 0, 100, 4}, 0xFF000000u, 256);
  strip.FillRect({100, 0, 300, 4}, 0xFFFFFFFFu, 256);
  strip.SetILCount(3);
  list.SetGlyph(strip);
  list.Glyph()->SetILCount(3);
  h->BmpList = &list;
  h->InputLevels[0] = 161;
  h->InputLevels[1] = 400;
  h->HoldPositions[0] = 80;
  h->UpdateLevels();
  TDIB row(100, 8, 32);
  PaintInto(h, row);
  EXPECT_EQ(Pixel(row, 0, 1) & 0xFF, 255u);
  EXPECT_EQ(Pixel(row, 39, 1) & 0xFF, 255u);
  EXPECT_NEAR(int(Pixel(row, 40, 1) & 0xFF), 64, 1);
  EXPECT_EQ(Pixel(row, 41, 1) & 0xFF, 0u);
  EXPECT_NEAR(int(Pixel(row, 78, 1) & 0xFF), 191, 1);
  EXPECT_NEAR(int(Pixel(row, 79, 1) & 0xFF), 191, 1);
  EXPECT_EQ(Pixel(row, 80, 1) & 0xFF, 0u);
  EXPECT_EQ(Pixel(row, 99, 6) & 0xFF, 255u) << "the second channel below, full";
}

TEST_F(Meter, TheBuiltStripHasThreeCellsTheFirstExactlyTheBackground) {
  auto* m = Place<TWAVVolumeter>(40, 200, 20, 41);
  TDIBmpList list;
  m->BmpList = &list;
  const TColor back = 0x302820;
  BuildMeterStrip(*m, back, 15526112, 9356241, 6448334, 1);
  TDIBmp& s = *list.Glyph();
  ASSERT_EQ(s.GetWidth(), 60);
  ASSERT_EQ(s.GetHeight(), 21);
  EXPECT_EQ(s.GetCellCount(), 3);
  EXPECT_EQ(s.BitCount(), 32);
  const uint32_t bg = SwapRBOpaque(uint32_t(back));
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(Pixel(s, x, y), bg) << x << "," << y;
  // The lit cells run from the start colour to the end colour; the clip cell's end is lighter.
  auto grey = [](uint32_t p) { return int(p & 0xFF) + int((p >> 8) & 0xFF) + int((p >> 16) & 0xFF); };
  EXPECT_NE(Pixel(s, 21, 10), bg);
  EXPECT_GT(grey(Pixel(s, 58, 10)), grey(Pixel(s, 38, 10)) + 30);
  EXPECT_EQ(Pixel(s, 30, 20), bg) << "the margin stays background";
  // The start colour (red low) lands at the cell's left.
  const uint32_t left = Pixel(s, 21, 10);
  EXPECT_NEAR(int((left >> 16) & 0xFF), 15526112 & 0xFF, 24);
}

}  // namespace
}  // namespace kw
