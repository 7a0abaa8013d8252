// Reading WAV files into samples: the chunk handler with its readers, and the conversion of
// wave data into the sample's own format.
//
// Every reader checks each offset and count against its chunk's size: short chunks and
// entries that do not fit are ignored, so nothing is read past a chunk or past the image.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "audio/DSP_IPP.h"
#include "audio/ParseWAV.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/Stream.h"
#include "core/SysTools.h"
#include "platform/CodePage.h"
#include "platform/LargeBlocks.h"

namespace kw {

bool ReadSampleInfo = true;
bool ReadSampleTempo = true;
bool StreamLongFiles = false;
// With the defaults the set is 2 | 4 = 6, so mono and stereo are kept and a six-channel file is
// brought to stereo by ReadDataChunk.
uint32_t AllowedChannels = (1u << 1) | (1u << 2);
uint32_t AllowedSampleTypes = (1u << kSampleInt16) | (1u << kSampleFloat32);

const uint8_t KSDATAFORMAT_SUBTYPE_PCM[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
const uint8_t KSDATAFORMAT_SUBTYPE_IEEE_FLOAT[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

namespace {

// Copied with memcpy because a field inside a chunk may lie at any alignment. The bytes are taken
// in the host's order, so the code relies on a little-endian machine.
inline uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
inline float F32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

// The range test comes first: a channel count from a file can be 32 or more, and shifting a 32-bit
// value that far is undefined.
inline bool Allowed(uint32_t set, unsigned value) { return value < 32 && (set & (1u << value)); }

// SubFormat lies beyond the plain TWaveFormatEx, so the pointer must lead to a full 40-byte
// header. Callers look at the tag first and ask for the subformat only when it is
// WAVE_FORMAT_EXTENSIBLE.
const uint8_t* SubFormatOf(const TWaveFormatEx* f) {
  return reinterpret_cast<const TWaveFormatExtensible*>(f)->SubFormat;
}
bool IsPCMSub(const TWaveFormatEx* f) { return std::memcmp(SubFormatOf(f), KSDATAFORMAT_SUBTYPE_PCM, 16) == 0; }
bool IsFloatSub(const TWaveFormatEx* f) {
  return std::memcmp(SubFormatOf(f), KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 16) == 0;
}

// A text field: up to its first zero byte and at most `limit` bytes, from the file's 8-bit
// code page.
std::string FieldText(const uint8_t* p, size_t limit) {
  // The search stops at the limit, so a field without a terminator is taken whole and a limit of 0
  // gives an empty text.
  const void* zero = std::memchr(p, 0, limit);
  size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : limit;
  return AnsiToUtf8(std::string(reinterpret_cast<const char*>(p), length));
}

// ---- chunk readers ----------------------------------------------------------------------

int ReadDataChunk(TParseWAV& parser, const uint8_t* data, uint32_t size) {
  if (parser.ParseState != 1) return 0;  // before any "fmt ", or a second "data"
  // The state moves on before the format is checked, so a chunk that is refused below still counts
  // as the one "data" chunk.
  parser.ParseState = 2;
  TWAVSample& s = *parser.ParseSample;
  s.FreeData(true);
  const TWaveFormatEx* f = parser.Format();
  const unsigned b = f->BitsPerSample, a = f->BlockAlign, c = f->Channels, t = f->FormatTag;
  // Frames of no channel, no size or no rate are no audio at all.
  if (c == 0 || a == 0 || f->SamplesPerSec == 0) return kWAVBadFormat;
  // Audio that ends before the header says, or inside a plain frame, was read in part.
  const bool plain = t == WAVE_FORMAT_PCM || t == WAVE_FORMAT_IEEE_FLOAT || t == WAVE_FORMAT_EXTENSIBLE;
  // The zero test above must come first, since this divides by the frame size. A 16-bit stereo
  // chunk of 1002 bytes leaves 1002 % 4 = 2 and is marked as cut. Codec data is judged by ChunkCut
  // alone.
  if (parser.ChunkCut || (plain && size % a != 0)) s.Flags |= kSampleDataCut;
  // Only packed layouts count: stereo needs 6-byte frames for 20 or 24 bits and 8-byte frames for
  // 32. 24-bit values in 4-byte containers do not pass.
  const bool highRes = ((b == 20 || b == 24) && a == 3 * c) || (b == 32 && a == 4 * c);
  // Float is chosen for mono or stereo sources finer than 16 bits when the options allow it, and
  // for everything when 16-bit samples are not allowed. 16-bit PCM therefore stays 16-bit under
  // the defaults.
  const bool floatData =
      (Allowed(AllowedSampleTypes, kSampleFloat32) && c <= 2 &&
       ((t == WAVE_FORMAT_IEEE_FLOAT && b == 32 && a == 4 * c) || (t == WAVE_FORMAT_PCM && highRes) ||
        (t == WAVE_FORMAT_EXTENSIBLE && highRes && (IsPCMSub(f) || IsFloatSub(f))))) ||
      !Allowed(AllowedSampleTypes, kSampleInt16);
  // A channel count outside the set falls back to stereo if that is allowed, else to mono.
  const uint8_t channels = Allowed(AllowedChannels, c) ? static_cast<uint8_t>(c)
                           : Allowed(AllowedChannels, 2) ? 2 : 1;
  // The format must be set before the direct test below, which compares the file's layout with the
  // sample's own frame size and type.
  s.SetFormatInfo(channels, floatData ? kSampleFloat32 : kSampleInt16);
  s.SetSampleRate(0, f->SamplesPerSec);

  // Data kept as it is in the file: its layout must be the sample's own frame layout.
  const bool direct = Allowed(AllowedChannels, c) && a == static_cast<unsigned>(s.GetFrameSize()) &&
                      ((t == WAVE_FORMAT_PCM && b == 16 && s.SampleType == kSampleInt16) ||
                       (t == WAVE_FORMAT_IEEE_FLOAT && b == 32 && a == 4 * c && s.SampleType == kSampleFloat32));
  if (direct) {
    s.Flags |= kSampleDirectFormat;
    const int64_t frames = int64_t{size} >> s.FrameShift;
    // At 44100 Hz the limit is reached at 1,323,000 frames. The flag is only ever switched on
    // here, so a sample that already has StreamFromDisk set is streamed at any length.
    if (StreamLongFiles && s.SampleRate > 0 && frames * 1000.0 / s.SampleRate >= 30000) s.StreamFromDisk = true;
    // Without a file mapping there is nothing to stream from, and the data goes through the
    // conversion into memory below.
    if (s.StreamFromDisk && parser.ParseMapping) {
      s.MappingHandle = parser.ParseMapping;
      s.Data = nullptr;
      // The sample holds no pointer here, only the mapping and the distance of the audio from the
      // start of the image. KeepMapping tells the parser that the handle stays in use after
      // parsing.
      s.DataOffset = data - parser.ParseBase;
      s.Length = static_cast<int32_t>(std::min<int64_t>(frames, s.MaxFrames()));
      parser.KeepMapping = true;
      s.SetSampleRate(0, f->SamplesPerSec);
      return 0;
    }
  }

  TWaveFormatExtensible own{};
  std::memcpy(&own, s.GetWaveFormat(), sizeof(TWaveFormatEx));
  void* converted = nullptr;
  int64_t bytes = 0;
  // Frames of a file view are read once from end to end: the system reads them ahead.
  if (parser.ParseMapping) AdviseSequentialRead(data, size);
  // Any failure is reported as kWAVCannotConvert, even an error inside the conversion. An empty
  // chunk counts as success and gives a null block of 0 bytes, hence 0 frames.
  if (ConvertWaveData(data, converted, size, nullptr, own.Format, f, bytes) != 0) return kWAVCannotConvert;
  // The shift drops a trailing partial frame: 1002 bytes of 4-byte frames give 250 frames.
  const int64_t frames = bytes >> s.FrameShift;
  s.AttachData(converted, static_cast<int32_t>(std::min<int64_t>(frames, s.MaxFrames())));
  return 0;
}

void ReadSmplChunk(TWAVSample& s, const uint8_t* data, uint32_t size) {
  if (size < 36) return;
  const uint32_t loops = U32(data + 28);
  // The fixed part takes 36 bytes and one loop entry 24, hence 60. Only the first loop is read,
  // and one whose start lies after its end is ignored.
  if (loops >= 1 && size >= 60) {
    const int32_t start = I32(data + 44), end = I32(data + 48);
    if (start <= end) {
      s.Loop.RegionStart = start;
      s.Loop.RegionEnd = end;
      s.Loop.CueId = I32(data + 36);
      // The loop's position is taken whatever the options say; only its type and the pitch depend
      // on ReadSampleInfo. Type 1 is kept and every other value becomes 0.
      if (ReadSampleInfo) s.LoopType = U32(data + 40) == 1 ? 1 : 0;
    }
  }
  if (ReadSampleInfo) {
    const uint32_t note = U32(data + 12);
    s.RootNote = note <= 127 ? static_cast<int32_t>(note) : 60;
    // The field is a fraction of a semitone in units of 2^-32, so 0x80000000 gives 50 cents.
    s.FineTune = U32(data + 16) / 4294967296.0 * 100;
  }
}

void ReadInstChunk(TWAVSample& s, const uint8_t* data, uint32_t size) {
  if (size < 7) return;
  // A fine tune other than 0 means that a pitch is already known and is kept. With exactly 0, the
  // note and the signed detune byte from here take over: 0xF6 reads as -10.
  if (s.FineTune == 0) {
    s.FineTune = static_cast<int8_t>(data[1]);
    s.RootNote = data[0] <= 127 ? data[0] : 60;  // as the "smpl" reader holds it
  }
  s.KeyLow = data[3];
  s.KeyHigh = data[4];
  s.VelLow = data[5];
  s.VelHigh = data[6];
}

void ReadAcidChunk(TWAVSample& s, const uint8_t* data, uint32_t size) {
  // A tempo that is already known wins, and the chunk then leaves TempoSync alone too.
  if (size < 24 || s.Tempo != 0) return;
  const uint32_t flags = U32(data);
  // Any of these three bits selects the tempo stored as a float at offset 20; without them the
  // tempo comes from the beat count at offset 12. Flags of 0x05 thus read the float and, through
  // bit 0x01, leave TempoSync off.
  if (flags & (0x04 | 0x01 | 0x10))
    s.Tempo = F32(data + 20);
  else
    s.SetBeats(U32(data + 12));
  s.TempoSync = !(flags & 0x01) && ReadSampleTempo;
}

void ReadCueChunk(TWAVSample& s, const uint8_t* data, uint32_t size) {
  if (size < 4) return;
  s.Flags |= kSampleCueRead;
  if (!s.LoadRegions) return;
  // The stored count is limited to the entries that fit: a chunk of 100 bytes holds (100 - 4) / 24
  // = 4, even if it claims 1000.
  const uint64_t count = std::min<uint64_t>(U32(data), (size - 4) / 24);
  // A later "cue " chunk replaces the regions of an earlier one. Labels, lengths and trigger notes
  // are matched by cue id against the regions present at that moment, so they take effect only
  // after this chunk.
  s.Regions.clear();
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* p = data + 4 + 24 * i;
    TWAVRegion region;
    region.RegionStart = I32(p + 4);
    region.CueId = I32(p);
    s.Regions.push_back(region);
  }
}

void ReadLabelChunk(TWAVSample& s, bool isNote, const uint8_t* data, uint32_t size) {
  if (size < 4) return;
  const int32_t cueId = I32(data);
  const std::string text = FieldText(data + 4, size - 4);
  auto apply = [&](TWAVRegion& r) { (isNote ? r.RegionInfo : r.RegionName) = text; };
  // The loop can carry a cue id from the "smpl" chunk, so it gets its text even when regions are
  // not loaded. Every region with the same id gets the text.
  if (s.Loop.CueId == cueId) apply(s.Loop);
  if (s.LoadRegions)
    for (TWAVRegion& r : s.Regions)
      if (r.CueId == cueId) apply(r);
}

void ReadLtxtChunk(TWAVSample& s, const uint8_t* data, uint32_t size) {
  if (size < 12 || !s.LoadRegions) return;
  const int32_t cueId = I32(data);
  const uint32_t length = U32(data + 4);
  // A purpose id that matches none of the eight known ones leaves the region a beat.
  uint8_t type = kRegionBeat;
  for (uint8_t k = 0; k < 8; ++k)
    if (std::memcmp(data + 8, RegionTypeIds[k], 4) == 0) type = k;
  for (TWAVRegion& r : s.Regions) {
    if (r.CueId != cueId) continue;
    // RegionEnd is the last frame inside the region: start 1000 and length 500 give 1499. A length
    // of 0 leaves the end as it was. The sum is made in 64 bits and held below INT32_MAX, so it
    // cannot wrap.
    if (length > 0) r.RegionEnd = static_cast<int32_t>(std::min<int64_t>(int64_t{r.RegionStart} + length - 1, INT32_MAX - 1));
    r.RegionType = type;
  }
}

void ReadTlstChunk(TWAVSample& s, const uint8_t* data, uint32_t size) {
  if (size < 4 || !s.LoadRegions) return;
  const uint32_t count = U32(data);
  uint64_t offset = 4;
  for (uint32_t i = 0; i < count && offset + 24 <= size; ++i) {
    const uint8_t* p = data + offset;
    if (std::memcmp(p, "cue ", 4) == 0 && U32(p + 8) == 1 && p[14] == 0x90 && U32(p + 16) == 0) {
      // The list stores the cue id less one, so a stored 0 belongs to the region with id 1. In 64
      // bits, a stored 0xFFFFFFFF matches no region instead of wrapping round to 0.
      const int64_t cueId = int64_t{U32(p + 4)} + 1;
      for (TWAVRegion& r : s.Regions)
        if (r.CueId == cueId) r.TriggerNote = std::min<int>(p[13], 127);
    }
    // Entries vary in length: 24 bytes plus the extra size stored at offset 20. The 64-bit offset
    // keeps a huge size from wrapping back into the chunk; it just ends the loop.
    offset += 24 + uint64_t{U32(p + 20)};
  }
}

double SliceThreshold(int32_t level) {
  static const double table[8] = {100000, 100, 50, 25, 12, 6, 3, 2.5};
  if (level >= 0 && level < 8) return table[level];
  // Past the table the threshold goes on falling by 0.01 a level, so level 50 gives 1.6. A higher
  // level lets weaker points through.
  return 2.1 - level / 100.0;
}

void ReadStrcChunk(TWAVSample& s, const uint8_t* data, uint32_t size) {
  s.Flags |= kSampleStrcRead;
  if (!s.LoadSlices || size < 28) return;
  // The least distance between two slices is 10 ms, which is 441 frames at 44100 Hz.
  const int32_t spacing = static_cast<int32_t>(std::nearbyint(s.SampleRate * 0.01));
  std::vector<int32_t> points;
  std::set<int32_t> taken;
  auto take = [&](int32_t point) {
    // The set is sorted, so only the nearest neighbour on each side can be too close. The first
    // point taken wins: at a spacing of 441, after 1000 a point at 1300 is refused and one at 1441
    // accepted. The differences are made in 64 bits because the file's positions can be extreme.
    auto next = taken.lower_bound(point);
    if (next != taken.end() && int64_t{*next} - point < spacing) return;
    if (next != taken.begin() && int64_t{point} - *std::prev(next) < spacing) return;
    taken.insert(point);
    points.push_back(point);
  };
  const uint32_t header = U32(data), count = U32(data + 4);
  const int32_t level = I32(data + 20), gridExponent = I32(data + 24);
  const double threshold = SliceThreshold(level);
  // Two passes give the entries of kind 0 priority over those of kind 2, whatever their order in
  // the chunk, because take refuses later points near earlier ones.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint64_t i = 0, offset = header; i < count && offset + 24 <= size; ++i, offset += 24) {
      const uint8_t* p = data + offset;
      const uint32_t kind = U32(p);
      if (pass == 0 && kind == 0) take(I32(p + 4));
      if (pass == 1 && kind == 2 && F32(p + 20) > threshold) take(I32(p + 4));
    }
  }
  // Written as a negation so that a NaN tempo from a file is resolved anew as well.
  if (!(s.Tempo > 0)) s.ResolveTempo();
  // Grid points come last and only fill gaps between the stored ones. The step is four beats
  // divided by 2^gridExponent: at 44100 Hz, 120 beats a minute and exponent 4 it is 88200 / 16 =
  // 5512.5 frames.
  if (s.Tempo > 0) {
    // A grid finer than the minimum spacing adds no point the spacing would keep; holding
    // the step there bounds the walk for any tempo or exponent a file gives.
    double step = s.SampleRate * 60 / s.Tempo * 4 / std::ldexp(1.0, std::clamp(gridExponent, -64, 64));
    step = std::max({step, static_cast<double>(spacing), 1.0});
    // The position stays a double and is rounded for each point, so the fraction of the step does
    // not add up to a drift. While Length is 0, before any audio is read, no grid point is added.
    for (double t = 0; std::nearbyint(t) < s.Length; t += step)
      take(s.FindNearestZeroCrossing(static_cast<int32_t>(std::nearbyint(t))));
  }
  // The slices replace whatever regions a "cue " chunk gave. They stand in the order in which they
  // were accepted, not sorted by position.
  s.Regions.clear();
  for (int32_t point : points) {
    TWAVRegion marker;
    marker.RegionStart = point;
    s.Regions.push_back(marker);
  }
}

void ReadInfoChunk(TWAVSample& s, uint32_t id, const uint8_t* data, uint32_t size) {
  if (id == FourCC("INAM")) s.Title = FieldText(data, size);
  else if (id == FourCC("ICMT")) s.Comment = FieldText(data, size);
}

}  // namespace

int WAVChunkHandler(TParseWAV& parser, uint32_t id, const uint8_t* data, uint32_t size) {
  TWAVSample& s = *parser.ParseSample;
  // Inside a list only texts and region details are taken, so a "data" or "smpl" id found there is
  // never treated as the real chunk.
  if (parser.ListType != 0) {
    if (id == FourCC("labl") || id == FourCC("note")) ReadLabelChunk(s, id == FourCC("note"), data, size);
    else if (id == FourCC("ltxt")) ReadLtxtChunk(s, data, size);
    ReadInfoChunk(s, id, data, size);
    return 0;
  }
  switch (id) {
    // Only the audio reader can return an error; short or odd metadata leaves the load going.
    case FourCC("data"): return ReadDataChunk(parser, data, size);
    case FourCC("smpl"): ReadSmplChunk(s, data, size); break;
    case FourCC("inst"): ReadInstChunk(s, data, size); break;
    case FourCC("cue "): ReadCueChunk(s, data, size); break;
    case FourCC("tlst"): ReadTlstChunk(s, data, size); break;
    case FourCC("acid"): ReadAcidChunk(s, data, size); break;
    case FourCC("strc"): ReadStrcChunk(s, data, size); break;
    case FourCC("KwLp"): break;  // the program's own loop chunk: known, nothing to take
    default: break;
  }
  return 0;
}

// ---- conversion -------------------------------------------------------------------------

namespace {

inline int16_t ClampRound16(double v) {
  // A NaN fails every comparison, so it must be caught before the range tests. These in turn must
  // precede the cast, as lrint's result would not fit 16 bits.
  if (!(v == v)) return 0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<int16_t>(std::lrint(v));
}

// Float holds values around ±1, Int uses the full 32-bit range, PCMFloat holds floats on the
// 16-bit scale, and Unknown is an extensible header with some other subformat.
enum class T32 { Float, Int, PCMFloat, Unknown };

// 32-bit or 24/20-bit data into 32-bit float (toFloat) or 16-bit values. nullptr when the
// source is not one of those formats (or out of memory, with `failed` set).
void* ConvertHighRes(const uint8_t* src, int64_t bytes, const TWaveFormatEx* sf, bool toFloat, int64_t& outBytes,
                     bool& failed) {
  const unsigned c = sf->Channels, b = sf->BitsPerSample, a = sf->BlockAlign, t = sf->FormatTag;
  if (c < 1 || c > 2) return nullptr;
  // The caller makes sure that BlockAlign is not 0. Bytes after the last whole frame are left out.
  const int64_t frames = bytes / a;
  const size_t values = static_cast<size_t>(frames) * c;
  if (b == 32 && a == 4 * c) {
    T32 kind;
    if (t == WAVE_FORMAT_EXTENSIBLE)
      kind = IsFloatSub(sf) ? T32::Float : IsPCMSub(sf) ? T32::Int : T32::Unknown;
    else if (t == WAVE_FORMAT_IEEE_FLOAT)
      kind = T32::Float;
    else {
      // Untagged 32-bit data may be floats scaled to 16 bits: it is integer only when some
      // value read as a float is beyond what such data holds. A bit pattern that is no
      // ordinary float (a NaN, an infinity, a non-zero denormal) is such a value too: quiet
      // integer data reads as tiny or negative-NaN floats.
      kind = T32::PCMFloat;
      for (size_t i = 0; i < values; ++i) {
        const uint32_t magnitude = U32(src + 4 * i) & 0x7FFFFFFFu;
        // 0x48000000 is the float 131072 and 0x00800000 the smallest normal one. The integer -1
        // has magnitude 0x7FFFFFFF and 4096 reads as a denormal, so either settles on Int, while
        // 1.0f (0x3F800000) does not. Plain zeros decide nothing and come out as silence in both
        // readings.
        if (magnitude > 0x48000000u || (magnitude != 0 && magnitude < 0x00800000u)) {
          kind = T32::Int;
          break;
        }
      }
    }
    if (kind == T32::Unknown) return nullptr;
    // ConvertWaveData either hands this block to its caller or releases it with std::free, so the
    // allocator has to stay compatible with that.
    void* out = AllocateLargeBlock(values * (toFloat ? 4 : 2));
    if (!out) {
      failed = true;
      return nullptr;
    }
    if (toFloat) {
      auto* o = static_cast<float*>(out);
      for (size_t i = 0; i < values; ++i) {
        const uint8_t* p = src + 4 * i;
        // All three kinds end on the ±1 scale: the integer 0x40000000 and the 16-bit-scaled float
        // 16384.0 both become 0.5.
        o[i] = kind == T32::Int ? static_cast<float>(I32(p) * (1.0 / 2147483648.0))
               : kind == T32::Float ? F32(p)
                                    : F32(p) * 0.000030517578125f;
      }
    } else {
      auto* o = static_cast<int16_t*>(out);
      for (size_t i = 0; i < values; ++i) {
        const uint8_t* p = src + 4 * i;
        // Integers are cut to their upper half without rounding, so 0x12345678 gives 0x1234.
        // Floats are rounded and clamped, so 1.0 gives 32767 and anything louder stays there.
        o[i] = kind == T32::Int ? static_cast<int16_t>(I32(p) >> 16)
               : kind == T32::Float ? ClampRound16(F32(p) * 32767.0)
                                    : ClampRound16(F32(p));
      }
    }
    outBytes = static_cast<int64_t>(values) * (toFloat ? 4 : 2);
    return out;
  }
  if ((b == 20 || b == 24) && a == 3 * c && (t == WAVE_FORMAT_PCM || (t == WAVE_FORMAT_EXTENSIBLE && IsPCMSub(sf)))) {
    void* out = AllocateLargeBlock(values * (toFloat ? 4 : 2));
    if (!out) {
      failed = true;
      return nullptr;
    }
    // The IPP functions are used only when both pointers are set; otherwise the loop below gives
    // the same scale. The work goes in blocks because the functions take an int count.
    if (toFloat && ippsConvert_24s32f && ippsMulC_32f_I) {
      // v x 2^-31 of the value shifted into the top bytes is the 24-bit value x 2^-23.
      constexpr size_t kBlock = 1 << 20;
      auto* o = static_cast<float*>(out);
      for (size_t done = 0; done < values; done += kBlock) {
        const int n = static_cast<int>(std::min(kBlock, values - done));
        ippsConvert_24s32f(src + 3 * done, o + done, n);
        ippsMulC_32f_I(1.0f / 8388608.0f, o + done, n);
      }
    } else {
      for (size_t i = 0; i < values; ++i) {
        const uint8_t* p = src + 3 * i;
        // The three bytes go to the top of the word so that their sign bit becomes the sign of the
        // whole. Bytes 00 00 40 give 0x40000000, which is 0.5 as a float or 16384 in 16 bits.
        const int32_t v = static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24);
        if (toFloat)
          static_cast<float*>(out)[i] = static_cast<float>(v * (1.0 / 2147483648.0));
        else
          static_cast<int16_t*>(out)[i] = static_cast<int16_t>(v >> 16);
      }
    }
    outBytes = static_cast<int64_t>(values) * (toFloat ? 4 : 2);
    return out;
  }
  return nullptr;
}

// The layout of two PCM headers is the same (the fields that place the samples).
bool SamePCMLayout(const TWaveFormatEx& a, const TWaveFormatEx& b) {
  return a.FormatTag == b.FormatTag && a.Channels == b.Channels && a.SamplesPerSec == b.SamplesPerSec &&
         a.BlockAlign == b.BlockAlign && a.BitsPerSample == b.BitsPerSample;
}

int ConvertThroughCodecs(const void* source, void*& destination, int64_t sourceBytes, TWAVSample* context,
                         const TWaveFormatEx& destFormat, const TWaveFormatEx* sourceFormat, int64_t& destBytes) {
  if (ACMConvert(source, destination, sourceBytes, &destFormat, sourceFormat, destBytes, context) == 0) return 0;
  TWaveFormatExtensible middle{};
  // The intermediate format is sought for whichever side is not plain PCM: the destination when
  // the source is PCM, else the source.
  const TWaveFormatEx* from = sourceFormat->FormatTag == WAVE_FORMAT_PCM ? &destFormat : sourceFormat;
  if (!ACMSuggestPCMFormat(from, middle)) return kWAVCannotConvert;
  void* temp = nullptr;
  int64_t tempBytes = 0;
  int result = ACMConvert(source, temp, sourceBytes, &middle.Format, sourceFormat, tempBytes, context);
  // The second step runs only if the first succeeded. The intermediate block is released either
  // way.
  if (result == 0) result = ACMConvert(temp, destination, tempBytes, &destFormat, &middle.Format, destBytes, context);
  std::free(temp);
  return result;
}

}  // namespace

int ConvertWaveData(const void* source, void*& destination, int64_t sourceBytes, TWAVSample* context,
                    const TWaveFormatEx& destFormat, const TWaveFormatEx* sourceFormat, int64_t& destBytes) {
  destination = nullptr;
  destBytes = 0;
  // No bytes is a success with a null destination, so callers must not take 0 as proof of a block.
  if (sourceBytes < 1) return 0;
  ResetFPU();
  int result = kWAVCannotConvert;
  void* converted16 = nullptr;
  try {
    const unsigned sc = sourceFormat->Channels;
    // Float output is made only for the same channel count, since ConvertHighRes does not mix
    // channels. Any other request first goes to 16 bits.
    const bool floatDest = destFormat.BitsPerSample == 32 && destFormat.Channels == sc && destFormat.BlockAlign == 4 * sc;
    bool failed = false;
    int64_t bytes = 0;
    void* out = sc >= 1 && sourceFormat->BlockAlign > 0
                    ? ConvertHighRes(static_cast<const uint8_t*>(source), sourceBytes, sourceFormat, floatDest, bytes, failed)
                    : nullptr;
    // A null block alone means that the format is not a high-resolution one and the other ways are
    // tried; this flag tells lack of memory apart and ends in kWAVConversionFailed.
    if (failed) throw std::bad_alloc();
    const void* src = source;
    int64_t srcBytes = sourceBytes;
    TWaveFormatExtensible srcFormat{};
    std::memcpy(&srcFormat, sourceFormat, sizeof(TWaveFormatExtensible));
    if (out && floatDest) {
      destination = out;
      destBytes = bytes;
      result = 0;
    } else {
      if (out) {
        // Now 16-bit PCM of the same rate and channels.
        converted16 = out;
        src = out;
        srcBytes = bytes;
        srcFormat = TWaveFormatExtensible{};
        SetPCMWaveFormat(srcFormat.Format, static_cast<int32_t>(sourceFormat->SamplesPerSec), 16, sc);
      }
      // The header as given keeps a codec's extension, however long it is.
      const TWaveFormatEx& sf = out ? srcFormat.Format : *sourceFormat;
      // Packed 16-bit PCM of equal layout is simply copied. 24-bit stereo wanted as 16-bit stereo
      // arrives here after ConvertHighRes, while a change of rate or channels goes to the codecs.
      if (sf.FormatTag == WAVE_FORMAT_PCM && sf.BitsPerSample == 16 && sf.BlockAlign == 2 * sf.Channels &&
          SamePCMLayout(sf, destFormat)) {
        destination = std::malloc(static_cast<size_t>(srcBytes));
        if (!destination) throw std::bad_alloc();
        std::memcpy(destination, src, static_cast<size_t>(srcBytes));
        destBytes = srcBytes;
        result = 0;
      } else {
        result = ConvertThroughCodecs(src, destination, srcBytes, context, destFormat, &sf, destBytes);
      }
    }
  } catch (...) {
    // The caller gets no block after an exception. The handler does not return, so the 16-bit
    // block and the FPU state are still taken care of below.
    std::free(destination);
    destination = nullptr;
    destBytes = 0;
    result = kWAVConversionFailed;
  }
  // Set only when a 16-bit intermediate was made; a float result has already gone to the caller as
  // the destination, and this is then a free of null.
  std::free(converted16);
  ResetFPU();
  return result;
}

// ---- entry points -----------------------------------------------------------------------

int LoadWAVFile(TWAVSample& sample, const std::string& fileName) {
  sample.Clear(false);
  TParseWAV parser(&sample, WAVChunkHandler);
  return parser.ParseFile(fileName);
}

int PasteWAVFromClipboard(TWAVSample& sample) {
  sample.Clear(false);
  if (ClipboardHasFormat(CF_AudioClipboardFile)) {
    TMemoryStream record;
    if (ReadClipboardStream(CF_AudioClipboardFile, record)) {
      std::string bytes(record.Bytes().begin(), record.Bytes().end());
      if (bytes.size() > 4) {
        // The name starts after the first 4 bytes, takes at most 261 and ends at its first zero
        // byte.
        size_t limit = std::min<size_t>(bytes.size() - 4, 261);
        std::string name = bytes.substr(4, limit);
        name.resize(std::strlen(name.c_str()));
        LoadWAVFile(sample, name);  // a file that is gone leaves the sample empty
      }
    }
    // Once the record's format is present, the CF_WAVE image is not tried and the result is kWAVOk
    // even if the file could not be read. Callers have to look at the sample to see whether
    // anything was pasted.
    return kWAVOk;
  }
  TParseWAV parser(&sample, WAVChunkHandler);
  return parser.ParseClipboard();
}

}  // namespace kw
