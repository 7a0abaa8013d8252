/*
 * Creates, copies and unpacks the memory behind bitmaps and reads or writes single pixels in it.
 * NewDIBStore does the allocation, and both CopyDIBStore and DecodeRLEStore build on it. The pixel
 * routines find a row by its stride, so run-length data has to go through DecodeRLEStore before
 * they can be used on it. They check neither coordinates nor row limits; that is left to the
 * caller, as the decoder's `put` does.
 */
#include "gui/base/DIBStore.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace kw {

// Rounds each row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits and take 16 bytes.
int64_t DIBStride(int64_t width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// Throws invalid_argument for an unsupported depth and bad_alloc for a size that is not positive
// or exceeds MaxDIBImageSize, so it never returns null.
TDIBStore NewDIBStore(int width, int height, int bitCount, bool plainMemory, const TBitFieldMasks& masks) {
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    throw std::invalid_argument("unsupported bit count " + std::to_string(bitCount));
  if (width <= 0 || height <= 0) throw std::bad_alloc();
  const int64_t stride = DIBStride(width, bitCount);
  // Checked before the product: a huge width times a huge height overflows 64 bits.
  if (stride > MaxDIBImageSize / height) throw std::bad_alloc();
  const int64_t size = stride * height;
  if (size <= 0 || size > MaxDIBImageSize) throw std::bad_alloc();
  auto store = std::make_shared<TDIBSharedImage>();
  // The trailing parentheses zero the memory; DecodeRLEStore relies on that for pixels its data
  // skips.
  store->Bits.reset(new uint8_t[size_t(size)]());
  store->BitCount = bitCount;
  store->ColorCount = bitCount <= 8 ? 1 << bitCount : 0;
  store->Masks = masks;
  // A 16-bit store needs fields that fit its pixels.
  if (bitCount == 16 && masks.Bits[0] + masks.Bits[1] + masks.Bits[2] > 16)
    store->Masks = TBitFieldMasks::FromBits(5, 5, 5);
  store->ImageSize = size;
  store->Stride = int(stride);
  store->Width = width;
  store->Height = height;
  store->PlainMemory = plainMemory;
  return store;
}

// Returned by reference so that FreeEmptyDIBStore can replace the instance; whoever still holds
// the old one keeps it alive.
TDIBStore& EmptyDIBStore() {
  static TDIBStore empty = std::make_shared<TDIBSharedImage>();
  return empty;
}

void FreeEmptyDIBStore() { EmptyDIBStore() = std::make_shared<TDIBSharedImage>(); }

TDIBStore CopyDIBStore(const TDIBSharedImage& source, bool plainMemory) {
  if (source.Compressed) {
    TDIBStore decoded = DecodeRLEStore(source);
    decoded->PlainMemory = plainMemory;
    return decoded;
  }
  // The result here is the shared empty instance, not a private copy, and plainMemory has no
  // effect on it.
  if (source.ImageSize == 0) return EmptyDIBStore();
  TDIBStore store = NewDIBStore(source.Width, source.Height, source.BitCount, plainMemory, source.Masks);
  // Restores the source's exact masks, as NewDIBStore may have put 5-5-5 in their place.
  store->Masks = source.Masks;
  store->Palette = source.Palette;
  // Relies on the source's ImageSize being its stride times its height, the size just allocated.
  std::memcpy(store->Pixels(), source.Pixels(), size_t(source.ImageSize));
  return store;
}

TDIBStore DecodeRLEStore(const TDIBSharedImage& source) {
  TDIBStore out = NewDIBStore(source.Width, source.Height, source.BitCount, source.PlainMemory, source.Masks);
  out->Palette = source.Palette;
  const bool rle4 = source.Compression == 2;
  const uint8_t* data = source.Pixels();
  const int64_t n = source.ImageSize;
  const int w = out->Width, h = out->Height;
  int64_t i = 0;
  int x = 0, y = 0;  // y counts rows from the bottom of the picture
  auto put = [&](int value) {
    // The data starts with the bottom row while the store keeps the top row first, hence the flip.
    // Pixels outside are dropped, but x still moves on.
    if (x >= 0 && x < w && y >= 0 && y < h) WriteDIBIndex(*out, x, h - 1 - y, value);
    ++x;
  };
  // Each step needs two bytes, so cut-off data ends the loop and leaves the remaining pixels 0.
  while (i + 1 < n && y < h) {
    const int count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      // A 4-bit run alternates the two halves of its byte: count 5 with 0x3A gives 3, A, 3, A, 3.
      for (int k = 0; k < count && x < w; ++k) put(rle4 ? ((k & 1) ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (i + 1 >= n) break;
      // Moves the position without drawing; the pixels passed over stay 0.
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {
      const int64_t bytes = rle4 ? (value + 1) / 2 : value;
      for (int k = 0; k < value; ++k) {
        const int64_t at = i + (rle4 ? k / 2 : k);
        if (at >= n) break;
        const int b = data[at];
        if (x < w) put(rle4 ? ((k & 1) ? b & 15 : b >> 4) : b);
      }
      // Skips the whole literal block even if the row was already full, so the next code is read
      // from the right place. Three 8-bit literals take 4 bytes with padding; three 4-bit ones
      // take 2.
      i += bytes + (bytes & 1);  // literals are padded to an even number of bytes
    }
  }
  return out;
}

int ReadDIBIndex(const TDIBSharedImage& store, int x, int y) {
  const uint8_t* row = store.Pixels() + int64_t(y) * store.Stride;
  switch (store.BitCount) {
    // The leftmost pixel is in the highest bit: x = 10 is bit 5 of byte 1.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
    case 8: return row[x];
    default: return 0;
  }
}

// Changes only the pixel's own bits, leaving its neighbours in the byte as they were; stores
// deeper than 8 bits are left untouched.
void WriteDIBIndex(TDIBSharedImage& store, int x, int y, int index) {
  uint8_t* row = store.Pixels() + int64_t(y) * store.Stride;
  switch (store.BitCount) {
    case 1: {
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = (index & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case 4:
      row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | (index & 15)) : uint8_t((row[x >> 1] & 15) | (index << 4));
      break;
    case 8: row[x] = uint8_t(index); break;
    default: break;
  }
}

// Returns blue in the low byte, then green, then red. Only a 32-bit store can fill the top byte.
uint32_t ReadDIBColour(const TDIBSharedImage& store, int x, int y) {
  const uint8_t* row = store.Pixels() + int64_t(y) * store.Stride;
  switch (store.BitCount) {
    case 32: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
    case 24: return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
    case 16: {
      const uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
      const TBitFieldMasks& m = store.Masks;
      // Mask 0 is red and mask 2 is blue, the reverse of the byte order in the result.
      return uint32_t(m.Unpack(v, 2)) | uint32_t(m.Unpack(v, 1)) << 8 | uint32_t(m.Unpack(v, 0)) << 16;
    }
    case 1:
    case 4:
    case 8: {
      const TRGBQuad& q = store.Palette[ReadDIBIndex(store, x, y)];
      return uint32_t(q.Blue) | uint32_t(q.Green) << 8 | uint32_t(q.Red) << 16;
    }
    default: return 0;
  }
}

// Paletted stores are ignored, as no nearest colour is looked up; they are written through
// WriteDIBIndex.
void WriteDIBColour(TDIBSharedImage& store, int x, int y, uint32_t colour) {
  uint8_t* row = store.Pixels() + int64_t(y) * store.Stride;
  switch (store.BitCount) {
    case 32: std::memcpy(row + 4 * x, &colour, 4); break;
    case 24:
      row[3 * x] = uint8_t(colour);
      row[3 * x + 1] = uint8_t(colour >> 8);
      row[3 * x + 2] = uint8_t(colour >> 16);
      break;
    case 16: {
      const uint32_t v = store.Masks.Pack(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
      row[2 * x] = uint8_t(v);
      row[2 * x + 1] = uint8_t(v >> 8);
      break;
    }
    default: break;
  }
}

}  // namespace kw
