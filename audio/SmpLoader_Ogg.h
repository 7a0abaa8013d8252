// Ogg Vorbis files through the library "oggio.dll" (oggio.so): decoding into a sample and
// encoding a sample.
#pragma once

#include <string>

namespace kw {

class TWAVSample;

// Results of LoadOggFile (the library's own codes pass through) and SaveOggFile.
enum : int {
  kOggOk = 0,
  kOggNoLibrary = 1,
  kOggChannels = 3,   // a channel count other than 1 or 2
  kOggNoMemory = 4,
  kOggSaveFailed = 5,
};
constexpr int kOggEncodeBlock = 16384;  // frames per encoder call

// Binds the library once; true when bound (now or before). A missing entry unbinds it.
bool LoadOggio();
void UnloadOggio();

// Clears the sample and decodes the file into 32-bit float frames (at most
// DecodeLimitSeconds of them when that is set). FileName stays empty.
int LoadOggFile(const std::string& fileName, TWAVSample& sample);
// Encodes the sample at the quality (see the library's save record; a negative one is the
// fraction of the top level the editor's dialog gives, -1..0); a failure after the file was
// begun deletes it.
int SaveOggFile(TWAVSample* sample, const std::string& fileName, float quality);

// An Ogg Vorbis file written a block of stereo or mono float frames at a time.
struct TOggTexts {
  std::string Software, Title, Comment, Genre, Artist, Link;
};
// Opens the file for writing; null when the library is missing or the file cannot be opened.
void* OggWriterOpen(const std::string& fileName, int32_t rate, int32_t channels, float quality,
                    const TOggTexts& texts);
// False when the frames could not be written.
bool OggWriterEncode(void* writer, const float* frames, int32_t count);
// Ends and closes the file; false when its end could not be written.
bool OggWriterFinish(void* writer);

}  // namespace kw
