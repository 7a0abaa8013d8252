// The channel rack's filter groups as the project keeps them: a name per group index and the
// group selected (-1 = all channels). The channel rack shows and edits them.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

void StoreChannelFilterGroup(int32_t index, const std::string& name);
std::string GetChannelFilterGroupName(int32_t index);
// The index of the first group of that name, the group added at the end when there is none.
int32_t FindOrAddChannelFilterGroup(const std::string& name);
int32_t ChannelFilterGroupCount();
void SelectChannelFilterGroup(int32_t index);
void ClearChannelFilterGroups();
extern int32_t SelectedFilterGroup;

}  // namespace kw
