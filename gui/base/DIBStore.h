// Pixel stores of the bitmap: creation, copies, RLE decoding and per-pixel reading and
// writing at any depth. Internal to the bitmap's sources.
#pragma once

#include <cstdint>

#include "gui/base/DIB.h"

namespace kw {

int64_t DIBStride(int64_t width, int bitCount);
// A zeroed store of 1, 4, 8, 16, 24 or 32 bits (std::invalid_argument for other depths);
// raises std::bad_alloc for sizes beyond MaxDIBImageSize.
TDIBStore NewDIBStore(int width, int height, int bitCount, bool plainMemory, const TBitFieldMasks& masks);
// The one empty store every empty bitmap shares.
TDIBStore& EmptyDIBStore();
void FreeEmptyDIBStore();
// A private copy, decoded when the source is compressed.
TDIBStore CopyDIBStore(const TDIBSharedImage& source, bool plainMemory);
// Decodes the RLE8 or RLE4 bytes of a compressed store; the decoder stays inside the pixel
// buffer and the compressed bytes and leaves unreached pixels zero.
TDIBStore DecodeRLEStore(const TDIBSharedImage& source);

// A pixel as blue, green, red (and alpha for 32 bits) in the bitmap's order, through the
// colour table or the bit fields; the point must lie inside the store.
uint32_t ReadDIBColour(const TDIBSharedImage& store, int x, int y);
// Writes a colour into a store of more than 8 bits.
void WriteDIBColour(TDIBSharedImage& store, int x, int y, uint32_t colour);
int ReadDIBIndex(const TDIBSharedImage& store, int x, int y);  // 1, 4 and 8 bits
void WriteDIBIndex(TDIBSharedImage& store, int x, int y, int index);

}  // namespace kw
