// Real VST 2 plugins from the system's packages: an equaliser checked against the same
// equaliser built for the other plugin kind, run by that kind's own command-line host, and a
// synthesizer that sounds while a note is held, and a reverb whose state and bank file bring
// a fresh instance to the same sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/vst/VstTestSupport.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

constexpr const char* kEqVst = "/usr/lib/vst/3BandEQ-vst.so";
constexpr const char* kEqOther = "/usr/lib/ladspa/3BandEQ-ladspa.so";
constexpr const char* kSynthVst = "/usr/lib/vst/Kars-vst.so";
constexpr const char* kReverbVst = "/usr/lib/vst/MVerb-vst.so";

// Interleaved 16-bit samples of a WAV file, by way of sox's raw output.
std::vector<int16_t> ReadWav16(const std::string& wav, const std::string& raw) {
  int code = -1;
  ToolOutput({"sox", wav, "-t", "raw", "-e", "signed", "-b", "16", raw}, &code);
  std::vector<int16_t> out;
  if (code != 0) return out;
  std::ifstream f(raw, std::ios::binary);
  f.seekg(0, std::ios::end);
  out.resize(static_cast<size_t>(f.tellg()) / 2);
  f.seekg(0);
  f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * 2));
  return out;
}

TEST(VSTRealPlugin, TheEqualiserMatchesItsOtherKindUnderTheOtherKindsHost) {
  if (!std::filesystem::exists(kEqVst) || !std::filesystem::exists(kEqOther) || FindProgram("applyplugin").empty())
    GTEST_SKIP() << "the plugin packages or applyplugin are missing";
  TTempDir dir;
  const std::string noise = dir.File("noise.wav"), reference = dir.File("reference.wav");
  int code = -1;
  ToolOutput({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", noise, "synth", "1", "whitenoise", "vol", "0.4"}, &code);
  ASSERT_EQ(code, 0);

  auto vst = LoadVst(kEqVst, nullptr);
  ASSERT_NE(vst->Effect, nullptr);
  ASSERT_EQ(vst->NumParams, 6);
  ASSERT_EQ(vst->Module != nullptr, true);
  // Low, mid, high, master, and the two crossover frequencies, as the plugin shows them.
  const float values[6] = {0.75f, 0.25f, 0.6f, 0.45f, 0.3f, 0.1f};
  std::vector<std::string> controls;
  for (int i = 0; i < 6; ++i) {
    vst->SetParameter(i, false, false, values[i]);
    const std::string shown = vst->GetParamDisplay(i, false);
    ASSERT_FALSE(shown.empty()) << i;
    controls.push_back(std::to_string(std::stod(shown)));
  }
  std::vector<std::string> argv = {"applyplugin", noise, reference, kEqOther, "3BandEQ"};
  argv.insert(argv.end(), controls.begin(), controls.end());
  ToolOutput(argv, &code);
  ASSERT_EQ(code, 0);

  const std::vector<int16_t> in = ReadWav16(noise, dir.File("noise.raw"));
  const std::vector<int16_t> expected = ReadWav16(reference, dir.File("reference.raw"));
  ASSERT_FALSE(in.empty());
  ASSERT_GE(expected.size(), in.size());
  const size_t frames = in.size() / 2;
  constexpr int32_t kBlock = 256;
  std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  int maxDiff = 0, changed = 0;
  for (size_t start = 0; start < frames; start += kBlock) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlock, frames - start));
    for (int32_t i = 0; i < n; ++i) {
      inL[i] = in[2 * (start + i)] / 32768.0f;
      inR[i] = in[2 * (start + i) + 1] / 32768.0f;
    }
    float* ins[] = {inL.data(), inR.data()};
    float* outs[] = {outL.data(), outR.data()};
    vst->Process(ins, outs, n);
    for (int32_t i = 0; i < n; ++i) {
      const float got[2] = {outL[i], outR[i]};
      for (int c = 0; c < 2; ++c) {
        const long ours = std::lround(std::clamp(got[c] * 32768.0f, -32768.0f, 32767.0f));
        maxDiff = std::max<int>(maxDiff, std::abs(static_cast<int>(ours - expected[2 * (start + i) + c])));
        changed = std::max<int>(changed, std::abs(static_cast<int>(ours - in[2 * (start + i) + c])));
      }
    }
  }
  EXPECT_LE(maxDiff, 2);
  EXPECT_GT(changed, 1000);  // the settings do change the sound
}

double Rms(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += a[i] * a[i] + b[i] * b[i];
  return std::sqrt(sum / (2.0 * a.size()));
}

TEST(VSTRealPlugin, TheSynthesizerSoundsAfterANoteOnAndFallsSilentAfterTheNoteOff) {
  if (!std::filesystem::exists(kSynthVst)) GTEST_SKIP() << "the plugin package is missing";
  auto vst = LoadVst(kSynthVst, nullptr);
  ASSERT_NE(vst->Effect, nullptr);
  ASSERT_TRUE(vst->IsSynth);
  ASSERT_TRUE(vst->AcceptsMIDI);
  constexpr int32_t kBlock = 256;
  std::vector<float> l(kBlock), r(kBlock);
  auto block = [&] {
    float* outs[] = {l.data(), r.data()};
    vst->Process(nullptr, outs, kBlock);
    return Rms(l, r);
  };
  EXPECT_EQ(block(), 0.0);
  vst->NoteOn(0, 57, 100, 0);
  double loudest = 0;
  for (int i = 0; i < 20; ++i) loudest = std::max(loudest, block());
  EXPECT_GT(loudest, 0.01);
  vst->NoteOff(0, 57, 0, 0);
  double last = 1;
  for (int i = 0; i < 44100 * 4 / kBlock; ++i) last = block();
  EXPECT_LT(last, 1e-4);
}

// The same noise through a plugin, block by block.
std::vector<float> Render(TVSTPlugin& vst) {
  constexpr int32_t kBlock = 256;
  std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock), out;
  uint32_t seed = 12345;
  for (int b = 0; b < 64; ++b) {
    for (int32_t i = 0; i < kBlock; ++i) {
      seed = seed * 1664525u + 1013904223u;
      inL[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
      inR[i] = b < 4 ? inL[i] : 0.0f;
    }
    float* ins[] = {inL.data(), inR.data()};
    float* outs[] = {outL.data(), outR.data()};
    vst.Process(ins, outs, kBlock);
    out.insert(out.end(), outL.begin(), outL.end());
    out.insert(out.end(), outR.begin(), outR.end());
  }
  return out;
}

TEST(VSTRealPlugin, TheReverbsStateAndBankFileBringAFreshInstanceToTheSameSound) {
  if (!std::filesystem::exists(kReverbVst)) GTEST_SKIP() << "the plugin package is missing";
  auto first = LoadVst(kReverbVst, nullptr);
  ASSERT_NE(first->Effect, nullptr);
  ASSERT_GE(first->NumParams, 3);
  std::vector<float> values;
  for (int32_t i = 0; i < first->NumParams; ++i) {
    first->SetParameter(i, false, false, 0.15f + 0.7f * static_cast<float>(i) / static_cast<float>(first->NumParams));
    values.push_back(first->GetParameter(i));
  }
  TMemoryStream state, bank;
  first->SaveRestoreState(&state, true);
  first->SaveCubasePreset(&bank, false);
  first->SetActive(true);
  const std::vector<float> expected = Render(*first);
  EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.01f);
  first.reset();

  for (TMemoryStream* file : {&state, &bank}) {
    SCOPED_TRACE(file == &state ? "state" : "bank");
    auto fresh = LoadVst(kReverbVst, nullptr);
    ASSERT_NE(fresh->Effect, nullptr);
    file->SetPosition(0);
    if (file == &state) fresh->SaveRestoreState(file, false);
    else fresh->LoadCubasePreset(file);
    for (int32_t i = 0; i < fresh->NumParams; ++i) EXPECT_EQ(fresh->GetParameter(i), values[static_cast<size_t>(i)]) << i;
    fresh->SetActive(true);
    const std::vector<float> got = Render(*fresh);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
  }
}

}  // namespace
}  // namespace kw::test
