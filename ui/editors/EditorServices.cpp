#include "ui/editors/EditorServices.h"

#include "engine/MixThread.h"
#include "song/SongClock.h"

namespace kw {

int32_t PlaylistLengthTicks() { return SongMode == 0 ? LoopLengthTicks : 0; }

void RefreshMainEditor() {}
void RefreshAllEventEditors() {}
void EditorsGridChanged() {}
TRecChannel* EditorPreviewContainer() { return nullptr; }
int OpenEventEdit(int32_t, int) { return 0; }
void SetAllEditorsTimeSelection(int32_t, int32_t, int32_t) {}
void UpdateEditorPlayMarkers() {}
void EditorPatternChanged(int) {}
void ClearEditorViews() {}
void EditorDropCachedPositions() {}
void WalkEditorSelections(TEventProc) {}
void WalkEditorEventIds(TEventProc) {}

}  // namespace kw
