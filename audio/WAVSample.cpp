/*
 * Keeps the frames of an audio sample, in a memory block it owns or in a mapped file, and
 * converts, copies and measures them. Storage changes run through FreeData, SetFormatInfo and
 * AttachData, in an order that lets sizes follow the new format; FreeData and AttachData also drop
 * the cached peaks and the mapped window. ConvertFrames does the format changes for whole samples
 * and for ranges fetched by callers. Readers that must work for both kinds of storage go through
 * MapFrames, while writers load a mapped file into memory first.
 */
#include "audio/WAVSample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/DSP_IPP.h"
#include "audio/WAVFiles.h"
#include "audio/WAVFloatJoin.h"
#include "core/AllTools.h"
#include "platform/FileMapping.h"
#include "platform/LargeBlocks.h"

namespace kw {

// Indexed by the sample type, and the names below by the channel count, which is why their entry 0
// is empty.
const char* const SampleTypeNames[3] = {"16Bit int", "32Bit float", "64Bit float"};
const char* const ChannelNames[3] = {"", "mono", "stereo"};

namespace {

constexpr float kInt16ToFloat = 0.000030517578125f;  // 1 / 32768

// Float in -1..1 (clipped; NaN becomes 0) to a 16-bit value at the scale 32767.
inline int16_t ClipToInt16(float v) {
  // NaN fails both range tests and is caught by the third. 1.0 gives 32767 and -1.0 gives -32767,
  // so a 16-bit -32768, read as -1.0, comes back as -32767.
  if (v > 1.0f) v = 1.0f;
  else if (v < -1.0f) v = -1.0f;
  else if (v != v) v = 0.0f;
  return static_cast<int16_t>(std::lrintf(v * 32767.0f));
}

// For values already at 16-bit scale. The limits are tested before rounding, so 32768.0 becomes
// 32767 and does not wrap around.
inline int16_t RoundClampInt16(double v) {
  if (!(v == v)) return 0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<int16_t>(std::lrint(v));
}

// 16-bit values to floats at x / 32768, through the vector library when it is there. The
// frames never overlap (an in-place conversion reads from a copy where they would), so the
// loop needs no check for it.
void Int16ToFloat(const int16_t* __restrict in, float* __restrict out, size_t count) {
  // The library takes its length as an int, so long runs are handed over in pieces of 1048576
  // values.
  constexpr size_t kBlock = 1 << 20;
  for (size_t done = 0; done < count; done += kBlock) {
    const int n = static_cast<int>(std::min(kBlock, count - done));
    if (ippsConvert_16s32f_Sfs) {
      // The last argument scales by 2^-15, the same 1 / 32768 as the plain loop below.
      ippsConvert_16s32f_Sfs(in + done, out + done, n, 15);
    } else {
      for (int i = 0; i < n; ++i) out[done + i] = in[done + i] * kInt16ToFloat;
    }
  }
}

}  // namespace

// Any type other than the two named counts as 64-bit float, here and in SampleShiftOf, whose
// results are the base-2 logarithms of these sizes.
int BytesPerSampleOf(uint8_t type) { return type == kSampleInt16 ? 2 : type == kSampleFloat32 ? 4 : 8; }
int SampleShiftOf(uint8_t type) { return type == kSampleInt16 ? 1 : type == kSampleFloat32 ? 2 : 3; }

// Converts in up to three steps: source to 32-bit float, channel change, float to the destination
// type. A null destination is allocated here and then belongs to the caller; nullptr means the
// memory ran out. Since every real conversion passes through 32-bit floats, doubles that only
// change their channel count keep float precision. With no frames the destination is returned as
// it came.
void* ConvertFrames(const void* source, void* destination, int32_t frames, bool normalize,
                    uint8_t destType, uint8_t sourceType, int destChannels, int sourceChannels) {
  if (frames < 1 || destChannels < 1 || sourceChannels < 1) return destination;
  const size_t n = static_cast<size_t>(frames);
  const size_t destValues = n * destChannels;
  const size_t sourceValues = n * sourceChannels;
  if (!destination) {
    destination = AllocateLargeBlock(destValues * BytesPerSampleOf(destType));
    if (!destination) return nullptr;
  }
  // The same format is a plain copy, bit for bit, and normalize has no effect on it.
  if (destType == sourceType && destChannels == sourceChannels) {
    std::memcpy(destination, source, sourceValues * BytesPerSampleOf(sourceType));
    return destination;
  }

  float* scratch = nullptr;   // float copy of the source
  float* scratch2 = nullptr;  // float data after the channel change
  const float* values = nullptr;
  if (sourceType == kSampleFloat32) {
    values = static_cast<const float*>(source);
  } else {
    float* target;
    // When this step already gives the final result it writes straight to the destination, without
    // a scratch block.
    if (destType == kSampleFloat32 && destChannels == sourceChannels) {
      target = static_cast<float*>(destination);
    } else {
      scratch = static_cast<float*>(std::malloc(sourceValues * sizeof(float)));
      if (!scratch) return nullptr;
      target = scratch;
    }
    if (sourceType == kSampleInt16) {
      Int16ToFloat(static_cast<const int16_t*>(source), target, sourceValues);
    } else {
      const auto* in = static_cast<const double*>(source);
      for (size_t i = 0; i < sourceValues; ++i) target[i] = static_cast<float>(in[i]);
    }
    values = target;
  }

  if (destChannels != sourceChannels) {
    float* target;
    if (destType == kSampleFloat32) {
      target = static_cast<float*>(destination);
    } else {
      scratch2 = static_cast<float*>(std::malloc(destValues * sizeof(float)));
      if (!scratch2) {
        std::free(scratch);
        return nullptr;
      }
      target = scratch2;
    }
    // Down to mono is the average of all channels: 0.5 and -0.1 give 0.2.
    if (destChannels == 1) {
      if (sourceChannels == 2) {
        for (size_t i = 0; i < n; ++i) target[i] = (values[2 * i] + values[2 * i + 1]) * 0.5f;
      } else {
        for (size_t i = 0; i < n; ++i) {
          float sum = 0;
          for (int c = 0; c < sourceChannels; ++c) sum += values[i * sourceChannels + c];
          target[i] = sum / sourceChannels;
        }
      }
    } else {
      // Extra channels repeat the last source channel, so mono goes to both sides. With fewer
      // channels wanted than present, the first ones are taken and the rest dropped.
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < destChannels; ++c)
          target[i * destChannels + c] = values[i * sourceChannels + std::min(c, sourceChannels - 1)];
    }
    values = target;
  }

  if (destType == kSampleInt16) {
    float scale = 1.0f;
    if (normalize) {
      // Only ever turns down: a peak of 2.0 scales everything by 0.5, while a peak of 0.5 is left
      // as it is. The peak has to come from all values before the first one is written.
      float peak = 0;
      for (size_t i = 0; i < destValues; ++i) peak = std::max(peak, std::fabs(values[i]));
      if (peak > 1.0f) scale = 1.0f / peak;
    }
    auto* out = static_cast<int16_t*>(destination);
    for (size_t i = 0; i < destValues; ++i) out[i] = ClipToInt16(values[i] * scale);
  } else if (destType == kSampleFloat64) {
    auto* out = static_cast<double*>(destination);
    for (size_t i = 0; i < destValues; ++i) out[i] = values[i];
  } else if (values != destination) {
    std::memcpy(destination, values, destValues * sizeof(float));
  }
  std::free(scratch);
  std::free(scratch2);
  return destination;
}

// ---- construction and reset -------------------------------------------------------------

TWAVSample::TWAVSample() {
  // Clear releases the view through FreeData and InvalidateCache, so it has to be in its empty
  // state before that.
  ClearMappedView(View);
  Clear(true);
}

TWAVSample::TWAVSample(uint8_t channels, uint8_t type, int32_t frames, bool zeroFill) {
  Clear(true);
  // The format comes before the length, because SetLength works out the bytes from FrameShift. If
  // the memory runs out the sample has this format and a Length of 0.
  SetFormatInfo(channels, type);
  SetLength(frames, zeroFill);
}

TWAVSample::TWAVSample(TWAVSample& source, bool withData) {
  Clear(true);
  if (withData) {
    CopyFrom(source, kCopyEverything);
  } else {
    // Without frames the format still follows the source, and Length stays 0.
    SetFormatInfo(source.Channels, source.SampleType);
    CopyFrom(source, kCopyAllButFrames);
  }
}

TWAVSample::~TWAVSample() { FreeData(false); }

// Back to an empty stereo 16-bit sample at 44100 Hz with root note 60 and the full key and
// velocity ranges. Without withOptions the three settings that steer loading survive.
void TWAVSample::Clear(bool withOptions) {
  FreeData(true);
  SetFormatInfo(2, kSampleInt16);
  InitRegion(Loop);
  Loop.RegionType = kRegionLoop;
  LoopType = 0;
  LoopOn = true;
  Regions.clear();
  LockRegions = true;
  FineTune = 0;
  RootNote = 60;
  KeyLow = 0;
  KeyHigh = 127;
  VelLow = 0;
  VelHigh = 127;
  FileName.clear();
  FileName2.clear();
  Flags = 0;
  ResampleToMixRate = false;
  if (withOptions) {
    StreamFromDisk = false;
    LoadRegions = true;
    LoadSlices = false;
  }
  // Quality 0 sets the number without resampling.
  SetSampleRate(0, 44100);
  Title.clear();
  Comment.clear();
  Tempo = 0;
  TempoAuto = false;
  TempoSync = false;
  PositionScale = 1.0f;
  InvalidateCache();
}

// ---- format and storage -----------------------------------------------------------------

void TWAVSample::SetFormatInfo(uint8_t channels, uint8_t type) {
  Channels = channels;
  SampleType = type;
  // Channel counts beyond two only pass through here on their way to a conversion.
  int channelShift = channels >= 2 ? 1 : 0;
  // The bytes of a frame are 1 << FrameShift for one or two channels: stereo 32-bit float gives 2
  // + 1 = 3, so 8 bytes. For more channels the shift does not describe the frame.
  FrameShift = SampleShiftOf(type) + channelShift;
}

// Replaces the frames; nothing of the old ones is kept, even when the length stays the same. The
// length is capped at MaxFrames for the current format, so callers that need the exact number must
// read Length afterwards. Without zeroFill the new frames hold arbitrary values.
bool TWAVSample::SetLength(int32_t frames, bool zeroFill) {
  FreeData(true);
  if (frames < 1) frames = 0;
  frames = std::min(frames, MaxFrames());
  if (frames > 0) {
    Data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(frames) << FrameShift));
    if (!Data) {
      FreeData(true);
      return false;
    }
    Length = frames;
    if (zeroFill) Silence(0, frames - 1);
  }
  return true;
}

// Takes ownership of a block already in the current format; FreeData later hands it to
// ReleaseLargeBlock. A null buffer leaves the sample empty, whatever frames says.
void TWAVSample::AttachData(void* buffer, int32_t frames) {
  FreeData(true);
  Data = static_cast<uint8_t*>(buffer);
  Length = buffer ? std::max(frames, 0) : 0;
  InvalidateCache();
}

// Forgets the storage without releasing it, for a caller that has already taken over the block and
// the mapping handle.
void TWAVSample::DetachData() {
  Data = nullptr;
  MappingHandle = nullptr;
  Length = 0;
  TrimmedLength = 0;
  AuxLength = 0;
  InvalidateCache();
}

// With zeroLengths false the lengths keep their old values although the frames are gone; the
// destructor uses it that way.
void TWAVSample::FreeData(bool zeroLengths) {
  CloseMapping();
  ReleaseLargeBlock(Data);
  Data = nullptr;
  if (zeroLengths) {
    Length = 0;
    TrimmedLength = 0;
    AuxLength = 0;
  }
  InvalidateCache();
}

namespace {

// Frames converted per step of a block-wise conversion: the block and its source stay in the
// cache while the caller's work on the block runs.
constexpr int32_t kConvertBlockFrames = 8192;

// The frames in place in a block already grown for the converted ones: source frames
// [lo, hi) go to frame lo - shift of the result, block by block from the end, each block
// copied out first since its converted form may cover it. The caller makes sure a block
// written never reaches frames not yet read. False when the memory ran out.
struct TInPlaceConversion {
  // Must already have room for all converted frames; Run does not grow it.
  uint8_t* Block;
  size_t SourceFrame, DestFrame;
  bool Normalize;
  uint8_t Type, SourceType, Channels, SourceChannels;
  TConvertedBlockProc Each = nullptr;
  void* Context = nullptr;
  bool Run(int32_t lo, int32_t hi, int32_t shift) const {
    std::vector<uint8_t> source;
    for (int32_t end = hi; end > lo;) {
      // Blocks start at multiples of 8192, so only the first one handled can be short: 20000
      // frames run as 16384..19999, 8192..16383 and 0..8191.
      const int32_t first = std::max(lo, (end - 1) / kConvertBlockFrames * kConvertBlockFrames), n = end - first;
      const uint8_t* from = Block + size_t(first) * SourceFrame;
      uint8_t* d = Block + size_t(first - shift) * DestFrame;
      // Only a block whose converted frames land on its own unread ones goes through a copy.
      if (d < from + size_t(n) * SourceFrame && from < d + size_t(n) * DestFrame) {
        // Going from mono 16-bit to float, frame 8192 moves from byte 16384 to byte 32768, just
        // past its own source, so that block needs no copy; the block at frame 0 starts where its
        // source does and is copied.
        source.resize(size_t(kConvertBlockFrames) * SourceFrame);
        std::memcpy(source.data(), from, size_t(n) * SourceFrame);
        from = source.data();
      }
      if (!ConvertFrames(from, d, n, Normalize, Type, SourceType, Channels, SourceChannels)) return false;
      // The blocks arrive last to first here and first to last on the other ways through
      // ConvertFormat, so a callback must not depend on their order.
      if (Each) Each(Context, d, first - shift, n);
      end = first;
    }
    return true;
  }
};

}  // namespace

// Converts the whole sample in one of three ways: from a mapped file into a new block, in place,
// or as one copy. Each converted block is passed to the callback while it is still in the cache.
// If the format already fits, the function returns at once and the callback is not called. When it
// fails, the sample ends in the new format with no frames.
void TWAVSample::ConvertFormat(uint8_t channels, uint8_t type, bool normalize, bool onlyUpwards,
                               TConvertedBlockProc each, void* context) {
  if (onlyUpwards) {
    // The larger number is the richer format: types rise from 16-bit integer over 32-bit to 64-bit
    // float.
    channels = std::max(channels, Channels);
    type = std::max(type, SampleType);
  }
  if (channels == Channels && type == SampleType) return;
  // Taken now because FreeData and SetFormatInfo overwrite these members before the work is
  // finished.
  const int32_t frames = Length;
  const uint8_t sourceType = SampleType, sourceChannels = Channels;
  const size_t sourceFrame = size_t(1) << FrameShift;
  const size_t destFrame = size_t(channels) * BytesPerSampleOf(type);
  // Block by block, unless a normalising conversion needs the peak of everything first.
  // Frames of more than two channels (on their way in from a file) keep the whole conversion.
  const bool blockWise = frames > 0 && !(normalize && type == kSampleInt16) && channels <= 2 && sourceChannels <= 2 &&
                         int64_t(frames) * int64_t(destFrame) <= kMaxSampleBytes;

  if (blockWise && !IsInMemory()) {
    // Straight from the file's view into the converted frames: no copy of the file first.
    auto* out = static_cast<uint8_t*>(AllocateLargeBlock(size_t(frames) * destFrame));
    bool ok = out != nullptr;
    TWAVMappedView view;
    for (int32_t first = 0; ok && first < frames; first += kMappedBlockFrames) {
      // Worked out in 64 bits, since first plus a block can pass the 32-bit range near the longest
      // samples.
      const int32_t last = int32_t(std::min<int64_t>(frames - 1, int64_t(first) + kMappedBlockFrames - 1));
      const uint8_t* p = MapFrames(view, *this, first, last);
      for (int32_t f = first; ok && f <= last; f += kConvertBlockFrames) {
        const int32_t n = std::min(kConvertBlockFrames, last - f + 1);
        uint8_t* d = out + size_t(f) * destFrame;
        // A window that could not be mapped leaves p null and ends the conversion as a failure.
        ok = p && ConvertFrames(p + size_t(f - first) * sourceFrame, d, n, normalize, type, sourceType, channels,
                                sourceChannels) != nullptr;
        if (ok && each) each(context, d, f, n);
      }
    }
    // The local window goes before FreeData closes the mapping it looks into.
    ReleaseMappedView(view);
    FreeData(true);
    SetFormatInfo(channels, type);
    if (!ok) {
      std::free(out);  // unreadable file or no memory: the sample ends empty
      return;
    }
    AttachData(out, frames);
    return;
  }

  // Working from the end holds only while frames do not shrink: a smaller converted frame would
  // land on earlier frames still to be read. Those conversions take the last way.
  if (blockWise && Data && destFrame >= sourceFrame) {
    // Converted in place from the end: a frame never grows onto frames not yet read, and the
    // block keeps the pages it had, so only the added half is new memory. No voice reads these
    // frames meanwhile: the audio editor's samples are played from a copy, and a channel's
    // sample is converted under the mixer lock.
    auto* grown = static_cast<uint8_t*>(ResizeLargeBlock(Data, size_t(frames) * destFrame));
    // If the block could not be grown, Data still points to the old frames and the conversion
    // below runs on them.
    if (grown) {
      Data = grown;
      const TInPlaceConversion step{grown, sourceFrame, destFrame, normalize, type, sourceType, channels,
                                    sourceChannels, each, context};
      const bool ok = step.Run(0, frames, 0);
      // Cleared so that FreeData does not release the block that is about to be attached again.
      Data = nullptr;
      FreeData(true);  // as the conversion below: the lengths kept for the old frames go
      SetFormatInfo(channels, type);
      if (ok) AttachData(grown, frames);
      else std::free(grown);  // out of memory halfway: the sample ends empty
      return;
    }
  }

  // The last way needs all source frames in memory, and both blocks at once.
  LoadMappedData();
  int32_t converted = Length;
  void* buffer = nullptr;
  if (converted > 0) {
    buffer = ConvertFrames(Data, nullptr, converted, normalize, type, SampleType, channels, Channels);
    if (!buffer) converted = 0;  // out of memory: the sample ends empty
  }
  SetFormatInfo(channels, type);
  FreeData(true);
  // The format is already the new one, so MaxFrames is the limit for it and a result that is too
  // long is cut there.
  AttachData(buffer, std::min(converted, MaxFrames()));
  if (!each) return;
  for (int32_t first = 0; first < Length; first += kConvertBlockFrames)
    each(context, GetFramePtr(first), first, std::min(kConvertBlockFrames, Length - first));
}

bool ConvertToFloatWithout(TWAVSample& sample, int32_t first, int32_t last) {
  TWAVSample& s = sample;
  // Checked before anything is touched: a refusal leaves the sample as it was, and the caller can
  // go the longer way.
  if (!s.Data || !s.IsInMemory() || s.SampleType == kSampleFloat32 || s.Channels > 2 || first < 0 || last < first ||
      last >= s.Length)
    return false;
  // Cutting 10..19 out of 100 frames keeps 90: frames 0..9 stay in place and 20..99 go to 10..89.
  const int32_t frames = s.Length, kept = frames - (last - first + 1);
  const size_t sourceFrame = size_t(1) << s.FrameShift;
  const size_t destFrame = size_t(s.Channels) * BytesPerSampleOf(kSampleFloat32);
  if (kept < 1 || int64_t(kept) * int64_t(destFrame) > kMaxSampleBytes) return false;
  // Into a new block of large pages, each part straight to its place after the join. Growing
  // the old block instead would move its pages to a new address, where each small page costs
  // a fault again: slower than filling fresh large pages. Without room for both blocks the
  // caller converts in place.
  auto* out = static_cast<uint8_t*>(AllocateLargeBlock(size_t(kept) * destFrame));
  if (!out) return false;
  const uint8_t channels = s.Channels, type = s.SampleType;
  // A cut at the very start or end leaves one part with no frames. ConvertFrames then returns the
  // destination it was given, which is not null, so the empty part counts as done.
  const bool ok = ConvertFrames(s.Data, out, first, false, kSampleFloat32, type, channels, channels) &&
                  ConvertFrames(s.Data + size_t(last + 1) * sourceFrame, out + size_t(first) * destFrame,
                                frames - last - 1, false, kSampleFloat32, type, channels, channels);
  if (!ok) {
    std::free(out);
    return false;
  }
  // The old frames go only now, after both parts succeeded.
  s.FreeData(true);
  s.SetFormatInfo(channels, kSampleFloat32);
  s.AttachData(out, kept);
  return true;
}

void TWAVSample::ConvertToSupportedFormat(bool normalize) {
  uint8_t channels = Channels;
  uint8_t type = SampleType;
  // Bit n of the mask stands for n channels. An unsupported count becomes stereo if that is
  // allowed, and mono otherwise; types below fall back to 32-bit float, then to 16-bit integer.
  if (!(AllowedChannels & (1u << channels))) channels = (AllowedChannels & (1u << 2)) ? 2 : 1;
  if (!(AllowedSampleTypes & (1u << type)))
    type = (AllowedSampleTypes & (1u << kSampleFloat32)) ? kSampleFloat32 : kSampleInt16;
  ConvertFormat(channels, type, normalize, false);
}

// Mask bit 1 selects the channels, 2 the type and 4 the rate. Both samples move up to the higher
// value of the two, so neither gives up resolution for the other.
void TWAVSample::MatchFormat(TWAVSample& other, uint32_t mask) {
  if ((mask & 4) && other.SampleRate != SampleRate) {
    double rate = std::max(SampleRate, other.SampleRate);
    ThreadProgress.Caption = "Resampling to " + std::to_string(std::lrint(rate)) + "Hz";
    // Only the sample whose rate differs is resampled; for the other one the call just sets
    // NominalRate.
    SetSampleRate(9, rate);
    other.SetSampleRate(9, rate);
  }
  if (mask & 3) {
    uint8_t channels = std::max(Channels, other.Channels);
    uint8_t type = std::max(SampleType, other.SampleType);
    ConvertFormat(mask & 1 ? channels : Channels, mask & 2 ? type : SampleType, false, false);
    other.ConvertFormat(mask & 1 ? channels : other.Channels, mask & 2 ? type : other.SampleType,
                        false, false);
  }
}

// Points into the sample's own buffer, which the next call fills again. The rate is rounded to
// whole Hz.
const TWaveFormatEx* TWAVSample::GetWaveFormat() {
  auto* format = &FormatBuffer.Format;
  int32_t rate = static_cast<int32_t>(std::lrint(SampleRate));
  if (SampleType == kSampleInt16)
    SetPCMWaveFormat(*format, rate, 16, Channels);
  else
    SetWaveFormat(*format, WAVE_FORMAT_IEEE_FLOAT, rate, Channels, 8 * GetBytesPerSample());
  return format;
}

void TWAVSample::Changed() { CheckRegions(false, false, kCheckAllRegions); }

// ---- frame access -----------------------------------------------------------------------

float TWAVSample::GetValue(int32_t frame, int channel) const {
  // Without a memory block the value is 0; GetMappedValue reads mapped samples. The frame and
  // channel are not checked against the sample.
  if (!Data) return 0;
  const uint8_t* p = GetFramePtr(frame);
  switch (SampleType) {
    case kSampleInt16: return reinterpret_cast<const int16_t*>(p)[channel] * kInt16ToFloat;
    case kSampleFloat32: return reinterpret_cast<const float*>(p)[channel];
    default: return static_cast<float>(reinterpret_cast<const double*>(p)[channel]);
  }
}

// Uses the scale GetValue reads with, so a 16-bit value read and written back is unchanged: 16384
// becomes 0.5 and 16384 again, while 1.0 is held at 32767. InvalidateCache is left to the caller.
void TWAVSample::SetValue(int32_t frame, int channel, float value) {
  if (!Data) return;
  uint8_t* p = GetFramePtr(frame);
  switch (SampleType) {
    case kSampleInt16: reinterpret_cast<int16_t*>(p)[channel] = RoundClampInt16(value * 32768.0); break;
    case kSampleFloat32: reinterpret_cast<float*>(p)[channel] = value; break;
    default: reinterpret_cast<double*>(p)[channel] = value; break;
  }
}

namespace {

// The channel may run past one frame: GetPeak and GetRMS use it as an index over all values of a
// block.
float ValueAt(const uint8_t* frame, uint8_t type, int channel) {
  switch (type) {
    case kSampleInt16: return reinterpret_cast<const int16_t*>(frame)[channel] * kInt16ToFloat;
    case kSampleFloat32: return reinterpret_cast<const float*>(frame)[channel];
    default: return static_cast<float>(reinterpret_cast<const double*>(frame)[channel]);
  }
}

}  // namespace

namespace {

// Calls fn(pointer, frames) for consecutive blocks of first..last through a local view;
// false when a block could not be mapped (the blocks after it are still visited).
template <typename F>
bool ForEachBlock(TWAVSample& s, int32_t first, int32_t last, F fn) {
  bool ok = true;
  TWAVMappedView view;
  // The counter has 64 bits because the step past the last block can leave the 32-bit range. One
  // view serves all blocks and is released after the last.
  for (int64_t f = first; f <= last; f += kMappedBlockFrames) {
    int32_t l = static_cast<int32_t>(std::min<int64_t>(last, f + kMappedBlockFrames - 1));
    const uint8_t* p = MapFrames(view, s, static_cast<int32_t>(f), l);
    if (p)
      fn(p, l - static_cast<int32_t>(f) + 1);
    else
      ok = false;
  }
  ReleaseMappedView(view);
  return ok;
}

}  // namespace

float TWAVSample::GetMappedValue(TWAVMappedView& view, int32_t frame, int channel) {
  // Frames outside the sample read as silence, as does a window that cannot be mapped.
  if (!IsValidFrame(frame)) return 0;
  const uint8_t* p = MapFrames(view, *this, frame, frame);
  return p ? ValueAt(p, SampleType, channel) : 0.0f;
}

float TWAVSample::GetFramePeak(int32_t frame) const {
  if (!Data) return 0;
  const uint8_t* p = GetFramePtr(frame);
  float peak = 0;
  // NaN values are passed over, since std::max keeps the peak when the comparison fails.
  for (int c = 0; c < Channels; ++c) peak = std::max(peak, std::fabs(ValueAt(p, SampleType, c)));
  return peak;
}

// The two sides must match bit for bit, so 0.0 and -0.0 count as different.
bool TWAVSample::IsDualMono() {
  if (Channels == 1) return true;
  // An empty stereo sample counts as dual mono; more than two channels do not.
  if (Channels != 2 || IsEmpty()) return Channels == 2;
  const int bytes = GetBytesPerSample();
  bool equal = true;
  ForEachBlock(*this, 0, Length - 1, [&](const uint8_t* p, int32_t frames) {
    for (int32_t i = 0; i < frames && equal; ++i, p += 2 * bytes)
      if (std::memcmp(p, p + bytes, bytes) != 0) equal = false;
  });
  return equal;
}

namespace {

// Copies the frames of the sample that overlap first..last into a zeroed buffer standing for
// first..last; a mapped sample is read through the given view.
void* PaddedCopy(TWAVSample& s, TWAVMappedView& view, int32_t first, int32_t last) {
  const int64_t count = static_cast<int64_t>(last) - first + 1;
  // Zeroed memory makes every frame outside the sample silent. For -5..4 of a 3-frame sample, the
  // frames 0..2 go to places 5..7 of the 10.
  auto* copy = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), s.GetFrameSize()));
  if (!copy) return nullptr;
  int32_t from = std::max(first, 0);
  int32_t to = std::min(last, s.Length - 1);
  if (from <= to) {
    const uint8_t* p = s.IsInMemory() ? s.GetFramePtr(from) : MapFrames(view, s, from, to);
    if (p)
      std::memcpy(copy + ((static_cast<int64_t>(from) - first) << s.FrameShift), p,
                  (static_cast<size_t>(to - from) + 1) << s.FrameShift);
  }
  return copy;
}

}  // namespace

// With copied true the caller owns the result and must release it with std::free; otherwise it
// points into the sample's own block and lasts only as long as that does. nullptr means an empty
// range or no memory.
void* TWAVSample::GetFramesPadded(int32_t first, int32_t last, bool& copied) {
  copied = false;
  if (last < first) return nullptr;
  if (IsInMemory() && first >= 0 && last < Length) return GetFramePtr(first);
  TWAVMappedView view;
  void* copy = PaddedCopy(*this, view, first, last);
  ReleaseMappedView(view);
  copied = copy != nullptr;
  return copy;
}

// The buffers hold values of the sample's own type, and their first value belongs to frame first
// as passed in.
void TWAVSample::InterleaveFrom(void* const* channelBuffers, int32_t first, int32_t last) {
  if (IsEmpty()) return;
  LoadMappedData();
  if (!Data) return;
  const int32_t requested = first;
  ClampRange(first, last);
  const int bytes = GetBytesPerSample();
  // When first was below 0 the values for the missing frames are skipped: first -3 starts at the
  // fourth value.
  const int64_t skip = static_cast<int64_t>(first) - requested;
  for (int c = 0; c < Channels; ++c) {
    const uint8_t* in = static_cast<const uint8_t*>(channelBuffers[c]) + (skip > 0 ? skip * bytes : 0);
    uint8_t* out = GetFramePtr(first) + c * bytes;
    for (int32_t i = first; i <= last; ++i, in += bytes, out += GetFrameSize()) std::memcpy(out, in, bytes);
  }
  InvalidateCache();
}

// Each buffer needs room for last - first + 1 values of the sample's own type; frames outside the
// sample come out as zeros.
void TWAVSample::DeinterleaveTo(void* const* channelBuffers, int32_t first, int32_t last) {
  bool copied = false;
  const uint8_t* p = static_cast<const uint8_t*>(GetFramesPadded(first, last, copied));
  if (!p) return;
  const int bytes = GetBytesPerSample();
  for (int c = 0; c < Channels; ++c) {
    uint8_t* out = static_cast<uint8_t*>(channelBuffers[c]);
    const uint8_t* in = p + c * bytes;
    for (int32_t i = first; i <= last; ++i, out += bytes, in += GetFrameSize()) std::memcpy(out, in, bytes);
  }
  if (copied) std::free(const_cast<uint8_t*>(p));
}

// With a null buffer ConvertFrames allocates one, which the caller then owns. If the frames cannot
// be had at all, the buffer comes back untouched.
void* TWAVSample::GetFramesAs(void* buffer, int32_t first, int32_t last, uint8_t type, int channels) {
  bool copied = false;
  void* p = GetFramesPadded(first, last, copied);
  if (!p) return buffer;
  buffer = ConvertFrames(p, buffer, last - first + 1, false, type, SampleType, channels, Channels);
  if (copied) std::free(p);
  return buffer;
}

// Like GetFramesAs, but through a window the caller keeps between calls. A range inside the sample
// is converted straight from that window; only one reaching outside goes through a padded copy.
void* TWAVSample::GetMappedFramesAs(TWAVMappedView& view, void* buffer, int32_t first, int32_t last,
                                    uint8_t type, int channels) {
  if (last < first) return buffer;
  if (first >= 0 && last < Length) {
    const uint8_t* p = MapFrames(view, *this, first, last);
    if (!p) return buffer;
    return ConvertFrames(p, buffer, last - first + 1, false, type, SampleType, channels, Channels);
  }
  void* copy = PaddedCopy(*this, view, first, last);
  if (!copy) return buffer;
  buffer = ConvertFrames(copy, buffer, last - first + 1, false, type, SampleType, channels, Channels);
  std::free(copy);
  return buffer;
}

// Stereo is averaged; for any other channel count the first channel is taken. The destination is
// zeroed first, so whatever is not read stays silent.
void ReadFramesMono(TWAVSample& s, TWAVMappedView& view, float* destination, int32_t first, int32_t last) {
  if (last < first) return;
  std::fill(destination, destination + (static_cast<int64_t>(last) - first + 1), 0.0f);
  const int32_t from = std::max(first, 0);
  const int32_t to = std::min(last, s.Length - 1);
  const int64_t frameBytes = s.GetFrameSize();
  for (int64_t f = from; f <= to; f += kMappedBlockFrames) {
    const int32_t l = static_cast<int32_t>(std::min<int64_t>(to, f + kMappedBlockFrames - 1));
    const uint8_t* p = MapFrames(view, s, static_cast<int32_t>(f), l);
    if (!p) continue;  // a window that cannot be mapped reads as silence
    // Indexed from the requested first, not the clamped one: with first -100, frame 0 goes to
    // place 100.
    float* out = destination + (f - first);
    for (int64_t i = 0; i <= l - f; ++i, p += frameBytes)
      out[i] = s.Channels == 2 ? (ValueAt(p, s.SampleType, 0) + ValueAt(p, s.SampleType, 1)) * 0.5f
                               : ValueAt(p, s.SampleType, 0);
  }
}

int32_t TWAVSample::ClampFrame(int32_t frame) const { return std::max(0, std::min(frame, Length - 1)); }

// Always gives at least one frame, even for a range wholly outside: 150..200 in 100 frames becomes
// 99..99. An empty sample would give 0..0, so callers check for that beforehand.
void TWAVSample::ClampRange(int32_t& first, int32_t& last) const {
  first = ClampFrame(first);
  last = std::max(first, std::min(last, Length - 1));
}

// Leaves only the real overlap and says whether there is one: 150..200 in 100 frames is false. The
// arguments are changed either way.
bool TWAVSample::ClipRange(int32_t& first, int32_t& last) const {
  first = std::max(first, 0);
  last = std::min(last, Length - 1);
  return first <= last;
}

void TWAVSample::Silence(int32_t first, int32_t last) {
  // A mapped file has to be in memory before its frames can be changed. All bits zero is silence
  // in each of the sample types.
  LoadMappedData();
  if (!Data || !ClipRange(first, last)) return;
  std::memset(GetFramePtr(first), 0, (static_cast<size_t>(last - first) + 1) << FrameShift);
  InvalidateCache();
}

// ---- invalidation -----------------------------------------------------------------------

void TWAVSample::InvalidateCache(bool keepPeaks) {
  // With keepPeaks the peak levels stay and only the mapped window goes.
  if (!keepPeaks) ClearMipMaps();
  ReleaseMappedView(View);
}

// ---- rates and time ---------------------------------------------------------------------

void TWAVSample::SetSampleRate(int quality, double rate) {
  if (rate != SampleRate) {
    // Must run while SampleRate still holds the old rate. Going from 44100 to 88200 Hz is a ratio
    // of 2; with quality 0 the same frames simply play at another speed.
    if (quality != 0 && SampleRate > 0) Resample(quality, rate / SampleRate);
    SampleRate = rate;
  }
  NominalRate = rate;
}

// Changes SampleRate but leaves NominalRate, so the rate the sample had before stays known.
void TWAVSample::MatchMixRate(double mixRate) {
  if (ResampleToMixRate && mixRate != SampleRate && SampleRate > 0) {
    Resample(7, mixRate / SampleRate);
    SampleRate = mixRate;
  }
}

double TWAVSample::GetRootPeriod() const {
  double note = RootNote + FineTune / 100;
  // Note 57 is 440 Hz, so root note 60 is 523.25 Hz and its period 1.91 ms.
  double frequency = 440.0 * std::pow(2.0, (note - 57) / 12);
  return MsToSamples(1000 / frequency);
}

// ---- tempo and beats --------------------------------------------------------------------

double TWAVSample::BeatsToSamples(double tempo, double beats) const {
  // The sample's own tempo comes first; the one passed in serves only when there is none. At 120
  // and 44100 Hz, 4 beats are 88200 frames.
  double t = Tempo > 0 ? Tempo : tempo;
  return beats * SampleRate * 60 / t;
}

double TWAVSample::SamplesToBeats(double tempo, double frames) const {
  double t = Tempo > 0 ? Tempo : tempo;
  return (t * frames) / (SampleRate * 60);
}

// A tempo other than 0 decides and beats is overwritten; with a tempo of 0 it is worked out from
// the beats. Without frames there is nothing to divide by and the tempo stays 0.
void TWAVSample::SolveBeatsOrTempo(double& beats, double& tempo, double frames) const {
  if (tempo != 0)
    beats = tempo * frames / (SampleRate * 60);
  else if (frames > 0)
    tempo = SampleRate * beats * 60 / frames;
  else
    tempo = 0;
}

void TWAVSample::SetBeats(double beats) {
  if (Length <= 0) {
    // Without frames no tempo can be worked out yet, so the beats are kept as a negative tempo
    // until ResolveTempo runs. SetBeats(8) stores -8; with 176400 frames at 44100 Hz that later
    // becomes 120.
    Tempo = -beats;
    return;
  }
  double tempo = 0;
  SolveBeatsOrTempo(beats, tempo, Length);
  Tempo = tempo;
}

void TWAVSample::ResolveTempo() {
  if (Tempo > 0) return;
  if (Tempo < 0) SetBeats(-Tempo);
  // Still not positive when the sample has no frames even now: the pending beats are given up and
  // tempo syncing is turned off.
  if (!(Tempo > 0)) {
    Tempo = 0;
    TempoSync = false;
  }
}

// ---- texts ------------------------------------------------------------------------------

std::string TWAVSample::GetTitle() const { return Title.empty() ? ExtractFileTitle(FileName) : Title; }

void TWAVSample::GetInfoText(std::string& text, int mode) const {
  // Any other mode leaves the caller's text as it was.
  if (mode != 0 && mode != 1) return;
  std::string result;
  if (mode == 0) {
    std::string title = GetTitle();
    if (!title.empty()) result = title + " ";
  }
  result += std::to_string(std::lrint(SampleRate)) + "Hz, ";
  result += SampleTypeNames[std::min<int>(SampleType, 2)];
  result += " ";
  result += ChannelNames[std::min<int>(Channels, 2)];
  result += ", " + FormatSecondsMS(SamplesToMs(Length) / 1000);
  text = result;
}

// ---- copying ----------------------------------------------------------------------------

void TWAVSample::CopyFrom(TWAVSample& source, uint32_t mask) {
  // Copying onto itself would free the frames before they are read.
  if (&source == this) return;
  if (mask & (kCopyFrames | kCopyTakeFrames)) {
    FreeData(true);
    SetFormatInfo(source.Channels, source.SampleType);
    Length = source.Length;
    TrimmedLength = source.TrimmedLength;
    AuxLength = source.AuxLength;
    // Taking the frames happens only without kCopyFrames; with both bits set they are copied.
    // Streaming stops before the storage changes hands, and DetachData leaves the source empty
    // without releasing what now belongs here.
    if (!(mask & kCopyFrames)) {
      source.StopStreaming();
      Data = source.Data;
      MappingHandle = source.MappingHandle;
      DataOffset = source.DataOffset;
      source.DetachData();
      StartStreaming();
    } else if (source.IsInMemory()) {
      const size_t bytes = static_cast<size_t>(source.GetDataSize());
      if (bytes > 0 && source.Data) {
        Data = static_cast<uint8_t*>(std::malloc(bytes));
        if (Data)
          std::memcpy(Data, source.Data, bytes);
        else
          FreeData(true);  // out of memory: the sample ends empty
      }
    } else {
      // A mapped source is not read: this sample gets a handle of its own to the same file data,
      // and each closes its own.
      MappingHandle = DuplicateFileMapping(source.MappingHandle);
      DataOffset = source.DataOffset;
      if (MappingHandle)
        StartStreaming();
      else
        FreeData(true);
    }
  }
  if (mask & kCopyFileNames) {
    FileName = source.FileName;
    FileName2 = source.FileName2;
  }
  if (mask & kCopyTexts) {
    Title = source.Title;
    Comment = source.Comment;
  }
  if (mask & kCopyRate) {
    // Assigned directly: SetSampleRate could resample the frames.
    SampleRate = source.SampleRate;
    NominalRate = source.NominalRate;
  }
  if (mask & kCopyLoop) {
    Loop = source.Loop;
    LoopType = source.LoopType;
    LoopOn = source.LoopOn;
    LockRegions = source.LockRegions;
  }
  if (mask & kCopyRegions) {
    Regions = source.Regions;
    LockRegions = source.LockRegions;
  }
  if (mask & kCopyTempo) {
    Tempo = source.Tempo;
    TempoAuto = source.TempoAuto;
    TempoSync = source.TempoSync;
  }
  if (mask & kCopyInstrument) {
    FineTune = source.FineTune;
    RootNote = source.RootNote;
    KeyLow = source.KeyLow;
    KeyHigh = source.KeyHigh;
    VelLow = source.VelLow;
    VelHigh = source.VelHigh;
  }
  if (mask & kCopyLoadOptions) {
    StreamFromDisk = source.StreamFromDisk;
    LoadRegions = source.LoadRegions;
    LoadSlices = source.LoadSlices;
  }
  if (mask & kCopyFlags) {
    Flags = source.Flags;
    ResampleToMixRate = source.ResampleToMixRate;
    PositionScale = source.PositionScale;
  }
  if (mask & kCopyPlayMode) {
    ResampleToMixRate = source.ResampleToMixRate;
    LoopType = source.LoopType;
    LoopOn = source.LoopOn;
  }
  InvalidateCache();
}

// ---- measurement ------------------------------------------------------------------------


float TWAVSample::GetPeak(int32_t first, int32_t last) {
  if (IsEmpty()) return 0;
  ClampRange(first, last);
  float peak = 0;
  const uint8_t type = SampleType;
  const int channels = Channels;
  ForEachBlock(*this, first, last, [&](const uint8_t* p, int32_t frames) {
    size_t values = static_cast<size_t>(frames) * channels;
    if (type == kSampleInt16) {
      const auto* v = reinterpret_cast<const int16_t*>(p);
      int lo = 0, hi = 0;
      for (size_t i = 0; i < values; ++i) {
        lo = std::min<int>(lo, v[i]);
        hi = std::max<int>(hi, v[i]);
      }
      // Worked out as int, where -(-32768) still fits; it gives exactly 1.0.
      peak = std::max(peak, std::max(-lo, hi) * kInt16ToFloat);
    } else {
      for (size_t i = 0; i < values; ++i) peak = std::max(peak, std::fabs(ValueAt(p, type, static_cast<int>(i))));
    }
  });
  return peak;
}

// One value over all channels together: the sum of squares is divided by frames times channels.
// The sum is a double so that long samples do not lose their quiet parts.
float TWAVSample::GetRMS(int32_t first, int32_t last) {
  if (IsEmpty()) return 0;
  ClampRange(first, last);
  double sum = 0;
  const uint8_t type = SampleType;
  const int channels = Channels;
  ForEachBlock(*this, first, last, [&](const uint8_t* p, int32_t frames) {
    size_t values = static_cast<size_t>(frames) * channels;
    for (size_t i = 0; i < values; ++i) {
      double v = ValueAt(p, type, static_cast<int>(i));
      sum += v * v;
    }
  });
  return static_cast<float>(std::sqrt(sum / ((static_cast<double>(last) - first + 1) * channels)));
}

// Leaves out the frames at the end that are exactly 0 in every channel, but does not go below the
// loop's end, or 1 without a loop. With 1000 frames and the last 200 silent it gives 800, or 900
// for a loop ending at 900. A mapped sample keeps its full length.
void TWAVSample::UpdateTrimmedLength() {
  TrimmedLength = Length;
  if (!IsInMemory() || !Data) return;
  int32_t floor = (Loop.RegionStart >= 0 && Loop.RegionEnd > 0) ? Loop.RegionEnd : 1;
  while (TrimmedLength > floor && GetFramePeak(TrimmedLength - 1) == 0) --TrimmedLength;
}

}  // namespace kw
