// The byte-level reader of Standard MIDI Files: a state machine that finds the chunks, reads
// the header and the delta-timed track events (running status included) and reports each to
// a handler. It never raises: truncated data reads as zeros, unknown chunks are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Stream.h"

namespace kw {

// What the parser reports.
enum : int32_t {
  mpeHeaderFound = 1,  // "MThd": the 4-byte chunk length in Data
  mpeHeader = 2,       // format, track count, division (three 16-bit values, big-endian)
  mpeTrackFound = 3,   // "MTrk": the 4-byte chunk length
  mpeTrackEnd = 4,     // meta 0x2F
  mpeSysEx = 5,        // the bytes after 0xF0 or 0xF7 (Status says which)
  mpeMeta = 6,         // Status is the meta type, Data its bytes
  mpeChannel = 7,      // Status and the data bytes
  mpeRealTime = 8,     // a real-time byte met inside a message's data, as Status
};

// Parser states.
enum : int32_t { mpsChunk = 1, mpsHeader = 2, mpsTrack = 3, mpsFinished = 5 };

struct TMidiParserEvent {
  int32_t Type = 0;
  std::vector<uint8_t> Data;  // starts with room for 8 bytes
  int32_t DeltaTime = 0;
  uint8_t Status = 0;  // the status byte, or the meta type
};

class TMidiParser;
using TMidiParserHandler = void (*)(void* owner, TMidiParser& parser, const TMidiParserEvent& event);

class TMidiParser {
 public:
  explicit TMidiParser(TStream* stream) : Stream(stream) {}
  virtual ~TMidiParser() = default;

  void SetHandler(TMidiParserHandler handler, void* owner) {
    Handler = handler;
    HandlerOwner = owner;
  }
  // Steps from the stream's start while at least 2 bytes remain and the parse is not finished.
  virtual void Parse();

  int32_t State = mpsChunk;
  int32_t AnnouncedTracks = -1;
  int32_t EndedTracks = 0;
  uint8_t RunningStatus = 0;

  // Virtual slots, in their order.
  virtual void Step();
  virtual void ReadTrackEvent();
  virtual void ReadMetaEvent();
  virtual void ReadChannelEvent(uint8_t first);
  virtual void StepBack();
  // Reads of n bytes give 0 and read nothing when fewer than n bytes remain.
  virtual uint8_t ReadByte();
  virtual uint16_t ReadWord();
  virtual uint32_t Read24();
  virtual uint32_t ReadDWord();
  // 7-bit groups, most significant first, while the high bit is set and bytes remain.
  virtual uint32_t ReadVarLen();
  virtual void Report(const TMidiParserEvent& event);

  // Bytes left from the current position.
  int64_t Remaining() const { return Size - Pos; }

 protected:
  TStream* Stream;
  TMidiParserHandler Handler = nullptr;
  void* HandlerOwner = nullptr;
  TMidiParserEvent Current;
  int64_t Pos = 0, Size = 0;

  void Seek(int64_t pos);
  // Reads up to count bytes (no more than remain) into Current.Data.
  void ReadData(uint32_t count);
  // Skips count bytes, at most to the end.
  void Skip(uint32_t count);
};

// Number of data bytes of a status: 2 for 0x80..0xBF, 0xE0..0xEF and 0xF2; 1 for
// 0xC0..0xDF and 0xF3; 0 for every other status.
int32_t DataByteCount(uint8_t status);

}  // namespace kw
