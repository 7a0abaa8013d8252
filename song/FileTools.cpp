/*
 * Reads and writes a stream of tagged events: an ID byte, then either a value of 1, 2 or 4 bytes,
 * its size set by the ID's range, or a variable-length byte count and that many bytes. The reader
 * copies the rest of the stream into memory once, and both CheckEvents and Next parse that copy
 * through ParseEvent, which bounds every length by the end given. The writer sends its events
 * straight to the stream, with numbers low byte first.
 */
#include "song/FileTools.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace kw {

namespace {

constexpr int64_t kPiece = 0x40000000;  // streams move at most 1 GiB per call
constexpr int kMaxLengthGroups = 5;     // 32 significant bits

// Meaningful only for IDs below kEventData; those from there on carry their own length.
int64_t FixedLength(uint8_t id) { return id < kEventWord ? 1 : id < kEventDWord ? 2 : 4; }

}  // namespace

TEventsHandler_Read::TEventsHandler_Read(TStream& stream) : TEventsHandler(stream) {
  // Counts from the stream's current position, so anything the caller has already read is left
  // out.
  const int64_t rest = stream.Size() - stream.Position();
  if (rest <= 0) return;
  Data.reset(new uint8_t[static_cast<size_t>(rest)]);
  for (int64_t done = 0; done < rest;) {
    const int64_t n = std::min(rest - done, kPiece);
    stream.ReadBuffer(Data.get() + done, n);
    done += n;
  }
  Size = End = rest;
}

namespace {

// The event at pos (below end): its payload's position and length; false when the event is
// cut short or its length runs past end.
bool ParseEvent(const uint8_t* data, int64_t& pos, int64_t end, int64_t& payload, int64_t& length) {
  const uint8_t id = data[pos++];
  if (id < kEventData) {
    length = FixedLength(id);
    payload = pos;
    // Comparing with the bytes left, instead of adding length to pos, cannot overflow.
    return length <= end - pos;
  }
  uint64_t n = 0;
  for (int groups = 0;; ++groups) {
    if (pos >= end || groups == kMaxLengthGroups) return false;
    const uint8_t b = data[pos++];
    // Groups come lowest first, 7 bits each: AC 02 gives 0x2C + (2 << 7) = 300.
    n |= uint64_t(b & 0x7F) << (7 * groups);
    if (!(b & 0x80)) break;
  }
  if (n > static_cast<uint64_t>(end - pos)) return false;
  payload = pos;
  length = static_cast<int64_t>(n);
  return true;
}

}  // namespace

bool TEventsHandler_Read::CheckEvents(int64_t from, int64_t end) const {
  // An empty range inside the data counts as valid.
  if (from < 0 || end > Size || from > end) return false;
  int64_t pos = from, payload, length;
  while (pos < end) {
    if (!ParseEvent(Data.get(), pos, end, payload, length)) return false;
    pos = payload + length;
  }
  return true;
}

bool TEventsHandler_Read::Next() {
  // Running out of data sets Failed just as a damaged event does, and every later call then
  // returns false.
  if (Failed || Pos < 0 || Pos >= End) {
    Failed = true;
    return false;
  }
  const uint8_t id = Data[Pos];
  int64_t payload, length;
  if (!ParseEvent(Data.get(), Pos, End, payload, length)) {
    Failed = true;
    return false;
  }
  ID = id;
  Len = length;
  if (id < kEventData) {
    uint32_t v = 0;
    // Goes from the last byte to the first because values are stored low byte first: 34 12 becomes
    // 0x1234.
    for (int64_t i = Len - 1; i >= 0; --i) v = (v << 8) | Data[payload + i];
    Value = v;
    Pos = payload;
  } else {
    Value = payload;
    Pos = payload;
  }
  return true;
}

std::string TEventsHandler_Read::GetText() const {
  if (ID < kEventData || Failed) return std::string();
  const uint8_t* p = Payload();
  if (UnicodeText) return Utf16LEBytesToUtf8(p, static_cast<size_t>(Len));
  // Text ends at the first zero byte or, without one, at the end of the payload.
  const size_t n = static_cast<size_t>(std::find(p, p + Len, 0) - p);
  return AnsiToUtf8(reinterpret_cast<const char*>(p), n);
}

void TEventsHandler_Write::WriteVarLength(uint64_t length) {
  // 64 bits in groups of 7 need at most 10 bytes.
  uint8_t bytes[10];
  uint8_t* cursor = bytes;
  WriteVarInt(cursor, length);
  Stream.WriteBuffer(bytes, cursor - bytes);
}

void TEventsHandler_Write::WriteData(uint8_t id, const void* data, uint64_t length) {
  // Null data writes nothing, not even the ID, while a length of 0 with valid data writes an empty
  // event.
  if (!data) return;
  Stream.WriteBuffer(&id, 1);
  WriteVarLength(length);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (uint64_t done = 0; done < length;) {
    const int64_t n = static_cast<int64_t>(std::min<uint64_t>(length - done, kPiece));
    Stream.WriteBuffer(p + done, n);
    done += static_cast<uint64_t>(n);
  }
}

void TEventsHandler_Write::WriteText(uint8_t id, const std::string& text) {
  if (UnicodeText) {
    const std::u16string units = Utf8ToUtf16(text);
    std::string bytes;
    bytes.reserve(2 * (units.size() + 1));
    for (char16_t u : units) {
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>(u >> 8);
    }
    // The terminator counts in the length: "A" is stored as 41 00 00 00, 4 bytes.
    bytes.append(2, '\0');
    WriteData(id, bytes.data(), bytes.size());
  } else {
    std::string bytes = Utf8ToAnsi(text);
    bytes += '\0';
    WriteData(id, bytes.data(), bytes.size());
  }
}

void TEventsHandler_Write::WriteFixed(uint8_t id, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  // IDs in this range need a length before the bytes, or a reader would take the value itself for
  // one.
  if (id >= kEventData) {
    WriteData(id, bytes, 4);
    return;
  }
  Stream.WriteBuffer(&id, 1);
  Stream.WriteBuffer(bytes, FixedLength(id));
}

int32_t ReadVarInt(const uint8_t*& cursor, const uint8_t* end) {
  uint32_t value = 0;
  int shift = 0;
  while (cursor < end) {
    const uint8_t b = *cursor++;
    // Bits past 32 are dropped, since a wider shift is undefined, but the loop still consumes the
    // number's remaining bytes so that the cursor ends behind it.
    if (shift < 32) value |= uint32_t(b & 0x7F) << shift;
    shift += 7;
    if (!(b & 0x80)) break;
  }
  return static_cast<int32_t>(value);
}

void WriteVarInt(uint8_t*& cursor, uint64_t value) {
  // The test comes last, so 0 still writes one byte. 300 writes AC, then 02.
  do {
    uint8_t b = value & 0x7F;
    value >>= 7;
    if (value) b |= 0x80;
    *cursor++ = b;
  } while (value);
}

}  // namespace kw
