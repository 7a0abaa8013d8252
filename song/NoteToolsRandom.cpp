/*
 * Draws random notes and level offsets from a generator the caller passes in. RandomizePattern
 * first clears its time range, then walks the grid: a draw becomes a scale step, RandomPatternKey
 * turns the step into a key, and FindKeyOverlap tells whether that key is still free at that time.
 * RandomizeLevels changes existing notes in place. Both take their draws in a fixed order, so
 * adding, moving or skipping one changes the results that follow.
 */
#include "song/NoteToolsRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/mt19937.h"
#include "core/AllTools.h"
#include "song/NoteCommands.h"
#include "song/NoteToolsShape.h"

namespace kw {

uint32_t ToolSeedOf(int64_t stored) {
  // |INT64_MIN| does not fit: take the remainder first.
  return uint32_t(std::llabs(stored % kToolSeedRange));
}

double NextUnit(Tmt19937& rng) { return rng.Next() / 4294967296.0; }

namespace {

// Any note of the ID, selected or not, that recording does not hold.
bool OfChannel(const TNoteEvent* n, int32_t id) { return n->Id() == id && !IsHeldNote(n); }

// The chord lists the distances between neighbouring degrees, so n intervals give n + 1 degrees
// per octave.
int32_t DegreesPerOctave(const TRandomPattern& s) {
  return s.Chord && !s.Chord->empty() ? int32_t(s.Chord->size()) + 1 : 12;
}

// The first note of id and key (not held by recording) overlapping [from, to).
int FindKeyOverlap(const TNoteRecChannel& notes, int32_t id, int32_t key, int32_t from, int32_t to) {
  for (int i = 0; i < notes.Count; ++i) {
    const TNoteEvent* n = notes.Note(i);
    if (n->Key != key || !OfChannel(n, id)) continue;
    if (n->Pos < to && GetNoteEnd(n) > from) return i;
  }
  return -1;
}

}  // namespace

// Whole octaves come from step / n, the rest climbs the intervals. With Root 0, Octave 4 and
// intervals {4, 3}, step 4 gives 48 + 12 + 4 = 64.
int32_t RandomPatternKey(const TRandomPattern& s, int32_t step) {
  const int32_t base = s.Root + 12 * s.Octave;
  int32_t key = base + step;
  if (s.Chord && !s.Chord->empty()) {
    const int32_t n = DegreesPerOctave(s);
    key = base + 12 * (step / n);
    for (int32_t i = 0; i < step % n && i < int32_t(s.Chord->size()); ++i) key += (*s.Chord)[size_t(i)];
  }
  return std::clamp(key, 0, 131);
}

void RandomizePattern(TNoteRecChannel& notes, int32_t id, int32_t start, int32_t end, int32_t snap,
                      int32_t minLength, int32_t colour, const TRandomPattern& s, Tmt19937& rng) {
  // A snap of 0 would never move t on, and the loop below would not end.
  snap = std::max(snap, 1);
  minLength = std::max(minLength, 1);
  const int32_t total = DegreesPerOctave(s) * std::clamp(s.Range, 1, 11);
  const int32_t stack = std::max(s.Stack, 1);
  // The range's old notes go first, so no new note is glued to or cut by one of them.
  for (int i = notes.Count - 1; i >= 0; --i) {
    const TNoteEvent* n = notes.Note(i);
    if (OfChannel(n, id) && n->Pos >= start && n->Pos <= end - 1) notes.DeleteNote(i, false);
  }
  for (int32_t t = start, count = 0; t < end;) {
    const bool occurs = s.Population >= int32_t(NextUnit(rng) * 100);
    // The draw stands left of s.Porta so that it is made even with Porta off. Positions that get
    // no note make the same four draws, so neither setting shifts the random sequence.
    const bool porta = int32_t(NextUnit(rng) * 8) == 0 && s.Porta;
    int32_t step = int32_t(NextUnit(rng) * total);
    const double u = NextUnit(rng);
    int32_t len = RoundClampInt32(snap * (s.Variation * u + s.Length) / 48.0);
    // The cut at end comes last, so a note close to the end may be shorter than minLength.
    len = std::min(std::max(len, minLength), end - t);
    if (occurs) {
      const uint8_t flags = uint8_t((colour & 0x0F) | kNoteSelected | (porta ? 0x10 : 0));
      const uint32_t bytes16 = 120u | (64u << 16) | (uint32_t(flags) << 24);
      // A stack tries the steps above the drawn one, wrapping at total, until each has been tried
      // once; a single note takes its collision at once.
      int32_t retries = stack == 1 ? 0 : total - 1;
      for (;;) {
        step %= total;
        const int32_t key = RandomPatternKey(s, step);
        // Gluing also finds the note that ends where this one starts.
        const int found = FindKeyOverlap(notes, id, key, s.Glue ? t - 1 : t, t + len);
        if (found < 0) {
          notes.AddNoteFields(t, id, len, key, bytes16, DefaultNoteBytes);
          break;
        }
        TNoteEvent* f = notes.Note(found);
        if (s.Glue) {
          // The found note is lengthened when it ends within this grid step or no other key is
          // left to try; otherwise the next step is tried.
          if (retries == 0 || GetNoteEnd(f) < t + snap) {
            f->Length = std::max(f->Length, t + len - f->Pos);
            break;
          }
        } else if (retries == 0) {
          // The older note is cut to end where the new one starts, and dropped if too little of it
          // remains.
          if (f->Pos <= t) {
            f->Length = t - f->Pos;
            if (f->Length < minLength) notes.DeleteNote(found, false);
          }
          notes.AddNoteFields(t, id, len, key, bytes16, DefaultNoteBytes);
          break;
        }
        --retries;
        ++step;
      }
    }
    if (++count % stack == 0) t += snap;
  }
}

void RandomizeLevels(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, const TRandomLevels& s,
                     Tmt19937& rng) {
  uint8_t mask = 0;
  for (int i = 0; i < notes.Count && !mask; ++i)
    if (ToolTakesNote(notes.Note(i), idLow, idHigh, kNoteSelected)) mask = kNoteSelected;
  for (int i = 0; i < notes.Count; ++i) {
    TNoteEvent* n = notes.Note(i);
    if (!ToolTakesNote(n, idLow, idHigh, mask)) continue;
    for (int level = 0; level < kToolLevels; ++level) {
      const double u = NextUnit(rng);
      const int32_t strength = s.Strength[level];
      if (strength == 0) continue;
      const int32_t max = NoteLevelMax(level);
      const int32_t base = s.Reset ? NoteLevelDefault(level) : NoteLevel(*n, level);
      const double r = s.Bipolar ? 2 * u - 1 : u;
      // With strength 128, a maximum of 128 and u = 0.75, bipolar r is 0.5 and the offset is 0.5 *
      // 128 * 0.5 = 32.
      NoteLevel(*n, level) = uint8_t(std::clamp(base + RoundClampInt32(strength / 256.0 * max * r), 0, max));
    }
  }
}

}  // namespace kw
