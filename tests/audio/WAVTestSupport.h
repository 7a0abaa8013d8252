// Helpers of the sample tests: WAV images built chunk by chunk, and samples filled with
// known frames.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/WAVSample.h"
#include "support/TempDir.h"

namespace kw::test {

// Little-endian bytes appended field by field.
struct TBytes {
  std::vector<uint8_t> B;
  TBytes& U8(uint8_t v) { B.push_back(v); return *this; }
  // The multi-byte appenders copy the value's memory, so the bytes come out in the order the host
  // uses.
  TBytes& U16(uint16_t v) { return Raw(&v, 2); }
  TBytes& U32(uint32_t v) { return Raw(&v, 4); }
  TBytes& I32(int32_t v) { return Raw(&v, 4); }
  TBytes& F32(float v) { return Raw(&v, 4); }
  TBytes& F64(double v) { return Raw(&v, 8); }
  // Takes exactly four characters and leaves out the terminator, so a shorter id must be filled
  // with blanks.
  TBytes& Id(const char* id) { return Raw(id, 4); }
  TBytes& Text(const std::string& s) { return Raw(s.data(), s.size()); }
  // The source must not lie inside B, since the insertion may move its storage.
  TBytes& Raw(const void* p, size_t n) {
    auto* c = static_cast<const uint8_t*>(p);
    B.insert(B.end(), c, c + n);
    return *this;
  }
};

// A RIFF/WAVE image; chunks are padded to even sizes.
struct TWavImage {
  TBytes Body;
  TWavImage& Chunk(const char* id, const std::vector<uint8_t>& data) {
    // The size field holds the length without padding: 3 bytes of data write a size of 3 and take
    // 12 bytes with header and pad.
    Body.Id(id).U32(static_cast<uint32_t>(data.size())).Raw(data.data(), data.size());
    if (data.size() & 1) Body.U8(0);
    return *this;
  }
  TWavImage& List(const char* type, const TWavImage& inner) {
    TBytes b;
    // The type counts as part of the chunk data, so an inner body of 12 bytes gives a LIST size of
    // 16.
    b.Id(type).Raw(inner.Body.B.data(), inner.Body.B.size());
    return Chunk("LIST", b.B);
  }
  std::vector<uint8_t> Bytes(int64_t riffSize = -1) const {
    TBytes out;
    // The default size is the body plus 4 for the WAVE id. A value of 0 or more is written as
    // given, so a header can disagree with the data.
    out.Id("RIFF").U32(riffSize >= 0 ? static_cast<uint32_t>(riffSize) : static_cast<uint32_t>(Body.B.size() + 4));
    out.Id("WAVE").Raw(Body.B.data(), Body.B.size());
    return out.B;
  }
};

inline std::vector<uint8_t> FmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                     uint16_t align = 0, const uint8_t* subFormat = nullptr) {
  // An align of 0 asks for the natural frame size: 2 channels of 16 bits give 4 bytes.
  if (align == 0) align = static_cast<uint16_t>(channels * bits / 8);
  TBytes b;
  b.U16(tag).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits);
  // The extension has 22 bytes after its own size field: 2 for the valid bits, 4 for the speaker
  // mask and 16 for the sub-format. Mask 3 is front left and right, 4 is front center.
  if (subFormat) b.U16(22).U16(bits).U32(channels == 2 ? 3 : 4).Raw(subFormat, 16);
  return b.B;
}

inline void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 16-bit sample whose value at (frame, channel) is a known pattern.
inline int16_t Pattern16(int32_t frame, int channel) {
  // Frame 0 gives -15000 and -14000, frame 1 gives -14993 and -13993. Short samples therefore hold
  // no zero that could pass for silence.
  return static_cast<int16_t>((frame * 7 + channel * 1000) % 30000 - 15000);
}

// The sample must already be 16-bit, since each frame is written as int16_t values.
inline void FillPattern(TWAVSample& s) {
  for (int32_t f = 0; f < s.Length; ++f)
    for (int c = 0; c < s.Channels; ++c)
      reinterpret_cast<int16_t*>(s.GetFramePtr(f))[c] = Pattern16(f, c);
}

}  // namespace kw::test
