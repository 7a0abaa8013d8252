#include <gtest/gtest.h>

#include "core/ColorTools.h"

namespace kw {
namespace {

TEST(ColorTools, ChannelArithmeticIsBitExact) {
  struct Case {
    const char* What;
    uint32_t Got, Want;
  };
  const Case cases[] = {
      {"SwapRB keeps green and alpha", SwapRB(0x80112233), 0x80332211},
      {"SwapRBOpaque sets alpha", SwapRBOpaque(0x00112233), 0xFF332211},
      {"ColorAdd saturates, keeps alpha", ColorAdd(0x10F0F0F0, 32), 0x10FFFFFF},
      {"ColorAdd floors at zero", ColorAdd(0x00101010, -32), 0},
      {"ColorAdd takes a 16-bit amount", ColorAdd(0x00101010, 0x10010), 0x00202020},
      {"ColorScale 256 is identity", ColorScale(0x7F123456, 256), 0x7F123456},
      {"ColorScale halves and floors", ColorScale(0x80FF0301, 128), 0x807F0100},
      {"ColorScale saturates", ColorScale(0x00808080, 1024), 0x00FFFFFF},
      {"ColorScaleARGB scales alpha", ColorScaleARGB(0xFFFFFFFF, 128), 0x7F7F7F7F},
      {"ColorBlend 0 gives B", ColorBlend(0x11223344, 0xAA556677, 0), 0xAA556677},
      {"ColorBlend 256 gives A with B's alpha", ColorBlend(0x11223344, 0xAA556677, 256), 0xAA223344},
      {"ColorBlend floors a -1 difference", ColorBlend(0x00000010, 0x00000011, 128), 0x00000010},
      {"ColorBlend beyond 256 overshoots", ColorBlend(0x00000080, 0x00000040, 352), 0x00000098},
      {"ColorAddSat clears byte 3", ColorAddSat(0xFF808080, 0xFF909010), 0x00FFFF90},
      {"ColorMultiply: 128 is unity", ColorMultiply(0x12345678, 0x00808080), 0x12345678},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Got, c.Want) << c.What;
  EXPECT_EQ(ColorScaleWords(0xFF804020, 512), 0x01FE010000800040ull);
  EXPECT_EQ(ColorMulWords(0x01000002, 0x8001), 0x8001000000000002ull);
}

TEST(ColorTools, LumaOfWhiteAndGreen) {
  EXPECT_EQ(ColorLuma(0x00FFFFFF), 255);
  EXPECT_EQ(ColorLuma(0x0000FF00), 149);
  EXPECT_EQ(ColorLuma(0), 0);
}

TEST(ColorTools, HSLPrimariesAndGreys) {
  EXPECT_EQ(HSLToColor(0, 0.5f, 1), 0x000000FFu);
  EXPECT_EQ(HSLToColor(1.0f / 3, 0.5f, 1), 0x0000FF00u);
  EXPECT_EQ(HSLToColor(2.0f / 3, 0.5f, 1), 0x00FF0000u);
  EXPECT_EQ(HSLToColor(0.3f, 0.5f, 0), 0x00808080u);  // saturation 0: the grey of the lightness
  float h = -1, l = -1, s = -1;
  ColorToHSL(0x00808080, h, l, s);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_NEAR(l, 128 / 255.0, 1e-6);
  // A round trip through HSL keeps a colour.
  for (uint32_t c : {0x00123456u, 0x00FF8000u, 0x0000FFFFu, 0x00A0A0F0u}) {
    ColorToHSL(c, h, l, s);
    EXPECT_EQ(HSLToColor(h, l, s), c) << std::hex << c;
  }
}

TEST(ColorTools, ShadesFollowLuma) {
  TColorShade shade;
  InitColorShade(shade, 0x00808080, 86);
  EXPECT_EQ(ShadeColor(shade, -1), shade.Dark);
  EXPECT_EQ(ShadeColor(shade, 1), shade.Light);
  EXPECT_EQ(shade.Base, 0x00808080u);
  // Offset = 86 * luma(128 grey) / 256, luma as a fraction
  EXPECT_NEAR(shade.Offset, 86 * (128 * 65536.0 / 16777216.0), 1e-4);
  EXPECT_EQ(shade.Dark, ColorAdd(0x00808080, -43));
  // Black has no luma, so no shade.
  InitColorShade(shade, 0x00000000, 86);
  EXPECT_EQ(shade.Dark, 0u);
  EXPECT_EQ(shade.Light, 0u);
}

TEST(ColorTools, LumaMatchingAndDarkening) {
  // Matching a grey to half the luma of white moves it to about 127.
  EXPECT_EQ(ColorMatchLuma(0x00FFFFFF, 0x00000000, 128), 0x007F7F7Fu);
  // Amounts above 256 (keyboards pass 691 and 294): white at 300/256 is 19584000 in 16-bit luma,
  // red has 4996725, so every channel gains 222; a 32-bit product wraps and darkens instead.
  EXPECT_EQ(ColorMatchLuma(0x00FFFFFF, 0x000000FF, 300), 0x00DEDEFFu);
  EXPECT_EQ(ColorMatchLuma(0x00FFFFFF, 0x000000FF, 691), 0x00FFFFFFu);
  // 0x202020 at 691/256 is luma 86 (of 86.4): a grey 0x101010 gains 70.
  EXPECT_EQ(ColorMatchLuma(0x00202020, 0x00101010, 691), 0x00565656u);
  // Darkening below: at least the own fraction, alpha set.
  const uint32_t c = ColorDarkenBelow(0x00808080, 0x00FFFFFF, 64, 0);
  EXPECT_EQ(c >> 24, 0xFFu);
  EXPECT_EQ(c & 0xFF, 0x60u);
}

TEST(ColorTools, EqualLumaKeepsBlackAndHue) {
  EXPECT_EQ(HSLToColorEqualLuma(0.25f, 0, 1), 0u);
  const uint32_t red = HSLToColorEqualLuma(1.0f, 0.5f, 1);  // hue 1 wraps to 0
  EXPECT_EQ(red & 0xFFFF00, 0u);
  EXPECT_GT(red & 0xFF, 0u);
}

TEST(ColorTools, LightenColorTakesTheLightnessTwoAndAHalfTimesAtMostWhite) {
  struct TCase {
    TPackedColor In, Out;
  } cases[] = {
      {0x404040, 0xA0A0A0}, {0x000080, 0x4141FF}, {0xC0C0C0, 0xFFFFFF}, {0x000000, 0x000000}, {0xFF404040, 0xA0A0A0},
  };
  for (const TCase& c : cases) EXPECT_EQ(LightenColor(c.In), c.Out) << std::hex << c.In;
}

}  // namespace
}  // namespace kw
