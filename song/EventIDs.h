// The event-ID dispatch: the one routine through which every automatable value is applied,
// read back, converted from the normalised range and shown.
#pragma once

#include <cstdint>

namespace kw {

constexpr int32_t kNoEvent = 0x7FFFFFFF;  // no event; also the answer for a missing target

// Mode bits.
enum : uint32_t {
  REC_Apply = 0x0001,
  REC_Get = 0x0002,
  REC_ShowHint = 0x0004,
  REC_UpdateControl = 0x0010,
  REC_FromMIDI = 0x0020,  // the value is normalised 0..65536
  REC_UserChange = 0x0040,
  REC_MarkModified = 0x0080,
  REC_Hold = 0x0100,
  REC_RecordStart = 0x0200,
};

// Applies or reads the value of an event ID. Returns the value read back, or kNoEvent when
// the ID's target does not exist.
int32_t ProcessEventValue(int32_t eventID, int32_t value, uint32_t flags);

}  // namespace kw
