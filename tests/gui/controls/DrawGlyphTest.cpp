#include "gui/controls/DrawGlyph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gui/base/DIB.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

class DrawGlyphs : public test::TWinFixture {};

// The ink of a glyph on a white bitmap: its bounds, how many pixels and whether any lies
// outside the rectangle.
struct TInk {
  TRect Bounds{1000, 1000, -1, -1};
  int32_t Count = 0, Outside = 0, Solid = 0;
};

TInk Ink(TDIB& dib, const TRect& r, uint32_t colour) {
  TInk ink;
  for (int32_t y = 0; y < dib.GetHeight(); ++y)
    for (int32_t x = 0; x < dib.GetWidth(); ++x) {
      const uint32_t p = dib.GetPixel(x, y) & 0xFFFFFFu;
      if (p == 0xFFFFFFu) continue;
      ++ink.Count;
      ink.Solid += p == (colour & 0xFFFFFFu);
      ink.Outside += x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom;
      ink.Bounds = {std::min(ink.Bounds.Left, x), std::min(ink.Bounds.Top, y), std::max(ink.Bounds.Right, x + 1),
                    std::max(ink.Bounds.Bottom, y + 1)};
    }
  return ink;
}

TEST_F(DrawGlyphs, AnIconIsCentredInItsRectangleOpaqueAndClipped) {
  const struct {
    TRect Rect;
    int32_t Index, Size;
    uint32_t Colour;
  } kCases[] = {
      {{10, 10, 50, 50}, 12, 30, 0x00203040},  // no alpha: drawn opaque all the same
      {{4, 20, 64, 44}, 34, 20, 0xFF102030},
      {{30, 30, 46, 46}, 12, 60, 0x00402010},  // larger than its box: cut at the box
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Index);
    TDIB dib;
    dib.SetSizeAndDepth(80, 80, 32);
    dib.FillRect({0, 0, 80, 80}, 0xFFFFFFFFu, 256);
    DrawGlyph(dib, c.Rect, c.Index, c.Size, c.Colour);
    const TInk ink = Ink(dib, c.Rect, c.Colour);
    EXPECT_GT(ink.Count, 20) << "the icon is drawn";
    EXPECT_GT(ink.Solid, 0) << "its full pixels are the colour itself";
    EXPECT_EQ(ink.Outside, 0) << "nothing outside the rectangle";
    if (c.Size < c.Rect.Bottom - c.Rect.Top) {
      // Centred: the ink's middle lies near the rectangle's.
      EXPECT_NEAR(ink.Bounds.Left + ink.Bounds.Right, c.Rect.Left + c.Rect.Right, 4);
      EXPECT_NEAR(ink.Bounds.Top + ink.Bounds.Bottom, c.Rect.Top + c.Rect.Bottom, 6);
    }
  }
  // Two icons differ; the size scales the picture.
  TDIB a, b, big;
  for (TDIB* d : {&a, &b, &big}) {
    d->SetSizeAndDepth(80, 80, 32);
    d->FillRect({0, 0, 80, 80}, 0xFFFFFFFFu, 256);
  }
  DrawGlyph(a, {0, 0, 80, 80}, 12, 24, 0);
  DrawGlyph(b, {0, 0, 80, 80}, 34, 24, 0);
  DrawGlyph(big, {0, 0, 80, 80}, 12, 48, 0);
  const TInk ia = Ink(a, {0, 0, 80, 80}, 0), ib = Ink(b, {0, 0, 80, 80}, 0), ig = Ink(big, {0, 0, 80, 80}, 0);
  EXPECT_NE(ia.Count, ib.Count);
  EXPECT_GT(ig.Bounds.Bottom - ig.Bounds.Top, 3 * (ia.Bounds.Bottom - ia.Bounds.Top) / 2);
}

}  // namespace
}  // namespace kw
