// The frame painter: its tables, corner shapes and content room, what a few styles paint
// (through the bound vector renderer), the arrow and level bar, the older pixel styles, and
// the device-context helpers putting platform colours on a shown window.
#include "gui/controls/BtnFrame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gui/base/DIBTestUtil.h"
#include "gui/base/DispMetrics.h"
#include "gui/vcl/Canvas.h"
#include "platform/WinHeadless.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

using namespace dibtest;

// Parameters for a grey frame at 0, 0 with the same shape at all four corners. PaintBtnFrame and
// ShrinkToFrameContent narrow Rect in place, so the tests build a fresh set for a new frame.
TBtnFrameParams Frame(float w, float h, uint8_t corners, uint8_t style = FS_Sober) {
  TBtnFrameParams p;
  p.Rect = {0, 0, w, h};
  SetFrameCorners(p.Corners, corners);
  p.Style = style;
  p.Color = 0x808080;
  p.OuterColor = 0xF0F0F0;
  return p;
}

// Counts pixels that are not 0, alpha included, so the bitmap has to be cleared to 0 first.
int Coverage(TDIB& dib) {
  int n = 0;
  for (int y = 0; y < dib.GetHeight(); ++y)
    for (int x = 0; x < dib.GetWidth(); ++x) n += Pixel32(dib, x, y) != 0;
  return n;
}

TEST(BtnFrame, TheBorderTableAnswersBothWays) {
  EXPECT_EQ(BorderStyleOfFlags(0), bsNone);
  // 0x3 matches no entry of the table, which is not the same as having no border.
  EXPECT_EQ(BorderStyleOfFlags(0x3), bsUnknown);
  EXPECT_EQ(BorderStyleOfFlags(0x1001), bsRounded);
  EXPECT_EQ(BorderWidthOfFlags(BorderStyleFlags(bsOutlineDouble)), 2);
  EXPECT_EQ(BorderWidthOfFlags(BorderStyleFlags(bsRoomSingle)), 1);
  EXPECT_EQ(BorderWidthOfFlags(BorderStyleFlags(bsRaised)), 0);
  // The round trip holds only while the flags of each style in this range are unique: with two
  // alike, one of them would come back as the other.
  for (int s = bsRaised; s <= bsOpaqueDoubleAlt; ++s)
    EXPECT_EQ(BorderStyleOfFlags(BorderStyleFlags(TQuickBorderStyle(s))), s) << s;
}

TEST(BtnFrame, CornerShapesFollowTheRectangleAndTheDensity) {
  TDispMetrics at96, at144;
  at96.SetSinglePPI(96);
  at144.SetSinglePPI(144);
  // Full rounding takes half the height, 20 / 2 = 10. The medium radius grows with the density:
  // 3.5 at 96 becomes 3.5 * 144 / 96 = 5.25. Corner numbers above 37 fall back to a square with
  // radius 0.
  struct TCase {
    uint8_t Corner;
    const TDispMetrics* Metrics;
    float RadiusX;
  } cases[] = {{BC_Rounded_Full, &at96, 10},   {BC_Arrow_Out_H, &at96, 8},      {BC_Rounded_Medium, &at96, 3.5f},
               {BC_Rounded_Medium, &at144, 5.25f}, {38, &at96, 0},          {200, &at96, 0}};
  for (const TCase& c : cases) {
    TBtnFrameParams p = Frame(40, 20, c.Corner);
    p.Metrics = c.Metrics;
    TRoundRectPath s;
    BuildFrameShape(p, s);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(s.RadiusX[i], c.RadiusX) << int(c.Corner) << " corner " << i;
    if (c.Corner > 37) EXPECT_EQ(s.Kind[0], 0) << "square";
  }
  TBtnFrameParams p = Frame(40, 20, BC_Rounded_Full);
  // Each side moves in by 2.5, so 0, 0, 40, 20 becomes 2.5, 2.5, 37.5, 17.5.
  ShrinkToFrameContent(p);
  const float eps = 1.0f / 65536;
  EXPECT_NEAR(p.Rect.Left, 2.5f, eps);
  EXPECT_NEAR(p.Rect.Top, 2.5f, eps);
  EXPECT_NEAR(p.Rect.Right, 37.5f, eps);
  EXPECT_NEAR(p.Rect.Bottom, 17.5f, eps);
  // Two corners become beans while the other two stay fully rounded, and the span still runs over
  // the whole width.
  TBtnFrameParams bean = Frame(40, 20, BC_Rounded_Full);
  SetFrameCorner(bean.Corners, 2, BC_Bean);
  SetFrameCorner(bean.Corners, 3, BC_Bean);
  float a = 0, b = 0;
  GetFrameContentSpan(bean, 0, a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 40);
}

TEST(BtnFrame, OutlineStylesPaintNothingWithoutFlagsOrState) {
  TDIB dib(60, 24, 32);
  FillBytes(dib, 0);
  TBtnFrameParams p = Frame(60, 24, BC_Rounded_Medium, FS_SoberOutline);
  p.BorderFlags = 0;
  PaintBtnFrame(p, dib);
  EXPECT_TRUE(Untouched(dib));
  EXPECT_EQ(p.Rect.Right, 60) << "the rectangle stays";
  // Rebuilt rather than reused: painting writes the content rectangle back into the parameters.
  p = Frame(60, 24, BC_Square, FS_SoberOutlineTransparent);
  p.BorderFlags = bsxSingle;
  PaintBtnFrame(p, dib);
  EXPECT_TRUE(Untouched(dib));
  EXPECT_GT(p.Rect.Left, 0) << "but the content comes back";
  EXPECT_LT(p.Rect.Right, 60);
  p = Frame(60, 24, BC_Square, FS_SoberOutlineTransparent);
  p.BorderFlags = bsxSingle;
  // The state alone differs from the case before, and it is what makes the outline appear.
  p.State = 0.5f;
  PaintBtnFrame(p, dib);
  EXPECT_GT(Coverage(dib), 0) << "half pressed, it outlines";
  EXPECT_EQ(Pixel32(dib, 30, 12), 0u) << "and leaves the inside";
}

TEST(BtnFrame, BlackFillComesFirstAndSoberFramesCoverTheirShape) {
  TDIB dib(60, 24, 32);
  FillBytes(dib, 0);
  TBtnFrameParams p = Frame(60, 24, BC_Rounded_Full, FS_Sober);
  p.BorderFlags = bsxBlackFill | bsxSingle;
  PaintBtnFrame(p, dib);
  // The fill is opaque black, alpha included, so this differs from the cleared 0 around it.
  EXPECT_EQ(Pixel32(dib, 0, 0), 0xFF000000u) << "the rounded corner leaves the black fill";
  EXPECT_NE(Pixel32(dib, 30, 12), 0xFF000000u) << "the body covers the middle";
  for (uint8_t style : {FS_Sober, FS_Pad, FS_Channel, FS_SoberFlat, FS_TitleBar, FS_SoberSunken, FS_DigiWheel}) {
    FillBytes(dib, 0);
    // A new set for each style, since the previous paint has narrowed its rectangle.
    TBtnFrameParams q = Frame(60, 24, BC_Rounded_Medium, style);
    q.BorderFlags = BorderStyleFlags(bsSingle);
    PaintBtnFrame(q, dib);
    EXPECT_EQ(Pixel32(dib, 30, 12) >> 24, 0xFFu) << int(style);
    EXPECT_LT(q.Rect.Left, q.Rect.Right);
  }
}

TEST(BtnFrame, ArrowsPointWhereTheAngleSaysAndLevelBarsFillFromTheMiddle) {
  const double pi = 3.14159265358979323846;
  // Bounds of the pixels with alpha above 128, which keeps faint smoothed edges out. The starting
  // values lie outside the 40 x 40 bitmap, so the first pixel found replaces them.
  auto extent = [](TDIB& dib, int& left, int& right, int& top, int& bottom) {
    left = top = 1000, right = bottom = -1;
    for (int y = 0; y < dib.GetHeight(); ++y)
      for (int x = 0; x < dib.GetWidth(); ++x)
        if ((Pixel32(dib, x, y) >> 24) > 128) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  };
  TDIB dib(40, 40, 32);
  int l, r, t, b;
  FillBytes(dib, 0);
  DrawVectorArrow(dib, 0xFFFFFFFF, 0, 20, 20, 16, 1, 0, 0);
  extent(dib, l, r, t, b);
  // Pointing right: the tip column is a single point, the base a tall column.
  int rightRows = 0, leftRows = 0;
  // Counts the rows filled in the outermost column on either side, the tip at r and the base at l.
  for (int y = 0; y < 40; ++y) rightRows += (Pixel32(dib, r, y) >> 24) > 128, leftRows += (Pixel32(dib, l, y) >> 24) > 128;
  EXPECT_GT(leftRows, rightRows * 3);
  FillBytes(dib, 0);
  // Angle 0 points right and 3 * pi / 2 points down, so the angle runs counter-clockwise on the
  // screen.
  DrawVectorArrow(dib, 0xFFFFFFFF, 0, 20, 20, 16, 1, 0, float(3 * pi / 2));
  extent(dib, l, r, t, b);
  int topCols = 0, bottomCols = 0;
  for (int x = 0; x < 40; ++x) topCols += (Pixel32(dib, x, t) >> 24) > 128, bottomCols += (Pixel32(dib, x, b) >> 24) > 128;
  EXPECT_GT(topCols, bottomCols * 3) << "pointing down: wide on top";
  FillBytes(dib, 0);
  DrawVectorArrow(dib, 0xFFFFFFFF, 1, 20, 20, 16, 1, 2, 0);
  EXPECT_GT(Coverage(dib), 0);
  extent(dib, l, r, t, b);
  // The V opens to the left, so a point on its axis two pixels left of the middle lies between the
  // arms.
  EXPECT_EQ(Pixel32(dib, (l + r) / 2 - 2, 20) >> 24, 0u) << "an open V leaves its inside";

  TDIB bar(100, 22, 32);
  FillBytes(bar, 0);
  DrawLevelBar(bar, {0, 0, 100, 22}, 0, 20, 0xFFD9E1E5, 1);
  EXPECT_EQ(Pixel32(bar, 50, 11), 0u) << "value 0: the outline only";
  EXPECT_GT(Coverage(bar), 0);
  FillBytes(bar, 0);
  // 10 of 20 is half. Columns 49 and 50 are the two either side of the middle of a bar 100 wide,
  // so both must be filled.
  DrawLevelBar(bar, {0, 0, 100, 22}, 10, 20, 0xFFD9E1E5, 3);
  EXPECT_EQ(Pixel32(bar, 49, 11) >> 24, 0xFFu) << "half: a bar round the middle";
  EXPECT_EQ(Pixel32(bar, 50, 11) >> 24, 0xFFu);
}

TEST(BtnFrame, TheRaisedOlderStyleShadesItsEdges) {
  TDIB dib(10, 10, 32);
  FillBytes(dib, 0);
  TColorShade shade;
  InitColorShade(shade, 0x808080, 86);
  DrawLegacyFrame(FS_Raised, dib, {0, 0, 10, 10}, 0, shade);
  // With 86 the edges lie 43 above and below the face: 0x80 + 43 = 0xAB at the top left and 0x80 -
  // 43 = 0x55 at the bottom right.
  EXPECT_EQ(Pixel32(dib, 0, 0) & 0xFFFFFF, 0xABABABu);
  EXPECT_EQ(Pixel32(dib, 9, 9) & 0xFFFFFF, 0x555555u);
  EXPECT_EQ(Pixel32(dib, 5, 5) & 0xFFFFFF, 0x808080u);
  // For the other styles, in both states, only this much is asked: the middle gets painted.
  for (int style = FS_Pell3D; style <= FS_PellFlatOld; ++style)
    for (int state : {0, 1}) {
      FillBytes(dib, 0);
      DrawLegacyFrame(style, dib, {0, 0, 10, 10}, state, shade);
      EXPECT_NE(Pixel32(dib, 5, 5) >> 24, 0u) << style << " " << state;
    }
}

class FrameDC : public test::TWinFixture {};

TEST_F(FrameDC, PlatformColoursLandAsTheyAreMeant) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  Pump();
  HDC dc = GetDC(wnd);
  // Platform colours hold red in the low byte and screen pixels hold blue there, so 0x0000FF reads
  // back as 0xFFFF0000.
  Frame3DLinesDC(dc, {10, 10, 30, 30}, 0x0000FF, 0xFF0000);  // red on top and left, blue below
  EXPECT_EQ(headless::ScreenPixel(10, 15), 0xFFFF0000u) << "red";
  // The right edge 30 is exclusive, so the last column is 29.
  EXPECT_EQ(headless::ScreenPixel(29, 15), 0xFF0000FFu) << "blue";
  DrawSmallArrowDC(dc, 60, 60, 7, 1, 0x00FF00, 0, 255, 48);  // green, pointing right
  int leftCol = 0, rightCol = 0;
  // The arrow narrows from 7 rows at column 58 to 1 at column 61, one row less at each end per
  // column.
  for (int y = 50; y < 70; ++y) leftCol += headless::ScreenPixel(58, y) == 0xFF00FF00u, rightCol += headless::ScreenPixel(61, y) == 0xFF00FF00u;
  EXPECT_EQ(leftCol, 7) << "the wide end, full base";
  EXPECT_EQ(rightCol, 1) << "the tip";
  TColorShade shade;
  InitColorShade(shade, 0x0000FF, 86);
  DrawLegacyBorderDC(bsBlack, dc, {40, 10, 60, 30}, shade);
  EXPECT_EQ(headless::ScreenPixel(40, 20), 0xFF000000u);
  // The last border was black, and that is the 0 the next SetBkColor returns as the previous
  // colour.
  EXPECT_EQ(GetBkColor(dc), 0u) << "the painters leave the last colour they filled with";
  // The background colour fills, survives a save and comes back with the restore.
  EXPECT_EQ(SetBkColor(dc, 0x0000FF), 0u);
  const int32_t level = SaveDC(dc);
  SetBkColor(dc, 0x00FF00);
  FillRectBkDC(dc, {70, 10, 80, 20});
  EXPECT_EQ(headless::ScreenPixel(75, 15), 0xFF00FF00u) << "green";
  RestoreDC(dc, level);
  FillRectBkDC(dc, {70, 10, 80, 20});
  EXPECT_EQ(headless::ScreenPixel(75, 15), 0xFFFF0000u) << "red again";
  // A handle that belongs to no context gets the error value, not a colour.
  EXPECT_EQ(GetBkColor(HDC(12345)), CLR_INVALID);
  // A frame in one colour around a fill in another, through a canvas on the context.
  TCanvas canvas;
  // The canvas only borrows the context. It is detached again before ReleaseDC, so it does not
  // hold on to a released handle.
  canvas.SetHandle(dc);
  FrameFillRectDC(canvas, {10, 40, 30, 60}, TColor(0x0000FF), TColor(0xFF0000));
  // Left and right are both 40, so the width is 0 and column 40 must not turn red.
  FrameFillRectDC(canvas, {40, 40, 40, 60}, TColor(0x0000FF), TColor(0x0000FF));  // empty: nothing
  canvas.SetHandle(0);
  EXPECT_EQ(headless::ScreenPixel(10, 40), 0xFFFF0000u) << "a red frame";
  EXPECT_EQ(headless::ScreenPixel(29, 59), 0xFFFF0000u);
  EXPECT_EQ(headless::ScreenPixel(20, 50), 0xFF0000FFu) << "a blue fill";
  EXPECT_NE(headless::ScreenPixel(40, 50), 0xFFFF0000u);
  // The helper must leave the canvas brush solid for whatever is drawn next.
  EXPECT_EQ(canvas.Brush().Style(), TBrushStyle::bsSolid);
  ReleaseDC(wnd, dc);
}

}  // namespace
}  // namespace kw
