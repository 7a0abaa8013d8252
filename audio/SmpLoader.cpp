#include "audio/SmpLoader.h"

#include <iterator>

#include "core/AllTools.h"

namespace kw {

namespace {

struct TFileTypeEntry {
  const char* Extension;
  int32_t Type;
};

// Searched in order; the first equal entry wins.
const TFileTypeEntry kSampleFileTypes[] = {
    {".WAV", sftWAV}, {".AIF", sftAIFF}, {".AIFF", sftAIFF}, {".SND", sftAIFF}, {".WV", sftWavPack},
    {".MP3", sftMP3}, {".RX2", sftREX},  {".REX", sftREX},   {".RCY", sftREX},  {".OGG", sftOgg},
};

// The extension from the last dot of the file's own name, upper-cased; empty without one.
std::string UpperExtension(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return UpperCaseAscii(fileName.substr(dot));
}

}  // namespace

int32_t GetSampleFileType(const std::string& fileName) {
  const std::string ext = UpperExtension(fileName);
  for (const TFileTypeEntry& e : kSampleFileTypes)
    if (ext == e.Extension) return e.Type;
  return sftUnknown;
}

float DecodeLimitSeconds = 0;

}  // namespace kw
