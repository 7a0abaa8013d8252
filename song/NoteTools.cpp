/*
 * Changes, splits and doubles notes, and writes LFO waves into note levels or controller events.
 * The quantizer and LFONotes edit the container they are given, while the articulator, chopper and
 * flamer rebuild their output from a snapshot, so running one again with other settings starts
 * from the same notes. ToolTakesNote decides for the note tools which notes may change, and
 * BlendLevel holds the level arithmetic that the quantizer and chopper share. Tools that move, add
 * or cut notes finish with a sort, because matching, cutting and searching rely on position order.
 * Positions and ends are mostly computed in 64 bits, since a start plus a length can pass the
 * 32-bit range.
 */
#include "song/NoteTools.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/mt19937.h"
#include "core/AllTools.h"
#include "song/CtrlRecChannel.h"
#include "song/NoteCommands.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"

namespace kw {

// A level outside the named lanes falls through to fine pitch instead of failing. The reference
// points into the note, so it lives no longer than the note does.
uint8_t& NoteLevel(TNoteEvent& n, int level) {
  switch (level) {
    case tlPan: return n.Pan;
    case tlVelocity: return n.Velocity;
    case tlRelease: return n.Release;
    case tlModX: return n.ModX;
    case tlModY: return n.ModY;
    default: return n.FinePitch;
  }
}

// The const_cast only serves to reuse the switch above; the byte is returned by value, so the note
// is not written.
uint8_t NoteLevel(const TNoteEvent& n, int level) { return NoteLevel(const_cast<TNoteEvent&>(n), level); }

// The clamp keeps an out-of-range level inside the lane table.
int32_t NoteLevelMax(int level) { return NoteParamLanes[std::clamp(level, 0, kToolLevels - 1)].Maximum; }
int32_t NoteLevelDefault(int level) { return NoteParamLanes[std::clamp(level, 0, kToolLevels - 1)].Default; }

namespace {

// Velocity scales and the other lanes shift. Velocity 100 with target 50 at strength 64 aims at
// 100 * 50 / 100 = 50 and gives 100 + 64 * -50 / 128 = 75. In the other lanes a target equal to
// the lane's default aims at b itself, so the note keeps its value.
inline int32_t BlendLevel(bool velocity, int32_t lanedefault, int32_t max, int32_t b, int32_t c, int32_t strength) {
  c = velocity ? b * c / 100 : c + (b - lanedefault);
  return std::clamp(b + strength * (c - b) / 128, 0, max);
}

// One level's blend with its lane's bounds looked up once, for the tools that make many notes.
struct TLevelBlend {
  size_t Offset;  // the level's byte in a note
  bool Velocity;
  int32_t Default, Max, Strength;

  TLevelBlend(int level, int32_t strength)
      : Velocity(level == tlVelocity), Default(NoteLevelDefault(level)), Max(NoteLevelMax(level)), Strength(strength) {
    // The offset is measured on a throwaway note, so the mapping from level to byte stays in
    // NoteLevel alone and Apply needs no switch for each note.
    TNoteEvent probe{};
    Offset = size_t(&NoteLevel(probe, level) - reinterpret_cast<uint8_t*>(&probe));
  }
  // Blends note's level towards target's.
  void Apply(TNoteEvent& note, const TNoteEvent& target) const {
    uint8_t& b = reinterpret_cast<uint8_t*>(&note)[Offset];
    b = uint8_t(BlendLevel(Velocity, Default, Max, b, reinterpret_cast<const uint8_t*>(&target)[Offset], Strength));
  }
};

// The five levels a note takes from a groove or pattern note (release is not blended), at
// the controls' strengths.
struct TLevelBlends {
  TLevelBlend Levels[5];
  explicit TLevelBlends(const int32_t (&strengths)[kToolLevels])
      : Levels{{tlPan, strengths[tlPan]},
               {tlVelocity, strengths[tlVelocity]},
               {tlModX, strengths[tlModX]},
               {tlModY, strengths[tlModY]},
               {tlFinePitch, strengths[tlFinePitch]}} {}
  void Apply(TNoteEvent& note, const TNoteEvent& target) const {
    for (const TLevelBlend& b : Levels) b.Apply(note, target);
  }
};

}  // namespace

int32_t BlendNoteLevel(int level, int32_t b, int32_t c, int32_t strength) {
  return BlendLevel(level == tlVelocity, NoteLevelDefault(level), NoteLevelMax(level), b, c, strength);
}

int32_t MorphTicks(int32_t x, int32_t target, int32_t strength) {
  // The product is formed in 64 bits so that distant positions cannot overflow. Halfway (64) from
  // 10 to 13 adds 192 / 128 = 1 and gives 11; from 13 to 10 it gives 12.
  return int32_t(int64_t(x) + int64_t(strength) * (int64_t(target) - x) / 128);
}

bool ToolTakesNote(const TNoteEvent* n, int32_t idLow, int32_t idHigh, uint8_t mask) {
  if (idLow > idHigh) std::swap(idLow, idHigh);
  const int32_t id = n->Id();
  // The selection bit must equal mask exactly. A caller that passes the note's own bit switches
  // the selection test off and keeps only the range and held-note tests.
  return id >= idLow && id <= idHigh && (n->FlagsByte & kNoteSelected) == mask && !IsHeldNote(n);
}

// ---- quantizer ------------------------------------------------------------------------------

int32_t QuantizeWindowTicks(int32_t sensitivity, int32_t ticksPerStep) { return sensitivity * ticksPerStep / 48; }

// A length of 100 with 96 ticks per beat gives two beats, 192. An empty groove still gives one
// beat, so the result can be divided by.
int32_t GroovePeriodOf(const TNoteRecChannel& groove, int32_t ppq) {
  ppq = std::max(ppq, 1);
  const int64_t length = groove.Count > 0 ? groove.GetLength() : 0;
  return int32_t(std::max<int64_t>(1, (length + ppq - 1) / ppq) * ppq);
}

const TNoteEvent* MatchGroove(const TNoteRecChannel* groove, int32_t period, int32_t window, int32_t& tick,
                              bool endMode) {
  if (!groove || groove->Count == 0 || period <= 0) return nullptr;
  // The search starts one period before the one holding tick and covers three, so a point just
  // across a period border is found. With period 384, tick 380 and a groove note at 0, the
  // candidates are -384, 0 and 384, and 384 wins at distance 4.
  const int64_t base = int64_t(period) * (tick / period - 1);
  int64_t best = window, at = tick;
  const TNoteEvent* match = nullptr;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < groove->Count; ++i) {
      const TNoteEvent* g = groove->Note(i);
      // In end mode the point is the last sounding tick, one less than position plus length, the
      // same convention QuantizeOne uses for a note's end.
      const int64_t candidate = base + int64_t(k) * period + g->Pos + (endMode ? int64_t(g->Length) - 1 : 0);
      const int64_t d = std::llabs(int64_t(tick) - candidate);
      if (d < best) {
        best = d;
        at = candidate;
        match = g;
      }
    }
  tick = int32_t(std::clamp<int64_t>(at, INT32_MIN, INT32_MAX));
  return match;
}

namespace {

// The quantizer's per-note step reaches its parameters through this while the selection walk
// runs (GUI thread, one walk at a time).
struct TQuantizeWalk {
  const TNoteRecChannel* Groove;
  int32_t Period, IdLow, IdHigh, MinLength;
  const TQuantizeSettings* S;
  TLevelBlends Blends;
};
// Set only for the duration of the walk in QuantizeToGroove; it points at a local there, so
// QuantizeOne must not run outside that call.
const TQuantizeWalk* gQuantizeWalk = nullptr;

void QuantizeOne(TEventHead* item) {
  const TQuantizeWalk& w = *gQuantizeWalk;
  const TQuantizeSettings& s = *w.S;
  auto* n = reinterpret_cast<TNoteEvent*>(item);
  // The note's own selection bit is passed as the mask because ApplyToSelection has already
  // settled which notes to visit; this checks only the range and held notes.
  if (!ToolTakesNote(n, w.IdLow, w.IdHigh, n->FlagsByte & kNoteSelected)) return;
  const int32_t start = n->Pos;
  // The end is taken before the start moves, as the last sounding tick. That is why the lengths
  // computed from it below add 1.
  int32_t end = int32_t(std::min<int64_t>(int64_t(n->Pos) + n->Length - 1, INT32_MAX));
  int32_t target = start;
  const TNoteEvent* m = MatchGroove(w.Groove, w.Period, s.Window, target, false);
  // Without a match target still equals start, so the morph leaves the position alone.
  n->Pos = std::max(0, MorphTicks(start, target, s.StartStrength));
  if (m) w.Blends.Apply(*n, *m);
  if (s.Mode != 0 && n->Length > 0) {
    if (s.Mode == 1) {
      // The end stays put: a note at 10 with length 20 ends on tick 29, and moved to 0 it gets
      // length 30. The minimum covers a start pulled past the end.
      n->Length = std::max(w.MinLength, end - n->Pos + 1);
    } else if (s.Mode == 2) {
      if (m) n->Length = std::max(0, MorphTicks(n->Length, m->Length, s.DurationStrength));
      return;
    } else {
      // The end looks for its own groove point, which may belong to a different groove note than
      // the start's. With none in the window it stays where it was.
      int32_t endTarget = end;
      MatchGroove(w.Groove, w.Period, s.Window, endTarget, true);
      end = MorphTicks(end, endTarget, s.DurationStrength);
      n->Length = std::max(w.MinLength, end - n->Pos + 1);
    }
  }
  // A groove point of velocity 0 at full strength takes the notes it captures out.
  if (n->Velocity == 0) n->SetId(-1);
}

}  // namespace

void QuantizeToGroove(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, const TNoteRecChannel* groove,
                      int32_t period, const TQuantizeSettings& s, int32_t minLength) {
  const TQuantizeWalk walk{groove, period, idLow, idHigh, minLength, &s, TLevelBlends(s.Levels)};
  gQuantizeWalk = &walk;
  // Notes to be removed are only marked with ID -1 during the walk and deleted afterwards, so the
  // container does not shrink under it. The sort comes last because starts have moved.
  notes.ApplyToSelection(QuantizeOne, true);
  gQuantizeWalk = nullptr;
  notes.DeleteMarked();
  notes.SortByPos();
}

// ---- articulator ----------------------------------------------------------------------------

void ChopChords(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask) {
  // Starting below zero lets a note at position 0 count as a cut.
  int64_t cut = -1;
  for (int i = 0; i < notes.Count; ++i) {
    const TNoteEvent* n = notes.Note(i);
    // Notes of the range cut whatever their selection state; mask limits only which notes get
    // split. Requiring a start beyond the last cut makes a chord cut once and keeps the inserted
    // copies from cutting again.
    if (!ToolTakesNote(n, idLow, idHigh, n->FlagsByte & kNoteSelected) || n->Pos <= cut) continue;
    cut = n->Pos;
    // Every earlier note still sounding at the cut is split there; the copy goes in before the
    // notes at the cut, so the walk meets it (and this note) again without cutting at it.
    for (int j = 0; j < notes.Count && notes.Note(j)->Pos < cut; ++j) {
      TNoteEvent* m = notes.Note(j);
      if (!ToolTakesNote(m, idLow, idHigh, mask) || int64_t(m->Pos) + m->Length <= cut) continue;
      TNoteEvent copy = *m;
      // The end must be read before the length is shortened. A note at 0 of length 100 cut at 40
      // becomes 0..40 and 40..100.
      const int64_t end = int64_t(m->Pos) + m->Length;
      m->Length = int32_t(cut - m->Pos);
      copy.Pos = int32_t(cut);
      copy.Length = int32_t(end - cut);
      notes.AddEvent(&copy);
    }
  }
}

void ArticulateNotes(TNoteRecChannel& notes, const TNoteRecChannel& snapshot, TNoteRecChannel& work, int32_t id,
                     uint8_t mask, const TArticulateSettings& s, int32_t ppq, int32_t minLength) {
  // Seeding on every call makes the same settings and snapshot give the same variation each time.
  Tmt19937 random(s.Seed);
  const float multiplier = float(s.Multiplier) * 0.01f;
  const float variation = float(s.Variation) * 0.01f;
  const int32_t gap = RoundClampInt32(double(s.Gap) * ppq / 960.0);
  // With mask 128 only selected notes count as the next note; with 0 every note passes the
  // comparison below.
  const uint8_t minimumSelection = s.OnlySelected ? mask : 0;
  work.Assign(&snapshot);
  if (s.ChopChords) ChopChords(work, id, id, mask);
  notes.Assign(&work);
  // Distances are read from work and lengths written to notes. Both hold the same notes in the
  // same order, so index i names the same note in each until the sort at the end.
  for (int i = 0; i < work.Count; ++i) {
    const TNoteEvent* n = work.Note(i);
    if (!ToolTakesNote(n, id, id, mask)) continue;
    int64_t next = -1;
    for (int j = i + 1; j < work.Count; ++j) {
      const TNoteEvent* m = work.Note(j);
      // Notes starting less than minLength later are passed over, so the members of a chord
      // measure to the following chord and not to each other.
      if (m->Id() == id && int64_t(m->Pos) >= int64_t(n->Pos) + minLength &&
          (m->FlagsByte & kNoteSelected) >= minimumSelection) {
        next = int64_t(m->Pos) - n->Pos;
        break;
      }
    }
    const int64_t base = s.UseLengths ? n->Length : next;
    // The last note has no next note, so it keeps its length unless the multiplier works on
    // lengths.
    if (base < 0) continue;
    // The gap before the next note caps the length in both modes. With the next note 96 ticks on
    // and a gap of 6, 50 percent gives 48, while 150 percent asks for 144 and gets 90.
    double length = std::min(double(next < 0 ? INT32_MAX : next - gap), double(base) * multiplier);
    if (s.Variation != 0) length -= length * variation * (double(random.Next()) / 4294967296.0);
    notes.Note(i)->Length = std::max<int32_t>(minLength, RoundClampInt32(length));
  }
  notes.SortByPos();
}

// ---- chopper --------------------------------------------------------------------------------

double ChopTimeMultiplier(int32_t position) {
  // Position 4 keeps the drawn timing; positions outside 1..7 take the nearest end of the table.
  static constexpr double kMultipliers[7] = {0.125, 0.25, 0.5, 1, 2, 3, 4};
  return kMultipliers[std::clamp(position, 1, 7) - 1];
}

int32_t ScaleChopPattern(TNoteRecChannel& pattern, double mul) {
  // The period comes from the pattern as drawn: the rounded notes' ends could make it a tick
  // longer or shorter, and an absolute pattern would then drift a tick every period.
  int32_t period = std::max(1, RoundClampInt32(double(pattern.Count > 0 ? pattern.GetLength() : 0) * mul));
  for (int i = 0; i < pattern.Count; ++i) {
    TNoteEvent* p = pattern.Note(i);
    p->Pos = RoundClampInt32(p->Pos * mul);
    // At least one tick, so strong shrinking cannot leave a note without length.
    p->Length = std::max(1, RoundClampInt32(p->Length * mul));
    if ((p->FlagsByte & 0x0F) != 12) continue;
    // The length marker sets the period with its scaled length and plays nothing.
    period = p->Length;
    p->SetId(-1);
  }
  pattern.DeleteMarked();
  pattern.SortByPos();
  return period;
}

// Capped because a note stores its group in 16 bits.
int32_t RenumberToolGroups(TNoteRecChannel& snapshot) { return std::min(snapshot.RenumberGroups(1), 65535); }

namespace {

// The group of a note's new pieces: its own, else with grouping on the next free number.
uint16_t PieceGroup(const TNoteEvent& n, bool group, int32_t& nextGroup) {
  // Once the numbers reach 65535, later ungrouped notes share that group instead of wrapping round
  // to 0, which means no group.
  if (n.Group != 0 || !group) return n.Group;
  const uint16_t g = uint16_t(std::min(nextGroup, 65535));
  nextGroup = std::min(nextGroup + 1, 65535);
  return g;
}

void ChopOne(TNoteRecChannel& notes, const TNoteEvent& n, const TNoteRecChannel& pattern, int32_t period,
             const TChopSettings& s, const TLevelBlends& blends, int32_t& nextGroup) {
  const int64_t start = n.Pos, end = int64_t(n.Pos) + n.Length;
  // Absolute lines the pattern up with the song's start instead of the note's. For a note at 100
  // and period 96 the offset is -4, so the first pass begins at 96.
  int64_t offset = s.Absolute ? -(start % period) : 0;
  bool firstPass = true;
  const uint16_t group = PieceGroup(n, s.Group, nextGroup);
  for (;;) {
    for (int i = 0; i < pattern.Count; ++i) {
      const TNoteEvent& p = *pattern.Note(i);
      int64_t h = offset + start + p.Pos;
      // The only way out of the endless loop. It relies on the pattern being sorted and not empty
      // and the period being at least 1: the first piece at or past the note's end means later
      // ones are too.
      if (h >= end) return;
      int64_t o = std::min<int64_t>(p.Length, end - h);
      // A colour-4 pattern note sounds once, from its place in the first pass to the note's end,
      // and is skipped in later passes.
      if ((p.FlagsByte & 0x0F) == 4) o = firstPass ? end - h : 0;
      // In an absolute first pass a piece may begin before the note; the early part is cut off,
      // and a piece lying wholly before it is dropped below.
      if (h < start) {
        o -= start - h;
        h = start;
      }
      if (o <= 0) continue;
      TNoteEvent piece = n;
      piece.Pos = int32_t(h);
      piece.Length = int32_t(o);
      // The low four bits of the ID come from the pattern note, the rest from the chopped note.
      piece.SetId((n.Id() & ~0xF) | (p.Id() & 0xF));
      piece.Group = group;
      // Pattern key 60 leaves the pitch alone, so a pattern note on 62 plays two semitones higher.
      piece.Key = int16_t(std::clamp(n.Key + p.Key - 60, 0, 131));
      blends.Apply(piece, p);
      notes.AppendItem(&piece);
    }
    offset += period;
    firstPass = false;
  }
}

}  // namespace

bool ChopToPattern(TNoteRecChannel& notes, const TNoteRecChannel& snapshot, int32_t id, uint8_t mask,
                   const TNoteRecChannel& pattern, int32_t period, const TChopSettings& s, int32_t nextGroup) {
  // Returning here also protects ChopOne, whose loop would never end on an empty pattern.
  if (pattern.Count == 0) {
    notes.Assign(&snapshot);
    return false;
  }
  period = std::max(period, 1);
  notes.Clear();
  const TLevelBlends blends(s.Levels);
  for (int i = 0; i < snapshot.Count; ++i) {
    const TNoteEvent* n = snapshot.Note(i);
    if (ToolTakesNote(n, id, id, mask) && n->Length > 0) ChopOne(notes, *n, pattern, period, s, blends, nextGroup);
    else notes.AppendItem(n);
  }
  notes.SortByPos();
  return true;
}

// ---- flamer ---------------------------------------------------------------------------------

int32_t FlamOffsetTicks(int32_t time, bool absolute, int32_t ticksPerStep) {
  // A full wheel of 192 gives 100 ms, and 48 gives 25 ms. In the relative case 192 is one whole
  // step.
  if (absolute) return RoundClampInt32(MsToTicks(time * 25.0 / 48.0));
  return time * ticksPerStep / 192;
}

void FlamNotes(TNoteRecChannel& notes, const TNoteRecChannel& snapshot, int32_t id, uint8_t mask,
               const TFlamSettings& s, int32_t nextGroup) {
  notes.Clear();
  const int64_t d = s.Offset;
  for (int i = 0; i < snapshot.Count; ++i) {
    const TNoteEvent* n = snapshot.Note(i);
    if (!ToolTakesNote(n, id, id, mask)) {
      notes.AppendItem(n);
      continue;
    }
    const uint16_t group = PieceGroup(*n, s.Group, nextGroup);
    int64_t h = n->Pos;
    // Before chooses which of the two notes keeps the original position. When the offset's sign
    // agrees with Before the main note stays; otherwise it moves by -d and the extra note lands on
    // the original start. With a note at 100, d = 10 and Before set, the main note goes to 90 and
    // the extra one to 100.
    if ((d < 0) != s.Before) h -= d;
    TNoteEvent main = *n;
    main.Group = group;
    main.Pos = int32_t(std::clamp<int64_t>(h, 0, INT32_MAX));
    notes.AppendItem(&main);
    const int64_t f = std::max<int64_t>(h + d, 0);
    // A zero offset, or a copy clamped at 0 onto a main note already there, adds no extra note.
    if (f == h) continue;
    TNoteEvent extra = main;
    extra.Pos = int32_t(std::min<int64_t>(f, INT32_MAX));
    // Velocity 100 at the default 85 gives 100 * 85 / 128 = 66.
    extra.Velocity = uint8_t(n->Velocity * s.Velocity / 128);
    // An extra note that comes first is cut at the main note's start, so the two do not overlap on
    // the same key.
    if (f < h) extra.Length = int32_t(std::min<int64_t>(n->Length, h - f));
    notes.AppendItem(&extra);
  }
  notes.SortByPos();
}

// ---- LFO ------------------------------------------------------------------------------------

double LFOPeriod(int32_t speed, int32_t ticksPerBeat) {
  // Each 4096 of speed halves the period: 0 gives 128 beats, 20480 gives 4 and 28672 gives 1. It
  // never falls below one tick.
  return std::max(1.0, ticksPerBeat * std::exp2(7.0 - speed / 4096.0));
}

void LFOValues(const TLFOSettings& s, int32_t start, int32_t end, int32_t vmin, int32_t vmax, int32_t ticksPerBeat,
               std::vector<int32_t>& values) {
  values.clear();
  if (end <= start) return;
  const double span = double(end) - start;
  const double unit = (double(vmax) - vmin) / 65536.0;
  // 65536 stands for the whole vmin..vmax span, so a StartValue of 32768 centres the wave and a
  // StartRange of 16384 swings it a quarter of the span each way.
  const double c0 = s.StartValue * unit + vmin, d0 = s.StartRange * unit;
  const double dc = s.UseEnd ? unit * (double(s.EndValue) - s.StartValue) : 0;
  const double dd = s.UseEnd ? unit * (double(s.EndRange) - s.StartRange) : 0;
  double x0 = 7 - s.StartSpeed / 4096.0;
  double x1 = s.UseEnd ? 7 - s.EndSpeed / 4096.0 : x0;
  // With Log, x stays an exponent and the period changes by equal ratios; otherwise x becomes the
  // period in ticks and changes by equal amounts.
  if (!s.Log) {
    x0 = std::max(1.0, ticksPerBeat * std::exp2(x0));
    x1 = std::max(1.0, ticksPerBeat * std::exp2(x1));
  }
  const double step = (x1 - x0) / span;
  // The shifts line the shapes up: at Phase 32768 the sine and triangle start at their centre
  // going up, and the square starts its high half.
  static constexpr double kPhaseShift[3] = {0.25, 0.75, 0.5};
  double ph = s.Phase / 65536.0 + kPhaseShift[std::clamp(s.Shape, 0, 2)];
  double x = x0;
  values.reserve(size_t(span));
  for (int64_t t = start; t < end; ++t) {
    const double m = ph - std::floor(ph);
    const double f = (double(t) - start) / span;
    double wave;
    switch (s.Shape) {
      case 1: wave = 1 - std::fabs(4 * m - 2); break;
      case 2: wave = m <= 0.5 ? 1 : 0; break;
      default: wave = std::cos(2 * std::numbers::pi * m); break;
    }
    values.push_back(std::clamp(RoundClampInt32(wave * (d0 + dd * f) + c0 + dc * f), vmin, vmax));
    const double increment = s.Log ? 1 / std::max(1.0, ticksPerBeat * std::exp2(x)) : 1 / x;
    x += step;
    // Phase is accumulated tick by tick from the current period, so a changing speed bends the
    // wave without jumps. Starting from the wrapped m keeps the number small.
    ph = m + increment;
  }
}

// A maximum of 127 gives 128, whose middle is the whole value 64; an even maximum stays as it is.
int32_t LFONoteRangeTop(int level) { return (NoteLevelMax(level) + 1) & ~1; }

void LFONotes(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask, int level, int32_t start,
              int32_t end, const TLFOSettings& s, int32_t ticksPerBeat) {
  if (end <= start) return;
  int first = 0;
  notes.FindPos(first, start);
  if (first >= notes.Count) return;
  std::vector<int32_t> values;
  LFOValues(s, start, end, 0, LFONoteRangeTop(level), ticksPerBeat, values);
  const int32_t top = NoteLevelMax(level);
  for (int i = first; i < notes.Count && notes.Note(i)->Pos <= end; ++i) {
    TNoteEvent* n = notes.Note(i);
    if (!ToolTakesNote(n, idLow, idHigh, mask)) continue;
    // The range top can be one above the lane's maximum, hence the second min. A note exactly at
    // end reads the last value, since values stops at end - 1.
    NoteLevel(*n, level) = uint8_t(std::min(values[size_t(std::min(n->Pos, end - 1) - start)], top));
  }
}

void LFOEvents(TCtrlRecChannel& events, int32_t id, int32_t start, int32_t end, int32_t vmin, int32_t vmax,
               bool isFloat, const TLFOSettings& s, int32_t ticksPerBeat) {
  // Space for all the ticks is reserved first; if that fails, no event is added.
  if (end <= start || !events.ReserveTicks(id, start, end - 1)) return;
  std::vector<int32_t> values;
  LFOValues(s, start, end, vmin, vmax, ticksPerBeat, values);
  events.InsertHint = 0;
  for (int32_t t = start; t < end; ++t) {
    const int32_t v = values[size_t(t - start)];
    // Float lanes store the fraction of vmax, and a vmax of 0 yields 0 instead of a division by
    // zero.
    events.AddValue(t, id, isFloat ? FloatToEventValue(vmax != 0 ? float(v) / float(vmax) : 0.0f) : v);
  }
}

}  // namespace kw
