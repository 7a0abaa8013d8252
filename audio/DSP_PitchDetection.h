// The pitch of a sample through the pitch analyser of the time-stretching library: the sample
// is fed block by block, and the analyser's pitch segments give the main pitch and, on
// request, named regions ("C5", ...). Without the analyser (the library or its entries are
// missing) there is no pitch: -1.
#pragma once

#include <cstdint>

#include "platform/shared/Elastique/ElastiqueApi.h"

namespace kw {

class TWAVSample;

class TPitchDetector {
 public:
  explicit TPitchDetector(TWAVSample* sample);
  virtual ~TPitchDetector();
  TPitchDetector(const TPitchDetector&) = delete;
  TPitchDetector& operator=(const TPitchDetector&) = delete;

  // The main segment's pitch minus 12 (a note number with fraction), or a negative value when
  // there is none; mode 1 also replaces the regions (all but the loop) by the segments.
  float Detect(int32_t mode);
  // Detect in two steps, for callers that keep an undo step only when there is something to
  // change: the sample fed and the segments taken (true when one of them is a note 0..127),
  // then Detect's result, with the regions of mode 1 written.
  bool Analyse();
  float Apply(int32_t mode);

  elastique::TPitchAnalyser* Analyser = nullptr;
  elastique::TPitchMarks* PitchMarks = nullptr;
  TWAVSample* Source = nullptr;  // not owned
  const elastique::TPitchSegment* Segments = nullptr;  // the analyser's, valid after Detect
  int32_t SegmentCount = 0;
  float Tuning = 0;  // semitones

 private:
  void Feed();
  bool fAnalysed = false;
};

}  // namespace kw
