// AIFF and AIFC files ("sowt" little-endian data only) into samples: the sound data, the rate,
// the instrument chunk with its sustain loop, markers, Apple Loops beat information and
// transient markers, and the name.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TWAVSample;

// Result codes of LoadAIFFFile.
enum : int {
  kAIFFOk = 0,
  kAIFFNotAIFF = 2,       // not a FORM AIFF/AIFC file, no "COMM" or "SSND", damaged marker list
  kAIFFUnsupported = 3,   // compressed AIFC, a sample size outside 1..32, over two channels
  kAIFFNoFrames = 6,
};

// One "trns" entry as read.
struct TAIFFTransient {
  uint16_t Value = 0;
  uint32_t Position = 0;  // frames
};

// Clears the sample and reads the file into it; FileName is set on success. A file that
// cannot be opened throws EStreamError.
int LoadAIFFFile(const std::string& fileName, TWAVSample& sample);

}  // namespace kw
