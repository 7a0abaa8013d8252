// The capture of the master output for the scope and meters: the audio thread appends every
// output block under the monitor's own lock; the GUI thread takes what arrived since its last
// visit in whole display steps. At most a bounded window is kept, so a GUI that falls behind
// loses the oldest audio, never the newest.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace kw {

class TWAVMonitor {
 public:
  TWAVMonitor();
  void Reset();
  // Period: frames one display shows; step: frames between two refreshes (at most the period).
  void SetPeriod(int32_t frames);
  void SetStep(int32_t frames);
  int32_t Period() const { return PeriodFrames; }
  int32_t Step() const { return StepFrames; }
  int32_t Limit() const { return LimitFrames; }
  // Audio thread: appends stereo frames; true when a display step is ready. Allocates nothing.
  bool Add(const float* frames, int32_t count);
  // GUI thread: moves the captured frames to the read sample.
  void Take();
  // Whole steps the last take made new.
  int32_t StepsConsumed() const { return Consumed; }
  int32_t FramesNeeded() const;
  // The frames handed to the scope, interleaved stereo.
  const std::vector<float>& ReadSample() const { return Read; }
  int32_t ReadFrames() const { return static_cast<int32_t>(Read.size() / 2); }

 private:
  void Size();

  std::vector<float> Write, Spare, Read;
  mutable std::mutex Lock;
  int32_t WritePos = 0;
  int32_t LimitFrames = 0;
  int32_t Needed = 0;
  int32_t PeriodFrames = 4096;
  int32_t StepFrames = 4096;
  int32_t StepsKept = 3;
  bool Overflow = false;
  int32_t Consumed = 0;
};

// The one monitor, null while meters are off; and the step in ms / 500 the scope decays by.
extern TWAVMonitor* Monitor;
extern float ScopeDecay;
// Sizes the capture from the scope's mode and zoom (on every rate, buffer, output or scope
// change); with meters off the monitor goes.
void SetupMonitor();
// A window that shows the mixer tracks' meters is shown (or hidden): the audio thread feeds the
// meters while it is or while the scope is on. Resets every track's meter when shown.
void SetMeterWindowShown(bool shown);
void FreeMonitor();

}  // namespace kw
