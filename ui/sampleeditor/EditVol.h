// The four amp envelopes an editor frame keeps over its sample: panning, volume, stereo
// separation and the scratch / mix envelope. They are mapping curves over the sample's
// length, reset to their neutral level; the frame saves them in its undo steps and draws the
// ones not at rest as ghosts over the audio, and mixes the first three into the audio before
// any other audio command changes it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/MMap.h"

namespace kw {

class TWAVSample;

// Masks select maps by bit (bit i = map i).
constexpr uint32_t kAmpMixdownMaps = 7, kAmpScratchMap = 8, kAmpAllMaps = 15;
constexpr int32_t kAmpEnvelopeCount = 4;

class TEditVol {
 public:
  // Makes the four maps (panning and separation centred) reset to the length, unless they exist.
  void Bind(double length);
  void Clear() { Maps.clear(); }
  bool IsBound() const { return !Maps.empty(); }
  // Every map of the mask gets the length as its range and goes back to its neutral level.
  void Reset(uint32_t mask, double length);
  // 2 without maps; 0 when a map of the mask is not at its default (there is something to
  // apply); else 1 when one of them has other than two points, else 2.
  int32_t AllDefault(uint32_t mask) const;
  // Mixes the panning, volume and separation maps into the sample frame by frame (32-bit float;
  // a mono sample becomes stereo when the panning map moved). Nothing when the three are at rest.
  void ApplyTo(TWAVSample& sample) const;
  // The map's own colour (ARGB), as its selector cell and ghost show it.
  static uint32_t MapColour(int32_t i);
  TVolMap* Map(int32_t i) const { return i >= 0 && i < int32_t(Maps.size()) ? Maps[size_t(i)].get() : nullptr; }

  std::vector<std::unique_ptr<TVolMap>> Maps;
};

}  // namespace kw
