// What the engine's named locks cost the audio thread while the windows edit, as the real-time
// guard and its benchmark record it. A program puts its own pthread_mutex_* in front of the
// system's (one source of the program defines them) and hands every lock to this probe:
// - a thread that entered a real-time scope is an audio thread: each wait it makes on a named
//   lock (the mixer, song, mixer-track, song-clock and tempo-list, disk writer and CPU
//   statistics locks) is timed into that lock's histogram, and any other lock of the program's
//   own code it takes is counted, as is any allocation (the program's allocation hook calls
//   ProbeAllocation);
// - the GUI thread (MarkGuiThread) has its longest hold of each named lock kept, and every
//   allocation it makes while it holds one counted: the edits compute before they lock.
// Only while armed. Header-only: the guard and the benchmark share it.
#pragma once

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "core/EngineLocks.h"
#include "core/ParallelFileStream.h"
#include "core/RealtimeScope.h"
#include "engine/FXTrack.h"
#include "song/SongClock.h"

namespace kw::test {

enum TNamedLock : int { nlMixer, nlSong, nlTrack, nlClock, nlDiskWriter, nlCPUStats, nlCount, nlNone = -1 };
inline const char* const kNamedLockNames[nlCount] = {"mixer", "song", "mixer track", "clock, tempo list",
                                                     "disk writer", "CPU statistics"};

inline int64_t ProbeNowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Waits by the microsecond up to 2 ms, then by 100 us up to 102 ms, then one bucket.
class TWaitHistogram {
 public:
  static constexpr int kFine = 2000, kCoarse = 1000, kBuckets = kFine + kCoarse + 1;
  void Add(int64_t ns) {
    const int64_t us = std::max<int64_t>(ns, 0) / 1000;
    const int64_t b = us < kFine ? us : std::min<int64_t>(kFine + (us - kFine) / 100, kBuckets - 1);
    Buckets[b].fetch_add(1, std::memory_order_relaxed);
    int64_t seen = Max.load(std::memory_order_relaxed);
    while (ns > seen && !Max.compare_exchange_weak(seen, ns, std::memory_order_relaxed)) {
    }
  }
  void Clear() {
    for (auto& b : Buckets) b.store(0, std::memory_order_relaxed);
    Max.store(0, std::memory_order_relaxed);
  }
  uint64_t Count() const {
    uint64_t n = 0;
    for (const auto& b : Buckets) n += b.load(std::memory_order_relaxed);
    return n;
  }
  double MaxUs() const { return double(Max.load(std::memory_order_relaxed)) / 1000.0; }
  // The upper edge of the bucket that holds the wait of rank ceil(p x count) (0 without waits).
  double PercentileUs(double p) const {
    const uint64_t n = Count();
    if (n == 0) return 0;
    const auto rank = uint64_t(std::ceil(p * double(n)));
    uint64_t seen = 0;
    for (int b = 0; b < kBuckets; ++b) {
      seen += Buckets[b].load(std::memory_order_relaxed);
      if (seen >= rank) return std::min(b < kFine ? double(b + 1) : double(kFine + (b - kFine + 1) * 100), MaxUs());
    }
    return MaxUs();
  }

 private:
  std::atomic<uint64_t> Buckets[kBuckets] = {};
  std::atomic<int64_t> Max{0};
};

struct TLockProbe {
  std::atomic<bool> Armed{false};
  // Locks without a name to read them by, learnt as a thread takes them (LearnNextLock).
  std::atomic<const void*> Learnt[nlCount] = {};
  TWaitHistogram Waits[nlCount];
  std::atomic<int64_t> GuiLongestHoldNs[nlCount] = {};
  std::atomic<int64_t> GuiAllocationsHolding{0};
  std::atomic<int64_t> AudioAllocations{0};
  std::atomic<int64_t> AudioForeignLocks{0};
  std::atomic<const void*> FirstForeignLock{nullptr};
  void Clear() {
    for (auto& w : Waits) w.Clear();
    for (auto& h : GuiLongestHoldNs) h.store(0);
    GuiAllocationsHolding = AudioAllocations = AudioForeignLocks = 0;
    FirstForeignLock = nullptr;
  }
};

inline TLockProbe& LockProbe() {
  static TLockProbe probe;
  return probe;
}

struct TProbeThread {
  bool Audio = false;
  bool Gui = false;
  int Learn = nlNone;           // the kind of the next lock this thread takes
  int Held[nlCount] = {};       // GUI: levels of each named lock held
  int HeldAny = 0;
  int64_t HoldStart[nlCount] = {};
  int64_t PendingNs = 0;        // audio: a timed wait that ran out and goes on
};
inline thread_local TProbeThread tProbe;

// The calling thread is the GUI side whose holds are watched.
inline void MarkGuiThread(bool on) { tProbe.Gui = on; }
// The next lock the calling thread takes is the named lock of that kind.
inline void LearnNextLock(TNamedLock kind) { tProbe.Learn = kind; }

inline TNamedLock ClassifyLock(const void* m) {
  TLockProbe& p = LockProbe();
  for (int k = 0; k < nlCount; ++k)
    if (p.Learnt[k].load(std::memory_order_relaxed) == m) return TNamedLock(k);
  if (SongLock().native_handle() == m) return nlSong;
  if (SongClockLock.native_handle() == m || TempoListLock.native_handle() == m) return nlClock;
  for (TFXTrack& t : FXTracks) {
    if (t.Lock.native_handle() == m) return nlTrack;
    // A recording stream's lock: the audio thread reads the streams under the mixer lock.
    if (auto* s = dynamic_cast<TParallelFileStream*>(t.RecStream.get()); s && s->BufferLock.native_handle() == m)
      return nlDiskWriter;
  }
  return nlNone;
}

struct TProbedLock {
  int Kind = nlNone;
  int64_t Start = 0;
  bool Timed = false;  // the audio thread's wait is timed
};

// Before the system's lock. caller: the code that asked for it; a lock the audio thread
// takes that is not named counts against it when ownCode says the caller is the program's
// own (a plugin's or a library's locks inside their own code are theirs).
inline TProbedLock ProbeBeforeLock(pthread_mutex_t* m, const void* caller, bool (*ownCode)(const void*)) {
  TProbedLock c;
  if (RealtimeScopeDepth() > 0) tProbe.Audio = true;
  if (tProbe.Learn != nlNone) {
    LockProbe().Learnt[tProbe.Learn].store(m, std::memory_order_relaxed);
    tProbe.Learn = nlNone;
  }
  const bool armed = LockProbe().Armed.load(std::memory_order_relaxed);
  if (!armed || (!tProbe.Audio && !tProbe.Gui)) return c;
  c.Kind = ClassifyLock(m);
  // A thread taking a recursive lock it holds already waits for nothing.
  if (tProbe.Audio && m->__data.__owner != gettid()) {
    if (c.Kind == nlNone) {
      if (ownCode(caller)) {
        LockProbe().AudioForeignLocks.fetch_add(1, std::memory_order_relaxed);
        const void* none = nullptr;
        LockProbe().FirstForeignLock.compare_exchange_strong(none, m);
      }
    } else {
      c.Timed = true;
      c.Start = ProbeNowNs();
    }
  }
  return c;
}

// After it: result 0 when the lock was taken (a timed lock that ran out goes on waiting).
inline void ProbeAfterLock(const TProbedLock& c, int result) {
  if (c.Kind == nlNone) return;
  const int64_t now = ProbeNowNs();
  if (c.Timed) {
    tProbe.PendingNs += now - c.Start;
    if (result != 0) return;
    LockProbe().Waits[c.Kind].Add(tProbe.PendingNs);
    tProbe.PendingNs = 0;
  }
  if (tProbe.Gui && result == 0) {
    if (tProbe.Held[c.Kind]++ == 0) tProbe.HoldStart[c.Kind] = now;
    ++tProbe.HeldAny;
  }
}

inline void ProbeUnlock(pthread_mutex_t* m) {
  if (!tProbe.Gui || tProbe.HeldAny == 0) return;
  const int kind = ClassifyLock(m);
  if (kind == nlNone || tProbe.Held[kind] == 0) return;
  --tProbe.HeldAny;
  if (--tProbe.Held[kind] > 0) return;
  const int64_t held = ProbeNowNs() - tProbe.HoldStart[kind];
  std::atomic<int64_t>& longest = LockProbe().GuiLongestHoldNs[kind];
  if (held > longest.load(std::memory_order_relaxed)) longest.store(held, std::memory_order_relaxed);
}

#if defined(__SANITIZE_ADDRESS__) || defined(KW_ADDRESS_SANITIZER)
extern "C" void __sanitizer_print_stack_trace();
#endif

// With KW_GUARD_WHERE set, each allocation counted on the audio thread prints its stack.
inline void PrintAudioAllocation() {
#if defined(__SANITIZE_ADDRESS__) || defined(KW_ADDRESS_SANITIZER)
  static const bool print = std::getenv("KW_GUARD_WHERE") != nullptr;
  if (print) __sanitizer_print_stack_trace();
#endif
}

// From the program's allocation hook.
inline void ProbeAllocation() {
  if (!LockProbe().Armed.load(std::memory_order_relaxed)) return;
  if (RealtimeScopeDepth() > 0) tProbe.Audio = true;
  if (tProbe.Audio) {
    LockProbe().AudioAllocations.fetch_add(1, std::memory_order_relaxed);
    PrintAudioAllocation();
  } else if (tProbe.Gui && tProbe.HeldAny > 0) LockProbe().GuiAllocationsHolding.fetch_add(1, std::memory_order_relaxed);
}

// Whether code lies in this program rather than in a library or plugin it loaded.
inline bool InThisProgram(const void* code) {
  static std::atomic<void*> base{nullptr};
  Dl_info info{};
  if (!base.load(std::memory_order_relaxed) && dladdr(reinterpret_cast<void*>(&InThisProgram), &info))
    base.store(info.dli_fbase, std::memory_order_relaxed);
  return dladdr(code, &info) != 0 && info.dli_fbase == base.load(std::memory_order_relaxed);
}

// The system's routine of a name, looked up once.
template <typename F>
F SystemRoutine(std::atomic<F>& cached, const char* name) {
  F f = cached.load(std::memory_order_acquire);
  if (!f) {
    f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    cached.store(f, std::memory_order_release);
  }
  return f;
}
using TMutexRoutine = int (*)(pthread_mutex_t*);
using TMutexTimedRoutine = int (*)(pthread_mutex_t*, const timespec*);
using TMutexClockRoutine = int (*)(pthread_mutex_t*, clockid_t, const timespec*);
inline std::atomic<TMutexRoutine> SystemMutexLock{nullptr}, SystemMutexTryLock{nullptr}, SystemMutexUnlock{nullptr};
inline std::atomic<TMutexTimedRoutine> SystemMutexTimedLock{nullptr};
inline std::atomic<TMutexClockRoutine> SystemMutexClockLock{nullptr};

// The figures as a table: waits, p99.9 and the worst wait of each lock the audio thread took,
// the GUI's longest hold, beside the block period.
inline std::string LockWaitTable(double blockPeriodUs) {
  std::string out;
  char line[200];
  std::snprintf(line, sizeof line, "%-18s %9s %11s %11s %15s   (block period %.0f us)\n", "lock", "waits",
                "p99.9 us", "worst us", "GUI hold us", blockPeriodUs);
  out += line;
  const TLockProbe& p = LockProbe();
  for (int k = 0; k < nlCount; ++k) {
    std::snprintf(line, sizeof line, "%-18s %9llu %11.1f %11.1f %15.1f\n", kNamedLockNames[k],
                  static_cast<unsigned long long>(p.Waits[k].Count()), p.Waits[k].PercentileUs(0.999),
                  p.Waits[k].MaxUs(), double(p.GuiLongestHoldNs[k].load()) / 1000.0);
    out += line;
  }
  return out;
}

}  // namespace kw::test

// The program's own pthread_mutex_* in front of the system's, in one source of the program:
// before (kw::test::TProbedLock (pthread_mutex_t*, const void* caller)) sees every lock first.
#define KW_PROBED_MUTEX_ROUTINES(before)                                                                  \
  extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {                                                \
    const kw::test::TProbedLock probed = before(m, __builtin_return_address(0));                          \
    const int result = kw::test::SystemRoutine(kw::test::SystemMutexLock, "pthread_mutex_lock")(m);      \
    kw::test::ProbeAfterLock(probed, result);                                                            \
    return result;                                                                                       \
  }                                                                                                      \
  extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {                                             \
    kw::test::TProbedLock probed = before(m, __builtin_return_address(0));                                \
    probed.Timed = false; /* it waits for nothing */                                                     \
    const int result = kw::test::SystemRoutine(kw::test::SystemMutexTryLock, "pthread_mutex_trylock")(m); \
    kw::test::ProbeAfterLock(probed, result);                                                            \
    return result;                                                                                       \
  }                                                                                                      \
  extern "C" int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* until) {                    \
    const kw::test::TProbedLock probed = before(m, __builtin_return_address(0));                          \
    const int result =                                                                                   \
        kw::test::SystemRoutine(kw::test::SystemMutexTimedLock, "pthread_mutex_timedlock")(m, until);    \
    kw::test::ProbeAfterLock(probed, result);                                                            \
    return result;                                                                                       \
  }                                                                                                      \
  extern "C" int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t clock, const timespec* until) {   \
    const kw::test::TProbedLock probed = before(m, __builtin_return_address(0));                          \
    const int result =                                                                                   \
        kw::test::SystemRoutine(kw::test::SystemMutexClockLock, "pthread_mutex_clocklock")(m, clock, until); \
    kw::test::ProbeAfterLock(probed, result);                                                            \
    return result;                                                                                       \
  }                                                                                                      \
  extern "C" int pthread_mutex_unlock(pthread_mutex_t* m) {                                              \
    kw::test::ProbeUnlock(m);                                                                            \
    return kw::test::SystemRoutine(kw::test::SystemMutexUnlock, "pthread_mutex_unlock")(m);              \
  }
