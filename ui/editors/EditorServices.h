// What the editor windows answer to the rest of the program.
#pragma once

#include <cstdint>

namespace kw {

// The length in ticks the playlist window holds: in pattern mode the current pattern's, else
// the song's.
int32_t PlaylistLengthTicks();

}  // namespace kw
