// Services of the event editors (event editor, piano roll, playlist) that the song model
// calls. The editors' own work fills them in; until then each does the least.
#pragma once

#include <cstdint>

#include "song/RecChannel.h"

namespace kw {

// The length in ticks the playlist window holds: in pattern mode the current pattern's,
// else the song's.
int32_t PlaylistLengthTicks();

void RefreshMainEditor();
void RefreshAllEventEditors();
// Every editor window and the main editor take the new grid after a PPQ change.
void EditorsGridChanged();
// The container of notes the editor previews, nil when none.
TRecChannel* EditorPreviewContainer();
// Creates or reuses the editor window of a kind (0 event editor, 1 piano roll, 2
// playlist) for an event key.
int OpenEventEdit(int32_t key, int kind);
// Every editor window gets a time selection and scrolls to a tick.
void SetAllEditorsTimeSelection(int32_t start, int32_t end, int32_t scrollTick);
// Moves the editors' play-position markers.
void UpdateEditorPlayMarkers();
// The editor updates its view of a pattern after its length changed.
void EditorPatternChanged(int pattern);
// The editor forgets views, selection and markers of the song being cleared.
void ClearEditorViews();
// The editor drops positions it keeps cached.
void EditorDropCachedPositions();
// Presents each editor window's selection start and end ticks (re-applied when changed),
// and each editor window's event ID and channel reference (a removed one closes that
// editor's view), to a walk routine (see ForEachSongEvent).
void WalkEditorSelections(TEventProc routine);
void WalkEditorEventIds(TEventProc routine);

}  // namespace kw
