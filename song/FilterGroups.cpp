#include "song/FilterGroups.h"

#include <vector>

namespace kw {

namespace {
std::vector<std::string> FilterGroups;
}

int32_t SelectedFilterGroup = -1;

void StoreChannelFilterGroup(int32_t index, const std::string& name) {
  if (index < 0 || index > 4095) return;
  if (static_cast<size_t>(index) >= FilterGroups.size()) FilterGroups.resize(static_cast<size_t>(index) + 1);
  FilterGroups[static_cast<size_t>(index)] = name;
}

std::string GetChannelFilterGroupName(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < FilterGroups.size() ? FilterGroups[static_cast<size_t>(index)]
                                                                        : std::string();
}

int32_t FindOrAddChannelFilterGroup(const std::string& name) {
  for (size_t i = 0; i < FilterGroups.size(); ++i)
    if (FilterGroups[i] == name) return static_cast<int32_t>(i);
  FilterGroups.push_back(name);
  return static_cast<int32_t>(FilterGroups.size()) - 1;
}

int32_t ChannelFilterGroupCount() { return static_cast<int32_t>(FilterGroups.size()); }
void SelectChannelFilterGroup(int32_t index) { SelectedFilterGroup = index; }
void ClearChannelFilterGroups() {
  FilterGroups.clear();
  SelectedFilterGroup = -1;
}

}  // namespace kw
