/*
 * Wraps two process-wide re-entrant mutexes and keeps a per-thread depth beside the mixer one, so
 * a thread can tell whether it holds it. Each successful take raises the depth and each release
 * lowers it, so the mixer mutex must be taken and freed only through these functions. The pause
 * level changes under that same lock.
 */
#include "core/EngineLocks.h"

#include <atomic>
#include <chrono>

namespace kw {

namespace {

std::recursive_timed_mutex& MixerMutex() {
  static std::recursive_timed_mutex m;
  return m;
}

std::atomic<void (*)()> gPause{nullptr};
std::atomic<void (*)()> gResume{nullptr};
int gPauseLevel = 0;  // guarded by the mixer lock
thread_local int tMixerDepth = 0;  // the calling thread's levels of the mixer lock

}  // namespace

void LockMixer() {
  MixerMutex().lock();
  ++tMixerDepth;
}

void UnlockMixer() {
  --tMixerDepth;
  MixerMutex().unlock();
}

bool TryLockMixer() {
  if (!MixerMutex().try_lock()) return false;
  ++tMixerDepth;
  return true;
}

bool LockMixerOrStop(const std::atomic<bool>& stop) {
  // Waiting in 2 ms slices lets a set stop flag be noticed even while another thread keeps the
  // lock.
  while (!stop.load()) {
    if (MixerMutex().try_lock_for(std::chrono::milliseconds(2))) {
      ++tMixerDepth;
      return true;
    }
  }
  return false;
}

bool MixerLockHeldHere() { return tMixerDepth > 0; }

void PauseOutputAndLock() {
  LockMixer();
  if (gPauseLevel++ == 0)
    if (auto pause = gPause.load()) pause();
}

void ResumeOutputAndUnlock() {
  // Of nested pauses only the step from 1 to 0 resumes, with the lock still held.
  if (gPauseLevel > 0 && --gPauseLevel == 0)
    if (auto resume = gResume.load()) resume();
  UnlockMixer();
}

void SetOutputPauseHandlers(void (*pause)(), void (*resume)()) {
  gPause = pause;
  gResume = resume;
}

std::recursive_mutex& SongLock() {
  static std::recursive_mutex m;
  return m;
}

}  // namespace kw
