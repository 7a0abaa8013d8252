// The locks shared across the engine: the mixer lock (engine, mixer, channel list and every
// render block) and the song lock (event containers, pattern table, queued parameter
// changes). Where both are needed the mixer lock is taken first.
#pragma once

#include <atomic>
#include <mutex>

namespace kw {

// Re-entrant; the main window's creation makes both, but they exist from library load so
// that code running before the windows never finds them missing.
void LockMixer();
void UnlockMixer();
bool TryLockMixer();
// For audio threads that must end on request: waits for the mixer lock until it is taken
// (true) or stop is set (false, not taken), so a thread being stopped by a holder of the
// lock never waits for it forever.
bool LockMixerOrStop(const std::atomic<bool>& stop);
// Whether the calling thread holds the mixer lock.
bool MixerLockHeldHere();

// The counted form: the first level also pauses the audio output, the last resumes it.
void PauseOutputAndLock();
void ResumeOutputAndUnlock();
// The output driver registers how it pauses and resumes (null: nothing to do).
void SetOutputPauseHandlers(void (*pause)(), void (*resume)());

// The song lock, entered directly by song-model code around container swaps and merges.
std::recursive_mutex& SongLock();

// Scoped forms.
class TMixerLockScope {
 public:
  TMixerLockScope() { LockMixer(); }
  ~TMixerLockScope() { UnlockMixer(); }
  TMixerLockScope(const TMixerLockScope&) = delete;
  TMixerLockScope& operator=(const TMixerLockScope&) = delete;
};

// The counted form, scoped.
class TPauseOutputScope {
 public:
  TPauseOutputScope() { PauseOutputAndLock(); }
  ~TPauseOutputScope() { ResumeOutputAndUnlock(); }
  TPauseOutputScope(const TPauseOutputScope&) = delete;
  TPauseOutputScope& operator=(const TPauseOutputScope&) = delete;
};

class TSongLockScope {
 public:
  TSongLockScope() { SongLock().lock(); }
  ~TSongLockScope() { SongLock().unlock(); }
  TSongLockScope(const TSongLockScope&) = delete;
  TSongLockScope& operator=(const TSongLockScope&) = delete;
};

}  // namespace kw
