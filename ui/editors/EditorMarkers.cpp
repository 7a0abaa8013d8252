/*
 * Edits a list of time markers through their indices and looks them up by position, name or kind,
 * while Selected is carried along so that it keeps naming the same marker. Adding appends and
 * deleting fills the gap with the last marker, so either can break the position order; Sort has to
 * run before IndexAt or Length is relied on. FindNearestPatternPlacement stands apart from the
 * list and searches the playlist's items instead.
 */
#include "ui/editors/EditorMarkers.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "song/PLRecChannel.h"

namespace kw {

bool TEditorMarkers::Sort() {
  if (!List) return false;
  TMixerLockScope lock;
  bool moved = false;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 1; i < List->size(); ++i) {
      // Only a strictly later position swaps; swapping equal ones as well would keep the loop
      // going forever.
      if ((*List)[i - 1].Pos <= (*List)[i].Pos) continue;
      std::swap((*List)[i - 1], (*List)[i]);
      if (Selected == int32_t(i)) Selected = int32_t(i - 1);
      else if (Selected == int32_t(i - 1)) Selected = int32_t(i);
      swapped = moved = true;
    }
  }
  return moved;
}

int32_t TEditorMarkers::Move(int32_t index, int32_t delta) {
  if (!List || index < 0 || index >= Count()) return index;
  const int32_t to = MoveMarker(*List, index, delta);
  // The markers passed shift by one toward the moved marker's old place.
  if (Selected == index) Selected = to;
  else if (to > index && Selected > index && Selected <= to) --Selected;
  else if (to < index && Selected >= to && Selected < index) ++Selected;
  return to;
}

int32_t TEditorMarkers::IndexAt(int32_t tick) const {
  int32_t found = -1;
  for (int32_t i = 0; i < Count(); ++i)
    if (At(i).Pos <= tick) found = i;
  return found;
}

int32_t TEditorMarkers::IndexExactlyAt(int32_t pos) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (At(i).Pos == pos) return i;
  return -1;
}

int32_t TEditorMarkers::Length(int32_t index) const {
  if (index < 0 || index >= Count()) return 0;
  // Markers at 0, 384 and 960 have the lengths 384, 576 and 0.
  const int32_t next = index + 1 < Count() ? At(index + 1).Pos : At(Count() - 1).Pos;
  return next - At(index).Pos;
}

std::string TEditorMarkers::UniqueName(const std::string& name) const {
  auto taken = [this](const std::string& candidate) {
    for (int32_t i = 0; i < Count(); ++i)
      if (At(i).Name == candidate) return true;
    return false;
  };
  std::string candidate = name;
  // With "Verse" and "Verse #2" in the list, "Verse" becomes "Verse #3".
  for (int32_t i = 2; taken(candidate); ++i) candidate = name + " #" + std::to_string(i);
  return candidate;
}

void TEditorMarkers::Add(int32_t pos, const std::string& name, int32_t kind) {
  if (!List) return;
  TMixerLockScope lock;
  AddMarker(*List, pos, name, kind);
}

void TEditorMarkers::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  TMixerLockScope lock;
  (*List)[static_cast<size_t>(index)] = List->back();
  List->pop_back();
  // After pop_back, Count() equals the old last index. Deleting 1 of 5 markers moves marker 4 to
  // index 1, so a Selected of 4 becomes 1.
  if (Selected == index) Selected = -1;
  else if (Selected == Count()) Selected = index;
}

int32_t TEditorMarkers::AddEvery(std::string name, int32_t start, int32_t step, int32_t end) {
  if (!List || step < 1) return 0;
  name = TrimSpacesAndTabs(name);
  if (!name.empty()) name += " ";
  int32_t added = 0, n = 1;
  // The 64-bit position cannot overflow when a step passes the int32_t range. From 0 to 300 by 96
  // with a marker at 96, the new ones are #1 at 0, #3 at 192 and #4 at 288.
  for (int64_t pos = start; pos < end; pos += step, ++n) {
    if (IndexExactlyAt(int32_t(pos)) >= 0) continue;
    Add(int32_t(pos), name.empty() ? std::string() : name + "#" + std::to_string(n), 0);
    ++added;
  }
  return added;
}

int32_t TEditorMarkers::TakeOfKind(bool del, int32_t kind) {
  const int32_t pos = LastOfKind(kind, -1);
  if (pos < 0) return pos;
  TMixerLockScope lock;
  // Going down matters: Delete puts the last marker, already examined, at i. Going up would step
  // over it unchecked.
  for (int32_t i = Count(); i-- > 0;) {
    if (At(i).Kind != kind) continue;
    if (del) Delete(i);
    else (*List)[static_cast<size_t>(i)].Kind = 0;
  }
  Sort();
  return pos;
}

int32_t TEditorMarkers::LastOfKind(int32_t kind, int32_t fallback) const {
  return List ? LastMarkerOfKind(*List, kind, fallback) : fallback;
}

std::string TEditorMarkers::Text(int32_t index, bool withKind) const {
  return List ? GetMarkerName(*List, index, withKind) : std::string();
}

int32_t FindNearestPatternPlacement(const TPLRecChannel* playlist, int32_t pattern, int32_t tick) {
  if (!playlist) return 0x7FFFFFFF;
  int64_t best = INT64_MAX;
  int32_t result = 0x7FFFFFFF;
  for (int32_t i = 0; i < playlist->Count; ++i) {
    const TPLEvent* item = playlist->Item(i);
    const uint32_t ref = item->Reference();
    bool places;
    // An old-style item holds its pattern in the key, counted down from 999: key 996 is pattern 3.
    if (IsPatternItemRef(ref)) places = RefPattern(ref) == pattern;
    else places = ref == kPatternBlockRef && 999 - GetNoteKey(item) == pattern;
    if (!places) continue;
    // Both ends are inclusive, and a length below 1 counts as one tick. An item at 384 of length
    // 192 ends at 575, so tick 600 is 25 away.
    const int64_t start = item->Pos, last = int64_t(item->Pos) + std::max(item->Length, 1) - 1;
    const int64_t distance = tick < start ? start - tick : tick > last ? tick - last : 0;
    if (distance >= best) continue;
    best = distance;
    // A pattern clip that starts inside its pattern places the pattern's tick 0 earlier.
    const int32_t sourceStart = IsPatternItemRef(ref) ? std::max(item->StartOffset, 0) : 0;
    // The distance was measured to the clip itself, but a clip at 768 with a StartOffset of 96
    // answers 672.
    result = item->Pos - sourceStart;
  }
  return result;
}

}  // namespace kw
