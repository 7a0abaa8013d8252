// The level meters of mixer tracks and the output: a peak level with an exponential release
// and a peak-hold value that stays for a while and then falls faster and faster, fed block by
// block from the audio thread; and a logarithmic compression of a block of levels.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace kw {

class TAudioRenderer;

struct TAudioMeterPair {
  std::atomic<float> L{0}, R{0};
};

// One producer (the audio thread) feeds the meter; windows read Levels and History without a
// lock and may see values of two consecutive steps mixed.
struct TAudioMeter {
  // Left and right peak being collected and decayed, then the left and right maximum of the
  // current step (the hold candidates).
  float Peaks[4] = {};
  // Displayed left and right level, then the displayed left and right hold values.
  std::atomic<float> Levels[4] = {};
  float ReleaseCoef = 0;  // decay of the levels per step
  float FallAccel = 0;    // fall factor of the hold values
  float HoldStep = 0;     // added to the hold counters per step (negative)
  float HoldCounters[2] = {};
  int32_t StepFrames = 1;
  int32_t FramesLeft = 1;
  // A ring of the per-step maxima. The window reads the ring while the audio thread writes
  // it, so its index, mark and length are atomics; the ring itself is replaced only under the
  // mixer lock.
  std::unique_ptr<TAudioMeterPair[]> History;
  std::atomic<int32_t> HistoryIndex{0};   // the position written last
  std::atomic<int32_t> HistoryMark{0};    // cleared with the history, for its readers
  std::atomic<int32_t> HistoryLength{0};  // 0: no history
  float Spare[4] = {};                         // cleared by the reset, for the reader's use
};

void SetupAudioMeter(TAudioMeter& meter, const TAudioRenderer& renderer, float stepMs, float releaseMs,
                     float holdMs);
// A ring of n step maxima (0 for none); cleared.
void SetAudioMeterHistory(TAudioMeter& meter, int32_t n);
void ResetAudioMeter(TAudioMeter& meter);
// n stereo frames; null frames count as silence. Real-time safe.
void ProcessAudioMeter(TAudioMeter& meter, const float* frames, int32_t n);
void GetAudioMeterLevels(const TAudioMeter& meter, float levels[4]);

// values = ln(1 + x) / ln(1 + top), in place; work receives ln(1 + x). accuracy 11 or 21 picks
// the vector library's logarithm of that many exact bits, anything else the full 24.
void LogCompress(float* values, float* work, int32_t n, float top, int32_t accuracy);

}  // namespace kw
