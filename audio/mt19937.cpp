/*
 * Implements the MT19937 generator: Next tempers one state word per call and has Generate renew
 * all 624 once they are used up.
 */
#include "audio/mt19937.h"

#include <chrono>

namespace kw {

Tmt19937* GlobalRandom = nullptr;

namespace {
constexpr int kN = Tmt19937::kStateSize;
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

// Joins the top bit of one word to the low 31 of the next; an odd result also mixes in kMatrixA.
inline uint32_t Twist(uint32_t upper, uint32_t lower, uint32_t far) {
  const uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
  return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}
}  // namespace

void Tmt19937::Seed(uint32_t seed) {
  State[0] = seed;
  for (int i = 1; i < kN; ++i) {
    State[i] = 1812433253u * (State[i - 1] ^ (State[i - 1] >> 30)) + static_cast<uint32_t>(i);
  }
  // Marks the words as used up, so the next call to Next generates first.
  Index = kN;
}

void Tmt19937::Randomize() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  Seed(static_cast<uint32_t>(ticks));
}

void Tmt19937::Generate() {
  int k = 0;
  for (; k < kN - kM; ++k) State[k] = Twist(State[k], State[k + 1], State[k + kM]);
  // From k = 227 the far word wraps round to State[k - 227], which this pass has already renewed.
  for (; k < kN - 1; ++k) State[k] = Twist(State[k], State[k + 1], State[k + kM - kN]);
  State[kN - 1] = Twist(State[kN - 1], State[0], State[kM - 1]);
  Index = 0;
}

uint32_t Tmt19937::Next() {
  if (Index >= kN) {
    if (Index == kN + 1) Seed(5489);
    Generate();
  }
  uint32_t y = State[Index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

void InitMT19937() {
  if (GlobalRandom) return;
  GlobalRandom = new Tmt19937(19650218);
  GlobalRandom->Randomize();
}

void DoneMT19937() {
  delete GlobalRandom;
  GlobalRandom = nullptr;
}

}  // namespace kw
