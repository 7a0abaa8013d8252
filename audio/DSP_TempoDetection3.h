// The program's own tempo detector: the sample becomes a 4410 Hz spectral-flux-like envelope
// (BuildEnvelope), normalised by its own slowly falling peak (AdaptEnvelope); the search tries
// 50 to 100 BPM and the beat phase by averaging the envelope on the beat grid, then the double
// tempo and the bar's downbeat (Search). Material shorter than a second gives no result.
#pragma once

#include <cstdint>

#include "audio/WAVSample.h"

namespace kw {

class TTempoDetectorEx {
 public:
  TTempoDetectorEx();
  virtual ~TTempoDetectorEx() = default;
  TTempoDetectorEx(const TTempoDetectorEx&) = delete;
  TTempoDetectorEx& operator=(const TTempoDetectorEx&) = delete;

  void Detect(TWAVSample* sample);
  // Writes the result into the source: the tempo (synced, not automatic), no downbeat
  // markers but, for 10 s or more, the first downbeat at BestPhase beats.
  void Apply();
  // The mean envelope value on the beat grid of bpm starting `phase` beats in; -1 for a
  // negative phase.
  double ScoreTempo(double bpm, double phase) const;

  // Steps of Detect.
  void BuildEnvelope();
  void AdaptEnvelope();
  void Search();

  int32_t Decimation = 10;   // one envelope value per 10 frames at 44100 Hz
  int32_t FFTSize = 0;
  TWAVSample* Source = nullptr;  // not owned
  TWAVSample Envelope;       // mono float at 44100 / Decimation
  double BestTempo = 0;      // BPM; 0 nothing found
  double BestPhase = 0;      // beats from the envelope's start to the first downbeat
};

}  // namespace kw
