// The built-in bass-line synthesizer of a channel of kind 1, as far as the channel and the
// project files keep it: its parameter block. The synthesizer's sound is added by its own
// work.
#pragma once

#include <cstdint>

namespace kw {

constexpr int kVorn7Params = 35;
constexpr int kVorn7SavedParams = 33;  // the part of the block the project files carry
constexpr int kVorn7ParamCutoff = 15, kVorn7ParamResonance = 16, kVorn7ParamSlide = 33;

class TVorn7 {
 public:
  TVorn7();
  int32_t Params[kVorn7Params];
};

}  // namespace kw
