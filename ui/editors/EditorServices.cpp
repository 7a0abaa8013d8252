/*
 * Answers with the loop length while SongMode is 0, and with 0 otherwise.
 */
#include "ui/editors/EditorServices.h"

#include "engine/MixThread.h"
#include "song/SongClock.h"

namespace kw {

int32_t PlaylistLengthTicks() { return SongMode == 0 ? LoopLengthTicks : 0; }

}  // namespace kw
