#include "audio/DSP_Lookahead.h"

#include <algorithm>
#include <cmath>

#include "audio/DSP_IPP.h"
#include "audio/MixRoutines.h"

namespace kw {

namespace {

// The largest of groups x 4 magnitudes, four running maxima at a time.
float BlockMax(const float* data, int32_t groups) {
  float m0 = 0, m1 = 0, m2 = 0, m3 = 0;
  for (int32_t g = 0; g < groups; ++g, data += 4) {
    m0 = std::max(m0, data[0]);
    m1 = std::max(m1, data[1]);
    m2 = std::max(m2, data[2]);
    m3 = std::max(m3, data[3]);
  }
  return std::max(std::max(m0, m1), std::max(m2, m3));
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
