// The curve object: construction, reset, values and times, the stream, the state file and
// the recalculation of the computed fields.
#include "audio/CustomMEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/FileNames.h"
#include "core/Stream.h"
#include "platform/FileReplace.h"

namespace kw {

// Indexed by CurveType, so the order must follow the kCurve values; kCurveRemoved (255) lies
// outside the table.
const char* const CurveTypeNames[kCurveTypeCount] = {
    "Single curve", "Double curve",   "Hold",      "Stairs", "Smooth stairs",  "Pulse",         "Wave",
    "Single curve 2", "Double curve 2", "Half sine", "Smooth", "Single curve 3", "Double curve 3"};

const char* const EnvelopeFileFilter = "Envelope state file (*.tnv)|*.tnv";

bool IsEnvelopeStateFile(const std::string& name) {
  const std::string ext = UpperFileExtension(name);
  return ext == ".TNV" || ext == ".ZIV";
}

namespace {

constexpr int64_t kSettingsBytes = 20;
// Keeps ComputeWeights from dividing by a section of no length: the remaining time is 0 there too,
// so the weight becomes 0 and not NaN.
constexpr double kWeightFloor = 1.0 / 65536;  // 2^-16

// Bytes of one point in a stream of the given version.
int64_t PointBytes(int32_t version, int32_t classID) {
  // Two doubles, a float and four bytes from version 2 on. Older points hold the value as a float;
  // version 1 adds the tension and four shape bytes, version 0 the tension alone, so a version 1
  // point with a float offset takes 4 + 4 + 8 = 16 bytes.
  if (version >= 2) return 24;
  const int64_t offset = classID == kClassOldDoubles ? 8 : 4;
  return offset + 4 + (version == 1 ? 8 : 4);
}

// Copies instead of casting, as p may be unaligned. It moves p on without a bounds check: ReadBase
// sizes its block to cover the reads.
template <class T>
T Take(const uint8_t*& p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  p += sizeof(T);
  return v;
}

template <class T>
void Put(std::vector<uint8_t>& out, T v) {
  const auto* b = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), b, b + sizeof(T));
}

}  // namespace

bool IsStraightAtZeroTension(uint8_t t) {
  return t == kCurveSingle || t == kCurveDouble || t == kCurveSingle2 || t == kCurveDouble2 || t == kCurveHalfSine ||
         t == kCurveSingle3 || t == kCurveDouble3;
}

TCustomMEnvelope::TCustomMEnvelope(int32_t classID, double center) : Center(center), ClassID(classID) {
  ResetBase();
}

void TCustomMEnvelope::ResetBase() {
  SyncFlags = 0;
  Enabled = -1;
  ClearMarkers();
  Points.clear();
  AddPoint(0, GetResetValue(), 0);
}

void TCustomMEnvelope::Reset() { ResetBase(); }

float TCustomMEnvelope::GetResetValue() const { return static_cast<float>(1 - Center); }

void TCustomMEnvelope::SetCenter(double center) {
  Center = center;
  Recalculate();
}

void TCustomMEnvelope::SetTimeBase(double normalBase, double tempoBase) {
  const double old = TimeBase;
  TimeBase = (SyncFlags & kSyncTempo) ? tempoBase : normalBase;
  TimeBaseRatio = old != 0 ? TimeBase / old : 1;
}

bool TCustomMEnvelope::CanMovePoint(int32_t n) const { return n >= 1 && n <= LastIndex(); }

bool TCustomMEnvelope::CanDeletePoint(int32_t n) const { return n >= 1 && n <= LastIndex(); }

std::unique_ptr<TCustomMEnvelope> TCustomMEnvelope::NewInstance() const {
  return std::make_unique<TCustomMEnvelope>(ClassID, Center);
}

std::unique_ptr<TCustomMEnvelope> TCustomMEnvelope::Clone() const {
  std::unique_ptr<TCustomMEnvelope> c = NewInstance();
  c->TimeBase = TimeBase;
  c->SetCenter(Center);
  c->Flags = Flags;
  c->Clamp = Clamp;
  c->ClassID = ClassID;
  c->Length = Length;
  c->FilterStepMs = FilterStepMs;
  // The curve travels through its stream, so the settings above must be in place first: ReadBase
  // refuses another ClassID, drops markers and arpeggiator breaks according to Flags and stretches
  // the times to Length.
  CopyEnvelope(*c, *this);
  return c;
}

// Offsets are summed from the start, so the cost grows with n. Past the end it gives the last
// point's time; a negative n, as LastIndex gives for an empty curve, gives 0.
double TCustomMEnvelope::GetPointTime(int32_t n) const {
  n = std::min(n, LastIndex());
  double t = 0;
  for (int32_t i = 0; i <= n; ++i) t += Points[i].TimeOffset;
  return t;
}

// An index that names no point counts as value 0. With a modulation of 0 the stored value passes
// without the limits. Value 0.8, weight 0.5 and modulation 0.6 give 1.1, limited to 1; a Center of
// 0.5 then leaves 0.5.
double TCustomMEnvelope::ModulatedValue(int32_t n, float modulation, bool clamped) const {
  if (!IsPoint(n)) return -Center;
  double v = Points[n].Value;
  if (modulation != 0) {
    v += double(Points[n].Weight) * modulation;
    if (clamped && Clamp) v = std::clamp(v, MinValue, MaxValue);
  }
  return v - Center;
}

double TCustomMEnvelope::GetPointValue(int32_t n, float modulation) const {
  return ModulatedValue(n, modulation, true);
}

// ---- Stream ----

void TCustomMEnvelope::Write(TStream& stream) const {
  std::vector<uint8_t> out;
  out.reserve(12 + Points.size() * 24 + kSettingsBytes);
  Put<int32_t>(out, ClassID);
  Put<int32_t>(out, kEnvStreamVersion);
  Put<int32_t>(out, static_cast<int32_t>(Points.size()));
  for (const TMEnvPoint& p : Points) {
    Put<double>(out, p.TimeOffset);
    Put<double>(out, p.Value);
    Put<float>(out, p.Tension);
    out.insert(out.end(), {p.CurveType, p.ArpBreak, p.Reserved, p.SegmentKind});
  }
  Put<uint8_t>(out, SyncFlags);
  out.insert(out.end(), SyncReserved, SyncReserved + 3);
  for (int32_t v : {Enabled, DecayPoint, LoopStartPoint, SustainPoint}) Put<int32_t>(out, v);
  stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  WriteClassPart(stream);
}

int32_t TCustomMEnvelope::ReadBase(TStream& stream) {
  int32_t head[3];
  if (stream.Read(&head[0], 4) != 4 || head[0] != ClassID) return -1;
  if (stream.Read(&head[1], 4) != 4 || head[1] < 0 || head[1] > kEnvStreamVersion) return -1;
  const int32_t version = head[1];
  if (stream.Read(&head[2], 4) != 4) return -1;
  const int32_t n = head[2];
  const int64_t pointBytes = PointBytes(version, ClassID);
  // Bytes left for the points once the settings and the class part are set aside. A negative
  // result needs its own test: -5 / 24 is 0 in integer division and would let a count of 0
  // through.
  const int64_t room = stream.Size() - stream.Position() - kSettingsBytes - ClassPartSize(version);
  // A count the stream cannot hold is refused before anything is sized by it.
  if (n < 0 || room < 0 || room / pointBytes < n) return -1;
  std::vector<uint8_t> block(static_cast<size_t>(n * pointBytes + kSettingsBytes));
  if (stream.Read(block.data(), static_cast<int64_t>(block.size())) != static_cast<int64_t>(block.size())) return -1;

  const uint8_t* p = block.data();
  TMEnvPoints points(static_cast<size_t>(n));
  for (TMEnvPoint& q : points) {
    if (version >= 2) {
      q.TimeOffset = static_cast<float>(Take<double>(p));
      q.Value = static_cast<float>(Take<double>(p));
    } else {
      q.TimeOffset = ClassID == kClassOldDoubles ? static_cast<float>(Take<double>(p)) : Take<float>(p);
      q.Value = Take<float>(p);
    }
    q.Tension = Take<float>(p);
    // Version 0 has no shape bytes; its points keep the defaults, a single curve without an
    // arpeggiator break.
    if (version >= 1) {
      q.CurveType = *p++;
      q.ArpBreak = *p++;
      q.Reserved = *p++;
      q.SegmentKind = *p++;
    }
  }
  // Nothing of the curve has changed up to here, so each refusal above leaves it whole.
  Points = std::move(points);
  SyncFlags = *p++;
  std::memcpy(SyncReserved, p, 3);
  p += 3;
  Enabled = Take<int32_t>(p);
  DecayPoint = Take<int32_t>(p);
  LoopStartPoint = Take<int32_t>(p);
  SustainPoint = Take<int32_t>(p);

  if (!(Flags & kEnvKeepArpBreaks))
    for (TMEnvPoint& q : Points) q.ArpBreak = 0;
  // ClearMarkers also clears the decay marker, so that marker survives only with both flags set.
  if (!(Flags & kEnvAllowLoop)) ClearMarkers();
  if (!(Flags & kEnvAllowDecay)) DecayPoint = -1;
  FitToLength();
  Recalculate();
  return version;
}

void TCustomMEnvelope::Serialize(TStream& stream, bool saving) {
  if (saving) {
    Write(stream);
    return;
  }
  const int32_t version = ReadBase(stream);
  if (version >= 0) ReadClassPart(stream, version);
}

void SaveLoadEnvelopeFile(TCustomMEnvelope& envelope, const std::string& fileName, bool saving) {
  try {
    if (saving) {
      TMemoryStream m;
      envelope.Write(m);
      // Written beside the old file and renamed over it, so a failed save keeps the old one.
      WriteFileReplacing(fileName, m.Memory(), static_cast<size_t>(m.Size()));
    } else {
      TFileStream f(fileName, fmOpenRead);
      envelope.Serialize(f, false);
    }
  } catch (const std::exception&) {
  }
}

void CopyEnvelope(TCustomMEnvelope& target, const TCustomMEnvelope& source) {
  TMemoryStream m;
  source.Write(m);
  // Writing leaves the position at the end. The target's own Flags and Length then apply to what
  // it reads.
  m.SetPosition(0);
  target.Serialize(m, false);
}

// ---- Recalculation ----

void TCustomMEnvelope::Recalculate() {
  // The order matters: markers are made valid and bad offsets cleared before the weights and the
  // hold test are worked out from them.
  const int32_t last = LastIndex();
  // Markers are indices: one that names no point (a damaged stream, an edit) means none.
  for (int32_t* m : {&DecayPoint, &LoopStartPoint, &SustainPoint})
    if (!IsPoint(*m)) *m = -1;
  SustainEndIndex = SustainPoint;
  if (SustainEndIndex == -1 && LoopStartPoint >= 0) SustainEndIndex = last;
  for (TMEnvPoint& p : Points) {
    if (!(p.TimeOffset >= 0)) p.TimeOffset = 0;  // negative or not a number
    if (!std::isfinite(p.Tension)) p.Tension = 0;
  }
  ArpActive = false;
  for (int32_t i = 1; i <= last; ++i) ComputeCoefficients(i);
  // Breaks after the sustain point do not count, and without one SustainPoint is -1, so none do.
  for (int32_t i = 0; i <= last; ++i)
    if (Points[i].ArpBreak && i <= SustainPoint) ArpActive = true;
  ComputeWeights();
  // A loop whose two ends fall at the same time has no length to cycle through, so it is flagged
  // as a hold and switches the arpeggiator breaks off.
  SustainHold = SustainEndIndex >= 0 && LoopStartPoint >= 0 &&
                GetPointTime(SustainEndIndex) - GetPointTime(LoopStartPoint) <= 0;
  if (SustainHold) ArpActive = false;
}

// Weights run per section: down to 0 at the decay point, up to 1 at the loop start (or at the
// sustain point without a loop), and down to 0 at the last point of the release. Offsets 0, 1, 3,
// 1, 1, 2, 2 with decay at 2 and sustain at 4 give 1, 0.75, 0, 0.5, 1, 0.5, 0.
void TCustomMEnvelope::ComputeWeights() {
  const int32_t last = LastIndex();
  const int32_t d = DecayPoint >= 0 ? DecayPoint : 0;
  const int32_t s = SustainPoint >= 0 ? SustainPoint : last;
  const int32_t l = LoopStartPoint >= 0 ? LoopStartPoint : s;
  double a = 0, dec = 0, rel = 0;
  for (int32_t i = 0; i <= last; ++i) {
    const double off = Points[i].TimeOffset;
    if (i <= d) a += off;
    if (i > d && i <= l) dec += off;
    if (i > s) rel += off;
  }
  double r = a;
  for (int32_t i = 0; i <= last; ++i) {
    TMEnvPoint& p = Points[i];
    const double off = p.TimeOffset;
    double w;
    if (i < d) {
      r -= off;
      w = r / std::max(a, kWeightFloor);
    } else if (i == d) {
      r = 0;
      w = 0;
    } else if (i <= s) {
      r += off;
      w = i <= l ? r / std::max(dec, kWeightFloor) : 1;
    } else {
      r -= off;
      w = (Flags & kEnvFlatRelease) ? 1 : r / std::max(rel, kWeightFloor);
    }
    // Set after the sustain point has its own weight, so the release counts down from its full
    // length.
    if (i == s) r = rel;
    p.Weight = static_cast<float>(w);
  }
}

}  // namespace kw
