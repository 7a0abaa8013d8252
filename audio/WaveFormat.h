// The wave format header of RIFF/WAVE files as it lies in the "fmt " chunk (little-endian).
#pragma once

#include <cstdint>

namespace kw {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "file records are read in place");

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

#pragma pack(push, 1)
struct TWaveFormatEx {
  uint16_t FormatTag;
  uint16_t Channels;
  uint32_t SamplesPerSec;
  uint32_t AvgBytesPerSec;
  uint16_t BlockAlign;
  uint16_t BitsPerSample;
  uint16_t ExtSize;  // bytes of the extension that follows
};

struct TWaveFormatExtensible {
  TWaveFormatEx Format;
  uint16_t ValidBitsPerSample;
  uint32_t ChannelMask;
  uint8_t SubFormat[16];
};
#pragma pack(pop)

static_assert(sizeof(TWaveFormatEx) == 18);
static_assert(sizeof(TWaveFormatExtensible) == 40);

// The sub-format GUIDs of the extensible header, as stored.
extern const uint8_t KSDATAFORMAT_SUBTYPE_PCM[16];
extern const uint8_t KSDATAFORMAT_SUBTYPE_IEEE_FLOAT[16];

// Header size as written: 16 bytes when there is no extension, else 18 + extension.
inline uint32_t WaveFormatSize(const TWaveFormatEx& f) {
  return f.ExtSize == 0 ? 16u : 18u + f.ExtSize;
}

}  // namespace kw
