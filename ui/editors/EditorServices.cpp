#include "ui/editors/EditorServices.h"

#include <algorithm>

#include "engine/EngineServices.h"
#include "engine/MixThread.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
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

void SetPLTrackNameAndColor(int32_t track, const std::string& name, int32_t colour) {
  if (track < 0 || track >= kPlaylistTracks) return;
  PlaylistTrackTable[track].Name = name;
  PlaylistTrackTable[track].Colour = static_cast<int32_t>(SoftenColor(static_cast<uint32_t>(colour)));
}

int32_t GetClipLength(const TPLEvent* item) {
  const uint32_t ref = item->Reference();
  int32_t length = item->Length;
  if (IsPatternItemRef(ref)) {
    const int pattern = RefPattern(ref);
    if (pattern >= 0 && pattern < kPatternSlots) {
      const int32_t end = item->EndOffset >= 0 ? item->EndOffset : PatternTable[pattern].Length;
      length = end - std::max(item->StartOffset, 0);
    }
  }
  return std::max(length, 1);
}

int32_t PlaylistSnapTicks() { return TicksPerStep; }
std::string PlaylistItemName(const TPLEvent*) { return std::string(); }
int32_t PlaylistItemValue(const TPLEvent*) { return 0; }

namespace {
int32_t SelectionStart = -1, SelectionEnd = -1;
}
void GetPlaylistTimeSelection(int32_t& start, int32_t& end) {
  start = SelectionStart;
  end = SelectionEnd;
}
void SetPlaylistTimeSelection(int32_t start, int32_t end) {
  SelectionStart = start;
  SelectionEnd = end;
}

int32_t MainSnapTicks() { return 1; }
int32_t QuantizeToMainSnap(int32_t tick) {
  const int32_t g = MainSnapTicks();
  if (g <= 1) return tick;
  const int32_t r = ((tick % g) + g) % g;
  return r * 2 >= g ? tick - r + g : tick - r;
}
bool EventEditorRange(int32_t&, int32_t&) { return false; }

}  // namespace kw
