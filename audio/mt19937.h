// The program's random generator: the standard MT19937 Mersenne Twister (32-bit output).
// One global instance serves the whole program; code that needs a reproducible sequence makes
// its own instance with a fixed seed.
#pragma once

#include <cstdint>

namespace kw {

class Tmt19937 {
 public:
  explicit Tmt19937(uint32_t seed) { Seed(seed); }
  virtual ~Tmt19937() = default;

  // init_genrand: the standard seeding of the 624-word state.
  void Seed(uint32_t seed);
  // Seeds from the low 32 bits of a high-resolution clock, so sequences differ between runs.
  void Randomize();
  // genrand_int32: the next output.
  uint32_t Next();

  static constexpr int kStateSize = 624;

 private:
  uint16_t Index = kStateSize + 1;  // 625: never seeded
  uint32_t State[kStateSize] = {};

  void Generate();
};

// The program-wide instance, created and randomized at library load (null before).
extern Tmt19937* GlobalRandom;

// Load-time set-up and clean-up of the unit.
void InitMT19937();
void DoneMT19937();

}  // namespace kw
