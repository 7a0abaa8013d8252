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

// A closed rectangle with round corners of one radius, as a new sub-path.
inline void RoundedRectPath(cairo_t* cr, double l, double t, double r, double b, double rad) {
  constexpr double pi = 3.14159265358979323846;
  cairo_new_sub_path(cr);
  cairo_arc(cr, r - rad, t + rad, rad, -pi / 2, 0);
  cairo_arc(cr, r - rad, b - rad, rad, 0, pi / 2);
  cairo_arc(cr, l + rad, b - rad, rad, pi / 2, pi);
  cairo_arc(cr, l + rad, t + rad, rad, pi, 3 * pi / 2);
  cairo_close_path(cr);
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
