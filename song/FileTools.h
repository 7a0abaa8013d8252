// The event stream every saved file of the project format is made of: a one-byte event id
// whose range announces the payload (ids 0-63 one byte, 64-127 a 16-bit word, 128-191 a
// 32-bit word, all little-endian; 192-255 a length in 7-bit groups, low group first, bit 7
// set while more follow, then that many bytes), plus the same numbers on a byte cursor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Stream.h"

namespace kw {

// First ids of the payload classes.
constexpr int kEventWord = 64;   // 64-127: 16-bit payload
constexpr int kEventDWord = 128; // 128-191: 32-bit payload
constexpr int kEventData = 192;  // 192-255: length and bytes (texts among them)

class TEventsHandler {
 public:
  explicit TEventsHandler(TStream& stream) : Stream(stream) {}
  virtual ~TEventsHandler() = default;
  TEventsHandler(const TEventsHandler&) = delete;
  TEventsHandler& operator=(const TEventsHandler&) = delete;

  TStream& Stream;           // not owned
  bool UnicodeText = false;  // texts as UTF-16LE instead of ANSI
};

// Reads the rest of the stream into memory at creation and decodes events from there.
class TEventsHandler_Read : public TEventsHandler {
 public:
  explicit TEventsHandler_Read(TStream& stream);

  // Fewer than two unread bytes are left before End, or the stream turned out malformed.
  bool AtEnd() const { return Failed || Pos >= End - 1; }
  // Reading stops at end (held to the buffer): events reach no further.
  void StopAt(int64_t end) { End = std::clamp<int64_t>(end, 0, Size); }
  // True when the bytes from..end hold whole events only: every length and payload lies
  // within them, and no event is cut short at the end.
  bool CheckEvents(int64_t from, int64_t end) const;
  // Reads the next id and its payload's place. For ids below 192 Value is the payload
  // (zero-extended) and Pos stays at it; for ids from 192 on Pos moves past the length and
  // Value is the payload's position. The caller moves Pos past the payload (SkipPayload).
  // A payload or length that runs past End is not read: Next returns false, Failed is set
  // and AtEnd holds from then on.
  bool Next();
  void SkipPayload() { Pos += Len; }
  // The current payload as text, up to its first zero character (within the payload).
  std::string GetText() const;
  // The current payload's bytes (ids from 192 on: Len bytes at Value).
  const uint8_t* Payload() const { return Data.get() + Value; }

  const uint8_t* Buffer() const { return Data.get(); }

  int64_t Size = 0;     // bytes in the buffer
  int64_t End = 0;      // where reading stops: Size unless StopAt said otherwise
  int64_t Pos = 0;      // read position in the buffer
  int64_t DataEnd = 0;  // end of the data chunk, kept for the project reader
  uint8_t ID = 0;       // current event id
  int64_t Len = 0;      // current payload length (1, 2 or 4 below id 192)
  int64_t Value = 0;    // current value, or the payload's position from id 192 on
  bool Failed = false;  // a malformed event was met

 private:
  std::unique_ptr<uint8_t[]> Data;
};

class TEventsHandler_Write : public TEventsHandler {
 public:
  using TEventsHandler::TEventsHandler;

  void WriteVarLength(uint64_t length);
  // Nothing at all when data is null; otherwise the id, the length and the bytes (a present
  // buffer of length 0 gives the id and one length byte 0).
  void WriteData(uint8_t id, const void* data, uint64_t length);
  // The text and its terminating zero, as UTF-16LE with UnicodeText, else in ANSI.
  void WriteText(uint8_t id, const std::string& text);
  // A fixed-size event: the id and the low 1, 2 or 4 bytes of value by the id's range.
  // Ids from 192 on carry the four bytes as a data event.
  void WriteFixed(uint8_t id, uint32_t value);
};

// 7-bit-group numbers on a byte cursor. ReadVarInt reads up to five groups and never reads
// at or beyond end (a number cut short there ends with the groups read); WriteVarInt needs
// room for up to ten bytes. Both leave the cursor behind the last byte.
int32_t ReadVarInt(const uint8_t*& cursor, const uint8_t* end);
void WriteVarInt(uint8_t*& cursor, uint64_t value);

}  // namespace kw
