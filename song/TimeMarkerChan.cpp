/*
 * Adds, moves, copies and names the entries of marker lists, which are plain vectors. AddMarker
 * appends and sorts nothing, while MoveMarker slides one entry past its neighbours and so needs a
 * list already ordered by position. The lookups go by list order, so "last" means the end of the
 * list, not the largest tick.
 */
#include "song/TimeMarkerChan.h"

#include <algorithm>
#include <utility>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "song/SongClock.h"

namespace kw {

const char* const MarkerKindNames[7] = {"normal",      "marker loop", "marker skip", "marker pause",
                                        "loop",        "start",       "visual length"};

TTimeMarkerChan SongMarkers;

void AddMarker(TTimeMarkerChan& list, int32_t position, const std::string& name, int32_t kind) {
  list.push_back({position, kind, name});
}

int32_t LastMarkerOfKind(const TTimeMarkerChan& list, int32_t kind, int32_t fallback) {
  int32_t pos = fallback;
  for (const TTimeMarker& m : list)
    if (m.Kind == kind) pos = m.Pos;
  return pos;
}

int32_t MoveMarker(TTimeMarkerChan& list, int32_t index, int32_t delta) {
  if (index < 0 || index >= static_cast<int32_t>(list.size())) return index;
  TMixerLockScope lock;
  auto i = static_cast<size_t>(index);
  list[i].Pos = static_cast<int32_t>(std::max<int64_t>(0, int64_t(list[i].Pos) + delta));
  // Both loops stop at an equal neighbour, and at most one of them moves anything. With positions
  // 0, 96 and 192, moving index 0 by 100 swaps it past 96 and answers 1; moving it by 96 leaves it
  // at index 0.
  for (; i + 1 < list.size() && list[i + 1].Pos < list[i].Pos; ++i) std::swap(list[i], list[i + 1]);
  for (; i > 0 && list[i - 1].Pos > list[i].Pos; --i) std::swap(list[i], list[i - 1]);
  return static_cast<int32_t>(i);
}

std::string GetMarkerName(const TTimeMarkerChan& list, int index, bool withKind) {
  if (index < 0 || index >= static_cast<int>(list.size())) return std::string();
  const TTimeMarker& m = list[static_cast<size_t>(index)];
  std::string name;
  // A name of one space shows as blank, while an empty one gets a number counted from 1.
  if (m.Name == " ") {
    name.clear();
  } else if (m.Name.empty()) {
    // The song's list is recognised by its address, so a copy of it gets no "Pad" names.
    bool pad = &list == &SongMarkers && m.Pos < SongStartOffset;
    name = (pad ? "Pad #" : "Marker #") + std::to_string(index + 1);
  } else {
    name = m.Name;
  }
  if (withKind && m.Kind > 0 && m.Kind < 7) name = JoinDash(name, MarkerKindNames[m.Kind]);
  return name;
}

int32_t GetLastMarkerPos(const TTimeMarkerChan& list) { return list.empty() ? 0 : list.back().Pos; }

int32_t GetVisualLengthMarker(const TTimeMarkerChan& list) {
  for (const TTimeMarker& m : list)
    if (m.Kind == kMarkerVisualLength) return m.Pos;
  return -1;
}

int MarkerCount(const TTimeMarkerChan& list) { return static_cast<int>(list.size()); }

void CopyMarkers(const TTimeMarkerChan& source, TTimeMarkerChan& dest) {
  if (&source != &dest) dest = source;
}

void ClearMarkers(TTimeMarkerChan& list) { list.clear(); }

void RefreshMarkerEditors(const TTimeMarkerChan&) { RequestGUIUpdate(TRefresh::EventEditors); }

}  // namespace kw
