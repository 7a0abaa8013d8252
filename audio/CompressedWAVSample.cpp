/*
 * Holds a sample's audio as codec output beside its PCM data. SelectFormat stores the format the
 * user picks, Compress converts the PCM into it, and GetWaveFormat and WriteData run Compress on
 * demand so that header and bytes agree. BuildLoopHints works out which frames around loop and
 * region borders need protection. The last format chosen is shared by all samples as the next
 * default.
 */
#include "audio/CompressedWAVSample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/WAVFiles.h"
#include "core/Stream.h"
#include "core/UserQuestions.h"
#include "platform/AudioCodecs.h"

namespace kw {

std::vector<uint8_t> LastCompressedFormat;

namespace {

const TWaveFormatEx& Header(const std::vector<uint8_t>& format) {
  return *reinterpret_cast<const TWaveFormatEx*>(format.data());
}

// Must hold before Header's result is used. The first size test guards the read of ExtSize in the
// second.
bool IsWholeFormat(const std::vector<uint8_t>& format) {
  return format.size() >= sizeof(TWaveFormatEx) && format.size() >= sizeof(TWaveFormatEx) + Header(format).ExtSize;
}

void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A stretch of frames and the protected part inside it, while the hints are merged.
struct THintRange {
  int64_t First, Last, Inner, InnerLast;
};

}  // namespace

void InitCompressedFormats() {
  // The Ogg Vorbis codec's default: stereo, 44100 Hz, about 128 kbit/s.
  if (kMaxCompressedFormatSize < 26) return;
  // An 18-byte header plus 8 extension bytes, which the two values at offsets 18 and 22 fill.
  std::vector<uint8_t> f(sizeof(TWaveFormatEx) + 8, 0);
  TWaveFormatEx h{0x674F, 2, 44100, 16000, 1, 16, 8};
  std::memcpy(f.data(), &h, sizeof(h));
  PutU32(f.data() + 18, 0x20090708);
  PutU32(f.data() + 22, 0x20011231);
  LastCompressedFormat = f;
}

// Returns 0 after a choice and 1 when no format is available or the user cancels; format and the
// shared default then stay unchanged.
int ChooseCompressedFormat(const std::string& title, std::vector<uint8_t>& format, const TWaveFormatEx* source) {
  int channels = 2, rate = 44100;
  if (source) {
    channels = source->Channels;
    rate = static_cast<int>(source->SamplesPerSec);
  } else if (IsWholeFormat(LastCompressedFormat)) {
    channels = Header(LastCompressedFormat).Channels;
    rate = static_cast<int>(Header(LastCompressedFormat).SamplesPerSec);
  }
  const std::vector<TCodecFormat> list = CodecEncodableFormats(channels, rate);
  if (list.empty()) return 1;
  std::vector<std::string> names;
  // Preselects the last entry with the default's format tag, or the first entry if none matches.
  int32_t index = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    names.push_back(list[i].Name);
    if (IsWholeFormat(LastCompressedFormat) && Header(list[i].Format).FormatTag == Header(LastCompressedFormat).FormatTag)
      index = static_cast<int32_t>(i);
  }
  if (!ChooseListItem(title, names, index) || index < 0 || index >= static_cast<int32_t>(list.size())) return 1;
  format = list[index].Format;
  LastCompressedFormat = format;
  return 0;
}

std::vector<TLoopHint> BuildLoopHints(const TWAVSample& s) {
  std::vector<THintRange> ranges;
  const int64_t lastFrame = int64_t{s.Length} - 1;
  auto add = [&](int64_t from, int64_t to, int64_t w) {
    const int64_t first = std::max<int64_t>(from, 0), last = std::min(to, lastFrame);
    if (last - first + 1 < 1) return;
    // A stretch that touches the start or end of the sample has no room for a fade there, so its
    // lead is 0 on that side.
    const int64_t leadIn = from <= 0 ? 0 : w, leadOut = to >= lastFrame ? 0 : w;
    ranges.push_back({first, last, first + leadIn, last - leadOut});
  };
  auto addRegion = [&](const TWAVRegion& r, double wSeconds, double eSeconds) {
    if (r.RegionStart < 0) return;
    // At 48000 Hz the loop has w = 720 and e = 2400. A start at 10000 gives frames 9280 to 13119
    // with 10000 to 12399 protected; an end at 30000 gives 26880 to 30720 with 27600 to 30000
    // protected.
    const int64_t w = std::llround(s.SampleRate * wSeconds), e = std::llround(s.SampleRate * eSeconds);
    add(r.RegionStart - w, r.RegionStart - w + 2 * w + e - 1, w);
    if (r.RegionEnd != kRegionNoEnd) add(int64_t{r.RegionEnd} - w - e, int64_t{r.RegionEnd} + w, w);
  };
  addRegion(s.Loop, 0.015, 0.05);
  for (const TWAVRegion& r : s.Regions) addRegion(r, 0.005, 0);

  // The merge compares each range with the last merged one alone, which is enough only in order of
  // First.
  std::sort(ranges.begin(), ranges.end(), [](const THintRange& a, const THintRange& b) { return a.First < b.First; });
  std::vector<THintRange> merged;
  for (const THintRange& r : ranges) {
    // Ranges merge when they share a frame; directly adjacent ones stay separate. The protected
    // part grows to span both.
    if (!merged.empty() && r.First <= merged.back().Last) {
      THintRange& m = merged.back();
      m.Last = std::max(m.Last, r.Last);
      m.Inner = std::min(m.Inner, r.Inner);
      m.InnerLast = std::max(m.InnerLast, r.InnerLast);
    } else {
      merged.push_back(r);
    }
  }
  std::vector<TLoopHint> hints;
  for (const THintRange& m : merged) {
    TLoopHint h;
    h.First = static_cast<int32_t>(m.First);
    h.Count = static_cast<int32_t>(m.Last - m.First + 1);
    h.LeadIn = static_cast<int32_t>(m.Inner - m.First);
    h.LeadOut = static_cast<int32_t>(m.Last - m.InnerLast);
    hints.push_back(h);
  }
  return hints;
}

TCompressedWAVSample::~TCompressedWAVSample() { FreeCompressed(); }

// The buffer is released with free, so it must come from malloc or a relative. The pointer is
// cleared, so a second call does nothing.
void TCompressedWAVSample::FreeCompressed() {
  std::free(CompressedData);
  CompressedData = nullptr;
  CompressedSize = 0;
}

const TWaveFormatEx* TCompressedWAVSample::GetWaveFormat() {
  // The header written must describe the bytes written: a chosen format is applied first.
  if (!CompressedData && IsWholeFormat(CompressedFormat) && Length > 0) Compress();
  if (CompressedData) return &Header(CompressedFormat);
  return TWAVSample::GetWaveFormat();
}

// Ignores the range arguments and writes the whole compressed block.
void TCompressedWAVSample::WriteData(TStream& stream, int32_t, int32_t) {
  if (!CompressedData && !Compress()) return;
  stream.WriteBuffer(CompressedData, CompressedSize);
}

bool TCompressedWAVSample::SelectFormat(bool fromSource) {
  TWaveFormatExtensible source{};
  SetPCMWaveFormat(source.Format, static_cast<int32_t>(std::lround(SampleRate)), 16, Channels);
  return ChooseCompressedFormat("Select compressed format", CompressedFormat, fromSource ? &source.Format : nullptr) == 0;
}

bool TCompressedWAVSample::Compress() {
  if (!IsWholeFormat(CompressedFormat)) return false;
  FreeCompressed();
  // The codec is fed 16-bit PCM, so the sample itself is converted first; the header and size read
  // below depend on that.
  ConvertFormat(Channels, kSampleInt16, false, false);
  TWaveFormatExtensible pcm{};
  // The base version is named on purpose: CompressedData is null here, so this class's
  // GetWaveFormat would call Compress again without end.
  std::memcpy(&pcm, TWAVSample::GetWaveFormat(), sizeof(TWaveFormatEx));
  void* data = nullptr;
  int64_t size = 0;
  if (ConvertWaveData(Data, data, GetDataSize(), this, Header(CompressedFormat), &pcm.Format, size) != 0) return false;
  CompressedData = static_cast<uint8_t*>(data);
  CompressedSize = size;
  const double rate = Header(CompressedFormat).SamplesPerSec;
  // A codec rate different from the sample's moves the positions in proportion: 44100 to 22050
  // scales by 0.5.
  if (rate != SampleRate && SampleRate > 0) ScalePositions(rate / SampleRate);
  return true;
}

}  // namespace kw
