#include "engine/PublicChannel.h"

namespace kw {

TPublicChannel::TPublicChannel() : Sample(std::make_unique<TChanWAVSample>()) {
  Tracking[0].Middle = 100;
  Tracking[1].Middle = 60;
}

}  // namespace kw
