// The key press the application's loop is handling: a number of its own for each key-down
// taken from the queue, while it is handled, so that a handler several routes of one press
// reach can run once per press.
#pragma once

#include <cstdint>

namespace kw {

// The press handled now; 0 outside one (a key sent straight to a window is no press).
uint32_t KeyPressSerial();

}  // namespace kw
