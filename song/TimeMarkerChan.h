// Time markers: named positions of a kind (loop, skip, pause, start, visual length...),
// kept in the order added. Each pattern has its own list; the song has SongMarkers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

struct TTimeMarker {
  int32_t Pos;
  int32_t Kind;  // 0..6, named by MarkerKindNames
  std::string Name;
};

using TTimeMarkerChan = std::vector<TTimeMarker>;

// Marker kinds beyond normal (0): 1 marker loop, 2 marker skip, 3 marker pause, 4 loop,
// 5 start, 6 visual length.
enum : int32_t { kMarkerLoop = 4, kMarkerStart = 5, kMarkerVisualLength = 6 };
extern const char* const MarkerKindNames[7];

// The song's own markers; those before SongStartOffset are pads.
extern TTimeMarkerChan SongMarkers;

void AddMarker(TTimeMarkerChan& list, int32_t position, const std::string& name, int32_t kind);
// Moves the marker at index of a sorted list by delta ticks (not before 0) and slides it to
// its place among the others, which keep their order (it stays before markers of its new
// position when it moved later, after them when it moved earlier). Under the mixer lock,
// which the engine reads the song's markers under: the step swaps only the markers it
// passes and allocates nothing. Answers its new index.
int32_t MoveMarker(TTimeMarkerChan& list, int32_t index, int32_t delta);
// The marker's name, or "Marker #n" ("Pad #n" for a song marker before the song start)
// when it has none; withKind appends " - " and the kind's name for kinds above 0.
std::string GetMarkerName(const TTimeMarkerChan& list, int index, bool withKind);
int32_t GetLastMarkerPos(const TTimeMarkerChan& list);
// The position of the last marker of the kind; fallback when there is none.
int32_t LastMarkerOfKind(const TTimeMarkerChan& list, int32_t kind, int32_t fallback);
// Position of the first "visual length" marker, -1 when none.
int32_t GetVisualLengthMarker(const TTimeMarkerChan& list);
int MarkerCount(const TTimeMarkerChan& list);
void CopyMarkers(const TTimeMarkerChan& source, TTimeMarkerChan& dest);
void ClearMarkers(TTimeMarkerChan& list);
void RefreshMarkerEditors(const TTimeMarkerChan& list);

}  // namespace kw
