// Playback as a host drives it, written from the public instance header alone: the host
// sets its tempo, puts the engine at its position 0 playing, then renders 512-frame blocks on
// its audio thread; the engine's notes land on the host's timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/KwPBuilder.h"
#include "support/TestHost.h"

namespace kw::test {
namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kBlock = 512;
constexpr int32_t kNoteTicks[] = {0, 96, 192, 288};  // one a beat at 96 ticks a beat
constexpr double kFramesPerTick = kRate * 60.0 / (120.0 * 96);

#define CHECK(cond) \
  if (!(cond)) return std::string("failed: " #cond)

// A mono 16-bit WAV of a 1 kHz sine at three quarters of full scale, starting at its peak so
// that its first frame already sounds.
void WriteSine(const std::string& path, int32_t frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i)
    pcm[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(24576 * std::cos(2 * M_PI * 1000.0 * i / kRate)));
  auto u32 = [](std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream f(path, std::ios::binary);
  const uint32_t data = static_cast<uint32_t>(frames) * 2;
  f.write("RIFF", 4);
  u32(f, 36 + data);
  f.write("WAVEfmt ", 8);
  u32(f, 16);
  u16(f, 1);
  u16(f, 1);
  u32(f, kRate);
  u32(f, kRate * 2);
  u16(f, 2);
  u16(f, 16);
  f.write("data", 4);
  u32(f, data);
  f.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(data));
}

// A project at 120 BPM in pattern mode: one sampler channel on the sine, pattern 1 with a note
// of an eighth beat at each tick of kNoteTicks, at the sample's own pitch.
std::vector<uint8_t> SineProject(const std::string& sample) {
  std::vector<uint8_t> notes;
  for (int32_t tick : kNoteTicks) {
    uint8_t note[24] = {};
    std::memcpy(note, &tick, 4);
    note[5] = 0x40;  // a note of channel 0
    const int32_t length = 12;
    std::memcpy(note + 8, &length, 4);
    note[12] = 60;
    note[16] = 120, note[18] = 64, note[20] = 64, note[21] = 100, note[22] = 128, note[23] = 128;
    notes.insert(notes.end(), note, note + 24);
  }
  return TKwPBuilder(0)
      .Version("12.0.0")
      .DWord(156, 120000)
      .Byte(9, 0)
      .Word(67, 1)
      .Word(65, 1)
      .Data(224, notes.data(), notes.size())
      .Word(64, 0)
      .Byte(21, 0)
      .Utf16(196, sample)
      .Done();
}

class HostedPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kwplay.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    setenv("KW_SETTINGS_FILE", (Dir + "/settings.reg").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", Dir.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  std::string Dir;
};

TEST_F(HostedPlayback, NotesStartOnTheHostsTimelineFromTheFirstBlock) {
  const std::string sample = Dir + "/sine.wav";
  WriteSine(sample, kRate / 10);  // a sampler plays it whole: 100 ms of sound, then silence
  auto r = RunInChild([&] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kHostFlagHosted | kHostFlagNoSplash | kHostFlagNoStartSound) == kTarloStarted);
    TTarloComInstance* in = host.Instance;
    in->SetOption(2, 0, kRate);
    in->SetOption(1, 0, kBlock);
    in->SetOption(6, 0, 0);
    CHECK(in->SetOption(5, 0, 1) == 1);
    TMemoryHostStream project;
    project.Data = SineProject(sample);
    in->StreamProject(&project, 0);
    CHECK(in->SetOption(4, 0, 0) == 1);
    CHECK(in->Transport(-1, 0, 1) == 0);

    // The host's GUI thread: its tempo, then its position, playing; blocks follow on its
    // audio thread, each after the host's position in step with it. Returns the left channel of the blocks; sentinels in the buffers must be
    // cleared by each block's start.
    bool cleared = true;
    auto play = [&](double beats) {
      in->SyncPosition(beats, 1, 0);
      const bool playing = in->Transport(-1, 0, 1) == 1;  // when the call returns
      const int32_t blocks = static_cast<int32_t>(std::ceil((kNoteTicks[3] + 48) * kFramesPerTick / kBlock));
      std::vector<float> out;
      std::thread audio([&] {
        std::vector<float> left(kBlock), right(kBlock);
        float* ports[2] = {left.data(), right.data()};
        for (int32_t b = 0; b < blocks; ++b) {
          // The host tells where its timeline is at each block; in step, nothing moves.
          in->SyncPosition(beats + b * kBlock / (kRate * 0.5), 1, 1);
          std::fill(left.begin(), left.end(), 123.0f);
          std::fill(right.begin(), right.end(), 123.0f);
          in->BeginAudioBlock(ports, 0.0, kBlock, 0);
          for (int32_t i = 0; i < kBlock; ++i) cleared = cleared && left[i] == 0.0f && right[i] == 0.0f;
          in->Render(kBlock);
          in->EndAudioBlock();
          out.insert(out.end(), left.begin(), left.end());
        }
      });
      audio.join();
      return playing ? out : std::vector<float>();
    };
    // Each note from the start tick on: its onset, the first frame that sounds at most 10 ms
    // before its tick, lies within 1 ms of the tick.
    auto onsetsOnTime = [](const std::vector<float>& out, int32_t startTick) {
      const double ms = kRate / 1000.0;
      bool onTime = !out.empty();
      for (int32_t tick : kNoteTicks) {
        if (tick < startTick) continue;
        const double expected = (tick - startTick) * kFramesPerTick;
        int32_t onset = -1;
        for (int32_t i = std::max(0, static_cast<int32_t>(expected - 10 * ms)); i < static_cast<int32_t>(out.size()); ++i)
          if (std::fabs(out[static_cast<size_t>(i)]) > 1e-3f) {
            onset = i;
            break;
          }
        std::fprintf(stderr, "note at tick %d from tick %d: onset at frame %d, expected %.1f\n", tick, startTick, onset,
                     expected);
        onTime = onTime && onset >= 0 && std::fabs(onset - expected) <= ms;
      }
      return onTime;
    };

    in->SetTempo(120.0f);
    in->SetHostValue(-1);  // the host has no play state: nothing changes
    CHECK(in->Transport(-1, 0, 1) == 0);
    CHECK(onsetsOnTime(play(0.0), 0));
    in->SetHostValue(-1);
    CHECK(in->Transport(-1, 0, 1) == 1);
    // Stopped by the host, then started again at its second beat.
    in->SetHostValue(0);
    CHECK(in->Transport(-1, 0, 1) == 0);
    CHECK(onsetsOnTime(play(1.0), 96));
    CHECK(cleared);
    in->Release();
    return std::string();
  });
  EXPECT_EQ(r.Failure, "") << r.StdErr;
  EXPECT_TRUE(r.Exited && r.ExitCode == 0) << r.StdErr;
}

}  // namespace
}  // namespace kw::test
