#include "engine/WAVMonitor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/AudioMeter.h"
#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "engine/AudioOutput.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/OutputSettings.h"

namespace kw {

TWAVMonitor* Monitor = nullptr;
float ScopeDecay = 0;

namespace {
bool MeterWindowShown = false;  // under the mixer lock
}  // namespace

TWAVMonitor::TWAVMonitor() {
  SetPeriod(4096);
  SetStep(4096);
}

// The write and spare samples hold the whole window, so Add never grows them.
void TWAVMonitor::Size() {
  const size_t floats = static_cast<size_t>(std::max(LimitFrames, 1)) * 2;
  if (Write.size() < floats) Write.resize(floats);
  if (Spare.size() < floats) Spare.resize(floats);
}

void TWAVMonitor::Reset() {
  std::lock_guard<std::mutex> lock(Lock);
  Size();
  Read.clear();
  WritePos = 0;
  Needed = PeriodFrames;
  Overflow = false;
  Consumed = 0;
}

void TWAVMonitor::SetPeriod(int32_t frames) {
  PeriodFrames = std::max(frames, 1);
  LimitFrames = PeriodFrames + (StepsKept - 1) * StepFrames;
  Reset();
}

void TWAVMonitor::SetStep(int32_t frames) {
  StepFrames = std::max(1, std::min(PeriodFrames, frames));
  SetPeriod(PeriodFrames);
}

int32_t TWAVMonitor::FramesNeeded() const {
  std::lock_guard<std::mutex> lock(Lock);
  return Needed;
}

bool TWAVMonitor::Add(const float* frames, int32_t count) {
  if (count <= 0) return false;
  std::lock_guard<std::mutex> lock(Lock);
  float* w = Write.data();
  if (WritePos + count <= LimitFrames) {
    std::memcpy(w + 2 * WritePos, frames, static_cast<size_t>(count) * 8);
    WritePos += count;
  } else {
    // Only the newest limit frames of what was kept and what arrives stay.
    const int32_t fresh = std::min(count, LimitFrames);
    const int32_t old = LimitFrames - fresh;
    std::memmove(w, w + 2 * (WritePos - old), static_cast<size_t>(old) * 8);
    std::memcpy(w + 2 * old, frames + 2 * (count - fresh), static_cast<size_t>(fresh) * 8);
    WritePos = LimitFrames;
    Needed = PeriodFrames;
    Overflow = true;
  }
  return WritePos >= Needed;
}

void TWAVMonitor::Take() {
  if (Consumed > 0) {
    const size_t drop = std::min(Read.size(), static_cast<size_t>(Consumed) * StepFrames * 2);
    Read.erase(Read.begin(), Read.begin() + static_cast<ptrdiff_t>(drop));
  }
  int32_t c = 0;
  {
    std::lock_guard<std::mutex> lock(Lock);
    if (Overflow) {
      Read.clear();
      Overflow = false;
    }
    std::swap(Write, Spare);
    c = std::clamp(WritePos, 0, static_cast<int32_t>(Spare.size() / 2));
    const int32_t length = ReadFrames() + c;
    const int32_t e = std::max(length + StepFrames - PeriodFrames, 0);
    Consumed = e / StepFrames;
    WritePos = 0;
    Needed = StepFrames - e % StepFrames;
  }
  // The spare sample is the audio thread's only after the next swap.
  Read.insert(Read.end(), Spare.begin(), Spare.begin() + 2 * c);
}

void FreeMonitor() {
  TMixerLockScope lock;
  delete Monitor;
  Monitor = nullptr;
}

void SetMeterWindowShown(bool shown) {
  TMixerLockScope lock;
  MeterWindowShown = shown;
  if (shown)
    for (TFXTrack& t : FXTracks) ResetAudioMeter(t.Meter);
  MetersOn = OutputSettings.ScopeOn || shown;
}

void SetupMonitor() {
  if (ShuttingDown) return;
  const TOutputSettings& s = OutputSettings;
  {
    TMixerLockScope lock;
    MetersOn = s.ScopeOn || MeterWindowShown;
    ScopeRefreshDue = false;
  }
  if (!s.ScopeOn) {
    FreeMonitor();
    return;
  }
  TMixerLockScope lock;
  if (!Monitor) Monitor = new TWAVMonitor();
  int32_t l = std::max(EngineBlockFrames, s.ScopeTimeFrames);
  Monitor->Reset();
  if (s.ScopeMode == 2) {
    Monitor->SetPeriod(std::max(l, s.ScopeFrameNeed));
  } else {
    // One period of the tone 33 semitones below 440 Hz, times the zoom.
    const double m = MixingRate / (440.0 * std::pow(2.0, -33.0 / 12));
    double o = (s.ScopeZoom * 7 + 1) * m;
    while (o < EngineBlockFrames) o *= 2;
    Monitor->SetPeriod(static_cast<int32_t>(std::lround(o)));
    l = static_cast<int32_t>(std::lround(m));
  }
  Monitor->SetStep(l);
  const double stepMs = Monitor->Step() * 1000.0 / std::max(MixingRate, 1);
  ScopeDecay = static_cast<float>(stepMs / 500.0);
  // The master peak meter steps with the scope: its hold lasts 120 steps and its level
  // releases over max(2, 500 ms in steps) steps.
  const double releaseSteps = std::max(2.0, std::round(500.0 / std::max(stepMs, 1e-6)));
  SetupAudioMeter(OutputMeter, MainRenderer(), static_cast<float>(stepMs), static_cast<float>(releaseSteps * stepMs),
                  static_cast<float>(std::round(stepMs * 120)));
  // The scope control redraws when the main window handles this.
  RequestGUIUpdate(TRefresh::MainWindow);
}

}  // namespace kw
