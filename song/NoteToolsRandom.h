// The piano roll's generating note tools: the randomizer, whose pattern part writes a random
// melody over a time range and whose levels part humanizes the note levels. Both parts draw
// from a generator the caller seeds, so the same seeds and settings always give the same notes.
// Like the other tools they work on the notes without a lock and save no undo step.
#pragma once

#include <cstdint>
#include <vector>

#include "song/NoteRecChannel.h"
#include "song/NoteTools.h"

namespace kw {

class Tmt19937;

// The stored seed range: a read seed is |value| mod this (in 64 bits, so no value overflows).
constexpr int64_t kToolSeedRange = 900000000;
uint32_t ToolSeedOf(int64_t stored);
// The generator's next output as a fraction 0 <= u < 1.
double NextUnit(Tmt19937& rng);

struct TRandomPattern {
  int32_t Root = 0;                             // 0..11
  const std::vector<int32_t>* Chord = nullptr;  // intervals of the scale; null: chromatic
  int32_t Octave = 4, Range = 3;
  int32_t Population = 100;         // percent of grid positions with a note
  int32_t Length = 48, Variation = 0;  // 48ths of the snap
  int32_t Stack = 1;                // notes per grid position
  bool Glue = true, Porta = false;
};
// The key of a scale step over the base key (held to 0..131).
int32_t RandomPatternKey(const TRandomPattern& s, int32_t step);
// Notes of id starting in [start, end) are replaced by a random melody on the snap's grid; the
// new notes are selected and take colour group colour. rng must be seeded already.
void RandomizePattern(TNoteRecChannel& notes, int32_t id, int32_t start, int32_t end, int32_t snap,
                      int32_t minLength, int32_t colour, const TRandomPattern& s, Tmt19937& rng);

struct TRandomLevels {
  int32_t Strength[kToolLevels] = {};  // -128..128; 256 is the lane's whole range
  bool Reset = false, Bipolar = true;
};
// Random offsets on the levels of the range's selected notes (all when none is selected); one
// draw per level and note, also for a level whose strength is 0.
void RandomizeLevels(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, const TRandomLevels& s,
                     Tmt19937& rng);

}  // namespace kw
