/*
 * Walks a MIDI file from chunk to chunk and hands each piece to the handler. Parse resets the
 * state and calls Step until the data runs out or the state is finished; Step reads a chunk
 * heading, the header values or one track event, depending on the state. Read methods advance Pos
 * together with the stream, since Remaining, which guards them, is computed from Pos. One event
 * object, Current, is refilled at each step.
 */
#include "song/MidiParser.h"

#include <cstring>

namespace kw {

int32_t DataByteCount(uint8_t status) {
  if ((status >= 0x80 && status <= 0xBF) || (status >= 0xE0 && status <= 0xEF) || status == 0xF2) return 2;
  if ((status >= 0xC0 && status <= 0xDF) || status == 0xF3) return 1;
  return 0;
}

void TMidiParser::Seek(int64_t pos) {
  // Clamping to 0..Size keeps Remaining from going negative, whatever length the file claims.
  Pos = pos < 0 ? 0 : (pos > Size ? Size : pos);
  Stream->Seek(Pos, soBeginning);
}

void TMidiParser::Parse() {
  if (!Stream) return;
  RunningStatus = 0;
  Current = TMidiParserEvent();
  Current.Data.reserve(8);
  // Stays -1 when no header is met. The count of ended tracks then never matches it, and parsing
  // goes on to the end of the data.
  AnnouncedTracks = -1;
  EndedTracks = 0;
  State = mpsChunk;
  Size = Stream->Size();
  Seek(0);
  while (Remaining() >= 2 && State != mpsFinished) Step();
}

void TMidiParser::Step() {
  Current.Type = 0;
  Current.Data.clear();
  Current.DeltaTime = 0;
  Current.Status = 0;
  switch (State) {
    case mpsChunk: {
      if (Remaining() < 4) {
        // Too few bytes are left for a chunk name. Moving on by one lets the loop in Parse end;
        // without it the same step would repeat forever.
        Skip(1);
        break;
      }
      char id[4];
      Stream->Read(id, 4);
      Pos += 4;
      const uint32_t length = ReadDWord();
      if (std::memcmp(id, "MThd", 4) == 0 || std::memcmp(id, "MTrk", 4) == 0) {
        // The third letter tells the two names apart: 'h' in MThd, 'r' in MTrk.
        const bool header = id[2] == 'h';
        Current.Type = header ? mpeHeaderFound : mpeTrackFound;
        // The length is passed on as four big-endian bytes and does not bound the reading of a
        // track, which ends at its meta event 0x2F.
        for (int shift = 24; shift >= 0; shift -= 8) Current.Data.push_back(static_cast<uint8_t>(length >> shift));
        Report(Current);
        State = header ? mpsHeader : mpsTrack;
      } else {
        Skip(length);
      }
      break;
    }
    case mpsHeader: {
      uint16_t values[3];
      for (uint16_t& v : values) v = ReadWord();
      AnnouncedTracks = values[1];
      Current.Type = mpeHeader;
      for (uint16_t v : values) {
        Current.Data.push_back(static_cast<uint8_t>(v >> 8));
        Current.Data.push_back(static_cast<uint8_t>(v));
      }
      Report(Current);
      State = mpsChunk;
      break;
    }
    case mpsTrack: ReadTrackEvent(); break;
    default: State = mpsFinished;
  }
}

void TMidiParser::ReadTrackEvent() {
  // Each track event begins with its delta time, so this must be read before the status byte.
  Current.DeltaTime = static_cast<int32_t>(ReadVarLen());
  const uint8_t b = ReadByte();
  if (b == 0xF0 || b == 0xF7) {
    // A system-exclusive message, or an escape (a continuation packet or any bytes to send
    // as they stand): both carry a length and that many bytes.
    Current.Type = mpeSysEx;
    Current.Status = b;
    ReadData(ReadVarLen());
    // A system-exclusive event cancels running status, so a later channel message has to bring its
    // own status byte.
    RunningStatus = 0;
    Report(Current);
  } else if (b == 0xFF) {
    ReadMetaEvent();
  } else {
    ReadChannelEvent(b);
  }
}

void TMidiParser::ReadMetaEvent() {
  Current.Status = ReadByte();
  ReadData(ReadVarLen());
  if (Current.Status == 0x2F) {
    Current.Type = mpeTrackEnd;
    Report(Current);
    ++EndedTracks;
    // With 2 tracks announced, the first end returns to looking for chunks and the second finishes
    // the parse, leaving later bytes unread.
    State = EndedTracks == AnnouncedTracks ? mpsFinished : mpsChunk;
  } else {
    Current.Type = mpeMeta;
    Report(Current);
  }
}

void TMidiParser::ReadChannelEvent(uint8_t first) {
  Current.Type = mpeChannel;
  int32_t count;
  if (first >= 0x80) {
    RunningStatus = first;
    Current.Status = first;
    count = DataByteCount(first);
  } else {
    // A data byte: the running status applies and this is its first data byte.
    Current.Status = RunningStatus;
    Current.Data.push_back(first);
    // One data byte has been consumed already. After a note-on status 0x90, which takes two, one
    // is left to read.
    count = DataByteCount(RunningStatus) - 1;
  }
  while (count > 0 && Remaining() > 0) {
    const uint8_t b = ReadByte();
    if (b >= 0xF8) {
      // A separate event keeps the half-read message in Current intact. Its delta is 0, so the
      // message's delta is counted once, and it is reported ahead of that message.
      TMidiParserEvent realTime;
      realTime.Type = mpeRealTime;
      realTime.Status = b;
      Report(realTime);
      continue;
    }
    Current.Data.push_back(b);
    --count;
  }
  Report(Current);
}

void TMidiParser::StepBack() { Seek(Pos - 1); }

uint8_t TMidiParser::ReadByte() {
  if (Remaining() < 1) return 0;
  uint8_t b = 0;
  Stream->Read(&b, 1);
  ++Pos;
  return b;
}

uint16_t TMidiParser::ReadWord() {
  if (Remaining() < 2) return 0;
  uint8_t b[2];
  Stream->Read(b, 2);
  Pos += 2;
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t TMidiParser::Read24() {
  if (Remaining() < 3) return 0;
  uint8_t b[3];
  Stream->Read(b, 3);
  Pos += 3;
  return static_cast<uint32_t>(b[0]) << 16 | static_cast<uint32_t>(b[1]) << 8 | b[2];
}

uint32_t TMidiParser::ReadDWord() {
  if (Remaining() < 4) return 0;
  uint8_t b[4];
  Stream->Read(b, 4);
  Pos += 4;
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

uint32_t TMidiParser::ReadVarLen() {
  uint32_t value = 0;
  while (Remaining() > 0) {
    const uint8_t b = ReadByte();
    // Each byte adds seven bits: 0x81 0x48 gives 1 * 128 + 72 = 200.
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return value;
}

// The handler gets a reference, and Step clears Current before the next event, so it must copy
// what it wants to keep.
void TMidiParser::Report(const TMidiParserEvent& event) {
  if (Handler) Handler(HandlerOwner, *this, event);
}

void TMidiParser::ReadData(uint32_t count) {
  // Limiting the count first means a damaged length cannot make the buffer larger than the data
  // left in the stream.
  const int64_t n = count < Remaining() ? count : Remaining();
  Current.Data.resize(static_cast<size_t>(n));
  if (n > 0) Stream->Read(Current.Data.data(), n);
  Pos += n;
}

void TMidiParser::Skip(uint32_t count) { Seek(Pos + count); }

}  // namespace kw
