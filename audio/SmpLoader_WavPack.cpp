#include "audio/SmpLoader_WavPack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/ParseWAV.h"
#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "audio/WavPackDLL.h"
#include "core/AllTools.h"
#include "core/Stream.h"
#include "platform/FileReplace.h"

namespace kw {

namespace {

constexpr uint32_t kBlockFrames = 65536;
// Frames handed to the encoder a call: it copies what it is given into its block buffer and
// moves the rest down after each block, so a call of about a block's length moves least.
constexpr uint32_t kPackFrames = 4096;

// Frame storage that grows as blocks arrive, so that a header's claimed length is never
// trusted with an allocation.
struct TFrameStore {
  uint8_t* Data = nullptr;
  int64_t Frames = 0, Capacity = 0;
  int FrameBytes = 0;
  ~TFrameStore() { std::free(Data); }
  uint8_t* Reserve(int64_t frames) {
    if (frames > Capacity) {
      const int64_t capacity = std::max(frames, Capacity * 2);
      auto* grown = static_cast<uint8_t*>(std::realloc(Data, static_cast<size_t>(capacity * FrameBytes)));
      if (!grown) return nullptr;
      Data = grown;
      Capacity = capacity;
    }
    return Data + Frames * FrameBytes;
  }
};

inline int16_t Saturate16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// n frames into the sample's type. Integer values are shifted into 16 bits with rounding and
// saturation (left for narrower data) or scaled to floats; float data is copied as it is.
void ConvertBlock(const int32_t* in, uint32_t n, int channels, bool isFloat, int shift, uint8_t* out) {
  const size_t values = static_cast<size_t>(n) * channels;
  if (isFloat && shift == INT32_MIN) {
    std::memcpy(out, in, values * 4);
  } else if (isFloat) {
    const double scale = std::ldexp(1.0, -shift);
    auto* o = reinterpret_cast<float*>(out);
    for (size_t i = 0; i < values; ++i) o[i] = static_cast<float>(in[i] * scale);
  } else {
    auto* o = reinterpret_cast<int16_t*>(out);
    if (shift == 0) {
      for (size_t i = 0; i < values; ++i) o[i] = Saturate16(in[i]);
    } else if (shift > 0) {
      const int64_t half = int64_t{1} << (shift - 1);
      for (size_t i = 0; i < values; ++i) o[i] = Saturate16((in[i] + half) >> shift);
    } else {
      for (size_t i = 0; i < values; ++i) o[i] = Saturate16(int64_t{in[i]} << -shift);
    }
  }
}

void ApplyWrapper(TWAVSample& sample, TWavpackDecoder& decoder) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  decoder.GetWrapper(true, data, size);
  if (size >= 1) {
    // The packed WAV file's own chunks: metadata only, its frames are the ones decoded.
    std::vector<uint8_t> copy(data, data + size);
    TParseWAV parser(&sample, WAVChunkHandler);
    parser.MetadataOnly = true;
    parser.ParseBuffer(copy.data(), static_cast<int64_t>(copy.size()));
  }
  decoder.FreeWrapper();
}

// Offset of the "data" chunk's frames in a RIFF/WAVE image; -1 when there is none.
int64_t DataOffset(const std::vector<uint8_t>& image) {
  size_t at = 12;
  while (at + 8 <= image.size()) {
    uint32_t size;
    std::memcpy(&size, &image[at + 4], 4);
    if (std::memcmp(&image[at], "data", 4) == 0) return static_cast<int64_t>(at + 8);
    at += 8 + size + (size & 1);
  }
  return -1;
}

}  // namespace

int LoadWavPackFile(TWAVSample& sample, const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead);
  const int result = LoadWavPackSample(sample, file);
  if (result == kWavPackOk) sample.FileName = fileName;
  return result;
}

int LoadWavPackSample(TWAVSample& sample, TStream& stream) {
  sample.Clear(false);
  if (!LoadWavPackLibrary()) return kWavPackNoLibrary;
  TWavpackDecoder decoder(&stream, 0, kWavpackOpenWrapper | kWavpackOpen2ChMax, nullptr);
  const int bytes = std::clamp(decoder.GetBytesPerSample(), 1, 4);
  const bool isFloat = (decoder.GetMode() & kWavpackModeFloat) || bytes > 2;
  const int channels = std::clamp(decoder.GetReducedChannels(), 1, 2);
  // The frames come with the reported channels, but the library writes as many values as the
  // file has channels: the buffer is sized by those.
  const int fileChannels = std::max(decoder.GetNumChannels(), channels);
  sample.SetFormatInfo(static_cast<uint8_t>(channels), isFloat ? kSampleFloat32 : kSampleInt16);
  sample.SetSampleRate(0, decoder.GetSampleRate());
  int64_t limit = sample.MaxFrames();
  if (DecodeLimitSeconds != 0) limit = std::min<int64_t>(limit, std::llround(sample.MsToSamples(DecodeLimitSeconds * 1000.0)));
  const uint32_t claimed = decoder.GetNumSamples();
  const int64_t expected = claimed == 0xFFFFFFFFu ? limit : std::min<int64_t>(claimed, limit);
  // The library gives integer values in the range of their bytes (12-bit data in two bytes
  // as 16-bit values): 16-bit samples take them shifted to 16 bits, wider files become floats
  // of full scale 1.0; float files keep their values.
  const int width = 8 * bytes;
  const int shift = !isFloat ? width - 16 : (decoder.GetMode() & kWavpackModeFloat) ? INT32_MIN : width - 1;

  TFrameStore store;
  store.FrameBytes = sample.GetFrameSize();
  std::vector<int32_t> buffer(static_cast<size_t>(fileChannels) * kBlockFrames);
  for (;;) {
    const uint32_t n = decoder.UnpackSamples(buffer.data(), kBlockFrames);
    if (n == 0) break;
    const uint32_t take = static_cast<uint32_t>(std::min<int64_t>(n, limit - store.Frames));
    uint8_t* out = store.Reserve(store.Frames + take);
    if (!out) break;
    ConvertBlock(buffer.data(), take, channels, isFloat, shift, out);
    store.Frames += take;
    DoProgress(nullptr, static_cast<int32_t>(store.Frames), static_cast<int32_t>(std::max(expected, store.Frames)));
    if (n < kBlockFrames || store.Frames >= limit) break;
  }
  sample.AttachData(store.Data, static_cast<int32_t>(store.Frames));
  store.Data = nullptr;
  ApplyWrapper(sample, decoder);
  return kWavPackOk;
}

bool SaveWavPackSample(TWAVSample& sample, TStream& stream, int32_t mode) {
  if (!LoadWavPackLibrary() || sample.SampleType == kSampleFloat64 || sample.Channels < 1 || sample.Channels > 2)
    return false;
  sample.LoadMappedData();
  TWavpackEncoder encoder(&stream, nullptr);
  const bool isFloat = sample.SampleType == kSampleFloat32;
  const int bytes = isFloat ? 4 : 2;
  encoder.SetBytesPerSample(bytes);
  encoder.SetBitsPerSample(8 * bytes);
  if (isFloat) encoder.SetFloatNormExp(127);
  encoder.SetChannelMask(sample.Channels == 1 ? 4 : 3);
  encoder.SetNumChannels(sample.Channels);
  encoder.SetSampleRate(static_cast<int32_t>(std::lround(sample.SampleRate)));
  encoder.SetBitrate(static_cast<float>(std::abs(mode)));
  encoder.SetFlags(mode == 0  ? kWavpackConfigVeryHigh
                   : mode < 0 ? kWavpackConfigVeryHigh | kWavpackConfigHybrid
                              : kWavpackConfigVeryHigh | kWavpackConfigHybrid | kWavpackConfigBitrateKbps);
  if (!encoder.Init(static_cast<uint32_t>(sample.Length))) return false;

  // The WAV file the frames belong to, without its frames: its header goes in front of them,
  // the chunks after them behind.
  TMemoryStream wav;
  SaveWAVToStream(sample, wav, 0, sample.Length - 1, kWAVHeadersOnly);
  const int64_t offset = DataOffset(wav.Bytes());
  if (offset < 0) return false;
  // The header travels in the first block with frames: a block of its own in front would
  // hide the trailer from the library's reader.
  bool ok = encoder.AddWrapper(wav.Memory(), static_cast<uint32_t>(offset));

  std::vector<int32_t> buffer(static_cast<size_t>(kPackFrames) * sample.Channels);
  for (int64_t at = 0; ok && at < sample.Length; at += kPackFrames) {
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(kPackFrames, sample.Length - at));
    const size_t values = static_cast<size_t>(n) * sample.Channels;
    const uint8_t* frames = sample.GetFramePtr(static_cast<int32_t>(at));
    if (isFloat) {
      std::memcpy(buffer.data(), frames, values * 4);
    } else {
      const int16_t* in = reinterpret_cast<const int16_t*>(frames);
      for (size_t i = 0; i < values; ++i) buffer[i] = in[i];
    }
    ok = encoder.PackSamples(buffer.data(), n);
    DoProgress(nullptr, static_cast<int32_t>(at + n), sample.Length);
  }
  ok = ok && encoder.Flush();
  const int64_t trailer = wav.Size() - offset;
  if (ok && trailer > 0) ok = encoder.AddWrapper(wav.Memory() + offset, static_cast<uint32_t>(trailer)) && encoder.Flush();
  return ok;
}

bool SaveWavPackFile(TWAVSample& sample, const std::string& fileName, int32_t mode) {
  const std::string temp = CreateFileBeside(fileName);
  if (temp.empty()) return false;
  bool ok = false;
  try {
    TFileStream file(temp, fmOpenWrite);
    ok = SaveWavPackSample(sample, file, mode) && file.Flush();
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    RemoveFile(temp);
    return false;
  }
  return ReplaceFileWith(temp, fileName);
}

}  // namespace kw
