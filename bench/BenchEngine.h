// The engine as the render benchmarks run it: the load-time units, the song containers, the
// thread bank, the mixer in a new project's state at a rate, the mixing engine and an offline
// output open. Started once per program.
#pragma once

#include <cstdint>

#include "app/UnitInit.h"
#include "audio/SoundProcs.h"
#include "core/VorirArevUdaruLibrary.h"
#include "engine/AudioOutput.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "song/EventIDs.h"
#include "song/SongContainers.h"

namespace kw::bench {

inline void StartBenchEngine(int32_t rate, int32_t blockFrames) {
  static bool started = false;
  if (started) return;
  started = true;
  InitializeProgramUnits();
  CreateSongContainers();
  LoadVorirArevUdaru();
  SetMixingRate(rate);
  MixerRateChanged(rate);
  CreateMixerTracks();
  ResetMixerForNewProject();
  ProcessEventValue(kMainVolumeID, 12800, REC_Apply);
  EngineBlockFrames = blockFrames;
  CreateMixingEngine();
  BeginOfflineOutput();
}

}  // namespace kw::bench
