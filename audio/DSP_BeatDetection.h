// Onset detection: the attacks of a sample become slice markers. TBeatDetector reduces the
// sample to two band levels (low, high) per 128-frame block with a hop of 16 frames at
// 44100 Hz (Analyze), turns them into an onset curve and picks slice points, each moved back
// onto a quiet zero crossing (FindSlices); the slices go into the sample as beat markers.
//
// Calling order: create, optionally set LowSensitivity / HighSensitivity, Analyze, FindSlices,
// AddSlicesToSample or AddSlicesInRange. The source must stay alive and unchanged from Analyze
// to the end of FindSlices.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/WAVSample.h"

namespace kw {

class TFFT;

struct TBDSlice {
  int32_t Position = 0;  // source frame the onset was mapped to, before the search for sound
  int32_t Start = 0;     // source frame where the slice begins, on a zero crossing
  float Strength = 0;    // the onset curve at the block that triggered it
};
using TBDSlices = std::vector<TBDSlice>;

// Milliseconds to analysis blocks (44100 / 16 / 1000).
constexpr float kBeatBlocksPerMs = 2.75625f;

// The per-block analysis: the 128 frames times the unit window, their spectrum, and the low
// (bins 1..5) and high (bins 6..63) band levels. Bound at load time (row 33).
using TBeatBlockFeatures = void (*)(const float* frames, TFFT& fft, float* features);
extern TBeatBlockFeatures BeatBlockFeatures;
void InitDSP_BeatDetection();

class TBeatDetector {
 public:
  TBeatDetector();
  virtual ~TBeatDetector();
  TBeatDetector(const TBeatDetector&) = delete;
  TBeatDetector& operator=(const TBeatDetector&) = delete;

  void Clear();
  // Reads the sample into Features (the sample is only read).
  void Analyze(TWAVSample* sample);
  // The onset curve and the slices, from Features; may run again after parameter changes.
  void FindSlices();
  // Both band sensitivities for dull (0), medium (1) or sharp (2) slicing: 2^s - 1 with the
  // exponents 0.33, 1 and 1.67; other values count as medium.
  void SetSliceSharpness(int32_t sharpness);
  // Replaces the sample's beat markers by one marker per slice.
  void AddSlicesToSample(TWAVSample& sample);
  // The same within first..last: markers outside stay, only slices inside are added.
  void AddSlicesInRange(TWAVSample& sample, int32_t first, int32_t last);

  std::vector<float> Curve;     // one value per block
  std::vector<float> Features;  // low and high band level per block
  int32_t BlockCount = 0;
  TWAVSample* Source = nullptr;  // not owned
  float RateRatio = 1;           // the source's rate / 44100
  float SourcePeak = 0;          // peak of the source, before the copy was normalised
  TWAVSample Work;               // mono float 44100 Hz analysis copy; emptied after Analyze
  float LowDivisor = 1.8f;
  float HighDivisor = 20.344828f;
  float LowRelease = 15, HighRelease = 10;  // ms
  float LowHold = 20, HighHold = 15;        // ms
  float FloorLevel = 1e-10f;                // -200 dB
  float MinGap = 60;                        // ms
  float ReleaseScale = 1;
  float LowSensitivity = 1;
  float HighSensitivity = 1;
  float OnsetGain = 5;
  TBDSlices Slices;

  // Steps of Analyze and FindSlices.
  void ComputeFeatures();
  void ComputeOnsetCurve();
  void PickSlices();

 private:
  void BandOnset(int band, float* values, int32_t window, float gain, float release, float divisor) const;
  // The slice of the onset at block `best`: Position and Start (sound searched, zero crossing).
  TBDSlice RefineOnset(int32_t best, int32_t backFrames, TWAVMappedView& view);
};

// The unit window (a Hamming window) and 1 / its sum, made by the first detector.
extern float BeatWindow[128];
extern float BeatWindowScale;

}  // namespace kw
