// Reads a mobile app project file in either layout: damaged chunks are skipped and a damaged
// legacy file is refused, never a fault or a huge allocation.
#include <cstddef>
#include <cstdint>

#include "song/KwMobileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kw::TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  kw::TKwMobileFileReader reader;
  reader.LoadFromStream(stream);
  size_t notes = 0;
  for (int32_t i = 0; i < reader.GetTrackCount(); ++i) notes += reader.GetTracks(i)->Notes.size();
  (void)notes;
  return 0;
}
