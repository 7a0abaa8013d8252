// Reads a text as a news feed and walks what it built: malformed input is refused or read in
// part, never a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/RSSReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kw::TRSSReader reader(60);
  if (!reader.Parse(text)) return 0;
  for (int32_t c = 0; c < reader.ChannelCount(); ++c) {
    const kw::TRSSChannel* channel = reader.GetChannels(c);
    for (int32_t i = 0; i < channel->ItemCount(); ++i) (void)kw::StripTags(channel->GetItems(i)->Title);
  }
  (void)kw::ParseRSSDate(text, 0);
  return 0;
}
