// A sample's frames block by block as 32-bit float arrays, one per channel: the form the
// outside analysers of the time-stretching library are fed. Frames past the sample's end read
// as silence.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/MixRoutines.h"

namespace kw {

class TWAVSample;

class TChannelBlockReader {
 public:
  TChannelBlockReader(TWAVSample& sample, int32_t blockFrames);
  ~TChannelBlockReader();
  TChannelBlockReader(const TChannelBlockReader&) = delete;
  TChannelBlockReader& operator=(const TChannelBlockReader&) = delete;

  // Frames first .. first + count - 1 (count up to the block size) into the channel arrays;
  // the rest of the block is silent. Returns the arrays.
  float* const* Read(int32_t first, int32_t count);

 private:
  TWAVSample& Sample;
  int32_t BlockFrames;
  std::vector<float> Interleaved;
  TSplitStereo Split;
  float* Channels[2] = {};
};

}  // namespace kw
