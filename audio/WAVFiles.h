// WAV files: reading RIFF/WAVE data into samples (files, memory images, the clipboard),
// converting wave data between formats, writing samples as WAV with the program's metadata
// chunks, the audio clipboard, and moving streams and numbers through the clipboard.
#pragma once

#include <cstdint>
#include <string>

#include "audio/WaveFormat.h"
#include "platform/Clipboard.h"

namespace kw {

class TParseWAV;
class TStream;
class TWAVSample;

// ---- reading ----------------------------------------------------------------------------

// Reader options (the channel code sets the first and third around its loads).
extern bool ReadSampleInfo;        // honour the "smpl" pitch and loop type
extern bool ReadSampleTempo;       // an "acid" chunk may set TempoSync
extern bool StreamLongFiles;       // keep direct-format files of 30 s or more on disk
extern uint32_t AllowedChannels;   // bit n allows n channels; default {1, 2}
extern uint32_t AllowedSampleTypes;  // bit t allows sample type t; default {0, 1}

// Sets StreamLongFiles for its lifetime and gives the previous value back at the end, also
// when a load throws.
class TStreamLongFilesScope {
 public:
  explicit TStreamLongFilesScope(bool on) : fPrevious(StreamLongFiles) { StreamLongFiles = on; }
  ~TStreamLongFilesScope() { StreamLongFiles = fPrevious; }
  TStreamLongFilesScope(const TStreamLongFilesScope&) = delete;
  TStreamLongFilesScope& operator=(const TStreamLongFilesScope&) = delete;

 private:
  bool fPrevious;
};

// Reader result codes.
enum : int {
  kWAVOk = 0,
  kWAVCannotOpen = 1,
  kWAVNotWave = 2,  // not a RIFF/WAVE image, or no "data" chunk was read
  kWAVCannotConvert = 3,
  kWAVCannotMap = 4,
  kWAVConversionFailed = 5,  // an error inside the conversion (ConvertWaveData)
  kWAVEmptyImage = 6,
  kWAVNoClipboardData = 7,
  kWAVBadFormat = 8,  // a format of no channels, no rate or no frame size: a damaged file
};

// Clears the sample (its load options survive) and reads the file into it. FileName is left
// to the caller.
int LoadWAVFile(TWAVSample& sample, const std::string& fileName);
// Reads the clipboard's audio: the file named by an "Audio clipboard file" record (preferred),
// else the CF_WAVE image.
int PasteWAVFromClipboard(TWAVSample& sample);
// The WAV loader's chunk handler for TParseWAV.
int WAVChunkHandler(TParseWAV& parser, uint32_t id, const uint8_t* data, uint32_t size);

// Converts wave data between formats. `sourceFormat` points at a header whose extensible part
// (40 bytes in all) may be read. The destination is allocated with std::malloc. 0 on success.
int ConvertWaveData(const void* source, void*& destination, int64_t sourceBytes, TWAVSample* context,
                    const TWaveFormatEx& destFormat, const TWaveFormatEx* sourceFormat, int64_t& destBytes);

// Conversion through the system's codecs, for every format ConvertWaveData does not convert
// itself. 0 on success, else the codec converter's code (1..4).
int ACMConvert(const void* source, void*& destination, int64_t sourceBytes, const TWaveFormatEx* destFormat,
               const TWaveFormatEx* sourceFormat, int64_t& destBytes, TWAVSample* context);
// A PCM format the codecs suggest as an intermediate for the format; false when none.
bool ACMSuggestPCMFormat(const TWaveFormatEx* format, TWaveFormatExtensible& suggested);

// ---- writing ----------------------------------------------------------------------------

// SaveWAVToStream option flags.
enum : uint8_t {
  kWAVNoMetadata = 0x01,
  kWAVNoLoop = 0x02,
  kWAVNoRegions = 0x04,
  kWAVNoSlices = 0x08,
  kWAVNoData = 0x10,       // no "fmt ", "fact" or "data"
  kWAVNoRIFFHeader = 0x20,
  kWAVHeadersOnly = 0x40,  // frames counted in the sizes but not written
};

// Writes frames first..last (clamped into the sample) from the stream's position. Stream
// errors throw EStreamError. `frames`, when given, holds the range's frames in their own
// format (its frame 0 stands for `first`); the sample's regions and texts go with them.
void SaveWAVToStream(TWAVSample& sample, TStream& stream, int32_t first, int32_t last, uint8_t flags,
                     TWAVSample* frames = nullptr);
// Writes the file (beside it first, then renamed over it); false when it cannot be written.
bool SaveWAVRangeToFile(TWAVSample& sample, const std::string& fileName, int32_t first, uint8_t flags,
                        int32_t last);
bool SaveWAVToFile(TWAVSample& sample, const std::string& fileName);
// Puts the range on the clipboard as CF_WAVE, or as a temporary file named by an "Audio
// clipboard file" record when the clipboard does not take the data.
void CopyWAVToClipboard(TWAVSample& sample, int32_t first, int32_t last, uint8_t flags,
                        TWAVSample* frames = nullptr);

// Chunk writers for callers that append chunks of their own after SaveWAVToStream.
void WriteRIFFChunk(TStream& stream, const char* id, const void* data, uint32_t size);
void PadRIFFChunk(TStream& stream);
// Where the RIFF file the chunk writers pad in begins (a file written without SaveWAVToStream).
void SetRIFFWriterStart(int64_t start);
void WriteRIFFTextChunk(TStream& stream, const char* id, const std::string& text);
void WriteRIFFLabelChunk(TStream& stream, const char* id, int32_t cueId, const std::string& text);
void WriteRIFFLtxtChunk(TStream& stream, int32_t cueId, int32_t sampleLength, const char* purposeId);

void SetPCMWaveFormat(TWaveFormatEx& format, int32_t rate, int bits, int channels);
void SetWaveFormat(TWaveFormatEx& format, uint16_t tag, int32_t rate, int channels, int bits);
// The texts written when a sample has none of its own, and the software text.
void SetWAVInfoDefaults(const std::string& title, const std::string& comment, const std::string& software);
// The software text the file writers store.
const std::string& WAVSoftwareText();

// The registered "Audio clipboard file" format, and its record.
extern TClipboardFormat CF_AudioClipboardFile;
constexpr size_t kAudioClipboardRecordSize = 268;

// ---- clipboard stream and value transfer --------------------------------------------------

// Writes the clipboard's block of the format into the stream and rewinds it; false when the
// clipboard does not hold the format.
bool ReadClipboardStream(TClipboardFormat format, TStream& stream);
// Replaces the clipboard with the stream's whole content under the format.
bool WriteClipboardStream(TClipboardFormat format, TStream& stream);
void CopyValueToClipboard(double value);
// A number, a percentage or a fraction: "75%", "75" and "0.75" give 0.75, "1/4" 0.25.
bool ParseValueText(const std::string& text, double& value);
bool GetClipboardValue(double& value);
bool GetClipboardNormValue(double& value);

// Load-time set-up of the module.
void WAVFilesInitialize();

// Four-character chunk ids as little-endian integers.
constexpr uint32_t FourCC(const char (&id)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) | static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24;
}

}  // namespace kw
