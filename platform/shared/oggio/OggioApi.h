// The five entries of the Ogg Vorbis library oggio.so and the records they exchange, as the
// program and the library both declare them. Records hold pointers in their natural width.
#pragma once

#include <cstdint>

namespace kw {

// Filled by OggioLoadFile; the caller zero-fills it and sets DecodeLimit.
struct TOggLoadRecord {
  int32_t SampleRate;
  int32_t Channels;
  int32_t Frames;
  float** ChannelData;  // per channel, Frames values each
  char* Title;          // zero-terminated 8-bit text, or null
  char* Comment;
  float DecodeLimit;    // seconds; 0 the whole file
  uint8_t Reserved[128];
};

// Read by OggioSaveInit.
struct TOggSaveRecord {
  int32_t SampleRate;
  int32_t Channels;
  float Quality;  // up to 10: the Vorbis quality level (-1..10); above: kbit/s
  const char* Software;
  const char* Title;
  const char* Comment;
  int32_t Zero[3];
  int32_t Flags;  // bit 0 always set
  const char* Genre;   // further comments, each may be null
  const char* Artist;
  const char* Link;
  uint8_t Reserved[124 - 3 * sizeof(const char*)];
};

// Results other than 0 (the loader passes them on).
enum : int32_t { kOggioCannotOpen = 10, kOggioDamaged = 11, kOggioNoMemory = 12, kOggioRefused = 13,
                 kOggioWriteError = 14 };

extern "C" {
using TOggioProgress = void (*)(int32_t position, int32_t total);
using TOggioLoadFile = int32_t (*)(const char* fileName, TOggLoadRecord* record, TOggioProgress progress);
using TOggioFreeInfo = void (*)(TOggLoadRecord* record);
using TOggioSaveInit = int32_t (*)(const char* fileName, const TOggSaveRecord* record, void** encoder);
// Interleaved 32-bit float frames.
using TOggioSaveEncode = int32_t (*)(void* encoder, const float* frames, int32_t count);
using TOggioSaveFinish = int32_t (*)(void* encoder);
}

}  // namespace kw
