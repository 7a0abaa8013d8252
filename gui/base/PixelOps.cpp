/*
 * These are inner loops that fill, tint, scale, copy and composite rectangles of 3- or 4-byte
 * pixels in memory the caller owns. The rectangle routines hand a per-row body to one row walker,
 * while the copying and compositing ones step a source and a destination pointer side by side. No
 * clipping happens here, so the rectangle must already lie inside the buffer. Where SSE2 is
 * compiled in, it processes four pixels at a time and gives the same bytes as the scalar loops. No
 * state is kept between calls.
 */
#include "gui/base/PixelOps.h"

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kw::pixops {

namespace {

// Calls f with the first byte of each row, top to bottom. The offset is widened to ptrdiff_t
// before multiplying, so a large image does not overflow int and a negative stride walks upwards.
// A height of zero or less does nothing.
template <typename F>
inline void ForEachRow(uint8_t* p, int stride, int h, F f) {
  for (int y = 0; y < h; ++y) f(p + ptrdiff_t(y) * stride);
}

}  // namespace

// Four-byte pixels are written whole, fourth byte included. Any other bpp is treated as three
// bytes. The memcpy avoids assuming that a row is aligned for 32-bit access.
void SetRect(uint8_t* p, int stride, int w, int h, int bpp, uint32_t colour) {
  if (bpp == 4) {
    ForEachRow(p, stride, h, [&](uint8_t* row) {
      for (int x = 0; x < w; ++x) std::memcpy(row + 4 * x, &colour, 4);
    });
    return;
  }
  const uint8_t c0 = ColourByte(colour, 0), c1 = ColourByte(colour, 1), c2 = ColourByte(colour, 2);
  ForEachRow(p, stride, h, [&](uint8_t* row) {
    for (int x = 0; x < w; ++x) {
      row[3 * x] = c0;
      row[3 * x + 1] = c1;
      row[3 * x + 2] = c2;
    }
  });
}

// The two depths round differently on purpose, and merging them would change results. With colour
// 255 over 255 at opacity 128, the 32-bit rule sums first and gives (32640 + 32640) >> 8 = 255,
// while the 24-bit rule floors each share and gives 127 + 127 = 254. Opacity is not clamped here,
// so it must be within 0..256.
void BlendRect(uint8_t* p, int stride, int w, int h, int bpp, uint32_t colour, int opacity) {
  const int a = opacity, ia = 256 - opacity;
  const int n = w * bpp;
  uint16_t pre[4];  // the colour's share of each byte
  // At 32 bits the full product is kept, to be shifted after the sum; at 24 bits it is shifted
  // now. The largest value, 255 * 256 = 65280, still fits uint16_t.
  for (int i = 0; i < 4; ++i) pre[i] = uint16_t(bpp == 4 ? ColourByte(colour, i) * a : (ColourByte(colour, i) * a) >> 8);
  ForEachRow(p, stride, h, [&](uint8_t* row) {
    if (bpp == 4) {
      for (int i = 0; i < n; ++i) row[i] = uint8_t((pre[i & 3] + row[i] * ia) >> 8);
    } else {
      for (int i = 0; i < n; i += 3) {
        row[i] = uint8_t(pre[0] + ((row[i] * ia) >> 8));
        row[i + 1] = uint8_t(pre[1] + ((row[i + 1] * ia) >> 8));
        row[i + 2] = uint8_t(pre[2] + ((row[i + 2] * ia) >> 8));
      }
    }
  });
}

#if defined(__SSE2__)
// Saturating add (or subtract) of one 32-bit pixel's bytes over w pixels, four at a time:
// shadows and shades are thousands of short rows, which the byte loop walked one byte a step.
template <bool Add>
void SaturateRows(uint8_t* p, int stride, int w, int h, const uint8_t c[4]) {
  uint32_t packed;
  std::memcpy(&packed, c, 4);
  // The four colour bytes keep their memory order and repeat in all four pixel lanes, so each
  // lines up with the same channel of the row.
  const __m128i k = _mm_set1_epi32(int32_t(packed));
  ForEachRow(p, stride, h, [&](uint8_t* row) {
    int x = 0;
    for (; x + 4 <= w; x += 4, row += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row), Add ? _mm_adds_epu8(v, k) : _mm_subs_epu8(v, k));
    }
    // The last one to three pixels go singly so that nothing past the row is read or written: a
    // width of 7 takes one block of four, then three of these. The row pointer has moved along
    // with x, so this loop carries on where the block loop stopped.
    for (; x < w; ++x, row += 4) {
      uint32_t px;
      std::memcpy(&px, row, 4);
      const __m128i one = _mm_cvtsi32_si128(int32_t(px));
      px = uint32_t(_mm_cvtsi128_si32(Add ? _mm_adds_epu8(one, k) : _mm_subs_epu8(one, k)));
      std::memcpy(row, &px, 4);
    }
  });
}
#endif

// Each byte stops at 255 instead of wrapping, so 200 + 100 gives 255. At four bytes per pixel the
// fourth byte is added too; a colour whose top byte is 0 leaves it unchanged.
void AddRect(uint8_t* p, int stride, int w, int h, int bpp, uint32_t colour) {
  if (bpp == 4) {
    const uint8_t c[4] = {ColourByte(colour, 0), ColourByte(colour, 1), ColourByte(colour, 2), ColourByte(colour, 3)};
#if defined(__SSE2__)
    SaturateRows<true>(p, stride, w, h, c);
#else
    ForEachRow(p, stride, h, [&](uint8_t* row) {
      for (int x = 0; x < w; ++x, row += 4)
        for (int i = 0; i < 4; ++i) {
          const int v = row[i] + c[i];
          row[i] = uint8_t(v > 255 ? 255 : v);
        }
    });
#endif
    return;
  }
  const int n = w * bpp;
  ForEachRow(p, stride, h, [&](uint8_t* row) {
    for (int i = 0; i < n; ++i) {
      // The remainder maps a byte's position in the row to its channel: with bpp 3, byte 7 is
      // channel 1 of the third pixel.
      int v = row[i] + ColourByte(colour, i % bpp);
      row[i] = uint8_t(v > 255 ? 255 : v);
    }
  });
}

// The counterpart of AddRect, with a floor of 0: 50 - 80 gives 0. The fourth byte of a 32-bit
// pixel is lowered as well unless the colour's top byte is 0.
void SubRect(uint8_t* p, int stride, int w, int h, int bpp, uint32_t colour) {
  if (bpp == 4) {
    const uint8_t c[4] = {ColourByte(colour, 0), ColourByte(colour, 1), ColourByte(colour, 2), ColourByte(colour, 3)};
#if defined(__SSE2__)
    SaturateRows<false>(p, stride, w, h, c);
#else
    ForEachRow(p, stride, h, [&](uint8_t* row) {
      for (int x = 0; x < w; ++x, row += 4)
        for (int i = 0; i < 4; ++i) {
          const int v = row[i] - c[i];
          row[i] = uint8_t(v < 0 ? 0 : v);
        }
    });
#endif
    return;
  }
  const int n = w * bpp;
  ForEachRow(p, stride, h, [&](uint8_t* row) {
    for (int i = 0; i < n; ++i) {
      int v = row[i] - ColourByte(colour, i % bpp);
      row[i] = uint8_t(v < 0 ? 0 : v);
    }
  });
}

void ChannelRect(uint8_t* p, int stride, int w, int h, int bpp, int channel, uint8_t value, int opacity) {
  // A channel the depth does not have, such as 3 at 24 bits, leaves the pixels untouched; without
  // this test the write would land in a neighbouring pixel.
  if (channel < 0 || channel >= bpp) return;
  const int a = opacity, ia = 256 - opacity;
  ForEachRow(p, stride, h, [&](uint8_t* row) {
    uint8_t* b = row + channel;
    for (int x = 0; x < w; ++x, b += bpp) {
      // Full opacity stores the value directly. This also covers opacities above 256, for which ia
      // would be negative.
      if (a >= 256) *b = value;
      else if (bpp == 4) *b = uint8_t((value * a + *b * ia) >> 8);
      else *b = uint8_t(((value * a) >> 8) + ((*b * ia) >> 8));
    }
  });
}

// A factor of 256 leaves bytes as they are and 128 halves them, so 101 becomes 12928 >> 8 = 50. A
// negative factor counts as 0 and blackens the rectangle. The product is 64-bit because a large f
// would overflow int.
void ScaleRectFloor(uint8_t* p, int stride, int w, int h, int bpp, int f) {
  const int n = w * bpp;
  if (f < 0) f = 0;
  ForEachRow(p, stride, h, [&](uint8_t* row) {
    for (int i = 0; i < n; ++i) {
      int64_t v = (int64_t(row[i]) * f) >> 8;
      row[i] = uint8_t(v > 255 ? 255 : v);
    }
  });
}

// A positive scale divides, a negative one multiplies further, and 0 uses the plain product. A
// negative multiplier counts as 0. The scale must stay below 63 for the mask to be formed.
void MulRectScaled(uint8_t* p, int stride, int w, int h, int bpp, int multiplier, int scale) {
  const int n = w * bpp;
  if (multiplier < 0) multiplier = 0;
  ForEachRow(p, stride, h, [&](uint8_t* row) {
    for (int i = 0; i < n; ++i) {
      int64_t v = int64_t(row[i]) * multiplier;
      if (scale > 0) {
        const int64_t half = int64_t(1) << (scale - 1), mask = (int64_t(1) << scale) - 1;
        int64_t q = v >> scale, r = v & mask;
        // With multiplier 1 and scale 1, byte 5 gives q = 2, r = 1, a tie on an even q, and stays
        // 2; byte 7 gives q = 3 and rises to 4.
        if (r > half || (r == half && (q & 1))) ++q;  // to nearest, ties to even
        v = q;
      } else if (scale < 0) {
        // The product is below 2^39, so a shift of up to 24 still fits int64_t. Beyond that any
        // non-zero product would saturate anyway, so the shift is skipped.
        v = scale < -24 ? (v ? 255 : 0) : v << -scale;
      }
      row[i] = uint8_t(v > 255 ? 255 : v);
    }
  });
}

// Bits can only be set, never cleared: a mask of 0xFF000000 makes the top byte 255 and leaves the
// other three alone.
void OrRect32(uint8_t* p, int stride, int w, int h, uint32_t mask) {
  ForEachRow(p, stride, h, [&](uint8_t* row) {
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      v |= mask;
      std::memcpy(row + 4 * x, &v, 4);
    }
  });
}

void CopyRows(const uint8_t* s, int sstride, uint8_t* d, int dstride, int rowBytes, int h) {
  if (h <= 0 || rowBytes <= 0) return;
  // Walk bottom-up when the destination lies after an overlapping source.
  if (d > s && d < s + ptrdiff_t(h - 1) * sstride + rowBytes) {
    // Moving an image one row down puts d at s + stride. Copying from the top would overwrite row
    // 1 before it was read and repeat row 0 all the way down. memmove covers the overlap within a
    // single row.
    for (int y = h - 1; y >= 0; --y) std::memmove(d + ptrdiff_t(y) * dstride, s + ptrdiff_t(y) * sstride, rowBytes);
  } else {
    for (int y = 0; y < h; ++y) std::memmove(d + ptrdiff_t(y) * dstride, s + ptrdiff_t(y) * sstride, rowBytes);
  }
}

// The fourth destination byte is not written, so a fresh buffer needs it set separately, for
// example with OrRect32. The buffers must not overlap, because the wider pixels would overwrite
// source bytes still to be read.
void Copy3To4(const uint8_t* s, int sstride, uint8_t* d, int dstride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const uint8_t* sr = s + ptrdiff_t(y) * sstride;
    uint8_t* dr = d + ptrdiff_t(y) * dstride;
    for (int x = 0; x < w; ++x) {
      dr[4 * x] = sr[3 * x];
      dr[4 * x + 1] = sr[3 * x + 1];
      dr[4 * x + 2] = sr[3 * x + 2];
    }
  }
}

// Colour bytes are copied as they stand; premultiplied ones are not divided by their alpha.
void Copy4To3(const uint8_t* s, int sstride, uint8_t* d, int dstride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const uint8_t* sr = s + ptrdiff_t(y) * sstride;
    uint8_t* dr = d + ptrdiff_t(y) * dstride;
    for (int x = 0; x < w; ++x) {
      dr[3 * x] = sr[4 * x];
      dr[3 * x + 1] = sr[4 * x + 1];
      dr[3 * x + 2] = sr[4 * x + 2];
    }
  }
}

namespace {

// One pixel of the premultiplied "over": src * o / 256 + floor((dst + 1) * (255 - a') / 256)
// with a' = source alpha * o / 256.
inline void OverPixel(const uint8_t* s, uint8_t* d, int o) {
  // The +1 on the destination makes up for a weight of at most 255: under a fully transparent
  // source, 100 stays (101 * 255) >> 8 = 100, where without it the pixel would darken to 99 on
  // each pass. An opaque source at o = 256 gives inv = 0 and replaces the pixel.
  const int inv = 255 - ((s[3] * o) >> 8);
  for (int i = 0; i < 4; ++i) {
    int v = ((s[i] * o) >> 8) + (((d[i] + 1) * inv) >> 8);
    d[i] = uint8_t(v > 255 ? 255 : v);
  }
}

#if defined(__SSE2__)
// Four pixels at once in 16-bit lanes; every product stays below 65536.
inline void OverPixels4(const uint8_t* s, uint8_t* d, __m128i op, __m128i one, __m128i c255, __m128i zero) {
  __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  __m128i result[2];
  for (int half = 0; half < 2; ++half) {
    __m128i sw = half == 0 ? _mm_unpacklo_epi8(src, zero) : _mm_unpackhi_epi8(src, zero);
    __m128i dw = half == 0 ? _mm_unpacklo_epi8(dst, zero) : _mm_unpackhi_epi8(dst, zero);
    __m128i ss = _mm_srli_epi16(_mm_mullo_epi16(sw, op), 8);  // src * o / 256, alpha included
    // Each half holds two pixels, so the alpha lane of each is spread over its own four lanes,
    // giving every channel its pixel's weight.
    __m128i alpha = _mm_shufflelo_epi16(ss, _MM_SHUFFLE(3, 3, 3, 3));
    alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
    __m128i inv = _mm_sub_epi16(c255, alpha);
    __m128i dd = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(dw, one), inv), 8);
    result[half] = _mm_add_epi16(ss, dd);
  }
  // A sum can exceed 255 when a source colour is larger than its alpha; the saturating pack clamps
  // it just as OverPixel does.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(result[0], result[1]));
}
#endif

}  // namespace

void DrawAlphaRows(const uint8_t* s, int sstride, uint8_t* d, int dstride, int w, int h, int opacity) {
  // An opacity above 256 would overflow the 16-bit products of OverPixels4. The lower end is left
  // to the caller.
  const int o = opacity > 256 ? 256 : opacity;
  for (int y = 0; y < h; ++y) {
    const uint8_t* sr = s + ptrdiff_t(y) * sstride;
    uint8_t* dr = d + ptrdiff_t(y) * dstride;
    int x = 0;
#if defined(__SSE2__)
    const __m128i op = _mm_set1_epi16(short(o)), one = _mm_set1_epi16(1), c255 = _mm_set1_epi16(255);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= w; x += 4) OverPixels4(sr + 4 * x, dr + 4 * x, op, one, c255, zero);
#endif
    // Finishes the row, or does all of it without SSE2, by the same formula, so a pixel's result
    // does not depend on its column.
    for (; x < w; ++x) OverPixel(sr + 4 * x, dr + 4 * x, o);
  }
}

// Source alpha is not used as a weight: it is blended like any other byte. From 100 towards 200 at
// opacity 64 gives (12800 + 19200) >> 8 = 125; 0 keeps the destination and 256 copies the source.
// Both depths use this single rounding.
void BlendTowards(const uint8_t* s, int sstride, uint8_t* d, int dstride, int w, int h, int bpp, int opacity) {
  const int a = opacity > 256 ? 256 : (opacity < 0 ? 0 : opacity);
  const int n = w * bpp;
  for (int y = 0; y < h; ++y) {
    const uint8_t* sr = s + ptrdiff_t(y) * sstride;
    uint8_t* dr = d + ptrdiff_t(y) * dstride;
    for (int i = 0; i < n; ++i) dr[i] = uint8_t((sr[i] * a + dr[i] * (256 - a)) >> 8);
  }
}

}  // namespace kw::pixops
