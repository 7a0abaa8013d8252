// What the mixer window's headless tests share: a user's drag of a strip's fader and a
// silent effect for the slots.
#pragma once

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/DSPPlugin.h"
#include "engine/MixThread.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "support/ChildProcess.h"

namespace kw::test {

// A plugin object that answers nothing, for a loaded effect slot.
class TSilentEffect : public TNativePluginObject {
 public:
  int32_t ParamCount() const override { return 0; }
  int32_t ProcessParam(int32_t, int32_t value, uint32_t) override { return value; }
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t, int32_t, int32_t) override { return std::string(); }
};

// An effect slot that plays a stereo sample from the start of each render, whatever comes in.
class TSamplePlayer : public TNativePluginObject {
 public:
  explicit TSamplePlayer(std::vector<float> frames) : Frames(std::move(frames)) {}
  int32_t ParamCount() const override { return 0; }
  int32_t ProcessParam(int32_t, int32_t v, uint32_t) override { return v; }
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t, int32_t, int32_t) override { return {}; }
  void Process(const float*, float* out, int32_t frames) override {
    const size_t at = size_t(uint32_t(BlockStartPos)) * 2;
    for (int32_t i = 0; i < frames * 2; ++i) out[i] = at + size_t(i) < Frames.size() ? Frames[at + size_t(i)] : 0.f;
  }
  std::vector<float> Frames;
};

// Three seconds of a stereo sine at half scale made by sox into the raw file and read back;
// empty when sox failed.
inline std::vector<float> SoxSineFrames(const std::string& raw, int32_t hz, int32_t rate = 44100) {
  std::vector<float> frames;
  if (!RunTool("sox", {"-q", "-n", "-r", std::to_string(rate), "-c", "2", "-e", "floating-point", "-b", "32", "-t", "raw", raw,
                       "synth", "3", "sine", std::to_string(hz), "vol", "0.5"}))
    return frames;
  std::ifstream in(raw, std::ios::binary);
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) frames.push_back(v);
  return frames;
}

// The RMS level in dB of a rendered file's middle second, as sox's stats reports it (NaN
// when it cannot tell).
inline double SoxRmsDb(const std::string& file) {
  const std::string sox = FindProgram("sox");
  if (sox.empty()) return NAN;
  // sox writes its statistics to standard error.
  const TChildResult r = RunProgram({sox, file, "-n", "trim", "0.5", "1", "stats"}, {});
  const size_t at = r.StdErr.find("RMS lev dB");
  if (at == std::string::npos) return NAN;
  return std::strtod(r.StdErr.c_str() + at + 10, nullptr);
}

// Presses the fader's handle near its top and drags it down in four steps of step pixels.
inline void DragFaderDown(TVectorSlider* fader, int32_t step) {
  const TPoint a{fader->Width() / 2, int32_t(fader->HandleRect(fader->DisplayPos()).Top) + 2};
  const TPoint s = fader->ClientToScreen(a);
  headless::MouseMove(s.X, s.Y);
  Application->ProcessMessages();
  headless::MouseButton(0, true);
  Application->ProcessMessages();
  for (int i = 1; i <= 4; ++i) {
    headless::MouseMove(s.X, s.Y + step * i);
    Application->ProcessMessages();
  }
  headless::MouseButton(0, false);
  Application->ProcessMessages();
}

}  // namespace kw::test
