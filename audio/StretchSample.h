// Giving a sample a new length and pitch in one of the stretch modes (audio/DSP_Stretching):
// the library modes stretch the whole sample as one stream; "Slice stretch" (3) stretches
// every slice (region) to its new span; "Slice map" (4) moves the unstretched slices to new
// places, their musical positions when they carry one; "Auto" (5) is slice stretch for a
// sample with slices, else mode 1. A sample without slices gets them from the beat detector
// for the duration of the call. The result is 32-bit float.
#pragma once

#include <cstdint>

namespace kw {

class TWAVSample;

// The message when the library cannot be opened.
extern const char* const kStretchLibraryMissingText;

// pitch: frequency factor (1 unchanged); framesPerBeat turns a slice's beat position (its
// RegionValue, when at least 0) into frames. Without the library the sample stays unchanged
// and the error box is shown (posted to the GUI thread when called off it).
void StretchSample(TWAVSample& sample, int32_t newLength, int32_t mode, double pitch, double framesPerBeat);

}  // namespace kw
