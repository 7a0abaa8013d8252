// The arpeggiator: held chords become arpeggios played from a pattern score. A pattern note's
// key says which chord note it plays (key mod 12, counted from the lowest) and in which octave
// (key div 12, 5 keeping the chord's); its length, flags and levels shape the piece. The chords
// are followed over time: whenever a note starts or ends the pattern goes on over the new set.
// Like the other tools it works on the notes without a lock and saves no undo step.
#pragma once

#include <cstdint>

#include "song/NoteRecChannel.h"
#include "song/NoteTools.h"

namespace kw {

// The pattern as loaded: a colour-12 note sets the period with its length and is taken out;
// starts and lengths scale by mul, a note shorter than the period also by gate (0..1); lengths
// stay at least minLength. Returns the period (at least 1).
int32_t ScaleArpPattern(TNoteRecChannel& pattern, double mul, double gate, int32_t minLength);

enum : int32_t { arpSyncTime = 0, arpSyncBlock = 1, arpSyncChord = 2 };
enum : int32_t { arpNormal = 0, arpFlip = 1, arpAlternate = 2 };

struct TArpSettings {
  int32_t Range = 1;  // octaves the passes climb through; 0 and 1 stay in the chord's octave
  int32_t Sync = arpSyncTime, PatternMode = arpNormal, RangeMode = arpNormal;
  int32_t Levels[kToolLevels] = {128, 128, 128, 128, 128, 128};
  bool Group = true;
  // Notes meeting end to start overlap by a tick (for a channel whose synthesizer glides
  // between overlapping notes).
  bool Overlap = false;
};

// The notes := the snapshot with every taken note of exactly id (the mask's selection state,
// a length above 0) replaced by the arpeggio over it. An empty pattern changes nothing (false).
bool ArpeggiateNotes(TNoteRecChannel& notes, const TNoteRecChannel& snapshot, int32_t id, uint8_t mask,
                     const TNoteRecChannel& pattern, int32_t period, const TArpSettings& s, int32_t nextGroup);

}  // namespace kw
