// Every count and offset of the file is checked against the chunk that holds it, so a damaged
// or truncated file never makes the loader read or write outside its buffers.
#include "audio/SmpLoader_AIFF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/WAVSample.h"
#include "core/Stream.h"
#include "platform/CodePage.h"

namespace kw {

namespace {

uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t BE32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// The 80-bit IEEE extended value (big-endian) as a double.
double Extended80(const uint8_t* p) {
  const int exponent = (p[0] & 0x7F) << 8 | p[1];
  uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | p[i];
  if (exponent == 0x7FFF) return NAN;
  const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (p[0] & 0x80) ? -value : value;
}

struct TAIFFMarker {
  uint16_t Id;
  uint32_t Position;
  std::string Name;
};

// What the chunks gave, until the file has been read.
struct TAIFFContent {
  bool IsAIFC = false;
  bool HaveComm = false, HaveSound = false, HaveInst = false, HaveBasc = false;
  uint8_t Comm[24] = {};
  uint8_t Inst[20] = {};
  uint8_t Basc[18] = {};
  uint8_t SoundHeader[8] = {};  // the "SSND" offset and block size
  int64_t SoundAt = 0;          // file position of its body
  int64_t SoundBytes = 0;       // its bytes in the file
  int64_t SoundDeclared = 0;    // its size as the chunk header gives it
  std::vector<TAIFFMarker> Markers;
  std::vector<TAIFFTransient> Transients;
  std::string Name;
  bool MarkersDamaged = false;
};

// Reads up to count bytes of the body into a zero-filled buffer of at least minimum bytes.
std::vector<uint8_t> ReadBody(TStream& file, int64_t count, size_t minimum) {
  std::vector<uint8_t> body(std::max<size_t>(static_cast<size_t>(count), minimum), 0);
  const int64_t got = count > 0 ? file.Read(body.data(), count) : 0;
  if (got < count) std::fill(body.begin() + std::max<int64_t>(got, 0), body.begin() + count, 0);
  return body;
}

void ReadMarkers(const std::vector<uint8_t>& body, TAIFFContent& c) {
  if (body.size() < 2) return;
  const uint16_t count = BE16(body.data());
  size_t at = 2;
  for (uint16_t i = 0; i < count; ++i) {
    if (at + 7 > body.size()) {
      c.MarkersDamaged = true;
      return;
    }
    TAIFFMarker m{BE16(&body[at]), BE32(&body[at + 2]), std::string()};
    const size_t length = body[at + 6];
    at += 7;
    if (at + length > body.size()) {
      c.MarkersDamaged = true;
      return;
    }
    m.Name = AnsiToUtf8(reinterpret_cast<const char*>(&body[at]), length);
    at += length + ((1 + length) & 1);
    c.Markers.push_back(std::move(m));
  }
}

void ReadTransients(const std::vector<uint8_t>& body, TAIFFContent& c) {
  if (body.size() < 76) return;
  const uint16_t count = BE16(&body[74]);
  for (size_t i = 0, at = 76; i < count && at + 24 <= body.size(); ++i, at += 24)
    c.Transients.push_back({BE16(&body[at]), BE32(&body[at + 4])});
}

void HandleChunk(TStream& file, const uint8_t* id, int64_t size, TWAVSample& s, TAIFFContent& c) {
  if (IsId(id, "COMM")) {
    std::vector<uint8_t> body = ReadBody(file, std::min<int64_t>(size, 24), 24);
    std::memcpy(c.Comm, body.data(), 24);
    c.HaveComm = true;
  } else if (IsId(id, "SSND")) {
    // The frames are read straight into the sample once the format is known.
    if (c.HaveSound || size < 8 || file.Read(c.SoundHeader, 8) < 8) return;
    c.SoundAt = file.Position() - 8;
    c.SoundBytes = std::min(size, c.SoundDeclared);
    c.HaveSound = true;
  } else if (IsId(id, "NAME")) {
    std::vector<uint8_t> body = ReadBody(file, size, 0);
    const size_t length = std::find(body.begin(), body.end(), 0) - body.begin();
    c.Name = AnsiToUtf8(reinterpret_cast<const char*>(body.data()), length);
  } else if (IsId(id, "INST")) {
    std::vector<uint8_t> body = ReadBody(file, std::min<int64_t>(size, 20), 20);
    std::memcpy(c.Inst, body.data(), 20);
    c.HaveInst = true;
  } else if (IsId(id, "MARK")) {
    ReadMarkers(ReadBody(file, size, 0), c);
  } else if (IsId(id, "basc")) {
    std::vector<uint8_t> body = ReadBody(file, std::min<int64_t>(size, 18), 18);
    std::memcpy(c.Basc, body.data(), 18);
    c.HaveBasc = true;
  } else if (IsId(id, "trns")) {
    s.Flags |= kSampleStrcRead;
    if (s.LoadSlices) ReadTransients(ReadBody(file, size, 0), c);
  }
}

// Walks the chunks after the form type. False when the file is not an AIFF or AIFC file.
bool ReadChunks(TStream& file, TWAVSample& s, TAIFFContent& c) {
  const int64_t fileSize = file.Size();
  uint8_t header[12];
  if (file.Read(header, 12) < 12 || !IsId(header, "FORM")) return false;
  if (!IsId(header + 8, "AIFF") && !IsId(header + 8, "AIFC")) return false;
  c.IsAIFC = IsId(header + 8, "AIFC");
  int64_t pos = 12;
  while (pos < fileSize) {
    uint8_t chunk[8];
    if (fileSize - pos < 8 || file.Read(chunk, 8) < 8) break;
    int64_t size = BE32(chunk + 4);
    const int64_t body = pos + 8;
    if (IsId(chunk, "SSND") && !c.HaveSound) c.SoundDeclared = size + (size & 1);
    if (body + size > fileSize) {
      if (!IsId(chunk, "SSND") || c.HaveSound) break;
      size = fileSize - body;
    }
    HandleChunk(file, chunk, size, s, c);
    if (c.MarkersDamaged) return false;
    pos = body + size + (size & 1);
    if (file.Seek(pos, soBeginning) < 0) break;
  }
  return true;
}

int64_t SoundOffset(const TAIFFContent& c) { return std::max<int32_t>(static_cast<int32_t>(BE32(c.SoundHeader)), 0); }

// One value of 1, 3 or 4 bytes (most significant first, or reversed) as a float.
float WideValue(const uint8_t* p, int bytes, bool littleEndian) {
  uint32_t raw = 0;
  for (int b = 0; b < bytes; ++b) raw = raw << 8 | p[littleEndian ? bytes - 1 - b : b];
  const int32_t v = static_cast<int32_t>(raw << (32 - 8 * bytes)) >> (32 - 8 * bytes);
  return bytes == 1   ? v / 127.0f
         : bytes == 3 ? static_cast<float>(v * (1.0 / 8388608.0))
                      : static_cast<float>(v * (1.0 / 2147483648.0));
}

// Reads the frames present in the "SSND" body into the sample; should the file shrink while
// it is read, the frames it no longer holds are zero.
void ConvertSound(TStream& file, const TAIFFContent& c, int bits, bool littleEndian, TWAVSample& s) {
  const int bytes = (bits + 7) / 8;
  const int64_t offset = SoundOffset(c);
  const int64_t values = int64_t{s.Length} * s.Channels;
  const int64_t present = std::clamp<int64_t>((c.SoundBytes - 8 - offset) / bytes, 0, values);
  int64_t done = 0;
  if (file.Seek(c.SoundAt + 8 + offset, soBeginning) >= 0) {
    if (bytes == 2) {
      auto* out = reinterpret_cast<uint16_t*>(s.Data);
      done = std::max<int64_t>(file.Read(out, present * 2), 0) / 2;
      if (!littleEndian)
        for (int64_t i = 0; i < done; ++i) out[i] = static_cast<uint16_t>(out[i] >> 8 | out[i] << 8);
    } else {
      std::vector<uint8_t> block(static_cast<size_t>(bytes) << 16);
      auto* out = reinterpret_cast<float*>(s.Data);
      while (done < present) {
        const int64_t want = std::min<int64_t>(present - done, 1 << 16);
        const int64_t got = std::max<int64_t>(file.Read(block.data(), want * bytes), 0) / bytes;
        for (int64_t i = 0; i < got; ++i) out[done + i] = WideValue(&block[static_cast<size_t>(i * bytes)], bytes, littleEndian);
        done += got;
        if (got < want) break;
      }
    }
  }
  const int64_t size = bytes == 2 ? 2 : 4;  // of a value in the sample
  std::memset(s.Data + done * size, 0, static_cast<size_t>((values - done) * size));
}

void ApplyInstrument(const TAIFFContent& c, TWAVSample& s) {
  if (c.HaveInst) {
    s.RootNote = static_cast<int8_t>(c.Inst[0]);
    s.FineTune = static_cast<int8_t>(c.Inst[1]);
    s.KeyLow = static_cast<int8_t>(c.Inst[2]);
    s.KeyHigh = static_cast<int8_t>(c.Inst[3]);
    s.VelLow = static_cast<int8_t>(c.Inst[4]);
    s.VelHigh = static_cast<int8_t>(c.Inst[5]);
  }
  if (c.HaveBasc) {
    s.SetBeats(BE32(c.Basc + 4));
    s.TempoAuto = false;
    s.TempoSync = BE16(c.Basc + 16) != 2;
  }
  const uint16_t playMode = c.HaveInst ? BE16(c.Inst + 8) : 0;
  const uint16_t beginId = BE16(c.Inst + 10), endId = BE16(c.Inst + 12);
  s.LoopOn = playMode != 0;
  if (s.LoopOn) {
    int64_t start = 0, end = s.Length;
    for (const TAIFFMarker& m : c.Markers) {
      if (m.Id == beginId) start = m.Position;
      if (m.Id == endId) end = m.Position;
    }
    s.SetLoop(static_cast<int32_t>(std::min<int64_t>(start, INT32_MAX - 1)),
              static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX - 1)));
  }
  if (!s.LoadRegions) return;
  for (const TAIFFMarker& m : c.Markers) {
    if (s.LoopOn && (m.Id == beginId || m.Id == endId)) continue;
    s.AddRegion(m.Name, static_cast<int32_t>(std::min<uint32_t>(m.Position, INT32_MAX - 1)), kRegionNoEnd);
  }
  for (const TAIFFTransient& t : c.Transients)
    s.AddRegion(std::string(), static_cast<int32_t>(std::min<uint32_t>(t.Position, INT32_MAX - 1)), kRegionNoEnd);
  s.CheckRegions(false, true, kCheckAllRegions);
}

int Fail(TWAVSample& s, int code) {
  s.Clear(false);
  return code;
}

}  // namespace

int LoadAIFFFile(const std::string& fileName, TWAVSample& s) {
  s.Clear(false);
  TFileStream file(fileName, fmOpenRead);
  TAIFFContent c;
  if (!ReadChunks(file, s, c) || !c.HaveComm) return Fail(s, kAIFFNotAIFF);
  if (c.IsAIFC && !IsId(c.Comm + 18, "sowt")) return Fail(s, kAIFFUnsupported);
  const uint32_t frames = BE32(c.Comm + 2);
  if (frames == 0) return Fail(s, kAIFFNoFrames);
  const int channels = static_cast<int16_t>(BE16(c.Comm));
  const int bits = static_cast<int16_t>(BE16(c.Comm + 6));
  const double rate = std::nearbyint(Extended80(c.Comm + 8));
  // The sample holds one or two channels; a rate that is no number of frames per second
  // cannot be played.
  if (channels < 1 || channels > 2 || bits < 1 || bits > 32 || !(rate >= 1 && rate <= INT32_MAX))
    return Fail(s, kAIFFUnsupported);
  if (!c.HaveSound) return Fail(s, kAIFFNotAIFF);
  // Only the frames whose bytes are there are made: a cut file, or a "COMM" or "SSND" that
  // claims more than the file holds, keeps what is present (as a cut WAV file does).
  const int64_t offset = SoundOffset(c);
  const int64_t present = std::max<int64_t>(c.SoundBytes - 8 - offset, 0) / (channels * ((bits + 7) / 8));
  const int64_t length = std::min<int64_t>({frames, present, INT32_MAX});
  if (length < 1) return Fail(s, kAIFFNoFrames);

  s.SetFormatInfo(static_cast<uint8_t>(channels), bits >= 9 && bits <= 16 ? kSampleInt16 : kSampleFloat32);
  s.SetSampleRate(0, rate);
  if (!s.SetLength(static_cast<int32_t>(length), false) || s.Length < 1) return Fail(s, kAIFFUnsupported);
  if (!c.Name.empty()) s.Title = c.Name;
  ApplyInstrument(c, s);
  ConvertSound(file, c, bits, c.IsAIFC, s);
  s.FileName = fileName;
  return kAIFFOk;
}

}  // namespace kw
