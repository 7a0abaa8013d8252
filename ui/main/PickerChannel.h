// The channel a generator picked from the picker goes into, by the rule the picker's target
// gives (target + 10): 0 a new channel at the end of the list, 1 a new channel at the selected
// channel's place, above 1 the first selected channel, emptied first.
#pragma once

#include <cstdint>

namespace kw {

class TPublicChannel;

// The channel, which becomes the only selected one; null when the list is full or (rule above
// 1) no channel is selected.
TPublicChannel* CreateChannelForPick(int32_t rule);

}  // namespace kw
