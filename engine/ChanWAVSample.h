// The sample a sampler channel plays: a TWAVSample with five envelope/LFO parameter sets,
// one per modulation target. Each set is a delay-attack-hold-decay-sustain-release envelope
// with three tension curves and an LFO with delay, fade-in, amount, period and shape; times
// are logarithmic 0..65536 parameters in absolute time or in song time. Here: the parameter
// set and its per-step values, the per-voice state machine the voice renderer steps once per
// song tick, the global-phase LFOs that follow the song position, the wave tables, and the
// channel sample's automatic tempo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/TensionCurve.h"
#include "audio/WAVSample.h"

namespace kw {

class TQuickList;

// Targets, in set order: "Panning", "Volume", "Filter cutoff", "Filter resonance", "Pitch".
constexpr int kEnvLFOSets = 5;
enum : int32_t { elPanning = 0, elVolume = 1, elFilterCutoff = 2, elFilterResonance = 3, elPitch = 4 };
extern const char* const EnvLFOTargetNames[kEnvLFOSets];

// EnvFlags bits.
enum : int32_t {
  efTempoEnvelope = 0x01,  // envelope times in song time
  efTempoLFO = 0x02,       // LFO times in song time
  efFullWhenOff = 0x04,    // the envelope's output is 1.0 while the envelope is off
  efGlobalLFO = 0x20,      // the LFO follows the song position
};

struct TEnvLFOParams {
  // Parameters: 17 32-bit fields (EnvOn takes a whole one), the 68 bytes the project files
  // hold per set.
  int32_t EnvFlags = 0;
  uint8_t EnvOn = 0;  // "Use envelope"
  uint8_t EnvOnPad[3] = {};
  int32_t EnvDelay = 0, EnvAttack = 0, EnvHold = 0, EnvDecay = 0;  // time parameters
  int32_t EnvSustain = 0;  // level x 128
  int32_t EnvRelease = 0;
  int32_t EnvAmount = 0;   // x 128, signed
  int32_t LFODelay = 0, LFOAttack = 0;
  int32_t LFOAmount = 0;   // x 128, signed
  int32_t LFOSpeed = 0;    // the LFO period, a time parameter
  int32_t LFOShape = 0;
  int32_t AttackTension = 0, DecayTension = 0, ReleaseTension = 0;  // -128..128
  // Derived by UpdateEnvLFOParams.
  float AttackStep = 0, DecayStep = 0, SustainLevel = 0, ReleaseStep = 0, LFOFadeStep = 0;
  int32_t DelaySteps = 0, HoldSteps = 0, LFODelaySteps = 0;
  uint32_t LFOPhaseStep = 0;
  const float* LFOTable = nullptr;
  float EnvDepth = 0, LFODepth = 0;
  uint32_t LFOSyncPhase = 0;  // the shared phase of a global LFO
  TTensionCurve AttackCurve, DecayCurve, ReleaseCurve;
};
constexpr int kEnvLFOParamCount = 17;
constexpr size_t kEnvLFOParamBytes = 68;
static_assert(offsetof(TEnvLFOParams, AttackStep) == kEnvLFOParamBytes);
static_assert(offsetof(TEnvLFOParams, ReleaseTension) == 4 * (kEnvLFOParamCount - 1));

// Parameter p (0..16, in field order; EnvOn reads as 0..255 and stores its low byte).
// Other p read 0 and store nothing.
int32_t GetEnvLFOParam(const TEnvLFOParams& set, int p);
void SetEnvLFOParam(TEnvLFOParams& set, int p, int32_t value);
// The 32-bit field of parameter p; null for EnvOn (p 1) and for other p.
int32_t* EnvLFOParamField(TEnvLFOParams& set, int p);

// Envelope stages.
enum : int32_t {
  esDelay = 0,
  esAttack = 1,
  esHold = 2,
  esDecay = 3,
  esSustain = 4,
  esRelease = 6,
  esOff = 9,
};

// One set's state in one voice.
struct TEnvLFOState {
  int32_t Counter = 0;
  uint32_t LFOPhase = 0;
  int32_t LFODelay = 0;
  int32_t Stage = esOff;
  float Position = 0;  // the linear 0..1 ramp
  float Output = 0;    // the envelope value
  float LFOFade = 0;
  float LFOOutput = 0;
  float Kept = 0;      // the voice renderer's own value
};

// The wave tables the LFOs and other parts read: 16384 values per cycle.
constexpr int kWaveTableSize = 16384;
enum : int32_t { wtSine = 0, wtTriangle = 1, wtSquare = 2, wtSaw = 3, wtRiseHold = 4, wtNoise = 5 };
extern float WaveTables[6][kWaveTableSize];
void BuildWaveTables();
// LFOShape to wave table: sine, triangle, square, sine, square, triangle, saw, rise-and-hold,
// sine, square; any other shape reads the sine.
const float* LFOShapeTable(int32_t shape);

// Steps (song ticks) of a time parameter (held to 0..65536); 0 up to 100.
int32_t EnvParamToSamples(int32_t param, bool tempoBased);
// The tempo-based time parameter of a length in 1/48 of a step (held to the lengths the
// parameters span, 0..24576).
int32_t EnvTimeToParam(int32_t length);
// The curve's tension from a parameter held to -128..128.
void EnvTensionCurve(TTensionCurve& curve, int32_t param);
constexpr int32_t kEnvTimeParamMax = 65536;
constexpr int32_t kEnvTimeLengthMax = 24576;

void InitEnvLFOParams(TEnvLFOParams& set);
void UpdateEnvLFOParams(TEnvLFOParams& set);
// Takes the set out of the global LFO list and, with efGlobalLFO, adds it at the end.
void UpdateTempoSyncList(TEnvLFOParams& set);
class TChanWAVSample;
// After the tempo, the PPQ or a set's parameters as a whole changed (a file read): every
// set's derived values, and its place in the global LFO list.
void UpdateAllEnvLFOSets(TChanWAVSample& sample);
// Once per song tick: every global LFO moves on by its step.
void AdvanceTempoSyncLFOs();
// When the song position jumps: every global LFO's phase for the position.
void ResyncTempoSyncLFOs(int32_t position);

void StartEnvelope(TEnvLFOState& state, const TEnvLFOParams& set);
void ProcessEnvelope(const TEnvLFOParams& set, TEnvLFOState& state);
void ReleaseEnvelope(TEnvLFOState& state, const TEnvLFOParams& set);
void ResetEnvelopeState(TEnvLFOState& state);

// The parameter sets whose LFO follows the song position.
extern TQuickList* TempoSyncLFOs;

class TChanWAVSample : public TWAVSample {
 public:
  TChanWAVSample();
  ~TChanWAVSample() override;

  void Changed() override;
  // The tempo of a sample without one of its own: whole bars at the song tempo.
  void UpdateAutoTempo();

  TEnvLFOParams EnvLFO[kEnvLFOSets];
};

// Load-time set-up and clean-up of the channel-sample unit (the global LFO list and the
// channel filter's constants).
void InitInstruments();
void DoneInstruments();

}  // namespace kw
