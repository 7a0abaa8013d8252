// Peak levels of a sample for waveform displays: the minimum and maximum of every block of
// frames, in a scale where 16384 is full scale.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace kw {

// Channel selectors: 0 left, 1 right, or both together.
constexpr uint8_t kPeakBothChannels = 0x80;

struct TWAVMipMap {
  std::vector<int16_t> Minima;  // one per block
  std::vector<int16_t> Maxima;
  int32_t BlockSize = 0;        // frames per block
  uint8_t Selector = 0;
  int32_t BlockCount = 0;
  int32_t SampleLength = 0;     // the length the level was computed for
};

// A deque, so that a level handed out stays where it is while other levels are added.
using TWAVMipMaps = std::deque<TWAVMipMap>;

// A peak pair packed in one integer: maximum in the upper 16 bits, minimum in the lower.
inline int32_t PackPeakPair(int16_t minimum, int16_t maximum) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(maximum)) << 16) |
                              static_cast<uint16_t>(minimum));
}
inline int16_t PeakPairMin(int32_t pair) { return static_cast<int16_t>(pair & 0xFFFF); }
inline int16_t PeakPairMax(int32_t pair) { return static_cast<int16_t>(static_cast<uint32_t>(pair) >> 16); }
// The accumulator takes the larger maximum and the smaller minimum of the two.
void MergePeakPair(int32_t& accumulator, int32_t pair);
// An accumulator that any merge replaces.
constexpr int32_t kEmptyPeakPair = static_cast<int32_t>(0x80007FFFu);

}  // namespace kw
