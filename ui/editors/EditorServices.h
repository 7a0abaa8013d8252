// Services of the event editors that the instance object asks for.
#pragma once

#include <cstdint>

namespace kw {

// The length in ticks the playlist window holds: in pattern mode the current pattern's,
// else the song's.
int32_t PlaylistLengthTicks();

}  // namespace kw
