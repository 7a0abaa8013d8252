// Tempo and beats through the tempo tracker of the time-stretching library: the sample is fed
// to the tracker (again from its start while the tracker has no first estimate, up to 60 s of
// audio), and its beat list becomes the sample's tempo and its beat, bar or downbeat markers.
// Without the tracker (the library or its entry is missing) the sample stays as it is.
#pragma once

#include <cstdint>

#include "platform/shared/Elastique/ElastiqueApi.h"

namespace kw {

class TWAVSample;

class TTempoDetector {
 public:
  explicit TTempoDetector(TWAVSample* sample);
  virtual ~TTempoDetector();
  TTempoDetector(const TTempoDetector&) = delete;
  TTempoDetector& operator=(const TTempoDetector&) = delete;

  // Mode 2 writes bar/beat markers ("001:01", "001:02", ...), mode 3 sets the first
  // downbeat; both set the tempo. The tracker is told the end once: one Detect per detector.
  void Detect(int32_t mode);
  // Detect in two steps, for callers that keep an undo step only when there is something to
  // change: the sample fed and the beats found (their number; 0 without the tracker), then
  // written into the sample as Detect's mode says.
  int32_t Analyse();
  void Apply(int32_t mode);

  elastique::TTempoTracker* Tracker = nullptr;
  TWAVSample* Source = nullptr;  // not owned

 private:
  void Feed();
  int32_t fBeatCount = 0;
};

}  // namespace kw
