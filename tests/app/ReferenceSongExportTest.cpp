// The reference song exported the way a user exports it: the instance's FileCommand, the
// export dialog choosing the interpolation and a 32-bit float WAV. On all workers, with every
// voice batch threaded, the file holds the samples of the export on one thread, within 1e-5, at
// every interpolation the dialog offers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/HostedEngineStart.h"
#include "core/EngineLocks.h"
#include "core/UserQuestions.h"
#include "engine/MixThread.h"
#include "engine/MixerThreading.h"
#include "engine/OfflineRender.h"
#include "song/SongClock.h"
#include "support/ReferenceSong.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// The float frames of a WAV file's data chunk; empty when the file is not a float WAV.
std::vector<float> ReadFloatWAV(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, d.data() + at, 4);
    return v;
  };
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) return {};
  bool isFloat = false;
  for (size_t p = 12; p + 8 <= d.size();) {
    const uint32_t size = u32(p + 4);
    if (p + 8 + size > d.size()) break;
    if (std::memcmp(d.data() + p, "fmt ", 4) == 0 && size >= 16) {
      uint16_t format = 0, bits = 0;
      std::memcpy(&format, d.data() + p + 8, 2);
      std::memcpy(&bits, d.data() + p + 22, 2);
      isFloat = format == 3 && bits == 32;
    } else if (std::memcmp(d.data() + p, "data", 4) == 0 && isFloat) {
      std::vector<float> frames(size / 4);
      std::memcpy(frames.data(), d.data() + p + 8, frames.size() * 4);
      return frames;
    }
    p += 8 + size + (size & 1);
  }
  return {};
}

int gInterpolation = 0;

class ReferenceSongExport : public ::testing::Test {
 protected:
  void SetUp() override { Instance = test::StartHostedTestEngine(); }
  void TearDown() override {
    SetExportDialogScript(nullptr);
    ThreadEveryBatch = false;
    MaxRenderWorkers = 0;
    Instance->Release();
    Hosted = false;
  }
  // The song's first bar exported at an interpolation, on one worker at most or with every
  // voice batch on all of them.
  std::vector<float> Export(int interpolation, bool threaded) {
    MaxRenderWorkers = threaded ? 0 : 1;
    ThreadEveryBatch = threaded;
    gInterpolation = interpolation;
    SetExportDialogScript([](TRenderChoices& c) {
      c.Interpolation = gInterpolation;
      c.WAVFormat = 2;  // 32-bit float
      c.TailMode = 0;   // cut at the song's end
      return true;
    });
    const std::string file = Dir.File("export" + std::to_string(interpolation) + (threaded ? "t" : "s") + ".wav");
    VoiceBatchCounts = {};
    EXPECT_TRUE(Instance->FileCommand(file.c_str(), 0));
    if (threaded) EXPECT_EQ(VoiceBatchCounts.Threaded, VoiceBatchCounts.Batches) << interpolation;
    return ReadFloatWAV(file);
  }

  test::TScopedSettingsFile Settings;
  test::TTempDir Dir;
  TTarloInstance* Instance = nullptr;
};

TEST_F(ReferenceSongExport, OnAllWorkersEveryInterpolationGivesTheSamplesOfOneThread) {
  ASSERT_GT(WorkerRendererCount(), 1) << "the thread bank has fewer than two workers";
  test::BuildReferenceSong(44100, test::kRefChannels, 1);
  const int32_t bar = static_cast<int32_t>(TicksPerBar * SamplesPerTick) - 1;
  for (int interpolation = 0; interpolation <= 8; ++interpolation) {
    const std::vector<float> single = Export(interpolation, false);
    const std::vector<float> threaded = Export(interpolation, true);
    ASSERT_EQ(threaded.size(), single.size()) << interpolation;
    ASSERT_GE(single.size(), 2 * size_t(bar)) << interpolation;
    const test::TSampleDifference d = test::CompareSamples(single, threaded);
    EXPECT_GT(d.Peak, 0.01f) << interpolation;
    EXPECT_LE(d.Worst, 1e-5f) << interpolation;
  }
}

}  // namespace
}  // namespace kw
