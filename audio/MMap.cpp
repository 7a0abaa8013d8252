/*
 * Turns drawn curves into values that can be looked up or rendered. TMMap condenses its points
 * into Table on Recalculate, with short forms for constant and straight curves. TMEQMap holds its
 * points either in Hz or on a frequency axis of length 1; fAxisForm tells which, and ToHz and
 * ToAxis switch between them. TVelMap adds a second table sampled in steps of 1/128. The tables
 * are copies of the curve, so a change to Points shows in them only after they are rebuilt.
 */
#include "audio/MMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/DSP_IPP.h"
#include "core/Stream.h"

namespace kw {

namespace {

// Compares the bits, so 0 and -0 differ while a NaN equals its own copy.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

bool SamePoint(const TMEnvPoint& a, const TMEnvPoint& b) {
  return a.TimeOffset == b.TimeOffset && a.Value == b.Value && a.Tension == b.Tension && a.CurveType == b.CurveType &&
         a.ArpBreak == b.ArpBreak && a.Reserved == b.Reserved;
}

}  // namespace

TMMap::TMMap() : TCustomMEnvelope(kClassMap, 0) {
  // The reset runs while the map's own fields are unset, so a new map holds two points of
  // value 0 at 0 and at the free length until its owner resets it.
  TMMap::Reset();
  ResetValue = static_cast<float>(1 - Center);
  Flags = 32;
  Length = 1.0;
  FilterStepMs = 1.0;
}

std::unique_ptr<TCustomMEnvelope> TMMap::NewInstance() const { return std::make_unique<TMMap>(); }

void TMMap::SetCenter(double center) {
  TCustomMEnvelope::SetCenter(center);
  // A center of 0.5 resets to 0.5, which is 0 once the center is taken off; a center of 0 resets
  // to 1.
  ResetValue = static_cast<float>(1 - Center);
}

std::unique_ptr<TCustomMEnvelope> TMMap::Clone() const {
  std::unique_ptr<TCustomMEnvelope> c = TCustomMEnvelope::Clone();
  auto* map = static_cast<TMMap*>(c.get());
  map->ResetValue = ResetValue;
  map->DefaultPoints = DefaultPoints;
  map->TableSize = TableSize;
  // TableSize is set only after the base copy, so the table is built again at that size.
  map->BuildTable();
  return c;
}

// Both ends stay fixed, so a curve of two points has nothing to move.
bool TMMap::CanMovePoint(int32_t n) const { return n >= 1 && n <= LastIndex() - 1; }

bool TMMap::CanDeletePoint(int32_t n) const { return n >= 1 && n <= LastIndex() - 1; }

void TMMap::Reset() {
  SyncFlags = 0;
  Enabled = -1;
  ClearMarkers();
  // Stored points take the place of the flat curve. This path does not rebuild the table, so
  // Recalculate has to follow.
  if (!DefaultPoints.empty()) {
    Points = DefaultPoints;
    return;
  }
  Points.clear();
  AddPoint(0, ResetValue, 0);
  AddPoint(Length, ResetValue, 0);
}

void TMMap::StoreAsDefault() {
  // Cleared first, because IsDefault would otherwise compare with the old stored points instead of
  // the built-in curve. A curve equal to the built-in one is stored as nothing.
  DefaultPoints.clear();
  if (!IsDefault()) DefaultPoints = Points;
}

bool TMMap::IsDefault() const {
  // Without stored points a flat curve at ResetValue is the default, however many points it has.
  if (DefaultPoints.empty()) {
    float v = 0;
    return IsConstant(v) && v == ResetValue;
  }
  if (DefaultPoints.size() != Points.size()) return false;
  for (size_t i = 0; i < Points.size(); ++i)
    if (!SamePoint(Points[i], DefaultPoints[i])) return false;
  return true;
}

// Without points, value stays untouched; otherwise it receives the first point's value even when
// the answer is false.
bool TMMap::IsConstant(float& value) const {
  if (Points.empty()) return false;
  value = Points[0].Value;
  for (const TMEnvPoint& p : Points)
    if (!SameBits(p.Value, value)) return false;
  return true;
}

bool TMMap::IsStraightLine() const {
  if (Points.size() != 2) return false;
  const TMEnvPoint& p = Points[1];
  return IsStraightAtZeroTension(p.CurveType) && SameBits(p.Tension, 0.0f);
}

void TMMap::Recalculate() {
  TCustomMEnvelope::Recalculate();
  BuildTable();
}

// Picks the smallest table for the curve: one entry for a constant, two for a straight line,
// otherwise TableSize samples with the repeats at both ends left out. For the last two, TableScale
// turns a position into a sample index. A negative size means no table.
void TMMap::BuildTable() {
  Table.clear();
  if (TableSize < 0) return;
  float c = 0;
  double x;
  if (IsConstant(c)) {
    TableSkip = 0;
    TableLast = 0;
    Table.assign(1, static_cast<float>(c - Center));
    return;
  }
  if (IsStraightLine()) {
    TableSkip = 0;
    TableLast = 1;
    Table = {static_cast<float>(Points[0].Value - Center), static_cast<float>(Points[1].Value - Center)};
    x = 1;
  } else {
    // With size 0 only the two short forms above give a table.
    if (TableSize < 1) return;
    const int32_t n = TableSize;
    // The samples include both ends, hence n - 1 steps; a single sample needs no step and must not
    // divide by 0.
    const double step = n > 1 ? Length / (n - 1) : 0;
    TMEnvPlayState s;
    InitRenderState(s);
    Table.reserve(static_cast<size_t>(n));
    TableSkip = 0;
    const float first = s.Value;
    Table.push_back(first);
    bool differed = false;
    // Repeats of the first sample are only counted. Samples 0, 0, 0, 0.5, 1, 1 give TableSkip 2
    // and the entries 0, 0.5, 1, 1; the cut below drops the last one, so TableLast is 2. Sample i
    // is then entry i - 2, held within 0 to 2.
    for (int32_t i = 1; i < n; ++i) {
      AdvanceState(s, step);
      if (!differed && SameBits(s.Value, first)) {
        ++TableSkip;
        continue;
      }
      differed = true;
      Table.push_back(s.Value);
    }
    size_t last = Table.size() - 1;
    while (last > 0 && SameBits(Table[last - 1], Table[last])) --last;
    Table.resize(last + 1);
    Table.shrink_to_fit();
    TableLast = static_cast<int32_t>(last);
    x = n - 1;
  }
  TableScale = static_cast<float>(x / Length);
}

void TMMap::StartAt(TMEnvPlayState& state, double x) {
  TCustomMEnvelope::InitPlayState(state);
  AdvanceState(state, x);
}

void TMMap::RenderSingles(float* out, int32_t n, double step) const {
  float c = 0;
  // A constant curve needs neither a play state nor the step. The plain fill serves when the IPP
  // entry is not bound.
  if (n > 0 && out && IsConstant(c)) {
    const float v = static_cast<float>(c - Center);
    if (ippsSet_32f) ippsSet_32f(v, out, n);
    else std::fill(out, out + n, v);
    return;
  }
  TCustomMEnvelope::RenderSingles(out, n, step);
}

void TMMap::RenderDoubles(double* out, int32_t n, double step) const {
  float c = 0;
  if (n > 0 && out && IsConstant(c)) {
    const double v = double(c) - Center;
    if (ippsSet_64f) ippsSet_64f(v, out, n);
    else std::fill(out, out + n, v);
    return;
  }
  TCustomMEnvelope::RenderDoubles(out, n, step);
}

TMEQMap::TMEQMap() {
  ClassID = kClassEQMap;
  Length = kFreeLength;
  // Half of full scale is unity gain: a new curve changes nothing.
  ResetValue = 0.5f;
  // The base constructor has already made points with other settings, so they are made again with
  // this length and value.
  TMEQMap::Reset();
  Recalculate();
}

std::unique_ptr<TCustomMEnvelope> TMEQMap::NewInstance() const { return std::make_unique<TMEQMap>(); }

// The axis runs from about 32.7 Hz to half the sample rate, so it has to be set up again when the
// rate changes. Without a rate it stays as it is.
void TMEQMap::SetupAxis(double curvature) {
  if (SampleRate <= 0) return;
  // 440 Hz is note 57: the axis starts at note 12, C1.
  SetupFreqScale(FreqAxis, 0, 440 * std::pow(2.0, (12 - 57) / 12.0), SampleRate / 2, curvature);
}

// FreqTop corresponds to half the sample rate: frequencies are scaled by that ratio here and back
// again in HzToAxis.
double TMEQMap::AxisToHz(double position) const {
  return FreqAxis.FreqTop > 0 ? FreqScaleToHz(FreqAxis, position) * (SampleRate / 2) / FreqAxis.FreqTop : 0;
}

double TMEQMap::HzToAxis(double frequency) const {
  return SampleRate > 0 ? HzToFreqScale(FreqAxis, FreqAxis.FreqTop * frequency / (SampleRate / 2)) : 0;
}

std::vector<double> TMEQMap::AbsoluteTimes() const {
  std::vector<double> t(Points.size());
  double at = 0;
  // A running sum: offsets 0, 100, 200 give 0, 100, 300.
  for (size_t i = 0; i < Points.size(); ++i) t[i] = at += Points[i].TimeOffset;
  return t;
}

// Inverse of AbsoluteTimes; times needs an entry for each point. Times 0, 0.4, 0.39 give offsets
// 0, 0.4, 0, since an offset never goes below 0.
void TMEQMap::SetAbsoluteTimes(const std::vector<double>& times) {
  double previous = 0;
  for (size_t i = 0; i < Points.size(); ++i) {
    // The axis below its low end may round a hair below the previous point.
    const double t = std::max(times[i], previous);
    Points[i].TimeOffset = static_cast<float>(t - previous);
    previous = t;
  }
}

void TMEQMap::ToHz() {
  if (SampleRate <= 0 || !fAxisForm) return;
  // The axis is not linear, so positions are converted, not the offsets between them.
  std::vector<double> t = AbsoluteTimes();
  for (double& x : t) x = AxisToHz(x);
  SetAbsoluteTimes(t);
  Length = kFreeLength;
  fAxisForm = false;
  Recalculate();
}

void TMEQMap::ToAxis(bool trimAfter) {
  if (SampleRate <= 0 || fAxisForm) return;
  std::vector<double> t = AbsoluteTimes();
  for (double& x : t) x = HzToAxis(x);
  SetAbsoluteTimes(t);
  // The new length has to be in place before the trim and before the table is built from it.
  Length = 1.0;
  fAxisForm = true;
  if (trimAfter) TrimToLength();
  Recalculate();
}

void TMEQMap::Write(TStream& stream) const {
  if (!fAxisForm) {
    TMMap::Write(stream);
    return;
  }
  // Stored in Hz form: a converted copy, so the curve being edited keeps its exact times.
  TMemoryStream m;
  // The qualified name matters: Write itself would come back here without end while fAxisForm is
  // set.
  TMMap::Write(m);
  m.SetPosition(0);
  TMEQMap hz;
  hz.Serialize(m, false);
  // The rate is given only after the read, because with a rate Serialize would pass the points
  // through ToAxis as if they were Hz. fAxisForm is then set by hand so that ToHz does convert.
  hz.SampleRate = SampleRate;
  hz.FreqAxis = FreqAxis;
  hz.Length = Length;
  hz.fAxisForm = true;
  hz.ToHz();
  hz.TMMap::Write(stream);
}

void TMEQMap::Serialize(TStream& stream, bool saving) {
  if (saving) {
    Write(stream);
    return;
  }
  // The stream holds Hz form: read without a fixed length, so no point is moved to fit one.
  const double length = Length;
  Length = kFreeLength;
  const int32_t version = ReadBase(stream);
  if (version < 0) {
    // A failed read puts the old length back.
    Length = length;
    return;
  }
  ReadClassPart(stream, version);
  // With a rate the curve goes back onto the axis it was on.
  fAxisForm = false;
  ToAxis(true);
  Recalculate();
}

std::unique_ptr<TCustomMEnvelope> TMEQMap::Clone() const {
  // The base copies through the stream, which holds Hz form.
  std::unique_ptr<TCustomMEnvelope> c = TMMap::Clone();
  auto* map = static_cast<TMEQMap*>(c.get());
  map->SampleRate = SampleRate;
  map->FreqAxis = FreqAxis;
  map->fAxisForm = false;
  map->Length = kFreeLength;
  // No trimming here, so the copy keeps points beyond the axis end.
  if (fAxisForm) map->ToAxis(false);
  return c;
}

std::unique_ptr<TCustomMEnvelope> TVolMap::NewInstance() const { return std::make_unique<TVolMap>(); }

// ---- TVelMap ----

TVelMap::TVelMap() {
  // A new curve is already the identity line with its table, so a reader never sees zeros.
  TVelMap::Reset();
  TVelMap::Recalculate();
}

std::unique_ptr<TCustomMEnvelope> TVelMap::NewInstance() const { return std::make_unique<TVelMap>(); }

std::unique_ptr<TCustomMEnvelope> TVelMap::Clone() const {
  std::unique_ptr<TCustomMEnvelope> c = TMMap::Clone();
  static_cast<TVelMap*>(c.get())->BuildVelTable();
  return c;
}

void TVelMap::Reset() {
  TMMap::Reset();
  if (Points.size() < 2) return;
  // Lifts the flat two-point curve into the line from 0 to 1.
  Points[0].Value = 0;
  Points[1].Value = 1;
}

void TVelMap::Recalculate() {
  TMMap::Recalculate();
  BuildVelTable();
}

void TVelMap::BuildVelTable() {
  TMEnvPlayState s;
  InitRenderState(s);
  // Entry i holds the value at i / 128, so entry 64 of the identity line is 0.5.
  for (float& v : VelTable) {
    v = s.Value;
    AdvanceState(s, 1.0 / 128);
  }
}

// Tests for the identity line itself, not for stored points, so StoreAsDefault stores nothing for
// that line.
bool TVelMap::IsDefault() const {
  return Points.size() == 2 && Points[0].Value == 0 && Points[1].Value == 1 && Points[1].Tension == 0 &&
         Points[1].CurveType < 2;
}

}  // namespace kw
