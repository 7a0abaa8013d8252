// The size of a native window of the display that outside code made (a plugin's editor inside
// a native child window, see UpdateNativeChild).
#pragma once

#include <cstdint>

namespace kw {

// False without a display backend that keeps native windows, or when the window is gone.
bool GetNativeWindowSize(intptr_t window, int32_t& width, int32_t& height);

}  // namespace kw
