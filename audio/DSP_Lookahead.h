// The sliding-window peak of a look-ahead limiter's detector: each output is the largest
// magnitude among the last N inputs. TPeakLookahead does it in amortised O(sqrt N) per sample:
// a ring of magnitudes in blocks, one stored maximum per finished block, and a scan of the
// current block only.
#pragma once

#include <cstdint>
#include <vector>

namespace kw {

class TBaseLookahead {
 public:
  virtual ~TBaseLookahead() = default;
  virtual void Reset() = 0;
  virtual void SetLength(int32_t n) = 0;
  // dst[i] = the window peak after src[i] (mono values, or the louder channel of stereo
  // frames); dst may be src for mono.
  virtual void ProcessMono(const float* src, float* dst, int32_t count) = 0;
  virtual void ProcessStereo(const float* src, float* dst, int32_t count) = 0;
};

class TPeakLookahead : public TBaseLookahead {
 public:
  // A window of 1.
  TPeakLookahead();
  // Zeroes the history.
  void Reset() override;
  // Below 1 counts as 1. The same length keeps the history; another length clears it.
  void SetLength(int32_t n) override;
  void ProcessMono(const float* src, float* dst, int32_t count) override;
  void ProcessStereo(const float* src, float* dst, int32_t count) override;
  // Replaces each magnitude by the largest among it and the N - 1 before it (across calls;
  // values before the first call count as 0). Returns WritePos. Real-time safe.
  int32_t Process(float* values, int32_t count);

  int32_t WindowLength = 0;  // N
  int32_t WritePos = 0;      // ring index of the newest value
  std::vector<float> Ring;   // RingSize magnitudes, then BlockCount block maxima
  float* BlockMaxima = nullptr;
  int32_t RingSize = 0;      // N rounded up to a multiple of 4; the extra entries stay 0
  int32_t BlockCount = 0;    // block maxima, a multiple of 4; 0 without blocks
  int32_t BlockSize = 1;
  int32_t BlockShift = 0;
  int32_t BlockMask = 0;     // 0: no block structure
  int32_t BlockAlign = -1;   // rounds a ring index down to its block start
  int32_t LastBlockStart = 0;
  int32_t CurrentBlockStart = 0;
  int32_t CurrentGroups = 0;  // groups of four in the current block, minus one
  float CurrentMax = 0;
  float BlocksMax = 0;
};

}  // namespace kw
