// The host device: tracks write into the host's pairs, pairs no track feeds are zeroed, the
// buffer length follows the host's blocks.
#include "engine/HostDevice.h"

#include <gtest/gtest.h>

#include "engine/OutputFixture.h"

namespace kw::test {
namespace {

class HostDevice : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    Hosted = true;
    HostPortCount = 3;
    HostBlockFrames = 64;
    for (TFXTrack& t : FXTracks) t.OutputTarget = -1;
  }
  void TearDown() override {
    CloseAudioOutput();
    Hosted = false;
    ResetHostGlobals();
    OutputFixture::TearDown();
  }

  // One host block of 64 frames into buffers, rendered in calls of at most 64.
  static void Block(float** buffers, bool interleaved, int32_t render = 64) {
    TMixerLockScope lock;
    ConnectHostOutputs(buffers, 64, HostPortCount, interleaved);
    if (render > 0) Render(render);
    DisconnectHostOutputs();
  }
  static void Remap() {
    TMixerLockScope lock;
    RebuildInputRoutingMap();
  }
};

TEST_F(HostDevice, ThreeTracksOnPair2SumInHostChannels4And5) {
  OpenAudioOutput();
  ASSERT_EQ(OutputKind(), okHostDevice);
  EXPECT_EQ(EngineBlockFrames, 256);  // the host's 64 are too short for the engine
  FXTracks[0].OutputTarget = 0;
  for (int32_t t = 1; t <= 3; ++t) {
    FXTracks[t].OutputTarget = 2;
    LoadSlot(t, 0, std::make_unique<TGainSlot>(1.0f, 0.1f * static_cast<float>(t)));
  }
  Remap();
  std::vector<std::vector<float>> channels(6, std::vector<float>(64, 9.0f));
  float* buffers[6];
  for (int i = 0; i < 6; ++i) buffers[i] = channels[static_cast<size_t>(i)].data();
  Block(buffers, false, 48);  // only what the host asks for
  EXPECT_EQ(SampleCounter, 48);
  EXPECT_NEAR(channels[4][47], 0.6f, 1e-5);
  EXPECT_NEAR(channels[5][47], 0.6f, 1e-5);
  EXPECT_EQ(channels[4][48], 0.0f);  // the block's frames not rendered are cleared
  EXPECT_EQ(channels[2][63], 0.0f);  // the idle pair is zeroed every block
  EXPECT_EQ(channels[3][0], 0.0f);
  EXPECT_NEAR(channels[0][10], 0.6f, 1e-5);  // the master carries the three by their sends

  // The interleaved layout carries the same.
  std::vector<float> separate = channels[4];
  HostBuffersInterleaved = true;
  Remap();
  std::vector<std::vector<float>> pairs(3, std::vector<float>(128, 9.0f));
  float* inter[3] = {pairs[0].data(), pairs[1].data(), pairs[2].data()};
  Block(inter, true);
  EXPECT_NEAR(pairs[2][2 * 47], separate[47], 1e-6);
  EXPECT_NEAR(pairs[2][2 * 47 + 1], separate[47], 1e-6);
  EXPECT_EQ(pairs[1][127], 0.0f);

  // Stopped, every pair is zeroed at each block.
  StopPluginDevice();
  for (auto& p : pairs) std::fill(p.begin(), p.end(), 9.0f);
  Block(inter, true, 0);
  for (auto& p : pairs) EXPECT_EQ(p[5], 0.0f);
}

TEST_F(HostDevice, OutsideAHostThereIsNoPluginDevice) {
  Hosted = false;
  std::string error;
  EXPECT_FALSE(OpenPluginDevice(error));
  EXPECT_EQ(error, "Couldn't link to the plugin.");
}

}  // namespace
}  // namespace kw::test
