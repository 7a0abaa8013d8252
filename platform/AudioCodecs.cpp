/*
 * Decodes compressed WAV audio in memory to 16-bit or float samples, and encodes 16-bit samples to
 * formats that libsndfile can write. MPEG Layer 3 data is fed to mpg123 piece by piece; other
 * decoding goes through libsndfile, which sees a WAV file made of a built header and the caller's
 * data. Encoding writes a whole WAV image into memory and hands back just the body of its data
 * chunk. Samples collect in a growing buffer, and an optional step callback hears of progress and
 * can end the work: a stopped decode keeps what it has, a stopped encode fails.
 */
#include "platform/AudioCodecs.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kw {

TCodecBuffer::~TCodecBuffer() { std::free(Data); }

// Capacity at least doubles and starts at 64 KiB: with 60000 of 65536 bytes used, 10000 more raise
// it to 131072. On failure the old block and its contents stay valid, since realloc leaves them
// alone.
bool TCodecBuffer::Append(const void* bytes, size_t count) {
  if (Size + count > Capacity) {
    size_t capacity = std::max<size_t>({Capacity * 2, Size + count, 1 << 16});
    auto* grown = static_cast<uint8_t*>(std::realloc(Data, capacity));
    if (!grown) return false;
    Data = grown;
    Capacity = capacity;
  }
  // Data may still be null when count is 0, and memcpy must not be given a null pointer.
  if (count) std::memcpy(Data + Size, bytes, count);
  Size += count;
  return true;
}

// The caller owns the returned block and must release it with free, as it comes from realloc. The
// buffer is empty afterwards and can be filled again.
uint8_t* TCodecBuffer::Release() {
  uint8_t* data = Data;
  Data = nullptr;
  Size = Capacity = 0;
  return data;
}

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Little-endian and read byte by byte, so p needs no alignment. The top byte is widened first
// because shifting it as an int could overflow.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutId(std::vector<uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }

constexpr sf_count_t kBlockFrames = 4096;

// A WAV image seen by libsndfile: a header of our own making followed by the caller's data,
// or, for writing, a growing block of memory.
struct TVirtualFile {
  // Header and Data serve reading, Written serves writing. Data is borrowed and must outlive the
  // object, and the object must stay in place while libsndfile holds its address.
  std::vector<uint8_t> Header;
  const uint8_t* Data = nullptr;
  int64_t DataSize = 0;
  std::vector<uint8_t> Written;
  bool Writing = false;
  int64_t Pos = 0;
  int64_t Length() const { return Writing ? static_cast<int64_t>(Written.size()) : static_cast<int64_t>(Header.size()) + DataSize; }
};

sf_count_t VLength(void* user) { return static_cast<TVirtualFile*>(user)->Length(); }
sf_count_t VSeek(sf_count_t offset, int whence, void* user) {
  auto* v = static_cast<TVirtualFile*>(user);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? v->Pos : v->Length();
  // A target before the start is refused and leaves Pos alone. One past the end is accepted:
  // reading there gives 0 bytes, writing there fills the gap with zeros.
  if (base + offset < 0) return -1;
  v->Pos = base + offset;
  return v->Pos;
}
sf_count_t VRead(void* buffer, sf_count_t count, void* user) {
  auto* v = static_cast<TVirtualFile*>(user);
  auto* out = static_cast<uint8_t*>(buffer);
  sf_count_t done = 0;
  // Each pass copies from one source. With a 44-byte header, a read of 100 bytes at 40 takes 4
  // from Header and then 96 from Data, if it has that many.
  while (done < count && v->Pos < v->Length()) {
    // When writing there is one block, so its full length counts as header and the Data branch is
    // not reached.
    const int64_t headerSize = v->Writing ? v->Length() : static_cast<int64_t>(v->Header.size());
    const uint8_t* src = v->Writing ? v->Written.data() + v->Pos
                         : v->Pos < headerSize ? v->Header.data() + v->Pos : v->Data + (v->Pos - headerSize);
    const int64_t avail = v->Pos < headerSize ? headerSize - v->Pos : v->Length() - v->Pos;
    const int64_t n = std::min<int64_t>(avail, count - done);
    std::memcpy(out + done, src, static_cast<size_t>(n));
    done += n;
    v->Pos += n;
  }
  return done;
}
sf_count_t VWrite(const void* buffer, sf_count_t count, void* user) {
  auto* v = static_cast<TVirtualFile*>(user);
  if (!v->Writing) return 0;
  // The block grows only when a write passes its end. libsndfile goes back to fill in the sizes in
  // its header, and such writes must overwrite in place.
  if (v->Pos + count > static_cast<int64_t>(v->Written.size())) v->Written.resize(static_cast<size_t>(v->Pos + count));
  std::memcpy(v->Written.data() + v->Pos, buffer, static_cast<size_t>(count));
  v->Pos += count;
  return count;
}
sf_count_t VTell(void* user) { return static_cast<TVirtualFile*>(user)->Pos; }

// The order is fixed by SF_VIRTUAL_IO: length, seek, read, write, tell.
SF_VIRTUAL_IO gVirtualIO = {VLength, VSeek, VRead, VWrite, VTell};

// The chunk's body in a RIFF/WAVE image; empty when it is not there.
bool FindChunk(const std::vector<uint8_t>& image, const char* id, size_t& offset, size_t& size) {
  // Chunks start after the 12 bytes of "RIFF", size and "WAVE".
  size_t at = 12;
  while (at + 8 <= image.size()) {
    const size_t body = at + 8;
    // A length that runs past the image is cut to what is there, so offset and size always stay
    // inside it.
    const size_t length = std::min<size_t>(U32(&image[at + 4]), image.size() - body);
    if (std::memcmp(&image[at], id, 4) == 0) {
      offset = body;
      size = length;
      return true;
    }
    // Chunk bodies are padded to an even length: a 5-byte body at 20 puts the next chunk at 26.
    at = body + length + (length & 1);
  }
  return false;
}

int DecodeWithSndfile(const uint8_t* format, size_t formatSize, const uint8_t* data, int64_t bytes,
                      bool toFloat, TCodecBuffer& out, const TCodecStep& step) {
  TVirtualFile file;
  std::vector<uint8_t>& h = file.Header;
  PutId(h, "RIFF");
  // Counts what follows this field: "WAVE", two 8-byte chunk heads, the padded format and the
  // data. A 20-byte format with 1000 data bytes gives 1040. Sizes beyond 32 bits are capped, not
  // wrapped.
  PutU32(h, static_cast<uint32_t>(std::min<int64_t>(4 + 8 + formatSize + (formatSize & 1) + 8 + bytes, UINT32_MAX)));
  PutId(h, "WAVE");
  PutId(h, "fmt ");
  PutU32(h, static_cast<uint32_t>(formatSize));
  h.insert(h.end(), format, format + formatSize);
  if (formatSize & 1) h.push_back(0);
  PutId(h, "data");
  PutU32(h, static_cast<uint32_t>(std::min<int64_t>(bytes, UINT32_MAX)));
  file.Data = data;
  file.DataSize = bytes;
  // libsndfile wants the format field zero when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&gVirtualIO, SFM_READ, &info, &file);
  if (!f) return kCodecCannotOpen;
  // Float data read as integers is scaled to their range rather than truncated.
  sf_command(f, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  const size_t valueSize = toFloat ? sizeof(float) : sizeof(short);
  std::vector<uint8_t> block(static_cast<size_t>(kBlockFrames) * info.channels * valueSize);
  int result = kCodecOk;
  for (;;) {
    const sf_count_t n = toFloat ? sf_readf_float(f, reinterpret_cast<float*>(block.data()), kBlockFrames)
                                 : sf_readf_short(f, reinterpret_cast<short*>(block.data()), kBlockFrames);
    if (n <= 0) break;
    if (!out.Append(block.data(), static_cast<size_t>(n) * info.channels * valueSize)) {
      result = kCodecFailed;
      break;
    }
    // Pos also counts the header, which is taken off here; the clamp keeps the reported figure
    // within the caller's data.
    const int64_t consumed = std::clamp<int64_t>(file.Pos - static_cast<int64_t>(h.size()), 0, bytes);
    if (step && !step(consumed, static_cast<int64_t>(out.Size))) break;
  }
  // An error after some output is not a failure: a damaged tail still yields the samples before
  // it.
  if (result == kCodecOk && sf_error(f) != SF_ERR_NO_ERROR && out.Size == 0) result = kCodecFailed;
  sf_close(f);
  return result;
}

std::once_flag gMpg123Once;
bool gMpg123Ready = false;

// mpg123 before API version 46 needs one global initialisation ahead of its other calls. call_once
// makes it happen once even when threads arrive together, and the result is kept for later
// callers.
bool InitMpg123() {
  std::call_once(gMpg123Once, [] {
#if MPG123_API_VERSION < 46
    gMpg123Ready = mpg123_init() == MPG123_OK;
#else
    gMpg123Ready = true;
#endif
  });
  return gMpg123Ready;
}

int DecodeMPEG(const uint8_t* format, const uint8_t* data, int64_t bytes, bool toFloat, TCodecBuffer& out,
               const TCodecStep& step) {
  if (!InitMpg123()) return kCodecCannotOpen;
  // The channel count is at byte 2 of the format and the rate at byte 4; CodecDecode has already
  // checked that 16 bytes are there.
  const int channels = U16(format + 2);
  const long rate = static_cast<long>(U32(format + 4));
  int error = 0;
  mpg123_handle* m = mpg123_new(nullptr, &error);
  if (!m) return kCodecCannotOpen;
  mpg123_param(m, MPG123_ADD_FLAGS, (channels == 1 ? MPG123_FORCE_MONO : MPG123_FORCE_STEREO) | MPG123_QUIET, 0);
  // Clears the accepted output formats, so that the single one set next fixes rate, channels and
  // sample type.
  mpg123_format_none(m);
  const int encoding = toFloat ? MPG123_ENC_FLOAT_32 : MPG123_ENC_SIGNED_16;
  if (mpg123_format(m, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, encoding) != MPG123_OK ||
      mpg123_open_feed(m) != MPG123_OK) {
    mpg123_delete(m);
    return kCodecCannotOpen;
  }
  constexpr int64_t kFeed = 1 << 16;
  std::vector<unsigned char> block(1 << 17);
  int result = kCodecOk;
  bool stop = false;
  // With 100000 bytes the passes feed 65536 and 34464, and a third feeds nothing and drains the
  // decoder.
  for (int64_t fed = 0; !stop;) {
    if (fed < bytes) {
      const int64_t n = std::min(kFeed, bytes - fed);
      if (mpg123_feed(m, data + fed, static_cast<size_t>(n)) != MPG123_OK) break;
      fed += n;
    } else {
      stop = true;  // everything fed: what the decoder still holds is read below, once
    }
    for (;;) {
      size_t done = 0;
      const int r = mpg123_read(m, block.data(), block.size(), &done);
      // Samples are stored before the status is looked at, because a read can return the last of
      // them together with "need more" or "done".
      if (done && !out.Append(block.data(), done)) {
        result = kCodecFailed;
        stop = true;
        break;
      }
      // A new-format notice just precedes the samples, so reading goes on. OK without bytes leaves
      // the loop, which could otherwise spin for ever.
      if (r == MPG123_NEW_FORMAT || (r == MPG123_OK && done)) continue;
      if (r != MPG123_NEED_MORE && r != MPG123_DONE && r != MPG123_OK) stop = true;  // a broken stream
      break;
    }
    if (step && !step(fed, static_cast<int64_t>(out.Size))) stop = true;
  }
  mpg123_delete(m);
  // No samples at all counts as failure, which covers empty input as well.
  if (result == kCodecOk && out.Size == 0) result = kCodecFailed;
  return result;
}

// The libsndfile subtype written for a WAV format tag; 0 for none.
struct TSubtype {
  int Subtype;
  uint16_t Tag;
};
// Both the list of offered formats and the lookup by tag in CodecEncode use this table, so a new
// row takes effect in both. Its order is the order of the offered list.
const TSubtype kWriteSubtypes[] = {
    {SF_FORMAT_IMA_ADPCM, 0x11}, {SF_FORMAT_MS_ADPCM, 0x02}, {SF_FORMAT_GSM610, 0x31},
    {SF_FORMAT_ULAW, 0x07},      {SF_FORMAT_ALAW, 0x06},     {SF_FORMAT_G721_32, 0x40},
};

// Writes frames as a WAV image of the subtype into memory; false when libsndfile refuses.
bool WriteImage(int subtype, int channels, int rate, const int16_t* frames, int64_t count, std::vector<uint8_t>& image,
                const TCodecStep& step) {
  // A count of 0 with null frames is allowed and gives a bare header, which the callers use to
  // learn the format bytes.
  TVirtualFile file;
  file.Writing = true;
  SF_INFO info{};
  info.format = SF_FORMAT_WAV | subtype;
  info.channels = channels;
  info.samplerate = rate;
  // Refuses combinations the subtype cannot hold, such as GSM 6.10 in stereo.
  if (!sf_format_check(&info)) return false;
  SNDFILE* f = sf_open_virtual(&gVirtualIO, SFM_WRITE, &info, &file);
  if (!f) return false;
  bool ok = true;
  for (int64_t at = 0; at < count && ok;) {
    const sf_count_t n = std::min<int64_t>(kBlockFrames, count - at);
    ok = sf_writef_short(f, frames + at * channels, n) == n;
    at += n;
    // Progress is counted in bytes of 16-bit input consumed, next to the size of the image so far.
    if (ok && step && !step(at * channels * 2, static_cast<int64_t>(file.Written.size()))) ok = false;
  }
  // The close comes first in the expression so that it runs even after a failure. It also writes
  // the last block and the final header, so the image may not be taken before it.
  ok = sf_close(f) == 0 && ok;
  image = std::move(file.Written);
  return ok;
}

}  // namespace

int CodecDecode(const uint8_t* format, size_t formatSize, const uint8_t* data, int64_t bytes, bool toFloat,
                TCodecBuffer& out, const TCodecStep& step) {
  // A WAV format has at least 16 bytes; the fixed offsets read later depend on this check.
  if (formatSize < 16) return kCodecCannotOpen;
  if (U16(format) == kCodecTagMPEGLayer3) return DecodeMPEG(format, data, bytes, toFloat, out, step);
  return DecodeWithSndfile(format, formatSize, data, bytes, toFloat, out, step);
}

std::vector<TCodecFormat> CodecEncodableFormats(int channels, int rate) {
  std::vector<TCodecFormat> list;
  for (const TSubtype& s : kWriteSubtypes) {
    std::vector<uint8_t> image;
    size_t offset = 0, size = 0;
    // Trying to write an empty file is the test: a subtype refused for this channel count and rate
    // is left out.
    if (!WriteImage(s.Subtype, channels, rate, nullptr, 0, image, nullptr) || !FindChunk(image, "fmt ", offset, size))
      continue;
    SF_FORMAT_INFO info{};
    // libsndfile looks up the name by the subtype placed in this field.
    info.format = s.Subtype;
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info));
    TCodecFormat f;
    f.Name = info.name ? info.name : "";
    // These are the exact bytes libsndfile wrote, so passing them back to CodecEncode with the
    // same library meets its byte-for-byte check.
    f.Format.assign(image.begin() + static_cast<long>(offset), image.begin() + static_cast<long>(offset + size));
    list.push_back(std::move(f));
  }
  return list;
}

int CodecEncode(const uint8_t* format, size_t formatSize, const int16_t* frames, int64_t count, TCodecBuffer& out,
                const TCodecStep& step) {
  if (formatSize < 16) return kCodecCannotOpen;
  const uint16_t tag = U16(format);
  const int channels = U16(format + 2);
  const int rate = static_cast<int>(U32(format + 4));
  const TSubtype* subtype = nullptr;
  for (const TSubtype& s : kWriteSubtypes)
    if (s.Tag == tag) subtype = &s;
  if (!subtype) return kCodecCannotOpen;
  // The data must be what the format says: the codec's own header has to match it.
  std::vector<uint8_t> probe;
  size_t offset = 0, size = 0;
  // The probe is made before any samples are encoded. A format that differs in size or in one
  // byte, for instance in its block size, is refused, since the data would not match it.
  if (!WriteImage(subtype->Subtype, channels, rate, nullptr, 0, probe, nullptr) ||
      !FindChunk(probe, "fmt ", offset, size) || size != formatSize ||
      std::memcmp(probe.data() + offset, format, size) != 0)
    return kCodecCannotOpen;
  std::vector<uint8_t> image;
  if (!WriteImage(subtype->Subtype, channels, rate, frames, count, image, step)) return kCodecFailed;
  // offset and size now refer to the data chunk of the full image; the header around it is
  // dropped.
  if (!FindChunk(image, "data", offset, size)) return kCodecFailed;
  // Appends, so what the buffer already holds stays in front.
  return out.Append(image.data() + offset, size) ? kCodecOk : kCodecFailed;
}

bool CodecHasMPEGDecoder() { return InitMpg123(); }

}  // namespace kw
