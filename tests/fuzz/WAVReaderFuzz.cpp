// Fuzz target of the WAV reader: any bytes as a WAV image, read with every region and slice
// option on, then the loaded sample written again and its peak levels built.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/ParseWAV.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw;
  // An exact-size copy, so that the sanitizer sees any read past the image.
  uint8_t* image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(image, data, size);

  for (int pass = 0; pass < 3; ++pass) {
    TWAVSample sample;
    sample.LoadSlices = pass != 1;
    sample.LoadRegions = pass != 2;
    TParseWAV parser(&sample, WAVChunkHandler);
    parser.MetadataOnly = pass == 2;
    int result = parser.ParseBuffer(image, static_cast<int64_t>(size));
    if (result != 0 || sample.Length > 1 << 20) continue;
    sample.GetMipMap(64, kPeakBothChannels);
    TMemoryStream out;
    SaveWAVToStream(sample, out, 0, sample.Length - 1, 0);
  }
  std::free(image);
  return 0;
}
