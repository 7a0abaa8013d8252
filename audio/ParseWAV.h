// Walks the chunks of a RIFF/WAVE image and hands each to a chunk callback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/WaveFormat.h"

namespace kw {

struct TFileMapping;
class TWAVSample;
class TParseWAV;

// Returns 0 to go on, or a result code that ends the walk.
using TWAVChunkCallback = int (*)(TParseWAV& parser, uint32_t id, const uint8_t* data, uint32_t size);

class TParseWAV {
 public:
  TParseWAV(TWAVSample* sample, TWAVChunkCallback callback);
  ~TParseWAV();
  TParseWAV(const TParseWAV&) = delete;
  TParseWAV& operator=(const TParseWAV&) = delete;

  // Maps the file read-only and parses it; a sample that took the mapping keeps it.
  int ParseFile(const std::string& fileName);
  int ParseBuffer(const void* address, int64_t size);
  int ParseClipboard();
  int Parse();

  // The first "fmt " chunk (at least 40 bytes and the extension size it gives, zero-filled
  // past the chunk).
  const TWaveFormatEx* Format() const { return reinterpret_cast<const TWaveFormatEx*>(ParseFormat.data()); }

  int64_t ParseSize = 0;
  const uint8_t* ParseBase = nullptr;
  TWAVSample* ParseSample = nullptr;
  std::vector<uint8_t> ParseFormat;
  int ParseState = 0;  // 0 nothing read, 1 format read, 2 data read
  TWAVChunkCallback ChunkCallback = nullptr;
  uint32_t ListType = 0;  // of the "LIST" chunk being walked, 0 outside lists
  TFileMapping* ParseMapping = nullptr;
  bool KeepMapping = false;   // the sample took over the mapping
  bool MetadataOnly = false;  // take no format and count every "data" chunk as empty
  bool ChunkCut = false;      // the chunk handed to the callback was cut at the image's end

 private:
  int Walk(int64_t offset, int64_t end, int depth);
};

}  // namespace kw
