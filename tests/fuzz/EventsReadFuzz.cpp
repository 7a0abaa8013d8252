// Walks an event stream the way the project reader does: every event's payload is skipped,
// texts are decoded in both encodings, and the reader must stop at malformed events.
#include <cstddef>
#include <cstdint>

#include "song/FileTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool unicode : {false, true}) {
    kw::TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    kw::TEventsHandler_Read reader(stream);
    reader.UnicodeText = unicode;
    while (!reader.AtEnd()) {
      if (!reader.Next()) break;
      if (reader.ID >= kw::kEventData) (void)reader.GetText();
      reader.SkipPayload();
    }
  }
  const uint8_t* cursor = data;
  while (cursor < data + size) (void)kw::ReadVarInt(cursor, data + size);
  return 0;
}
