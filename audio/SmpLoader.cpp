/*
 * Loads a sample file by choosing a loader from the file name's extension, then looks for a slice
 * grid file of the same base name beside it. The loader has to run first: the grid is skipped if
 * the sample already has regions, and its positions are scaled by the sample's rates. A grid is
 * parsed completely before the sample is touched, so a damaged one changes nothing. The loader's
 * result is returned whatever becomes of the grid.
 */
#include "audio/SmpLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "audio/SmpLoader_AIFF.h"
#include "audio/SmpLoader_MP3.h"
#include "audio/SmpLoader_Ogg.h"
#include "audio/SmpLoader_REX.h"
#include "audio/SmpLoader_WavPack.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/FileSearch.h"
#include "core/Stream.h"
#include "platform/CodePage.h"

namespace kw {

namespace {

// Extension includes the dot and is in upper case, because it is compared with what UpperExtension
// returns.
struct TFileTypeEntry {
  const char* Extension;
  int32_t Type;
};

// Searched in order; the first equal entry wins.
const TFileTypeEntry kSampleFileTypes[] = {
    {".WAV", sftWAV}, {".AIF", sftAIFF}, {".AIFF", sftAIFF}, {".SND", sftAIFF}, {".WV", sftWavPack},
    {".MP3", sftMP3}, {".RX2", sftREX},  {".REX", sftREX},   {".RCY", sftREX},  {".OGG", sftOgg},
};
// Sources the channel loader renders itself.
const TFileTypeEntry kGeneratedSources[] = {
    {".XI", sftXI}, {".SYN", sftSynthRiff}, {".DS", sftDrumPatch}, {".SPEECH", sftSpeech}};

// The extension from the last dot of the file's own name, upper-cased; empty without one.
std::string UpperExtension(const std::string& fileName) {
  // A dot before the last slash belongs to a folder: "a.b/kick" has no extension. A bare ".WAV"
  // comes back whole, which lets SourceKindOf pass an extension in place of a file name.
  const size_t slash = fileName.rfind('/');
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return UpperCaseAscii(fileName.substr(dot));
}

}  // namespace

int32_t GetSampleFileType(const std::string& fileName) {
  const std::string ext = UpperExtension(fileName);
  for (const TFileTypeEntry& e : kSampleFileTypes)
    if (ext == e.Extension) return e.Type;
  return sftUnknown;
}

// The sample file table is asked first, then the generated sources. The argument needs its dot;
// "XI" without one is unknown.
int32_t SourceKindOf(const std::string& extension) {
  const int32_t type = GetSampleFileType(extension);
  if (type != sftUnknown) return type;
  const std::string ext = UpperExtension(extension);
  for (const TFileTypeEntry& e : kGeneratedSources)
    if (ext == e.Extension) return e.Type;
  return sftUnknown;
}

float DecodeLimitSeconds = 0;

void SetLoadProgressCaption(const std::string& verb, const std::string& fileName) {
  // The caption is stored before DoProgress is called, so that call already finds the new text.
  ThreadProgress.Caption = verb + ": " + ExtractFileNameLower(fileName);
  DoProgress(nullptr, 0, 0);
}

int LoadSampleFile(TWAVSample& sample, const std::string& fileName) {
  const int32_t type = GetSampleFileType(fileName);
  int result = -1;
  switch (type) {
    // An unknown type leaves at once, without a caption and without a search for a grid.
    case sftUnknown: return -1;
    case sftWAV:
      SetLoadProgressCaption("Loading", fileName);
      result = LoadWAVFile(sample, fileName);
      sample.FileName = fileName;
      break;
    case sftREX:
      SetLoadProgressCaption("Importing", fileName);
      result = LoadREXFile(fileName, sample);
      break;
    case sftMP3:
      SetLoadProgressCaption("Decoding", fileName);
      result = LoadMP3File(fileName, sample);
      break;
    case sftAIFF:
      SetLoadProgressCaption("Loading", fileName);
      result = LoadAIFFFile(fileName, sample);
      break;
    case sftOgg:
      SetLoadProgressCaption("Decoding", fileName);
      result = LoadOggFile(fileName, sample);
      break;
    case sftWavPack:
      SetLoadProgressCaption("Loading", fileName);
      result = LoadWavPackFile(sample, fileName);
      break;
    default: break;  // the generated sources are the channel loader's
  }
  // Passing true lets regions that came with the file win over a grid.
  LoadSliceGridFile(sample, fileName, true);
  return result;
}

// ---- slice grids ------------------------------------------------------------------------

namespace {

// The last field read from the header is the format, four bytes at offset 47, which ends at 51.
constexpr int kGridHeaderSize = 51;

bool ReadI32(TStream& stream, int32_t& value) { return stream.Read(&value, 4) == 4; }
bool Skip(TStream& stream, int64_t count) {
  // The target is checked against the stream's size here, so a skip past the end fails without
  // relying on Seek to refuse it.
  const int64_t at = stream.Position();
  return at >= 0 && at + count <= stream.Size() && stream.Seek(at + count, soBeginning) >= 0;
}
// A count of items of at least `each` bytes that the rest of the stream can hold.
bool Fits(TStream& stream, int32_t count, int64_t each) {
  // The product is taken in 64 bits and cannot overflow. Checking it before allocating keeps a
  // damaged count, say 2000000000 in a file of 100 bytes, from asking for gigabytes.
  return count >= 0 && int64_t{count} * each <= stream.Size() - stream.Position();
}

}  // namespace

// The stream holds a length, the header, a position count with the positions, and a text count
// with length-prefixed texts. positions is empty after a failure, but header may already have been
// filled.
bool ReadSliceGrid(TStream& stream, TzxGridHeader& header, TzxPositions& positions) {
  positions.clear();
  int32_t length = 0;
  if (!ReadI32(stream, length)) return false;
  uint8_t record[kGridHeaderSize] = {};
  // A negative or short length is refused below. From a longer header just the first 51 bytes are
  // taken, and the next skip starts right after them.
  const int64_t want = std::clamp<int64_t>(length, 0, kGridHeaderSize);
  if (stream.Read(record, want) != want || want < kGridHeaderSize) return false;
  if (std::memcmp(record, "Ruze-R Grid", 11) != 0) return false;
  std::memcpy(&header.Tempo, record + 27, 8);
  std::memcpy(&header.Bars, record + 39, 4);
  std::memcpy(&header.Key, record + 43, 4);
  int32_t format = 0;
  std::memcpy(&format, record + 47, 4);
  if (header.Key == 0 || format != 0) return false;

  int32_t count = 0;
  if (!Skip(stream, 9) || !ReadI32(stream, count) || !Fits(stream, count, 4)) return false;
  std::vector<uint32_t> stored(static_cast<size_t>(count));
  if (count > 0 && stream.Read(stored.data(), int64_t{count} * 4) != int64_t{count} * 4) return false;
  // The square is taken unsigned, so it wraps at 2^32 for large keys instead of overflowing.
  const uint32_t key = static_cast<uint32_t>(header.Key) * static_cast<uint32_t>(header.Key);
  TzxPositions read(static_cast<size_t>(count));
  // Positions are stored last to first, each XORed with the squared key. With Key 3 the mask is 9,
  // and stored values 109, 9 become 0, 100.
  for (int32_t i = 0; i < count; ++i) read[i].Position = static_cast<int32_t>(stored[count - 1 - i] ^ key);

  int32_t texts = 0;
  if (!Skip(stream, 5) || !ReadI32(stream, texts) || !Fits(stream, texts, 4)) return false;
  for (int32_t i = 0; i < texts; ++i) {
    int32_t n = 0;
    if (!ReadI32(stream, n) || !Fits(stream, n, 1)) return false;
    std::string text(static_cast<size_t>(n), '\0');
    if (n > 0 && stream.Read(text.data(), n) != n) return false;
    // Texts beyond the number of positions are read but dropped; positions without a text keep an
    // empty one.
    if (i < count) read[i].Text = AnsiToUtf8(text);
  }
  positions = std::move(read);
  return true;
}

void ApplySliceGrid(TWAVSample& sample, TStream& stream, double ratio) {
  TzxGridHeader header;
  TzxPositions positions;
  // The last position starts no region, so at least two are needed and n positions give n - 1
  // regions.
  if (!ReadSliceGrid(stream, header, positions) || positions.size() < 2) return;
  sample.Flags |= kSampleCueRead;  // the sample has slice markers
  // A sample that does not want regions still gets the flag, but neither regions nor the grid's
  // tempo.
  if (!sample.LoadRegions) return;
  for (size_t i = 0; i + 1 < positions.size(); ++i) {
    TWAVRegion region;
    InitRegion(region);
    // The clamp comes before the cast because converting an out-of-range double to an integer is
    // undefined. At a ratio of 0.5, position 44100 becomes 22050.
    region.RegionStart = static_cast<int32_t>(std::clamp<double>(std::nearbyint(positions[i].Position * ratio),
                                                                 INT32_MIN, INT32_MAX - 1));
    region.RegionName = positions[i].Text;
    region.RegionInfo = "ZGR slice #" + std::to_string(i + 1);
    sample.Regions.push_back(region);
  }
  sample.Tempo = header.Tempo;
  sample.TempoSync = ReadSampleTempo;
}

void LoadSliceGridFile(TWAVSample& sample, const std::string& fileName, bool onlyWithoutRegions) {
  if (onlyWithoutRegions && !sample.Regions.empty()) return;
  const std::string ext = UpperExtension(fileName);
  // "drums.wav" leads to "drums.ZGR", then "drums.zgr"; a name without an extension is used whole.
  const std::string base = fileName.substr(0, fileName.size() - ext.size());
  // Grids made elsewhere may carry their extension in either case.
  for (const char* gridExt : {".ZGR", ".zgr"}) {
    const std::string grid = base + gridExt;
    if (!FileExistsQuiet(grid)) continue;
    try {
      TFileStream stream(grid, fmOpenRead);
      // Grid positions count frames at the nominal rate, so they are scaled to the sample's actual
      // rate; without a nominal rate they are taken as they are.
      const double ratio = sample.NominalRate > 0 ? sample.SampleRate / sample.NominalRate : 1.0;
      ApplySliceGrid(sample, stream, ratio);
    } catch (const std::exception&) {
      // A grid that cannot be read leaves the sample as the loader left it.
    }
    // The first grid found ends the search, even if it could not be read.
    return;
  }
}

}  // namespace kw
