// The entries of the MP3 encoder library LAMEEnc.so and the records they exchange, as the
// program and the library both declare them.
#pragma once

#include <cstdint>

namespace kw {

constexpr uint32_t kLameConfigKind = 256;  // the record below, as opposed to older layouts
constexpr uint32_t kLameStructVersion = 1;
constexpr uint32_t kLameStructSize = 327;  // the record after its kind field

// Channel modes.
enum : int32_t { kLameStereo = 0, kLameJointStereo = 1, kLameDualChannel = 2, kLameMono = 3 };
// Presets.
enum : int32_t { kLamePresetNormal = 0, kLamePresetLowQuality = 1, kLamePresetHighQuality = 2 };

// Results.
enum : uint32_t { kLameOk = 0, kLameInvalidFormat = 1, kLameInvalidParameters = 2, kLameNoMoreHandles = 3,
                  kLameInvalidHandle = 4, kLameBufferTooSmall = 5 };

#pragma pack(push, 1)
struct TLameConfig {
  uint32_t Kind;
  uint32_t StructVersion;
  uint32_t StructSize;
  uint32_t InputRate;
  uint32_t OutputRate;
  int32_t Mode;
  uint32_t Bitrate;     // kbit/s; the lowest with VBR
  uint32_t MaxBitrate;  // kbit/s, with VBR
  int32_t Preset;
  uint32_t MpegVersion;  // 1 MPEG-1
  int32_t CRC;
  int32_t Copyright;
  int32_t Original;
  int32_t WriteVBRHeader;
  int32_t EnableVBR;
  uint8_t Reserved[331 - 60];
};
#pragma pack(pop)
static_assert(sizeof(TLameConfig) == 331);

struct TLameVersion {
  uint8_t DLLMajor, DLLMinor;
  uint8_t EngineMajor, EngineMinor;
  char EngineText[64];
};

using TLameStream = void*;

extern "C" {
// Opens an encoder: frames per chunk and the output buffer's size come back with it.
using TbeInitStream = uint32_t (*)(TLameConfig* config, uint32_t* chunkFrames, uint32_t* outputBytes,
                                   TLameStream* stream);
// Encodes `values` interleaved 16-bit values (whole frames); the MP3 bytes made go to output.
using TbeEncodeChunk = uint32_t (*)(TLameStream stream, uint32_t values, const int16_t* samples, uint8_t* output,
                                    uint32_t* outputBytes);
// Flushes the last frames.
using TbeDeinitStream = uint32_t (*)(TLameStream stream, uint8_t* output, uint32_t* outputBytes);
using TbeCloseStream = uint32_t (*)(TLameStream stream);
using TbeVersion = void (*)(TLameVersion* version);
}

}  // namespace kw
