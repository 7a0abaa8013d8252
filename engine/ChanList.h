// The song's channels in rack order.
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
  void Clear() { Items.clear(); }

 private:
  std::vector<std::unique_ptr<TPublicChannel>> Items;
};

// The song's channel list; exists for the engine's lifetime.
TChanList& ChanList();

}  // namespace kw
