// Text drawn into a bitmap with a TQuickFont: the bitmap describes the target (its clip
// rectangle's pixels), converts rectangles to and from the glyph cache's frame, clips and
// measures, and builds turned and glowing text. Glyphs, alignment and blending are the
// glyph cache's.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/base/DIB.h"
#include "gui/base/DIBText.h"
#include "gui/base/DIBmp.h"
#include "gui/base/QuickFont.h"

namespace kw {

namespace {

constexpr double kFar = 1048576.0;  // 2^20: a side left open at a point
// Makes DrawTextF cut the clip down to the text rectangle; DrawTextRotated drops it while
// measuring.
constexpr uint32_t kClipToRect = 0x40000;
constexpr uint32_t kMeasuring = QF_MEASURE | QF_MEASURE_REL;

// In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double x) { return static_cast<int>(std::nearbyint(x)); }

}  // namespace

// Describes the clip rectangle's pixels as the whole target, so the glyph cache works in
// coordinates that start at the clip's corner. With a measuring flag set, the request's box is
// moved back into bitmap coordinates and stored in rect; otherwise rect is left alone.
void TDIB::DrawTextF(TQuickFont& font, const std::string& text, TRectD& rect, uint32_t flags, uint32_t colour,
                     int opacity) {
  const bool measuring = flags & kMeasuring;
  if (!measuring && opacity < 1) return;
  TRect clip = fClip;
  // A clip outside the bitmap becomes zero-sized instead of ending the call, because measuring
  // must still work without a pixel to draw on.
  if (!ClipToBounds(clip)) clip = {clip.Left, clip.Top, clip.Left, clip.Top};
  if (flags & kClipToRect) {
    TRect r{RoundEven(rect.Left), RoundEven(rect.Top), RoundEven(rect.Right), RoundEven(rect.Bottom)};
    r = {std::max(r.Left, clip.Left), std::max(r.Top, clip.Top), std::min(r.Right, clip.Right),
         std::min(r.Bottom, clip.Bottom)};
    if (r.Left >= r.Right || r.Top >= r.Bottom) {
      // Measuring text whose rectangle misses the clip yields an empty box at the origin.
      if (measuring) rect = TRectD();
      return;
    }
    clip = r;
  }
  TQFTextRequest request;
  const bool hasPixels = Drawable() && clip.Left < clip.Right && clip.Top < clip.Bottom;
  request.PixelBytes = static_cast<uint32_t>(fBytesPerPixel);
  // PixelAddress is asked only when the clip has pixels; otherwise the request carries a null
  // pointer with zero width and height.
  request.Pixels = hasPixels ? PixelAddress(clip.Left, clip.Top) : nullptr;
  request.Stride = fStride;
  request.Width = hasPixels ? clip.Width() : 0;
  request.Height = hasPixels ? clip.Height() : 0;
  // Subtracting b both moves to the clip's frame and adds the font's offset: with rect.Top 10,
  // clip.Top 4 and YOffset 1, b is 3 and the request's top is 7.
  const double b = clip.Top - font.YOffset;
  request.Left = rect.Left - clip.Left;
  request.Top = rect.Top - b;
  request.Right = rect.Right - clip.Left;
  request.Bottom = rect.Bottom - b;
  request.Text = text.data();
  request.TextLength = static_cast<int32_t>(text.size());
  request.Color = colour;
  request.Opacity = opacity;
  request.Flags = flags;
  request.XSpacing = font.XSpacing;
  request.YSpacing = font.YSpacing;
  request.MaxXSpacing = font.MaxXSpacing;
  font.DrawOrMeasure(request);
  if (!measuring) return;
  // Adding b back takes YOffset out again, while QF_MEASURE_REL alone adds just the clip's top and
  // leaves the offset in. In the example above, 7 becomes 10 or 11.
  const double top = (flags & kMeasuring) == QF_MEASURE_REL ? clip.Top : b;
  rect = {clip.Left + request.Left, request.Top + top, clip.Left + request.Right, request.Bottom + top};
}

void TDIB::DrawText(TQuickFont& font, const std::string& text, TRect& rect, uint32_t flags, uint32_t colour,
                    int opacity) {
  TRectD r{double(rect.Left), double(rect.Top), double(rect.Right), double(rect.Bottom)};
  DrawTextF(font, text, r, flags, colour, opacity);
  // Without a measuring flag the caller's rectangle stays untouched.
  if (flags & kMeasuring) rect = {RoundEven(r.Left), RoundEven(r.Top), RoundEven(r.Right), RoundEven(r.Bottom)};
}

void TDIB::DrawTextAt(TQuickFont& font, const std::string& text, int x, int y, uint32_t flags, uint32_t colour,
                      int opacity) {
  // A point becomes a rectangle with its far sides 2^20 away, so alignment against the near side
  // lands on the point. For x = 100, right alignment spans 100 - 2^20 to 100, and centring spans
  // 2^20 to both sides.
  TRectD r{double(x), double(y), x + kFar, y + kFar};
  // Horizontal 3 centres like 2; vertical values above 24 centre like 24.
  if ((flags & 3) == 1) r.Left = x - kFar, r.Right = x;
  else if (flags & 2) r.Left = x - kFar;
  const uint32_t v = flags & QF_VALIGN_MASK;
  if (v == QF_VALIGN_BOTTOM) r.Top = y - kFar, r.Bottom = y;
  else if (v >= QF_VALIGN_CENTER) r.Top = y - kFar;
  DrawTextF(font, text, r, flags, colour, opacity);
}

namespace {

// Appends the value's raw bytes. Each type has a fixed size, so these fields need no separators in
// the key.
template <typename T>
void AppendBytes(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

}  // namespace

std::string TextPaintKey(TQuickFont& font, const std::string& text, const TRect& rect, uint32_t flags,
                         uint32_t colour, int opacity) {
  std::string key;
  AppendBytes(key, font.Params());
  for (double d : {font.XSpacing, font.YSpacing, font.MaxXSpacing, font.YOffset}) AppendBytes(key, d);
  AppendBytes(key, opacity);
  AppendBytes(key, rect);
  AppendBytes(key, flags);
  AppendBytes(key, colour);
  AppendBytes(key, font.Color());
  // The path's length goes in front of it, so path "ab" with text "c" cannot give the same key as
  // path "a" with text "bc". The text needs no length as long as callers append only fixed-size
  // values after it.
  AppendBytes(key, font.FontPath().size());
  key += font.FontPath();
  key += text;
  return key;
}

namespace {

// Packs the rectangle's rows without gaps, four bytes a pixel. The rectangle must lie inside a
// 32-bit bitmap.
void ReadBlock(TDIB& dib, const TRect& r, std::vector<uint32_t>& out) {
  const size_t w = size_t(r.Width());
  out.resize(w * size_t(r.Height()));
  uint32_t* to = out.data();
  for (int y = r.Top; y < r.Bottom; ++y, to += w) std::memcpy(to, dib.PixelAddress(r.Left, y), w * 4);
}

bool SameBlock(TDIB& dib, const TRect& r, const std::vector<uint32_t>& pixels) {
  const size_t w = size_t(r.Width());
  // The size check keeps the comparison below from reading past the end of the vector.
  if (pixels.size() != w * size_t(r.Height())) return false;
  const uint32_t* from = pixels.data();
  for (int y = r.Top; y < r.Bottom; ++y, from += w)
    if (std::memcmp(from, dib.PixelAddress(r.Left, y), w * 4) != 0) return false;
  return true;
}

}  // namespace

// Draws text a quarter turn to the left by turning the background right into a scratch bitmap,
// drawing level text there and turning the result back. A point (x, y) here is (h - y, x) in the
// turned frame: with h = 100, the rectangle 10, 20, 30, 80 becomes 20, 10, 80, 30. The cache, when
// given, can spare the measuring, and the drawing too.
void TDIB::DrawTextRotated(TQuickFont& font, const std::string& text, const TRect& rect, uint32_t flags,
                           uint32_t colour, int opacity, TTurnedTextCache* cache) {
  if (fBitCount != 32) return;
  // The rotated frame: this bitmap turned a quarter turn to the right.
  const double h = fHeight;
  TRectD turned{h - rect.Bottom, double(rect.Left), h - rect.Top, double(rect.Right)};
  std::string key;
  bool sameInputs = false;
  if (cache) {
    // Acquiring the font may settle its parameters: acquire it before they join the key.
    font.GetTextHeightF();
    key = TextPaintKey(font, text, rect, flags, colour, opacity);
    for (int i : {fHeight, fOriginX, fOriginY}) AppendBytes(key, i);
    // The measured box does not follow the clip: a window painted in several clipped parts
    // measures its text once.
    sameInputs = cache->TextKey == key;
  }
  TRect bounds;
  if (sameInputs) {
    bounds = cache->Measured;
  } else {
    TRectD measured = turned;
    // With kClipToRect left in, the box would be cut to the current clip and could not be reused
    // under another one.
    DrawTextF(font, text, measured, (flags & ~kClipToRect) | 0x280000, 0xFFFFFFFF, 256);
    // Turns the measured box back and widens it to whole pixels. With h = 100, a measured 20.4,
    // 10.2, 79.5, 29.1 gives 10, 20, 30, 80.
    bounds = {static_cast<int>(std::floor(measured.Top)), static_cast<int>(std::floor(h - measured.Right)),
              static_cast<int>(std::ceil(measured.Bottom)), static_cast<int>(std::ceil(h - measured.Left))};
    if (cache) {
      cache->TextKey = key;
      cache->Measured = bounds;
    }
  }
  if (!ClipToClipRect(bounds) || !ClipToBounds(bounds)) return;
  // The text reaches only its box: the same inputs over the same pixels there give the pixels
  // it left last time.
  if (cache) {
    // The clip joins the key only after TextKey was stored, so a changed clip forces a new paint
    // but not a new measurement.
    AppendBytes(key, fClip);
    if (cache->CopyBack(*this, bounds, std::move(key))) return;
  }
  const int w = bounds.Width(), hh = bounds.Height();
  // Width and height are swapped for the turned frame. The scratch may be larger than asked, hence
  // the explicit clip below.
  TDIB* scratch = AcquireTempDIB(hh, w, true);
  if (!scratch) return;
  scratch->SetClipRect({0, 0, hh, w});
  // The text blends with what lies under it, so the background must be in the scratch before the
  // text is drawn.
  RotateBlockRight(*this, bounds, *scratch, 0, 0);
  // Scratch pixel (0, 0) is the rotated frame's point (h - bounds.Bottom, bounds.Left).
  TRectD inScratch{turned.Left - (h - bounds.Bottom), turned.Top - bounds.Left, turned.Right - (h - bounds.Bottom),
                   turned.Bottom - bounds.Left};
  scratch->DrawTextF(font, text, inScratch, flags & ~kMeasuring, colour, opacity);
  RotateBlockLeft(*scratch, {0, 0, hh, w}, *this, bounds.Left, bounds.Top);
  // ReleaseTempDIB marks a scratch as free through its clip's left side and may delete it, so the
  // clip has to be reset before the release.
  scratch->ResetClipRect();
  ReleaseTempDIB(scratch);
  // Runs after the block is turned back, so the finished pixels are what gets kept.
  if (cache) cache->Keep(*this);
}

// Restores the kept result if the key, the box and the pixels now under the box all match, and
// returns true. Otherwise it records the new key and background and returns false; the caller then
// paints and calls Keep.
bool TKeptPaint::CopyBack(TDIB& dib, const TRect& box, std::string key) {
  // Cleared before the early return, so that a following Keep stores nothing for a bitmap this
  // cache does not handle.
  Pending = false;
  if (dib.BitCount() != 32 || RectIsEmpty(box)) return false;
  const TRect clip = dib.GetClipRect();
  for (int i : {dib.GetWidth(), dib.GetHeight(), dib.OriginX(), dib.OriginY(), dib.DrawMode(), dib.ChannelIndex})
    AppendBytes(key, i);
  AppendBytes(key, clip);
  // The pixel comparison comes last because it is the costly test.
  if (Valid && box == Box && key == Key && SameBlock(dib, box, Before)) {
    const size_t w = size_t(box.Width());
    const uint32_t* from = After.data();
    for (int y = box.Top; y < box.Bottom; ++y, from += w) std::memcpy(dib.PixelAddress(box.Left, y), from, w * 4);
    return true;
  }
  // Before is about to be replaced, and After does not belong to it until Keep has run.
  Valid = false;
  Key = std::move(key);
  Box = box;
  ReadBlock(dib, box, Before);
  Pending = true;
  return false;
}

// Completes a miss recorded by CopyBack, reading the same Box; the bitmap must keep its size
// between the two calls.
void TKeptPaint::Keep(TDIB& dib) {
  if (!Pending) return;
  Pending = false;
  ReadBlock(dib, Box, After);
  Valid = true;
}

// Resizes this bitmap to the text plus a border for the glow, so its former contents are lost. The
// glow text is drawn, blurred and faded first, and the sharp text goes on top.
void TDIB::DrawGlowText(TQuickFont& font, const std::string& text, TRect& rect, uint32_t flags, uint32_t textColour,
                        uint32_t glowColour, int opacity, float glowStrength) {
  if (opacity <= 0) return;
  const uint32_t vertical = flags & QF_VALIGN_MASK;
  TRectD measured{double(rect.Left), double(rect.Top), double(rect.Right), double(rect.Bottom)};
  DrawTextF(font, text, measured, vertical | QF_MEASURE | QF_MEASURE_REL, 0, 256);
  const double left = std::floor(measured.Left), right = std::ceil(measured.Right);
  // Six extra pixels leave three on each side: a left of 2.3 and a right of 40.6 become 2 and 41,
  // giving a width of 45.
  const int w = std::max(1, static_cast<int>(right - left) + 6);
  const int h = std::max(1, static_cast<int>(std::ceil(measured.Bottom - measured.Top + 6)));
  if (fBitCount != 32) SetSizeAndDepth(w, h, 32);
  ResizeKeep(w, h);
  // DrawTextF cuts text to the clip, so the clip must follow the new size before drawing.
  ResetClipRect();
  FillRect(GetBoundsRect(), 0, 256);
  std::string glow = text;
  StripGlyphChars(glow);
  // Cancels the measured left offset: for a rectangle that started at 0 with text measured from
  // -2, the box starts at 5 and the text at column 3.
  TRectD box{3 - left, 3, double(w), double(h + 3)};
  TRectD glowBox = box;
  DrawTextF(font, glow, glowBox, vertical | QF_ONE_COLOR, glowColour, opacity);
  BoxBlur(GetBoundsRect(), 3, 3, 1, 1);
  BoxBlur(GetBoundsRect(), 3, 3, 1, 1);
  // Blur and fade cover the whole bitmap, so they must be finished before the sharp text is drawn.
  FadeRect(GetBoundsRect(), glowStrength);
  DrawTextF(font, text, box, vertical, textColour, opacity);
  // The caller gets the box with the glow's border included, not the measured text box.
  rect = {0, 0, w, h};
  ExpandMargins({-1, -1, -1, -1}, 0, 0);
}

}  // namespace kw
