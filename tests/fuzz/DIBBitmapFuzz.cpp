// Bitmap streams and clipboard bitmap data: any bytes either load or are refused with the
// bitmap's own error; a loaded picture can be read, converted and copied.
#include <cstddef>
#include <cstdint>
#include <new>

#include "gui/base/DIB.h"
#include "core/Stream.h"

namespace {

// Pictures above this many pixels are only loaded, not walked, to keep each input quick.
constexpr int64_t kWalkLimit = int64_t(1) << 16;

void Exercise(kw::TDIB& dib) {
  if (dib.GetEmpty() || int64_t(dib.GetWidth()) * dib.GetHeight() > kWalkLimit) return;
  uint32_t sum = 0;
  for (int y = 0; y < dib.GetHeight(); ++y)
    for (int x = 0; x < dib.GetWidth(); ++x) sum += dib.GetPixelColor(x, y);
  kw::TDIB target(8, 8, 32);
  dib.CopyTo(target, -2, -2, {0, 0, dib.GetWidth(), dib.GetHeight()});
  dib.SetBitCount(32);
  dib.FillRect({0, 0, 3, 3}, sum, 128);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    kw::TDIB file(2, 2, 32);
    kw::TReadOnlyMemoryStream stream(data, int64_t(size));
    file.LoadFromStream(stream);
    Exercise(file);
  } catch (const kw::EInvalidGraphic&) {
  } catch (const std::bad_alloc&) {
  }
  try {
    kw::TDIB clip;
    kw::TReadOnlyMemoryStream stream(data, int64_t(size));
    clip.ReadData(stream);
    Exercise(clip);
  } catch (const kw::EInvalidGraphic&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
