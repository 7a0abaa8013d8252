// The input device type the toolkit is set up for (0 mouse; the touch input makes more of it).
#pragma once

#include <cstdint>

namespace kw {

extern int32_t InputDeviceType;
// Stores a changed type and rebuilds the cursors unless flag bit 0 is set; the popup menu
// defaults are refreshed when they exist.
void SetInputDeviceType(int32_t type, uint32_t flags);

}  // namespace kw
