// A graph's polyline stroked as one anti-aliased shape.
#pragma once

#include <cstdint>

namespace kw {

class TDIB;

// The polyline through (xs[i], ys[i]) (x never decreasing) stroked with round joins and ends,
// through the draw mode's pixel routines and clipped: each pixel takes the cover
// TDIB::DrawThickLineAA gives for its nearest segment, once, where a line per segment would
// blend the joints twice. Points out of x order are drawn a line per segment.
void DrawGraphAA(TDIB& bitmap, uint32_t colour, const float* xs, const float* ys, int count, float halfWidth,
                 float opacity);

}  // namespace kw
