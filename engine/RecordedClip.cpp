/*
 * Turns a finished recording into a routed channel. The channel is added first, because the
 * routing event needs its HolderID and the load works on the channel itself. The filter group is
 * set last, once the file is known to have loaded.
 */
#include "engine/RecordedClip.h"

#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/ChannelLoad.h"
#include "engine/FXTrack.h"
#include "engine/PublicChannel.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/SongReset.h"

namespace kw {

TPublicChannel* AddRecordedClipChannel(int32_t track, const std::string& fileName) {
  if (track < 0 || track >= kMixerTrackCount) return nullptr;
  const std::string state = DataSystemFile("RecAudioTrack.tst");
  TPublicChannel* channel = state.empty() ? AddChannel(-1, 0) : AddChannelWithFile(-1, state);
  if (!channel) return nullptr;
  // The first track the recorded one routes to, else the master.
  int32_t target = 0;
  // A track sending to both 3 and 7 gives 3, as the search stops at the lowest index.
  for (int32_t t = 0; t <= kLastInsertTrack; ++t)
    if (FXTracks[track].Sends[t].On) {
      target = t;
      break;
    }
  ProcessEventValue(channel->HolderID() + 8, target, REC_Apply | REC_SetControl);
  channel->SetMixerTrack(target);
  // The channel is already in the list here, so a failed load must delete it again.
  if (!channel->LoadFile(fileName, 3)) {
    DeleteChannel(channel->Index);
    return nullptr;
  }
  const int32_t group = FindOrAddChannelFilterGroup("Audio");
  {
    TMixerLockScope lock;
    channel->SetFilterGroup(group);
  }
  ShowChannelFilterGroup(group);
  return channel;
}

}  // namespace kw
