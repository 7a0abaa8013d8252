// The curve editor's whole-curve tools offered on a channel's articulator: the items of the
// curve options menu's tools group, run on the channel's current curve in a hidden editor
// frame with the channel's own undo step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class TPublicChannel;

struct TArticulatorToolItem {
  std::string Caption;
  int32_t Index = -1;  // the item's index in the curve options menu
};

// The tools group of the curve options menu, in its order.
std::vector<TArticulatorToolItem> ArticulatorToolItems();
// Runs the curve options menu's item on the channel's articulator curve (its LFO when that is
// switched on, else its envelope) after an undo step "automation " + the caption without "&"
// in lower case. False without a channel, an articulator or such an item.
bool RunArticulatorTool(TPublicChannel* channel, int32_t index);

}  // namespace kw
