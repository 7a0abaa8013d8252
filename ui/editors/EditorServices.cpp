#include "ui/editors/EditorServices.h"

namespace kw {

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
