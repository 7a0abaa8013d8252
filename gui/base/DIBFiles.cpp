// Bitmap data (streams, files, the clipboard), PNG files and uncompressed TGA files.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "gui/base/DIB.h"
#include "gui/base/DIBStore.h"
#include "platform/Clipboard.h"
#include "platform/FileReplace.h"
#include "platform/PngCodec.h"

namespace kw {

namespace {

constexpr double kInchesPerMetre = 39.37007874015748;
constexpr long kMaxStatedPPI = 10000;

[[noreturn]] void Invalid() { throw EInvalidGraphic(DIBInvalidMessage); }

// Reads exactly n bytes or refuses the data.
void ReadExact(TStream& s, void* out, int64_t n) {
  if (n > 0 && s.Read(out, n) != n) Invalid();
}

uint32_t ReadU32(TStream& s) {
  uint8_t b[4];
  ReadExact(s, b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t ReadU16(TStream& s) {
  uint8_t b[2];
  ReadExact(s, b, 2);
  return uint16_t(b[0] | b[1] << 8);
}

// A whole file in memory; the file stream raises EStreamError when it cannot be opened.
TMemoryStream ReadWholeFile(const std::string& fileName) {
  TMemoryStream bytes;
  TFileStream file(fileName, fmOpenRead);
  bytes.LoadFromStream(file);
  return bytes;
}

// Bytes left in the stream; -1 when the stream cannot tell.
int64_t Remaining(TStream& s) {
  const int64_t here = s.Position(), size = s.Size();
  return here < 0 || size < 0 ? -1 : std::max<int64_t>(size - here, 0);
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void PutU16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}

std::string UpperExtension(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = fileName.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return ext;
}

// Reads an info header and what follows it into a new store. Every size is checked against
// the data before it is used; the caller's store is not touched.
TDIBStore ReadBitmapData(TStream& s, bool plainMemory) {
  const uint32_t headerSize = ReadU32(s);
  int64_t width, height;
  int bitCount, compression = 0;
  uint32_t imageSize = 0, colorsUsed = 0;
  bool core = false;
  if (headerSize == 12) {
    core = true;
    width = ReadU16(s);
    height = ReadU16(s);
    ReadU16(s);  // planes
    bitCount = ReadU16(s);
  } else if (headerSize == 40) {
    width = int32_t(ReadU32(s));
    height = int32_t(ReadU32(s));
    ReadU16(s);  // planes
    bitCount = ReadU16(s);
    compression = int(ReadU32(s));
    imageSize = ReadU32(s);
    ReadU32(s);  // resolution
    ReadU32(s);
    colorsUsed = ReadU32(s);
    ReadU32(s);  // colours important
  } else {
    Invalid();
  }
  const bool topDown = height < 0;
  height = std::abs(height);
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) Invalid();
  // The stated size is checked before anything else is read or allocated; within this
  // many pixels no row size or image size below overflows.
  if (width * height > MaxImagePixels) Invalid();
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) Invalid();
  if (compression < 0 || compression > 3) Invalid();
  // RLE8 holds 8-bit pixels, RLE4 4-bit pixels, bit fields 16- or 32-bit pixels.
  if ((compression == 1 && bitCount != 8) || (compression == 2 && bitCount != 4) ||
      (compression == 3 && bitCount != 16 && bitCount != 32))
    Invalid();
  const int64_t stride = DIBStride(width, bitCount);
  if (stride * height > MaxDIBImageSize) Invalid();

  TBitFieldMasks masks;
  if (compression == 3) {
    const uint32_t r = ReadU32(s), g = ReadU32(s), b = ReadU32(s);
    if (r == 0 || g == 0 || b == 0) Invalid();
    if (bitCount == 16 && ((r | g | b) >> 16) != 0) Invalid();
    masks = TBitFieldMasks::FromMasks(r, g, b);
  } else if (bitCount == 16) {
    masks = TBitFieldMasks::FromBits(5, 5, 5);
  }

  int64_t entries = colorsUsed;
  if (entries == 0 && bitCount <= 8) entries = int64_t(1) << bitCount;
  entries = std::min<int64_t>(entries, 256);
  TColorTable palette{};
  for (int64_t i = 0; i < entries; ++i) {
    uint8_t q[4] = {0, 0, 0, 0};
    ReadExact(s, q, core ? 3 : 4);
    palette[size_t(i)] = {q[0], q[1], q[2], 0};
  }

  const int64_t remaining = Remaining(s);
  TDIBStore store;
  if (compression == 1 || compression == 2) {
    if (imageSize == 0 || imageSize > MaxDIBImageSize || (remaining >= 0 && imageSize > remaining)) Invalid();
    store = std::make_shared<TDIBSharedImage>();
    store->Bits.reset(new uint8_t[imageSize]());
    ReadExact(s, store->Bits.get(), imageSize);
    store->BitCount = bitCount;
    store->ColorCount = 1 << bitCount;
    store->Masks = masks;
    store->ImageSize = imageSize;
    store->Stride = int(stride);
    store->Width = int(width);
    store->Height = int(height);
    store->Compressed = true;
    store->Compression = compression;
    store->PlainMemory = true;  // a compressed store has no drawing section
  } else {
    if (remaining >= 0 && stride * height > remaining) Invalid();
    store = NewDIBStore(int(width), int(height), bitCount, plainMemory, masks);
    store->Masks = masks;
    if (topDown) {
      ReadExact(s, store->Pixels(), size_t(stride * height));
    } else {
      for (int64_t y = height - 1; y >= 0; --y) ReadExact(s, store->Pixels() + y * stride, size_t(stride));
    }
  }
  store->Palette = palette;
  return store;
}

}  // namespace

// ---- bitmap data -------------------------------------------------------------------------------

void TDIB::ReadData(TStream& stream) {
  if (Remaining(stream) == 0) {
    Clear();
    return;
  }
  SetStore(ReadBitmapData(stream, IsPlainMemory()));
  Changed();
}

namespace {

std::string HeaderBlock(const TDIBSharedImage& store) {
  std::string out;
  PutU32(out, 40);
  PutU32(out, uint32_t(store.Width));
  PutU32(out, uint32_t(-store.Height));
  PutU16(out, 1);
  PutU16(out, uint16_t(store.BitCount));
  PutU32(out, uint32_t(store.Compressed ? store.Compression : store.BitCount == 16 ? 3 : 0));
  PutU32(out, uint32_t(store.ImageSize));
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  if (!store.Compressed && store.BitCount == 16)
    for (int i = 0; i < 3; ++i) PutU32(out, store.Masks.Mask[i]);
  for (int i = 0; i < store.ColorCount; ++i) {
    const TRGBQuad& q = store.Palette[size_t(i)];
    out.push_back(char(q.Blue));
    out.push_back(char(q.Green));
    out.push_back(char(q.Red));
    out.push_back(char(q.Reserved));
  }
  return out;
}

}  // namespace

void TDIB::WriteData(TStream& stream) {
  if (GetEmpty()) return;
  const std::string header = HeaderBlock(*fStore);
  stream.WriteBuffer(header.data(), int64_t(header.size()));
  stream.WriteBuffer(fStore->Pixels(), fStore->ImageSize);
}

void TDIB::LoadFromStream(TStream& stream) {
  uint8_t header[14];
  const int64_t got = stream.Read(header, 14);
  if (got <= 0) return;
  if (got < 14 || header[0] != 'B' || header[1] != 'M') Invalid();
  // A file header with nothing after it is no picture: refused, the old one kept.
  if (Remaining(stream) == 0) Invalid();
  ReadData(stream);
}

void TDIB::SaveToStream(TStream& stream) {
  if (GetEmpty()) return;
  const std::string block = HeaderBlock(*fStore);
  std::string header = "BM";
  PutU32(header, uint32_t(block.size() + 14 + fStore->ImageSize));
  PutU16(header, 0);
  PutU16(header, 0);
  PutU32(header, uint32_t(block.size() + 14));
  stream.WriteBuffer(header.data(), int64_t(header.size()));
  WriteData(stream);
}

void TDIB::LoadFromFile(const std::string& fileName) {
  const std::string ext = UpperExtension(fileName);
  // ".DIB" is the bitmap stream too; handing it to the picture loader would come back here.
  if (ext == ".BMP" || ext == ".DIB") {
    TGraphic::LoadFromFile(fileName);
  } else if (ext == ".PNG") {
    LoadPNG(fileName);
  } else if (ext == ".TGA") {
    LoadTGA(fileName);
  } else {
    std::unique_ptr<TGraphic> picture = LoadPictureFromFile(fileName);
    Assign(picture.get());
    ToPlainMemory();
  }
}

void TDIB::SaveToFile(const std::string& fileName) {
  if (UpperExtension(fileName) == ".PNG") SavePNG(fileName, 0);
  else TGraphic::SaveToFile(fileName);
}

// ---- clipboard ---------------------------------------------------------------------------------

void TDIB::LoadFromClipboardFormat(uint32_t format, const std::vector<uint8_t>& data) {
  if (format != CF_DIB) Invalid();
  TReadOnlyMemoryStream stream(data.data(), int64_t(data.size()));
  ReadData(stream);
}

void TDIB::SaveToClipboardFormat(uint32_t& format, std::vector<uint8_t>& data) {
  TMemoryStream stream;
  WriteData(stream);
  format = CF_DIB;
  data = stream.Bytes();
}

void TDIB::SaveToClipboard() {
  uint32_t format = 0;
  std::vector<uint8_t> data;
  SaveToClipboardFormat(format, data);
  // A block the clipboard refuses is the platform's out-of-memory error.
  if (!SetClipboardData(format, data.data(), data.size())) throw std::bad_alloc();
}

bool TDIB::LoadFromClipboard() {
  const std::optional<std::vector<uint8_t>> data = GetClipboardData(CF_DIB);
  if (!data) return false;
  LoadFromClipboardFormat(CF_DIB, *data);
  return true;
}

// ---- PNG -----------------------------------------------------------------------------------

void TDIB::LoadPNG(const std::string& fileName) {
  const TMemoryStream bytes = ReadWholeFile(fileName);
  LoadPNGData(bytes.Memory(), bytes.Bytes().size());
}

void TDIB::LoadPNGData(const uint8_t* data, size_t size) {
  TPngPicture png;
  if (!PngDecode(data, size, png, size_t(MaxImagePixels))) Invalid();
  const int w = png.Width, h = png.Height;
  TDIBStore store = NewDIBStore(w, h, png.Alpha ? 32 : 24, fStore->PlainMemory, TBitFieldMasks());
  const int channels = png.Alpha ? 4 : 3;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = png.Pixels.data() + size_t(y) * w * channels;
    uint8_t* d = store->Pixels() + ptrdiff_t(y) * store->Stride;
    for (int x = 0; x < w; ++x, s += channels, d += channels) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      if (channels == 4) d[3] = s[3];
    }
  }
  SetStore(std::move(store));
  if (png.Alpha && Premultiplied) Premultiply({-fOriginX, -fOriginY, fWidth - fOriginX, fHeight - fOriginY});
  fPPI = 96;
  // A stated density beyond any screen or print (above 10,000 pixels per inch) is ignored:
  // it would blow the picture up when it is rescaled to the display.
  if (png.HasPhysicalSize) {
    const long ppi = std::lrint(png.PixelsPerMetreX / kInchesPerMetre);
    if (ppi <= kMaxStatedPPI) fPPI = std::max(96, int(ppi));
  }
  ToPlainMemory();
  Changed();
}

void TDIB::SavePNG(const std::string& fileName, int flags) {
  if (GetEmpty()) return;
  Base();
  TPngPicture png;
  png.Width = fWidth;
  png.Height = fHeight;
  png.Alpha = false;  // drawn as a platform bitmap, so the colour bytes alone are saved
  png.HasPhysicalSize = true;
  png.PixelsPerMetreX = png.PixelsPerMetreY = uint32_t(std::lrint(std::max(fPPI, 96) * kInchesPerMetre));
  png.Pixels.resize(size_t(fWidth) * fHeight * 3);
  uint8_t* d = png.Pixels.data();
  for (int y = 0; y < fHeight; ++y)
    for (int x = 0; x < fWidth; ++x, d += 3) {
      const uint32_t c = ReadDIBColour(*fStore, x, y);
      d[0] = uint8_t(c >> 16);
      d[1] = uint8_t(c >> 8);
      d[2] = uint8_t(c);
    }
  std::vector<uint8_t> out;
  if (!PngEncode(png, (flags & 1) ? 0 : 7, out)) throw EInvalidGraphic("PNG encoding failed");
  WriteFileAtomically(fileName, out.data(), out.size());
}

// ---- TGA ---------------------------------------------------------------------------------------

void TDIB::LoadTGA(const std::string& fileName) {
  const TMemoryStream bytes = ReadWholeFile(fileName);
  LoadTGAData(bytes.Memory(), bytes.Bytes().size());
}

void TDIB::LoadTGAData(const uint8_t* data, size_t size) {
  // Only uncompressed true colour (type 2) of 15, 16, 24 or 32 bits is read. The pixels
  // follow the header, the image ID and a colour map if one is declared; the first stored
  // row is the bottom one unless the descriptor's origin bit (0x20) puts it at the top.
  if (data == nullptr || size < 18) Invalid();
  const int type = data[2];
  const int width = data[12] | data[13] << 8, height = data[14] | data[15] << 8;
  const int depth = data[16];
  const bool topDown = (data[17] & 0x20) != 0;
  const size_t colourMapBytes = data[1] == 1 ? size_t(data[5] | data[6] << 8) * ((data[7] + 7) / 8) : 0;
  const size_t pixelsAt = 18 + size_t(data[0]) + colourMapBytes;
  if (type != 2 || width == 0 || height == 0) Invalid();
  if (int64_t(width) * height > MaxImagePixels) Invalid();
  int bytes;
  switch (depth) {
    case 15:
    case 16: bytes = 2; break;
    case 24: bytes = 3; break;
    case 32: bytes = 4; break;
    default: Invalid();
  }
  const size_t rowBytes = size_t(width) * bytes;
  if (pixelsAt > size || size - pixelsAt < rowBytes * height) Invalid();
  const int bitCount = bytes * 8;
  TDIBStore store = NewDIBStore(width, height, bitCount, true,
                                bitCount == 16 ? TBitFieldMasks::FromBits(5, 5, 5) : TBitFieldMasks());
  for (int y = 0; y < height; ++y)
    std::memcpy(store->Pixels() + ptrdiff_t(topDown ? y : height - 1 - y) * store->Stride,
                data + pixelsAt + rowBytes * y, rowBytes);
  SetStore(std::move(store));
  Changed();
}

}  // namespace kw
