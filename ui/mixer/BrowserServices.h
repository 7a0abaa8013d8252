// Services of the browser and the channel rack that the song model calls. Their own work
// fills them in; until then each does nothing.
#pragma once

namespace kw {

// Updates, inserts or removes a pattern's entry in the project branch of the browser.
void RefreshBrowserPattern(int pattern);
// Rebuilds the browser's project branch now when it is open.
void RefreshProjectBranch();
// Recomputes and repaints the channel rack's layout.
void ChannelRackRefresh();
// The range of patterns selected in the browser; false when none is.
bool GetSelectedPatternRange(int& first, int& last);

}  // namespace kw
