// Cutting a playlist audio clip into pieces: by the sample's regions or detected onsets, by
// beats or bars, shuffled or stuttered beats, or trimmed to a time range. The pieces take the
// clip's place, selected, each playing its own part of the sample.
#pragma once

#include <cstdint>

namespace kw {

class TPLRecChannel;

// The ways of cutting (the clip menu's item tags).
enum : int32_t {
  cmRegions = 1,
  cmDullSlices = 20,
  cmMediumSlices = 21,
  cmSharpSlices = 22,
  cmBeats = 100,
  cmBars = 101,
  cmBeatShuffle = 200,
  cmStutter1 = 300,
  cmStutter2 = 301,
  cmStutter3 = 302,
  cmTrim = 400,
};

struct TChopOptions {
  bool ZeroCrossings = false;  // piece edges moved to the sample's nearest zero crossings
  int32_t SelStart = 0;        // the time range a trim keeps (ticks); End <= Start: none
  int32_t SelEnd = 0;
};

// Cuts the audio clip at index of the container; every other item is deselected. Returns the
// number of pieces placed; 0 leaves the clip as it was (an empty sample, nothing to cut).
// The container may be one the song plays: the cut (and any onset analysis) is made on a
// copy without the song lock, which is held only while the result takes the items' place.
// The caller holds no song lock.
int32_t ChopClipItem(TPLRecChannel& container, int32_t index, int32_t mode, const TChopOptions& options);

}  // namespace kw
