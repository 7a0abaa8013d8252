// Resampling a whole sample by a ratio.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "audio/DSP_FFT.h"
#include "audio/DSP_FFTFilter.h"
#include "audio/DSP_Resample.h"
#include "audio/SoundProcs.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"

namespace kw {

namespace {

// Before shortening at the best quality: an FFT low-pass at the new Nyquist frequency, with
// a short raised-cosine edge.
void LowPassForShortening(TWAVSample& s, double ratio) {
  const std::string caption = ThreadProgress.Caption;
  // At 44100 Hz, 88200 rounds up to 2^17, giving 131073 rows. Ratio 0.5 then puts the cut at row
  // 65536.
  const int32_t k = std::clamp(CeilLog2(uint32_t(std::lrint(2 * s.SampleRate))), 4, 20);
  const int32_t rows = (1 << k) + 1;
  TWAVSample response(1, kSampleFloat32, rows, true);
  response.SetSampleRate(0, s.SampleRate);
  const int32_t c = std::min(int32_t(std::nearbyint(rows * ratio)), rows);
  auto* r = reinterpret_cast<float*>(response.Data);
  std::fill(r, r + c, 1.0f);
  const int32_t edge = c / 32 + 1;
  // Fade takes the end level before the start level: the gain falls from 1 to 0 over the last edge
  // rows before the cut, so the slope stays under the new Nyquist frequency.
  response.Fade(c - edge, c - 1, 0, 4, 0, 1);
  TFFTFilter filter;
  filter.SetTarget(&s);
  filter.SetResponse(response, false);
  int32_t first = 0, last = s.Length - 1;
  filter.Process(first, last);
  filter.Mix(first, last);
  ThreadProgress.Caption = caption;
}

}  // namespace

bool TWAVSample::Resample(int quality, double ratio) {
  if (ratio == 1) return true;
  // The negated test also rejects NaN.
  if (!(ratio > 0) || !std::isfinite(ratio)) return false;
  quality = std::clamp(quality, 1, 10);
  bool made = true;
  if (!IsEmpty() && LoadMappedData()) {
    // The resampler reads 16-bit and float frames.
    if (SampleType == kSampleFloat64) ConvertFormat(Channels, kSampleFloat32, false, false);
    const bool shortenBest = quality == 10 && ratio < 1;
    if (shortenBest) LowPassForShortening(*this, ratio);
    // A float frame takes 8 bytes in stereo and 4 in mono, hence the shifts; the cap keeps the
    // buffer within kMaxSampleBytes.
    const int32_t n = int32_t(std::min<double>(std::nearbyint(Length * ratio), kMaxSampleBytes >> (Channels == 2 ? 3 : 2)));
    // malloc(0) may return null, which would read as a failure, so at least one byte is asked for.
    auto* buffer = static_cast<float*>(std::malloc(std::max<size_t>(size_t(n) * Channels * 4, 1)));
    if (!buffer) {
      FreeData(true);
      made = false;
    } else {
      TResampler resampler;
      const bool loopsAtEnd = LoopOn && Loop.RegionStart >= 0 && Loop.RegionEnd >= Length - 1;
      resampler.SetSample(this, loopsAtEnd);
      resampler.RenderPastEnd = true;
      resampler.AntiAlias = !shortenBest;
      resampler.SetPoints(KernelSizeForQuality(quality));
      // The speed is in source frames per output frame: ratio 2 reads at 0.5.
      resampler.SetSpeed(1 / ratio);
      for (int32_t done = 0; done < n;) {
        const int32_t count = std::min(1024, n - done);
        resampler.Read(buffer + size_t(done) * Channels, count, false);
        done += count;
        DoProgress(this, done, n);
      }
      const int32_t trimmed = TrimmedLength;
      // The old frames can go only now, as the resampler was reading them.
      FreeData(true);
      SetFormatInfo(Channels, kSampleFloat32);
      AttachData(buffer, n);
      TrimmedLength = int32_t(std::min<double>(std::nearbyint(trimmed * ratio), n));
    }
  }
  InvalidateCache();
  // Comes after AttachData, because the region check inside clips to the new Length.
  ScalePositions(ratio);
  return made;
}

}  // namespace kw
