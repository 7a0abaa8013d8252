// What the drawing benchmarks share: clearing a bitmap and a cairo context drawing into the
// bitmap's own pixels (ARGB32 has the bitmap's layout).
#pragma once

#include <cairo.h>

#include <cstring>

#include "gui/base/DIB.h"

namespace kwbench {

inline void Clear(kw::TDIB& dib) {
  for (int y = 0; y < dib.GetHeight(); ++y) std::memset(dib.GetScanLine(y), 0, size_t(dib.Stride()));
}

struct TCairoOn {
  explicit TCairoOn(kw::TDIB& dib)
      : Surface(cairo_image_surface_create_for_data(dib.GetPixels(), CAIRO_FORMAT_ARGB32, dib.GetWidth(),
                                                    dib.GetHeight(), dib.Stride())),
        Cr(cairo_create(Surface)) {}
  ~TCairoOn() {
    cairo_destroy(Cr);
    cairo_surface_destroy(Surface);
  }
  TCairoOn(const TCairoOn&) = delete;
  TCairoOn& operator=(const TCairoOn&) = delete;
  cairo_surface_t* Surface;
  cairo_t* Cr;
};

}  // namespace kwbench
