// Copies across depths, alpha drawing and composition, resizing and rescaling, warps,
// margins, shadows, blurs and quarter turns.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "gui/base/DIB.h"
#include "gui/base/DIBTestUtil.h"
#include "gui/base/DIBmp.h"

namespace kw {
namespace {

using namespace dibtest;

// Going up to 32 bits sets alpha to 255, going down to 24 drops it, and a 1-bit source is looked
// up in its colour table first.
TEST(DIBCopy, CopiesAcrossDepths) {
  TDIB rgb(2, 2, 24);
  FillBytes(rgb, 0x55);
  TDIB argb(4, 4, 32);
  rgb.CopyTo(argb, 1, 1, {0, 0, 2, 2});
  EXPECT_EQ(Pixel32(argb, 1, 1), 0xFF555555u);
  EXPECT_EQ(Pixel32(argb, 2, 2), 0xFF555555u);
  EXPECT_EQ(Pixel32(argb, 0, 0), 0u);  // alpha 255 only in the copied rectangle
  EXPECT_EQ(Pixel32(argb, 3, 3), 0u);
  SetPixel32(argb, 0, 0, 0x80102030u);
  TDIB back(1, 1, 24);
  argb.CopyTo(back, 0, 0, {0, 0, 1, 1});
  // Bytes lie blue, green, red, so 0x80102030 gives 0x30 first and 0x10 third. The alpha of 0x80
  // is dropped without scaling the colours.
  EXPECT_EQ(Byte(back, 0, 0, 0), 0x30);
  EXPECT_EQ(Byte(back, 0, 0, 2), 0x10);
  // Fewer bits go through the colour table.
  TDIB indexed(8, 1, 1);
  TColorTable table{};
  table[1] = {1, 2, 3, 0};
  indexed.SetColorTable(table);
  // The highest bit is the leftmost pixel, so 0x80 gives pixel 0 index 1 and pixel 1 index 0.
  // Entry 1 holds blue 1, green 2, red 3 and becomes 0xFF030201; entry 0 is black.
  indexed.GetScanLine(0)[0] = 0x80;
  indexed.CopyTo(argb, 0, 3, {0, 0, 2, 1});
  EXPECT_EQ(Pixel32(argb, 0, 3), 0xFF030201u);
  EXPECT_EQ(Pixel32(argb, 1, 3), 0xFF000000u);
}

TEST(DIBCopy, CopyKeepsToBothBitmaps) {
  TDIB src(4, 4, 32);
  FillBytes(src, 0x11);
  TDIB dst(3, 3, 32);
  // A point before and a block past the destination are cut to it.
  src.CopyTo(dst, -1, 2, {0, 0, 4, 4});
  // Source column 1 lands in column 0, and of the rows 2 to 5 only row 2 exists in the
  // destination. Row 1 lies above the block and keeps its zero.
  EXPECT_EQ(Pixel32(dst, 0, 2), 0x11111111u);
  EXPECT_EQ(Pixel32(dst, 0, 1), 0u);
  // A source rectangle reaching outside the source is cut to the source.
  TDIB dst2(3, 3, 32);
  // Cutting the source's left and top edges from -1 to 0 moves the target point by the same
  // amount, so source pixel (0, 0) goes to (1, 1) and not to (0, 0).
  src.CopyTo(dst2, 0, 0, {-1, -1, 2, 2});
  EXPECT_EQ(Pixel32(dst2, 0, 0), 0u);
  EXPECT_EQ(Pixel32(dst2, 1, 1), 0x11111111u);
  EXPECT_EQ(Pixel32(dst2, 2, 2), 0x11111111u);
  // Into itself, overlapping.
  TDIB self(4, 1, 32);
  for (int x = 0; x < 4; ++x) SetPixel32(self, x, 0, uint32_t(x + 1));
  // The row 1, 2, 3, 4 has to become 1, 1, 2, 3. Copying pixel by pixel from the left would read
  // pixels already overwritten and spread the 1 to the end.
  self.CopyTo(self, 1, 0, {0, 0, 3, 1});
  EXPECT_EQ(Pixel32(self, 1, 0), 1u);
  EXPECT_EQ(Pixel32(self, 3, 0), 3u);
}

TEST(DIBCopy, CopyWithBorderStaysInsideTheDestination) {
  TDIB src(2, 2, 32);
  SetPixel32(src, 0, 0, 1);
  SetPixel32(src, 1, 0, 2);
  SetPixel32(src, 0, 1, 3);
  SetPixel32(src, 1, 1, 4);
  TDIB dst(4, 4, 32);
  // The 2 x 2 block and one pixel of border on each side fill the 4 x 4 destination exactly. True
  // repeats the nearest edge pixel in the border, so the corner (3, 3) holds the source's last
  // pixel, 4; false writes zeros there.
  src.CopyWithBorder(dst, 0, 0, {0, 0, 2, 2}, {1, 1, 1, 1}, true);
  EXPECT_EQ(Pixel32(dst, 0, 0), 1u);
  EXPECT_EQ(Pixel32(dst, 3, 3), 4u);
  EXPECT_EQ(Pixel32(dst, 2, 1), 2u);
  TDIB zero(4, 4, 32);
  // Filled beforehand so that a zero in the border shows it was written and not just left alone.
  FillBytes(zero, 0xEE);
  src.CopyWithBorder(zero, 0, 0, {0, 0, 2, 2}, {1, 1, 1, 1}, false);
  EXPECT_EQ(Pixel32(zero, 0, 0), 0u);
  EXPECT_EQ(Pixel32(zero, 1, 1), 1u);
  // A block that would reach past the destination is cut to it.
  TDIB small(3, 3, 32);
  // With borders of 5 the block would be 12 pixels wide from column 2. Only (2, 2) remains, which
  // is the top left corner of the border and so repeats source pixel (0, 0).
  src.CopyWithBorder(small, 2, 2, {0, 0, 2, 2}, {5, 5, 5, 5}, true);
  EXPECT_EQ(Pixel32(small, 2, 2), 1u);
}

TEST(DIBCopy, DrawAlphaOfATransparentSourceLeavesTheDestination) {
  TDIB src(16, 16, 32);
  TDIB dst(16, 16, 32);
  // x * 16 + y runs once through all the byte values 0 to 255, so a rounding loss at any
  // destination value would show.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) SetPixel32(dst, x, y, uint32_t(x * 16 + y) * 0x01010101u);
  TDIB before(dst, true);
  src.DrawAlpha(dst, 0, 0, {0, 0, 16, 16}, 256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Pixel32(dst, x, y), Pixel32(before, x, y));
}

TEST(DIBCopy, DrawAlphaArithmetic) {
  struct Case {
    uint32_t Src, Dst;
    // From 0 to 256 the source is scaled by Opacity / 256 and laid over what its alpha lets
    // through. A negative value instead moves each destination byte that share of the way to the
    // source byte, and -300 already gives the source itself.
    int Opacity;
    uint32_t Want;
  };
  // In the second case the destination keeps 255 * 128 / 256, rounded down to 0x7F: colour 0x40 +
  // 0x7F = 0xBF, alpha 0x80 + 0x7F = 0xFF.
  const Case cases[] = {
      {0xFF204060u, 0xFFFFFFFFu, 256, 0xFF204060u},
      {0x80404040u, 0xFFFFFFFFu, 256, 0xFFBFBFBFu},
      {0xFF808080u, 0x00000000u, 128, 0x7F404040u},  // 0x80 + floor(1 * 127 / 256) = 0x80 scaled by half
      {0xFF808080u, 0x00000000u, 0, 0x00000000u},
      {0x00FF00FFu, 0xFF00FF00u, -128, 0x7F7F7F7Fu},  // towards the source byte, alpha ignored
      {0x00FF00FFu, 0xFF00FF00u, -300, 0x00FF00FFu},
  };
  for (int w : {1, 5}) {  // the four-pixel and the single-pixel paths
    for (const Case& c : cases) {
      // Width 5 is one group of four and one pixel left over, so both paths have to give the same
      // bytes within one row.
      TDIB src(w, 1, 32), dst(w, 1, 32);
      for (int x = 0; x < w; ++x) {
        SetPixel32(src, x, 0, c.Src);
        SetPixel32(dst, x, 0, c.Dst);
      }
      src.DrawAlpha(dst, 0, 0, {0, 0, w, 1}, c.Opacity);
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(Pixel32(dst, x, 0), c.Want) << std::hex << c.Src << " over " << c.Dst << " at " << std::dec
                                              << c.Opacity;
    }
  }
}

TEST(DIBCopy, ConstantAlphaComposition) {
  TDIB src(1, 1, 24), dst(1, 1, 24);
  FillBytes(src, 255);
  src.BlendTo(dst, 0, 0, {0, 0, 1, 1}, 128);
  // Over a zero destination the result is 255 * 128 / 255 = 128. The next call, at alpha 0, must
  // leave that value standing.
  EXPECT_EQ(Byte(dst, 0, 0, 0), 128);
  src.BlendTo(dst, 0, 0, {0, 0, 1, 1}, 0);
  EXPECT_EQ(Byte(dst, 0, 0, 0), 128);
  src.BlendTo(dst, 0, 0, {0, 0, 1, 1}, 1000);  // above 255 counts as 255
  EXPECT_EQ(Byte(dst, 0, 0, 0), 255);
  // Different depths go through the platform blend with the source's own alpha.
  TDIB argb(1, 1, 32), rgb(1, 1, 24);
  SetPixel32(argb, 0, 0, 0x00000000u);
  FillBytes(rgb, 200);
  argb.BlendTo(rgb, 0, 0, {0, 0, 1, 1}, 255);
  EXPECT_EQ(Byte(rgb, 0, 0, 0), 200);
  TDIB a(1, 1, 32), b(1, 1, 32), out(1, 1, 32);
  FillBytes(a, 200);
  FillBytes(b, 100);
  // 200 + 100 is more than a byte holds, so the sum stops at 255 instead of wrapping to 44.
  a.AlphaComp(b, 0, 0, out, 0, 0, {0, 0, 1, 1}, AlphaPlus, 255, 255);
  EXPECT_EQ(Byte(out, 0, 0, 0), 255);
  // In and Out are weighed by the constant alphas and not by the alpha byte of 100 in b: 200 * 255
  // / 255 = 200 here, and 200 * (255 - 255) / 255 = 0 for Out. Using b's own alpha would give 78.
  a.AlphaComp(b, 0, 0, out, 0, 0, {0, 0, 1, 1}, AlphaIn, 255, 255);
  EXPECT_EQ(Byte(out, 0, 0, 0), 200);
  a.AlphaComp(b, 0, 0, out, 0, 0, {0, 0, 1, 1}, AlphaOut, 255, 255);
  EXPECT_EQ(Byte(out, 0, 0, 0), 0);
}

TEST(DIBCopy, ThePremultiplyingVariantsPremultiplyStraightPixels) {
  // A straight-alpha pixel (colour 200 at alpha 128) over nothing, at full constant alpha.
  TDIB a(1, 1, 32), b(1, 1, 32), out(1, 1, 32);
  SetPixel32(a, 0, 0, 0x80C8C8C8u);
  // The flag belongs to the source and decides what a plain AlphaOver does: when off, the colours
  // are first multiplied by the pixel's own alpha; when on, they are used as they stand.
  a.Premultiplied = false;
  a.AlphaComp(b, 0, 0, out, 0, 0, {0, 0, 1, 1}, AlphaOver, 255, 255);
  EXPECT_EQ(Pixel32(out, 0, 0), 0x80646464u);  // 200 * 128 / 255 = 100; alpha as it was
  a.AlphaComp(b, 0, 0, out, 0, 0, {0, 0, 1, 1}, AlphaOver + 6, 255, 255);
  EXPECT_EQ(Pixel32(out, 0, 0), 0x80646464u);  // asked for directly: the same
  a.Premultiplied = true;  // taken as premultiplied already: unchanged
  a.AlphaComp(b, 0, 0, out, 0, 0, {0, 0, 1, 1}, AlphaOver, 255, 255);
  EXPECT_EQ(Pixel32(out, 0, 0), 0x80C8C8C8u);
}

// Every drawing routine at target points at and near the ends of the int range: nothing is
// drawn, nothing is written outside the bitmaps, and no edge overflows (the sanitizers of
// the test build stop at a signed overflow or a stray write).
TEST(DIBCopy, TargetPointsAtTheEndsOfTheIntRange) {
  const int kPoints[] = {INT_MIN, INT_MIN + 1, INT_MIN + 3, -(1 << 30), (1 << 30), INT_MAX - 3, INT_MAX - 1, INT_MAX};
  // Only the first rectangle lies inside the 8 x 8 source. The others start before it, end after
  // it or miss it, and the width of one from INT_MIN to INT_MAX does not fit an int.
  const TRect kSources[] = {{0, 0, 4, 4}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {-2, -2, INT_MAX, INT_MAX},
                            {INT_MIN, INT_MIN, 3, 3}, {INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX}};
  TDIBmp src(8, 8, 32);
  FillBytes(src, 0x80);
  src.DrawMode = dmAlphaBlend;
  const struct {
    const char* What;
    void (*Draw)(TDIBmp& src, TDIB& dst, int x, int y, const TRect& r);
    // False where a far point can still draw properly: the second source may be far off while the
    // target is (1, 1), or borders of INT_MAX may reach from a far block back across the bitmap.
    bool FarPointsDrawNothing;  // with a source rectangle inside the source
  } kRoutines[] = {
      {"CopyTo", [](TDIBmp& s, TDIB& d, int x, int y, const TRect& r) { s.CopyTo(d, x, y, r); }, true},
      {"DrawAlpha", [](TDIBmp& s, TDIB& d, int x, int y, const TRect& r) { s.DrawAlpha(d, x, y, r, 100); }, true},
      {"TDIBmp.Draw", [](TDIBmp& s, TDIB& d, int x, int y, const TRect& r) { s.Draw(d, x, y, r); }, true},
      {"AlphaComp", [](TDIBmp& s, TDIB& d, int x, int y, const TRect& r) {
         s.AlphaComp(d, x, y, d, x, y, r, AlphaOver, 200, 255);
       }, true},
      {"AlphaComp, second source far off", [](TDIBmp& s, TDIB& d, int x, int y, const TRect& r) {
         // The far point goes to the second source only; x and y are swapped, and the target stays
         // inside the destination.
         s.AlphaComp(d, y, x, d, 1, 1, r, AlphaXor, 200, 255);
       }, false},
      {"BlendTo", [](TDIBmp& s, TDIB& d, int x, int y, const TRect& r) { s.BlendTo(d, x, y, r, 128); }, true},
      {"CopyWithBorder", [](TDIBmp& s, TDIB& d, int x, int y, const TRect& r) {
         s.CopyWithBorder(d, x, y, r, {3, 3, 3, 3}, true);
       }, true},
      {"CopyWithBorder, borders across the range", [](TDIBmp& s, TDIB& d, int x, int y, const TRect& r) {
         s.CopyWithBorder(d, x, y, r, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, false);
       }, false},
  };
  for (const auto& routine : kRoutines) {
    for (const TRect& r : kSources) {
      for (int x : kPoints) {
        for (int y : kPoints) {
          TDIB dst(8, 8, 32);
          FillBytes(dst, 0x11);
          routine.Draw(src, dst, x, y, r);
          // The other rectangles are run for the sanitizers alone, since they may draw. With a
          // left edge of INT_MIN, cutting it to 0 moves a target of INT_MIN to 0, which is on the
          // bitmap.
          if (routine.FarPointsDrawNothing && r == kSources[0]) {
            for (int j = 0; j < 8; ++j)
              for (int i = 0; i < 8; ++i)
                ASSERT_EQ(Pixel32(dst, i, j), 0x11111111u) << routine.What << " at " << x << ", " << y;
          }
        }
      }
    }
  }
  // The gradient's own rectangle may span the whole range, or lie beyond either end.
  const TRect kRects[] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX - 2, INT_MAX - 2, INT_MAX, INT_MAX},
                          {INT_MIN, INT_MIN, INT_MIN + 2, INT_MIN + 2}, {INT_MIN, 2, INT_MAX, 5}};
  for (const TRect& r : kRects) {
    for (int flags : {0, 1, 2}) {
      TDIB dst(8, 8, 32);
      FillBytes(dst, 0x11);
      dst.VerticalGradient(r, 0xFF000000u, 0xFFFFFFFFu, 256, flags);
      // Right and bottom edges are exclusive, as in the drawing. Written as comparisons, the test
      // needs no width, which would overflow for the full range.
      const bool inside = r.Right > 0 && r.Left < 8 && r.Bottom > 0 && r.Top < 8;
      if (inside) {
        // The probe has to lie in a row the gradient covers: row 2, the top, for the rectangle
        // from 2 to 5, and row 4 for the one spanning everything.
        EXPECT_NE(Pixel32(dst, 4, r.Top > 0 ? r.Top : 4), 0x11111111u);
      } else {
        EXPECT_EQ(Pixel32(dst, 4, 4), 0x11111111u);
      }
    }
  }
}

TEST(DIBCopy, ResizeKeepsAPlainColourAndScales) {
  for (int interpolation : {InterNearest, InterLinear, InterCubic, InterSuper}) {
    // The width is halved while the height grows by half, so each method has to shrink and enlarge
    // in one call. A flat picture must stay exactly 90 (0x5A), edges included, which holds only if
    // the weights add up to one.
    TDIB src(8, 8, 32), dst(4, 12, 32);
    FillBytes(src, 90);
    src.ResizeTo(dst, {0, 0, 8, 8}, {0, 0, 4, 12}, interpolation);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 4; ++x) ASSERT_EQ(Pixel32(dst, x, y), 0x5A5A5A5Au) << interpolation;
  }
  // Nearest neighbour doubles a two-pixel row exactly.
  TDIB row(2, 1, 24), wide(4, 1, 24);
  row.GetScanLine(0)[0] = 10;
  // Byte 3 is the first byte of the second pixel, at three bytes a pixel.
  row.GetScanLine(0)[3] = 20;
  row.ResizeTo(wide, {0, 0, 2, 1}, {0, 0, 4, 1}, InterNearest);
  EXPECT_EQ(Byte(wide, 0, 0, 0), 10);
  EXPECT_EQ(Byte(wide, 1, 0, 0), 10);
  EXPECT_EQ(Byte(wide, 2, 0, 0), 20);
  EXPECT_EQ(Byte(wide, 3, 0, 0), 20);
}

TEST(DIBCopy, PixelsPerInchRescales) {
  TDIB dib(10, 10, 32);
  FillBytes(dib, 0x40);
  // A new bitmap counts as 96 per inch, so 10 * 144 / 96 = 15 pixels. Going back to 96 later gives
  // 15 * 96 / 144 = 10.
  dib.SetPixelsPerInch(144);
  EXPECT_EQ(dib.GetWidth(), 15);
  EXPECT_EQ(dib.GetHeight(), 15);
  EXPECT_EQ(dib.PixelsPerInch(), 144);
  EXPECT_EQ(Pixel32(dib, 7, 7), 0x40404040u);
  dib.SetPixelsPerInch(144);  // unchanged: nothing happens
  EXPECT_EQ(dib.GetWidth(), 15);
  dib.SetPixelsPerInch(48);  // raised to 96
  EXPECT_EQ(dib.PixelsPerInch(), 96);
  EXPECT_EQ(dib.GetWidth(), 10);
}

TEST(DIBCopy, RescaleOfAStripKeepsItsCells) {
  TDIBmp strip(30, 10, 32);
  // A negative count is the width of a cell: -10 in a strip 30 wide means three cells. It has to
  // scale with the picture, to -15 in 45, or the cells would be cut in the wrong places.
  strip.SetILCount(-10);
  // Three cells of three colours; cells must not bleed into each other.
  for (int x = 0; x < 30; ++x)
    for (int y = 0; y < 10; ++y) SetPixel32(strip, x, y, x < 10 ? 0xFF0000FFu : x < 20 ? 0xFF00FF00u : 0xFFFF0000u);
  strip.RescaleUniform(0, 1.5);
  EXPECT_EQ(strip.GetWidth(), 45);
  EXPECT_EQ(strip.GetHeight(), 15);
  EXPECT_EQ(strip.ILCount(), -15);
  // The columns on both sides of each cell border are the ones that would mix if the strip were
  // interpolated as one picture: 14 and 15, 29 and 30.
  EXPECT_EQ(Pixel32(strip, 14, 7), 0xFF0000FFu);
  EXPECT_EQ(Pixel32(strip, 15, 7), 0xFF00FF00u);
  EXPECT_EQ(Pixel32(strip, 29, 7), 0xFF00FF00u);
  EXPECT_EQ(Pixel32(strip, 30, 0), 0xFFFF0000u);
}

TEST(DIBCopy, WarpMapsQuadsOntoQuads) {
  TDIB src(4, 4, 32), dst(4, 4, 32);
  SetPixel32(src, 0, 0, 0xFFFFFFFFu);
  // A horizontal mirror of the whole picture.
  const TQuad from{{{-0.5, -0.5}, {3.5, -0.5}, {3.5, 3.5}, {-0.5, 3.5}}};
  const TQuad to{{{3.5, -0.5}, {-0.5, -0.5}, {-0.5, 3.5}, {3.5, 3.5}}};
  src.WarpAffineTo(dst, {0, 0, 4, 4}, {0, 0, 4, 4}, from, to, InterNearest);
  EXPECT_EQ(Pixel32(dst, 3, 0), 0xFFFFFFFFu);
  TDIB dst2(4, 4, 32);
  // Even with linear interpolation the pixel comes out whole, because a mirrored centre falls
  // exactly on another centre.
  src.WarpPerspectiveTo(dst2, {0, 0, 4, 4}, {0, 0, 4, 4}, from, to, InterLinear);
  EXPECT_EQ(Pixel32(dst2, 3, 0), 0xFFFFFFFFu);
}

TEST(DIBCopy, ExpandMarginsGrowsAndCuts) {
  TDIB dib(2, 2, 32);
  SetPixel32(dib, 0, 0, 1);
  SetPixel32(dib, 1, 1, 4);
  // The margins are left, top, right, bottom: 2 + 1 = 3 wide and 2 + 2 = 4 high, with old pixel
  // (0, 0) now at (1, 2). Negative margins cut the same amounts off again.
  dib.ExpandMargins({1, 2, 0, 0}, 0, 0xAAu);
  EXPECT_EQ(dib.GetWidth(), 3);
  EXPECT_EQ(dib.GetHeight(), 4);
  EXPECT_EQ(Pixel32(dib, 1, 2), 1u);
  EXPECT_EQ(Pixel32(dib, 0, 0), 0xAAu);
  EXPECT_EQ(Pixel32(dib, 0, 3), 0xAAu);
  dib.ExpandMargins({-1, -2, 0, 0}, 0, 0);
  EXPECT_EQ(dib.GetWidth(), 2);
  EXPECT_EQ(Pixel32(dib, 0, 0), 1u);
  EXPECT_EQ(Pixel32(dib, 1, 1), 4u);
  dib.ExpandMargins({1, 1, 1, 1}, 1, 0);  // edges repeated
  EXPECT_EQ(Pixel32(dib, 0, 0), 1u);
  EXPECT_EQ(Pixel32(dib, 3, 3), 4u);
  // Cutting four columns from a picture four wide leaves nothing, and the bitmap becomes empty
  // rather than negative in width.
  dib.ExpandMargins({-4, 0, 0, 0}, 0, 0);
  EXPECT_TRUE(dib.GetEmpty());
}

TEST(DIBCopy, CropToContentKeepsTheOnePixel) {
  TDIB dib(10, 10, 32);
  // Black with an alpha of 1 still counts as content; a test of the colour bytes alone would crop
  // it away.
  SetPixel32(dib, 3, 4, 0x01000000u);
  dib.CropToContent();
  EXPECT_EQ(dib.GetWidth(), 1);
  EXPECT_EQ(dib.GetHeight(), 1);
  // The crop records how far the kept part lay from the old top left corner, so a caller can still
  // place it.
  EXPECT_EQ(dib.CropX, 3);
  EXPECT_EQ(dib.CropY, 4);
  EXPECT_EQ(Pixel32(dib, 0, 0), 0x01000000u);
  TDIB blank(4, 4, 32);
  blank.CropToContent();
  EXPECT_TRUE(blank.GetEmpty());
}

TEST(DIBCopy, AddShadowGrowsByTheRadius) {
  struct Case {
    int Radius, Width;
  };
  // Each side grows by the radius without its sign: 10 + 2 * 2 = 14 for both 2 and -2, and 10 + 2
  // * 1 = 12 for 1.
  for (const Case c : {Case{2, 14}, Case{-2, 14}, Case{1, 12}}) {
    TDIB dib(10, 10, 24);
    FillBytes(dib, 0xFF);
    dib.AddShadow(c.Radius, 16, 1, 1);
    EXPECT_EQ(dib.BitCount(), 32);
    EXPECT_EQ(dib.GetWidth(), c.Width) << c.Radius;
    EXPECT_EQ(dib.GetHeight(), c.Width) << c.Radius;
    const int e = std::abs(c.Radius);
    // The picture stays opaque on top; the shadow below it is black and partly transparent.
    EXPECT_EQ(Pixel32(dib, e + 5, e + 5), 0xFFFFFFFFu);
    // The last corner lies outside the picture, which ends |Radius| pixels earlier, so only shadow
    // can be there.
    const uint32_t shadow = Pixel32(dib, c.Width - 1, c.Width - 1);
    EXPECT_EQ(shadow & 0xFFFFFF, 0u);
    EXPECT_GT(shadow >> 24, 0u);
    EXPECT_LT(shadow >> 24, 255u);
  }
}

TEST(DIBCopy, BoxBlurAverages) {
  TDIB grey(3, 3, 8);
  grey.GetScanLine(1)[1] = 90;
  grey.BoxBlurGrey({0, 0, 3, 3}, 3, 3, 1, 1);
  EXPECT_EQ(grey.GetScanLine(1)[1], 10);
  // The mean here would also be 90 / 9 = 10, but a 3 x 3 mask centred on the corner does not fit
  // the area, so the byte stays as it was.
  EXPECT_EQ(grey.GetScanLine(0)[0], 0);  // only the inner part changes
  TDIB dib(5, 5, 32);
  SetPixel32(dib, 2, 2, 0x09090909u);
  dib.BoxBlur({0, 0, 5, 5}, 3, 3, 1, 1);
  EXPECT_EQ(Pixel32(dib, 1, 1), 0x01010101u);
  dib.BoxBlur({0, 0, 50, 5}, 3, 3, 1, 1);  // does not fit: nothing
  EXPECT_EQ(Pixel32(dib, 1, 1), 0x01010101u);
  TDIB from(2, 2, 32), to(2, 2, 32);
  FillBytes(from, 100);
  // The last argument picks what lies beyond the edge: 1 repeats the edge pixels, 0 counts them as
  // zero. Unlike BoxBlur, this form writes the edge pixels too.
  to.BoxBlurFrom(from, 0, 0, {0, 0, 2, 2}, 3, 3, 1);
  EXPECT_EQ(Pixel32(to, 0, 0), 0x64646464u);  // replicated border keeps a flat picture flat
  to.BoxBlurFrom(from, 0, 0, {0, 0, 2, 2}, 3, 3, 0);
  EXPECT_EQ(Byte(to, 0, 0, 0), 44);  // 4 of 9 inside: 400 / 9
}

// Every blurred byte is the rounded mean of the mask around it, for masks of unequal sides with
// their anchors off centre; the border the mask does not fit keeps the picture's own bytes.
TEST(DIBCopy, BoxBlurIsTheMeanOfTheMaskEverywhere) {
  struct TCase {
    int MaskWidth, MaskHeight, AnchorX, AnchorY;
  };
  for (const TCase c : {TCase{3, 3, 1, 1}, TCase{7, 4, 2, 3}, TCase{1, 9, 0, 0}, TCase{12, 1, 11, 0}}) {
    SCOPED_TRACE(testing::Message() << c.MaskWidth << "x" << c.MaskHeight << " at " << c.AnchorX << "," << c.AnchorY);
    const int w = 29, h = 23;
    // The area leaves a rim inside the 40 x 30 bitmap on all four sides, so a blur that writes
    // past its area is caught by the byte comparison below.
    const TRect area{3, 2, 3 + w, 2 + h};
    TDIB dib(40, 30, 32);
    uint32_t seed = 12345;
    for (int y = 0; y < dib.GetHeight(); ++y)
      for (int x = 0; x < dib.GetWidth(); ++x) {
        // Unsigned arithmetic wraps, so the same noise comes out in every run and a failure can be
        // repeated.
        seed = seed * 1664525u + 1013904223u;
        SetPixel32(dib, x, y, seed);
      }
    TDIB before(dib, true);
    dib.BoxBlur(area, c.MaskWidth, c.MaskHeight, c.AnchorX, c.AnchorY);
    const int n = c.MaskWidth * c.MaskHeight;
    for (int y = 0; y < dib.GetHeight(); ++y)
      for (int x = 0; x < dib.GetWidth(); ++x)
        for (int b = 0; b < 4; ++b) {
          const int ax = x - area.Left, ay = y - area.Top;
          // A pixel is blurred only if the whole mask fits around it. With a mask 7 wide anchored
          // at 2 in an area 29 wide, ax runs from 2 to 29 - 7 + 2 = 24, and the mask then covers
          // columns 22 to 28.
          const bool blurred = ax >= c.AnchorX && ax <= w - c.MaskWidth + c.AnchorX && ay >= c.AnchorY &&
                               ay <= h - c.MaskHeight + c.AnchorY;
          int expected = Byte(before, x, y, b);
          if (blurred) {
            int sum = 0;
            for (int j = 0; j < c.MaskHeight; ++j)
              for (int i = 0; i < c.MaskWidth; ++i) sum += Byte(before, x - c.AnchorX + i, y - c.AnchorY + j, b);
            // Adding half the count rounds to nearest: for the 7 x 4 mask n is 28, so a sum of 14
            // gives 1 and a sum of 13 gives 0.
            expected = (sum + n / 2) / n;
          }
          ASSERT_EQ(Byte(dib, x, y, b), expected) << x << "," << y << " byte " << b;
        }
  }
}

TEST(DIBCopy, EllipticBlurKeepsAFlatPictureAndSpreadsAPoint) {
  TDIB flat(6, 6, 32);
  FillBytes(flat, 77);
  flat.EllipticBlur({0, 0, 6, 6}, 4, 4);
  // 77 is 0x4D. The corner is checked because its mask reaches outside the picture, where missing
  // pixels counted as zero would darken it.
  EXPECT_EQ(Pixel32(flat, 0, 0), 0x4D4D4D4Du);
  TDIB dot(9, 9, 32);
  SetPixel32(dot, 4, 4, 0xFFFFFFFFu);
  dot.EllipticBlur({0, 0, 9, 9}, 4, 4);
  EXPECT_LT(Byte(dot, 4, 4, 0), 255);
  EXPECT_GT(Byte(dot, 5, 4, 0), 0);
}

TEST(DIBCopy, QuarterTurnsMapCornersAndStayInside) {
  TDIB src(3, 2, 32);
  SetPixel32(src, 0, 0, 1);  // top left
  SetPixel32(src, 2, 1, 6);  // bottom right
  TDIB left(2, 3, 32), right(2, 3, 32);
  // A left turn sends (x, y) to (y, 2 - x) in this 3 x 2 block, so (0, 0) goes to (0, 2) and (2,
  // 1) to (1, 0). A right turn sends it to (1 - y, x).
  RotateBlockLeft(src, {0, 0, 3, 2}, left, 0, 0);
  EXPECT_EQ(Pixel32(left, 0, 2), 1u);
  EXPECT_EQ(Pixel32(left, 1, 0), 6u);
  RotateBlockRight(src, {0, 0, 3, 2}, right, 0, 0);
  EXPECT_EQ(Pixel32(right, 1, 0), 1u);
  EXPECT_EQ(Pixel32(right, 0, 2), 6u);
  // No pixel is compared here; the call passes if it returns without a write outside the single
  // pixel.
  TDIB tiny(1, 1, 32);
  RotateBlockLeft(src, {-5, -5, 10, 10}, tiny, -3, -3);  // mostly outside both: only fitting pixels
}

}  // namespace
}  // namespace kw
