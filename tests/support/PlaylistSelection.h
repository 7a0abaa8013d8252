// The playlist's selected clips as the tracks they lie on, for tests of the selecting gestures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/SongContainers.h"

namespace kw::test {

// One entry per selected clip (a track with two selected clips appears twice), in order.
inline std::vector<int32_t> SelectedClipTracks() {
  std::vector<int32_t> tracks;
  for (int i = 0; i < SongPlaylist->Count; ++i)
    if (SongPlaylist->Item(i)->FlagsByte & kNoteSelected) tracks.push_back(199 - SongPlaylist->Item(i)->Key);
  std::sort(tracks.begin(), tracks.end());
  return tracks;
}

}  // namespace kw::test
