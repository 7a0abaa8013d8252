// Synth riffs (".SYN") rendered by the outside library "vu2dir.dll" and drum-synth patches
// (".DS") rendered by "ro2zar.dll". Both libraries are proprietary and undocumented, and no
// build of them exists for this system: every render behaves as with the library missing.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TWAVSample;

// The request a synth riff is rendered with (filled in by the library).
struct TSynthRiffRequest {
  int32_t RecordSize = 36;
  int32_t Flags = 0;  // bit 2: the riff reports its length in bars
  int16_t* Values = nullptr;
  int32_t ValueCount = 0;
  int32_t Unused = 0;
  int32_t RiffNumber = -1;  // below 1: automatic
  int32_t Tempo = 140;
  int32_t Bars = 0;
  void* Progress = nullptr;
  void* UserData = nullptr;
  int32_t LastStep = -1;
};

// -1: the library cannot be loaded (the sample is untouched).
int RenderSynthRiff(const std::string& fileName, TWAVSample& sample, TSynthRiffRequest& request);
// -1: the library cannot be loaded (the sample is untouched).
int RenderDrumPatch(const std::string& fileName, TWAVSample& sample, const int32_t p0, const float p[5]);

}  // namespace kw
