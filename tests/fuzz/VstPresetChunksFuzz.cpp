// Fuzz target of the VST 2 program and bank files: any bytes read into chunk records; what
// reads is written again and the written bytes read back to the same records.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/Stream.h"
#include "engine/vst/VstPresetChunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw;
  // An exact-size copy, so that the sanitizer sees any read past the file.
  uint8_t* image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(image, data, size);
  TReadOnlyMemoryStream stream(image, static_cast<int64_t>(size));
  TVstPresetChunkList list;
  bool read = true;
  try {
    ReadVstPresetChunks(stream, list);
  } catch (const EStreamError&) {
    read = false;
  }
  if (read) {
    TMemoryStream written;
    WriteVstPresetChunks(written, list, false);
    written.SetPosition(0);
    TVstPresetChunkList again;
    ReadVstPresetChunks(written, again);
    if (again.size() != list.size()) std::abort();
    for (size_t i = 0; i < list.size(); ++i)
      if (again[i]->Values.size() != list[i]->Values.size() || again[i]->Chunk != list[i]->Chunk) std::abort();
  }
  std::free(image);
  return 0;
}
