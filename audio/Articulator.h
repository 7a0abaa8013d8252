// A modulation source of one envelope and one LFO: a base value plus the envelope times its
// amount, with the LFO added or applied as a factor. A voice keeps one TArticulatorState per
// articulator and advances it by the time that passed.
#pragma once

#include <memory>

#include "audio/MEnvelope.h"
#include "audio/MLFO.h"

namespace kw {

class TStream;

// How the LFO combines (`Mode`).
enum : uint8_t {
  kArtUnipolarProduct = 0,  // (Base + e x EnvAmount) x (1 + 2 x l x LFOAmount)
  kArtBipolarSum = 1,       // Base + e x EnvAmount + l x LFOAmount
  kArtBipolarProduct = 2,   // as the unipolar product
};
extern const char* const ArticulatorModeNames[3];

struct TArticulatorState {
  TMEnvPlayState EnvState;
  TMEnvPlayState LFOState;
  float Output = 0;
};

class TArticulator {
 public:
  TArticulator();
  virtual ~TArticulator() = default;
  TArticulator(const TArticulator&) = delete;
  TArticulator& operator=(const TArticulator&) = delete;

  uint8_t Mode = kArtUnipolarProduct;  // not part of the stream: owners store it
  std::unique_ptr<TMEnvelope> Envelope;
  std::unique_ptr<TMLFO> LFO;
  float Base = 0;
  float EnvAmount = 1.0f;
  float LFOAmount = 0.5f;

  // Also centres the envelope: mode x 0.5.
  virtual void SetBipolar(uint8_t mode);
  virtual void SetClamp(bool clamp);
  virtual void Serialize(TStream& stream, bool saving);
  virtual void Reset();
  // Each curve takes the tempo base when its own tempo flag is set.
  virtual void SetTimeBase(double normalBase, double tempoBase);
  // The longer of the two curves.
  virtual double GetLength() const;
  virtual void Advance(TArticulatorState& state, double dt) const;

  void SetMode(uint8_t mode) { Mode = mode & 0x7F; }
  void InitState(TArticulatorState& state) const;

 private:
  // Combines the LFO's output into the value by the mode.
  float WithLFO(float value, float lfoOutput) const;
};

}  // namespace kw
