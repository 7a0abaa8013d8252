// Peak levels of a sample for waveform displays.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/DSP_IPP.h"
#include "audio/PeakEpoch.h"
#include "audio/WAVSample.h"
#include "core/UserQuestions.h"

namespace kw {

namespace {

std::atomic<uint32_t> gPeakEpoch{0};

}  // namespace

// Code that keeps peaks of its own can compare this number with the one it saw before; a
// difference means that the peaks must be read again.
uint32_t PeakEpoch() { return gPeakEpoch.load(std::memory_order_acquire); }

// The result spans both pairs: (-100, 50) merged with (-20, 300) gives (-100, 300).
void MergePeakPair(int32_t& accumulator, int32_t pair) {
  int16_t lo = std::min(PeakPairMin(accumulator), PeakPairMin(pair));
  int16_t hi = std::max(PeakPairMax(accumulator), PeakPairMax(pair));
  accumulator = PackPeakPair(lo, hi);
}

namespace {

inline int16_t FloatPeak(float x) {
  // Full scale 1.0 becomes 16384, which leaves room for float peaks up to just under 2.0 before
  // they are clamped.
  float v = std::nearbyint(x * 16384.0f);
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  // NaN fails both comparisons above and would make the cast undefined, so it is shown as 0.
  if (v != v) return 0;
  return static_cast<int16_t>(v);
}

// Minimum and maximum of two lanes (even and odd positions) of interleaved values; a last
// single value counts for lane 0.
template <typename T>
void ScanLanes(const T* v, size_t count, T (&lo)[2], T (&hi)[2]) {
  // The caller seeds lo and hi. A NaN fails every comparison below and is therefore skipped.
  T lo0 = lo[0], lo1 = lo[1], hi0 = hi[0], hi1 = hi[1];
  size_t pairs = count / 2;
  for (size_t i = 0; i < pairs; ++i) {
    T a = v[2 * i], b = v[2 * i + 1];
    lo0 = a < lo0 ? a : lo0;
    hi0 = a > hi0 ? a : hi0;
    lo1 = b < lo1 ? b : lo1;
    hi1 = b > hi1 ? b : hi1;
  }
  if (count & 1) {
    T a = v[count - 1];
    lo0 = a < lo0 ? a : lo0;
    hi0 = a > hi0 ? a : hi0;
  }
  lo[0] = lo0;
  lo[1] = lo1;
  hi[0] = hi0;
  hi[1] = hi1;
}

}  // namespace

// `pair` is left unchanged when there is nothing to read or the frames cannot be mapped. Both
// callers rely on this and set it to a harmless value beforehand. The sample's own View is used,
// so successive blocks can share one mapped window.
void TWAVSample::GetBlockPeaks(int32_t first, int32_t frames, uint8_t selector, int32_t& pair) {
  if (frames < 1) return;
  const uint8_t* p = MapFrames(View, *this, first, first + frames - 1);
  if (!p) return;
  // MapFrames clamps the range, so the count must be cut the same way or the scan would run past
  // the data.
  frames = std::min(frames, Length - ClampFrame(first));
  const size_t count = static_cast<size_t>(frames) * Channels;
  // In a mono sample the two lanes are just alternate frames, so they have to be combined whatever
  // the selector says.
  const bool both = Channels == 1 || (selector & kPeakBothChannels);
  const int lane = selector & 1;
  int16_t lo, hi;
  if (SampleType == kSampleInt16) {
    // The seeds are reversed extremes, so the first value scanned replaces both.
    int16_t l[2] = {32767, 32767}, h[2] = {-32768, -32768};
    ScanLanes(reinterpret_cast<const int16_t*>(p), count, l, h);
    int16_t mn = both ? std::min(l[0], l[1]) : l[lane];
    int16_t mx = both ? std::max(h[0], h[1]) : h[lane];
    // Halving brings 16-bit values to the scale of FloatPeak: 32767 becomes 16383 and -32768
    // becomes -16384.
    lo = static_cast<int16_t>(mn >> 1);
    hi = static_cast<int16_t>(mx >> 1);
  } else if (SampleType == kSampleFloat32) {
    // These seeds lie far outside the range FloatPeak can express, so values beyond them are
    // clamped to the same result anyway.
    float l[2] = {16.0f, 16.0f}, h[2] = {-16.0f, -16.0f};
    ScanLanes(reinterpret_cast<const float*>(p), count, l, h);
    lo = FloatPeak(both ? std::min(l[0], l[1]) : l[lane]);
    hi = FloatPeak(both ? std::max(h[0], h[1]) : h[lane]);
  } else {
    double l[2] = {16.0, 16.0}, h[2] = {-16.0, -16.0};
    ScanLanes(reinterpret_cast<const double*>(p), count, l, h);
    lo = FloatPeak(static_cast<float>(both ? std::min(l[0], l[1]) : l[lane]));
    hi = FloatPeak(static_cast<float>(both ? std::max(h[0], h[1]) : h[lane]));
  }
  pair = PackPeakPair(lo, hi);
}

void TWAVSample::ClearMipMaps() {
  MipMaps.clear();
  // Peaks kept elsewhere (the playlist's waveforms) are read again.
  gPeakEpoch.fetch_add(1, std::memory_order_acq_rel);
}

// Finds or creates the level for this block size and selector, and brings it up to date with
// Length. The pointer refers to an entry of MipMaps and does not outlive ClearMipMaps.
TWAVMipMap* TWAVSample::GetMipMap(int32_t blockSize, uint8_t selector) {
  if (blockSize < 1) return nullptr;
  TWAVMipMap* level = nullptr;
  for (TWAVMipMap& m : MipMaps)
    if (m.BlockSize == blockSize && m.Selector == selector) level = &m;
  if (!level) {
    MipMaps.emplace_back();
    level = &MipMaps.back();
    level->BlockSize = blockSize;
    level->Selector = selector;
  }
  // Only the length is compared. An edit that changes values but not the length goes unnoticed
  // unless the levels are cleared.
  if (level->SampleLength == Length) return level;
  const bool wait = !IsInMemory();
  if (wait) BeginWaitCursor();
  // The last block may have been partial: it is computed again with the new ones.
  int32_t from = level->BlockCount > 0 ? level->BlockCount - 1 : 0;
  level->SampleLength = Length;
  level->BlockCount = static_cast<int32_t>((static_cast<int64_t>(Length) + blockSize - 1) / blockSize);
  level->Minima.resize(level->BlockCount);
  level->Maxima.resize(level->BlockCount);
  for (int32_t j = from; j < level->BlockCount; ++j) {
    int32_t start = static_cast<int32_t>(static_cast<int64_t>(j) * blockSize);
    int32_t frames = std::min(blockSize, Length - start);
    // A block that cannot be read keeps this value and is drawn as silence.
    int32_t pair = 0;
    GetBlockPeaks(start, frames, selector, pair);
    level->Minima[j] = PeakPairMin(pair);
    level->Maxima[j] = PeakPairMax(pair);
  }
  if (wait) EndWaitCursor();
  return level;
}

// Merges the peaks of the range into the accumulator, which the caller must initialise. The range
// is first cut to the sample, and an empty remainder changes nothing.
void TWAVSample::GetPeakRange(int32_t first, int32_t count, bool outward, const TWAVMipMap* level,
                              int32_t& accumulator, uint8_t selector) {
  if (first < 0) {
    count += first;
    first = 0;
  }
  if (static_cast<int64_t>(first) + count > Length) count = Length - first;
  if (count < 1) return;
  auto merge = [&](int32_t from, int32_t frames) {
    if (frames < 1) return;
    // Starting from the accumulator makes a failed read harmless, because merging it with itself
    // has no effect.
    int32_t pair = accumulator;
    GetBlockPeaks(from, frames, selector, pair);
    MergePeakPair(accumulator, pair);
  };
  if (!level || level->BlockSize < 1) {
    merge(first, count);
    return;
  }
  const int64_t b = level->BlockSize;
  const int64_t end = static_cast<int64_t>(first) + count;
  int64_t b0, b1;
  if (outward) {
    // Rounding outward takes every block the range touches. No sample data is read, but the result
    // may include peaks from just outside the range.
    b0 = first / b;
    b1 = std::min<int64_t>((end + b - 1) / b, level->BlockCount);
  } else {
    // Rounding inward uses only blocks wholly inside the range and reads the rest from the
    // samples. For frames 100..599 and blocks of 256, block 1 comes from the level, while 100..255
    // and 512..599 are read directly. A range within a single block can be read twice, which does
    // not alter a minimum or maximum.
    b0 = (first + b - 1) / b;
    b1 = std::min<int64_t>(end / b, level->BlockCount);
    int64_t headEnd = std::min(b0 * b, end);
    merge(first, static_cast<int32_t>(headEnd - first));
    int64_t tailStart = std::max<int64_t>(b1 * b, first);
    merge(static_cast<int32_t>(tailStart), static_cast<int32_t>(end - tailStart));
  }
  // The block index is also limited to the values actually stored, since the level passed in need
  // not match the current length.
  b1 = std::min<int64_t>(b1, static_cast<int64_t>(level->Minima.size()));
  if (b1 - b0 >= 1) {
    const int n = static_cast<int>(b1 - b0);
    int16_t lo, hi;
    // The library functions are called through pointers that may be null, in which case the
    // standard algorithms give the same result.
    if (ippsMin_16s && ippsMax_16s) {
      ippsMin_16s(level->Minima.data() + b0, n, &lo);
      ippsMax_16s(level->Maxima.data() + b0, n, &hi);
    } else {
      lo = *std::min_element(level->Minima.begin() + b0, level->Minima.begin() + b1);
      hi = *std::max_element(level->Maxima.begin() + b0, level->Maxima.begin() + b1);
    }
    MergePeakPair(accumulator, PackPeakPair(lo, hi));
  }
}

}  // namespace kw
