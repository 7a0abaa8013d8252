// A layered form for tests: shadow (black, alpha 64) in its outer margins and an opaque colour
// over its content, red 0, green 128, blue 255 unless a test sets another.
#pragma once

#include "gui/base/LayeredForm.h"

namespace kw::test {

class TShadowedForm : public TLayeredForm {
 public:
  using TLayeredForm::TLayeredForm;
  uint32_t ContentPixel = 0xFF0080FFu;
  int32_t Paints = 0;

 protected:
  void PaintForm(TDIB& dib) override {
    ++Paints;
    const int32_t w = dib.GetWidth(), h = dib.GetHeight();
    for (int32_t y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(dib.GetScanLine(y));
      for (int32_t x = 0; x < w; ++x) {
        const bool inside = x >= OuterMargins.Left && x < w - OuterMargins.Right && y >= OuterMargins.Top &&
                            y < h - OuterMargins.Bottom;
        row[x] = inside ? ContentPixel : 0x40000000u;
      }
    }
  }
};

}  // namespace kw::test
