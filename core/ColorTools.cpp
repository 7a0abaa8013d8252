/*
 * Works on packed colours one byte at a time: unpack, compute in integers or singles, limit, and
 * pack again. Shading goes through luma: the shade functions turn a weighted channel sum into one
 * signed step and give it to ColorAdd, which moves the three colour channels by the same amount.
 * The hue functions unpack to singles, change lightness, saturation or hue, and come back through
 * HSLToColor, so their results lose byte 3. No state is kept between calls; a TColorShade only
 * carries the results of InitColorShade to ShadeColor.
 */
#include "core/ColorTools.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

// Expressions are evaluated in extended precision and every named intermediate is kept as a
// single, so the HSL results match the reference values bit for bit.
using Ext = long double;

inline int Byte(TPackedColor c, int i) { return int((c >> (8 * i)) & 0xFF); }
// Takes a signed 64-bit value so that negative sums and large products reach the limit intact: -16
// gives 0 and 300 gives 255.
inline uint32_t Sat(int64_t v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline TPackedColor Pack(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
  return (b0 & 0xFF) | ((b1 & 0xFF) << 8) | ((b2 & 0xFF) << 16) | ((b3 & 0xFF) << 24);
}
// Floor division by 256 of a possibly negative value.
inline int64_t FloorDiv256(int64_t v) { return v >> 8; }

// The luma weights of 65536 and of 16384.
inline uint32_t Luma16(TPackedColor c) { return 19595u * Byte(c, 0) + 38470u * Byte(c, 1) + 7471u * Byte(c, 2); }
// Each set of weights adds up to its scale, so a grey of value v has a luma of exactly v times
// 65536 or v times 16384. The largest sum, 255 * 65536, fits in 32 bits.
inline int64_t Luma14(TPackedColor c) { return 4899 * Byte(c, 0) + 9617 * Byte(c, 1) + 1868 * Byte(c, 2); }

inline int RoundEven(Ext v) { return int(std::llrint(v)); }

}  // namespace

// Its own inverse: 0xFF112233 becomes 0xFF332211 and back, with bytes 1 and 3 left in place.
TPackedColor SwapRB(TPackedColor c) { return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF); }

TPackedColor SwapRBOpaque(TPackedColor c) { return SwapRB(c) | 0xFF000000u; }

// Byte 3 passes through. Adding -32 to 0xFF302010 gives 0xFF100000, as the lowest channel stops at
// 0.
TPackedColor ColorAdd(TPackedColor c, int amount) {
  int a = int16_t(uint16_t(amount));
  return Pack(Sat(Byte(c, 0) + a), Sat(Byte(c, 1) + a), Sat(Byte(c, 2) + a), Byte(c, 3));
}

TPackedColor ColorScale(TPackedColor c, int amount) {
  // A 64-bit factor keeps the product from overflowing for any int amount. A negative amount ends
  // at 0.
  int64_t a = amount;
  return Pack(Sat(FloorDiv256(Byte(c, 0) * a)), Sat(FloorDiv256(Byte(c, 1) * a)), Sat(FloorDiv256(Byte(c, 2) * a)),
              Byte(c, 3));
}

TPackedColor ColorScaleARGB(TPackedColor c, int amount) {
  int64_t a = amount;
  return Pack(Sat(FloorDiv256(Byte(c, 0) * a)), Sat(FloorDiv256(Byte(c, 1) * a)), Sat(FloorDiv256(Byte(c, 2) * a)),
              Sat(FloorDiv256(Byte(c, 3) * a)));
}

uint64_t ColorScaleWords(TPackedColor c, int amount) {
  uint64_t r = 0;
  // Words are masked, not limited: 255 at amount 512 gives 510, and 1 at amount -1 floors to -1,
  // stored as 0xFFFF.
  for (int i = 0; i < 4; ++i) r |= (uint64_t(FloorDiv256(int64_t(Byte(c, i)) * amount)) & 0xFFFF) << (16 * i);
  return r;
}

uint64_t ColorMulWords(TPackedColor c, int amount) {
  uint64_t r = 0;
  for (int i = 0; i < 4; ++i) r |= (uint64_t(int64_t(Byte(c, i)) * amount) & 0xFFFF) << (16 * i);
  return r;
}

TPackedColor ColorBlend(TPackedColor a, TPackedColor b, int amount) {
  uint32_t ch[3];
  // Starts at b and moves towards a. With a = 200, b = 100 and amount 64 the step is 100 * 64 /
  // 256 = 25, giving 125. Amounts outside 0..256 go past the two colours until a channel
  // saturates. Byte 3 comes from b.
  for (int i = 0; i < 3; ++i) ch[i] = Sat(Byte(b, i) + FloorDiv256(int64_t(Byte(a, i) - Byte(b, i)) * amount));
  return Pack(ch[0], ch[1], ch[2], Byte(b, 3));
}

TPackedColor ColorAddSat(TPackedColor a, TPackedColor b) {
  return Pack(Sat(Byte(a, 0) + Byte(b, 0)), Sat(Byte(a, 1) + Byte(b, 1)), Sat(Byte(a, 2) + Byte(b, 2)), 0);
}

TPackedColor ColorMultiply(TPackedColor a, TPackedColor b) {
  uint32_t ch[3];
  // The shift by 7 makes 128 neutral: 200 * 128 gives 200, while 200 * 255 gives 398 and is
  // limited to 255.
  for (int i = 0; i < 3; ++i) ch[i] = Sat((Byte(a, i) * Byte(b, i)) >> 7);
  return Pack(ch[0], ch[1], ch[2], Byte(a, 3));
}

int ColorLuma(TPackedColor c) { return int(Luma16(c) >> 16); }

float ColorShadePair(TPackedColor colour, TPackedColor& dark, TPackedColor& light, int amount) {
  // The product is a 32-bit integer, as callers keep amount at 128 or below.
  int32_t product = int32_t(uint32_t(amount) * Luma16(colour));
  // The divisor is 65536 * 256, so x is the luma times amount / 256. White with amount 128 gives
  // 127.5; the step is rounded to 128, but the unrounded value is returned for later scaling.
  float x = float(product) / 16777216.0f;
  int o = RoundEven(x);
  dark = ColorAdd(colour, -o);
  light = ColorAdd(colour, o);
  return x;
}

void ColorShadePair2(TPackedColor colour, TPackedColor& dark, TPackedColor& light, float darkAmount,
                     float lightAmount) {
  // Here x is the luma as a fraction just below 1 (255/256 for white), so both amounts are channel
  // steps for a white colour and shrink for darker ones.
  float x = float(Ext(Luma16(colour)) / 16777216.0L);
  dark = ColorAdd(colour, -RoundEven(Ext(darkAmount) * x));
  light = ColorAdd(colour, RoundEven(Ext(lightAmount) * x));
}

void InitColorShade(TColorShade& shade, TPackedColor colour, int amount) {
  shade.Base = colour;
  shade.Offset = ColorShadePair(colour, shade.Dark, shade.Light, amount);
}

TPackedColor ShadeColor(const TColorShade& shade, float factor) {
  // Factor 1 reproduces Light and -1 reproduces Dark; other factors scale the unrounded offset, so
  // rounding happens once.
  return ColorAdd(shade.Base, RoundEven(Ext(shade.Offset) * factor));
}

TPackedColor ColorMatchLuma(TPackedColor reference, TPackedColor colour, uint32_t amount) {
  // In 64 bits: keyboards pass amounts far above 256, which overflow a 32-bit product.
  int64_t t = int64_t((uint64_t(Luma16(reference)) * amount) >> 8) - int64_t(Luma16(colour));
  int shift = int(t / 65536);  // truncated toward zero
  return ColorAdd(colour, shift);
}

TPackedColor ColorDarkenBelow(TPackedColor colour, TPackedColor other, int ownFraction, int otherFraction) {
  int64_t kc = Luma14(colour);
  // The target is the lower of the two reduced lumas. For grey 200 against grey 100 with fractions
  // 64 and 0, that is min(200 * 192, 100 * 256) = 25600, in units of 16384. The shift by 22
  // removes both scales (14 + 8 bits): (51200 - 25600) / 256 = 100.
  int64_t m = std::min(kc * (256 - ownFraction), Luma14(other) * (256 - otherFraction));
  int shift = int((kc * 256 - m) >> 22);
  return ColorAdd(colour, -shift) | 0xFF000000u;
}

void HSLToRGB(float& red, float& green, float& blue, float hue, float lightness, float saturation) {
  const float h = hue, l = lightness, s = saturation;
  if (s == 0) {
    red = green = blue = l;
    return;
  }
  // q is the highest and p the lowest channel value. Each channel samples the same ramp between
  // them, a third of the hue circle apart. Hue 0, lightness 0.5 and saturation 1 give q = 1 and p
  // = 0, hence pure red.
  float q = (l > 0.5f) ? float(Ext(l) + s - Ext(l) * s) : float(Ext(l) * (1 + Ext(s)));
  float p = float(2 * Ext(l) - q);
  auto channel = [&](Ext offset) -> float {
    float t = float(Ext(h) + offset);
    if (t < 0) t = float(Ext(t) + 1);
    else if (t > 1) t = float(Ext(t) - 1);
    if (Ext(6) * t < 1) return float(p + (Ext(q) - p) * 6 * t);
    if (Ext(2) * t < 1) return q;
    if (Ext(3) * t < 2) return float(p + (Ext(q) - p) * (2.0L / 3.0L - t) * 6);
    return p;
  };
  red = channel(1.0L / 3.0L);
  green = channel(0);
  blue = channel(-1.0L / 3.0L);
}

TPackedColor LightenColor(TPackedColor colour) {
  float h = 0, l = 0, sat = 0;
  ColorToHSL(colour, h, l, sat);
  return HSLToColor(h, std::min(1.f, l * 2.5f), sat);
}

TPackedColor HSLToColor(float hue, float lightness, float saturation) {
  float r, g, b;
  HSLToRGB(r, g, b, hue, lightness, saturation);
  // Pack masks instead of limiting, so the channels must lie in 0..1. A channel of 0.5 becomes
  // 127.5 and rounds to 128.
  return Pack(uint32_t(RoundEven(Ext(r) * 255)), uint32_t(RoundEven(Ext(g) * 255)),
              uint32_t(RoundEven(Ext(b) * 255)), 0);
}

void RGBToHSL(float& hue, float& lightness, float& saturation, float red, float green, float blue) {
  const float r = red, g = green, b = blue;
  float mn = std::min(r, std::min(g, b));
  float mx = std::max(r, std::max(g, b));
  float l = float((Ext(mx) + mn) * 0.5L);
  float d = float(Ext(mx) - mn);
  lightness = l;
  // Greys have no hue; returning here also avoids dividing by a zero range below.
  if (d == 0) {
    hue = 0;
    saturation = 0;
    return;
  }
  saturation = (l >= 0.5f) ? float(Ext(d) / (2 - Ext(mx) - mn)) : float(Ext(d) / (Ext(mx) + mn));
  auto delta = [&](float c) { return float(((Ext(mx) - c) / 6 + Ext(d) / 2) / d); };
  float dr = delta(r), dg = delta(g), db = delta(b);
  float h;
  // On a tie red is taken before green. Pure green has dr = db = 2/3, so its hue is 1/3; magenta
  // gives -1/6, which wraps to 5/6.
  if (mx == r) h = float(Ext(db) - dg);
  else if (mx == g) h = float(1.0L / 3.0L + dr - db);
  else h = float(2.0L / 3.0L + dg - dr);
  if (h < 0) h = float(Ext(h) + 1);
  else if (h > 1) h = float(Ext(h) - 1);
  hue = h;
}

void ColorToHSL(TPackedColor colour, float& hue, float& lightness, float& saturation) {
  const Ext k = 1.0L / 255.0L;
  RGBToHSL(hue, lightness, saturation, float(Byte(colour, 0) * k), float(Byte(colour, 1) * k),
           float(Byte(colour, 2) * k));
}

TPackedColor HSLToColorEqualLuma(float hue, float lightness, float saturation) {
  float h = float(Ext(hue) - std::trunc(Ext(hue)));
  float r, g, b;
  HSLToRGB(r, g, b, h, lightness, saturation);
  float y = float(0.299L * r + 0.587L * g + 0.114L * b);
  // Black has no luma to divide by.
  if (y <= 0) return 0;
  float m = float(std::pow((Ext(r) + g + b) / 3, 1 / 2.2L) * 255);
  // Scales by the ratio of mean to luma, both raised to 1/2.2. Greys keep a factor of about 255;
  // full yellow has mean 2/3 and luma 0.886, so its channels drop to 224. Factors above 255 can
  // push a channel past the limit, hence the min in ch.
  float f = float(Ext(m) / std::pow(Ext(y), 1 / 2.2L));
  auto ch = [&](float c) { return uint32_t(std::min(RoundEven(Ext(c) * f), 255)); };
  return Pack(ch(r), ch(g), ch(b), 0);
}

TPackedColor ColorizeHSL(TPackedColor base, TPackedColor tint, float saturationLimit) {
  float bh, bl, bs, th, tl, ts;
  ColorToHSL(base, bh, bl, bs);
  ColorToHSL(tint, th, tl, ts);
  // Hue and saturation come from the tint, and only lightness from the base.
  return HSLToColor(th, bl, std::min(ts, saturationLimit));
}

TPackedColor ClampColorLightness(TPackedColor colour, float minimum, float maximum) {
  float h, l, s;
  ColorToHSL(colour, h, l, s);
  // The minimum is applied last, so it wins if it exceeds the maximum.
  return HSLToColor(h, std::max(minimum, std::min(l, maximum)), s);
}

TPackedColor ColorLimitHSL(TPackedColor colour, float minLightness, float maxLightness, float maxSaturation) {
  float h, l, s;
  ColorToHSL(colour, h, l, s);
  return HSLToColor(h, std::max(minLightness, std::min(l, maxLightness)), std::min(s, maxSaturation));
}

}  // namespace kw
