// Sample edits: inserting, deleting and cropping frames, trimming silent ends, pasting and
// mixing other samples in, the clipboard, polarity, reversal, channel operations and the
// zero-crossing search.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/SampleProcs.h"
#include "audio/WAVFiles.h"
#include "audio/WAVFloatJoin.h"
#include "audio/WAVSample.h"
#include "platform/Clipboard.h"

namespace kw {

namespace {

// Moves a position by a length change at p: positions from p on shift by n, except those in
// the deleted frames p..c-1, which become `removed`.
int32_t MovedPosition(int32_t pos, int32_t p, int32_t c, int32_t n, int32_t removed) {
  // Deleting frames 10 to 19 gives p = 10, c = 20 and n = -10: position 5 stays, 12 becomes
  // `removed`, and 25 becomes 15. For an insertion c is -1, so the test below fails and the
  // position moves by n.
  if (pos < p) return pos;
  return pos < c ? removed : pos + n;
}

// A start inside the deleted frames becomes -1, which marks the region as unset, while an end
// inside them moves to p, where the cut closes. An open end (kRegionNoEnd) is a marker rather than
// a position and must not be shifted.
void MoveRegion(TWAVRegion& r, int32_t p, int32_t c, int32_t n) {
  if (r.RegionStart < 0) return;
  r.RegionStart = MovedPosition(r.RegionStart, p, c, n, -1);
  if (r.RegionEnd != kRegionNoEnd) r.RegionEnd = MovedPosition(r.RegionEnd, p, c, n, p);
}

// The loop and regions follow a length change at p (see MovedPosition), unless locked.
void MoveRegionsFor(TWAVSample& s, int32_t p, int32_t c, int32_t n) {
  if (!s.LockRegions) {
    MoveRegion(s.Loop, p, c, n);
    for (TWAVRegion& r : s.Regions) MoveRegion(r, p, c, n);
  }
  // This check runs for locked regions too, since the length has changed beneath them either way.
  s.CheckRegions(false, false, kCheckAllRegions);
}

}  // namespace

// A negative count deletes that many frames from the position on. Without zeroFill, the new frames
// hold undefined bytes until the caller writes them, as PasteFrom does when inserting.
void TWAVSample::InsertFrames(int32_t position, int32_t count, bool zeroFill) {
  if (!LoadMappedData()) return;
  const int32_t old = Length;
  const int32_t p = std::clamp(position, 0, old);
  const size_t frameSize = GetFrameSize();
  int32_t cut = -1;  // the first frame after a deleted range, in old numbering
  int32_t n = count;
  if (n >= 0) {
    // The frames stay below 2 GiB: an insertion takes only the room that is left.
    n = std::min(n, MaxFrames() - old);
    if (n > 0) {
      // The result goes into a separate pointer first, because a failed realloc leaves the old
      // block allocated; the sample then stays as it was.
      auto* grown = static_cast<uint8_t*>(std::realloc(Data, (size_t(old) + n) * frameSize));
      if (!grown) return;
      Data = grown;
      // The tail moves up by n frames within the same block. Source and target can overlap, so
      // memcpy would not do here.
      std::memmove(Data + (size_t(p) + n) * frameSize, Data + size_t(p) * frameSize, size_t(old - p) * frameSize);
      if (zeroFill) std::memset(Data + size_t(p) * frameSize, 0, size_t(n) * frameSize);
    }
  } else {
    // The count is negated in 64 bits because the lowest int32_t has no positive counterpart. It
    // is also limited to the frames after p: with 100 frames, p = 90 and count = -20, n becomes
    // -10 and cut becomes 100.
    n = -std::min(-int64_t(n), int64_t(old - p));
    cut = p - n;
    // The tail has to move down before the block shrinks, or its last frames would be lost.
    std::memmove(Data + size_t(p) * frameSize, Data + size_t(cut) * frameSize, size_t(old - cut) * frameSize);
    // An empty result is freed explicitly, because realloc with size 0 does not behave the same on
    // every library. If shrinking fails, the larger block simply stays in use.
    if (old + n == 0) {
      std::free(Data);
      Data = nullptr;
    } else if (auto* shrunk = static_cast<uint8_t*>(std::realloc(Data, size_t(old + n) * frameSize))) {
      Data = shrunk;
    }
  }
  Length = old + n;
  MoveRegionsFor(*this, p, cut, n);
  // Appended frames extend the peak levels instead of dropping them.
  InvalidateCache(count >= 0 && p == old);
}

// The clipboard copy comes first, while the frames still exist. The negative count passed to
// InsertFrames is the size of the inclusive range: 10 to 19 gives 10 - 19 - 1 = -10.
void TWAVSample::DeleteFrames(int32_t first, int32_t last, bool toClipboard) {
  if (IsEmpty() || !ClipRange(first, last)) return;
  if (toClipboard) CopyToClipboard(first, last);
  InsertFrames(first, first - last - 1, false);
}

void DeleteFramesToFloat(TWAVSample& s, int32_t first, int32_t last) {
  if (s.IsEmpty() || !s.ClipRange(first, last) || !s.LoadMappedData()) return;
  // When the combined conversion and removal reports failure, the two steps run one after the
  // other. DeleteFrames then moves the regions itself, so this branch must return before they are
  // moved a second time below.
  if (!ConvertToFloatWithout(s, first, last)) {
    s.DeleteFrames(first, last, false);
    s.ConvertFormat(s.Channels, kSampleFloat32, false, false);
    return;
  }
  // The regions as InsertFrames moves them for the deleted frames.
  MoveRegionsFor(s, first, last + 1, -(last - first + 1));
  s.InvalidateCache();
}

// The tail goes first, because deleting the head would renumber `last`. Cropping 100 frames to
// 20..79 deletes 80..99, then 0..19, and leaves 60. When there is nothing to cut at one end, the
// range passed on is empty, such as 0..-1, and DeleteFrames relies on ClipRange to turn it down.
void TWAVSample::Crop(int32_t first, int32_t last) {
  if (IsEmpty()) return;
  ClampRange(first, last);
  DeleteFrames(last + 1, Length - 1, false);
  DeleteFrames(0, first - 1, false);
}

void TWAVSample::InsertSilence(int32_t first, int32_t last) {
  if (last >= first) InsertFrames(first, last - first + 1, true);
}

// Frames whose peak is at or below the threshold count as silent. At least one frame of the range
// survives, since both searches stop when f and l meet. The result is the number of frames removed
// at the start, by which a caller can shift positions of its own.
int32_t TWAVSample::TrimSilence(int32_t& first, int32_t& last, float threshold) {
  if (IsEmpty() || !LoadMappedData()) return 0;
  ClampRange(first, last);
  int32_t f = first, l = last;
  while (f < l && GetFramePeak(f) <= threshold) ++f;
  while (l > f && GetFramePeak(l) <= threshold) --l;
  // The end is cut first so that f still names the right frame. For a range 10..19 with sound in
  // 13..17, this deletes 18..19 and then 10..12; `last` becomes 14 and the result is 3.
  DeleteFrames(l + 1, last, false);
  DeleteFrames(first, f - 1, false);
  last = first + (l - f);
  return f - first;
}

// Mode 0 inserts the source frames, mode 2 adds them to the existing ones, and other modes
// overwrite. A negative `last` means everything in the source from sourceOffset on. Both `first`
// and `last` come back as the range really used, in this sample's final rate.
void TWAVSample::PasteFrom(TWAVSample& source, int32_t sourceOffset, bool copyRegions, int32_t mode,
                           int32_t& first, int32_t& last) {
  if (!LoadMappedData()) return;
  // Mixing adds the values as floats further down, so this sample must be float before the source
  // is matched to it.
  if (mode == 2) ConvertFormat(Channels, kSampleFloat32, false, true);
  // Both rates are noted before MatchFormat, which may change either one. Positions are then
  // rescaled to keep their time: going from 44100 to 48000 Hz, first = 44100 becomes 48000.
  const double rate = SampleRate, sourceRate = source.SampleRate;
  MatchFormat(source, 7);
  if (SampleRate != rate) {
    first = int32_t(std::nearbyint(SampleRate * (first / rate)));
    if (last >= 0) last = int32_t(std::nearbyint(last / rate * SampleRate));
  }
  if (source.SampleRate != sourceRate)
    sourceOffset = int32_t(std::nearbyint(SampleRate * (sourceOffset / sourceRate)));
  first = std::clamp(first, 0, Length);
  // This must be decided before InsertFrames changes Length; the answer is used at the end to keep
  // the existing peak levels.
  const bool appending = first == Length;
  // The sum is made in 64 bits and capped one below INT32_MAX, so that last - first + 1 still
  // fits. With first = 100, 50 source frames and sourceOffset = 10, `last` is 139.
  if (last < 0) last = int32_t(std::min<int64_t>(int64_t(first) + source.Length - sourceOffset - 1, INT32_MAX - 1));
  if (last < first) return;
  // Inserting makes room for the whole range, which is about to be overwritten and needs no zeros.
  // The other modes only append what is missing at the end, as silence, so that mixing adds to
  // zero there.
  if (mode == 0)
    InsertFrames(first, last - first + 1, false);
  else if (last >= Length)
    InsertFrames(Length, last - Length + 1, true);
  // Nothing is written past the frames the sample could take.
  last = std::min(last, Length - 1);
  if (last < first || !Data) return;
  const int32_t n = last - first + 1;
  bool copied = false;
  // `copied` tells whether the frames are a separate buffer that must be freed here, or belong to
  // the source.
  auto* frames = static_cast<uint8_t*>(source.GetFramesPadded(sourceOffset, sourceOffset + n - 1, copied));
  if (frames) {
    uint8_t* at = GetFramePtr(first);
    if (mode == 2) {
      auto* dst = reinterpret_cast<float*>(at);
      const auto* src = reinterpret_cast<const float*>(frames);
      for (size_t i = 0, values = size_t(n) * Channels; i < values; ++i) dst[i] += src[i];
    } else {
      // The source may be this same sample, so the two ranges can overlap.
      std::memmove(at, frames, size_t(n) << FrameShift);
    }
    if (copied) std::free(frames);
  }
  if (copyRegions) {
    // Regions keep their place relative to the pasted audio: with sourceOffset = 10 and first =
    // 100, a region starting at 15 moves to 105. Only the start decides whether a region comes
    // along; its end may lie beyond the pasted part.
    const int32_t shift = first - sourceOffset;
    auto inSource = [&](int32_t start) { return start >= sourceOffset && start <= sourceOffset + n - 1; };
    auto moved = [&](TWAVRegion r) {
      r.RegionStart += shift;
      if (r.RegionEnd != kRegionNoEnd) r.RegionEnd += shift;
      return r;
    };
    // Without this copy, push_back could invalidate the range being iterated when a sample is
    // pasted into itself.
    const TWAVRegions regions = source.Regions;  // the source may be this sample
    const TWAVRegion sourceLoop = source.Loop;
    for (const TWAVRegion& r : regions)
      if (inSource(r.RegionStart)) Regions.push_back(moved(r));
    // A loop already set in this sample is kept; the source's loop is only taken over when there
    // is none.
    if (Loop.RegionStart < 0 && sourceLoop.RegionStart >= 0 && inSource(sourceLoop.RegionStart)) {
      Loop = moved(sourceLoop);
      LoopType = source.LoopType;
    }
    CheckRegions(false, true, kCheckAllRegions);
  }
  InvalidateCache(appending);
}

void TWAVSample::InsertSample(TWAVSample& source, int32_t& first, int32_t mode, int32_t& last) {
  // A negative `last` makes PasteFrom work out the end from the source's length and hand it back.
  last = -1;
  PasteFrom(source, 0, true, mode, first, last);
}

void TWAVSample::CopyToClipboard(int32_t first, int32_t last) { CopyWAVToClipboard(*this, first, last, 0); }

int TWAVSample::PasteFromClipboard() { return PasteWAVFromClipboard(*this); }

bool TWAVSample::ClipboardHasAudio() {
  return ClipboardHasFormat(CF_WAVE) || (CF_AudioClipboardFile && ClipboardHasFormat(CF_AudioClipboardFile));
}

void TWAVSample::Invert(int32_t first, int32_t last) {
  if (!LoadMappedData() || !Data || !ClipRange(first, last)) return;
  // Going through GetValue and SetValue keeps this loop independent of the sample type.
  for (int32_t f = first; f <= last; ++f)
    for (int c = 0; c < Channels; ++c) SetValue(f, c, -GetValue(f, c));
  InvalidateCache();
}

// Whole frames are swapped from both ends inwards, so the channels keep their order and the middle
// frame of an odd count stays in place.
void TWAVSample::Reverse(int32_t first, int32_t last) {
  if (IsEmpty() || !LoadMappedData() || !Data || !ClipRange(first, last)) return;
  const size_t size = GetFrameSize();
  // Room for one stereo frame of 8-byte values.
  uint8_t tmp[16];
  for (int32_t a = first, b = last; a < b; ++a, --b) {
    std::memcpy(tmp, GetFramePtr(a), size);
    std::memcpy(GetFramePtr(a), GetFramePtr(b), size);
    std::memcpy(GetFramePtr(b), tmp, size);
  }
  if (!LockRegions) {
    auto mirror = [&](int32_t& pos) {
      // Reversing 10..19 sends position 12 to 17. Positions outside the reversed range stay put.
      if (pos >= first && pos <= last) pos = first + last - pos;
    };
    auto flip = [&](TWAVRegion& r) {
      if (r.RegionStart < 0) return;
      mirror(r.RegionStart);
      if (r.RegionEnd == kRegionNoEnd) return;
      mirror(r.RegionEnd);
      // Mirroring turns a region around: 12..15 becomes 17..14 and is swapped to 14..17.
      if (r.RegionEnd < r.RegionStart) std::swap(r.RegionStart, r.RegionEnd);
    };
    flip(Loop);
    for (TWAVRegion& r : Regions) flip(r);
    CheckRegions(false, false, kCheckAllRegions);
  }
  InvalidateCache();
}

void TWAVSample::SwapChannels(int32_t first, int32_t last) {
  if (Channels != 2 || !LoadMappedData() || !Data || !ClipRange(first, last)) return;
  const int bytes = GetBytesPerSample();
  uint8_t tmp[8];
  for (int32_t f = first; f <= last; ++f) {
    uint8_t* p = GetFramePtr(f);
    std::memcpy(tmp, p, bytes);
    std::memcpy(p, p + bytes, bytes);
    std::memcpy(p + bytes, tmp, bytes);
  }
  InvalidateCache();
}

// A whole-sample range turns the sample into mono. A partial range cannot change the channel
// count, so there the chosen channel is copied over the other and the sample stays stereo.
void TWAVSample::ExtractChannel(int32_t first, int32_t last, int channel) {
  if (Channels != 2 || (channel != 0 && channel != 1) || !LoadMappedData() || !Data || !ClipRange(first, last))
    return;
  const int bytes = GetBytesPerSample();
  if (first == 0 && last == Length - 1) {
    auto* mono = static_cast<uint8_t*>(std::malloc(size_t(Length) * bytes));
    if (!mono) return;
    // The copy is finished before the format changes, while frame addresses still follow the
    // stereo layout. AttachData then hands the buffer to the sample, and the two saved lengths are
    // put back because the frame count is unchanged.
    for (int32_t f = 0; f < Length; ++f) std::memcpy(mono + size_t(f) * bytes, GetFramePtr(f) + channel * bytes, bytes);
    const int32_t frames = Length, trimmed = TrimmedLength, aux = AuxLength;
    SetFormatInfo(1, SampleType);
    AttachData(mono, frames);
    TrimmedLength = trimmed;
    AuxLength = aux;
    return;
  }
  for (int32_t f = first; f <= last; ++f) {
    uint8_t* p = GetFramePtr(f);
    std::memcpy(p + (1 - channel) * bytes, p + channel * bytes, bytes);
  }
  InvalidateCache();
}

int32_t TWAVSample::FindZeroCrossing(int32_t frame, int32_t searchFirst, int32_t searchLast) {
  if (IsEmpty()) return frame;
  frame = ClampFrame(frame);
  // A negative searchFirst selects a window of 50 ms on each side and ignores searchLast; at 44100
  // Hz that is 2205 frames each way.
  if (searchFirst < 0) {
    const int32_t w = int32_t(std::nearbyint(SampleRate * 0.05));
    searchFirst = frame - w;
    searchLast = frame + w;
  }
  // The window is widened where needed to include the frame itself, so the offsets passed on run
  // from zero or below to zero or above.
  searchFirst = std::min(ClampFrame(searchFirst), frame);
  searchLast = std::max(ClampFrame(searchLast), frame);
  const bool isFloat = SampleType == kSampleFloat32;
  TWAVMappedView view;
  std::vector<float> converted;
  const void* data = nullptr;
  if (SampleType == kSampleInt16 || isFloat) {
    data = MapFrames(view, *this, searchFirst, searchLast);
  } else {
    // The search reads 16-bit or float values: other types are read as float.
    converted.resize(size_t(searchLast - searchFirst + 1) * Channels);
    data = GetMappedFramesAs(view, converted.data(), searchFirst, searchLast, kSampleFloat32, Channels);
  }
  // If the frames cannot be read, the offset stays 0 and the clamped frame is returned.
  int32_t offset = 0;
  if (data) {
    const bool asFloat = isFloat || !converted.empty();
    // The search starts at the frame, not at the window's start, and takes signed offsets. For
    // frame 1000 in a window 800..1200 of stereo floats, `at` lies 200 * 2 * 4 = 1600 bytes in and
    // the limits are -200 and 200.
    const auto* at = static_cast<const uint8_t*>(data) + (size_t(frame - searchFirst) * Channels) * (asFloat ? 4 : 2);
    offset = Channels == 2 ? FindZeroCrossingStereo(at, searchFirst - frame, searchLast - frame, asFloat)
                           : FindZeroCrossingMono(at, searchFirst - frame, searchLast - frame, asFloat);
  }
  // `data` may point into the view, so the view is released only after the search.
  ReleaseMappedView(view);
  return frame + offset;
}

int32_t TWAVSample::FindNearestZeroCrossing(int32_t frame) { return FindZeroCrossing(frame, -1, -1); }

}  // namespace kw
