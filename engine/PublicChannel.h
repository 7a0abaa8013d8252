// A channel of the song's channel list: its index (and so its HolderID), its filter group,
// its step grid and the marks the song model keeps on it.
#pragma once

#include <memory>

#include "engine/Channel.h"

namespace kw {

class TSSGrid;

class TPublicChannel : public TChannel {
 public:
  TPublicChannel();
  ~TPublicChannel() override;

  void SetIndex(int32_t index) {
    Index = index;
    HolderID = index << 16;
  }
  void SetName(const std::string& name) override { UserName = name; }
  TSSGrid* Grid() const { return StepGrid.get(); }

  int32_t Index = 0;
  int32_t FilterGroup = 0;
  uint8_t RecordingMark = 0;  // live notes were recorded for the channel
  std::unique_ptr<TSSGrid> StepGrid;
};

}  // namespace kw
