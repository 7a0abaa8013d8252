// Extended instrument files (".XI"): the first sample of the instrument, delta-decoded into a
// 16-bit stereo sample at 44100 Hz with its loop.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TWAVSample;

// Results of LoadXIFile.
enum : int {
  kXIOk = 0,
  kXICannotOpen = 1,
  kXINotInstrument = 2,  // not an extended instrument, or no sample in it
  kXICannotMap = 4,
};

// Left for the caller by the last load: the first sample's name without trailing blanks, and
// its type byte (bits 0-1 loop kind: 1 forward, 2 ping-pong; bit 4 16-bit data) with the loop
// bits cleared when the loop was not usable.
extern std::string XISampleName;
extern uint8_t XISampleType;

int LoadXIFile(const std::string& fileName, TWAVSample& sample);

}  // namespace kw
