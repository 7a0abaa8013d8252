#include "engine/MixThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "audio/AudioRenderer.h"
#include "engine/FXTrack.h"

namespace kw {

int32_t EngineBlockFrames = 4096;
int32_t SampleCounter = 0;
double TickSampleOrigin = 0;
int32_t LoopLengthTicks = 384;
int32_t PrecountTicks = -1;


namespace {
bool gEngineExists = false;
std::chrono::steady_clock::time_point gBlockStart, gPreviousBlockStart;
double gLastLoad = 0;  // share of the block's time spent rendering
}  // namespace

void CreateMixingEngine() {
  gEngineExists = true;
  ResizeEngineBuffers();
}

void FreeMixingEngine() {
  gEngineExists = false;
  for (auto& t : FXTracks) {
    t.Buffer.clear();
    t.Buffer.shrink_to_fit();
    t.HostInput = -1;
    t.InputLeft = t.InputRight = nullptr;
  }
}

bool MixingEngineExists() { return gEngineExists; }

TAudioRenderer& MainRenderer() {
  static TAudioRenderer renderer;
  return renderer;
}

void InitMixThreadUnit() { CreateMixerTracks(); }
void DoneMixThreadUnit() { FreeMixerTracks(); }

void ResizeEngineBuffers() {
  if (!gEngineExists) return;
  for (auto& t : FXTracks) t.Buffer.assign(static_cast<size_t>(EngineBlockFrames) * 2, 0.0f);
}

void RenderSongBlock(int32_t endSample) {
  // Silence until the mixer renders voices and tracks; the position still advances so the
  // host sees time pass.
  SampleCounter = endSample;
}

void MasterPostProcess(int32_t) {}

void BeginRenderTiming() {
  gPreviousBlockStart = gBlockStart;
  gBlockStart = std::chrono::steady_clock::now();
}

void MeasureRenderLoad() {
  auto now = std::chrono::steady_clock::now();
  auto period = gBlockStart - gPreviousBlockStart;
  if (period.count() > 0)
    gLastLoad = std::chrono::duration<double>(now - gBlockStart).count() /
                std::chrono::duration<double>(period).count();
}

void UpdateOutputMeters(int32_t frames) { (void)frames; }

}  // namespace kw
