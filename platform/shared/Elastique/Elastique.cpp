// Elastique.so: the time-stretching library the engine loads by name. It exports the two
// stretcher generations over Rubber Band, and the tempo tracker ("Auftakt_CreateInstance")
// and the pitch analyser ("SolPitchAn_*") over aubio.
#include <cmath>
#include <new>
#include <type_traits>

#include "platform/shared/Elastique/AubioAnalysis.h"
#include "platform/shared/Elastique/ElastiqueApi.h"
#include "platform/shared/Elastique/RubberBandAdapter.h"

#define KW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using kw::elastique::TRubberBandAdapter;
using kw::elastique::TStretcher;

// Null for arguments the engine cannot run with; nothing is thrown to the caller.
TStretcher* Create(bool finer, int32_t blockSize, int32_t channels, float rate, int32_t mode) {
  int32_t options = 0;
  if (blockSize < 1 || blockSize > 65536 || channels < 1 || channels > 2) return nullptr;
  if (!std::isfinite(rate) || rate < 1000.0f || rate > 1.0e6f) return nullptr;
  if (!kw::elastique::RubberBandOptionsFor(finer, mode, options)) return nullptr;
  try {
    return new TRubberBandAdapter(blockSize, channels, rate, options);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

KW_EXPORT TStretcher* ElPro_CreateInstance(int32_t blockSize, int32_t channels, float rate, int32_t mode) {
  return Create(false, blockSize, channels, rate, mode);
}

KW_EXPORT TStretcher* ElProV3_CreateInstance(int32_t blockSize, int32_t channels, float rate, int32_t mode,
                                             float) {
  return Create(true, blockSize, channels, rate, mode);
}

KW_EXPORT kw::elastique::TTempoTracker* Auftakt_CreateInstance(int32_t rate, int32_t channels) {
  try {
    return kw::elastique::TAubioTempoTracker::Create(rate, channels);
  } catch (...) {
    return nullptr;
  }
}

KW_EXPORT kw::elastique::TPitchMarks* SolPitchAn_CreatePitchMarks() {
  return new (std::nothrow) kw::elastique::TAubioPitchMarks;
}

KW_EXPORT kw::elastique::TPitchAnalyser* SolPitchAn_CreateInstance(kw::elastique::TPitchMarks* marks, float rate,
                                                                  int32_t channels) {
  if (!marks) return nullptr;
  try {
    return kw::elastique::TAubioPitchAnalyser::Create(rate, channels);
  } catch (...) {
    return nullptr;
  }
}

// The export names must match the binding's types.
static_assert(std::is_same_v<decltype(&ElPro_CreateInstance), kw::elastique::TElProCreateInstance>);
static_assert(std::is_same_v<decltype(&ElProV3_CreateInstance), kw::elastique::TElProV3CreateInstance>);
static_assert(std::is_same_v<decltype(&Auftakt_CreateInstance), kw::elastique::TAuftaktCreateInstance>);
static_assert(std::is_same_v<decltype(&SolPitchAn_CreatePitchMarks), kw::elastique::TSolPitchAnCreatePitchMarks>);
static_assert(std::is_same_v<decltype(&SolPitchAn_CreateInstance), kw::elastique::TSolPitchAnCreateInstance>);
