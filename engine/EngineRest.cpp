#include "engine/EngineRest.h"

#include "core/GUIUpdate.h"
#include "core/QuickList.h"
#include "core/RealtimeScope.h"
#include "engine/ASIOOutput.h"
#include "engine/FXTrack.h"
#include "engine/MixVoice.h"
#include "engine/MixerProcess.h"
#include "engine/SongTransport.h"
#include "engine/TrackRecording.h"
#include "midi/RemoteControlServices.h"
#include "platform/PreciseSleep.h"
#include "song/SongClock.h"

namespace kw {

namespace {

// Every wake request counts here, and a resting output thread waits for the count to move;
// the audio thread remembers the count it last saw.
std::atomic<uint32_t> gWakeCount{0};
std::atomic<bool> gResting{false};
uint32_t gSeenWakes = 0;     // audio thread
int32_t gQuietFrames = 0;    // audio thread, under the mixer lock

// Work that needs blocks rendered whatever the output sounds like.
bool EngineBusy() {
  return PlayState != 0 || ActiveVoiceCount > 0 || (QueuedNotes && QueuedNotes->Count() > 0) || RenderingOffline ||
         TrackRecordingState > 1 || !ASIOInputTracks.empty() || ControllerGlidesPending();
}

}  // namespace

int32_t RestFramesNeeded() { return SlotSilenceLimit; }

void CountRestFrames(const float* master, int32_t frames) {
  KW_REALTIME_SCOPE();
  if (EngineBusy() || !master || !AllSilent(master, frames)) {
    gQuietFrames = 0;
    return;
  }
  if (gQuietFrames < RestFramesNeeded()) gQuietFrames += frames;
}

bool EngineMayRest() {
  KW_REALTIME_SCOPE();
  const uint32_t wakes = gWakeCount.load();
  if (wakes != gSeenWakes) {
    gSeenWakes = wakes;
    gQuietFrames = 0;
    return false;
  }
  return gQuietFrames >= RestFramesNeeded() && !EngineBusy();
}

void WakeEngine() {
  // The refresh tick first: it runs again before the engine can post anything for it.
  WakeRefreshTick();
  // Counted before the resting flag is read; the rester sets the flag before it reads the
  // count: one of the two sees the other, so no wake is lost between decision and sleep.
  gWakeCount.fetch_add(1);
  // The first to wake it also ends its rest as others see it: the refresh tick, run at once
  // by the wake-up above, must not find the engine resting and pause again before the
  // output thread got to run.
  if (gResting.exchange(false)) WakeWordWaiters(gWakeCount);
}

bool RestUntilWoken(const std::atomic<bool>& stop) {
  KW_REALTIME_SCOPE();
  gResting.store(true);
  // The wait ends when the count differs from the one seen, whenever it moved (a waker may
  // have cleared the flag already).
  while (!stop.load() && gWakeCount.load() == gSeenWakes) WaitOnWordUntil(gWakeCount, gSeenWakes, -1);
  gResting.store(false);
  return !stop.load();
}

bool LieDown() {
  KW_REALTIME_SCOPE();
  // As RestUntilWoken: the flag first, then the count, so a waker in between is seen.
  gResting.store(true);
  if (gWakeCount.load() == gSeenWakes) return true;
  gResting.store(false);
  return false;
}

void EndRest() { gResting.store(false); }

void InterruptRest() {
  // An output closing ends the rest: another output's thread may post at once.
  WakeRefreshTick();
  // Counted too, so a thread between its look at the stop request and its wait sees it.
  gWakeCount.fetch_add(1);
  WakeWordWaiters(gWakeCount);
}

bool EngineResting() { return gResting.load(); }

}  // namespace kw
