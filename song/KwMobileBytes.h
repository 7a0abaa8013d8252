// Little-endian reads of the mobile app's files, bounded by the block that holds them: a read
// outside the block gives 0 (and, for the cursor, marks it failed), never a byte beyond.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/CodePage.h"

namespace kw {

class TKwMBytes {
 public:
  TKwMBytes(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  bool Has(size_t offset, size_t count) const { return offset <= Size && count <= Size - offset; }
  uint8_t U8(size_t at) const { return Has(at, 1) ? Data[at] : 0; }
  uint16_t U16(size_t at) const { return Has(at, 2) ? static_cast<uint16_t>(Data[at] | Data[at + 1] << 8) : 0; }
  int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const {
    return Has(at, 4) ? static_cast<uint32_t>(Data[at]) | static_cast<uint32_t>(Data[at + 1]) << 8 |
                            static_cast<uint32_t>(Data[at + 2]) << 16 | static_cast<uint32_t>(Data[at + 3]) << 24
                      : 0;
  }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(size_t at) const {
    const uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // count UTF-16 characters at offset (up to the first zero), as UTF-8.
  std::string Utf16(size_t at, size_t count) const {
    return Has(at, count * 2) ? Utf16LEBytesToUtf8(Data + at, count * 2) : std::string();
  }

  const uint8_t* Data;
  size_t Size;
};

// A reading position in a block; a read past its end gives 0 and clears Ok.
class TKwMCursor {
 public:
  TKwMCursor(const uint8_t* data, size_t size) : Bytes(data, size) {}
  bool Take(size_t count) {
    if (!Bytes.Has(Pos, count)) {
      Ok = false;
      Pos = Bytes.Size;
      return false;
    }
    Pos += count;
    return true;
  }
  uint8_t U8() { return Take(1) ? Bytes.U8(Pos - 1) : 0; }
  uint16_t U16() { return Take(2) ? Bytes.U16(Pos - 2) : 0; }
  uint32_t U32() { return Take(4) ? Bytes.U32(Pos - 4) : 0; }
  float F32() { return Take(4) ? Bytes.F32(Pos - 4) : 0.0f; }
  // A 16-bit character count, then the characters.
  std::string Text16() {
    const uint16_t n = U16();
    return Take(static_cast<size_t>(n) * 2) ? Bytes.Utf16(Pos - n * 2u, n) : std::string();
  }
  size_t Left() const { return Bytes.Size - Pos; }

  TKwMBytes Bytes;
  size_t Pos = 0;
  bool Ok = true;
};

}  // namespace kw
