// The output driver's part in a test on the fake clock: the clock moves on and the song
// renders for that time in engine blocks, each under the mixer lock as the driver takes it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "engine/MixThread.h"
#include "platform/WinClock.h"

namespace kw::test {

inline void RenderForMs(int32_t ms) {
  AdvanceFakeClockMs(ms);
  for (int32_t left = MixingRate * ms / 1000; left > 0; left -= EngineBlockFrames) {
    TMixerLockScope lock;
    RenderSongBlock(SampleCounter + std::min(left, EngineBlockFrames));
  }
}

}  // namespace kw::test
