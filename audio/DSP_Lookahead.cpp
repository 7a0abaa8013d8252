#include "audio/DSP_Lookahead.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "audio/DSP_IPP.h"
#include "audio/MixRoutines.h"

namespace kw {

namespace {

// The largest of groups x 4 magnitudes (at least 0), a group of four at a time.
float BlockMax(const float* data, int32_t groups) {
#if defined(__SSE__)
  // Two running maxima, so that consecutive groups do not wait for each other.
  __m128 m = _mm_setzero_ps(), n = _mm_setzero_ps();
  int32_t g = 0;
  for (; g + 1 < groups; g += 2, data += 8) {
    m = _mm_max_ps(m, _mm_loadu_ps(data));
    n = _mm_max_ps(n, _mm_loadu_ps(data + 4));
  }
  if (g < groups) m = _mm_max_ps(m, _mm_loadu_ps(data));
  m = _mm_max_ps(m, n);
  m = _mm_max_ps(m, _mm_movehl_ps(m, m));
  m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
  return _mm_cvtss_f32(m);
#else
  float m[4] = {};
  for (int32_t g = 0; g < groups; ++g, data += 4)
    for (int j = 0; j < 4; ++j) m[j] = std::max(m[j], data[j]);
  return std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
#endif
}

int32_t RoundUp4(int32_t n) { return (n + 3) & ~3; }

}  // namespace

TPeakLookahead::TPeakLookahead() { SetLength(0); }

void TPeakLookahead::Reset() {
  std::fill(Ring.begin(), Ring.end(), 0.0f);
  WritePos = LastBlockStart = CurrentBlockStart = 0;
  CurrentMax = BlocksMax = 0;
  const int32_t scanned = BlockMask ? std::min(WindowLength, BlockSize) : WindowLength;
  CurrentGroups = (scanned + 3) / 4 - 1;
}

void TPeakLookahead::SetLength(int32_t n) {
  n = std::max(n, 1);
  if (n == WindowLength) return;
  WindowLength = n;
  // Blocks of about sqrt(N) / 2: a quarter of the per-sample scan moves into the block maxima.
  const int32_t s = int32_t(std::nearbyint(std::sqrt(double(n))));
  int32_t k = 0;
  while ((1 << k) < s) ++k;
  if (k < 2) k = 0;
  else if (k >= 3) --k;
  BlockShift = k;
  BlockSize = 1 << k;
  BlockMask = BlockSize - 1;
  BlockAlign = -BlockSize;
  RingSize = RoundUp4(n);
  BlockCount = BlockMask ? RoundUp4((n + BlockMask) >> BlockShift) : 0;
  Ring.assign(size_t(RingSize) + BlockCount, 0.0f);
  BlockMaxima = Ring.data() + RingSize;
  Reset();
}

int32_t TPeakLookahead::Process(float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (++WritePos == WindowLength) WritePos = 0;
    Ring[WritePos] = values[i];
    if (BlockMask && (WritePos & BlockMask) == 0) {
      // A new block starts: store the finished one's maximum, clear the new one's.
      BlockMaxima[LastBlockStart >> BlockShift] = CurrentMax;
      BlockMaxima[WritePos >> BlockShift] = 0;
      BlocksMax = BlockMax(BlockMaxima, BlockCount / 4);
      CurrentBlockStart = WritePos & BlockAlign;
      CurrentGroups = (std::min(WindowLength, CurrentBlockStart + BlockSize) - CurrentBlockStart + 3) / 4 - 1;
      LastBlockStart = WritePos;
    }
    // The current block also holds older values still inside the window past WritePos.
    CurrentMax = BlockMax(Ring.data() + CurrentBlockStart, CurrentGroups + 1);
    values[i] = std::max(BlocksMax, CurrentMax);
  }
  return WritePos;
}

void TPeakLookahead::ProcessMono(const float* src, float* dst, int32_t count) {
  if (count < 1) return;
  ippsAbs_32f(src, dst, count);
  Process(dst, count);
}

void TPeakLookahead::ProcessStereo(const float* src, float* dst, int32_t count) {
  if (count < 1) return;
  StereoPeakPerFrame(src, dst, count);
  Process(dst, count);
}

}  // namespace kw
