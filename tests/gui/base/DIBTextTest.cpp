/*
 * Draws text with a real font file into small bitmaps and judges the result from the pixels and
 * from the rectangles handed back. InkBounds turns a bitmap into the box of its non-zero pixels,
 * so the tests that use it rely on a new TDIB starting out as zeros. Positions are checked within
 * a few pixels, because side bearings and smoothing move the ink slightly. The cache test works
 * differently: it paints a patterned background, draws the same text with and without a cache, and
 * compares the two bitmaps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/base/DIB.h"
#include "gui/base/QuickFont.h"
#include "gui/base/DIBTestUtil.h"

namespace kw {
namespace {

using dibtest::Pixel32;

// The font's name is a file path, so the sizes and positions expected below depend on that file
// being installed. Tests pass their own height where the limits they check were chosen for it.
std::unique_ptr<TQuickFont> TestFont(float height = 16) {
  auto font = std::make_unique<TQuickFont>();
  font->SetName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  font->SetHeight(height);
  return font;
}

// The rectangle of pixels that differ from zero; empty when none.
TRect InkBounds(TDIB& dib) {
  // Starts inside out, so the first non-zero pixel sets all four sides: a single pixel at (3, 4)
  // gives {3, 4, 4, 5}. With no such pixel the right stays below the left, which RectIsEmpty has
  // to report as empty.
  TRect r{dib.GetWidth(), dib.GetHeight(), 0, 0};
  for (int y = 0; y < dib.GetHeight(); ++y)
    for (int x = 0; x < dib.GetWidth(); ++x)
      if (Pixel32(dib, x, y) != 0) {
        r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

TEST(DIBText, MeasuringAtOpacityZeroStillGivesTheBounds) {
  auto font = TestFont();
  TDIB dib(100, 50, 32);
  TRectD r{10, 5, 1000, 1000};
  // Opacity 0 must not end the call before the bounds are worked out. The left and top come back
  // as given, while the right and bottom shrink from 1000 to the text.
  dib.DrawTextF(*font, "Hello", r, QF_MEASURE, 0xFFFFFFFF, 0);
  EXPECT_DOUBLE_EQ(r.Left, 10);
  EXPECT_DOUBLE_EQ(r.Top, 5);
  EXPECT_GT(r.Right, 40);
  EXPECT_GT(r.Bottom, 20);
  EXPECT_TRUE(RectIsEmpty(InkBounds(dib))) << "measuring draws nothing";
  TRectD drawn{10, 5, 1000, 1000};
  // Uses a fresh rectangle, because the measuring call has rewritten r.
  dib.DrawTextF(*font, "Hello", drawn, 0, 0xFFFFFFFF, 0);
  EXPECT_TRUE(RectIsEmpty(InkBounds(dib))) << "opacity 0 draws nothing";
}

TEST(DIBText, ClippingToARectangleOutsideTheClipDrawsAndMeasuresNothing) {
  auto font = TestFont();
  TDIB dib(100, 50, 32);
  dib.SetClipRect({0, 0, 50, 50});
  // Starts at x 60, beyond the clip's right edge of 50 but still inside the 100 pixel bitmap, so
  // it is the clip and not the bitmap's edge that has to stop the drawing.
  TRect outside{60, 0, 100, 50};
  dib.DrawText(*font, "Hello", outside, 0x40000, 0xFFFFFFFF, 256);
  EXPECT_TRUE(RectIsEmpty(InkBounds(dib)));
  dib.DrawText(*font, "Hello", outside, 0x40000 | QF_MEASURE, 0xFFFFFFFF, 256);
  EXPECT_EQ(outside, (TRect{0, 0, 0, 0}));
  // Inside, the text is cut at the rectangle.
  TRect part{0, 0, 20, 50};
  dib.DrawText(*font, "Hello world", part, 0x40000, 0xFFFFFFFF, 256);
  const TRect ink = InkBounds(dib);
  EXPECT_FALSE(RectIsEmpty(ink));
  // The right side is exclusive, so 20 means that the last inked column is 19.
  EXPECT_LE(ink.Right, 20);
  EXPECT_EQ(dib.GetClipRect(), (TRect{0, 0, 50, 50})) << "the clip is as before";
}

TEST(DIBText, TextAtAPointAlignsOnIt) {
  auto font = TestFont(20);
  TDIB centred(200, 60, 32);
  // Alignment 2 centres the text on x 100. "HIH" is symmetrical, so the middle of its ink lies
  // close to the middle of its measured width.
  centred.DrawTextAt(*font, "HIH", 100, 10, 2, 0xFFFFFFFF, 256);
  const TRect c = InkBounds(centred);
  EXPECT_NEAR((c.Left + c.Right) / 2.0, 100, 1.5);

  TDIB bottom(200, 60, 32);
  // With 16 the given y is the bottom of the line. The g and j are needed for the lower limit of
  // 45: letters without descenders would end at the baseline, further up.
  bottom.DrawTextAt(*font, "Hgj", 20, 50, 16, 0xFFFFFFFF, 256);
  const TRect b = InkBounds(bottom);
  EXPECT_LE(b.Bottom, 50);
  EXPECT_GE(b.Bottom, 45) << "descenders reach down to the line's bottom";

  TDIB right(200, 60, 32);
  right.DrawTextAt(*font, "HIH", 150, 10, 1, 0xFFFFFFFF, 256);
  const TRect r = InkBounds(right);
  EXPECT_LE(r.Right, 150);
  EXPECT_GE(r.Right, 146);
}

TEST(DIBText, GlowTextGivesABitmapFourPixelsLargerThanTheBounds) {
  auto font = TestFont(18);
  TDIB probe(10, 10, 32);
  TRectD bounds{0, 0, 10000, 10000};
  probe.DrawTextF(*font, "Glow", bounds, 0x300000, 0, 256);
  // Whole pixels that cover the measured text. The 6 added and taken off again leaves the height's
  // rounding as it is: 20.3 gives ceil(26.3) - 6 = 21.
  const int w = int(std::ceil(bounds.Right) - std::floor(bounds.Left));
  const int h = int(std::ceil(bounds.Bottom - bounds.Top + 6)) - 6;

  TDIB glow(16, 16, 32);
  TRect rect{0, 0, 10000, 10000};
  glow.DrawGlowText(*font, "Glow", rect, 0, 0xFFFFFFFF, 0xFF000000, 256, 0.8f);
  // The call replaces the 16 x 16 size with one fitted to the text, and the rectangle handed back
  // is two pixels larger each way than that bitmap.
  EXPECT_EQ(glow.GetWidth(), w + 4);
  EXPECT_EQ(glow.GetHeight(), h + 4);
  EXPECT_EQ(rect, (TRect{0, 0, w + 6, h + 6}));
  EXPECT_FALSE(RectIsEmpty(InkBounds(glow)));
  // White text over a black glow: somewhere the glow shows as dark, opaque-ish pixels.
  bool darkGlow = false, whiteText = false;
  for (int y = 0; y < glow.GetHeight(); ++y)
    for (int x = 0; x < glow.GetWidth(); ++x) {
      const uint32_t p = Pixel32(glow, x, y);
      // An untouched pixel has alpha 0 and fails the first test, so dark here means covered by the
      // glow. The blue byte is enough to tell black from white.
      darkGlow = darkGlow || ((p >> 24) > 40 && (p & 0xFF) < 20);
      whiteText = whiteText || (p & 0xFF) > 200;
    }
  EXPECT_TRUE(darkGlow);
  EXPECT_TRUE(whiteText);
}

TEST(DIBText, RotatedTextReadsUpwards) {
  auto font = TestFont(16);
  TDIB dib(60, 200, 32);
  dib.DrawTextRotated(*font, "Rotated", {10, 10, 50, 190}, 0, 0xFFFFFFFF, 256);
  const TRect ink = InkBounds(dib);
  ASSERT_FALSE(RectIsEmpty(ink));
  EXPECT_GT(ink.Height(), 2 * ink.Width());
  EXPECT_GE(ink.Left, 10);
  EXPECT_LE(ink.Bottom, 190);
  // Reading upwards, the first letter is at the bottom: the "R" stem is a long horizontal run.
  EXPECT_GT(ink.Bottom, 150);
}

// A turned text given a cache is copied back only when its inputs and the pixels under it are
// those of the last draw; otherwise it is drawn, exactly as without a cache. The copy is
// made visible by marking the kept picture: marked pixels can only come from a copy.
TEST(DIBText, ACachedTurnedTextIsCopiedOnlyWhenNothingItReadsChanged) {
  // The background cannot produce this value: its largest pixel is 0xFF000000 + 59 x 3 + 199 =
  // 0xFF000178.
  constexpr uint32_t kMark = 0xFF123456u;
  // Cases name only what they change; the rest keeps the first draw's values.
  struct TCase {
    // The cases use designated initialisers, which must name the fields in this order.
    const char* Change;
    std::string Text = "Name";
    uint32_t Colour = 0xFFE0E0E0u;
    float Height = 16;
    // A negative X means that no pixel is changed.
    TPoint Dot{-1, -1};  // a background pixel changed before the second draw
    TRect Clip{0, 0, 60, 200};
    bool Copied = false;
  };
  // The text begins at the lower end of the rectangle, so the pixel (15, 180) is under it and a
  // clip ending at y 175 cuts it. The pixel (2, 2) and a clip ending at x 5 stay clear of it.
  const TCase cases[] = {
      {.Change = "nothing", .Copied = true},
      {.Change = "a pixel outside the text's box", .Dot = {2, 2}, .Copied = true},
      {.Change = "the text", .Text = "Other"},
      {.Change = "the colour", .Colour = 0xFFE0E000u},
      {.Change = "the font's size", .Height = 17},
      {.Change = "a pixel under the text", .Dot = {15, 180}},
      {.Change = "the clip cutting the text", .Clip = {0, 0, 60, 175}},
      {.Change = "a clip beside the text (its measure kept)", .Clip = {0, 0, 5, 200}},
  };
  const TRect rect{10, 10, 50, 190};
  auto background = [](TDIB& dib) {
    for (int y = 0; y < dib.GetHeight(); ++y)
      for (int x = 0; x < dib.GetWidth(); ++x) dib.SetPixel(x, y, 0xFF000000u | uint32_t(x * 3 + y));
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Change);
    auto first = TestFont(16), font = TestFont(c.Height);
    TTurnedTextCache cache;
    TDIB dib(60, 200, 32), drawn(60, 200, 32);
    background(dib);
    dib.SetClipRect({0, 0, 60, 200});
    dib.DrawTextRotated(*first, "Name", rect, 0, 0xFFE0E0E0u, 256, &cache);
    ASSERT_TRUE(cache.Valid);
    ASSERT_FALSE(RectIsEmpty(cache.Box));
    EXPECT_GE(cache.Box.Top, rect.Top);
    // After holds the picture that a cache hit copies back, so overwriting it makes a hit visible.
    std::fill(cache.After.begin(), cache.After.end(), kMark);
    const TRect box = cache.Box;
    // Both bitmaps get the same background, dot and clip, which makes the uncached one the
    // reference for the second draw.
    for (TDIB* d : {&dib, &drawn}) {
      background(*d);
      if (c.Dot.X >= 0) d->SetPixel(c.Dot.X, c.Dot.Y, 0xFFFFFFFFu);
      d->SetClipRect(c.Clip);
    }
    // At an unchanged height the very same font object is used again, so the font differs just in
    // the case that tests its size.
    TQuickFont& second = c.Height == 16 ? *first : *font;
    dib.DrawTextRotated(second, c.Text, rect, 0, c.Colour, 256, &cache);
    drawn.DrawTextRotated(second, c.Text, rect, 0, c.Colour, 256);
    bool same = true, marked = false;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 60; ++x) {
        same = same && Pixel32(dib, x, y) == Pixel32(drawn, x, y);
        marked = marked || Pixel32(dib, x, y) == kMark;
      }
    EXPECT_EQ(marked, c.Copied);
    if (c.Copied) {
      // Opposite corners of the box are marked, so the copy covers the whole box and not a part of
      // it.
      EXPECT_EQ(Pixel32(dib, box.Left, box.Top), kMark);
      EXPECT_EQ(Pixel32(dib, box.Right - 1, box.Bottom - 1), kMark);
    } else {
      EXPECT_TRUE(same) << "drawn as without a cache";
    }
  }
}

TEST(DIBText, DrawsInto24BitBitmapsAndKeepsColours) {
  auto font = TestFont(16);
  TDIB dib(80, 30, 24);
  TRect r{0, 0, 80, 30};
  dib.DrawText(*font, "Ink", r, 0x18, 0xFFFF0000, 256);  // pure red in pixel order
  int red = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) {
      // Bytes run blue, green, red. Blue has to stay 0 even on partly covered edge pixels, where
      // swapped channels would show up; red above 200 counts the nearly solid ones.
      const uint8_t* p = dib.GetScanLine(y) + 3 * x;
      if (p[2] > 200 && p[0] == 0 && p[1] == 0) ++red;
      EXPECT_EQ(p[0], 0);
    }
  EXPECT_GT(red, 10);
}

}  // namespace
}  // namespace kw
