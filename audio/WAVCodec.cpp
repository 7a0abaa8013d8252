// Conversion of wave data between formats for everything the WAV reader does not convert
// itself: linear PCM of any width and channel count and 64-bit float in our own code, the
// compressed formats through the codecs (platform/AudioCodecs).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/CompressedWAVSample.h"
#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "core/AllTools.h"
#include "platform/AudioCodecs.h"

namespace kw {

namespace {

enum class TLinear { None, Int, Float };

// Linear PCM (integer or float) and its container bytes per value; None for anything else.
TLinear LinearKind(const TWaveFormatEx& f, int& bytes) {
  bytes = f.Channels ? f.BlockAlign / f.Channels : 0;
  if (f.Channels < 1 || bytes < 1 || f.BlockAlign != bytes * f.Channels) return TLinear::None;
  uint16_t tag = f.FormatTag;
  if (tag == WAVE_FORMAT_EXTENSIBLE && f.ExtSize >= 22) {
    const auto& x = reinterpret_cast<const TWaveFormatExtensible&>(f);
    tag = std::memcmp(x.SubFormat, KSDATAFORMAT_SUBTYPE_PCM, 16) == 0          ? WAVE_FORMAT_PCM
          : std::memcmp(x.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 16) == 0 ? WAVE_FORMAT_IEEE_FLOAT
                                                                               : 0;
  }
  if (tag == WAVE_FORMAT_PCM && bytes <= 4) return TLinear::Int;
  if (tag == WAVE_FORMAT_IEEE_FLOAT && (bytes == 4 || bytes == 8)) return TLinear::Float;
  return TLinear::None;
}

double ReadValue(const uint8_t* p, TLinear kind, int bytes) {
  if (kind == TLinear::Float) {
    if (bytes == 4) {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    double v;
    std::memcpy(&v, p, 8);
    return v;
  }
  if (bytes == 1) return (p[0] - 128) / 128.0;  // 8-bit data is unsigned
  uint32_t raw = 0;
  for (int b = bytes - 1; b >= 0; --b) raw = raw << 8 | p[b];
  const int shift = 32 - 8 * bytes;
  return static_cast<int32_t>(raw << shift) / 2147483648.0;
}

void WriteValue(uint8_t* p, double v, TLinear kind, int bytes) {
  if (kind == TLinear::Float) {
    if (bytes == 4) {
      const float f = static_cast<float>(v);
      std::memcpy(p, &f, 4);
    } else {
      std::memcpy(p, &v, 8);
    }
    return;
  }
  if (!(v == v)) v = 0;
  const double scale = std::ldexp(1.0, 8 * bytes - 1);
  // Integer to integer keeps the top bits exactly; a float value is rounded to the nearest
  // step of the narrower range, as the reader's own float conversion does.
  double scaled = v * scale;
  scaled = std::clamp(scaled, -scale, scale - 1);
  const int64_t i = static_cast<int64_t>(std::floor(scaled));
  if (bytes == 1) {
    p[0] = static_cast<uint8_t>(i + 128);
    return;
  }
  for (int b = 0; b < bytes; ++b) p[b] = static_cast<uint8_t>(static_cast<uint64_t>(i) >> (8 * b));
}

// One output channel from the source frame: the same channel, the first two mixed for mono,
// the first channel repeated for a wider output.
double MapChannel(const uint8_t* frame, int out, int inChannels, int outChannels, TLinear kind, int bytes) {
  if (outChannels == 1 && inChannels >= 2)
    return (ReadValue(frame, kind, bytes) + ReadValue(frame + bytes, kind, bytes)) * 0.5;
  return ReadValue(frame + std::min(out, inChannels - 1) * bytes, kind, bytes);
}

int ConvertLinear(const uint8_t* src, int64_t bytes, const TWaveFormatEx& sf, TLinear sk, int sb,
                  const TWaveFormatEx& df, TLinear dk, int db, TCodecBuffer& out) {
  if (sf.SamplesPerSec != df.SamplesPerSec) return kCodecCannotOpen;  // no rate conversion here
  const int sc = sf.Channels, dc = df.Channels;
  const int64_t frames = bytes / sf.BlockAlign;
  const size_t outBytes = static_cast<size_t>(frames) * df.BlockAlign;
  out.Data = static_cast<uint8_t*>(std::malloc(std::max<size_t>(outBytes, 1)));
  if (!out.Data) return kCodecFailed;
  out.Size = out.Capacity = outBytes;
  // Float to 16 bits rounds as round(value x 32767); everything else keeps its top bits.
  const bool floatTo16 = sk == TLinear::Float && dk == TLinear::Int && db == 2;
  for (int64_t f = 0; f < frames; ++f) {
    const uint8_t* in = src + f * sf.BlockAlign;
    uint8_t* o = out.Data + f * df.BlockAlign;
    for (int c = 0; c < dc; ++c) {
      const double v = MapChannel(in, c, sc, dc, sk, sb);
      if (floatTo16) {
        const double r = std::nearbyint(std::clamp(v * 32767.0, -32768.0, 32767.0));
        const int16_t s = static_cast<int16_t>(r == r ? r : 0);
        std::memcpy(o + 2 * c, &s, 2);
      } else {
        WriteValue(o + c * db, v, dk, db);
      }
    }
  }
  return kCodecOk;
}

size_t FormatBytes(const TWaveFormatEx& f) { return f.FormatTag == WAVE_FORMAT_PCM ? 16 : 18u + f.ExtSize; }

bool IsPCM16(const TWaveFormatEx& f) {
  int bytes = 0;
  return LinearKind(f, bytes) == TLinear::Int && bytes == 2;
}

}  // namespace

bool IsVorbisCodecTag(uint16_t tag) {
  for (uint16_t t : {0x674F, 0x6750, 0x6751, 0x676F, 0x6770, 0x6771})
    if (tag == t) return true;
  return false;
}

int ACMConvert(const void* source, void*& destination, int64_t sourceBytes, const TWaveFormatEx* destFormat,
               const TWaveFormatEx* sourceFormat, int64_t& destBytes, TWAVSample* context) {
  destination = nullptr;
  destBytes = 0;
  const TWaveFormatEx& sf = *sourceFormat;
  const TWaveFormatEx& df = *destFormat;
  int sb = 0, db = 0;
  const TLinear sk = LinearKind(sf, sb), dk = LinearKind(df, db);
  const auto* src = static_cast<const uint8_t*>(source);
  TCodecBuffer out;
  int result = kCodecCannotOpen;
  // The decoders stop once the output holds DecodeLimitSeconds of audio.
  const int64_t limit = DecodeLimitSeconds != 0
                            ? static_cast<int64_t>(std::nearbyint(df.SamplesPerSec * double{DecodeLimitSeconds})) *
                                  df.BlockAlign
                            : INT64_MAX;
  const int32_t total = static_cast<int32_t>(std::min<int64_t>(sourceBytes, INT32_MAX));
  auto step = [&](int64_t consumed, int64_t produced) {
    DoProgress(nullptr, static_cast<int32_t>(std::min<int64_t>(consumed, INT32_MAX)), total);
    return produced <= limit;
  };
  if (sk != TLinear::None && dk != TLinear::None) {
    result = ConvertLinear(src, sourceBytes, sf, sk, sb, df, dk, db, out);
  } else if (dk != TLinear::None) {
    // Decoding: into the format's own channels and rate, as 16-bit or 32-bit float values.
    const bool toFloat = dk == TLinear::Float && db == 4;
    if (df.Channels == sf.Channels && df.SamplesPerSec == sf.SamplesPerSec && (toFloat || IsPCM16(df)))
      result = CodecDecode(reinterpret_cast<const uint8_t*>(sourceFormat), FormatBytes(sf), src, sourceBytes, toFloat,
                           out, step);
  } else if (IsPCM16(sf) && df.Channels == sf.Channels && df.SamplesPerSec == sf.SamplesPerSec &&
             !IsVorbisCodecTag(df.FormatTag)) {
    // No codec here takes the Vorbis tags: their conversion cannot be opened.
    result = CodecEncode(reinterpret_cast<const uint8_t*>(destFormat), FormatBytes(df),
                         reinterpret_cast<const int16_t*>(src), sourceBytes / sf.BlockAlign, out, step);
  }
  (void)context;  // the loop hints are for a codec that keeps loop points; none here does
  if (result != kCodecOk) return result;
  if (static_cast<int64_t>(out.Size) > limit) out.Size = static_cast<size_t>(limit);
  destBytes = static_cast<int64_t>(out.Size);
  destination = out.Release();
  if (!destination) destination = std::malloc(1);
  return 0;
}

bool ACMSuggestPCMFormat(const TWaveFormatEx* format, TWaveFormatExtensible& suggested) {
  suggested = TWaveFormatExtensible{};
  if (format->Channels < 1 || format->SamplesPerSec < 1) return false;
  SetPCMWaveFormat(suggested.Format, static_cast<int32_t>(format->SamplesPerSec), 16, format->Channels);
  return true;
}

}  // namespace kw
