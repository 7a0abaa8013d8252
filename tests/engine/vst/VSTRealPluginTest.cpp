// Real VST 2 plugins from the system's packages: an equaliser checked against the same
// equaliser built for the other plugin kind, run by that kind's own command-line host, and a
// synthesizer that sounds while a note is held, and a reverb whose state and bank file bring
// a fresh instance to the same sound; and the requests these plugins may make of the host,
// answered while their editors stay closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "engine/vst/VstTestSupport.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

// Runs installed plugins through the wrapper by way of LoadVst, with no host object, and judges
// them by their sound and by the answers of the host callback. The equaliser is compared sample by
// sample with applyplugin's output, the synthesizer by loudness, and the reverb bit by bit with
// its own earlier output. TPluginRequests makes random host requests and checks the answers
// against the plugin's state, while processing goes on in between. The tests skip when the plugins
// they need are missing, and their blocks of 256 frames match the block size LoadVst sets.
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
  // One second of stereo noise at the 44100 Hz that LoadVst gives the plugin, so both kinds filter
  // at the same rate.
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
    // stod reads the leading number of the shown text and ignores a unit after it. The other kind
    // takes its controls in these shown units, not in the 0 to 1 range set above.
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
    // 44100 frames are 172 full blocks and a last one of 68.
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
        // A sample of 1.0 scales to 32768, one above the largest 16-bit value, so it is clamped to
        // 32767.
        const long ours = std::lround(std::clamp(got[c] * 32768.0f, -32768.0f, 32767.0f));
        maxDiff = std::max<int>(maxDiff, std::abs(static_cast<int>(ours - expected[2 * (start + i) + c])));
        changed = std::max<int>(changed, std::abs(static_cast<int>(ours - in[2 * (start + i) + c])));
      }
    }
  }
  // Two 16-bit steps leave room for controls rounded by the display text and for the other host's
  // own rounding.
  EXPECT_LE(maxDiff, 2);
  EXPECT_GT(changed, 1000);  // the settings do change the sound
}

// Root mean square over both channels, hence the division by twice the length: a steady 0.5 in
// both gives 0.5. b must be at least as long as a, and a must not be empty.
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
  // Every call moves the synthesizer on by 256 frames, so calling it is also how time passes in
  // this test.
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
  // 689 blocks, about four seconds; only the last one is judged, so the note may fade in its own
  // time.
  for (int i = 0; i < 44100 * 4 / kBlock; ++i) last = block();
  EXPECT_LT(last, 1e-4);
}

// The same noise through a plugin, block by block.
std::vector<float> Render(TVSTPlugin& vst) {
  constexpr int32_t kBlock = 256;
  std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock), out;
  // The seed is fixed so that every call feeds the same input; the exact comparison of two
  // instances rests on it.
  uint32_t seed = 12345;
  for (int b = 0; b < 64; ++b) {
    for (int32_t i = 0; i < kBlock; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits fit a float exactly and divided by 2^24 give 0 up to but not including 1,
      // then shifted to run from -0.5 to 0.5.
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
    // Settings climb from 0.15 and stay below 0.85, a different one for each parameter, so values
    // restored in the wrong order would show.
    first->SetParameter(i, false, false, 0.15f + 0.7f * static_cast<float>(i) / static_cast<float>(first->NumParams));
    values.push_back(first->GetParameter(i));
  }
  TMemoryStream state, bank;
  first->SaveRestoreState(&state, true);
  first->SaveCubasePreset(&bank, false);
  first->SetActive(true);
  const std::vector<float> expected = Render(*first);
  // Silence on both sides would also compare equal, so the reference must be audible.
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
    // Bit for bit, with no tolerance; the equal sizes asserted above keep memcmp inside both
    // buffers.
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
  }
}

// What a plugin may ask of the host, made as the plugin makes it: through the callback it was
// handed, with its own effect record, and with pointers to records of the sizes it passes.
class TPluginRequests {
 public:
  // vst is kept by reference and must outlive this object. With the same plugin a seed replays the
  // same requests, as the sequence of mt19937 is fixed by the C++ standard.
  TPluginRequests(TVSTPlugin& vst, uint32_t seed) : Vst(vst), Rng(seed) {}

  // One request of a kind and with arguments the generator picks; false when its answer is not
  // the one the host gives to that request.
  bool Next() {
    Opcode = PickOpcode();
    // One index in four is any 32-bit number; the rest lie just around the parameters, -4 to 9 for
    // a plugin with 6.
    Index = Pick(4) == 0 ? static_cast<int32_t>(Rng()) : Pick(Vst.NumParams + 8) - 4;
    Value = Pick(4) == 0 ? static_cast<intptr_t>(static_cast<int64_t>(Rng()) << 16) : Pick(70000);
    // From -0.5 to 1.5, so beyond both ends of the usual 0 to 1.
    Opt = static_cast<float>(Pick(2001) - 500) / 1000.0f;
    // Cleared so that a text or time record found here afterwards was written by this request.
    std::fill(std::begin(Scratch), std::end(Scratch), 0);
    void* ptr = Pick(3) == 0 ? nullptr : Scratch;
    switch (Opcode) {
      // In this request the value is the mask of wanted time fields, which occupy bits 8 to 15.
      case audioMasterGetTime: Value = static_cast<intptr_t>(Rng() & 0xFF00); break;
      case audioMasterProcessEvents: ptr = Pick(4) ? MakeEvents() : ptr; break;
      case audioMasterVendorSpecific:
        if (Pick(2)) {
          Index = KW_VST_FOURCC('Q', 'm', 'v', 'i');
          Value = 256;
          ptr = MakeVendorBlock();
        }
        break;
      // The callback takes a writable pointer, so the text is copied into Text; Answered later
      // looks it up there.
      case audioMasterCanDo: ptr = std::strcpy(Text, kCanDoTexts[Pick(static_cast<int32_t>(std::size(kCanDoTexts)))].Text); break;
      default: break;
    }
    if (Opcode == audioMasterIdle) ++Idles;
    const audioMasterCallback callback = &TVSTPlugin::VstHostCallback;
    const intptr_t answer = callback(Vst.Effect, Opcode, Index, Value, ptr, Opt);
    return Answered(answer, ptr);
  }

  int32_t Opcode = 0, Index = 0;
  intptr_t Value = 0;
  float Opt = 0;
  int32_t Idles = 0;

 private:
  struct TCanDo {
    const char* Text;
    intptr_t Answer;
  };
  // Answers follow the VST 2 convention: 1 for yes, -1 for no, 0 for don't know.
  static constexpr TCanDo kCanDoTexts[] = {
      {"sendVstEvents", 1},        {"sendVstMidiEvent", 1},   {"supportShell", 1},      {"sendVstTimeInfo", 1},
      {"supplyIdle", 1},           {"acceptIOChanges", 1},    {"receiveVstMidiEvent", 1}, {"shellCategory", 1},
      {"sizeWindow", 1},           {"receiveVstEvents", -1},  {"receiveVstTimeInfo", -1}, {"offline", -1},
      {"reportConnectionChanges", -1}, {"asyncProcessing", -1}, {"openCloseAnyThread", 0}, {"", 0}};

  // Gives 0 to n - 1; an n of zero or less is raised to 1 and gives 0 rather than a division by
  // zero.
  int32_t Pick(int32_t n) { return static_cast<int32_t>(Rng() % static_cast<uint32_t>(std::max(n, 1))); }

  // Every request of the interface and a few beyond it; idle ones come more often, since a
  // plugin makes them all the time.
  int32_t PickOpcode() {
    switch (Pick(8)) {
      case 0: return audioMasterIdle;
      case 1: return Pick(2) ? audioMasterNeedIdle : audioMasterUpdateDisplay;
      // One time in four 43 to 82, past the last request of the interface, otherwise 0, -1 or -2.
      case 2: return Pick(4) == 0 ? 43 + Pick(40) : -Pick(3);
      default: return Pick(audioMasterUpdateDisplay + 1);
    }
  }

  // The events live in member arrays, because the callback receives pointers to them; at most 4 of
  // the 8 slots are filled. A new set overwrites the one before.
  VstEvents* MakeEvents() {
    const int32_t count = Pick(5);
    for (int32_t i = 0; i < count; ++i) {
      if (Pick(3)) {
        Midi[i] = VstMidiEvent{};
        Midi[i].type = kVstMidiType;
        Midi[i].byteSize = sizeof(VstMidiEvent);
        // The first byte is a status, 0x80 to 0xFF; the two data bytes stay below 0x80.
        for (int k = 0; k < 3; ++k) Midi[i].midiData[k] = static_cast<char>(k == 0 ? 0x80 | Pick(128) : Pick(128));
        EventList[i] = reinterpret_cast<VstEvent*>(&Midi[i]);
      } else {
        Sysex[i] = VstMidiSysexEvent{};
        Sysex[i].type = kVstSysExType;
        Sysex[i].byteSize = sizeof(VstMidiSysexEvent);
        // 1 to 16 bytes, so a dump may stop before the closing 0xF7: at 5 it sends F0 7D 01 02 03.
        Sysex[i].dumpBytes = 1 + Pick(static_cast<int32_t>(sizeof SysexBytes));
        Sysex[i].sysexDump = SysexBytes;
        EventList[i] = reinterpret_cast<VstEvent*>(&Sysex[i]);
      }
    }
    auto* events = reinterpret_cast<VstEvents*>(EventBlock);
    events->numEvents = count;
    for (int32_t i = 0; i < count; ++i) VstEventList(events)[i] = EventList[i];
    return events;
  }

  // A vendor block: five int32 of header, the fifth the count, then that many 32-byte entries.
  void* MakeVendorBlock() {
    const int32_t count = Pick(9);
    int32_t header[5] = {1, 2, 3, 4, count};
    std::memcpy(Scratch, header, sizeof header);
    for (size_t i = sizeof header; i < sizeof header + static_cast<size_t>(count) * 32; ++i)
      Scratch[i] = static_cast<uint8_t>(Rng());
    return Scratch;
  }

  // Compares with the wrapper's live fields where the answer depends on state, and reads the
  // Opcode and Text that Next set, so it is valid just after the call.
  bool Answered(intptr_t answer, void* ptr) {
    switch (Opcode) {
      case audioMasterVersion: return answer == 2400;
      case audioMasterCurrentId: return answer == 0;
      case audioMasterGetVendorString:
      case audioMasterGetProductString:
        return answer == 1 && (!ptr || std::strcmp(static_cast<const char*>(ptr), Opcode == audioMasterGetVendorString
                                                                                      ? "Quillmark"
                                                                                      : "Tarlo Wrapper") == 0);
      case audioMasterGetVendorVersion: return answer == 10010;
      case audioMasterCanDo:
        for (const TCanDo& c : kCanDoTexts)
          if (std::strcmp(c.Text, Text) == 0) return answer == c.Answer;
        return false;
      case audioMasterPinConnected: return answer == 1;  // the plugin's own host knows no connections
      // The answer is 0 either way, so the effect to look for is AcceptsMIDI being set.
      case audioMasterWantMidi: return answer == 0 && Vst.AcceptsMIDI;
      case audioMasterGetTime:
        return answer == reinterpret_cast<intptr_t>(&Vst.TimeInfo) &&
               (!ptr || std::memcmp(ptr, &Vst.TimeInfo, sizeof(VstTimeInfo)) == 0);
      // The tempo goes out in ten-thousandths: 120 becomes 1200000.
      case audioMasterTempoAt: return answer == std::llround(Vst.Tempo * 10000);
      case audioMasterGetNumAutomatableParameters: return answer == 2560;
      case audioMasterIOChanged: return answer == 1;
      case audioMasterSizeWindow: return answer == 1;
      case audioMasterGetSampleRate: return answer == 44100;
      case audioMasterGetBlockSize: return answer == 256;
      case audioMasterGetInputLatency: return answer == Vst.InputLatency;
      case audioMasterGetOutputLatency: return answer == Vst.OutputLatency;
      case audioMasterWillReplaceOrAccumulate: return answer == ((Vst.Effect->flags & effFlagsCanReplacing) ? 1 : 2);
      // Either of the flags 2 and 16 turns level 0 into 4, which means offline in VST 2.
      case audioMasterGetCurrentProcessLevel: return answer == ((Vst.ProcessFlags & (2 | 16)) ? 4 : 0);
      case audioMasterGetAutomationState: return answer == 4;
      case audioMasterGetLanguage: return answer == 1;
      // Compared as an address: the plugin gets the wrapper's own folder string, not a copy.
      case audioMasterGetDirectory: return answer == reinterpret_cast<intptr_t>(Vst.PluginFolder.c_str());
      default: return answer == 0;  // the rest: done, or not offered
    }
  }

  TVSTPlugin& Vst;
  std::mt19937 Rng;
  alignas(16) uint8_t Scratch[4096] = {};
  alignas(16) uint8_t EventBlock[sizeof(VstEvents) + 8 * sizeof(VstEvent*)] = {};
  VstEvent* EventList[8] = {};
  VstMidiEvent Midi[8];
  VstMidiSysexEvent Sysex[8];
  char SysexBytes[16] = {char(0xF0), 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, char(0xF7)};
  char Text[64] = {};
};

TEST(VSTRealPlugin, RandomRequestsOfAPluginWhoseEditorWasNeverOpenedAreAnsweredAndEndNothing) {
  const struct {
    const char* File;
    uint32_t Seed;
  } plugins[] = {{kEqVst, 74001}, {kReverbVst, 74002}};
  int32_t tried = 0;
  for (const auto& p : plugins) {
    SCOPED_TRACE(p.File);
    // One missing plugin does not skip the other; the test counts as skipped when neither is
    // there.
    if (!std::filesystem::exists(p.File)) continue;
    ++tried;
    auto vst = LoadVst(p.File, nullptr);
    ASSERT_NE(vst->Effect, nullptr);
    // The plugin has an editor of its own, which nobody opens here (and no display exists).
    ASSERT_GT(vst->EditorCount(), 0);
    ASSERT_FALSE(vst->GetEditors(0)->IsOpen);
    TPluginRequests requests(*vst, p.Seed);
    constexpr int32_t kBlock = 256;
    std::vector<float> inL(kBlock, 0.25f), inR(kBlock, -0.25f), outL(kBlock), outR(kBlock);
    for (int32_t n = 0; n < 1000; ++n) {
      ASSERT_TRUE(requests.Next()) << "request " << n << ": opcode " << requests.Opcode << ", index "
                                   << requests.Index << ", value " << requests.Value;
      // The plugin keeps processing between its requests, as it does in a song.
      if (n % 50 == 49) {
        float* ins[] = {inL.data(), inR.data()};
        float* outs[] = {outL.data(), outR.data()};
        vst->Process(ins, outs, kBlock);
        for (int32_t i = 0; i < kBlock; ++i) ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << n;
      }
    }
    // At least one pick in eight is idle, so 1000 requests should hold well over a hundred. This
    // makes sure that idling with a closed editor was tried at all.
    EXPECT_GE(requests.Idles, 2);
    EXPECT_FALSE(vst->GetEditors(0)->IsOpen);
  }
  if (tried == 0) GTEST_SKIP() << "the plugin package is missing";
}

}  // namespace
}  // namespace kw::test
