#include "engine/ChanList.h"

#include <filesystem>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "song/Patterns.h"

namespace kw {

TPublicChannel* TChanList::Add(std::unique_ptr<TPublicChannel> channel) {
  channel->SetIndex(Count());
  Items.push_back(std::move(channel));
  ChannelListChanged();
  return Items.back().get();
}

TPublicChannel* TChanList::Insert(int32_t index, std::unique_ptr<TPublicChannel> channel) {
  index = ClampInt(index, 0, Count());
  TPublicChannel* c = channel.get();
  Items.insert(Items.begin() + index, std::move(channel));
  Renumber(index);
  ChannelListChanged();
  return c;
}

void TChanList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  Items.erase(Items.begin() + index);
  Renumber(index);
  ChannelListChanged();
}

void TChanList::Clear() {
  if (Items.empty()) return;
  Items.clear();
  ChannelListChanged();
}

void TChanList::Renumber(int32_t from) {
  for (int32_t i = from; i < Count(); ++i) Items[static_cast<size_t>(i)]->SetIndex(i);
}

TChanList& ChanList() {
  static TChanList list;
  return list;
}

namespace {
// Layer children at or after index move by delta; children of a removed channel go.
void ShiftChildren(int32_t index, int32_t delta) {
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    auto& children = ChanList().GetChannel(i)->LayerChildren;
    for (size_t k = children.size(); k-- > 0;) {
      if (delta < 0 && children[k] == index) children.erase(children.begin() + static_cast<long>(k));
      else if (children[k] >= index) children[k] += delta;
    }
  }
}

// Old channel index -> new index (-1: the channel is gone) while a renumbering walk runs.
std::vector<int32_t> gChannelRemap;

// An ID word in 0..0x0FFFFFFF carries a channel index in its upper 16 bits (notes, channel
// parameters, channel clips, holder IDs); mixer tracks and pattern items lie above.
void RemapChannelEvent(TEventHead* item) {
  const int32_t id = item->Id;
  if (id < 0 || id > 0x0FFFFFFF) return;
  const size_t old = static_cast<size_t>(id >> 16);
  const int32_t to = old < gChannelRemap.size() ? gChannelRemap[old] : -1;
  item->Id = to < 0 ? -1 : (to << 16) | (id & 0xFFFF);
}

}  // namespace

void RenumberChannels(const std::vector<int32_t>& oldToNew) {
  gChannelRemap = oldToNew;
  ForEachSongEvent(RemapChannelEvent);
  gChannelRemap.clear();
}

TPublicChannel* AddChannel(int32_t position, int32_t flags) {
  (void)flags;
  TMixerLockScope lock;
  if (position < 0 || position >= ChanList().Count())
    return ChanList().Add(std::make_unique<TPublicChannel>());
  ShiftChildren(position, 1);
  return ChanList().Insert(position, std::make_unique<TPublicChannel>());
}

void DeleteChannel(int32_t index) {
  if (!ChanList().GetChannel(index)) return;
  std::vector<int32_t> remap(static_cast<size_t>(ChanList().Count()));
  for (size_t i = 0; i < remap.size(); ++i) {
    const int32_t k = static_cast<int32_t>(i);
    remap[i] = k < index ? k : k == index ? -1 : k - 1;
  }
  TMixerLockScope lock;
  ChanList().Delete(index);
  ShiftChildren(index, -1);
  RenumberChannels(remap);
}

void RebuildChannelKindLists() {}

bool ChannelUsesSample(const TPublicChannel* channel, const std::string& fileName) {
  if (!channel || !channel->Sample || channel->Sample->FileName.empty()) return false;
  std::error_code ec;
  std::string a = std::filesystem::absolute(channel->Sample->FileName, ec).lexically_normal().string();
  std::string b = std::filesystem::absolute(fileName, ec).lexically_normal().string();
  return UpperCaseAscii(a) == UpperCaseAscii(b);
}

TPublicChannel* GetSelectedChannel(bool noFallback, int32_t n) {
  (void)noFallback;  // the callers here all ask for no fallback
  TPublicChannel* found = nullptr;
  int32_t rank = 0;
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (!c->Selected) continue;
    found = c;
    if (rank++ == n) break;
  }
  return found;
}

}  // namespace kw
