// Setting a sampler channel's sample tempo: the user picks a tempo range for the detector,
// keeps the sample's own tempo, types a tempo or a length in beats, takes the project's
// tempo or none; the project tempo may follow, or the channel's stretch length does.
#pragma once

namespace kw {

class TChannel;
class TWAVSample;

// The tempo detector of the range's dialog choice: the sample's tempo in BPM (0 none found).
// Tests may replace it.
extern double (*DetectTempoOfSample)(TWAVSample& sample);

// The tempo question for the channel's sample, then the project tempo (askProjectTempo) or
// the channel's stretch length set from the answer. False when the question was cancelled.
bool DetectSampleTempo(TChannel& channel, bool askProjectTempo);

}  // namespace kw
