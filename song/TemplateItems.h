// The song-wide template items: what a new note of the piano roll and a new clip of the
// playlist are made from. The first is the note template; the second is one bar long; the
// third, with no reference, is the playlist's template clip.
#pragma once

#include "song/PLRecChannel.h"

namespace kw {

constexpr int kTemplateItemCount = 5;
extern TPLEvent TemplateItems[kTemplateItemCount];

// Two steps long at the song's grid, no detune, release 64, the default pan, velocity and
// modulation, copied into the others; then the second is a bar long and the third has no
// reference.
void InitTemplateItems();

}  // namespace kw
