// Delay lines that delay a stream in place by a whole number of frames (the mixer's per-track
// delay compensation).
#pragma once

#include <cstdint>

namespace kw {

class TBaseDelayLine {
 public:
  TBaseDelayLine() = default;
  virtual ~TBaseDelayLine();
  TBaseDelayLine(const TBaseDelayLine&) = delete;
  TBaseDelayLine& operator=(const TBaseDelayLine&) = delete;

  // Reallocates the line for `frames` frames (0 for a negative count), cleared, position at
  // the start. Not for the audio thread: it allocates.
  void SetLength(int32_t frames);
  int32_t GetLength() const { return FrameSize ? Size / FrameSize : 0; }
  // Zeroes the line.
  virtual void Clear();
  // Exchanges each frame of `buffer` with the line's frame at the current position, so the
  // buffer comes out delayed by the line's length and the line keeps the latest input.
  void Process(void* buffer, int32_t count);

 protected:
  explicit TBaseDelayLine(int32_t frameSize) : FrameSize(frameSize) {}

  uint8_t* Buffer = nullptr;
  uint8_t* Position = nullptr;  // current frame of the line
  uint8_t* BufferEnd = nullptr;
  int32_t Size = 0;              // bytes
  int32_t FrameSize = 0;         // bytes per frame
};

// Stereo frames of two 32-bit floats.
class TBasicDelay_32FS : public TBaseDelayLine {
 public:
  TBasicDelay_32FS() : TBaseDelayLine(8) {}
};

}  // namespace kw
