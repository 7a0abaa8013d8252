// MP3 files: MPEG audio frame headers, the search for the first real frame, decoding into a
// sample with the title, comment and tempo of the ID3 tags, and writing a sample as MP3
// through the encoder library with an ID3 version 2.3 tag in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/WaveFormat.h"

namespace kw {

class TID3v2;
class TStream;
class TWAVSample;

// Results of LoadMP3File and SaveMP3File.
enum : int {
  kMP3Ok = 0,
  kMP3NoFrame = 1,
  kMP3ConversionFailed = 3,  // also: more than two channels to save
  kMP3EncoderMissing = 5,    // the encoder library is missing or refuses the settings
};

struct TMP3FrameHeader {
  uint8_t Version = 0;  // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
  uint8_t Layer = 0;    // 1..3
  bool CRC = false;
  int32_t Bitrate = 0;     // kbit/s
  int32_t SampleRate = 0;  // Hz
  uint8_t ChannelMode = 0;  // 3 single channel
  uint8_t ModeExtension = 0, Copyright = 0, Original = 0, Emphasis = 0;
  bool Padding = false;
  uint16_t FrameLength = 0;
  bool Valid = false;
};

// What the fallback reader takes from the first frame it trusts.
struct TMPEGData {
  uint16_t Duration = 0;  // whole seconds
  int32_t FileSize = 0;
  uint8_t Version = 0;  // 0 invalid
  uint8_t Layer = 0;    // 0 invalid
  int32_t SampleRate = 0;
  int32_t Bitrate = 0;
  uint8_t ChannelMode = 0;
  uint8_t Padding = 0;
  uint16_t FrameLength = 0;
};

#pragma pack(push, 1)
// The wave format that hands MPEG Layer-3 data to the decoder.
struct TMPEGLayer3WaveFormat {
  TWaveFormatEx Format;
  uint16_t Id;  // 1 MPEG
  uint32_t Flags;
  uint16_t BlockSize;
  uint16_t FramesPerBlock;
  uint16_t CodecDelay;
  uint8_t Spare[10];  // readers may look at 40 bytes of a format
};
#pragma pack(pop)
static_assert(sizeof(TMPEGLayer3WaveFormat) == 40);

// Decodes the 4-byte header at buffer[position].
void ParseMP3FrameHeader(const uint8_t* buffer, size_t position, TMP3FrameHeader& header);
// Frame bytes by version, layer, bitrate (kbit/s), padding and rate; -2 for a rate of 0.
int32_t GetMP3FrameLength(int version, int layer, int32_t bitrate, int padding, int32_t rate);
// Scans from the stream's position for a frame followed by two more at their distances.
bool FindMP3Format(TStream& stream, TMPEGLayer3WaveFormat& format);
// The fallback: the first header whose frame fits the stream. 0 found, -1 none.
int ReadMPEGData(TMPEGData& data, TStream& stream);
bool GetMP3FormatFromHeader(TStream& stream, TMPEGLayer3WaveFormat& format);
// True when an MPEG Layer-3 decoder is there (found once).
bool FindMP3Codec(bool searchAgain, bool includeLocal);

// Clears the sample and decodes the file into 16-bit frames. A file that cannot be opened
// throws EStreamError.
int LoadMP3File(const std::string& fileName, TWAVSample& sample);
// Writes the sample (bitrate and maximum in kbit/s; a maximum other than the bitrate makes it
// VBR) with the tag, or one made from the sample's texts and tempo. Write errors throw.
int SaveMP3File(TWAVSample& sample, const std::string& fileName, int32_t bitrate, int32_t maxBitrate,
                TID3v2* tag);

}  // namespace kw
