// Converts a text as rich text, with the shared parser kept and freed: malformed input gives
// whatever text could be read, never a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/RtfParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kw::TRtfParser parser;
  (void)parser.Convert(text);
  (void)kw::RtfToText(text, true);
  (void)kw::RtfToText(text, false);
  return 0;
}
