// The engine at rest. While the transport stands and nothing sounds (no voice, no queued note,
// no glide, no input to monitor, no recording pass, and the master output silent for as long
// as a smart-disabled slot waits before it sleeps), an output thread may stop rendering and
// sleep until something asks the engine to play: a queued note, the transport's start, a
// user's value change, MIDI input, the output resuming after a pause.
#pragma once

#include <atomic>
#include <cstdint>

namespace kw {

// Audio thread, under the mixer lock, after each block the output rendered: counts the frames
// the master output stayed silent while nothing kept the engine busy.
void CountRestFrames(const float* master, int32_t frames);
// Audio thread, under the mixer lock: the engine has been quiet long enough to rest. A wake
// request since the last look starts the quiet count again.
bool EngineMayRest();
// Any thread: a resting output thread renders again; a cheap atomic step when none rests.
void WakeEngine();
// Output thread, after EngineMayRest said yes and outside the mixer lock: sleeps until a wake
// request or stop; false when stop was set. Takes no lock and allocates nothing.
bool RestUntilWoken(const std::atomic<bool>& stop);
// An output that cannot sleep in its own thread (the multi-channel driver's callback keeps
// coming), under the mixer lock after EngineMayRest said yes: marks the engine resting; false
// when a wake came meanwhile. While EngineResting() the output answers its driver with silence
// and renders nothing; a wake request ends the rest as for a sleeping thread.
bool LieDown();
// The output that lay down stops: the rest is over.
void EndRest();
// Wakes a resting output thread so that it sees the stop request set before.
void InterruptRest();
// An output thread is resting now, and nothing asked it to wake since it lay down.
bool EngineResting();
// Rest frames needed: the smart-disable silence of the mixer's slots.
int32_t RestFramesNeeded();

}  // namespace kw
