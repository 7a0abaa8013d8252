// Fuzz target of the sample loaders that read files themselves: any bytes as an AIFF file, an
// extended instrument, an MP3 file (frame scan, fallback header reader, ID3 tags, decoding),
// a slice grid, a WavPack stream, a speech settings file, and an Ogg Vorbis file decoded by
// the program's own oggio library (the target refuses to run without it).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/ID3Tag.h"
#include "audio/ID3v2.h"
#include "audio/SmpLoader.h"
#include "audio/SmpLoader_AIFF.h"
#include "audio/SmpLoader_MP3.h"
#include "audio/SmpLoader_Ogg.h"
#include "audio/SmpLoader_Speech.h"
#include "audio/SmpLoader_WavPack.h"
#include "audio/SmpLoader_XI.h"
#include "audio/WAVSample.h"
#include "core/Stream.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/kwfuzz.XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/" + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

template <class F>
void Quietly(F f) {
  try {
    f();
  } catch (const std::exception&) {
    // Refusals by exception (a library that cannot open the data) are results here.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw;
  for (int pass = 0; pass < 2; ++pass) {
    TWAVSample sample;
    sample.LoadSlices = pass == 0;
    sample.LoadRegions = pass == 0;
    Quietly([&] { LoadAIFFFile(WriteInput("x.aif", data, size), sample); });
  }
  {
    TWAVSample sample;
    LoadXIFile(WriteInput("x.xi", data, size), sample);
  }
  {
    static const bool oggio = [] {
      if (LoadOggio()) return true;
      std::fprintf(stderr, "oggio.so is not beside the program: Ogg files would go untested\n");
      std::abort();
    }();
    (void)oggio;
    TWAVSample sample;
    Quietly([&] { LoadOggFile(WriteInput("x.ogg", data, size), sample); });
  }
  {
    const std::string mp3 = WriteInput("x.mp3", data, size);
    TWAVSample sample;
    Quietly([&] { LoadMP3File(mp3, sample); });
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TMPEGData header;
    ReadMPEGData(header, stream);
    TID3Tag v1;
    Quietly([&] { v1.SetFileName(mp3); });
  }
  {
    TReadOnlyMemoryStream grid(data, static_cast<int64_t>(size));
    TWAVSample sample(1, kSampleInt16, 100, true);
    ApplySliceGrid(sample, grid, 1.0);
  }
  {
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TWAVSample sample;
    Quietly([&] { LoadWavPackSample(sample, stream); });
  }
  {
    TSpeechSettings settings;
    ReadSpeechSettings(WriteInput("x.speech", data, size), settings);
  }
  return 0;
}
