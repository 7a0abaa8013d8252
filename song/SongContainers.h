// The song's global event containers. They exist from start-up to shutdown; the modules
// that fill them (live recording, the playlist tracks, the value dispatch) work on them,
// and the song-wide walk visits them.
#pragma once

#include "song/CtrlRecChannel.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"

namespace kw {

extern TCtrlRecChannel* InitialEventValues;  // values the song starts with, at position 0
extern TCtrlRecChannel* RecordedCtrlEvents;  // controller values recorded live
extern TNoteRecChannel* RecordedNotes;       // notes recorded live
extern TNoteRecChannel* PlayedNotes;         // history of notes played on channels
extern TPLRecChannel* SongPlaylist;          // the playlist's items
// Live blocks played while playlist recording is on. The audio thread adds to it: whoever
// empties it keeps its room (SetCapacity(1024) after a Clear).
extern TPLRecChannel* RecordedPlaylist;

// Creates the containers (empty; the playlist with room for 128 items, the recorded playlist
// for 1024, which the audio thread fills). A second call
// does nothing.
void CreateSongContainers();
void FreeSongContainers();

}  // namespace kw
