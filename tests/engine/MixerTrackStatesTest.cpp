// The first free effect slot of a track, which plugins loaded "into the current track" take:
// a table of tracks filled in different ways.
#include "engine/MixerTrackStates.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "MixerFixture.h"

namespace kw {
namespace {

class MixerTrackStates : public test::MixerFixture {};

TEST_F(MixerTrackStates, TheFirstFreeEffectSlotSkipsLoadedOnesAndIsMinusOneWhenNoneIs) {
  struct {
    const char* Name;
    int32_t Track;
    std::initializer_list<int32_t> Loaded;
    int32_t Free;
  } const cases[] = {
      {"empty track", 3, {}, 0},
      {"slot 0 taken", 3, {0}, 1},
      {"a gap after two", 5, {0, 1, 3, 4}, 2},
      {"a gap at the start", 5, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
      {"only the last free", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9},
      {"full track", 7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, -1},
      {"the last track", kMixerTrackCount - 1, {0}, 1},
      {"before the first track", -1, {}, -1},
      {"past the last track", kMixerTrackCount, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Restore();
    for (int32_t s : c.Loaded) LoadFake(c.Track, s);
    // The same slots loaded on the next track change nothing here.
    if (c.Track >= 0 && c.Track + 1 < kMixerTrackCount)
      for (int32_t s = 0; s < kMixerSlots; ++s) LoadFake(c.Track + 1, s);
    EXPECT_EQ(FindFreeEffectSlot(c.Track), c.Free);
  }
  Restore();
}

}  // namespace
}  // namespace kw
