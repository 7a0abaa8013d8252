// The channel rack's filter groups as the project keeps them: group names kept in ascending
// ordinal order (a channel's group is an index into that order, so every reordering rewrites
// the channels' indexes) and the one current group (-1 = all channels). The channel rack
// shows and edits them.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Replaces the name of a valid group index; otherwise, with find, answers an existing group of
// that name (letter case ignored), else appends the name. The entry then moves to its sorted
// place, the channels following. Returns the entry's final index.
int32_t StoreChannelFilterGroup(int32_t index, const std::string& name, bool find = false);
// A project's stored name at its stored index, kept where it is (the project's channels name
// groups by the stored order).
void LoadChannelFilterGroup(int32_t index, const std::string& name);
// The group whose name equals the name, letter case ignored; -1 when none.
int32_t FindChannelFilterGroup(const std::string& name);
// Exchanges two groups, every channel and the current group following.
void SwapChannelFilterGroups(int32_t a, int32_t b);
// Removes a group: its channels move to group 0, those of later groups down by one. The last
// remaining group is never deleted (false then).
bool DeleteChannelFilterGroup(int32_t index);
// The group's name; "All" for a negative index, empty past the list.
std::string GetChannelFilterGroupName(int32_t index);
// The index of the group of that name (letter case ignored), added in its sorted place when
// there is none.
int32_t FindOrAddChannelFilterGroup(const std::string& name);
int32_t ChannelFilterGroupCount();
// The current group (-1 all; an index past the list shows all as well).
void SelectChannelFilterGroup(int32_t index);
void ClearChannelFilterGroups();
// The current group: the same variable as engine/ChanList's ShownFilterGroup.
extern int32_t& SelectedFilterGroup;

}  // namespace kw
