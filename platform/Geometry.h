// Integer rectangles and points, shared by the window layer and everything above it.
#pragma once

#include <cstdint>

namespace kw {

// Right and Bottom are exclusive for point tests.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

}  // namespace kw
