// The bindings into the time-stretching library "Elastique.dll" (Elastique.so): its stretcher
// generations, its tempo tracker and its pitch analyser. Each binding loads the library on
// first use with a module handle of its own and hands out the objects its entry points make;
// a missing library or entry point gives null (or false) with no message, and each binding
// tries again on its next call while it holds no handle. Safe on any thread.
#pragma once

#include <cstdint>

#include "platform/shared/Elastique/ElastiqueApi.h"

namespace kw {

// The stretch binding: true when its handle is held (loaded now or before).
bool LoadStretchLibrary();
// "ElPro_CreateInstance" (looked up on every call) with the values given; null when the
// library or the entry is missing or the library refuses.
elastique::TStretcher* CreateStretcherV2(int32_t blockSize, int32_t channels, float rate, int32_t mode);
// "ElProV3_CreateInstance" with the values given and `fixed` (the callers pass 0.1).
elastique::TStretcher* CreateStretcherV3(int32_t blockSize, int32_t channels, float rate, int32_t mode,
                                         float fixed = 0.1f);

// The tracker binding: "Auftakt_CreateInstance" (rate, channels), the floating-point state
// reset after the call. A missing entry frees the library again.
elastique::TTempoTracker* CreateAufTaktTracker(int32_t rate, int32_t channels);

// The pitch analyser binding: true when its handle is held with both entries
// ("SolPitchAn_CreateInstance", "SolPitchAn_CreatePitchMarks"); otherwise it frees the
// library again.
bool LoadPitchAnalyser();
elastique::TPitchMarks* CreatePitchMarks();
elastique::TPitchAnalyser* CreatePitchAnalyser(elastique::TPitchMarks* marks, int32_t channels, float rate);

// Frees the three handles (at program end; tests use it to load the library afresh). Objects
// made before must be released first.
void FreeElastiqueBindings();

}  // namespace kw
