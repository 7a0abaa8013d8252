// The mixer tracks: 0 master, 1-103 inserts, 104 the current track. Only what the host
// connection uses is here so far: host inputs and the master output buffer.
#pragma once

#include <cstdint>
#include <vector>

namespace kw {

constexpr int kMixerTrackCount = 105;

struct TFXTrack {
  int32_t HostInput = -1;          // -1 none, else 2 x the host port
  const float* InputLeft = nullptr;   // or the interleaved buffer
  const float* InputRight = nullptr;  // null when interleaved
  std::vector<float> Buffer;       // the track's stereo output, interleaved
};

extern TFXTrack FXTracks[kMixerTrackCount];

}  // namespace kw
