// Writing the key state the program's windows read, for modifier keys latched on screen.
#pragma once

#include <cstdint>

namespace kw {

// Writes the calling thread's key state as GetKeyboardState gives it. The down bits of Ctrl,
// Alt and Shift also stand for the key flags of the mouse messages that follow, until the keys
// themselves are pressed or released.
bool SetKeyboardState(const uint8_t state[256]);

}  // namespace kw
