// Samples written to WAV files in a compressed format, the chooser of that format, and the
// loop hints a codec that keeps loop points exact is told.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/WAVSample.h"

namespace kw {

// The default and last chosen compressed format ("fmt " bytes); empty until the load-time
// set-up made it.
extern std::vector<uint8_t> LastCompressedFormat;
// The largest "fmt " chunk of a compressed format.
constexpr size_t kMaxCompressedFormatSize = 64;
// Makes the default compressed format (load-time set-up of the WAV files module).
void InitCompressedFormats();

// The format chooser titled title: lists the compressed formats a source of the given
// channels and rate can be written in (those of the last choice, else stereo at 44100 Hz,
// without a source). 0 when a format was chosen (it becomes `format` and the last choice),
// else not 0.
int ChooseCompressedFormat(const std::string& title, std::vector<uint8_t>& format, const TWaveFormatEx* source);

// The Ogg Vorbis codec tags, whose codec is told the loop hints.
bool IsVorbisCodecTag(uint16_t tag);

// A stretch of frames the codec keeps exact: lead-in frames before the protected point and
// lead-out frames after it.
struct TLoopHint {
  int32_t RecordSize = 24;
  int32_t Stream = 0;
  int32_t First = 0;
  int32_t Count = 0;
  int32_t LeadIn = 0;
  int32_t LeadOut = 0;
};
// The hints of the sample's loop and regions, merged until none overlap.
std::vector<TLoopHint> BuildLoopHints(const TWAVSample& sample);

class TCompressedWAVSample : public TWAVSample {
 public:
  TCompressedWAVSample() = default;
  ~TCompressedWAVSample() override;

  uint8_t* CompressedData = nullptr;  // std::malloc, owned; nullptr until compressed
  int64_t CompressedSize = 0;
  std::vector<uint8_t> CompressedFormat;  // "fmt " bytes; empty until chosen

  // The compressed format while compressed data exists, else the frames' own.
  const TWaveFormatEx* GetWaveFormat() override;
  // Compresses first when needed, then writes every compressed byte (the range is not used);
  // nothing without a format.
  void WriteData(TStream& stream, int32_t first, int32_t last) override;

  // Asks for the format ("Select compressed format"); with fromSource the list is that of
  // the sample's channels and rate. True when one was chosen.
  bool SelectFormat(bool fromSource);
  // Converts the frames to 16-bit and compresses them into the chosen format; the loop and
  // regions follow a format of another rate. False without a format or when the codec fails.
  bool Compress();
  void FreeCompressed();
};

}  // namespace kw
