// WavPack files into samples and samples into WavPack files, with the WAV chunks the format
// keeps as its wrapper (loop, regions, instrument and tempo data).
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TStream;
class TWAVSample;

// Results of the loader.
enum : int {
  kWavPackOk = 0,
  kWavPackNoLibrary = 5,
};

// Opens the file and loads it; FileName is set on success. A file the library cannot read
// throws EWavpackException, one that cannot be opened EStreamError.
int LoadWavPackFile(TWAVSample& sample, const std::string& fileName);
// Clears the sample and decodes the stream: 16-bit integer frames for files of up to 16 bits,
// 32-bit float frames for wider and float files (at most DecodeLimitSeconds of them when
// that is set).
int LoadWavPackSample(TWAVSample& sample, TStream& stream);
// Mode 0 lossless; above 0 hybrid at mode kbit/s; below 0 hybrid at -mode bits per sample.
// False when the library is missing, the sample's type cannot be packed (64-bit float) or
// writing fails.
bool SaveWavPackSample(TWAVSample& sample, TStream& stream, int32_t mode);
// The same into a file, written beside it and renamed over it; nothing is left on failure.
bool SaveWavPackFile(TWAVSample& sample, const std::string& fileName, int32_t mode);

}  // namespace kw
