// Loading a sample file by its type: one entry point picks the loader from the file's
// extension, shows a progress caption and applies the slice grid file (".ZGR") found beside
// the sample. The integer codes of sample sources are shared with the channel's generated
// sources (XI instruments, synth riffs, drum patches, speech).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class TStream;
class TWAVSample;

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
// The channel loader's source kind of an extension (".XI" or a file name): the sample file
// type, else 1 for ".XI", 2 ".SYN", 3 ".DS", 4 ".SPEECH", else -1.
int32_t SourceKindOf(const std::string& extension);

// When not 0, the decoders stop after this many seconds of audio (a quick preview load).
extern float DecodeLimitSeconds;

// Sets the calling thread's progress caption to verb + ": " + the lower-case file name, and
// reports progress 0 of 0.
void SetLoadProgressCaption(const std::string& verb, const std::string& fileName);
// Loads the file by its type, then applies its slice grid file. -1 for a type without a
// loader (the sample untouched), else the loader's own result (0 success). Exceptions of the
// loaders (a file that cannot be opened) reach the caller.
int LoadSampleFile(TWAVSample& sample, const std::string& fileName);

// ---- slice grids ------------------------------------------------------------------------

struct TzxPosition {
  int32_t Position = 0;  // frames at the rate the sample was stored with
  std::string Text;
};
using TzxPositions = std::vector<TzxPosition>;

// The grid header's fields that are read.
struct TzxGridHeader {
  double Tempo = 0;
  int32_t Bars = 0;
  int32_t Key = 0;
};

// Reads a grid; false (nothing else happens) for another magic, a key of 0, an older format,
// counts or texts that do not fit the stream, or a stream that ends early.
bool ReadSliceGrid(TStream& stream, TzxGridHeader& header, TzxPositions& positions);
// Reads the grid; with two positions or more sets the sample's slice flag and, when it loads
// regions, adds a region per slice and the grid's tempo.
void ApplySliceGrid(TWAVSample& sample, TStream& stream, double ratio);
// Applies the ".ZGR" file beside the sample file when there is one (not when onlyWithoutRegions
// and the sample has regions). Errors leave the sample as it is.
void LoadSliceGridFile(TWAVSample& sample, const std::string& fileName, bool onlyWithoutRegions);

}  // namespace kw
