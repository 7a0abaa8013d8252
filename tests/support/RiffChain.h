// The riff generator's chain as one preview runs it, on notes of its own: the guard's song
// and the chain's benchmark share it. Header-only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "audio/mt19937.h"
#include "song/NoteRecChannel.h"
#include "song/NoteTools.h"
#include "song/NoteToolsArp.h"
#include "song/NoteToolsRandom.h"
#include "song/NoteToolsShape.h"
#include "song/SongClock.h"

namespace kw::test {

// The riff generator's chain of eight steps as one preview runs it: each step copies the
// notes made so far and makes its own from them (a chopper making the rhythm, a second one
// the beats, the arpeggiator, the flipper, humanized levels, the articulator, the quantizer
// and the limiter), on the notes of one note ID.
struct TRiffChain {
  TNoteRecChannel Snapshot, Work, Bars, Beats, Arp, Groove;
  TChopSettings Chop;
  TArpSettings ArpS;
  TRandomLevels Levels;
  TArticulateSettings Art;
  TQuantizeSettings Quantize;
  TKeyLimitSettings Limit;
  std::vector<int32_t> Major = {2, 2, 1, 2, 2, 2, 1};
  int32_t Id, Bar, Beat;
  TRiffChain(int32_t id, int32_t bar) : Id(id), Bar(bar), Beat(bar / 4) {
    const int32_t sixteenth = Beat / 4;
    Score(Bars, {{0, Bar, 60}});
    Score(Beats, {{0, Beat, 60}, {Beat, Beat, 60}, {2 * Beat, Beat, 60}, {3 * Beat, Beat, 60}});
    Score(Arp, {{0, sixteenth, 60}, {sixteenth, sixteenth, 61}, {2 * sixteenth, sixteenth, 62}});
    Score(Groove, {{0, sixteenth, 60}, {sixteenth, sixteenth, 60}, {2 * sixteenth, sixteenth, 60},
                   {3 * sixteenth, sixteenth, 60}});
    Levels.Strength[tlVelocity] = 40;
    Levels.Strength[tlPan] = 20;
    Art.Multiplier = 90;
    Limit.Chord = &Major;
  }
  // Notes of a score from (start, length, key) triples.
  void Score(TNoteRecChannel& c, const std::vector<std::array<int32_t, 3>>& notes) const {
    for (const auto& n : notes) c.AddNoteFields(n[0], Id, n[1], n[2], 120 | (64 << 16), DefaultNoteBytes);
  }
  // One step: the notes copied as the step's snapshot, restored from it and transformed.
  template <typename F>
  void Step(TNoteRecChannel& notes, F transform) {
    Snapshot.Assign(&notes);
    notes.Assign(&Snapshot);
    transform();
  }
  void Run(TNoteRecChannel& notes) {
    Step(notes, [&] { ChopToPattern(notes, Snapshot, Id, 0, Bars, Bar, Chop, 1); });
    Step(notes, [&] { ChopToPattern(notes, Snapshot, Id, 0, Beats, Bar, Chop, 1); });
    Step(notes, [&] { ArpeggiateNotes(notes, Snapshot, Id, 0, Arp, 3 * Beat / 4, ArpS, 1); });
    Step(notes, [&] {
      const TFlipBounds b = FlipBoundsOf(Snapshot, Id, Id, 0);
      FlipNotes(notes, Id, Id, 0, b, false, true, true);
    });
    Step(notes, [&] {
      Tmt19937 rng(12345);
      RandomizeLevels(notes, Id, Id, Levels, rng);
    });
    Step(notes, [&] { ArticulateNotes(notes, Snapshot, Work, Id, 0, Art, Beat, MinNoteLength); });
    Step(notes, [&] { QuantizeToGroove(notes, Id, Id, &Groove, Beat, Quantize, MinNoteLength); });
    Step(notes, [&] { LimitKeys(notes, Id, Id, 0, Limit); });
  }
};

}  // namespace kw::test
