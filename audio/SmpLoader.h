// Loading a sample file by its type: one entry point picks the loader from the file's
// extension, shows a progress caption and applies the slice grid file (".ZGR") found beside
// the sample. The integer codes of sample sources are shared with the channel's generated
// sources (XI instruments, synth riffs, drum patches, speech).
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Sample source codes (`SampleFileType`).
enum : int32_t {
  sftUnknown = -1,
  sftWAV = 0,
  sftXI = 1,       // extended instrument, loaded by the channel only
  sftSynthRiff = 2,
  sftDrumPatch = 3,
  sftSpeech = 4,
  sftREX = 5,
  sftMP3 = 6,
  sftAIFF = 7,
  sftOgg = 8,
  sftWavPack = 9,
};

// The code of a file name's extension (from the last dot, compared without case) in the
// table of sample file types; -1 for any other extension and for a name without one.
int32_t GetSampleFileType(const std::string& fileName);

}  // namespace kw
