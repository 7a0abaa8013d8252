// Services of the browser and the channel rack that the song model calls. Their own work
// fills them in; until then each does nothing.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Updates, inserts or removes a pattern's entry in the project branch of the browser.
void RefreshBrowserPattern(int pattern);
// Rebuilds the browser's project branch now when it is open.
void RefreshProjectBranch();
// Recomputes and repaints the channel rack's layout.
void ChannelRackRefresh();
// The range of patterns selected in the browser; false when none is.
bool GetSelectedPatternRange(int& first, int& last);

// Rebuilds the browser's undo history branch when the project branch is open.
void RefreshBrowserHistory();
// The channel rack's filter groups: the name of a group index, storing one, selecting one
// (-1 = all channels) and the count.
void StoreChannelFilterGroup(int32_t index, const std::string& name);
std::string GetChannelFilterGroupName(int32_t index);
int32_t ChannelFilterGroupCount();
void SelectChannelFilterGroup(int32_t index);
void ClearChannelFilterGroups();
extern int32_t SelectedFilterGroup;
}  // namespace kw
