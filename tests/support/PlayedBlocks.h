// What the null device played, block by block, as its tap saw it: when it took each block from
// the stream buffer and the frame of the first sound in it (-1 for silence). Header-only: the
// engine's and the main window's tests share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/AudioStream.h"

namespace kw::test {

class TPlayedBlocks {
 public:
  struct TBlock {
    int64_t Taken;  // the monotonic clock's nanoseconds
    int32_t FirstSound;
  };
  // Taps every null device from now on; set while none plays.
  void Attach() { SetNullStreamTap(&Tap, this); }
  static void Detach() { SetNullStreamTap(nullptr, nullptr); }

  std::vector<TBlock> Take() {
    std::lock_guard<std::mutex> lock(Lock);
    return std::exchange(Blocks, {});
  }
  bool Sounded() {
    std::lock_guard<std::mutex> lock(Lock);
    return std::any_of(Blocks.begin(), Blocks.end(), [](const TBlock& b) { return b.FirstSound >= 0; });
  }
  // The device took a block at or after the time: its clock runs.
  bool TakenSince(int64_t nanos) {
    std::lock_guard<std::mutex> lock(Lock);
    return std::any_of(Blocks.begin(), Blocks.end(), [nanos](const TBlock& b) { return b.Taken >= nanos; });
  }
  // Of the blocks taken at or after the time, the place (1 = the first) of the first that
  // sounded; 0 when none did.
  static int32_t FirstSoundingBlock(const std::vector<TBlock>& blocks, int64_t nanos) {
    int32_t n = 0;
    for (const TBlock& b : blocks) {
      if (b.Taken < nanos) continue;
      ++n;
      if (b.FirstSound >= 0) return n;
    }
    return 0;
  }

 private:
  // 16-bit stereo frames: any bit set is sound.
  static void Tap(const uint8_t* data, int32_t bytes, int64_t nanos, void* context) {
    auto* self = static_cast<TPlayedBlocks*>(context);
    const uint8_t* sound = std::find_if(data, data + bytes, [](uint8_t b) { return b != 0; });
    std::lock_guard<std::mutex> lock(self->Lock);
    self->Blocks.push_back({nanos, sound == data + bytes ? -1 : static_cast<int32_t>((sound - data) / 4)});
  }

  std::mutex Lock;
  std::vector<TBlock> Blocks;
};

}  // namespace kw::test
