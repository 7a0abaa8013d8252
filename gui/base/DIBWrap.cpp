// Bitmaps over memory they do not own: a window's buffer painted without a copy.
#include "gui/base/DIB.h"
#include "gui/base/DIBStore.h"

namespace kw {

bool TDIB::WrapPixels(uint8_t* pixels, int width, int height, int stride) {
  if (!pixels || width <= 0 || height <= 0 || stride != DIBStride(width, 32)) return false;
  auto store = std::make_shared<TDIBSharedImage>();
  store->BitCount = 32;
  store->Width = width;
  store->Height = height;
  store->Stride = stride;
  store->ImageSize = int64_t(stride) * height;
  store->External = pixels;
  SetStore(std::move(store));
  return true;
}

}  // namespace kw
