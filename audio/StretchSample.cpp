#include "audio/StretchSample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "audio/DSP_BeatDetection.h"
#include "audio/DSP_Stretching.h"
#include "audio/SampleProcs.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/UserQuestions.h"
#include "platform/MessageBox.h"

namespace kw {

const char* const kStretchLibraryMissingText =
    "Error|Elastique DLL couldn't be opened. Please reinstall the application.";

namespace {

constexpr uint32_t kAllButLoopMask = kCheckAllRegions & ~1u;

bool IsWholeSampleMode(int32_t m) { return m == 0 || m == 1 || m == 2 || (m >= 6 && m <= 9); }

int32_t Round(double x) { return RoundClampInt32(x); }

// The float frames of a new length, zeroed; throws like the memory manager when it cannot.
float* NewFrames(int32_t frames, int channels) {
  auto* p = static_cast<float*>(std::calloc(size_t(std::max(frames, 1)) * channels, sizeof(float)));
  if (!p) throw std::bad_alloc();
  return p;
}

// Replaces the sample's frames by a float buffer of `frames` frames (taken over).
void ReplaceFrames(TWAVSample& sample, float* frames, int32_t length) {
  const int channels = sample.Channels;
  sample.FreeData(false);
  sample.SetFormatInfo(static_cast<uint8_t>(channels), kSampleFloat32);
  sample.AttachData(frames, length);
}

// Slice modes: every region is a slice; each is taken from the frames as they were and laid
// into the new frames at its new start, stretched to its new span in mode 3.
void StretchSlices(TWAVSample& sample, TTimeStretcher& stretcher, int32_t length, double f, int32_t mode, int32_t m,
                   double pitch, double framesPerBeat, bool hadSlices) {
  const int channels = sample.Channels;
  if (!hadSlices) {
    TBeatDetector detector;
    detector.Analyze(&sample);
    detector.FindSlices();
    detector.AddSlicesToSample(sample);
    if (sample.Regions.empty()) sample.AddRegion("", 0, kRegionNoEnd);
  }
  // Each region carries its index as a tag through the moves; the copy keeps the old spans.
  for (size_t i = 0; i < sample.Regions.size(); ++i) sample.Regions[i].CueId = static_cast<int32_t>(i);
  std::vector<bool> detected(sample.Regions.size());
  for (size_t i = 0; i < sample.Regions.size(); ++i)
    detected[i] = !hadSlices && sample.Regions[i].RegionType == kRegionBeat;
  sample.CheckRegions(true, true, kAllButLoopMask);
  const TWAVRegions sources = sample.Regions;

  // The old frames stay in `source` while the sample takes the new ones.
  TWAVSample source;
  source.CopyFrom(sample, kCopyTakeFrames | kCopyRate);
  ReplaceFrames(sample, NewFrames(length, channels), length);
  sample.ScalePositions(f);
  for (TWAVRegion& r : sample.Regions) {
    if (r.RegionValue >= 0) r.RegionStart = Round(r.RegionValue * framesPerBeat);
    r.RegionEnd = kRegionNoEnd;
  }
  sample.CheckRegions(false, true, kAllButLoopMask);

  auto* out = reinterpret_cast<float*>(sample.Data);
  const int32_t tail = Round(0.01 * sample.SampleRate);
  const int32_t count = static_cast<int32_t>(sample.Regions.size());
  int32_t previousSource = -1;
  std::vector<float> slice, result;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t s = sample.Regions[size_t(i)].RegionStart, end = sample.GetRegionEnd(i);
    int32_t o = 0, n = 0;
    for (const TWAVRegion& r : sources)
      if (r.CueId == sample.Regions[size_t(i)].CueId) {
        o = r.RegionStart;
        n = r.RegionEnd - r.RegionStart + 1;
        break;
      }
    if (o == previousSource) continue;
    previousSource = o;
    int32_t a = std::min(length - 1, end) - s + 1;
    if (a < n) a = std::min(length - 1, end + std::min(n - a, tail)) - s + 1;
    if (a < 1) continue;
    if (mode == 5 || m == 4) n = std::min(a, n);
    if (m != 3) a = std::min(a, n);
    slice.assign(size_t(std::max(n, 0)) * channels, 0.0f);
    if (n > 0) source.GetFramesAs(slice.data(), o, o + n - 1, kSampleFloat32, channels);
    const bool last = i == count - 1;
    const bool stretched = a != n || pitch != 1;
    if (stretched) {
      if (!last && n > 0) DeclickBuffer(&slice[size_t(n - 1) * channels], n, channels, sample.SampleRate, true, 0.5f);
      stretcher.ProgressOffset = s;
      result.assign(size_t(a) * channels, 0.0f);
      stretcher.Stretch(slice.data(), result.data(), n, a, pitch, channels, kSampleFloat32);
    }
    std::vector<float>& piece = stretched ? result : slice;
    if (!last) DeclickBuffer(&piece[size_t(a - 1) * channels], a, channels, sample.SampleRate, true, 0.5f);
    float* to = out + size_t(s) * channels;
    for (size_t k = 0; k < size_t(a) * channels; ++k) to[k] += piece[k];
  }

  if (!hadSlices) {
    std::erase_if(sample.Regions, [&](const TWAVRegion& r) {
      return r.CueId >= 0 && size_t(r.CueId) < detected.size() && detected[size_t(r.CueId)];
    });
  }
  sample.CheckRegions(false, true, kAllButLoopMask);
  for (TWAVRegion& r : sample.Regions) r.CueId = INT32_MAX;
}

}  // namespace

void StretchSample(TWAVSample& sample, int32_t newLength, int32_t mode, double pitch, double framesPerBeat) {
  sample.LoadMappedData();
  if (sample.Length < 1) return;
  const bool hadSlices = sample.Regions.size() >= 2;
  const int32_t trimmed = sample.TrimmedLength, aux = sample.AuxLength;
  const int32_t m = mode == 5 ? (hadSlices ? 3 : 1) : mode;
  if (newLength == sample.Length && pitch == 1 && IsWholeSampleMode(m)) return;

  TTimeStretcher stretcher;
  if (stretcher.Init(256, sample.Channels, sample.SampleRate, m) != 0) {
    PostHintMessageBox(kStretchLibraryMissingText, MB_OK | MB_ICONHAND);
    return;
  }
  double f = double(newLength) / sample.Length;
  const double unclamped = f;
  ClampStretchFactors(f, pitch);
  if (m == 4) f = unclamped;
  const int32_t length = Round(sample.Length * f);
  if (length < 1) return;
  stretcher.ProgressOffset = 0;
  stretcher.ProgressTotal = length;

  if (IsWholeSampleMode(m)) {
    // The stretcher reads 16-bit or float frames.
    if (sample.SampleType == kSampleFloat64) sample.ConvertFormat(sample.Channels, kSampleFloat32, false, false);
    float* out = NewFrames(length, sample.Channels);
    stretcher.Stretch(sample.Data, out, sample.Length, length, pitch, sample.Channels, sample.SampleType);
    ReplaceFrames(sample, out, length);
    sample.ScalePositions(f);
  } else {
    StretchSlices(sample, stretcher, length, f, mode, m, pitch, framesPerBeat, hadSlices);
  }
  // The lengths the owner keeps come through the new frames (scaled into them).
  sample.AuxLength = aux;
  sample.TrimmedLength = std::min(Round(trimmed * f), length);
  // A negative tempo counts beats that do not change with the length.
  if (sample.Tempo > 0) sample.Tempo /= f;
}

}  // namespace kw
