// A bitmap over a top-level window's own buffer, so a window paints into it without a copy.
#pragma once

#include "gui/base/DIB.h"
#include "platform/WinTypes.h"

namespace kw {

// False for a window without a buffer of its own (children draw through their top-level
// window). The bitmap follows the buffer until the window's size changes: wrap it again then.
bool WrapWindowSurface(TDIB& bitmap, HWND wnd);

}  // namespace kw
