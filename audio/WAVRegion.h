// A region of a sample: a loop, a marker (no end of its own), a named region or a slice.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace kw {

constexpr int32_t kRegionNoEnd = INT32_MAX;  // the end of a marker

struct TWAVRegion {
  int32_t RegionStart = -1;          // first frame; below 0 = no region
  int32_t RegionEnd = kRegionNoEnd;  // last frame; kRegionNoEnd = a marker
  std::string RegionName;            // "labl" text in WAV files
  std::string RegionInfo;            // "note" text in WAV files
  double RegionValue = -1.0;         // kept for the region's users
  int32_t TriggerNote = -1;          // below 0: the slice's automatic note
  uint8_t RegionType = 2;            // index into `RegionTypeIds`
  int32_t CueId = INT32_MAX;         // cue point id while a WAV file is read or written
  int32_t RegionAux = INT32_MAX;     // kept for the region's users
};

using TWAVRegions = std::vector<TWAVRegion>;

// Region types; a type set is a byte in which bit t selects type t.
enum : uint8_t {
  kRegionLoop = 0,
  kRegionRgn = 1,
  kRegionBeat = 2,
  kRegionDownbeat = 3,
  kRegionTrack = 4,
  kRegionIndex = 5,
  kRegionWTSC = 6,
  kRegionNone = 7,
};
constexpr uint8_t kAllRegionTypes = 255;
constexpr uint8_t kAllButLoop = 254;

// The four-character ids of the types as the "ltxt" chunk's purpose field holds them.
extern const char RegionTypeIds[8][5];

void InitRegion(TWAVRegion& region);

}  // namespace kw
