/*
 * Changes and counts the selected bit of the notes in an ID range, and estimates the musical key
 * they are in. The selection functions edit flags in place and never move, add or remove a note,
 * so order and note pointers hold throughout. The ones that select add to the existing selection;
 * clear first to start afresh. SelectedCount of the container is not updated here.
 */
#include "song/NoteSelection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/AllTools.h"

namespace kw {

namespace {

bool InRange(const TNoteEvent* n, int32_t idLow, int32_t idHigh) { return IsBetween(n->Id(), idLow, idHigh); }

constexpr uint8_t kMutedBit = 0x20;

// Hands f a reference into the container's storage, so f must not add or remove notes. A null
// container is treated as empty.
template <typename F>
void ForRange(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, F&& f) {
  if (!notes) return;
  for (int i = 0; i < notes->Count; ++i)
    if (TNoteEvent* n = notes->Note(i); InRange(n, idLow, idHigh)) f(*n);
}

}  // namespace

void ClearNoteSelection(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh) {
  ForRange(notes, idLow, idHigh, [](TNoteEvent& n) { n.FlagsByte &= uint8_t(~kNoteSelectedBit); });
}

int32_t CountNotesInRange(const TNoteRecChannel* notes, int32_t idLow, int32_t idHigh) {
  int32_t count = 0;
  ForRange(const_cast<TNoteRecChannel*>(notes), idLow, idHigh, [&](TNoteEvent&) { ++count; });
  return count;
}

// Picks only among unselected notes and answers how many it selected, which is less than count
// when they run out.
int32_t SelectRandomNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t count,
                          const std::function<double()>& random) {
  std::vector<TNoteEvent*> left;
  ForRange(notes, idLow, idHigh, [&](TNoteEvent& n) {
    if (!(n.FlagsByte & kNoteSelectedBit)) left.push_back(&n);
  });
  int32_t made = 0;
  for (; made < count && !left.empty(); ++made) {
    // Maps a random value in 0..1 to an index: 0.6 with 4 notes left gives 2. The limits keep a
    // result of exactly 1, or a negative one, inside the list.
    const size_t pick = std::min(left.size() - 1, size_t(std::max(0.0, random()) * double(left.size())));
    left[pick]->FlagsByte |= kNoteSelectedBit;
    // Taking the note out of the list keeps it from being picked twice.
    left.erase(left.begin() + std::ptrdiff_t(pick));
  }
  return made;
}

void SelectOddNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t ticksPerStep) {
  const int64_t step = std::max(ticksPerStep, 1);
  ForRange(notes, idLow, idHigh, [&](TNoteEvent& n) {
    // Floor division, so that notes before zero alternate as the rest do.
    const int64_t q = int64_t(n.Pos) + step / 2;
    const int64_t index = q >= 0 ? q / step : -((-q + step - 1) / step);
    if (index & 1) n.FlagsByte |= kNoteSelectedBit;
  });
}

void SelectNotesByColour(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t group) {
  ForRange(notes, idLow, idHigh, [&](TNoteEvent& n) {
    // A negative group means the muted notes; otherwise only its low four bits count, so 17
    // selects colour 1.
    if (group < 0 ? (n.FlagsByte & kMutedBit) != 0 : (n.FlagsByte & 0x0F) == (group & 0x0F))
      n.FlagsByte |= kNoteSelectedBit;
  });
}

void SelectPossibleConflicts(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh) {
  if (!notes) return;
  const auto plain = [&](const TNoteEvent* n) {
    return InRange(n, idLow, idHigh) && n->Flags == 0x4000 && !(n->FlagsByte & kMutedBit);
  };
  const auto end = [](const TNoteEvent* n) { return int64_t(n->Pos) + std::max(n->Length, 1); };
  for (int a = 0; a < notes->Count; ++a) {
    const TNoteEvent* na = notes->Note(a);
    if (!plain(na)) continue;
    for (int b = 0; b < notes->Count; ++b) {
      TNoteEvent* nb = notes->Note(b);
      // Notes are sorted by start, so no later one can overlap na.
      if (nb->Pos > end(na)) break;
      if (b == a || !plain(nb) || nb->Key != na->Key) continue;
      if (nb->Pos < end(na) && na->Pos < end(nb)) {
        nb->FlagsByte |= kNoteSelectedBit;
        // One hit per note is enough for a pair that overlaps only each other, because each takes
        // its turn as na and selects its partner.
        break;
      }
    }
  }
}

void InvertNoteSelection(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh) {
  ForRange(notes, idLow, idHigh, [](TNoteEvent& n) { n.FlagsByte ^= kNoteSelectedBit; });
}

// Answers 0..11 for the major keys and 12..23 for the minor ones, by tonic, or -1 with fewer than
// three notes to judge. Uses the selected notes of the range, or all of them when none is
// selected.
int32_t DetectKey(const TNoteRecChannel* notes, int32_t idLow, int32_t idHigh) {
  if (!notes || notes->Count == 0) return -1;
  bool anySelected = false;
  ForRange(const_cast<TNoteRecChannel*>(notes), idLow, idHigh,
           [&](TNoteEvent& n) { anySelected = anySelected || (n.FlagsByte & kNoteSelectedBit); });
  std::array<double, 12> w{};
  int32_t counted = 0;
  ForRange(const_cast<TNoteRecChannel*>(notes), idLow, idHigh, [&](TNoteEvent& n) {
    if (anySelected && !(n.FlagsByte & kNoteSelectedBit)) return;
    // Adding 12 before the second remainder keeps negative keys in 0..11: key -1 lands on 11. Each
    // note weighs the same, whatever its length.
    w[size_t(((n.Key % 12) + 12) % 12)] += 0.25;
    ++counted;
  });
  if (counted <= 2) return -1;
  // The probe-tone ratings of the major and minor keys, tonic first.
  static constexpr std::array<double, 12> kMajor = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                    2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
  static constexpr std::array<double, 12> kMinor = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                    2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
  double wMean = 0;
  for (double v : w) wMean += v;
  wMean /= 12;
  // Correlation of the note weights with a key profile, from -1 to 1. Subtracting the means makes
  // the number of notes irrelevant, so only their distribution counts.
  const auto score = [&](const std::array<double, 12>& profile, int32_t tonic) {
    double pMean = 0;
    for (double v : profile) pMean += v;
    pMean /= 12;
    double num = 0, sw = 0, sp = 0;
    for (int32_t j = 0; j < 12; ++j) {
      // Rotates the weights so that the tonic meets the profile's first entry.
      const double a = w[size_t((tonic + j) % 12)] - wMean, b = profile[size_t(j)] - pMean;
      num += a * b;
      sw += a * a;
      sp += b * b;
    }
    const double den = std::sqrt(sw * sp);
    // Twelve equal weights have no spread, and dividing would give no number; every key then
    // scores 0.
    return den == 0 ? 0.0 : num / den;
  };
  int32_t best = 0;
  double bestScore = -2;
  for (int32_t k = 0; k < 24; ++k) {
    const double s = score(k < 12 ? kMajor : kMinor, k % 12);
    // Strictly greater, so on a tie the lower number wins and major comes before minor.
    if (s > bestScore) {
      bestScore = s;
      best = k;
    }
  }
  return best;
}

}  // namespace kw
