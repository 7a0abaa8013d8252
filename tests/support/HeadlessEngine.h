// The engine as a test above the unit level uses it, in one line: started hosted in this
// process the way a plugin shell starts it, a project loaded through the host's stream, and
// frames rendered into memory through the instance's audio-block calls:
//   auto out = test::THeadlessEngine(48000, 256).Load(path).Render(4 * 256);
// A process runs one engine, so a test runs it inside RunInChild.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestHost.h"

namespace kw::test {

class THeadlessEngine {
 public:
  // Loads the library and starts the engine hosted with one stereo host port; Error tells
  // what failed.
  THeadlessEngine(int32_t sampleRate, int32_t blockFrames);
  ~THeadlessEngine();
  THeadlessEngine(const THeadlessEngine&) = delete;
  THeadlessEngine& operator=(const THeadlessEngine&) = delete;

  // Loads a project file through the host's stream; Error is set when the file cannot be read.
  THeadlessEngine& Load(const std::string& projectFile);
  // Renders frames in blocks of the block size and returns them interleaved stereo.
  std::vector<float> Render(int32_t frames);

  bool Started() const { return Host.Instance != nullptr; }
  TTestHost Host;
  int32_t BlockFrames;
  std::string Error;
};

}  // namespace kw::test
