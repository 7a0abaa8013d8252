/*
 * Keeps the group names in one vector and treats a name's position there as the group number that
 * channels and the current selection store. Swaps and deletions therefore rewrite those numbers
 * through RemapChannelGroups in the same call. Storing a name renames or appends an entry, then
 * swaps it past its neighbours until it is in order. Loading writes by index without sorting, so
 * numbers stored along with the names keep their meaning.
 */
#include "song/FilterGroups.h"

#include <utility>
#include <vector>

#include "core/AllTools.h"
#include "engine/ChanList.h"

namespace kw {

namespace {
std::vector<std::string> FilterGroups;

bool ValidGroup(int32_t index) { return index >= 0 && static_cast<size_t>(index) < FilterGroups.size(); }

// Every channel whose group index old maps to a new index (identity outside the map).
template <typename TMap>
void RemapChannelGroups(TMap map) {
  TChanList& list = ChanList();
  for (int32_t i = 0; i < list.Count(); ++i) {
    TPublicChannel* c = list.GetChannel(i);
    if (c) c->FilterGroup = map(c->FilterGroup);
  }
  // A negative selection is no position in the list, so it is kept out of the map.
  SelectedFilterGroup = SelectedFilterGroup < 0 ? SelectedFilterGroup : map(SelectedFilterGroup);
}

// Moves entry n down while it sorts before its neighbour, then up while after; the result is
// its new index.
int32_t SortIntoPlace(int32_t n) {
  const int32_t count = ChannelFilterGroupCount();
  // With "Bass" and "Drums" stored, an appended "Audio" starts at 2 and swaps down to 0, while
  // channels of groups 0 and 1 move to 1 and 2. Equal names do not swap, which also ends the loop
  // on duplicates.
  while (n > 0 && FilterGroups[size_t(n)] < FilterGroups[size_t(n - 1)]) {
    SwapChannelFilterGroups(n, n - 1);
    --n;
  }
  while (n < count - 1 && FilterGroups[size_t(n)] > FilterGroups[size_t(n + 1)]) {
    SwapChannelFilterGroups(n, n + 1);
    ++n;
  }
  return n;
}
}  // namespace

// One current group: the group the channel rack shows is the group selected.
int32_t& SelectedFilterGroup = ShownFilterGroup;

int32_t StoreChannelFilterGroup(int32_t index, const std::string& name, bool find) {
  if (ValidGroup(index)) {
    FilterGroups[size_t(index)] = name;
    return SortIntoPlace(index);
  }
  if (find) {
    const int32_t found = FindChannelFilterGroup(name);
    if (found >= 0) return found;
  }
  // The list holds at most 4096 names; one more is refused with -1, so callers must expect a
  // negative result.
  if (FilterGroups.size() > 4095) return -1;
  FilterGroups.push_back(name);
  return SortIntoPlace(ChannelFilterGroupCount() - 1);
}

void LoadChannelFilterGroup(int32_t index, const std::string& name) {
  if (index < 0 || index > 4095) return;
  // Indexes may arrive in any order: storing index 3 in an empty list leaves 0 to 2 as empty names
  // until they are loaded.
  if (static_cast<size_t>(index) >= FilterGroups.size()) FilterGroups.resize(static_cast<size_t>(index) + 1);
  FilterGroups[static_cast<size_t>(index)] = name;
}

int32_t FindChannelFilterGroup(const std::string& name) {
  const std::string wanted = UpperCaseAscii(name);
  for (size_t i = 0; i < FilterGroups.size(); ++i)
    if (UpperCaseAscii(FilterGroups[i]) == wanted) return static_cast<int32_t>(i);
  return -1;
}

void SwapChannelFilterGroups(int32_t a, int32_t b) {
  if (!ValidGroup(a) || !ValidGroup(b) || a == b) return;
  std::swap(FilterGroups[size_t(a)], FilterGroups[size_t(b)]);
  // Both directions are handled in one pass; two passes would send the channels just moved from a
  // to b back to a.
  RemapChannelGroups([a, b](int32_t g) { return g == a ? b : g == b ? a : g; });
}

bool DeleteChannelFilterGroup(int32_t index) {
  if (!ValidGroup(index) || FilterGroups.size() <= 1) return false;
  FilterGroups.erase(FilterGroups.begin() + index);
  // Deleting group 1 of 0 to 3 turns 1 into 0, 2 into 1 and 3 into 2; the selection follows the
  // same map.
  RemapChannelGroups([index](int32_t g) { return g == index ? 0 : g > index ? g - 1 : g; });
  return true;
}

std::string GetChannelFilterGroupName(int32_t index) {
  if (index < 0) return "All";
  return ValidGroup(index) ? FilterGroups[static_cast<size_t>(index)] : std::string();
}

int32_t FindOrAddChannelFilterGroup(const std::string& name) { return StoreChannelFilterGroup(-1, name, true); }

int32_t ChannelFilterGroupCount() { return static_cast<int32_t>(FilterGroups.size()); }
void SelectChannelFilterGroup(int32_t index) { SelectedFilterGroup = index; }
void ClearChannelFilterGroups() {
  FilterGroups.clear();
  SelectedFilterGroup = -1;
}

}  // namespace kw
