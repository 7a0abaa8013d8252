// Writing samples as RIFF/WAVE with the program's metadata chunks, and the audio clipboard.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/Stream.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "platform/LargeBlocks.h"
#include "platform/TempFolder.h"

namespace kw {

// CopyWAVToClipboard stores a record under this format when the clipboard refuses the image
// itself; the record names a file that holds it.
TClipboardFormat CF_AudioClipboardFile = 0;

namespace {

// The image the clipboard handed back when the last one replaced it: the next copy fills its
// room, already in memory, instead of fresh pages. One image of a few minutes at most is kept.
constexpr size_t kSpareImageMax = size_t(128) << 20;
// Held only while the spare image is swapped out or moved in, not while a sample is being written,
// so one long copy does not block another.
std::mutex gSpareImageLock;
std::vector<uint8_t> gSpareImage;

// A stream over a vector that grows by appending: a write past the end does not clear the new
// room before filling it.
class TAppendingStream : public TStream {
 public:
  // The vector is borrowed, so it must outlive the stream. The position starts at 0: over an empty
  // vector the first write appends.
  explicit TAppendingStream(std::vector<uint8_t>& bytes) : fBytes(bytes) {}
  int64_t Read(void* buffer, int64_t count) override {
    // After a Seek past the end Size() - fPos is negative; the clamp turns that, and a negative
    // count, into a read of 0 bytes.
    count = std::clamp<int64_t>(Size() - fPos, 0, std::max<int64_t>(count, 0));
    if (count > 0) std::memcpy(buffer, fBytes.data() + fPos, size_t(count));
    fPos += count;
    return count;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    // The part of the write that lands on bytes already there; the rest is appended. With 10
    // bytes, position 8 and count 5, 2 bytes are overwritten and 3 added. A size field being
    // patched lies wholly inside, so nothing grows.
    const int64_t inside = std::clamp<int64_t>(Size() - fPos, 0, count);
    if (inside > 0) std::memcpy(fBytes.data() + fPos, p, size_t(inside));
    if (inside < count) {
      // A position past the end: the gap is filled with zeros first, so that the insert at the end
      // lands exactly at fPos.
      if (fPos > Size()) fBytes.resize(size_t(fPos));
      fBytes.insert(fBytes.end(), p + inside, p + count);
    }
    fPos += count;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t p = (origin == soBeginning ? 0 : origin == soCurrent ? fPos : Size()) + offset;
    // A target before the start is refused and the position stays where it was; one past the end
    // is accepted, and Write fills the gap.
    if (p < 0) return -1;
    return fPos = p;
  }
  int64_t Size() override { return int64_t(fBytes.size()); }
  bool SetSize(int64_t size) override {
    if (size < 0) return false;
    fBytes.resize(size_t(size));
    fPos = std::min(fPos, size);
    return true;
  }

 private:
  std::vector<uint8_t>& fBytes;
  int64_t fPos = 0;
};

// The writer's positions during one call (and for the chunk writers after it), per thread so
// that files written on different threads do not share them.
thread_local int64_t gWriterStart = 0;
// Added wherever a length is worked out from stream positions (the padding and the RIFF size), so
// that a headers-only file states the sizes it would have with its frames.
thread_local int64_t gUnwrittenBytes = 0;  // frames counted but not written (headers only)

std::string gDefaultTitle, gDefaultComment, gDefaultSoftware;

// A size of 0 never reaches the stream, so data may then be null.
void Put(TStream& stream, const void* data, size_t size) {
  if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
}
// The value goes out as it lies in memory, which gives RIFF's little-endian order on a
// little-endian machine.
void PutU32(TStream& stream, uint32_t value) { Put(stream, &value, 4); }
// Exactly four characters are written and no terminator, so shorter ids carry their own spaces, as
// "cue " does.
void PutId(TStream& stream, const char* id) { Put(stream, id, 4); }

// A failed seek becomes an exception here, so the size arithmetic of the callers never works with
// a negative position. SaveWAVRangeToFile turns the exception into false.
int64_t Position(TStream& stream) {
  int64_t position = stream.Position();
  if (position < 0) throw EStreamError("Stream seek error");
  return position;
}

void SeekEnd(TStream& stream) {
  if (stream.Seek(0, soEnd) < 0) throw EStreamError("Stream seek error");
}

// Ends with the stream at its end again, so that the next chunk is appended and does not overwrite
// what follows the patched field.
void PatchU32(TStream& stream, int64_t at, uint32_t value) {
  if (stream.Seek(at, soBeginning) < 0) throw EStreamError("Stream seek error");
  PutU32(stream, value);
  SeekEnd(stream);
}

// Rounded into the range of the field (NaN and infinities included).
uint32_t RoundU32(double v) {
  // Written as a negated comparison so that NaN, for which every comparison is false, gives 0 as
  // well. The limits are tested before the cast because converting an out-of-range double to an
  // integer is undefined.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(std::nearbyint(v));
}
int32_t RoundI32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(v));
}

// NaN comes out as lo: std::min hands it through and std::max then keeps its first argument.
template <typename T>
T Clamp(T v, T lo, T hi) {
  return std::max(lo, std::min(v, hi));
}

// Starts a chunk whose size is patched at its end; returns the size field's position.
int64_t BeginChunk(TStream& stream, const char* id) {
  PutId(stream, id);
  int64_t at = Position(stream);
  PutU32(stream, 0);
  return at;
}
// The size is taken before the padding, since RIFF does not count a chunk's own pad byte: with the
// field at 100 and the end at 124 it is 124 - 100 - 4 = 20. Pad bytes of chunks nested inside do
// count.
void EndChunk(TStream& stream, int64_t sizeAt) {
  int64_t end = Position(stream);
  PatchU32(stream, sizeAt, static_cast<uint32_t>(end - sizeAt - 4));
  PadRIFFChunk(stream);
}

// Little-endian chunk data built in memory.
struct TChunkData {
  std::string Bytes;
  void U32(uint32_t v) { Bytes.append(reinterpret_cast<const char*>(&v), 4); }
  void U16(uint16_t v) { Bytes.append(reinterpret_cast<const char*>(&v), 2); }
  void U8(uint8_t v) { Bytes.push_back(static_cast<char>(v)); }
  void F32(float v) { Bytes.append(reinterpret_cast<const char*>(&v), 4); }
  void Id(const char* id) { Bytes.append(id, 4); }
  // The data is complete by now, so its size goes out directly and nothing needs patching.
  void Write(TStream& stream, const char* id) const {
    WriteRIFFChunk(stream, id, Bytes.data(), static_cast<uint32_t>(Bytes.size()));
  }
};

// Writes the loop only when both its ends lie within first..last. It also sets Loop.CueId, which
// WriteAdtl reads to decide whether the loop's texts are written, so it has to run before
// WriteAdtl.
void WriteSmpl(TStream& stream, TWAVSample& s, int32_t first, int32_t last, uint8_t flags) {
  const bool loop = !(flags & kWAVNoLoop) && s.Loop.RegionStart >= 0 && s.Loop.RegionStart >= first &&
                    s.Loop.RegionStart <= last && s.Loop.RegionEnd >= first && s.Loop.RegionEnd <= last;
  // The same id is written in the loop record below; it ties the loop's label and note to that
  // record.
  s.Loop.CueId = loop ? 0x20000 : -1;
  // u = floor(FineTune / 100); the pitch fraction holds the cents above note + u.
  const double u = std::trunc(s.FineTune / 100 + 12000) - 12000;
  TChunkData c;
  c.U32(0);                                  // manufacturer
  c.U32(0);                                  // product
  // At 44100 Hz this is 22676.
  c.U32(RoundU32(1e9 / s.SampleRate));       // sample period in ns
  c.U32(static_cast<uint32_t>(Clamp<double>(s.RootNote + u, 0, 127)));
  // 42949672.96 is 2^32 / 100, so a whole semitone would be 2^32: 50 cents give 0x80000000.
  c.U32(RoundU32((s.FineTune - 100 * u) * 42949672.96));
  c.U32(0);                                  // SMPTE format
  c.U32(0);                                  // SMPTE offset
  c.U32(loop ? 1 : 0);
  c.U32(0);                                  // sampler data
  if (loop) {
    c.U32(0x20000);
    c.U32(0);                                // forward
    // Counted from the first frame written, because the saved range starts at frame 0 of the file.
    c.U32(static_cast<uint32_t>(s.Loop.RegionStart - first));
    c.U32(static_cast<uint32_t>(s.Loop.RegionEnd - first));
    c.U32(0);
    c.U32(0);
  }
  c.Write(stream, "smpl");
}

// Rounds to the nearest semitone where WriteSmpl rounds down, as the cents here are signed.
// FineTune 70 on note 60 becomes note 61 with -30 cents.
void WriteInst(TStream& stream, const TWAVSample& s) {
  const double shift = std::nearbyint(s.FineTune / 100);
  TChunkData c;
  c.U8(static_cast<uint8_t>(Clamp<double>(s.RootNote + shift, 0, 127)));
  c.U8(static_cast<uint8_t>(static_cast<int8_t>(Clamp<double>(std::nearbyint(s.FineTune - 100 * shift), -50, 50))));
  c.U8(0);  // gain
  c.U8(static_cast<uint8_t>(s.KeyLow));
  c.U8(static_cast<uint8_t>(s.KeyHigh));
  c.U8(static_cast<uint8_t>(s.VelLow));
  c.U8(static_cast<uint8_t>(s.VelHigh));
  c.Write(stream, "inst");
}

// The length in whole beats, at 120 when the sample has no tempo: 88200 frames at 44100 Hz are 4
// beats. The tempo field itself then stays 0, as it does for an automatic tempo.
void WriteAcid(TStream& stream, const TWAVSample& s, int64_t frames) {
  const double tempo = s.Tempo > 0 ? s.Tempo : 120.0;
  const double perFrame = tempo / (s.SampleRate * 60);  // beats per frame
  const int32_t beats = RoundI32(frames * perFrame);
  uint32_t flags = 0;
  // Set when the rounded beats do not give the length back within 2 frames. At 120 and 44100 Hz,
  // 90000 frames round to 4 beats or 88200 frames, which is 1800 off.
  if (!s.TempoAuto && std::fabs(std::nearbyint(beats / perFrame) - static_cast<double>(frames)) > 2) flags |= 0x04;
  if (!s.TempoSync) flags |= 0x01;  // one-shot
  TChunkData c;
  c.U32(flags);
  c.U16(60);
  c.U16(0x80);
  c.F32(0.0f);
  c.U32(static_cast<uint32_t>(beats));
  c.U16(4);
  c.U16(4);
  c.F32(s.TempoAuto ? 0.0f : static_cast<float>(s.Tempo > 0 ? s.Tempo : 0));
  c.Write(stream, "acid");
}

// The regions that take part in the file: -1 marks one left out of this save, and INT32_MAX is the
// value a region starts with.
bool IsNumbered(const TWAVRegion& r) { return r.CueId >= 0 && r.CueId != INT32_MAX; }

// k must be the number of regions IsNumbered accepts. The header says k + 1 because an entry at
// position 0 comes before those of the regions.
void WriteStrc(TStream& stream, const TWAVSample& s, int32_t first, int k) {
  TChunkData c;
  for (uint32_t v : {28u, static_cast<uint32_t>(k + 1), 0u, 0u, 1u, 10u, 0u}) c.U32(v);
  auto entry = [&](uint32_t kind, int64_t position) {
    c.U32(kind);
    c.U32(static_cast<uint32_t>(position));
    c.U32(static_cast<uint32_t>(static_cast<uint64_t>(position) >> 32));
    for (int i = 0; i < 3; ++i) c.U32(0);  // ..., strength 0.0
  };
  entry(2, 0);
  for (const TWAVRegion& r : s.Regions)
    if (IsNumbered(r)) entry(0, int64_t{r.RegionStart} - first);
  c.Write(stream, "strc");
}

// The count goes out before the entries, so k must match what IsNumbered accepts. Each position is
// relative to first and is written twice, as the play order position and as the offset in the data
// chunk.
void WriteCue(TStream& stream, const TWAVSample& s, int32_t first, int k) {
  TChunkData c;
  c.U32(static_cast<uint32_t>(k));
  for (const TWAVRegion& r : s.Regions) {
    if (!IsNumbered(r)) continue;
    c.U32(static_cast<uint32_t>(r.CueId));
    c.U32(static_cast<uint32_t>(r.RegionStart - first));
    c.Id("data");
    c.U32(0);
    c.U32(0);
    c.U32(static_cast<uint32_t>(r.RegionStart - first));
  }
  c.Write(stream, "cue ");
}

void WriteAdtl(TStream& stream, const TWAVSample& s, int32_t last) {
  int64_t at = BeginChunk(stream, "LIST");
  PutId(stream, "adtl");
  auto labels = [&](const TWAVRegion& r) {
    if (!r.RegionName.empty()) WriteRIFFLabelChunk(stream, "labl", r.CueId, r.RegionName);
    if (!r.RegionInfo.empty()) WriteRIFFLabelChunk(stream, "note", r.CueId, r.RegionInfo);
  };
  // WriteSmpl left -1 here when the loop was not written, and its texts are then dropped too.
  if (s.Loop.CueId >= 0) labels(s.Loop);
  for (const TWAVRegion& r : s.Regions) {
    if (!IsNumbered(r)) continue;
    labels(r);
    const bool marker = r.RegionEnd == kRegionNoEnd;
    // A beat marker has no length to store, and kRegionBeat is the type a TWAVRegion starts with,
    // so its cue point says enough.
    if (marker && r.RegionType == kRegionBeat) continue;
    // Both ends count, and a region reaching past the saved range is cut at last: frames 100..500
    // with last 299 give 200.
    const int32_t length = marker ? 0 : std::min(r.RegionEnd, last) - r.RegionStart + 1;
    WriteRIFFLtxtChunk(stream, r.CueId, length, RegionTypeIds[std::min<int>(r.RegionType, kRegionNone)]);
  }
  EndChunk(stream, at);
}

// Writes the trigger notes, if any region has one. It takes the ids away from regions without a
// note, so it must come after the chunks that go by those ids: "strc", "cue " and the "adtl" list.
void WriteTlst(TStream& stream, TWAVSample& s) {
  bool any = false;
  for (const TWAVRegion& r : s.Regions)
    if (IsNumbered(r) && r.TriggerNote >= 0) any = true;
  if (!any) return;
  int count = 0;
  for (TWAVRegion& r : s.Regions) {
    if (IsNumbered(r) && r.TriggerNote < 0) r.CueId = -1;
    if (IsNumbered(r)) ++count;
  }
  TChunkData c;
  c.U32(static_cast<uint32_t>(count));
  for (const TWAVRegion& r : s.Regions) {
    if (!IsNumbered(r)) continue;
    c.Id("cue ");
    // Ids are the index in Regions plus one, so this is the index again.
    c.U32(static_cast<uint32_t>(r.CueId - 1));
    c.U32(1);
    c.U8(0xFF);
    c.U8(static_cast<uint8_t>(std::min(r.TriggerNote, 127)));
    c.U8(0x90);
    c.U8(0);
    c.U32(0);
    c.U32(0);  // extra length
  }
  c.Write(stream, "tlst");
}

void WriteInfo(TStream& stream, const TWAVSample& s) {
  int64_t at = BeginChunk(stream, "LIST");
  PutId(stream, "INFO");
  // The sample's own text wins; the program-wide default only fills an empty one.
  const std::string& title = s.Title.empty() ? gDefaultTitle : s.Title;
  const std::string& comment = s.Comment.empty() ? gDefaultComment : s.Comment;
  if (!title.empty()) WriteRIFFTextChunk(stream, "INAM", title);
  if (!comment.empty()) WriteRIFFTextChunk(stream, "ICMT", comment);
  if (!gDefaultSoftware.empty()) WriteRIFFTextChunk(stream, "ISFT", gDefaultSoftware);
  EndChunk(stream, at);
}

}  // namespace

void WriteRIFFChunk(TStream& stream, const char* id, const void* data, uint32_t size) {
  PutId(stream, id);
  PutU32(stream, size);
  Put(stream, data, size);
  PadRIFFChunk(stream);
}

// For callers that write chunks without SaveWAVToStream: padding is worked out from this position.
// It applies to the calling thread only.
void SetRIFFWriterStart(int64_t start) {
  gWriterStart = start;
  gUnwrittenBytes = 0;
}

void PadRIFFChunk(TStream& stream) {
  SeekEnd(stream);
  // Evenness is measured from the start of the RIFF data, not of the stream, which may hold
  // something else before it. A chunk that ends 13 bytes in gets one zero byte.
  if ((Position(stream) - gWriterStart + gUnwrittenBytes) & 1) {
    char zero = 0;
    Put(stream, &zero, 1);
  }
}

// The terminator counts in the size: "ab" is stored as 3 bytes plus one pad byte that the size
// leaves out.
void WriteRIFFTextChunk(TStream& stream, const char* id, const std::string& text) {
  std::string bytes = Utf8ToAnsi(text);
  bytes.push_back('\0');
  WriteRIFFChunk(stream, id, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void WriteRIFFLabelChunk(TStream& stream, const char* id, int32_t cueId, const std::string& text) {
  // The cue id comes first and ties the text to its cue point or loop.
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &cueId, 4);
  bytes += Utf8ToAnsi(text);
  bytes.push_back('\0');
  WriteRIFFChunk(stream, id, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void WriteRIFFLtxtChunk(TStream& stream, int32_t cueId, int32_t sampleLength, const char* purposeId) {
  // Bytes 12 to 19 stay zero: country, language, dialect and code page.
  uint8_t data[20] = {};
  std::memcpy(data, &cueId, 4);
  std::memcpy(data + 4, &sampleLength, 4);
  std::memcpy(data + 8, purposeId, 4);
  WriteRIFFChunk(stream, "ltxt", data, sizeof data);
}

// Takes bits before channels, the reverse of SetWaveFormat.
void SetPCMWaveFormat(TWaveFormatEx& format, int32_t rate, int bits, int channels) {
  SetWaveFormat(format, WAVE_FORMAT_PCM, rate, channels, bits);
}

void SetWaveFormat(TWaveFormatEx& format, uint16_t tag, int32_t rate, int channels, int bits) {
  format.FormatTag = tag;
  format.Channels = static_cast<uint16_t>(channels);
  format.SamplesPerSec = static_cast<uint32_t>(rate);
  format.BitsPerSample = static_cast<uint16_t>(bits);
  // Stereo at 16 bits gives 4 bytes a frame, and at 44100 Hz 176400 bytes a second.
  format.BlockAlign = static_cast<uint16_t>(channels * bits / 8);
  format.AvgBytesPerSec = format.BlockAlign * static_cast<uint32_t>(rate);
  format.ExtSize = 0;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    // The fields written here lie behind TWaveFormatEx, so with this tag the caller must pass the
    // Format part of a whole TWaveFormatExtensible. Mask 3 means front left and front right.
    auto& ext = reinterpret_cast<TWaveFormatExtensible&>(format);
    format.ExtSize = 22;
    ext.ValidBitsPerSample = 32;
    ext.ChannelMask = 3;
    std::memcpy(ext.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 16);
  }
}

void SetWAVInfoDefaults(const std::string& title, const std::string& comment, const std::string& software) {
  gDefaultTitle = title;
  gDefaultComment = comment;
  gDefaultSoftware = software;
}

// A reference to the stored text, so it changes with the next SetWAVInfoDefaults.
const std::string& WAVSoftwareText() { return gDefaultSoftware; }

// Writes the format and frames first, then the metadata chunks, and patches the sizes once they
// are known. With audio given, the format and frames come from it, starting at its frame 0, while
// all metadata comes from s. The cue ids in s are rewritten on the way, so s must not be in use by
// another save.
void SaveWAVToStream(TWAVSample& s, TStream& stream, int32_t first, int32_t last, uint8_t flags,
                     TWAVSample* audio) {
  first = s.ClampFrame(first);
  last = std::min(last, s.Length - 1);
  // For an empty sample first becomes 0 and last -1, which gives 0 frames and an empty data chunk.
  const int64_t frames = std::max<int64_t>(0, int64_t{last} - first + 1);
  // A replacement that cannot cover the range is ignored and the sample's own frames are written.
  if (audio && audio->Length < frames) audio = nullptr;
  gWriterStart = Position(stream);
  gUnwrittenBytes = 0;

  int64_t riffAt = -1;
  if (!(flags & kWAVNoRIFFHeader)) {
    riffAt = BeginChunk(stream, "RIFF");
    PutId(stream, "WAVE");
  }
  if (!(flags & kWAVNoData)) {
    const TWaveFormatEx* format = (audio ? *audio : s).GetWaveFormat();
    WriteRIFFChunk(stream, "fmt ", format, WaveFormatSize(*format));
    if (format->FormatTag != WAVE_FORMAT_PCM) {
      uint32_t count = static_cast<uint32_t>(frames);
      WriteRIFFChunk(stream, "fact", &count, 4);
    }
    int64_t dataAt = BeginChunk(stream, "data");
    if (flags & kWAVHeadersOnly) {
      gUnwrittenBytes = frames << (audio ? *audio : s).FrameShift;
      PatchU32(stream, dataAt, static_cast<uint32_t>(gUnwrittenBytes));
    } else {
      if (frames > 0 && audio) audio->WriteData(stream, 0, int32_t(frames - 1));
      else if (frames > 0) s.WriteData(stream, first, last);
      // The size comes from what reached the stream, not from the expected number of frames.
      SeekEnd(stream);
      PatchU32(stream, dataAt, static_cast<uint32_t>(Position(stream) - dataAt - 4));
    }
    PadRIFFChunk(stream);
  }
  if (!(flags & kWAVNoMetadata)) {
    // The order matters from here on: WriteSmpl sets the loop's id and the loop over Regions sets
    // theirs, the next chunks use them, and WriteTlst clears some.
    WriteSmpl(stream, s, first, last, flags);
    WriteInst(stream, s);
    WriteAcid(stream, s, frames);
    int numbered = 0;
    if (!s.Regions.empty()) {
      for (size_t i = 0; i < s.Regions.size(); ++i) {
        TWAVRegion& r = s.Regions[i];
        const bool inside = !(flags & kWAVNoRegions) && r.RegionStart >= first && r.RegionStart <= last;
        // Every region gets a fresh value, so ids left by an earlier load or save never reach the
        // file.
        r.CueId = inside ? static_cast<int32_t>(i) + 1 : -1;
        if (inside) ++numbered;
      }
      if (!(flags & kWAVNoRegions)) {
        if (!(flags & kWAVNoSlices) && numbered > 0) WriteStrc(stream, s, first, numbered);
        WriteCue(stream, s, first, numbered);
      }
    }
    WriteAdtl(stream, s, last);
    WriteTlst(stream, s);
    WriteInfo(stream, s);
  }
  SeekEnd(stream);
  if (riffAt >= 0) PatchU32(stream, riffAt, static_cast<uint32_t>(Position(stream) - riffAt - 4 + gUnwrittenBytes));
}

bool SaveWAVRangeToFile(TWAVSample& sample, const std::string& fileName, int32_t first, uint8_t flags, int32_t last) {
  // Written beside the file and renamed over it: a sample streaming from the old file keeps
  // reading its own data while the new one is written.
  std::string tempName = CreateFileBeside(fileName);
  if (tempName.empty()) return false;
  bool ok = false;
  try {
    TFileStream file(tempName, fmOpenWrite);
    SaveWAVToStream(sample, file, first, last, flags);
    // A failed flush counts as a failed save, so an incomplete file never replaces the old one.
    ok = file.Flush();
  } catch (const EStreamError&) {
    ok = false;
  }
  if (!ok) {
    RemoveFile(tempName);
    return false;
  }
  return ReplaceFileWith(tempName, fileName);
}

bool SaveWAVToFile(TWAVSample& sample, const std::string& fileName) {
  return SaveWAVRangeToFile(sample, fileName, 0, 0, sample.Length - 1);
}

// Builds the whole WAV image in memory and offers that to the clipboard; if it is refused, the
// image goes to a file. A failure while building it leaves the clipboard as it was.
void CopyWAVToClipboard(TWAVSample& sample, int32_t first, int32_t last, uint8_t flags, TWAVSample* frames) {
  const TWAVSample& audio = frames ? *frames : sample;
  const int64_t count = std::max<int64_t>(0, int64_t{std::min(last, sample.Length - 1)} - std::max(first, 0) + 1);
  std::vector<uint8_t> bytes;
  // An estimate: 4096 bytes for headers and metadata. Longer metadata makes the vector grow.
  const size_t room = size_t(count << audio.FrameShift) + 4096;
  {
    std::lock_guard<std::mutex> lock(gSpareImageLock);
    // The spare is taken only if it is large enough and not more than about twice too large: for
    // 10 MB a spare of 30 MB stays where it is.
    if (gSpareImage.capacity() >= room && gSpareImage.capacity() / 2 <= room) bytes.swap(gSpareImage);
  }
  // Drops the old image's bytes but keeps its room.
  bytes.clear();
  try {
    // The image's room is taken at once: a minute of stereo floats is not grown step by step.
    if (bytes.capacity() < room) {
      bytes.reserve(room);
      AdviseLargePages(bytes.data(), bytes.capacity());
    }
    TAppendingStream image(bytes);
    SaveWAVToStream(sample, image, first, last, flags, frames);
  } catch (const std::exception&) {
    return;
  }
  // The image itself goes to the clipboard: a copy of a minute of floats would double the work.
  if (SetClipboardData(CF_WAVE, std::move(bytes))) {
    if (bytes.capacity() <= kSpareImageMax) {
      std::lock_guard<std::mutex> lock(gSpareImageLock);
      gSpareImage = std::move(bytes);
    }
    return;
  }
  // Too large for the clipboard: the data goes to a file in the run's temporary folder and
  // the clipboard names it.
  std::string folder = RunTempFolder();
  if (folder.empty()) return;
  std::string fileName = folder + "Audio clipboard.wav";
  // The record has 4 bytes before the name and needs a zero after it; a longer path is given up.
  if (fileName.size() + 1 > kAudioClipboardRecordSize - 4) return;
  if (!WriteFileReplacing(fileName, bytes.data(), bytes.size())) return;
  std::vector<uint8_t> fields(kAudioClipboardRecordSize, 0);
  std::memcpy(fields.data() + 4, fileName.data(), fileName.size());
  TMemoryStream record(std::move(fields));
  WriteClipboardStream(CF_AudioClipboardFile, record);
}

}  // namespace kw
