// The byte-level writer of Standard MIDI Files: header, then tracks of delta-timed events.
// Calls in the wrong order raise EMidiWriterWrongState; its states run new -> header
// written -> (inside a track -> track ended)*.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "core/Stream.h"
#include "song/MidiEvents.h"

namespace kw {

class EMidiWriterException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EMidiWriterWrongState : public EMidiWriterException {
 public:
  EMidiWriterWrongState() : EMidiWriterException("The writer has the wrong state for this operation") {}
};
class EMidiWriterUnknownEvent : public EMidiWriterException {
 public:
  EMidiWriterUnknownEvent() : EMidiWriterException("An attempt to write an invalid event has been made") {}
};

// Writer states.
enum : int32_t { mwsNew = 0, mwsTrackEnded = 1, mwsHeader = 2, mwsInTrack = 3 };

class TMidiWriter {
 public:
  explicit TMidiWriter(TStream* stream) : Stream(stream) {}

  void WriteHeader(uint16_t format, uint16_t tracks, uint16_t division);
  void BeginTrack();
  // The delta max(time - current time, 0) first, then the event; no running status.
  void WriteEvent(const TMidiEvent& event);
  void EndTrack();
  // 7-bit groups, most significant first, the high bit on all but the last.
  void WriteVarLen(uint32_t value);

  int32_t State = mwsNew;
  int32_t Format = -1;
  uint16_t TrackCount = 0;

 private:
  void Put(const void* data, int64_t count) { Stream->WriteBuffer(data, count); }
  void PutByte(uint8_t b) { Put(&b, 1); }
  void PutBE(uint32_t value, int bytes);
  void PutStream(const TMemoryStream& data);

  TStream* Stream;
  int64_t LengthPos = 0;  // the current track's length field
  int64_t DataStart = 0;
  int32_t CurrentTime = 0;
};

}  // namespace kw
