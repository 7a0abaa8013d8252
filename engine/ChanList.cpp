#include "engine/ChanList.h"

namespace kw {

TPublicChannel* TChanList::Add(std::unique_ptr<TPublicChannel> channel) {
  channel->Index = Count();
  Items.push_back(std::move(channel));
  return Items.back().get();
}

TChanList& ChanList() {
  static TChanList list;
  return list;
}

}  // namespace kw
