// Colour arithmetic on packed 32-bit colours: byte swaps, saturated add, scale and blend of
// the three colour channels, luma, hue-lightness-saturation conversions and a colour kept
// with its darker and lighter shade. Pure functions, safe from any thread.
//
// A packed colour holds red in bits 0-7, green in 8-15, blue in 16-23 and an alpha (or flag)
// byte in 24-31. Bitmap pixels keep blue in the low byte; SwapRB converts between the two.
// The add, scale and blend functions treat bytes 0-2 alike and work on either layout.
#pragma once

#include <cstdint>

namespace kw {

using TPackedColor = uint32_t;

// A colour with its darker and lighter variant and the luma-scaled shade amount.
struct TColorShade {
  TPackedColor Base = 0;
  TPackedColor Dark = 0;
  TPackedColor Light = 0;
  float Offset = 0;
};

// Channel arithmetic. A saturated channel is limited to 0..255.
TPackedColor SwapRB(TPackedColor colour);
TPackedColor SwapRBOpaque(TPackedColor colour);                        // alpha set to 255
TPackedColor ColorAdd(TPackedColor colour, int amount);                // amount taken as int16
TPackedColor ColorScale(TPackedColor colour, int amount);              // 256 = unchanged
TPackedColor ColorScaleARGB(TPackedColor colour, int amount);          // byte 3 scaled too
uint64_t ColorScaleWords(TPackedColor colour, int amount);             // 4 x uint16, floored
uint64_t ColorMulWords(TPackedColor colour, int amount);               // 4 x uint16, mod 65536
TPackedColor ColorBlend(TPackedColor a, TPackedColor b, int amount);   // 0 gives b, 256 gives a
TPackedColor ColorAddSat(TPackedColor a, TPackedColor b);              // byte 3 = 0
TPackedColor ColorMultiply(TPackedColor a, TPackedColor b);            // 128 in b is unity
int ColorLuma(TPackedColor colour);                                    // 0..255

// Luma-relative shading.
float ColorShadePair(TPackedColor colour, TPackedColor& dark, TPackedColor& light, int amount);
void ColorShadePair2(TPackedColor colour, TPackedColor& dark, TPackedColor& light, float darkAmount,
                     float lightAmount);
void InitColorShade(TColorShade& shade, TPackedColor colour, int amount);
TPackedColor ShadeColor(const TColorShade& shade, float factor);
TPackedColor ColorMatchLuma(TPackedColor reference, TPackedColor colour, uint32_t amount);
TPackedColor ColorDarkenBelow(TPackedColor colour, TPackedColor other, int ownFraction, int otherFraction);

// Hue, lightness and saturation as singles 0..1 (hue 0 and 1 red, 1/3 green, 2/3 blue).
void HSLToRGB(float& red, float& green, float& blue, float hue, float lightness, float saturation);
TPackedColor HSLToColor(float hue, float lightness, float saturation);  // byte 3 = 0
void RGBToHSL(float& hue, float& lightness, float& saturation, float red, float green, float blue);
void ColorToHSL(TPackedColor colour, float& hue, float& lightness, float& saturation);
// A colour of the given hue whose perceived brightness does not depend on the hue.
TPackedColor HSLToColorEqualLuma(float hue, float lightness, float saturation);
TPackedColor ColorizeHSL(TPackedColor base, TPackedColor tint, float saturationLimit);
// The lightness times 2.5, at most 1; hue and saturation kept, byte 3 = 0.
TPackedColor LightenColor(TPackedColor colour);
TPackedColor ClampColorLightness(TPackedColor colour, float minimum, float maximum);
TPackedColor ColorLimitHSL(TPackedColor colour, float minLightness, float maxLightness, float maxSaturation);

}  // namespace kw
