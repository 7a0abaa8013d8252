// Selections over the notes of one channel (IDs idLow..idHigh of a container): random picks,
// odd steps, colour groups, muted notes, notes that may cancel each other, and the key the
// notes suggest. Each routine marks notes selected (flag byte bit 7) and leaves the others as
// they are unless it says it clears them first; none takes a lock (the caller holds the song's).
#pragma once

#include <cstdint>
#include <functional>

#include "song/NoteRecChannel.h"

namespace kw {

constexpr uint8_t kNoteSelectedBit = 0x80;

// Every note of the range deselected.
void ClearNoteSelection(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh);
// Selects count distinct notes of the range that were not selected, each picked uniformly
// among those left; random() gives 0 <= x < 1. Returns how many it selected.
int32_t SelectRandomNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t count,
                          const std::function<double()>& random);
// The range's note count.
int32_t CountNotesInRange(const TNoteRecChannel* notes, int32_t idLow, int32_t idHigh);
// Selects the notes whose position rounded to the nearest step is odd.
void SelectOddNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t ticksPerStep);
// Selects the notes of a colour group (0..15), or the muted ones (group -1).
void SelectNotesByColour(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t group);
// For each plain unmuted note, the first other plain unmuted note of its key that overlaps it
// in time (lengths below 1 count as 1) is selected. The container is in position order.
void SelectPossibleConflicts(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh);
// Every note of the range flips its selected state.
void InvertNoteSelection(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh);
// The key the counted notes suggest by correlation with the major and minor key profiles:
// 0..11 major on C..B, 12..23 minor, -1 with two or fewer counted notes. Counted are the
// selected notes of the range when any is selected, else all of them.
int32_t DetectKey(const TNoteRecChannel* notes, int32_t idLow, int32_t idHigh);

}  // namespace kw
