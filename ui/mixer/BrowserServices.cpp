/*
 * Empty browser services; the range query returns false, leaving both outputs unchanged.
 */
#include "ui/mixer/BrowserServices.h"

namespace kw {

void RefreshBrowserPattern(int) {}
void RefreshProjectBranch() {}
void ChannelRackRefresh() {}
bool GetSelectedPatternRange(int&, int&) { return false; }

}  // namespace kw
