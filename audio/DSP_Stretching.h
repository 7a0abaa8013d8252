// Time-stretching and pitch-shifting of a block of audio through the outside library
// Elastique.so (audio/ElastiqueBindings). TTimeStretcher picks the library generation by
// stretch mode, feeds the library block by block from interleaved 16-bit or float frames,
// collects float output, clamps the factors, follows an optional per-block factor envelope
// and reports progress through the calling thread's progress record.
//
// Stretch modes: 0 resample (not through the library), 1 "e3 generic", 2 "e3 mono", 3 slice
// stretch, 4 slice map, 5 auto, 6 "e2 generic", 7 "e2 transient", 8 "e2 mono", 9 "e2 speech".
#pragma once

#include <cstdint>

#include "audio/MixRoutines.h"
#include "platform/shared/Elastique/ElastiqueApi.h"

namespace kw {

class TWAVSample;

// The stretch modes' library generation (3 or 2) and library mode value.
int32_t StretchModeGeneration(int32_t mode);
int32_t StretchModeLibraryMode(int32_t mode);

// True when a factor envelope's pitch channel (channel 1) does not hold one value throughout.
bool EnvelopeMovesPitch(const TWAVSample* envelope);

// factor to 0.1 .. 10; pitch to 0.1 / factor .. 10 / factor, then to 0.25 .. 4.
void ClampStretchFactors(double& factor, double& pitch);

class TTimeStretcher {
 public:
  TTimeStretcher() = default;
  ~TTimeStretcher();
  TTimeStretcher(const TTimeStretcher&) = delete;
  TTimeStretcher& operator=(const TTimeStretcher&) = delete;

  // Makes the instance of the mode's generation; 1 when none came back (the library or its
  // entry is missing, or it refused), else 0 with the buffers ready for blockSize frames.
  int32_t Init(int32_t blockSize, int32_t channels, double sampleRate, int32_t mode);
  void SetFormant(int32_t order, double factor);
  // Input holds inFrames interleaved frames (float with inputType 1, else 16-bit); Output
  // receives exactly outFrames interleaved float frames, silence where the library gave none.
  void Stretch(const void* input, float* output, int32_t inFrames, int32_t outFrames, double pitch,
               int32_t channels, uint8_t inputType);
  // Grows the split buffers to at least `frames` (content not kept).
  void EnsureBuffers(int32_t frames);

  elastique::TStretcher* V3Instance = nullptr;
  elastique::TStretcher* V2Instance = nullptr;
  int32_t BlockSize = 0;
  bool Started = false;
  TSplitStereo SplitBuffers;
  int32_t Capacity = 0;
  int32_t ProgressOffset = 0;
  int32_t ProgressTotal = 0;
  int32_t NextReport = -1;
  // Optional, set by the owner: per block, channel 0 the stretch factor and channel 1 (when
  // stereo) the pitch factor. Not owned.
  TWAVSample* FactorEnvelope = nullptr;

 private:
  elastique::TStretcher* Instance() const { return V3Instance ? V3Instance : V2Instance; }
  void ReleaseInstances();
  void FeedBlock(const void* input, int32_t read, int32_t frames, int32_t channels, uint8_t inputType);
  void ApplyEnvelope(int32_t written, double pitch, bool& above6);
  void ReportProgress(int32_t written);
};

}  // namespace kw
