// The undo history as the event-ID dispatch calls it. The undo history's own work fills it
// in; until then a knob tweak is only counted.
#pragma once

#include <cstdint>

namespace kw {

// Saves a "knob tweak" undo step for an event ID (merged with a tweak of the same ID less
// than 500 ms ago; GUI thread only). Returns 1 when a step was saved.
int32_t KnobTweakUndo(int32_t eventId);
// Knob tweaks asked for so far, and the last ID.
extern int32_t KnobTweakRequests;
extern int32_t LastKnobTweakID;

}  // namespace kw
