#include "song/NoteToolsArp.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

#include "core/AllTools.h"
#include "song/NoteCommands.h"

namespace kw {

int32_t ScaleArpPattern(TNoteRecChannel& pattern, double mul, double gate, int32_t minLength) {
  int64_t period = pattern.Count > 0 ? pattern.GetLength() : 0;
  for (int i = 0; i < pattern.Count; ++i) {
    TNoteEvent* p = pattern.Note(i);
    if ((p->FlagsByte & 0x0F) == 12) {
      // The length marker: the period as drawn, whatever the notes' ends.
      period = p->Length;
      p->SetId(-1);
      continue;
    }
    p->Pos = RoundClampInt32(p->Pos * mul);
    const double length = p->Length * mul * (p->Length < period ? gate : 1.0);
    p->Length = std::max(minLength, RoundClampInt32(length));
  }
  pattern.DeleteMarked();
  pattern.SortByPos();
  return std::max(1, RoundClampInt32(double(period) * mul));
}

namespace {

constexpr uint8_t kTieMark = 1;  // in the spare byte, only while the arpeggio is made
constexpr int32_t kNone = INT32_MAX;

struct TArpWalk {
  TNoteRecChannel& Out;
  const TNoteRecChannel& Pattern;
  int32_t Period;
  const TArpSettings& S;
  std::vector<TNoteEvent> Chord;  // the sounding notes by ascending key
  int32_t T = kNone, A = kNone, O = 0;
  // Per key, the indices in Out of its tied notes that may still reach a piece (in the order
  // they were added).
  std::array<std::vector<int>, 132> Tied;

  TArpWalk(TNoteRecChannel& out, const TNoteRecChannel& pattern, int32_t period, const TArpSettings& s)
      : Out(out), Pattern(pattern), Period(period), S(s) {}

  // The first tied note of the piece's ID word and key that reaches its start with the same
  // four levels; -1 when none.
  int TiedNoteFor(const TNoteEvent& n, int32_t start) {
    std::vector<int>& tied = Tied[size_t(n.Key)];
    // Pieces never start before T: a tied note ended by then can take none of them.
    std::erase_if(tied, [&](int i) { return int64_t(Out.Note(i)->Pos) + Out.Note(i)->Length < T; });
    for (int i : tied) {
      const TNoteEvent* t = Out.Note(i);
      if (t->Id() == n.Id() && t->Pos <= start && int64_t(t->Pos) + t->Length >= start && t->Pan == n.Pan &&
          t->Velocity == n.Velocity && t->ModX == n.ModX && t->ModY == n.ModY)
        return i;
    }
    return -1;
  }

  void DropEnded() {
    std::erase_if(Chord, [&](const TNoteEvent& n) { return int64_t(n.Pos) + n.Length <= T; });
  }

  void Insert(const TNoteEvent& n) {
    auto at = std::lower_bound(Chord.begin(), Chord.end(), n.Key,
                               [](const TNoteEvent& c, int16_t key) { return c.Key < key; });
    Chord.insert(at, n);
  }

  void AddPiece(const TNoteEvent& p, int32_t start, int32_t len, bool tied, int32_t k) {
    int32_t index = (p.Key % 12) % int32_t(Chord.size());
    if (S.PatternMode == arpFlip || (S.PatternMode == arpAlternate && k % 2 == 1))
      index = int32_t(Chord.size()) - 1 - index;
    const TNoteEvent& c = Chord[size_t(index)];
    int32_t oct = p.Key / 12 - 5;
    if (S.Range > 1 && (p.FlagsByte & 0x0F) != 8) {
      int32_t r = k % S.Range;
      if (S.RangeMode == arpFlip || (S.RangeMode == arpAlternate && (k / S.Range) % 2 == 1)) r = S.Range - 1 - r;
      oct += r;
    }
    TNoteEvent n = c;
    n.Pos = start;
    n.Length = len;
    n.Flags = uint16_t((c.Flags & ~0x0F) | (p.Flags & 0x0F));
    n.Key = int16_t(std::clamp(12 * oct + c.Key, 0, 131));
    if (p.FlagsByte & 0x10) n.FlagsByte ^= 0x10;
    for (int level = 0; level < kToolLevels; ++level)
      NoteLevel(n, level) = uint8_t(BlendNoteLevel(level, NoteLevel(c, level), NoteLevel(p, level), S.Levels[level]));
    n.Reserved = 0;
    // A piece goes on in a tied note it touches, unless the pattern starts over here.
    if (!(start == T && O == T)) {
      if (const int joined = TiedNoteFor(n, start); joined >= 0) {
        TNoteEvent* t = Out.Note(joined);
        t->Length = std::max(t->Length, start + len - t->Pos);
        t->FlagsByte = n.FlagsByte;
        return;
      }
    }
    if (tied) n.Reserved = kTieMark;
    // The container grows by a fixed step: doubling keeps long arpeggios linear.
    if (Out.Count >= Out.Capacity) Out.SetCapacity(std::max(2 * Out.Count, 128));
    Out.AppendItem(&n);
    if (tied) Tied[size_t(n.Key)].push_back(Out.Count - 1);
  }

  // Emits [T, A) over the sounding notes. Notes that ended by T are dropped first, so the time
  // between two chords stays silent.
  void Segment() {
    DropEnded();
    if (!Chord.empty() && A != kNone) {
      const int64_t since = int64_t(T) - O;
      int32_t k = int32_t(since / Period);
      int64_t patternStart = int64_t(T) - since % Period;
      for (int i = 0;; ++i) {
        if (i == Pattern.Count) {
          i = 0;
          ++k;
          patternStart += Period;
        }
        const TNoteEvent& p = *Pattern.Note(i);
        int64_t start = patternStart + p.Pos;
        if (start >= A) break;
        int64_t len = p.Length;
        bool tied = p.Length >= Period;
        if (A - start < len) {
          len = A - start;
          tied = true;
        }
        if (start < T) {
          len -= T - start;
          start = T;
        }
        if (len <= 0) continue;
        AddPiece(p, int32_t(start), int32_t(len), tied, k);
      }
    }
    T = A;
    A = kNone;
    for (const TNoteEvent& n : Chord) {
      const int64_t end = int64_t(n.Pos) + n.Length;
      if (end > T && end < A) A = int32_t(end);
    }
    if (S.Sync == arpSyncChord && A != kNone) O = T;
  }
};

}  // namespace

bool ArpeggiateNotes(TNoteRecChannel& notes, const TNoteRecChannel& snapshot, int32_t id, uint8_t mask,
                     const TNoteRecChannel& pattern, int32_t period, const TArpSettings& s, int32_t nextGroup) {
  if (pattern.Count == 0) return false;
  period = std::max(period, 1);
  TNoteRecChannel work;
  work.Assign(&snapshot);
  notes.Clear();
  TArpWalk walk(notes, pattern, period, s);
  int32_t group = nextGroup;
  std::vector<bool> took(size_t(work.Count), false);
  for (int i = 0; i < work.Count;) {
    TNoteEvent* n = work.Note(i);
    if (n->Id() != id || (n->FlagsByte & kNoteSelected) != mask || n->Length <= 0 || IsHeldNote(n)) {
      ++i;
      continue;
    }
    if (walk.T != kNone && n->Pos > walk.T) {
      walk.A = std::min(walk.A, n->Pos);
      walk.Segment();
      continue;
    }
    took[size_t(i)] = true;
    walk.T = n->Pos;
    walk.DropEnded();
    if ((walk.Chord.empty() && s.Sync == arpSyncBlock) || s.Sync == arpSyncChord) walk.O = walk.T;
    walk.A = int32_t(std::min<int64_t>(walk.A, int64_t(n->Pos) + n->Length));
    if (n->Group == 0 && s.Group) n->Group = uint16_t(std::min(group++, 65535));
    walk.Insert(*n);
    ++i;
  }
  while (walk.A != kNone) walk.Segment();
  for (int i = 0; i < notes.Count; ++i) notes.Note(i)->Reserved = 0;
  notes.SortByPos();
  if (s.Overlap) {
    std::vector<int32_t> starts;
    for (int i = 0; i < notes.Count; ++i) starts.push_back(notes.Note(i)->Pos);
    for (int i = 0; i < notes.Count; ++i) {
      TNoteEvent* n = notes.Note(i);
      if (std::binary_search(starts.begin(), starts.end(), n->Pos + n->Length)) ++n->Length;
    }
  }
  notes.SetCapacity(notes.Count + work.Count);
  for (int i = 0; i < work.Count; ++i)
    if (!took[size_t(i)]) notes.AppendItem(work.Note(i));
  notes.SortByPos();
  return true;
}

}  // namespace kw
