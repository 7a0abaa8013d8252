/*
 * Adds or reuses the channel for a picked generator: rule 1 appends when no channel is selected,
 * and a null result skips the selection step.
 */
#include "ui/main/PickerChannel.h"

#include "engine/ChanList.h"

namespace kw {

TPublicChannel* CreateChannelForPick(int32_t rule) {
  TPublicChannel* channel = nullptr;
  if (rule <= 0) {
    channel = AddChannel(-1, 1);
  } else if (rule == 1) {
    const int32_t at = GetSelectedChannelNum(1, 0);
    channel = AddChannel(at < 0 ? -1 : at, 1);
  } else {
    channel = GetSelectedChannel(1, 0);
    if (channel) channel->ClearContents();
  }
  if (channel) SelectOnlyChannel(channel->Index);
  return channel;
}

}  // namespace kw
