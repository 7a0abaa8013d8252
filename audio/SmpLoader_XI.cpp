/*
 * Maps an instrument file into memory, checks its signature and turns the delta-coded data of its
 * first sample into stereo frames of the caller's sample. LoadXIFile owns the mapping and
 * translates its failures into result codes; Decode does the parsing in between. The name and type
 * byte travel through two globals that the next successful parse overwrites, so a caller reads
 * them right after its load.
 */
#include "audio/SmpLoader_XI.h"

#include <algorithm>
#include <cstring>

#include "audio/WAVSample.h"
#include "platform/CodePage.h"
#include "platform/FileMapping.h"

namespace kw {

std::string XISampleName;
uint8_t XISampleType = 0;

namespace {

constexpr size_t kSampleCountAt = 296;
constexpr size_t kHeadersAt = 298;
constexpr size_t kHeaderSize = 40;

int32_t I32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

int Decode(const uint8_t* file, size_t size, const std::string& fileName, TWAVSample& s) {
  if (size < kHeadersAt + kHeaderSize || std::memcmp(file, "Extended Instrument:", 20) != 0) return kXINotInstrument;
  const uint16_t samples = static_cast<uint16_t>(file[kSampleCountAt] | file[kSampleCountAt + 1] << 8);
  if (samples == 0) return kXINotInstrument;
  const uint8_t* header = file + kHeadersAt;
  const char* name = reinterpret_cast<const char*>(header + 18);
  // The name field is 22 bytes and may fill them all without a terminator.
  size_t nameLength = std::find(name, name + 22, '\0') - name;
  while (nameLength > 0 && name[nameLength - 1] == ' ') --nameLength;
  XISampleName = AnsiToUtf8(name, nameLength);
  XISampleType = header[14];

  // The sample is cleared after the header checks, so a rejected file leaves it and both globals
  // as they were.
  s.Clear(false);
  const bool wide = XISampleType & 0x10;
  // Sample data follows all the headers: with 3 samples it starts at 298 + 3 * 40 = 418.
  const size_t dataAt = kHeadersAt + kHeaderSize * samples;
  // The length is held to the bytes the file has.
  const int64_t present = dataAt < size ? static_cast<int64_t>(size - dataAt) : 0;
  const int64_t bytes = std::clamp<int64_t>(I32(header), 0, present);
  s.SetFormatInfo(2, kSampleInt16);
  s.SetLength(static_cast<int32_t>(wide ? bytes / 2 : bytes), true);
  const uint8_t* data = file + dataAt;
  int16_t sum = 0;
  auto* frames = reinterpret_cast<int16_t*>(s.Data);
  for (int32_t f = 0; f < s.Length; ++f) {
    const int16_t delta = wide ? static_cast<int16_t>(data[2 * f] | data[2 * f + 1] << 8)
                               : static_cast<int16_t>(static_cast<int8_t>(data[f]) * 256);
    // The sum must wrap at 16 bits: 30000 plus a delta of 10000 gives -25536.
    sum = static_cast<int16_t>(sum + delta);
    frames[2 * f] = frames[2 * f + 1] = sum;
  }
  s.SetSampleRate(0, 44100);
  s.FileName = fileName;
  int64_t loopStart = I32(header + 4), loopLength = I32(header + 8);
  if (loopLength > 0) {
    // Loop values count bytes, so 16-bit data halves them into frames.
    if (wide) loopStart /= 2, loopLength /= 2;
    const int64_t start = std::max<int64_t>(loopStart, 0);
    // The end is inclusive: start 100 with length 50 ends at frame 149.
    const int64_t end = std::min<int64_t>(loopStart + loopLength - 1, int64_t{s.Length} - 1);
    if (start < end)
      s.SetLoop(static_cast<int32_t>(start), static_cast<int32_t>(end));
    else
      XISampleType &= ~3;
  }
  return kXIOk;
}

}  // namespace

int LoadXIFile(const std::string& fileName, TWAVSample& sample) {
  int error = 0;
  TFileMapping* mapping = CreateFileMapping(fileName, &error);
  if (!mapping) return error == kMappingCannotOpen ? kXICannotOpen : kXICannotMap;
  const int64_t size = FileMappingSize(mapping);
  void* view = size > 0 ? MapFileView(mapping, 0, static_cast<size_t>(size)) : nullptr;
  int result = kXINotInstrument;
  // An empty file gets no view and keeps the result kXINotInstrument.
  if (size > 0 && !view) {
    result = kXICannotMap;
  } else if (view) {
    result = Decode(static_cast<const uint8_t*>(view), static_cast<size_t>(size), fileName, sample);
    UnmapFileView(view, static_cast<size_t>(size));
  }
  CloseFileMapping(mapping);
  return result;
}

}  // namespace kw
