// PNG data: any bytes either load or are refused with the bitmap's own error.
#include <cstddef>
#include <cstdint>
#include <new>

#include "gui/base/DIB.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kw::TDIB dib(2, 2, 32);
  try {
    dib.LoadPNGData(data, size);
  } catch (const kw::EInvalidGraphic&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  kw::TDIB target(4, 4, 32);
  dib.CopyTo(target, 1, 1, dib.GetBoundsRect());
  dib.Unpremultiply(dib.GetBoundsRect());
  return 0;
}
