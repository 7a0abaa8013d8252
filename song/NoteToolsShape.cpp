/*
 * Reshapes the keys, times and levels of the notes that ToolTakesNote accepts, and supplies the
 * chord table used for key snapping. Most tools edit the passed channel in place; those that move
 * notes sort it again at the end, since the loops rely on stable indices until then. StrumNotes
 * instead starts from a snapshot and keeps an unmoved copy in work to find its chords. Strengths
 * and tensions are turned from integer settings into exponential factors before use. Sums that
 * could overflow are mostly taken in 64 bits and clamped when stored.
 */
#include "song/NoteToolsShape.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "audio/TensionCurve.h"
#include "core/AllTools.h"
#include "core/QmLibrary.h"
#include "song/CtrlRecChannel.h"
#include "song/NoteTools.h"

namespace kw {

// ---- chord map ------------------------------------------------------------------------------

std::vector<std::string> ChordNames, ChordKinds;
std::vector<std::vector<int32_t>> ChordTable;

namespace {

// A field read as an integer; anything that is not one reads 0.
int32_t ChordField(std::string f) {
  const size_t a = f.find_first_not_of(" \t\r");
  const size_t b = f.find_last_not_of(" \t\r");
  f = a == std::string::npos ? std::string() : f.substr(a, b - a + 1);
  // Nine characters at most keep the number within int32, so std::stoi below cannot throw for
  // range; the digit check keeps it from throwing for bad text.
  if (f.empty() || f.size() > 9) return 0;
  size_t i = f[0] == '-' || f[0] == '+' ? 1 : 0;
  if (i == f.size()) return 0;
  for (size_t k = i; k < f.size(); ++k)
    if (f[k] < '0' || f[k] > '9') return 0;
  return std::stoi(f);
}

}  // namespace

// The lists are cleared before the file is opened, so a failed load leaves them empty instead of
// keeping the former map. Names and kinds get one entry per non-empty line, headings included,
// which keeps their indices equal to selector item - 1.
void LoadChordsMapFrom(const std::string& file) {
  ChordNames.clear();
  ChordKinds.clear();
  ChordTable.clear();
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, ',');) fields.push_back(f);
    if (fields.empty()) continue;
    ChordKinds.push_back(fields[0]);
    const std::string name = fields.size() > 1 ? fields[1] : std::string();
    ChordNames.push_back(name);
    if (!name.empty() && name[0] == '-') continue;
    std::vector<int32_t> chord;
    // A chord of more intervals than keys exist adds nothing but time: the table keeps 132.
    for (size_t k = 2; k < fields.size() && chord.size() < 132; ++k) chord.push_back(ChordField(fields[k]));
    ChordTable.push_back(std::move(chord));
  }
}

const std::vector<int32_t>* ChordOfSelectItem(int32_t item) {
  const int32_t line = item - 1;
  if (line < 0 || line >= int32_t(ChordNames.size())) return nullptr;
  if (!ChordNames[size_t(line)].empty() && ChordNames[size_t(line)][0] == '-') return nullptr;
  // Headings have no table entry: the entry's number counts the chords before it.
  size_t entry = 0;
  for (int32_t i = 0; i < line; ++i)
    if (ChordNames[size_t(i)].empty() || ChordNames[size_t(i)][0] != '-') ++entry;
  return entry < ChordTable.size() ? &ChordTable[entry] : nullptr;
}

void LoadChordsMap() { LoadChordsMapFrom(ProgramFolder() + "System/Config/Chords.map"); }

// ---- limiter / transposer -------------------------------------------------------------------

std::string KeyWithOctave(int32_t key) {
  const int32_t k = std::max(key, 0);
  return std::string(NoteNames[k % 12]) + std::to_string(k / 12);
}

std::string KeyLimitCaption(int32_t low, int32_t high, int32_t mid, int32_t kbLow, int32_t kbHigh) {
  std::string c = "Keyboard range";
  if (low > kbLow || high < kbHigh) c += " (" + KeyWithOctave(low) + ".." + KeyWithOctave(high) + ")";
  c += " / transpose";
  // The caption shows the shift LimitKeys applies: a mid key of 48 reads "+12". std::to_string
  // brings the minus sign itself, so just the plus is added.
  const int32_t tr = 60 - mid;
  if (tr != 0) c += " (" + std::string(tr > 0 ? "+" : "") + std::to_string(tr) + ")";
  return c;
}

// Each key passes three stages in this order: snapping to the chord, folding into lo..hi, then
// transposing by 60 - MidKey. Snapping looks at the untransposed key. If the low key is above the
// high key, folding is skipped.
void LimitKeys(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask, const TKeyLimitSettings& s) {
  const int32_t lo = std::max(s.LowKey, 0), hi = std::min(s.HighKey, 131);
  const int32_t tr = 60 - s.MidKey;
  bool allowed[132] = {};
  const bool snap = s.Chord != nullptr;
  if (snap)
    for (int32_t o = -1; o <= 10; ++o) {
      // Starting an octave below key 0 catches chord notes that reach into the lowest keys: Root 9
      // starts at -3, and an interval of 4 marks key 1. 64 bits hold the running sum, as a map
      // interval may have nine digits.
      int64_t k = 12 * o + s.Root;
      if (k >= 0 && k <= 131) allowed[k] = true;
      for (int32_t iv : *s.Chord) {
        k += iv;
        if (k >= 0 && k <= 131) allowed[k] = true;
      }
    }
  int ties = 0;
  for (int i = 0; i < notes.Count; ++i) {
    TNoteEvent* note = notes.Note(i);
    if (!ToolTakesNote(note, idLow, idHigh, mask)) continue;
    int32_t n = note->Key;
    if (snap && n >= 0 && n <= 131 && !allowed[n]) {
      int32_t below = n - 1, above = n + 1;
      while (below >= 1 && !allowed[below]) --below;
      below = std::max(below, 0);
      while (above <= 130 && !allowed[above]) ++above;
      above = std::min(above, 131);
      // The nearer chord key wins and Snap decides ties alone. With 60 and 64 allowed, key 62
      // becomes 60 for Snap 1 and 64 for Snap 0; Snap 2 alternates from tie to tie across the
      // notes, beginning above.
      const int32_t db = n - below, da = above - n;
      if (db < da) n = below;
      else if (da < db) n = above;
      else if (s.Snap == 1) n = below;
      else if (s.Snap == 2) n = ties++ % 2 == 0 ? above : below;
      else n = above;
    }
    if (lo <= hi) {
      // Wrap lands in the octave at the far end of the range, otherwise the key moves by as few
      // octaves as needed. For 48..71, key 75 becomes 51 with Wrap and 63 without.
      if (n > hi) n = s.Wrap ? n - 12 * ((n - lo) / 12) : n - 12 * ((n - hi + 11) / 12);
      if (n < lo) n = s.Wrap ? n + 12 * ((hi - n) / 12) : n + 12 * ((lo - n + 11) / 12);
      // A range narrower than an octave may hold no key of that name: for 60..64 without Wrap, key
      // 70 goes to 58, back to 70, and is clamped to 64 here.
      n = std::clamp(n, lo, hi);
    }
    // Transposing comes after the folding, so the result may leave lo..hi. Whole octaves then
    // bring it into 0..131 without changing the note name.
    n += tr;
    while (n < 0) n += 12;
    while (n > 131) n -= 12;
    note->Key = int16_t(n);
  }
}

// ---- score flipper --------------------------------------------------------------------------

TFlipBounds FlipBoundsOf(const TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask) {
  TFlipBounds b;
  for (int i = 0; i < notes.Count; ++i) {
    const TNoteEvent* n = notes.Note(i);
    if (!ToolTakesNote(n, idLow, idHigh, mask)) continue;
    b.FirstStart = std::min(b.FirstStart, n->Pos);
    b.LastStart = std::max(b.LastStart, n->Pos);
    b.LastEnd = int32_t(std::min<int64_t>(std::max<int64_t>(b.LastEnd, int64_t(n->Pos) + n->Length), INT32_MAX));
    b.LowKey = std::min<int32_t>(b.LowKey, n->Key);
    b.HighKey = std::max<int32_t>(b.HighKey, n->Key);
  }
  return b;
}

void FlipNotes(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask, const TFlipBounds& b,
               bool horizontal, bool vertical, bool preserveStarts) {
  // Without a taken note the bounds still hold their INT32 extremes, which would overflow in the
  // sums below.
  if (!b.Any()) return;
  for (int i = 0; i < notes.Count; ++i) {
    TNoteEvent* n = notes.Note(i);
    if (!ToolTakesNote(n, idLow, idHigh, mask)) continue;
    if (horizontal) {
      // Mirroring whole notes turns the old end into the new start, hence the length taken off
      // below. With FirstStart 0 and LastEnd 96, a note at 0 of length 24 moves to 72. With
      // preserveStarts the starts alone swap places between the first and the last.
      const int64_t axis = preserveStarts ? b.LastStart : b.LastEnd;
      int64_t start = axis + b.FirstStart - n->Pos;
      if (!preserveStarts) start -= n->Length;
      n->Pos = int32_t(std::clamp<int64_t>(start, 0, INT32_MAX));
    }
    // The lowest and highest keys trade places: for bounds 60 and 67, key 62 becomes 65.
    if (vertical) n->Key = int16_t(std::clamp(b.LowKey + b.HighKey - n->Key, 0, 131));
  }
  notes.SortByPos();
}

// ---- claw machine ---------------------------------------------------------------------------

void ClawTrashParts(int32_t value, int32_t& part, int32_t& parts) {
  static constexpr int32_t kParts[9][2] = {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {1, 3}, {2, 3}, {3, 3}, {1, 2}, {2, 2}};
  // A value outside the table gives 0 parts, which ClawNotes takes as nothing to remove.
  if (value < 0 || value >= 9) {
    part = parts = 0;
    return;
  }
  part = kParts[value][0];
  parts = kParts[value][1];
}

// Splits the stretched tick into whole periods and a fraction, and bends just the fraction, so the
// curve starts afresh in each period.
int32_t ClawDistort(int32_t x, double stretch, int32_t period, double tension) {
  const double p = std::max(period, 1);
  const double b = double(x) * stretch;
  // Rounding to float lifts a quotient that fell a hair short of a whole number, as products with
  // 4/3 can, so such a tick counts as the start of the next period.
  const double c = std::trunc(float(b / p));
  const double base = c * p;
  const double f = TensionCurveAt((b - base) / p, tension);
  return RoundClampInt32(p * f + base);
}

void ClawNotes(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask, const TClawSettings& s,
               int32_t minLength) {
  const int64_t P = std::max(s.Period, 1);
  const bool removes = s.Parts > 0 && s.Part >= 1 && s.Part <= s.Parts;
  // q is the removed ticks per period and K the kept ones. shift moves the removed part to the end
  // of the period, so one rule serves any part: for part 1 of 4 in 96 ticks, q is 24, K is 72 and
  // shift is 72.
  const int64_t q = removes ? P / s.Parts : 0;
  const int64_t K = P - q;
  const int64_t shift = removes ? (s.Parts - s.Part) * q : 0;
  // Stretching makes the kept ticks fill the period again: 72 * 4/3 = 96. Parts of 1 is excluded
  // because it would divide by zero.
  const double stretch = removes && s.Stretch && s.Parts > 1 ? double(s.Parts) / (s.Parts - 1) : 1.0;
  const double w = std::clamp(s.TimeDist, -1024, 1024) / 1024.0;
  // Grows exponentially with the setting, from 0 at the middle to 50 or -50 at its ends.
  const double tension = w == 0 ? 0 : 0.5 * (w > 0 ? 1 : -1) * (std::pow(101.0, std::fabs(w)) - 1);
  for (int i = 0; i < notes.Count; ++i) {
    TNoteEvent* n = notes.Note(i);
    if (!ToolTakesNote(n, idLow, idHigh, mask)) continue;
    const int64_t L0 = n->Length;
    int64_t x = n->Pos, L = n->Length;
    if (removes) {
      x += shift;
      int64_t r = x % P;
      // A start inside the removed part moves to the next period and the length gives up the same
      // ticks, so the end stays put. With K 72 and P 96, a note at 80 of length 40 becomes one at
      // 96 of length 24.
      if (r > K) {
        x += P - r;
        L -= P - r;
      }
      r = (x + L) % P;
      // An end inside the removed part is pulled back to where that part begins. A note lying
      // wholly inside gets a negative length here and is deleted further down.
      if (r > K) L -= r - K;
      const int64_t nx = x - (x / P) * q;
      // Takes out q for each period boundary the note crosses. With P 96 and q 24, a note at 48 of
      // length 60 crosses one and shrinks to 36. x must still be the old position here, which is
      // why nx is kept apart.
      L -= (((x % P) + L) / P) * q;
      x = nx - shift;
    }
    if (x < 0) {
      L += x;
      x = 0;
    }
    const auto dist = [&](int64_t t) {
      return ClawDistort(int32_t(std::clamp<int64_t>(t, 0, INT32_MAX)), stretch, int32_t(P), tension);
    };
    if (L0 > 0) {
      // Both ends are bent and the length is their difference, so notes that met end to start
      // still meet unless minLength lengthens the first.
      const int64_t end = dist(x + L);
      x = dist(x);
      L = end - x;
      // Notes are marked with ID -1 and removed after the loop, so the indices stay valid while it
      // runs.
      if (L < 1 || (s.DeleteShort && L < minLength)) n->SetId(-1);
      else L = std::max<int64_t>(L, minLength);
    } else {
      x = dist(x);
      if (L < 0) n->SetId(-1);
    }
    if (n->Id() == -1) continue;
    n->Pos = int32_t(std::clamp<int64_t>(x, 0, INT32_MAX));
    n->Length = int32_t(std::clamp<int64_t>(L, INT32_MIN, INT32_MAX));
  }
  notes.DeleteMarked();
  notes.SortByPos();
}

// ---- level scaling --------------------------------------------------------------------------

double ScaleLevel(double x, const TLevelScaleSettings& s) {
  const double c = std::clamp(s.Center, 0, 8192) / 8192.0;
  const double g = s.Mul / 8192.0, offset = s.Offset / 8192.0;
  const double v = std::clamp(s.Tension, -8192, 8192);
  // A full tension of 8192 gives 1000, and -8192 gives -1000.
  const double t = v == 0 ? 0 : (v > 0 ? 1 : -1) * (std::pow(1001.0, std::fabs(v) / 8192.0) - 1);
  // The distance from the centre is measured against the farther edge, so u stays within 0..1 for
  // x in 0..1. With the centre at 0.5, x = 0.75 gives u = 0.5.
  const double m = std::max(c, 1 - c);
  double u = m > 0 ? std::fabs(x - c) / m : 0;
  const double sign = x > c ? 1 : x < c ? -1 : 0;
  u = TensionCurveAt(u, t);
  return std::clamp(c + offset + g * m * sign * u, 0.0, 1.0);
}

void ScaleNoteLevels(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask, int level, int32_t vmin,
                     int32_t vmax, const TLevelScaleSettings& s) {
  const double vr = double(vmax) - vmin;
  // An empty or reversed lane has no scale to normalise by, and the division below would fail.
  if (vr <= 0) return;
  const int32_t top = NoteLevelMax(level);
  for (int i = 0; i < notes.Count; ++i) {
    TNoteEvent* n = notes.Note(i);
    if (!ToolTakesNote(n, idLow, idHigh, mask)) continue;
    uint8_t& b = NoteLevel(*n, level);
    int32_t v = RoundClampInt32(ScaleLevel((b - vmin) / vr, s) * vr + vmin);
    if (v < 1) v = 0;
    v = std::min(v, vmax);
    // The lane's vmax may lie above what this level can hold, so the level's own maximum has the
    // last word.
    b = uint8_t(std::clamp(v, 0, top));
  }
}

void ScaleEventLevels(TCtrlRecChannel& events, int32_t id, int32_t from, int32_t to, int32_t vmin, int32_t vmax,
                      bool isFloat, const TLevelScaleSettings& s) {
  const double vr = double(vmax) - vmin;
  for (int i = 0; i < events.Count; ++i) {
    TRecEvent* e = events.GetEventAtPos(i);
    if (e->Id != id || e->Pos < from || e->Pos > to) continue;
    // Float events are already on the 0..1 scale and ignore vmin and vmax. A value that is not
    // finite is scaled as 0, since NaN would pass through the clamps.
    if (isFloat) {
      const float f = EventValueToFloat(e->Value);
      e->Value = FloatToEventValue(std::clamp(float(ScaleLevel(std::isfinite(f) ? f : 0.0, s)), 0.0f, 1.0f));
    } else if (vr > 0) {
      const double y = ScaleLevel((double(e->Value) - vmin) / vr, s);
      e->Value = std::clamp(RoundClampInt32(y * vr + vmin), vmin, vmax);
    }
  }
  events.DeleteMarked();
}

// ---- strumizer ------------------------------------------------------------------------------

std::vector<int32_t> StrumOffsets(int32_t strength, int32_t tension, double unit, int count) {
  // The sign of the strength is dropped here; StrumNotes uses it to choose the direction. Full
  // strength gives 1, so the first offset equals unit, and strength 0 makes all offsets 0.
  const double m = (std::pow(51.0, std::abs(std::clamp(strength, -1024, 1024)) / 1024.0) - 1) / 50;
  // Each gap is the one before times this factor. At full strength with unit 32, tension 128 gives
  // 32, 96, 224 and tension -128 gives 32, 48, 56.
  const float factor = tension >= 0 ? 1 + tension / 128.0f : 1 + tension / 256.0f;
  std::vector<int32_t> out;
  float term = float(m * unit), sum = 0;
  for (int j = 0; j < count; ++j) {
    sum += term;
    out.push_back(std::clamp(RoundClampInt32(sum), -1000000000, 1000000000));
    term *= factor;
  }
  return out;
}

namespace {

int32_t Sign(int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The chords of the taken notes: notes of one start (or one end) in the order the strum takes
// them; a note joins before the first listed one whose key compares to its own as order says.
template <typename TTime>
std::vector<std::vector<int>> StrumChords(const TNoteRecChannel& work, int32_t id, uint8_t mask, TTime time) {
  std::vector<std::vector<int>> chords;
  std::vector<bool> done(size_t(work.Count), false);
  for (int i = 0; i < work.Count; ++i) {
    if (done[size_t(i)] || !ToolTakesNote(work.Note(i), id, id, mask)) continue;
    const int64_t t = time(*work.Note(i));
    std::vector<int> chord;
    for (int j = 0; j < work.Count; ++j) {
      if (done[size_t(j)] || !ToolTakesNote(work.Note(j), id, id, mask) || time(*work.Note(j)) != t) continue;
      done[size_t(j)] = true;
      chord.push_back(j);
    }
    chords.push_back(std::move(chord));
  }
  return chords;
}

// Order 1 lists the keys upwards and -1 downwards: 64, 60, 67 become 60, 64, 67 or 67, 64, 60.
std::vector<int> StrumOrder(const TNoteRecChannel& work, const std::vector<int>& chord, int32_t order) {
  std::vector<int> list;
  for (int j : chord) {
    const int key = work.Note(j)->Key;
    auto at = std::find_if(list.begin(), list.end(), [&](int l) { return Sign(work.Note(l)->Key - key) == order; });
    list.insert(at, j);
  }
  return list;
}

}  // namespace

void StrumNotes(TNoteRecChannel& notes, const TNoteRecChannel& snapshot, TNoteRecChannel& work, int32_t id,
                uint8_t mask, const TStrumSettings& s, int32_t ticksPerStep) {
  work.Assign(&snapshot);
  if (s.ChopChords) ChopChords(work, id, id, mask);
  // Until the final sort, notes and work share their indices. Chords are found in work, whose
  // times do not change, and the edits go to notes, so the end pass still groups by the original
  // ends after the start pass has moved notes.
  notes.Assign(&work);
  const int n = work.Count;
  if (s.Start) {
    const int32_t sign = Sign(s.StartStrength), velSign = Sign(s.VelStrength);
    const std::vector<int32_t> offsets = StrumOffsets(s.StartStrength, s.StartTension, 32, n);
    const std::vector<int32_t> falls = StrumOffsets(s.VelStrength, s.VelTension, 32, n);
    int32_t dir = 1;
    for (const std::vector<int>& chord :
         StrumChords(work, id, mask, [](const TNoteEvent& e) { return int64_t(e.Pos); })) {
      if (chord.size() < 2) continue;
      const std::vector<int> list = StrumOrder(work, chord, sign * dir);
      const size_t count = list.size();
      for (size_t j = 1; j < count; ++j) {
        TNoteEvent* e = notes.Note(list[j]);
        e->Pos = int32_t(std::min<int64_t>(int64_t(e->Pos) + offsets[j - 1], INT32_MAX));
        // Taking the delay off the length keeps the note's end where it was.
        if (s.LeaveEnd) e->Length -= offsets[j - 1];
      }
      if (s.Ahead) {
        // Moving the whole chord back by the largest offset puts its last note on the original
        // start.
        const int32_t last = offsets[count - 2];
        for (int l : list) {
          TNoteEvent* e = notes.Note(l);
          e->Pos = std::max(0, e->Pos - last);
          if (s.LeaveEnd) e->Length += last;
        }
      }
      for (size_t j = 0; j < count; ++j) {
        // With a falling side the strum's last note keeps its velocity and those before lose more.
        const size_t k = velSign == 1 ? j : count - 1 - j;
        if (k == 0) continue;
        TNoteEvent* e = notes.Note(list[j]);
        const int32_t v = e->Velocity - falls[k - 1];
        // A fall stops at velocity 8 and leaves lower velocities alone: 100 minus 32 gives 68,
        // while 20 minus 32 gives 8.
        if (v < e->Velocity) e->Velocity = uint8_t(std::max(v, std::min<int32_t>(e->Velocity, 8)));
      }
      // Single notes were skipped above, so they do not use up a change of direction.
      if (s.Alternate) dir = -dir;
    }
  }
  if (s.End && s.EndStrength != 0) {
    const int32_t sign = Sign(-s.EndStrength);
    const std::vector<int32_t> offsets = StrumOffsets(s.EndStrength, s.EndTension, 2.0 * ticksPerStep, n);
    int32_t dir = 1;
    for (const std::vector<int>& chord :
         StrumChords(work, id, mask, [](const TNoteEvent& e) { return int64_t(e.Pos) + e.Length; })) {
      if (chord.size() < 2) continue;
      const std::vector<int> list = StrumOrder(work, chord, sign * dir);
      // The first listed note keeps its end and the later ones end earlier by growing amounts.
      for (size_t j = 1; j < list.size(); ++j) notes.Note(list[j])->Length -= offsets[j - 1];
      if (s.Alternate) dir = -dir;
    }
  }
  for (int i = 0; i < notes.Count; ++i)
    if (notes.Note(i)->Length < 1 && ToolTakesNote(notes.Note(i), id, id, mask)) notes.Note(i)->Length = 1;
  notes.SortByPos();
}

}  // namespace kw
