/*
 * Drives one hosted engine instance from start to release without an audio device: the constructor
 * creates and configures it, Load streams a project in, and Render pulls blocks into memory. A
 * failed start leaves the instance null, which turns the later calls into no-ops.
 */
#include "support/HeadlessEngine.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace kw::test {

// At least 1 frame per block, since Render would never advance with 0.
THeadlessEngine::THeadlessEngine(int32_t sampleRate, int32_t blockFrames) : BlockFrames(std::max(blockFrames, 1)) {
  if (!Host.Load()) {
    Error = Host.Error;
    return;
  }
  const int32_t result = Host.Create(kHostFlagHosted | kHostFlagNoSplash | kHostFlagNoStartSound);
  if (result != kTarloStarted) {
    // Started() and the destructor go by this pointer.
    Host.Instance = nullptr;
    Error = "CreateTarloInstance answered " + std::to_string(result);
    return;
  }
  Host.Instance->SetOption(2, 0, sampleRate);
  Host.Instance->SetOption(1, 0, BlockFrames);
  Host.Instance->SetOption(6, 0, 0);  // separate left and right buffers
  Host.Instance->SetOption(5, 0, 1);  // one stereo port
}

THeadlessEngine::~THeadlessEngine() {
  if (Host.Instance) Host.Instance->Release();
}

// Returns the object even on failure, so a chained Render still runs; check Error to notice an
// unread file.
THeadlessEngine& THeadlessEngine::Load(const std::string& projectFile) {
  if (!Started()) return *this;
  std::ifstream in(projectFile, std::ios::binary);
  if (!in) {
    Error = "cannot read " + projectFile;
    return *this;
  }
  TMemoryHostStream stream;
  stream.Data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  Host.Instance->StreamProject(&stream, 0);
  return *this;
}

std::vector<float> THeadlessEngine::Render(int32_t frames) {
  std::vector<float> out;
  if (!Started() || frames <= 0) return out;
  out.reserve(static_cast<size_t>(frames) * 2);
  std::vector<float> left(static_cast<size_t>(BlockFrames)), right(static_cast<size_t>(BlockFrames));
  float* ports[2] = {left.data(), right.data()};
  for (int32_t done = 0; done < frames;) {
    // The last block may be shorter: 600 frames in blocks of 256 go as 256, 256 and 88, giving
    // 1200 floats.
    const int32_t n = std::min(BlockFrames, frames - done);
    Host.Instance->BeginAudioBlock(ports, 0.0, n, 0);
    Host.Instance->Render(n);
    Host.Instance->EndAudioBlock();
    for (int32_t i = 0; i < n; ++i) {
      out.push_back(left[static_cast<size_t>(i)]);
      out.push_back(right[static_cast<size_t>(i)]);
    }
    done += n;
  }
  return out;
}

}  // namespace kw::test
