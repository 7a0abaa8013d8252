// The bitmap's store, size, pixel access, clip rectangle, draw modes and storage kinds.
#include "gui/base/DIB.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/ColorTools.h"
#include "gui/base/DIBStore.h"
#include "gui/base/PixelOps.h"
#include "gui/base/VectorRenderer.h"

namespace kw {

using namespace pixops;

const char* const DIBInvalidMessage = "DIB is invalid";

namespace {

// ---- per-pixel routines, bound by the draw mode --------------------------------------------

uint32_t GetNothing(const uint8_t*) { return 0; }
uint32_t Get8(const uint8_t* p) { return p[0]; }
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
// The copy avoids reading a 32-bit value through a byte pointer that may not be aligned for it.
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void SetNothing(uint8_t*, uint32_t, int) {}
void BlendNothing(uint8_t*, uint32_t, int, int) {}

template <int N>
void SetPlain(uint8_t* p, uint32_t c, int) {
  for (int i = 0; i < N; ++i) p[i] = ColourByte(c, i);
}
template <int N>
void BlendPlain(uint8_t* p, uint32_t c, int a, int) {
  for (int i = 0; i < N; ++i) p[i] = BlendByte(p[i], ColourByte(c, i), a);
}
template <>
void BlendPlain<4>(uint8_t* p, uint32_t c, int a, int) {
  // The unsigned cast turns negative weights into large ones, so they take the bytewise path too
  // and Blend32 sees only 0 to 256.
  if (uint32_t(a) > 256) {
    for (int i = 0; i < 4; ++i) p[i] = BlendByte(p[i], ColourByte(c, i), a);
    return;
  }
  uint32_t d;
  std::memcpy(&d, p, 4);
  d = Blend32(d, c, uint32_t(a));
  std::memcpy(p, &d, 4);
}
template <int N>
void SetAdd(uint8_t* p, uint32_t c, int) {
  for (int i = 0; i < N; ++i) p[i] = Clamp255(p[i] + ColourByte(c, i));
}
// The weight scales the colour before it is added: a colour byte of 200 with a weight of 128 adds
// (200 * 128) >> 8 = 100.
template <int N>
void BlendAdd(uint8_t* p, uint32_t c, int a, int) {
  for (int i = 0; i < N; ++i) p[i] = Clamp255(p[i] + ((ColourByte(c, i) * a) >> 8));
}
template <int N>
void SetSub(uint8_t* p, uint32_t c, int) {
  for (int i = 0; i < N; ++i) p[i] = Clamp255(p[i] - ColourByte(c, i));
}
template <int N>
void BlendSub(uint8_t* p, uint32_t c, int a, int) {
  for (int i = 0; i < N; ++i) p[i] = Clamp255(p[i] - ((ColourByte(c, i) * a) >> 8));
}
// One byte only; a channel beyond the pixel is left alone.
template <int N>
void SetChannel(uint8_t* p, uint32_t c, int ch) {
  if (ch >= 0 && ch < N) p[ch] = ColourByte(c, ch);
}
template <int N>
void BlendChannel(uint8_t* p, uint32_t c, int a, int ch) {
  // Moves the byte towards the colour by a/256 of the gap: from 100 towards 200 with a weight of
  // 128 gives 100 + 50 = 150.
  if (ch >= 0 && ch < N) p[ch] = uint8_t(p[ch] + (((ColourByte(c, ch) - p[ch]) * a) >> 8));
}

struct TModeRoutines {
  void (*Set)(uint8_t*, uint32_t, int);
  void (*Blend)(uint8_t*, uint32_t, int, int);
};

template <int N>
TModeRoutines RoutinesFor(int mode) {
  switch (mode) {
    case DrawModeAdd: return {SetAdd<N>, BlendAdd<N>};
    case DrawModeSubtract: return {SetSub<N>, BlendSub<N>};
    case DrawModeChannel: return {SetChannel<N>, BlendChannel<N>};
    // An unknown mode draws like the plain one.
    default: return {SetPlain<N>, BlendPlain<N>};
  }
}

}  // namespace

// ---- bit-field masks ---------------------------------------------------------------------------

TBitFieldMasks TBitFieldMasks::FromBits(int red, int green, int blue) {
  TBitFieldMasks m;
  const int bits[3] = {red, green, blue};
  // The fields are packed with blue lowest: 5, 6, 5 bits give shifts of 11, 5, 0 and masks of
  // 0xF800, 0x07E0, 0x001F.
  const int shifts[3] = {green + blue, blue, 0};
  for (int i = 0; i < 3; ++i) {
    m.Bits[i] = bits[i];
    m.Shift[i] = shifts[i];
    // The 64-bit shift keeps a width of 32 defined, which a 32-bit shift would not.
    m.Mask[i] = uint32_t((uint64_t(1) << bits[i]) - 1) << shifts[i];
  }
  return m;
}

TBitFieldMasks TBitFieldMasks::FromMasks(uint32_t red, uint32_t green, uint32_t blue) {
  TBitFieldMasks m;
  const uint32_t masks[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    uint32_t mask = masks[i];
    int shift = 0, bits = 0;
    // A zero mask has no set bit for the first loop to stop at, so it keeps a shift and width of
    // 0. For 0x07E0 the loops find shift 5 and 6 bits; only the lowest unbroken run of bits is
    // counted.
    if (mask != 0) {
      while (!(mask & (1u << shift))) ++shift;
      while (shift + bits < 32 && (mask & (1u << (shift + bits)))) ++bits;
    }
    m.Mask[i] = mask;
    m.Shift[i] = shift;
    m.Bits[i] = bits;
  }
  return m;
}

uint8_t TBitFieldMasks::Unpack(uint32_t value, int channel) const {
  const int bits = Bits[channel];
  if (bits <= 0) return 0;
  const uint32_t field = (value & Mask[channel]) >> Shift[channel];
  uint32_t b = bits >= 8 ? field >> (bits - 8) : field << (8 - bits);
  b &= 0xFF;
  // The top bits are repeated below, so that a full field reaches 255: a 5-bit 31 is shifted to
  // 0xF8 and filled up to 0xFF, and 21 becomes 0xA8 and then 0xAD.
  if (bits < 8) b |= b >> bits;
  return uint8_t(b);
}

uint32_t TBitFieldMasks::Pack(uint8_t red, uint8_t green, uint8_t blue) const {
  const uint8_t v[3] = {red, green, blue};
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const int bits = Bits[i];
    // The low bits that do not fit are dropped: 0xAD in 5 bits gives 21 again. A channel of 0 bits
    // shifts its value out completely and adds nothing.
    uint32_t field = bits >= 8 ? uint32_t(v[i]) << (bits - 8) : uint32_t(v[i]) >> (8 - bits);
    out |= (field << Shift[i]) & Mask[i];
  }
  return out;
}

// ---- construction ------------------------------------------------------------------------------

TDIB::TDIB() { SetStore(EmptyDIBStore()); }

TDIB::TDIB(int width, int height, int bitCount, bool plainMemory) {
  SetStore(EmptyDIBStore());
  // Sizes below 1 are raised to 1, so a bitmap made here has at least one pixel.
  SetStore(NewDIBStore(std::max(width, 1), std::max(height, 1), bitCount, plainMemory, TBitFieldMasks()));
  Modified = true;
}

// Copies the store only; origin, clip rectangle and draw mode are not taken from the source. An
// empty source leaves the new bitmap on the empty store. Without copyPixels the new store has the
// same size, depth, masks and palette, but none of the picture.
TDIB::TDIB(const TDIB& source, bool copyPixels) {
  SetStore(EmptyDIBStore());
  if (source.GetEmpty()) return;
  const TDIBSharedImage& s = *source.fStore;
  TDIBStore store;
  if (copyPixels) {
    store = CopyDIBStore(s, s.PlainMemory);
  } else {
    store = NewDIBStore(s.Width, s.Height, s.BitCount, s.PlainMemory, s.Masks);
    store->Palette = s.Palette;
  }
  SetStore(std::move(store));
  Modified = true;
}

TDIB::~TDIB() { FreeVectorRenderer(); }

// Every change of store in this code goes through here, because size, stride, depth and masks are
// cached in the bitmap. Setting fStore directly would leave them describing the old pixels.
void TDIB::SetStore(TDIBStore store) {
  const bool resized = !fStore || store->Width != fWidth || store->Height != fHeight;
  fStore = std::move(store);
  fBitCount = fStore->BitCount;
  fBytesPerPixel = fBitCount / 8;
  fStride = fStore->Stride;
  fWidth = fStore->Width;
  fHeight = fStore->Height;
  fMasks = fStore->Masks;
  // A clip rectangle survives a change of store as long as the size stays the same.
  if (resized) ResetClipRect();
  // The pixel routines depend on the depth, so they are bound again once fBitCount is updated.
  SetDrawMode(fDrawMode);
  // The renderer holds the address of the old pixels until it is attached again.
  if (fRenderer) AttachRenderer();
}

void TDIB::AttachRenderer() {
  // The renderer writes 32-bit pixels only; other depths and a store without decoded pixels
  // leave it with no buffer, so it draws nothing rather than past the pixels.
  uint8_t* pixels = fStore->Compressed ? nullptr : fStore->Pixels();
  if (pixels && fBitCount == 32) fRenderer->Attach(pixels, fWidth, fHeight, fStride);
  else fRenderer->Attach(nullptr, 0, 0, 0);
}

// ---- size and depth ----------------------------------------------------------------------------

void TDIB::SetSizeAndDepth(int width, int height, int bitCount) {
  // The masks are compared as well, so setting fMasks and then calling this with an unchanged size
  // and depth still builds a new store.
  if (width == fWidth && height == fHeight && bitCount == fBitCount && fMasks == fStore->Masks) return;
  if (width <= 0 || height <= 0) {
    Clear();
    return;
  }
  TDIBStore store = NewDIBStore(width, height, bitCount, fStore->PlainMemory, fMasks);
  // Only the palette is carried over here; ResizeKeep and SetBitCount bring the pixels across
  // themselves.
  store->Palette = fStore->Palette;
  SetStore(std::move(store));
  Changed();
}

void TDIB::SetWidth(int width) {
  if (width <= 0) {
    Clear();
    return;
  }
  // An empty bitmap becomes an 8-bit one, with a missing height taken as 1.
  if (GetEmpty()) SetSizeAndDepth(width, std::max(fHeight, 1), 8);
  else SetSizeAndDepth(width, fHeight, fBitCount);
}

void TDIB::SetHeight(int height) {
  if (height <= 0) {
    Clear();
    return;
  }
  if (GetEmpty()) SetSizeAndDepth(std::max(fWidth, 1), height, 8);
  else SetSizeAndDepth(fWidth, height, fBitCount);
}

void TDIB::ResizeKeep(int width, int height) {
  Base();  // a compressed picture is decoded before it is carried over
  // This reference keeps the old pixels alive after SetSizeAndDepth has replaced the store.
  TDIBStore old = fStore;
  const int oldBits = fBitCount;
  SetSizeAndDepth(width, height, std::max(oldBits, 1));
  // An unchanged size leaves the same store in place, and then there is nothing to copy.
  if (GetEmpty() || old->ImageSize == 0 || old == fStore) return;
  const int rows = std::min(old->Height, fHeight);
  // Taking the narrower of the two widths keeps each copied row inside both the old and the new
  // one.
  const int64_t rowBytes = DIBStride(std::min(old->Width, fWidth), fBitCount);
  CopyRows(old->Pixels(), old->Stride, fStore->Pixels(), fStride, int(rowBytes), rows);
}

void TDIB::Clear() {
  SetStore(EmptyDIBStore());
  Changed();
}

void TDIB::SetColorTable(const TColorTable& table) {
  // The store may be shared with other bitmaps, so it is made this one's own before its palette
  // changes. MakeUnique leaves the empty store shared, which is why that one is then not written
  // to.
  MakeUnique(IsPlainMemory());
  if (fStore == EmptyDIBStore()) return;
  fStore->Palette = table;
  fStore->PaletteChanged = true;
  Changed();
}

const TColorTable& TDIB::ColorTable() const { return fStore->Palette; }

int64_t TDIB::GetImageSize() const { return fStore->ImageSize; }

int TDIB::GetColorCount() const { return fStore->ColorCount; }

void TDIB::SetBitCount(int bitCount) {
  if (bitCount <= 0) {
    Clear();
    return;
  }
  if (GetEmpty()) {
    SetSizeAndDepth(std::max(fWidth, 1), std::max(fHeight, 1), bitCount);
    return;
  }
  Base();
  // Holds the old store, palette included, while the new one is filled from it.
  TDIBStore old = fStore;
  const int oldBits = fBitCount;
  SetSizeAndDepth(fWidth, fHeight, bitCount);
  if (fStore == old) return;
  TDIBSharedImage& dst = *fStore;
  // SetSizeAndDepth has already copied the palette, so the same index still stands for the same
  // colour.
  if (oldBits <= 8 && bitCount <= 8 && bitCount > oldBits) {
    // Indices are carried over as they are.
    for (int y = 0; y < fHeight; ++y)
      for (int x = 0; x < fWidth; ++x) WriteDIBIndex(dst, x, y, ReadDIBIndex(*old, x, y));
    return;
  }
  if (bitCount <= 8) {
    // A fixed table (1 bit black and white, 4 bits 1-2-1, 8 bits 3-3-2), then the nearest
    // entry for every pixel.
    const int layout[3][3] = {{0, 0, 1}, {1, 2, 1}, {3, 3, 2}};
    const int* rgb = layout[bitCount == 1 ? 0 : bitCount == 4 ? 1 : 2];
    TColorTable table{};
    if (bitCount == 1) {
      table[1] = {255, 255, 255, 0};
    } else {
      const int r = rgb[0], g = rgb[1], b = rgb[2];
      for (int i = 0; i < (1 << bitCount); ++i) {
        // Stretches a field to 0 to 255. In the 3-3-2 table entry 181 (binary 101 101 01) has red
        // 5, green 5 and blue 1, which become 5 * 255 / 7 = 182, 182 and 1 * 255 / 3 = 85.
        auto level = [](int v, int bits) { return bits == 0 ? 0 : v * 255 / ((1 << bits) - 1); };
        table[i].Red = uint8_t(level((i >> (g + b)) & ((1 << r) - 1), r));
        table[i].Green = uint8_t(level((i >> b) & ((1 << g) - 1), g));
        table[i].Blue = uint8_t(level(i & ((1 << b) - 1), b));
      }
    }
    dst.Palette = table;
    dst.PaletteChanged = true;
    const int entries = 1 << bitCount;
    for (int y = 0; y < fHeight; ++y)
      for (int x = 0; x < fWidth; ++x) {
        const uint32_t c = ReadDIBColour(*old, x, y);
        int best = 0, bestDistance = INT_MAX;
        for (int i = 0; i < entries; ++i) {
          const int db = int(c & 0xFF) - table[i].Blue, dg = int((c >> 8) & 0xFF) - table[i].Green,
                    dr = int((c >> 16) & 0xFF) - table[i].Red;
          const int distance = db * db + dg * dg + dr * dr;
          // The strict comparison gives a tie to the lower index. The largest distance, 3 * 255 *
          // 255 = 195075, fits an int easily.
          if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
          }
        }
        WriteDIBIndex(dst, x, y, best);
      }
    return;
  }
  // Alpha is set to 255 for each pixel, so a bitmap raised to 32 bits starts out opaque.
  for (int y = 0; y < fHeight; ++y)
    for (int x = 0; x < fWidth; ++x) WriteDIBColour(dst, x, y, ReadDIBColour(*old, x, y) | 0xFF000000u);
}

// ---- pixel access ------------------------------------------------------------------------------

uint8_t* TDIB::Base() {
  // Decoding replaces the store, so a pointer to the pixels must be taken after this and not kept
  // from before.
  if (fStore->Compressed) Decompress();
  return fStore->Pixels();
}

// Counts rows from the start of the store and ignores the origin, unlike RowAddress and
// PixelAddress. The row is not checked against the height.
uint8_t* TDIB::GetScanLine(int y) { return Base() + ptrdiff_t(y) * fStride; }

uint8_t* TDIB::GetPixels() { return Base(); }

uint8_t* TDIB::RowAddress(int y) {
  return Base() + ptrdiff_t(y + fOriginY) * fStride + ptrdiff_t(fOriginX) * fBytesPerPixel;
}

// With the origin at (10, 5) and 32 bits, (2, 1) lies in row 6 at byte (2 + 10) * 4 = 48. Neither
// the clip nor the bounds are checked, so callers clip first. Below 8 bits fBytesPerPixel is 0 and
// the address is that of the row.
uint8_t* TDIB::PixelAddress(int x, int y) {
  return Base() + ptrdiff_t(y + fOriginY) * fStride + ptrdiff_t(x + fOriginX) * fBytesPerPixel;
}

uint32_t TDIB::GetPixelColor(int x, int y) {
  Base();
  // The coordinates are those of the store, without the origin. The answer for a point outside
  // cannot be mistaken for a colour, since real ones are cut to 24 bits.
  if (x < 0 || x >= fWidth || y < 0 || y >= fHeight) return 0x1FFFFFFF;
  return SwapRB(ReadDIBColour(*fStore, x, y) & 0xFFFFFF);
}

// ---- origin and clip rectangle -----------------------------------------------------------------

void TDIB::OffsetOrigin(int dx, int dy, int flags) {
  fOriginX += dx;
  fOriginY += dy;
  // The clip moves the opposite way so that it covers the same pixels: moving the origin by (10,
  // 5) turns {0, 0, 100, 50} into {-10, -5, 90, 45}.
  OffsetRectBy(fClip, -dx, -dy);
  if ((flags & 1) && fRenderer) {
    fRenderer->ResetTransform();
    // The transform is rebuilt from the total origin and not from dx and dy, so repeated moves do
    // not add up twice.
    fRenderer->Translate(fOriginX, fOriginY);
  }
}

void TDIB::ResetClipRect() {
  // The clip is kept in origin coordinates, while the renderer's clip box counts from the first
  // pixel; hence the two different rectangles for the same area.
  fClip = {-fOriginX, -fOriginY, fWidth - fOriginX, fHeight - fOriginY};
  if (fRenderer) fRenderer->SetClipBox(0, 0, fWidth, fHeight);
}

void TDIB::SetClipRect(const TRect& rect, int flags) {
  // Stored as given, even where it reaches beyond the bitmap; ClipDraw and ClipCopy add the bounds
  // when something is drawn.
  fClip = rect;
  if ((flags & 1) && fRenderer)
    fRenderer->SetClipBox(rect.Left + fOriginX, rect.Top + fOriginY, rect.Right + fOriginX, rect.Bottom + fOriginY);
}

void TDIB::RestoreClipRect(const TRect& rect, int flags) { SetClipRect(rect, flags); }

bool TDIB::SetClipIntersect(const TRect& a, const TRect& b, int flags) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  // Rectangles that do not meet would leave one with its sides swapped, so a zero one is stored in
  // its place.
  if (RectIsEmpty(r)) r = {};
  SetClipRect(r, flags);
  return !RectIsEmpty(r);
}

bool TDIB::IntersectClipRect(const TRect& rect, int flags) { return SetClipIntersect(rect, fClip, flags); }

bool TDIB::IntersectClipRectXY(int left, int top, int right, int bottom, int flags) {
  return IntersectClipRect({left, top, right, bottom}, flags);
}

bool TDIB::ClipToClipRect(TRect& rect) const {
  // The rectangle is overwritten even when the answer is false.
  rect = {std::max(rect.Left, fClip.Left), std::max(rect.Top, fClip.Top), std::min(rect.Right, fClip.Right),
          std::min(rect.Bottom, fClip.Bottom)};
  return !RectIsEmpty(rect);
}

bool TDIB::ClipIsEmpty() const { return RectIsEmpty(fClip); }

bool TDIB::ClipOverlaps(const TRect& rect) const { return RectsOverlap(fClip, rect); }

// Asks whether the clip lies within the rectangle, not the reverse; when it does, drawing that
// rectangle covers the whole clip.
bool TDIB::ClipInside(const TRect& rect) const {
  return fClip.Left >= rect.Left && fClip.Top >= rect.Top && fClip.Right <= rect.Right && fClip.Bottom <= rect.Bottom;
}

namespace {

// Moves (x, y) up to the area's left and top (advancing the source rectangle alike) and cuts
// the source rectangle so that the copy ends at the area's right and bottom. In 64 bits: a
// point near either end of the int range plus a width passes it. What is left when the
// answer is true lies inside the area and the source rectangle, so it fits an int again.
bool ClipPointAndRect(const TRect& area, int64_t& x, int64_t& y, TRect& sourceRect) {
  int64_t l = sourceRect.Left, t = sourceRect.Top, r = sourceRect.Right, b = sourceRect.Bottom;
  // With an area starting at 0 and x = -10, a source from 0 to 30 starts at 10 instead, and x
  // becomes 0.
  if (x < area.Left) {
    l += area.Left - x;
    x = area.Left;
  }
  if (y < area.Top) {
    t += area.Top - y;
    y = area.Top;
  }
  // With x = 90, a source from 0 to 30 and an area ending at 100, the copy would end at 120, so 20
  // are cut and the source ends at 10.
  if (x + (r - l) > area.Right) r -= x + (r - l) - area.Right;
  if (y + (b - t) > area.Bottom) b -= y + (b - t) - area.Bottom;
  // On this way out x and y may have moved already, while sourceRect is still untouched.
  if (r <= l || b <= t) return false;
  sourceRect = {int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
  return true;
}

}  // namespace

// Cuts against the destination's clip only; neither the source's size nor the destination's bounds
// are looked at, which ClipCopy does. When the answer is false the caller's point and rectangle
// keep their values.
bool TDIB::ClipCopyRect(const TDIB& destination, int& x, int& y, TRect& sourceRect) const {
  int64_t px = x, py = y;
  if (!ClipPointAndRect(destination.fClip, px, py, sourceRect)) return false;
  x = int(px);
  y = int(py);
  return true;
}

bool TDIB::ClipToBounds(TRect& rect) const {
  rect = {std::max(rect.Left, -fOriginX), std::max(rect.Top, -fOriginY), std::min(rect.Right, fWidth - fOriginX),
          std::min(rect.Bottom, fHeight - fOriginY)};
  return !RectIsEmpty(rect);
}

// Drawing never leaves the bitmap, whatever clip rectangle a caller has set; in one pass, as
// every small fill comes through here.
bool TDIB::ClipDraw(TRect& rect) const {
  rect = {std::max({rect.Left, fClip.Left, -fOriginX}), std::max({rect.Top, fClip.Top, -fOriginY}),
          std::min({rect.Right, fClip.Right, fWidth - fOriginX}),
          std::min({rect.Bottom, fClip.Bottom, fHeight - fOriginY})};
  return rect.Left < rect.Right && rect.Top < rect.Bottom;
}

bool TDIB::ClipCopy(const TDIB& destination, int& x, int& y, TRect& sourceRect) const {
  // The source rectangle is kept inside the source, then the destination point inside the
  // destination's clip and bounds.
  TRect inside = sourceRect;
  if (!ClipToBounds(inside)) return false;
  // The point follows what was cut from the source's left and top: a source starting at -5 with
  // the origin at 0 loses 5 columns, so x = 20 becomes 25.
  int64_t px = int64_t(x) + (int64_t(inside.Left) - sourceRect.Left);
  int64_t py = int64_t(y) + (int64_t(inside.Top) - sourceRect.Top);
  sourceRect = inside;
  if (!ClipPointAndRect(destination.fClip, px, py, sourceRect)) return false;
  const TRect bounds{-destination.fOriginX, -destination.fOriginY, destination.fWidth - destination.fOriginX,
                     destination.fHeight - destination.fOriginY};
  // The second cut is needed because the destination's clip may be larger than its bitmap.
  if (!ClipPointAndRect(bounds, px, py, sourceRect)) return false;
  x = int(px);
  y = int(py);
  return true;
}

// ---- draw mode ---------------------------------------------------------------------------------

void TDIB::SetDrawMode(int mode) {
  fDrawMode = mode;
  // Starts from routines that write nothing; only 32 and 24 bits replace them.
  TModeRoutines r{SetNothing, BlendNothing};
  switch (fBitCount) {
    case 32:
      fGetPixel = Get32;
      r = RoutinesFor<4>(mode);
      break;
    case 24:
      fGetPixel = Get24;
      r = RoutinesFor<3>(mode);
      break;
    // Reading at 16 bits gives the packed value as stored, and at 8 bits the palette index, not a
    // colour.
    case 16: fGetPixel = Get16; break;
    case 8: fGetPixel = Get8; break;
    default: fGetPixel = GetNothing; break;
  }
  // Other depths get routines that do nothing, so a stray call cannot write past a pixel.
  fSetPixel = r.Set;
  fBlendPixel = r.Blend;
}

void TDIB::SetPatternOrigin(int x, int y) {
  // Only the low eight bits are kept: 256 becomes 0 and -1 becomes 255.
  fPatternX = uint8_t(x);
  fPatternY = uint8_t(y);
}

// ---- renderer ----------------------------------------------------------------------------------

TVectorRenderer* TDIB::InitVectorRenderer() {
  FreeVectorRenderer();
  fRenderer = VectorRendererCreate();
  if (fRenderer == nullptr) fRenderer = CreateNullVectorRenderer();
  const float twoThirds = float(MainTruePPI() * (2.0 / 3.0));
  // Scaling starts above 144 PPI: at 192 two thirds is 128, and the scale is 192 / 128 = 1.5.
  if (twoThirds > 96) fRenderer->SetScale(192.0 / twoThirds);
  // Decoding must come before the attaching, as a compressed store would leave the renderer
  // without a buffer.
  Base();
  AttachRenderer();
  // The clip and origin may have been set before there was a renderer, so both are handed over
  // here.
  fRenderer->SetClipBox(fClip.Left + fOriginX, fClip.Top + fOriginY, fClip.Right + fOriginX, fClip.Bottom + fOriginY);
  fRenderer->ResetTransform();
  fRenderer->Translate(fOriginX, fOriginY);
  return fRenderer;
}

TVectorRenderer* TDIB::GetVectorRenderer() { return fRenderer ? fRenderer : InitVectorRenderer(); }

void TDIB::FreeVectorRenderer() {
  if (fRenderer) fRenderer->Release();
  // Cleared so that GetVectorRenderer builds a new one and a second call releases nothing.
  fRenderer = nullptr;
}

// ---- storage kinds -----------------------------------------------------------------------------

bool TDIB::IsPlainMemory() const { return fStore->PlainMemory; }

bool TDIB::IsCompressed() const { return fStore->Compressed; }

void TDIB::MakeUnique(bool plainMemory) {
  // A store that is unshared, decoded and of the kind asked for is kept, which spares a copy on
  // repeated calls.
  if (fStore->PlainMemory == plainMemory && fStore.use_count() == 1 && !fStore->Compressed) return;
  if (fStore == EmptyDIBStore()) return;
  SetStore(CopyDIBStore(*fStore, plainMemory && fStore->PlainMemory));
}

void TDIB::ToSection() {
  // Only this bitmap moves to the copy; others that shared the old store keep it. The empty store
  // is never converted.
  if (fStore->PlainMemory && fStore != EmptyDIBStore()) SetStore(CopyDIBStore(*fStore, false));
}

void TDIB::Decompress() {
  if (fStore->Compressed) SetStore(CopyDIBStore(*fStore, fStore->PlainMemory));
}

void TDIB::ToPlainMemory() {
  if (!fStore->PlainMemory && fStore != EmptyDIBStore()) SetStore(CopyDIBStore(*fStore, true));
}

// ---- graphic duties ----------------------------------------------------------------------------

void TDIB::Assign(const TGraphic* source) {
  if (source == this) return;
  if (source == nullptr) {
    Clear();
    return;
  }
  if (const TDIB* dib = dynamic_cast<const TDIB*>(source)) {
    // The pixels are shared and not copied, which makes this cheap for large bitmaps. MakeUnique
    // separates the two before one is altered, as SetColorTable does.
    SetStore(dib->fStore);
    fPPI = dib->fPPI;
    Changed();
    return;
  }
  // Any other picture: 24 bits of its size, zeroed, with the picture drawn at (0, 0).
  const int w = source->GetWidth(), h = source->GetHeight();
  if (w <= 0 || h <= 0) {
    Clear();
    return;
  }
  // DrawTo32 needs a 32-bit target, so the picture goes through this canvas; the copy to three
  // bytes per pixel then drops the fourth.
  TDIB canvas(w, h, 32, true);
  source->DrawTo32(canvas.GetPixels(), w, h, canvas.Stride(), 0, 0);
  SetStore(NewDIBStore(w, h, 24, fStore->PlainMemory, TBitFieldMasks()));
  Copy4To3(canvas.GetPixels(), canvas.Stride(), fStore->Pixels(), fStride, w, h);
  Changed();
}

void TDIB::DrawTo32(uint8_t* pixels, int width, int height, int stride, int x, int y) const {
  // Drawing may have to decode the store first, which changes how the bitmap is held but not its
  // picture.
  TDIB& self = const_cast<TDIB&>(*this);
  if (self.GetEmpty()) return;
  self.Base();
  // Depths other than 32 have no alpha of their own, so their pixels are passed on with 255;
  // 32-bit ones keep theirs.
  const bool opaque = fBitCount != 32;
  DrawClipped32(fWidth, fHeight, pixels, width, height, stride, x, y, [&](int col, int row) {
    return ReadDIBColour(*fStore, col, row) | (opaque ? 0xFF000000u : 0u);
  });
}

}  // namespace kw
