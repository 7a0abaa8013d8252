// Editing a curve: points, markers, cleaning, length, whole-curve transforms and the tension
// text of the editors. Markers are point indices and follow their points; the loop's two
// points always hold the same value; the first point keeps its place.
#include <algorithm>
#include <cmath>

#include "audio/CustomMEnvelope.h"
#include "audio/EnvelopeStroke.h"
#include "audio/SoundProcs.h"

namespace kw {

// ---- Points ----

int32_t TCustomMEnvelope::AddPoint(double timeOffset, float value, float tension) {
  // Appends without recalculating: the coefficients and weight stay 0 until the next Recalculate.
  TMEnvPoint p;
  p.TimeOffset = static_cast<float>(timeOffset);
  p.Value = value;
  p.Tension = tension;
  Points.push_back(p);
  return LastIndex();
}

int32_t TCustomMEnvelope::AddPointAt(double time, float value, float tension) {
  const double offset = time - GetPointTime(LastIndex());
  return AddPoint(offset > 0 ? offset : 0, value, tension);
}

// The new point goes behind points at the same time and, unless the curve is empty, never before
// point 0. With offsets 0, 4, 4 a point at 6 gets offset 2 and the next offset drops from 4 to 2,
// so later points keep their times.
int32_t TCustomMEnvelope::InsertPoint(double time, float value, float tension) {
  time = std::clamp(time, 0.0, Length);
  int32_t k = 0;
  double before = 0;  // absolute time of point k - 1
  if (!Points.empty()) {
    const int32_t count = static_cast<int32_t>(Points.size());
    double t = Points[0].TimeOffset;
    k = 1;
    before = t;
    while (k < count && t + Points[k].TimeOffset <= time) {
      t += Points[k].TimeOffset;
      before = t;
      ++k;
    }
  }
  TMEnvPoint p;
  const double offset = time - before;
  p.TimeOffset = offset > 0 ? static_cast<float>(offset) : 0.0f;
  p.Value = value;
  p.Tension = tension;
  Points.insert(Points.begin() + k, p);
  if (k + 1 <= LastIndex()) Points[k + 1].TimeOffset -= p.TimeOffset;
  // Markers must follow their points before Recalculate reads them for the weights.
  ShiftMarkers(k, 1);
  Recalculate();
  return k;
}

int32_t TCustomMEnvelope::FindPointAt(double time) const {
  double t = 0;
  for (int32_t i = 0; i <= LastIndex(); ++i) {
    t += Points[i].TimeOffset;
    if (std::fabs(t - time) < kEnvTimeEpsilon) return i;
  }
  return -1;
}

int32_t TCustomMEnvelope::SplitAt(double time) {
  const int32_t found = FindPointAt(time);
  if (found >= 0) return found;
  return InsertPoint(time, static_cast<float>(GetValueAt(time) + Center), 0);
}

// With slide off the next point takes up the move, so later points stay: offsets 2 and 3 with 6
// asked give 5 and 0. With slide on later points move along, unless the last one is fixed: then
// its offset pays for the move and limits it.
void TCustomMEnvelope::SetPoint(int32_t index, bool slide, double timeOffset, float value) {
  if (!(timeOffset > 0)) timeOffset = 0;
  if (!IsPoint(index)) return;
  const int32_t last = LastIndex();
  if (CanMovePoint(index)) {
    TMEnvPoint& p = Points[index];
    const bool hasNext = index < last;
    const bool fixedEnd = !CanMovePoint(last);
    if (!slide && hasNext) timeOffset = std::min(timeOffset, double(p.TimeOffset) + Points[index + 1].TimeOffset);
    if (slide && fixedEnd) {
      const double d = timeOffset - p.TimeOffset;
      if (d > Points[last].TimeOffset) timeOffset -= d - Points[last].TimeOffset;
    }
    const float old = p.TimeOffset;
    p.TimeOffset = static_cast<float>(timeOffset);
    const float d = p.TimeOffset - old;
    if (!slide && hasNext) Points[index + 1].TimeOffset -= d;
    else if (slide && fixedEnd) Points[last].TimeOffset -= d;
  }
  Points[index].Value = value;
  const int32_t e = GetLoopEndIndex();
  if (e >= 0 && (index == e || index == LoopStartPoint) && LoopStartPoint <= last) {
    Points[e].Value = value;
    Points[LoopStartPoint].Value = value;
  }
  Recalculate();
}

void TCustomMEnvelope::DeletePoint(int32_t index) {
  if (!CanDeletePoint(index) || !IsPoint(index)) return;
  // The next point takes over the removed time so later points stay put; removing the last point
  // shortens the curve.
  if (index < LastIndex()) Points[index + 1].TimeOffset += Points[index].TimeOffset;
  Points.erase(Points.begin() + index);
  ShiftMarkers(index, -1);
  Recalculate();
}

// ---- Markers ----

int32_t TCustomMEnvelope::GetLoopEndIndex() const {
  if (LoopStartPoint < 0) return -1;
  if (SustainPoint < 0) return LastIndex();
  return std::min(LastIndex(), SustainPoint);
}

void TCustomMEnvelope::SetLoop(int32_t loopStart, int32_t sustain) {
  if (!(Flags & kEnvAllowLoop)) return;
  SustainPoint = sustain;
  // A loop start at or behind the sustain point is dropped while the sustain point stays:
  // SetLoop(3, 3) leaves just the sustain at 3.
  LoopStartPoint = loopStart >= sustain && sustain >= 0 ? -1 : loopStart;
  const int32_t e = GetLoopEndIndex();
  // Setting the loop end to itself gives the loop start its value and recalculates.
  if (IsPoint(e)) SetPoint(e, false, Points[e].TimeOffset, Points[e].Value);
}

void TCustomMEnvelope::MakeAllLoop() {
  if (!(Flags & kEnvAllowLoop) || Points.empty()) return;
  if (LoopStartPoint == 0 && SustainPoint == LastIndex()) return;
  const float first = Points[0].Value;
  // SetLoop gives the loop start the value of the loop end, so without this closing point the
  // first point would lose its value. Values 0, 1 become 0, 1, 0, looping from point 0 to 2.
  if (Points.back().Value != first) Points[AddPoint(0, first, 0)].CurveType = kCurveHold;
  SetLoop(0, LastIndex());
}

// Call it after the points have changed, since the last-point test uses the new count. A shift of
// 1 raises markers at or behind index; -1 clears the one on index and lowers those behind: with
// index 4, markers 2, 4, 6 become 2, -1, 5. A shift of 0 runs just the loop-end step.
void TCustomMEnvelope::ShiftMarkers(int32_t index, int32_t shift) {
  if (shift != 0) {
    for (int32_t* m : {&DecayPoint, &LoopStartPoint, &SustainPoint}) {
      if (*m < index) continue;
      *m = *m == index && shift == -1 ? -1 : *m + shift;
    }
  }
  // A loop that ends at the last point follows a new last point's value.
  if (LoopStartPoint >= 0 && SustainPoint == -1 && !Points.empty() && index >= LastIndex())
    SetLoop(LoopStartPoint, -1);
}

bool TCustomMEnvelope::IsPointProtected(int32_t index) const {
  if (IsPoint(index) && Points[index].ArpBreak) return true;
  return index == DecayPoint || index == LoopStartPoint || index == SustainPoint;
}

// ---- Cleaning and length ----

void TCustomMEnvelope::RemoveRedundantPoints() {
  const int32_t last = LastIndex();
  for (int32_t i = 1; i < last; ++i) {
    // Point i goes when it lies in a flat run or repeats a value ahead of another hold. A point
    // already marked keeps its Value for the next test, so four equal, unprotected points shrink
    // to the first and last.
    if (IsPointProtected(i - 1) || IsPointProtected(i) || IsPointProtected(i + 1)) continue;
    const TMEnvPoint &a = Points[i - 1], &b = Points[i], &c = Points[i + 1];
    if (a.Value == b.Value && (c.Value == b.Value || (b.CurveType == kCurveHold && c.CurveType == kCurveHold)))
      Points[i].CurveType = kCurveRemoved;
  }
  PackPoints();
}

void TCustomMEnvelope::PackPoints() {
  // Compacted in place; the offsets of removed points go to the next kept point.
  int32_t* const markers[3] = {&DecayPoint, &LoopStartPoint, &SustainPoint};
  // New indices are gathered apart, as the loop still compares the old ones; a marker on a removed
  // point ends as -1.
  int32_t moved[3] = {-1, -1, -1};
  size_t kept = 0;
  double carried = 0;
  for (size_t i = 0; i < Points.size(); ++i) {
    if (Points[i].CurveType == kCurveRemoved) {
      carried += Points[i].TimeOffset;
      continue;
    }
    for (int m = 0; m < 3; ++m)
      if (*markers[m] == static_cast<int32_t>(i)) moved[m] = static_cast<int32_t>(kept);
    TMEnvPoint p = Points[i];
    // Offsets 0, 1, 2, 3 without point 2 become 0, 1, 5. Time removed behind the last kept point
    // is lost and the curve gets shorter.
    p.TimeOffset = static_cast<float>(p.TimeOffset + carried);
    carried = 0;
    Points[kept++] = p;
  }
  Points.resize(kept);
  for (int m = 0; m < 3; ++m) *markers[m] = moved[m];
  ShiftMarkers(LastIndex(), 0);
  Recalculate();
}

void TCustomMEnvelope::TrimToLength() {
  if (Length == kFreeLength) return;
  const int32_t k = SplitAt(Length);
  if (k >= 0 && k < LastIndex()) {
    Points.resize(static_cast<size_t>(k) + 1);
    // Ends in PackPoints, which clears markers behind the new end and recalculates even when no
    // point was redundant.
    RemoveRedundantPoints();
  }
}

void TCustomMEnvelope::FitToLength() {
  if (Length == kFreeLength) return;
  if (Points.empty()) InsertPoint(0, GetResetValue(), 0);
  if (Points[0].TimeOffset > 0) InsertPoint(0, Points[0].Value, 0);
  // A total of 4 for a Length of 1 scales by 0.25. A curve without duration cannot be scaled and
  // gets its last value repeated at Length instead.
  const double total = GetLength();
  if (total > 0) ScaleTimes(Length / total);
  else InsertPoint(Length, Points.back().Value, 0);
}

// ---- Whole-curve transforms ----

void TCustomMEnvelope::ScaleTimes(double factor) {
  if (factor == 1) return;
  for (TMEnvPoint& p : Points) p.TimeOffset = static_cast<float>(p.TimeOffset * factor);
}

// Until ToRelativeTimes runs, TimeOffset holds times from the start, so GetPointTime, Recalculate
// and other methods that sum offsets must not be called in between. Offsets 0, 1, 2 become 0, 1,
// 3.
void TCustomMEnvelope::ToAbsoluteTimes() {
  double t = 0;
  for (TMEnvPoint& p : Points) {
    t += p.TimeOffset;
    p.TimeOffset = static_cast<float>(t);
  }
}

void TCustomMEnvelope::ToRelativeTimes() {
  double previous = 0;
  for (TMEnvPoint& p : Points) {
    const double t = p.TimeOffset;
    p.TimeOffset = static_cast<float>(t - previous);
    previous = t;
  }
}

void TCustomMEnvelope::InvertValues() {
  for (TMEnvPoint& p : Points) p.Value = 1 - p.Value;
  Recalculate();
}

void TCustomMEnvelope::ScaleValues(float newMin, float newMax) {
  if (Points.empty()) return;
  float lo = 100, hi = -100;
  for (const TMEnvPoint& p : Points) {
    lo = std::min(lo, p.Value);
    hi = std::max(hi, p.Value);
  }
  // A flat curve has no span to divide by and stays as it is. Values 0.2 to 0.6 scaled to 0..1 use
  // a factor of 2.5, so 0.4 becomes 0.5.
  if (!(hi - lo > 0)) return;
  const double scale = (double(newMax) - newMin) / (double(hi) - lo);
  for (TMEnvPoint& p : Points) p.Value = static_cast<float>(newMin + (double(p.Value) - lo) * scale);
  Recalculate();
}

void TCustomMEnvelope::EaseSteepSteps() {
  for (int32_t i = 1; i <= LastIndex(); ++i) {
    TMEnvPoint& p = Points[i];
    if (!(p.TimeOffset < 0.04f) || !IsStraightAtZeroTension(p.CurveType)) continue;
    if (!CanMovePoint(i - 1) || i - 1 == LoopStartPoint || i - 1 == SustainPoint) continue;
    TMEnvPoint& q = Points[i - 1];
    // The earlier point moves back while p keeps its absolute time. An offset of 0 and a jump of
    // 0.5 move it by 0.02; its own offset is the limit, or it would pass its predecessor.
    const float m = std::min((0.04f - p.TimeOffset) * std::fabs(p.Value - q.Value), q.TimeOffset);
    q.TimeOffset -= m;
    p.TimeOffset += m;
  }
  Recalculate();
}

std::string TCustomMEnvelope::GetTensionText(int32_t index) const {
  if (!IsPoint(index)) return std::string();
  std::string text = FormatFixed(std::fabs(double(Points[index].Tension)) * 100, 2) + "%";
  const int32_t n = GetStepCount(index);
  if (n >= 0) text = std::to_string(n + 1) + " step" + (n + 1 > 1 ? "s" : "") + " / " + text;
  return text;
}

void StrokeEnvelopeAt(TCustomMEnvelope& e, double t, float value, double window, bool drawing, float tension,
                      uint8_t curveType, bool pulse) {
  int32_t kept = -1;
  bool removed = false;
  double pt = 0;
  for (int32_t j = 0; j < int32_t(e.Points.size()); ++j) {
    pt += e.Points[size_t(j)].TimeOffset;
    if (std::fabs(pt - t) > window) continue;
    // While drawing, the first point that sits at t or cannot be deleted is kept to take the new
    // value; other deletable points in the window go. Erasing removes each deletable one.
    if (e.CanDeletePoint(j) && (!drawing || kept >= 0 || std::fabs(pt - t) > kEnvTimeEpsilon)) {
      e.Points[size_t(j)].CurveType = kCurveRemoved;
      removed = true;
    } else if (kept < 0) {
      kept = j;
    }
  }
  if (removed) {
    // Packing keeps the marked points' time in the next point; the kept index may move.
    const double keptTime = kept >= 0 ? e.GetPointTime(kept) : 0;
    e.PackPoints();
    // Looked up by time, as removals shift indices. If rounding of the merged offsets moved the
    // point too far, kept becomes -1 and a new point is inserted.
    if (kept >= 0) kept = e.FindPointAt(keptTime);
  }
  if (!drawing) return;
  if (kept >= 0) {
    e.Points[size_t(kept)].Value = value;
    return;
  }
  const int32_t i = e.InsertPoint(t, value, tension);
  if (e.IsPoint(i)) {
    e.Points[size_t(i)].Tension = pulse ? 0 : tension;
    e.Points[size_t(i)].CurveType = pulse ? uint8_t(kCurveHold) : curveType;
  }
}

}  // namespace kw
