// Fills, frames, brightness, fades, colour offsets, premultiplication, dithered gradients
// and colour tiles.
#include <gtest/gtest.h>

#include "gui/base/DIB.h"
#include "gui/base/DIBTestUtil.h"

namespace kw {
namespace {

using namespace dibtest;

// One row of the table: the bitmap is filled with Pixel, then filled again with Colour under the
// given mode, channel and opacity. Colour is written 0xAARRGGBB, while Want lists bytes in memory
// order, blue first.
struct FillCase {
  const char* What;
  int Bits, Mode, Channel;
  int Pixel;
  uint32_t Colour;
  int Opacity;
  int Want[4];  // bytes of the pixel afterwards (3 used on 24 bits)
};

TEST(DIBFill, FillRectByModeAndDepth) {
  // Modes 0 to 3 blend, add, subtract and change one channel, with opacity 256 as full strength.
  // Adding 0x80 at 64 gives 128 * 64 / 256 = 32, and 10 + 32 = 42; subtracting 0x40 at 128 gives
  // 100 - 32 = 68. The two depths round differently when blending: 255 over 255 at 128 gives 254
  // on 24 bits and 255 on 32, so the expected values cannot be shared between them.
  const FillCase cases[] = {
      {"24-bit 255 at 128 over 255", 24, 0, 0, 255, 0xFFFFFFFF, 128, {254, 254, 254}},
      {"32-bit 255 at 128 over 255", 32, 0, 0, 255, 0xFFFFFFFF, 128, {255, 255, 255, 255}},
      {"32-bit 200 at 128 over 0", 32, 0, 0, 0, 0xC8C8C8C8, 128, {100, 100, 100, 100}},
      {"opacity 256 stores", 32, 0, 0, 9, 0x01020304, 256, {4, 3, 2, 1}},
      {"opacity 300 acts as 256", 32, 0, 0, 9, 0x01020304, 300, {4, 3, 2, 1}},
      {"opacity 300 acts as 256 when adding", 32, 1, 0, 9, 0x01020304, 300, {13, 12, 11, 10}},
      {"opacity 0 leaves the pixel", 32, 0, 0, 9, 0x01020304, 0, {9, 9, 9, 9}},
      {"negative opacity leaves the pixel", 24, 2, 0, 9, 0x01020304, -5, {9, 9, 9}},
      {"add scales the colour first", 32, 1, 0, 250, 0x40404040, 128, {255, 255, 255, 255}},
      {"add at 64", 24, 1, 0, 10, 0x00808080, 64, {42, 42, 42}},
      {"subtract saturates at 0", 32, 2, 0, 10, 0x80808080, 256, {0, 0, 0, 0}},
      {"subtract at 128", 24, 2, 0, 100, 0x00404040, 128, {68, 68, 68}},
      {"channel 3 changes only alpha", 32, 3, 3, 100, 0x00FFFFFF, 256, {100, 100, 100, 0}},
      {"channel 1 blends one byte", 32, 3, 1, 255, 0xFFFFFFFF, 128, {255, 255, 255, 255}},
      {"channel 0 on 24 bits at 128", 24, 3, 0, 255, 0x000000FF, 128, {254, 255, 255}},
      {"channel 3 on 24 bits writes nothing", 24, 3, 3, 100, 0xFFFFFFFF, 256, {100, 100, 100}},
  };
  for (const FillCase& c : cases) {
    TDIB dib(3, 2, c.Bits);
    FillBytes(dib, uint8_t(c.Pixel));
    // Mode and channel are state of the bitmap, not arguments, so they have to be set before
    // FillRect.
    dib.SetDrawMode(c.Mode);
    dib.ChannelIndex = c.Channel;
    dib.FillRect({0, 0, 3, 2}, c.Colour, c.Opacity);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int i = 0; i < c.Bits / 8; ++i) ASSERT_EQ(Byte(dib, x, y, i), c.Want[i]) << c.What << " byte " << i;
  }
}

TEST(DIBFill, FillRectClipsToTheClipRectangle) {
  TDIB dib(4, 4, 32);
  // Right and bottom are exclusive, so the rectangle covers pixels 1 and 2 each way and (3, 3)
  // stays untouched.
  dib.SetClipRect({1, 1, 3, 3});
  dib.FillRect({0, 0, 4, 4}, 0xFFFFFFFFu, 256);
  EXPECT_EQ(Pixel32(dib, 0, 0), 0u);
  EXPECT_EQ(Pixel32(dib, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel32(dib, 3, 3), 0u);
}

TEST(DIBFill, FrameRectOfAThinRectangleBlendsTheMiddleTwice) {
  TDIB dib(5, 3, 32);
  // Two bands of 2 rows in a height of 3 share row 1. 0xC8 is 200: at half opacity the first pass
  // gives 100 and the second 100 / 2 + 100 = 150.
  dib.FrameRect({0, 0, 5, 3}, 0xC8C8C8C8u, 128, 2);
  EXPECT_EQ(Byte(dib, 2, 0, 0), 100);  // top band once
  EXPECT_EQ(Byte(dib, 2, 1, 0), 150);  // top and bottom bands overlap on the middle row
  EXPECT_EQ(Byte(dib, 2, 2, 0), 100);
}

TEST(DIBFill, FramedRectFrame3DAndOutside) {
  TDIB dib(6, 6, 32);
  // The steps of this test build on one another: the green inside drawn here must still be there
  // after FillOutside at the end.
  dib.FillFramedRect({0, 0, 6, 6}, 0xFF0000FFu, 0xFF00FF00u, 256, 1);
  EXPECT_EQ(Pixel32(dib, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(Pixel32(dib, 1, 1), 0xFF00FF00u);
  dib.Frame3D({0, 0, 6, 6}, 0xFFFFFFFFu, 0xFF000000u, 256);
  EXPECT_EQ(Pixel32(dib, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel32(dib, 5, 0), 0xFF000000u);  // right column is dark from the top
  EXPECT_EQ(Pixel32(dib, 0, 5), 0xFF000000u);  // bottom row is dark from the left
  dib.FillOutside({1, 1, 5, 5}, 0x11111111u, 256);
  EXPECT_EQ(Pixel32(dib, 0, 3), 0x11111111u);
  EXPECT_EQ(Pixel32(dib, 2, 2), 0xFF00FF00u);
}

TEST(DIBFill, LightenFadeAndOffsetIgnoreTheDrawMode) {
  struct Case {
    const char* What;
    int Bits, Pixel;
    int Op;  // 0 lighten, 1 fade, 2 offset
    int Amount;
    float Factor;
    int Want;
  };
  // Fading by 0.5 takes 255 to 127.5, which becomes 127 on 32 bits and 128 on 24; 101 * 1.5 =
  // 151.5 likewise gives 151 and 152. Merging the two depths into one formula would break one of
  // each pair.
  const Case cases[] = {
      {"lighten raises alpha too", 32, 250, 0, 10, 0, 255},
      {"darken", 24, 5, 0, -10, 0, 0},
      {"fade 0.5 floors on 32 bits", 32, 255, 1, 0, 0.5f, 127},
      {"fade 0.5 rounds on 24 bits", 24, 255, 1, 0, 0.5f, 128},
      {"fade 2 saturates on 24 bits", 24, 200, 1, 0, 2.0f, 255},
      {"fade 1.5 on 24 bits: 384 halves to 192 with scale 7", 24, 101, 1, 0, 1.5f, 152},
      {"fade 1.5 on 32 bits", 32, 101, 1, 0, 1.5f, 151},
  };
  for (const Case& c : cases) {
    TDIB dib(2, 1, c.Bits);
    FillBytes(dib, uint8_t(c.Pixel));
    // Set to subtract so that a routine which did follow the mode would give a different result.
    dib.SetDrawMode(DrawModeSubtract);
    if (c.Op == 0) dib.LightenRect({0, 0, 2, 1}, c.Amount);
    else dib.FadeRect({0, 0, 2, 1}, c.Factor);
    for (int i = 0; i < c.Bits / 8; ++i) EXPECT_EQ(Byte(dib, 1, 0, i), c.Want) << c.What;
  }
  TDIB dib(1, 1, 32);
  SetPixel32(dib, 0, 0, 0x80808080u);
  // The offset is the second colour minus the third, channel by channel: for blue 0x70 - 0x80 =
  // -0x10, which takes 0x80 to 0x70.
  dib.OffsetColor({0, 0, 1, 1}, 0x00A06070u, 0x00808080u);  // +0x20 red, -0x20 green, -0x10 blue
  EXPECT_EQ(Pixel32(dib, 0, 0), 0x80A06070u);  // alpha differences are 0, so alpha stays
}

TEST(DIBFill, MakeOpaqueAndPremultiplication) {
  TDIB dib(2, 1, 32);
  SetPixel32(dib, 0, 0, 0x80FF8040u);
  SetPixel32(dib, 1, 0, 0x00123456u);
  dib.Premultiply({0, 0, 2, 1});
  // Green 0x80 at alpha 0x80 becomes 128 * 128 / 255 = 64, or 0x40. Alpha 0 clears the colour
  // bytes, so the second pixel cannot be recovered later.
  EXPECT_EQ(Pixel32(dib, 0, 0), 0x80804020u);
  EXPECT_EQ(Pixel32(dib, 1, 0), 0u);
  dib.Unpremultiply({0, 0, 2, 1});
  // The way back is not exact: 0x40 * 255 / 128 = 127.5 is cut to 0x7F, where the pixel started
  // with 0x80.
  EXPECT_EQ(Pixel32(dib, 0, 0), 0x80FF7F3Fu);
  dib.MakeOpaque({1, 0, 2, 1});
  EXPECT_EQ(Pixel32(dib, 1, 0), 0xFF000000u);
}

// Rectangles reaching outside the bitmap are cut to it, never written beyond it.
TEST(DIBFill, PremultiplyAndUnpremultiplyStayInsideTheBitmap) {
  TDIB dib(3, 3, 32);
  FillBytes(dib, 0x80);
  dib.Premultiply({-10, -10, 100, 100});
  EXPECT_EQ(Byte(dib, 2, 2, 0), 0x40);
  dib.Unpremultiply({1, 1, 100, 100});
  EXPECT_EQ(Byte(dib, 2, 2, 0), 0x7F);
  // Lies outside the second rectangle, which starts at (1, 1), so it keeps its premultiplied
  // value.
  EXPECT_EQ(Byte(dib, 0, 0, 0), 0x40);
}

TEST(DIBFill, AlphaAndGreyConversions) {
  TDIB colour(2, 1, 32);
  SetPixel32(colour, 0, 0, 0x7F112233u);
  TDIB grey(2, 1, 8);
  grey.AlphaToGrey(colour);
  EXPECT_EQ(grey.GetScanLine(0)[0], 0x7F);
  colour.GreyToAlpha(grey);
  // GreyToAlpha takes the alpha from the grey bitmap and also clears the three colour bytes.
  EXPECT_EQ(Pixel32(colour, 0, 0), 0x7F000000u);
  TDIB wrongSize(3, 1, 8);
  wrongSize.AlphaToGrey(colour);  // sizes differ: nothing happens
  EXPECT_EQ(wrongSize.GetScanLine(0)[2], 0);
  colour.ToRGB24();
  EXPECT_EQ(colour.BitCount(), 24);
}

TEST(DIBFill, ScalePixelsPerChannel) {
  const uint32_t src[2] = {0xFF808080u, 0x10FFFFFFu};
  uint32_t dst[2];
  // Factors run blue, green, red, alpha, and 256 means unchanged. Red 0x80 * 2 = 256 saturates at
  // 0xFF, green 255 / 2 is cut to 0x7F, and alpha times 0 is 0.
  const uint16_t factors[4] = {256, 128, 512, 0};
  ScalePixelsARGB(src, dst, 2, factors);
  EXPECT_EQ(dst[0], 0x00FF4080u);
  EXPECT_EQ(dst[1], 0x00FF7FFFu);
}

TEST(DIBFill, GradientOfOneRowDrawsTheTopColour) {
  for (int bits : {24, 32}) {
    TDIB dib(7, 1, bits);
    // Top and bottom are the same row here, so there is no distance to interpolate over and the
    // first colour must win.
    dib.VerticalGradient({0, 0, 7, 1}, 0x80402010u, 0xFFFFFFFFu, 256, 0);
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(Byte(dib, x, 0, 0), 0x10);
      EXPECT_EQ(Byte(dib, x, 0, 2), 0x40);
    }
    EXPECT_EQ(dib.PatternOriginX(), 0);  // put back afterwards
  }
}

TEST(DIBFill, GradientReachesBothEndsAndDithersBetween) {
  TDIB dib(8, 9, 32);
  // Blue rises by 16 over the 8 steps between 9 rows, 2 per row, so row 4 should average 8.
  dib.VerticalGradient({0, 0, 8, 9}, 0xFF000000u, 0xFF000010u, 256, 0);
  EXPECT_EQ(Byte(dib, 3, 0, 0), 0);
  EXPECT_EQ(Byte(dib, 3, 8, 0), 16);
  // Half way the mean over a 4x4 tile is the exact value 8.
  int sum = 0;
  for (int x = 0; x < 4; ++x) sum += Byte(dib, x, 4, 0);
  // Four pixels of exactly 8 add up to 32; the bounds allow each of them to be off by one on
  // average.
  EXPECT_GE(sum, 28);
  EXPECT_LE(sum, 36);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(Byte(dib, 0, y, 3), 255);
}

TEST(DIBFill, DitheredRowOfAWholeColourIsThatColour) {
  TDIB dib(5, 2, 24);
  // Order is blue, green, red, alpha. Whole numbers leave no fraction for the dithering to spread,
  // so the pixels must match exactly.
  const float colour[4] = {10, 20, 30, 0};
  dib.FillRectDithered({0, 0, 5, 2}, colour, 256);
  EXPECT_EQ(Byte(dib, 4, 0, 0), 10);
  EXPECT_EQ(Byte(dib, 4, 0, 2), 30);
  EXPECT_EQ(Byte(dib, 4, 1, 0), 0);  // only the top row
}

TEST(DIBFill, PatternTiles) {
  const uint32_t A = 0xA, B = 0xB, C = 0xC;
  TDIB dib(4, 4, 32);
  // The last argument selects the tile. Each call repaints the whole bitmap, so no check depends
  // on the tile drawn before it.
  dib.FillPattern({0, 0, 4, 4}, A, A, C, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel32(dib, x, y), A);  // type 0 with A = B is a plain fill
  dib.FillPattern({0, 0, 4, 4}, A, B, C, 0);
  EXPECT_EQ(Pixel32(dib, 1, 0), B);
  dib.FillPattern({0, 0, 4, 4}, A, B, C, 1);
  EXPECT_EQ(Pixel32(dib, 0, 0), A);
  EXPECT_EQ(Pixel32(dib, 2, 0), B);
  EXPECT_EQ(Pixel32(dib, 0, 1), C);
  dib.FillPattern({0, 0, 4, 4}, A, B, C, 4);
  EXPECT_EQ(Pixel32(dib, 1, 1), B);
  EXPECT_EQ(Pixel32(dib, 2, 1), C);
  // Moves the tile one pixel to the right, so column 1 of the bitmap shows column 0 of the tile.
  dib.SetPatternOrigin(1, 0);
  dib.FillPattern({0, 0, 4, 4}, A, B, C, 2);
  EXPECT_EQ(Pixel32(dib, 1, 0), B);  // u = 0 on row 0
}

}  // namespace
}  // namespace kw
