/*
 * Loads the time-stretching library on demand and creates its objects through entry points looked
 * up by name. Stretching, tempo tracking and pitch analysis each have a separate TBinding, so one
 * can fail or be freed without touching the handles of the others. Each public function holds its
 * binding's lock for the whole call, including the library's create function. The tracker and
 * pitch entries are kept between calls and are valid only while their module is loaded, so they
 * are cleared whenever it is freed.
 */
#include "audio/ElastiqueBindings.h"

#include <mutex>

#include "core/QmLibrary.h"
#include "core/SysTools.h"

namespace kw {

namespace {

const char* const kLibraryName = "Elastique.dll";

// One binding: its own handle and lock.
struct TBinding {
  std::mutex Lock;
  TLibHandle Module = nullptr;

  bool Load() {
    if (!Module) Module = LoadSharedDll(kLibraryName, true);
    return Module != nullptr;
  }
  void Free() {
    DynLibFree(Module);
    Module = nullptr;
  }
  // Needs a loaded Module. The cast is unchecked: F has to match the exported function's
  // signature.
  template <class F>
  F Entry(const char* name) {
    return reinterpret_cast<F>(DynLibSymbol(Module, name));
  }
};

TBinding gStretch;
TBinding gTracker;
elastique::TAuftaktCreateInstance gTrackerEntry = nullptr;
TBinding gPitch;
elastique::TSolPitchAnCreateInstance gAnalyserEntry = nullptr;
elastique::TSolPitchAnCreatePitchMarks gMarksEntry = nullptr;

// Holds the pitch binding's lock; true when both entries are bound.
bool LoadPitchLocked() {
  // A held handle implies both entries are bound, because the failure path below frees the module
  // before the lock is released. The function takes no lock itself: its callers hold it, and the
  // mutex isn't recursive.
  if (gPitch.Module) return true;
  if (!gPitch.Load()) return false;
  gAnalyserEntry = gPitch.Entry<elastique::TSolPitchAnCreateInstance>("SolPitchAn_CreateInstance");
  gMarksEntry = gPitch.Entry<elastique::TSolPitchAnCreatePitchMarks>("SolPitchAn_CreatePitchMarks");
  if (gAnalyserEntry && gMarksEntry) return true;
  gAnalyserEntry = nullptr;
  gMarksEntry = nullptr;
  gPitch.Free();
  return false;
}

}  // namespace

bool LoadStretchLibrary() {
  std::lock_guard<std::mutex> g(gStretch.Lock);
  return gStretch.Load();
}

elastique::TStretcher* CreateStretcherV2(int32_t blockSize, int32_t channels, float rate, int32_t mode) {
  std::lock_guard<std::mutex> g(gStretch.Lock);
  if (!gStretch.Load()) return nullptr;
  auto create = gStretch.Entry<elastique::TElProCreateInstance>("ElPro_CreateInstance");
  return create ? create(blockSize, channels, rate, mode) : nullptr;
}

elastique::TStretcher* CreateStretcherV3(int32_t blockSize, int32_t channels, float rate, int32_t mode,
                                         float fixed) {
  std::lock_guard<std::mutex> g(gStretch.Lock);
  if (!gStretch.Load()) return nullptr;
  auto create = gStretch.Entry<elastique::TElProV3CreateInstance>("ElProV3_CreateInstance");
  return create ? create(blockSize, channels, rate, mode, fixed) : nullptr;
}

elastique::TTempoTracker* CreateAufTaktTracker(int32_t rate, int32_t channels) {
  std::lock_guard<std::mutex> g(gTracker.Lock);
  // A bound entry implies a loaded module, so the load is skipped after the first success.
  if (!gTrackerEntry) {
    if (!gTracker.Load()) return nullptr;
    gTrackerEntry = gTracker.Entry<elastique::TAuftaktCreateInstance>("Auftakt_CreateInstance");
    if (!gTrackerEntry) {
      gTracker.Free();
      return nullptr;
    }
  }
  elastique::TTempoTracker* tracker = gTrackerEntry(rate, channels);
  ResetFPU();
  return tracker;
}

bool LoadPitchAnalyser() {
  std::lock_guard<std::mutex> g(gPitch.Lock);
  return LoadPitchLocked();
}

elastique::TPitchMarks* CreatePitchMarks() {
  std::lock_guard<std::mutex> g(gPitch.Lock);
  return LoadPitchLocked() ? gMarksEntry() : nullptr;
}

elastique::TPitchAnalyser* CreatePitchAnalyser(elastique::TPitchMarks* marks, int32_t channels, float rate) {
  std::lock_guard<std::mutex> g(gPitch.Lock);
  // The library takes the rate before the channels, the reverse of this function's own order.
  return LoadPitchLocked() ? gAnalyserEntry(marks, rate, channels) : nullptr;
}

// The locks are taken one after another and never two at once, so no lock order can cause a
// deadlock.
void FreeElastiqueBindings() {
  {
    std::lock_guard<std::mutex> g(gStretch.Lock);
    gStretch.Free();
  }
  {
    std::lock_guard<std::mutex> g(gTracker.Lock);
    gTrackerEntry = nullptr;
    gTracker.Free();
  }
  std::lock_guard<std::mutex> g(gPitch.Lock);
  gAnalyserEntry = nullptr;
  gMarksEntry = nullptr;
  gPitch.Free();
}

}  // namespace kw
