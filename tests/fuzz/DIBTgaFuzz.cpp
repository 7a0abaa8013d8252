// TGA data: any bytes either load or are refused with the bitmap's own error.
#include <cstddef>
#include <cstdint>

#include "gui/base/DIB.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kw::TDIB dib(2, 2, 32);
  try {
    dib.LoadTGAData(data, size);
  } catch (const kw::EInvalidGraphic&) {
    return 0;
  }
  kw::TDIB target(4, 4, 32);
  dib.CopyTo(target, 0, 0, dib.GetBoundsRect());
  uint32_t sum = 0;
  for (int y = 0; y < dib.GetHeight(); ++y)
    for (int x = 0; x < dib.GetWidth(); ++x) sum += dib.GetPixelColor(x, y);
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}
