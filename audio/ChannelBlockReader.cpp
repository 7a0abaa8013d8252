/*
 * Reads a stretch of the sample as interleaved floats, silences the rest of the block and hands
 * out one array per channel, valid until the next Read overwrites it.
 */
#include "audio/ChannelBlockReader.h"

#include <algorithm>

#include "audio/WAVSample.h"

namespace kw {

TChannelBlockReader::TChannelBlockReader(TWAVSample& sample, int32_t blockFrames)
    : Sample(sample), BlockFrames(blockFrames), Interleaved(size_t(blockFrames) * sample.Channels) {
  if (sample.Channels == 2) {
    AllocSplitStereo(Split, blockFrames);
    Channels[0] = Split.Left;
    Channels[1] = Split.Right;
  } else {
    // Mono needs no split: the interleaved buffer already is the channel.
    Channels[0] = Interleaved.data();
  }
}

TChannelBlockReader::~TChannelBlockReader() { FreeSplitStereo(Split); }

float* const* TChannelBlockReader::Read(int32_t first, int32_t count) {
  const int channels = Sample.Channels;
  count = std::clamp(count, 0, BlockFrames);
  if (count > 0) Sample.GetFramesAs(Interleaved.data(), first, first + count - 1, kSampleFloat32, channels);
  // Clears what an earlier, longer read left behind.
  std::fill(Interleaved.begin() + std::ptrdiff_t(count) * channels, Interleaved.end(), 0.0f);
  if (channels == 2) DeinterleaveStereo(Interleaved.data(), Split, BlockFrames);
  return Channels;
}

}  // namespace kw
