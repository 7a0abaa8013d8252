// What the popup menus take from the settings before the menus themselves exist.
#pragma once

#include <cstdint>

namespace kw {

// How menu windows animate: 0 none, 1 layered windows drawn by the program, 2 composited.
extern int32_t LayeredAnimMode;
// 0 at an animation level of 0 or less; else 2 with desktop composition on, 0 with it off,
// 1 where the system has no composition at all.
void UpdateLayeredAnimMode();

}  // namespace kw
