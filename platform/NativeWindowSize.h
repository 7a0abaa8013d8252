// The size of a native window of the display that outside code made (a plugin's editor inside
// a native child window, see UpdateNativeChild).
#pragma once

#include <cstdint>

namespace kw {

// False without a display backend that keeps native windows, or when the window is gone.
bool GetNativeWindowSize(intptr_t window, int32_t& width, int32_t& height);

// Posts a message to such a window: an X client message "_KW_WINDOW_MESSAGE" carrying the
// message, its two parameters and the modifier keys held (1 Shift, 2 Alt, 8 Ctrl), heard by
// the client that made the window when it next reads its events; no answer comes back. False
// without a display backend that keeps native windows, or when the window is gone.
bool PostNativeWindowMessage(intptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t modifiers);

}  // namespace kw
