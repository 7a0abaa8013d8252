/*
 * Implements the delay as a ring of whole frames: Process swaps each incoming frame with the
 * oldest stored one and saves its position for the next call. SetLength must come first, as a line
 * of length 0 passes audio through unchanged.
 */
#include "audio/DSP_Delay.h"

#include <cstring>
#include <new>

namespace kw {

TBaseDelayLine::~TBaseDelayLine() { delete[] Buffer; }

void TBaseDelayLine::SetLength(int32_t frames) {
  const int64_t bytes = frames > 0 ? int64_t(frames) * FrameSize : 0;
  // The product is formed in 64 bits and checked before the old buffer is freed, so this exception
  // leaves the line as it was.
  if (bytes > INT32_MAX) throw std::bad_alloc();
  delete[] Buffer;
  Buffer = nullptr;
  Size = static_cast<int32_t>(bytes);
  if (Size > 0) Buffer = new uint8_t[Size]();
  Position = Buffer;
  BufferEnd = Buffer + Size;
}

void TBaseDelayLine::Clear() {
  if (Size > 0) std::memset(Buffer, 0, Size);
}

void TBaseDelayLine::Process(void* buffer, int32_t count) {
  if (Size == 0 || count <= 0) return;
  uint8_t* frame = static_cast<uint8_t*>(buffer);
  uint8_t* pos = Position;
  const int32_t fs = FrameSize;
  if (fs == 8) {
    for (int32_t i = 0; i < count; ++i, frame += 8) {
      uint64_t a, b;
      std::memcpy(&a, frame, 8);
      std::memcpy(&b, pos, 8);
      // With a 3-frame line, inputs 1 2 3 4 5 come out as 0 0 0 1 2.
      std::memcpy(frame, &b, 8);
      std::memcpy(pos, &a, 8);
      pos += 8;
      if (pos >= BufferEnd) pos = Buffer;
    }
  } else {
    uint8_t tmp[64];
    for (int32_t i = 0; i < count; ++i, frame += fs) {
      // Larger frames are swapped in pieces of up to 64 bytes: 100 bytes go as 64 and 36.
      for (int32_t done = 0; done < fs; done += int32_t(sizeof tmp)) {
        const int32_t n = fs - done < int32_t(sizeof tmp) ? fs - done : int32_t(sizeof tmp);
        std::memcpy(tmp, frame + done, n);
        std::memcpy(frame + done, pos + done, n);
        std::memcpy(pos + done, tmp, n);
      }
      pos += fs;
      if (pos >= BufferEnd) pos = Buffer;
    }
  }
  Position = pos;
}

}  // namespace kw
