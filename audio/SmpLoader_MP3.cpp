/*
 * Decodes MP3 data into 16-bit sample frames and encodes a sample back to MP3, leaving the codec
 * work to a decoder and the LAME library. Loading copies the audio without its tag into memory,
 * looks for three chained frames, falls back to a single plausible header, and passes the
 * resulting wave format with the bytes to the decoder; the tag texts follow once the frames are in
 * place. Both searches put the stream back where it was, so the fallback starts from the same
 * position. Saving encodes chunk by chunk into a temporary file, adds the tag and only then
 * replaces the target.
 */
#include "audio/SmpLoader_MP3.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "audio/ID3Tag.h"
#include "audio/ID3v2.h"
#include "audio/LameEnc.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/Stream.h"
#include "platform/AudioCodecs.h"
#include "platform/FileReplace.h"

namespace kw {

namespace {

// kbit/s by [MPEG-1 or not][layer - 1][index].
const int16_t kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
// Hz by [version - 1][index].
const int32_t kRates[3][4] = {{44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}, {11025, 12000, 8000, 0}};

// Header bits to the version byte (1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5, 0 reserved) and the layer
// byte (1..3, 0 reserved).
uint8_t VersionOf(uint32_t bits) { return bits == 3 ? 1 : bits == 2 ? 2 : bits == 0 ? 3 : 0; }
uint8_t LayerOf(uint32_t bits) { return bits == 0 ? 0 : static_cast<uint8_t>(4 - bits); }

// MPEG-2 and MPEG-2.5 share the second table. The reserved version and layer are refused first
// because layer - 1 would index before the table; indexes 0 and 15 yield 0 from the table itself.
int32_t BitrateOf(uint8_t version, uint8_t layer, uint32_t index) {
  if (!version || !layer || index > 15) return 0;
  return kBitrates[version == 1 ? 0 : 1][layer - 1][index];
}

// Describes the compressed stream for the decoder. Both searches end here, so a format looks the
// same whichever of them found it.
void MakeFormat(TMPEGLayer3WaveFormat& f, bool mono, int32_t rate, int32_t bitrate, int32_t blockSize) {
  // Clears the spare bytes as well, since no later line sets them.
  std::memset(&f, 0, sizeof(f));
  f.Format.FormatTag = kCodecTagMPEGLayer3;
  f.Format.Channels = mono ? 1 : 2;
  f.Format.SamplesPerSec = static_cast<uint32_t>(rate);
  // Bitrate is in kbit/s: 128 gives 128 * 1000 / 8 = 16000 bytes per second.
  f.Format.AvgBytesPerSec = static_cast<uint32_t>(bitrate * 1000 / 8);
  f.Format.BlockAlign = 1;
  f.Format.BitsPerSample = 0;
  // Counts the fields after the basic format: 2 + 4 + 2 + 2 + 2 = 12 bytes. The 10 spare bytes are
  // left out of it.
  f.Format.ExtSize = 12;
  f.Id = 1;
  f.Flags = 2;
  f.BlockSize = static_cast<uint16_t>(blockSize);
  f.FramesPerBlock = 1;
  f.CodecDelay = 1393;
}

// Reads the stream through a window of 512 bytes.
class TScanWindow {
 public:
  explicit TScanWindow(TStream& stream) : Stream(stream), Size(stream.Size()) {}
  // The four bytes at pos; false when they are not all inside the stream.
  bool Get(int64_t pos, uint8_t (&out)[4]) {
    if (pos < 0 || pos + 4 > Size) return false;
    // Refills when any of the four bytes lies outside the buffer, including backwards: a search
    // that looked ahead to the next frame returns to an earlier position. Each refill seeks first,
    // so other code may move the stream between calls.
    if (pos < Base || pos + 4 > Base + Length) {
      Base = pos;
      // A failed seek or short read leaves Length below 4, so the next call refills instead of
      // using stale bytes.
      Length = Stream.Seek(pos, soBeginning) < 0 ? 0 : Stream.Read(Buffer, sizeof(Buffer));
      if (Length < 4) return false;
    }
    std::memcpy(out, Buffer + (pos - Base), 4);
    return true;
  }
  TStream& Stream;
  // Taken once at construction; the stream must not change its size during a scan.
  const int64_t Size;

 private:
  uint8_t Buffer[512];
  // Length 0 marks an empty window, which makes the first Get fill it.
  int64_t Base = 0, Length = 0;
};

bool HeaderAt(TScanWindow& w, int64_t pos, TMP3FrameHeader& h) {
  uint8_t b[4];
  if (!w.Get(pos, b)) return false;
  ParseMP3FrameHeader(b, 0, h);
  return h.Valid;
}

// Fallback header decoding: the record of a 32-bit header word; false when it is no header.
bool DecodeMPEGHeader(uint32_t word, TMPEGData& d) {
  // The file size is an input kept in the record: it survives the reset because the duration is
  // computed from it. The caller must set it before the first call.
  const int32_t size = d.FileSize;
  d = TMPEGData{};
  d.FileSize = size;
  if ((word >> 21) != 0x7FF) return false;
  d.Version = VersionOf((word >> 19) & 3);
  d.Layer = LayerOf((word >> 17) & 3);
  const uint32_t rateIndex = (word >> 10) & 3;
  d.SampleRate = d.Version ? kRates[d.Version - 1][rateIndex] : 0;
  d.Bitrate = BitrateOf(d.Version, d.Layer, (word >> 12) & 15);
  d.Padding = (word >> 9) & 1;
  d.ChannelMode = (word >> 6) & 3;
  // 64-bit arithmetic, because the size times 8 overflows 32 bits from 256 MB on. 4,000,000 bytes
  // at 128 kbit/s give 32,000,000 / 128,000 = 250 seconds.
  d.Duration = d.Bitrate ? static_cast<uint16_t>(int64_t{d.FileSize} * 8 / (int64_t{d.Bitrate} * 1000)) : 0;
  d.FrameLength = d.SampleRate ? static_cast<uint16_t>(std::lround(d.Bitrate * 144000.0 / d.SampleRate + d.Padding)) : 0;
  return d.Version && d.Layer && d.SampleRate && d.Bitrate;
}

bool ReadByte(TStream& s, uint8_t& b) { return s.Read(&b, 1) == 1; }

// The whole trimmed text has to be a number: "128.5" gives 128.5, while "120 bpm" and an empty
// text give -1, which the loader's test for a positive tempo ignores.
double ParseBPM(const std::string& text) {
  const std::string t = TrimTagText(text);
  if (t.empty()) return -1;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  return end && *end == 0 ? v : -1;
}

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace

// The divisions drop the fraction, as frames are whole slots long. MPEG-1 Layer III at 128 kbit/s
// and 44100 Hz gives 18432000 / 44100 = 417 bytes, or 418 with padding. The product is 64-bit
// because 144000 * 320 is already 46 million and the bitrate is not checked here.
int32_t GetMP3FrameLength(int version, int layer, int32_t bitrate, int padding, int32_t rate) {
  if (rate == 0) return -2;
  const int64_t br = bitrate;
  if (layer == 1) return static_cast<int32_t>((12000 * br / rate + padding) * 4);
  if (layer == 2 || version == 1) return static_cast<int32_t>(144000 * br / rate + padding);
  return static_cast<int32_t>(72000 * br / rate + padding);
}

// Needs four readable bytes at the position. Valid stays false on each early return, though fields
// decoded before it keep their values. The bytes FF FB 90 00 give MPEG-1, Layer III, bitrate index
// 9 (128 kbit/s), rate index 0 (44100 Hz), no padding and a frame length of 417.
void ParseMP3FrameHeader(const uint8_t* buffer, size_t position, TMP3FrameHeader& h) {
  const uint8_t* p = buffer + position;
  h = TMP3FrameHeader{};
  // The sync is 11 set bits: the whole first byte and the top three bits of the second.
  if (p[0] != 0xFF || p[1] < 0xE0) return;
  h.Version = VersionOf((p[1] >> 3) & 3);
  h.Layer = LayerOf((p[1] >> 1) & 3);
  // The bit is inverted: 0 means that a checksum follows the header.
  h.CRC = (p[1] & 1) == 0;
  const uint32_t bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3;
  h.Padding = (p[2] >> 1) & 1;
  h.ChannelMode = p[3] >> 6;
  h.ModeExtension = (p[3] >> 4) & 3;
  h.Copyright = (p[3] >> 3) & 1;
  h.Original = (p[3] >> 2) & 1;
  h.Emphasis = p[3] & 3;
  // Has to come before the table lookups below, as version 0 would index kRates at -1.
  if (!h.Version || !h.Layer || bitrateIndex == 15 || rateIndex == 3) return;
  h.Bitrate = BitrateOf(h.Version, h.Layer, bitrateIndex);
  h.SampleRate = kRates[h.Version - 1][rateIndex];
  // MPEG-1 Layer II does not allow every bitrate with every channel mode: the lowest ones are for
  // a single channel, the highest for two. Refusing the other pairs weeds out false syncs.
  if (h.Version == 1 && h.Layer == 2) {
    const bool mono = h.ChannelMode == 3;
    const int32_t b = h.Bitrate;
    if (!mono && (b == 32 || b == 48 || b == 56 || b == 80)) return;
    if (mono && (b == 224 || b == 256 || b == 320 || b == 384)) return;
  }
  const int32_t length = GetMP3FrameLength(h.Version, h.Layer, h.Bitrate, h.Padding, h.SampleRate);
  h.FrameLength = static_cast<uint16_t>(std::max(length, 0));
  h.Valid = h.FrameLength != 0;
}

// The sync pattern can also occur inside other data, so one header proves little. A position
// counts only when the computed lengths lead to a second valid header and then to a third sync:
// with lengths 417 and 418 from position 0, those lie at 417 and 835.
bool FindMP3Format(TStream& stream, TMPEGLayer3WaveFormat& format) {
  TScanWindow w(stream);
  const int64_t start = stream.Position();
  // A header needs four bytes, so the last position tried is Size - 4.
  for (int64_t p = start; p + 3 < w.Size; ++p) {
    TMP3FrameHeader first, second;
    if (!HeaderAt(w, p, first)) continue;
    if (!HeaderAt(w, p + first.FrameLength, second)) continue;
    uint8_t next[4] = {};
    const int64_t third = p + first.FrameLength + second.FrameLength;
    // The third frame's sync bytes; its other two bytes may lie beyond a short stream.
    if (third + 2 > w.Size) continue;
    if (third + 4 <= w.Size) {
      if (!w.Get(third, next)) continue;
    } else {
      // The window refuses fewer than four bytes, so the last two or three of the stream are read
      // directly.
      stream.Seek(third, soBeginning);
      if (stream.Read(next, 2) != 2) continue;
    }
    if (next[0] != 0xFF || next[1] < 0xE0) continue;
    // The first frame alone sets the rate, channels and bitrate of the whole stream.
    MakeFormat(format, first.ChannelMode == 3, first.SampleRate, first.Bitrate, first.FrameLength);
    stream.Seek(start, soBeginning);
    return true;
  }
  stream.Seek(start, soBeginning);
  return false;
}

int ReadMPEGData(TMPEGData& d, TStream& stream) {
  d = TMPEGData{};
  const int64_t size = stream.Size();
  if (size <= 5) return -1;
  d.FileSize = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  // Holds the last four bytes read, the newest lowest. Shifting in one byte at a time tests a
  // header at each offset: 00 FF FB 90 followed by 64 becomes FF FB 90 64.
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!ReadByte(stream, b)) return -1;
    word = word << 8 | b;
  }
  for (;;) {
    if (DecodeMPEGHeader(word, d)) {
      // The stream stands just after the word, so its header began four bytes earlier.
      const int64_t h = stream.Position() - 4;
      const int protection = (word >> 16) & 1;
      if (d.FileSize + 2 * protection - h - d.FrameLength > 0) {
        stream.Seek(h + d.FrameLength, soBeginning);
        uint8_t after[4];
        stream.Read(after, 4);
        // Xing: a frame count gives the average frame length and bitrate.
        uint8_t tag[256] = {};
        // In an MPEG-1 stereo frame the tag follows 4 header bytes and 32 bytes of side
        // information. At least 12 bytes must be read for the frame count in tag[8] to tag[11] to
        // be real data.
        stream.Seek(h + 36, soBeginning);
        if (stream.Read(tag, sizeof(tag)) >= 12 && std::memcmp(tag, "Xing", 4) == 0 && tag[7] == 15) {
          const uint32_t frames = uint32_t{tag[8]} << 24 | tag[9] << 16 | tag[10] << 8 | tag[11];
          if (frames > 0 && d.SampleRate > 0) {
            d.FrameLength = static_cast<uint16_t>(d.FileSize / frames);
            d.Bitrate = static_cast<int32_t>(std::lround(d.FrameLength * static_cast<double>(d.SampleRate) / 144000.0)) - d.Padding;
            if (d.Bitrate > 0) d.Duration = static_cast<uint16_t>(int64_t{d.FileSize} * 8 / (int64_t{d.Bitrate} * 1000));
          }
        }
        return 0;
      }
      DecodeMPEGHeader(0, d);  // reset, keeping the file size
    }
    uint8_t b = 0;
    if (!ReadByte(stream, b)) return -1;
    word = word << 8 | b;
  }
}

bool GetMP3FormatFromHeader(TStream& stream, TMPEGLayer3WaveFormat& format) {
  const int64_t start = stream.Position();
  TMPEGData d;
  const bool found = ReadMPEGData(d, stream) == 0 && d.Version && d.Layer && d.SampleRate && d.Bitrate;
  if (found) MakeFormat(format, d.ChannelMode == 3, d.SampleRate, d.Bitrate, d.FrameLength);
  stream.Seek(start, soBeginning);
  return found;
}

bool FindMP3Codec(bool searchAgain, bool includeLocal) {
  static int found = -1;  // -1 not searched yet
  (void)includeLocal;
  // The answer is kept between calls; searchAgain asks once more, for instance after the set of
  // codecs has changed.
  if (found < 0 || searchAgain) found = CodecHasMPEGDecoder() ? 1 : 0;
  return found == 1;
}

// On failure the sample is left cleared, with neither a file name nor texts.
int LoadMP3File(const std::string& fileName, TWAVSample& sample) {
  sample.Clear(false);
  TMemoryStream audio;
  {
    TFileStream file(fileName, fmOpenRead);
    CopyWithoutTag(file, audio);
  }
  audio.SetPosition(0);
  TMPEGLayer3WaveFormat format;
  // The order matters: the three-frame search is the stricter one, and the single-header fallback
  // serves streams too short or irregular for it.
  if (!FindMP3Format(audio, format) && !GetMP3FormatFromHeader(audio, format)) return kMP3NoFrame;

  sample.SetFormatInfo(static_cast<uint8_t>(format.Format.Channels), kSampleInt16);
  sample.SetSampleRate(0, format.Format.SamplesPerSec);
  TWaveFormatExtensible target{};
  // Copies the format just set on the sample, so SetFormatInfo and SetSampleRate must come before
  // this; the decoder is asked for exactly that layout.
  std::memcpy(&target, sample.GetWaveFormat(), sizeof(TWaveFormatEx));
  void* data = nullptr;
  int64_t bytes = 0;
  if (!FindMP3Codec(false, false) ||
      ConvertWaveData(audio.Memory(), data, audio.Size(), nullptr, target.Format, &format.Format, bytes) != 0) {
    sample.Clear(false);
    return kMP3ConversionFailed;
  }
  // The shift turns decoded bytes into whole frames, and the count is capped at what a sample may
  // hold.
  sample.AttachData(data, static_cast<int32_t>(std::min<int64_t>(bytes >> sample.FrameShift, sample.MaxFrames())));
  sample.FileName = fileName;

  std::string title, comment, bpm;
  TID3v2 v2;
  v2.ReadFromFile(fileName);
  // A version 2 tag wins as a whole: when it exists, its empty fields are not filled from version
  // 1. The tempo comes from version 2 only.
  if (v2.Exists) {
    title = v2.Title;
    comment = v2.Comment;
    bpm = v2.BPM;
  } else {
    try {
      TID3Tag v1;
      v1.SetFileName(fileName);
      title = v1.Title;
      comment = v1.Comment;
    } catch (const EStreamError&) {
      // A tag that cannot be read leaves the texts empty.
    }
  }
  sample.Title = title;
  sample.Comment = comment;
  if (!bpm.empty()) {
    const double tempo = ParseBPM(bpm);
    // Zero, negative and unreadable tempos leave the sample's tempo settings alone. An accepted
    // one turns automatic tempo off.
    if (tempo > 0) {
      sample.Tempo = tempo;
      sample.TempoAuto = false;
    }
  }
  return kMP3Ok;
}

namespace {

// Encodes the sample into the open file; false when the encoder refuses.
bool EncodeMP3(TWAVSample& s, TFileStream& out, int32_t bitrate, int32_t maxBitrate) {
  TLameConfig config{};
  config.Kind = kLameConfigKind;
  config.StructVersion = kLameStructVersion;
  config.StructSize = kLameStructSize;
  config.InputRate = static_cast<uint32_t>(std::lround(s.SampleRate));
  // Picks one of the three MPEG-1 rates, in keeping with MpegVersion below: 22050 becomes 32000,
  // 44100 stays, and 96000 becomes 48000.
  config.OutputRate = config.InputRate <= 32000 ? 32000 : config.InputRate <= 44100 ? 44100 : 48000;
  config.Mode = s.Channels == 1 ? kLameMono : kLameJointStereo;
  config.Bitrate = static_cast<uint32_t>(std::min(bitrate, 320));
  config.MaxBitrate = static_cast<uint32_t>(std::min(maxBitrate, 320));
  config.Preset = kLamePresetHighQuality;
  config.MpegVersion = 1;
  config.CRC = config.Copyright = config.Original = 1;
  config.WriteVBRHeader = 0;
  // A maximum of 0 or one equal to the bitrate means constant bitrate; 128 with a maximum of 192
  // turns VBR on.
  config.EnableVBR = maxBitrate > 0 && maxBitrate != bitrate;
  uint32_t chunk = 0, outSize = 0;
  TLameStream stream = nullptr;
  // The entry points are pointers and may be null. A chunk of 0 is refused because the loop below
  // would never advance.
  if (!beInitStream || !beEncodeChunk || !beDeinitStream || !beCloseStream ||
      beInitStream(&config, &chunk, &outSize, &stream) != kLameOk || chunk == 0)
    return false;
  struct TClose {
    TLameStream S;
    // Closes the encoder stream on every way out from here on, including the exception thrown in
    // the loop.
    ~TClose() { beCloseStream(S); }
  } closer{stream};
  std::vector<uint8_t> output(outSize);
  std::vector<int16_t> values(static_cast<size_t>(chunk) * s.Channels);
  // The position is 64-bit so that adding a chunk near the largest length cannot overflow.
  for (int64_t at = 0; at < s.Length; at += chunk) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(chunk, s.Length - at));
    // The last frame is inclusive, hence the - 1. With a chunk of 400 and 1000 frames, the last
    // round has n = 200 and reads 800 to 999.
    s.GetFramesAs(values.data(), static_cast<int32_t>(at), static_cast<int32_t>(at) + n - 1, kSampleInt16, s.Channels);
    uint32_t made = 0;
    if (beEncodeChunk(stream, static_cast<uint32_t>(n) * s.Channels, values.data(), output.data(), &made) != kLameOk)
      throw EStreamError("MP3 encoding failed");
    out.WriteBuffer(output.data(), made);
    DoProgress(nullptr, static_cast<int32_t>(std::min<int64_t>(at + chunk, INT32_MAX)), s.Length);
  }
  uint32_t made = 0;
  // The encoder holds back data between chunks, and this call hands over the rest. It must run
  // before the stream is closed, which closer does on return.
  if (beDeinitStream(stream, output.data(), &made) == kLameOk) out.WriteBuffer(output.data(), made);
  return true;
}

}  // namespace

// The target keeps its old content until the final replacement, so a failed encode or tag write
// does not damage an existing file.
int SaveMP3File(TWAVSample& sample, const std::string& fileName, int32_t bitrate, int32_t maxBitrate, TID3v2* tag) {
  if (sample.Channels > 2) return kMP3ConversionFailed;
  if (!LoadLAME()) return kMP3EncoderMissing;
  sample.LoadMappedData();
  // Written beside the target and renamed over it once whole.
  const std::string temp = CreateFileBeside(fileName);
  if (temp.empty()) throw EStreamError("Cannot create file \"" + fileName + "\"");
  try {
    {
      TFileStream out(temp, fmOpenWrite);
      if (!EncodeMP3(sample, out, bitrate, maxBitrate)) {
        // This return does not pass through the catch block, so the temporary file is removed
        // here.
        RemoveFile(temp);
        return kMP3EncoderMissing;
      }
      // Flushing here brings out late write errors before the target is touched. The block then
      // ends to close the file, because the tag is written to it by name.
      if (!out.Flush()) throw EStreamError("Stream write error");
    }
    // Declared outside the if so that the tag made there is still alive when SaveToFile uses it.
    std::unique_ptr<TID3v2> own;
    if (!tag) {
      own = std::make_unique<TID3v2>();
      own->SetTitle(sample.Title);
      own->SetComment(sample.Comment);
      own->SetYear(std::to_string(CurrentYear()));
      own->SetEncoder("LAME");
      char bpm[40];
      // Writes 120 as "120" and 128.5 as "128.5", without trailing zeros, a form that ParseBPM
      // reads back.
      std::snprintf(bpm, sizeof(bpm), "%.15g", sample.Tempo);
      own->SetBPM(bpm);
      tag = own.get();
    }
    if (!tag->SaveToFile(temp)) throw EStreamError("Stream write error");
    if (!ReplaceFileWith(temp, fileName)) throw EStreamError("Cannot create file \"" + fileName + "\"");
  } catch (...) {
    // Reached by failures of encoding, tag writing and replacement alike: the temporary file goes
    // and the caller gets the same exception.
    RemoveFile(temp);
    throw;
  }
  return kMP3Ok;
}

}  // namespace kw
