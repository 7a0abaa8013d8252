// The binding of the WavPack library "WavpackDLL.dll" (WavpackDLL.so over libwavpack): its
// entries bound by name, and a decoder and an encoder over the program's streams.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kw {

class TStream;

class EWavpackException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Open flags, mode bits and configuration flags of the library.
enum : int32_t {
  kWavpackOpenWrapper = 0x4,  // keep the wrapper (the RIFF header and trailer)
  kWavpackOpen2ChMax = 0x8,   // at most two channels
  kWavpackModeLossless = 0x2,
  kWavpackModeHybrid = 0x4,
  kWavpackModeFloat = 0x8,
  kWavpackConfigHybrid = 0x8,
  kWavpackConfigVeryHigh = 0x1000,
  kWavpackConfigBitrateKbps = 0x2000,
};

// The library's configuration record (the fields set here first; the rest stays zero).
struct TWavpackConfig {
  float Bitrate = 0, ShapingWeight = 0;
  int32_t BitsPerSample = 0, BytesPerSample = 0;
  int32_t QualityMode = 0, Flags = 0, ExtraMode = 0, NumChannels = 0, FloatNormExp = 0;
  int32_t BlockSamples = 0, ExtraFlags = 0, SampleRate = 0, ChannelMask = 0;
  uint8_t Reserved[64] = {};
};

// Loads the library once (true when loaded, now or before) and binds its entries.
bool LoadWavPackLibrary();
void UnloadWavPackLibrary();

class TWavpackDecoder {
 public:
  // Throws EWavpackException when the library is missing or cannot open the stream.
  TWavpackDecoder(TStream* stream, int32_t normOffset, int32_t openFlags, TStream* correction);
  ~TWavpackDecoder();
  TWavpackDecoder(const TWavpackDecoder&) = delete;
  TWavpackDecoder& operator=(const TWavpackDecoder&) = delete;

  int32_t GetMode();
  int32_t GetNumChannels();
  int32_t GetReducedChannels();
  uint32_t GetSampleRate();
  int32_t GetBitsPerSample();
  int32_t GetBytesPerSample();
  uint32_t GetNumSamples();  // 0xFFFFFFFF when unknown
  double GetAverageBitrate();
  // Frames unpacked into buffer: 32-bit values, every channel of the file interleaved.
  uint32_t UnpackSamples(int32_t* buffer, uint32_t frames);
  void GetWrapper(bool seekTrailing, const uint8_t*& data, uint32_t& size);
  void FreeWrapper();

  TStream* Stream;
  TStream* Correction;
  void* Context = nullptr;
};

class TWavpackEncoder {
 public:
  TWavpackEncoder(TStream* stream, TStream* correction);
  ~TWavpackEncoder();
  TWavpackEncoder(const TWavpackEncoder&) = delete;
  TWavpackEncoder& operator=(const TWavpackEncoder&) = delete;

  void SetBitrate(float value) { Config.Bitrate = value; }
  void SetBitsPerSample(int32_t value) { Config.BitsPerSample = value; }
  void SetBytesPerSample(int32_t value) { Config.BytesPerSample = value; }
  void SetChannelMask(int32_t value) { Config.ChannelMask = value; }
  void SetFlags(int32_t value) { Config.Flags = value; }
  void SetFloatNormExp(int32_t value) { Config.FloatNormExp = value; }
  void SetNumChannels(int32_t value) { Config.NumChannels = value; }
  void SetSampleRate(int32_t value) { Config.SampleRate = value; }

  bool Init(uint32_t totalFrames);
  bool PackSamples(int32_t* buffer, uint32_t frames);
  bool Flush();
  bool AddWrapper(const void* data, uint32_t size);

  TStream* Stream;
  TStream* Correction;
  void* Context = nullptr;
  TWavpackConfig Config;
};

}  // namespace kw
