// The song's channels in rack order. Every change of the list is told to the host
// (ChannelListChanged, core/HostGlobals).
#pragma once

#include <memory>
#include <vector>

#include "engine/PublicChannel.h"

namespace kw {

class TChanList {
 public:
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // The channel at an index below Count, else null.
  TPublicChannel* GetChannel(int32_t index) const {
    return index >= 0 && index < Count() ? Items[static_cast<size_t>(index)].get() : nullptr;
  }
  // Appends a channel and gives it its index.
  TPublicChannel* Add(std::unique_ptr<TPublicChannel> channel);
  // Puts a channel at index (held to 0..Count) and renumbers the channels after it.
  TPublicChannel* Insert(int32_t index, std::unique_ptr<TPublicChannel> channel);
  // Frees the channel at index and renumbers the channels after it.
  void Delete(int32_t index);
  void Clear();

  // The channel the browser previews files through, outside the list; null until the
  // browser's preview makes it.
  TPublicChannel* PreviewChannel = nullptr;

 private:
  void Renumber(int32_t from);
  std::vector<std::unique_ptr<TPublicChannel>> Items;
};

// The song's channel list; exists for the engine's lifetime.
TChanList& ChanList();

// A new channel at the end of the list (position -1) or at a position; the channel indexes
// of the layer children after it follow.
TPublicChannel* AddChannel(int32_t position, int32_t flags);
// Frees the channel at index under the mixer lock; layer children after it follow, and so
// does every channel reference of the song (events, notes, clips, links, undo steps): those
// of the removed channel are removed.
void DeleteChannel(int32_t index);
// Every channel reference of the song follows a new channel order: oldToNew[i] is the new
// index of the channel that was at i, -1 when it is gone.
void RenumberChannels(const std::vector<int32_t>& oldToNew);
// Rebuilds the per-kind channel lists the engine keeps.
void RebuildChannelKindLists();
// The selected channel whose rank among the selected ones is n (0-based); the last selected
// one when fewer are selected; null when none is selected (noFallback: no other choice).
TPublicChannel* GetSelectedChannel(bool noFallback, int32_t n);
// True when the channel's sample file is the file (full paths, letter case ignored).
bool ChannelUsesSample(const TPublicChannel* channel, const std::string& fileName);

}  // namespace kw
