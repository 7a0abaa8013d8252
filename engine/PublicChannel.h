// A channel of the song as the rest of the program sees it.
#pragma once

#include "engine/DSPPlugin.h"

namespace kw {

class TPublicChannel : public TDSPPlugin {
 public:
  int32_t HolderID() const { return Index << 16; }
  int32_t Index = 0;
};

}  // namespace kw
