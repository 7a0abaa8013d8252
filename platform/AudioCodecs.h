// The codecs behind compressed WAV data and MPEG audio: IMA and Microsoft ADPCM, GSM 6.10,
// mu-law, A-law and the other encodings libsndfile reads and writes inside WAV files, and MPEG
// audio decoded by libmpg123. Formats are given as the bytes of a WAV "fmt " chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kw {

// A growing block of std::malloc memory that the caller takes over.
struct TCodecBuffer {
  uint8_t* Data = nullptr;
  size_t Size = 0;
  size_t Capacity = 0;
  TCodecBuffer() = default;
  TCodecBuffer(const TCodecBuffer&) = delete;
  TCodecBuffer& operator=(const TCodecBuffer&) = delete;
  ~TCodecBuffer();
  bool Append(const void* bytes, size_t count);
  // Hands the block over (the caller frees it with std::free).
  uint8_t* Release();
};

// Told after each block: input bytes consumed and output bytes made so far; false stops.
using TCodecStep = std::function<bool(int64_t consumed, int64_t produced)>;

// Results.
enum : int {
  kCodecOk = 0,
  kCodecCannotOpen = 1,  // no codec takes the format
  kCodecFailed = 4,      // the codec failed on the data
};

// The MPEG audio format tag; data of this tag is decoded by libmpg123, every other tag that is
// not linear PCM by libsndfile.
constexpr uint16_t kCodecTagMPEGLayer3 = 0x55;

// Decodes data in the format into interleaved values of the format's own channel count and
// rate: 16-bit integers, or 32-bit floats with toFloat.
int CodecDecode(const uint8_t* format, size_t formatSize, const uint8_t* data, int64_t bytes, bool toFloat,
                TCodecBuffer& out, const TCodecStep& step);

// A format the codecs write into WAV files: its name and its "fmt " chunk as written.
struct TCodecFormat {
  std::string Name;
  std::vector<uint8_t> Format;
};
// The compressed formats of that channel count and rate that can be written.
std::vector<TCodecFormat> CodecEncodableFormats(int channels, int rate);
// Encodes interleaved 16-bit frames into one of those formats; out gets the "data" bytes.
int CodecEncode(const uint8_t* format, size_t formatSize, const int16_t* frames, int64_t count,
                TCodecBuffer& out, const TCodecStep& step);
// True when the MPEG audio decoder can be used.
bool CodecHasMPEGDecoder();

}  // namespace kw
