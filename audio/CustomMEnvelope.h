// The drawn curve behind every multi-point envelope, LFO amount and value map: a list of
// points, each reached from the previous one by a segment of one of thirteen shapes bent by a
// tension, with optional decay, loop-start and sustain markers. Its stream is embedded in
// project and state files and saved alone as an envelope state file (.tnv).
//
// Editing and processing (points, markers, cleaning, decimation, building from a sample,
// filtering) and playback (sustain, loop, release, arpeggiator breaks) are members too; their
// bodies live in CustomMEnvelopeEdit.cpp, CustomMEnvelopeProcess.cpp and
// CustomMEnvelopePlay.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kw {

class TStream;
class TWAVSample;

// Segment shapes (`CurveType`); the names are the captions of the editors' point menu.
enum : uint8_t {
  kCurveSingle = 0,
  kCurveDouble = 1,
  kCurveHold = 2,
  kCurveStairs = 3,
  kCurveSmoothStairs = 4,
  kCurvePulse = 5,
  kCurveWave = 6,
  kCurveSingle2 = 7,
  kCurveDouble2 = 8,
  kCurveHalfSine = 9,
  kCurveSmooth = 10,
  kCurveSingle3 = 11,
  kCurveDouble3 = 12,
  kCurveTypeCount = 13,
  kCurveRemoved = 255,  // marks a point for removal by PackPoints
};
extern const char* const CurveTypeNames[kCurveTypeCount];

// `SegmentKind`, computed from the tension.
enum : uint8_t {
  kSegmentZero = 0,
  kSegmentPositive = 1,
  kSegmentStraight = 2,
  kSegmentNegative = 255,
};

// `Flags` bits (the others belong to the owners).
enum : uint8_t {
  kEnvAllowLoop = 4,      // loop and sustain markers may be set
  kEnvAllowDecay = 8,     // the decay marker may be set (TMEnvelope then stores its knobs)
  kEnvKeepArpBreaks = 16, // arpeggiator breaks survive reading a stream
  kEnvFlatRelease = 128,  // release weights are all 1
};

// `SyncFlags` bits.
enum : uint8_t {
  kSyncTempo = 1,     // tempo-based time (the owner picks the time base)
  kSyncGlobal = 2,    // one global state (or LFO phase) for all voices
  kSyncUnipolar = 4,  // LFO: the shape's tension acts on the whole range
  kSyncFrozen = 8,    // LFO: the phase stands still
};

// Class IDs written into streams.
enum : int32_t {
  kClassEnvelope = 1,
  kClassLFO = 2,
  kClassMap = 3,
  kClassACEnvelope = 4,  // the automation controller's articulator envelope
  kClassACLFO = 5,       // and its LFO
  kClassOldDoubles = 6,  // an older class whose version 0 and 1 points hold double offsets
  kClassEQMap = 7,
};

constexpr double kFreeLength = 2147483647.0;  // `Length` of a curve without a fixed length
constexpr int32_t kEnvStreamVersion = 3;
constexpr float kEnvTimeEpsilon = 1.0f / 16777216;  // 2^-24

// One curve point (32 bytes). The segment from the previous point to this one is shaped by
// this point's fields.
struct TMEnvPoint {
  float TimeOffset = 0;  // time since the previous point (the first: since the curve's start)
  float Value = 0;
  float Tension = 0;     // -1..1
  uint8_t CurveType = kCurveSingle;
  uint8_t ArpBreak = 0;  // 0 none, 1 previous, 2 same, 3 next
  uint8_t Reserved = 0;
  uint8_t SegmentKind = kSegmentZero;
  float CoefA = 0, CoefB = 0, CoefC = 0;  // per shape, from Recalculate
  float Weight = 0;  // position within its section, for the modulation amount
};
static_assert(sizeof(TMEnvPoint) == 32);
using TMEnvPoints = std::vector<TMEnvPoint>;

// A play or render state, owned by its caller (one per voice or per use). Rendering uses the
// fields up to `Value`; the rest belongs to playback and the LFO.
struct TMEnvPlayState {
  int32_t State = 0;  // 1 attack, 3 after the decay point, 5 release pending, 6 released, 9 ended
  int32_t Index = 0;
  int32_t Stage = 0;  // the section reached: 1, 3, 4 looping, 6, 9
  double Position = 0;  // 0..1 within the segment of point `Index`
  double Rate = 0;      // position per caller time unit
  float StartValue = 0;
  float Delta = 0;
  float Modulation = 0;
  float Value = 0;
  float Output = 0;  // the LFO's output
  float SustainModulation = 0;
  uint8_t SustainHold = 0;
  uint8_t ArpHold = 0;
  int32_t ArpCounter = -1;
  int32_t ArpTarget = -1;
  int32_t ArpCount = -1;
  float ArpValue = 0;
  uint32_t Phase = 0;  // the LFO's phase (2^32 = one cycle)
  float SectionScales[4] = {1, 1, 0, 1};  // attack, after decay, (sustain value), release
};
static_assert(sizeof(TMEnvPlayState) == 96);

class TCustomMEnvelope {
 public:
  explicit TCustomMEnvelope(int32_t classID = 0, double center = 0);
  virtual ~TCustomMEnvelope() = default;
  TCustomMEnvelope(const TCustomMEnvelope&) = delete;
  TCustomMEnvelope& operator=(const TCustomMEnvelope&) = delete;

  double TimeBaseRatio = 1;  // the new time base over the previous one (SetTimeBase)
  double TimeBase = 1;       // a step of t advances the curve by t x TimeBase
  double Center = 0;         // subtracted from every value on output
  uint8_t Flags = 63;
  bool Clamp = true;         // modulated values stay within MinValue..MaxValue
  TMEnvPoints Points;
  // The settings block (20 bytes in the stream).
  uint8_t SyncFlags = 0;
  uint8_t SyncReserved[3] = {0, 0, 0};  // kept as read
  int32_t Enabled = -1;                 // 0 = off
  int32_t DecayPoint = -1;              // point indices, -1 = none
  int32_t LoopStartPoint = -1;
  int32_t SustainPoint = -1;            // "Sustain / loop end"
  int32_t ClassID = 0;
  double Length = kFreeLength;
  double MinValue = 0, MaxValue = 1;
  double FilterStepMs = 2.0;  // sampling step of FilterCurve
  // Computed by Recalculate.
  int32_t SustainEndIndex = -1;
  bool SustainHold = false;
  bool ArpActive = false;

  // ---- Virtual operations ----
  virtual void SetCenter(double center);
  // Writes the stream, or reads it: a stream of another class or of a newer version, a
  // count of points the stream cannot hold, or a stream cut short leaves the curve unchanged.
  virtual void Serialize(TStream& stream, bool saving);
  // The stream of Serialize's saving side (a curve kept in another form on disk converts here).
  virtual void Write(TStream& stream) const;
  virtual std::unique_ptr<TCustomMEnvelope> Clone() const;
  virtual void Reset();
  virtual bool CanMovePoint(int32_t n) const;
  virtual bool CanDeletePoint(int32_t n) const;
  virtual float GetResetValue() const;
  virtual void Recalculate();
  virtual void InitPlayState(TMEnvPlayState& state) const;
  virtual void InitRenderState(TMEnvPlayState& state) const;
  virtual void Advance(TMEnvPlayState& state, double dt) const;
  virtual void StartAt(TMEnvPlayState& state, double x);
  virtual void RenderSingles(float* out, int32_t n, double step) const;
  virtual void RenderDoubles(double* out, int32_t n, double step) const;
  virtual void SetTimeBase(double normalBase, double tempoBase);

  // ---- Values and times ----
  void SetBipolar(uint8_t mode) { SetCenter(mode * 0.5); }
  bool IsBipolar() const { return Center == 0.5; }
  int32_t LastIndex() const { return static_cast<int32_t>(Points.size()) - 1; }
  bool IsPoint(int32_t n) const { return n >= 0 && n < static_cast<int32_t>(Points.size()); }
  double GetPointTime(int32_t n) const;
  double GetLength() const { return GetPointTime(LastIndex()); }
  double GetPointValue(int32_t n, float modulation) const;
  int32_t GetStepCount(int32_t n) const;
  // Value of the curve (minus Center) at a time from its start.
  float GetValueAt(double x) const;
  void AdvanceState(TMEnvPlayState& state, double dt) const;
  void RenderSinglesFrom(float* out, int32_t n, double stepsPerLength, double startOffset) const;

  // ---- Playback ----
  void Release(TMEnvPlayState& state) const;
  double WrapIntoLoop(double t) const;

  // ---- Points ----
  int32_t AddPoint(double timeOffset, float value, float tension);
  int32_t AddPointAt(double time, float value, float tension);
  int32_t InsertPoint(double time, float value, float tension);
  int32_t FindPointAt(double time) const;
  int32_t SplitAt(double time);
  void SetPoint(int32_t index, bool slide, double timeOffset, float value);
  void DeletePoint(int32_t index);
  void ClearPoints() { Points.clear(); }
  void ClearMarkers() { DecayPoint = LoopStartPoint = SustainPoint = -1; }

  // ---- Markers ----
  int32_t GetLoopEndIndex() const;
  void SetLoop(int32_t loopStart, int32_t sustain);
  void MakeAllLoop();
  void ShiftMarkers(int32_t index, int32_t shift);
  bool IsPointProtected(int32_t index) const;

  // ---- Cleaning and length ----
  void RemoveRedundantPoints();
  void PackPoints();
  void Decimate(float tolerance, double startTime, double endTime);
  void TrimToLength();
  void FitToLength();

  // ---- Whole-curve transforms ----
  void ScaleTimes(double factor);
  void ToAbsoluteTimes();
  void ToRelativeTimes();
  void InvertValues();
  void ScaleValues(float newMin, float newMax);
  void EaseSteepSteps();

  // ---- Processing ----
  // Options: bit 0 only bring levels above 1 down, bit 1 bipolar level, bit 2 smooth points.
  void BuildFromSample(TWAVSample& sample, int32_t options, double riseMs, double fallMs);
  // The level points of BuildFromSample before their decimation, appended to the curve.
  void AppendSampleLevels(TWAVSample& sample, int32_t options, double riseMs, double fallMs);
  void FilterCurve(bool useKernel, TWAVSample* kernel, double riseSteps, double riseForward,
                   double fallSteps, double fallForward, double shiftSteps, float tolerance);

  std::string GetTensionText(int32_t index) const;
  // The shape (0..1) of point n's segment at position h (0..1), as the editors draw it.
  float ShapeAt(int32_t n, double h) const { return IsPoint(n) ? SegmentShape(Points[size_t(n)], h) : float(h); }

 protected:
  // A fresh object of the same class; Clone copies the settings into it.
  virtual std::unique_ptr<TCustomMEnvelope> NewInstance() const;
  // The class's part of the stream, after the base part. Reading gets the version the base
  // part read; it is called only when the base part was accepted.
  virtual int64_t ClassPartSize(int32_t version) const { return 0; }
  virtual void WriteClassPart(TStream& stream) const {}
  virtual void ReadClassPart(TStream& stream, int32_t version) {}
  // The base reset: no points but one at the reset value, markers cleared.
  void ResetBase();
  // The value of point n plus its weighted modulation, limited when Clamp (unless unclamped).
  double ModulatedValue(int32_t n, float modulation, bool clamped) const;
  // Reads the base part; the version, or -1 when refused.
  int32_t ReadBase(TStream& stream);
  // The segment shape y (0..1) of point n at position h.
  float SegmentShape(const TMEnvPoint& p, double h) const;

 private:
  void ComputeCoefficients(int32_t i);
  void ComputeSmoothCoefficients(int32_t i);
  void ComputeWeights();
  int32_t NeighbourIndex(int32_t i, int32_t index) const;
  std::vector<float> SampleGrid(int32_t h, double s, int32_t lead, int32_t trail) const;
  void ReplaceByGrid(const std::vector<float>& buf, size_t drop, double s, const int32_t markers[3]);
  void PassArpBreak(TMEnvPlayState& state) const;
  bool PassPoint(TMEnvPlayState& state, bool& timeSinceWrap, double& excess) const;
  double SkipLoopCycles(const TMEnvPlayState& state, double excess) const;
  void PackAtTimes(const double* absoluteTimes);
  void DecimatePass(float tolerance, double areaFactor, double startTime, double endTime);
};

// Types 0, 1, 7, 8, 9, 11 and 12 are straight at a tension of exactly 0.
bool IsStraightAtZeroTension(uint8_t curveType);

// Saves or loads one envelope's stream as a file; errors are swallowed (the envelope keeps
// whatever was read).
void SaveLoadEnvelopeFile(TCustomMEnvelope& envelope, const std::string& fileName, bool saving);
// Copies the source's points and settings through its stream: the target must be of the same
// class ID.
void CopyEnvelope(TCustomMEnvelope& target, const TCustomMEnvelope& source);

// Open and save dialogs of envelope state files.
extern const char* const EnvelopeFileFilter;  // "Envelope state file (*.tnv)|*.tnv"
// An envelope state file by its extension: ".tnv", or ".ziv", the name the shipped curve
// maps and older files carry (the same stream), in any case.
bool IsEnvelopeStateFile(const std::string& name);

}  // namespace kw
