// The processing order from the routes, its log line, and the threading map's layers and
// units.
#include <gtest/gtest.h>

#include "core/DebugLog.h"
#include "engine/RenderFixture.h"

namespace kw::test {
namespace {

// Rebuilds the map under the mixer lock and reads back ProcessingOrder and MixerLayers. No audio
// is rendered.
class MixerThreading : public RenderFixture {
 protected:
  static void Rebuild() {
    TMixerLockScope lock;
    RebuildInputRoutingMap();
  }
  // This clears the default sends to the master too, so a test's order and layers come only from
  // the sends it sets itself.
  static void NoSends() {
    for (TFXTrack& t : FXTracks)
      for (TFXSend& s : t.Sends) s.On = 0;
  }
  // Joins the units of each layer in their order, so front and back of a list are the first and
  // last track of that layer.
  static std::vector<std::vector<int32_t>> LayerTracks() {
    std::vector<std::vector<int32_t>> out;
    for (const TFXTPLayer& l : MixerLayers) {
      out.emplace_back();
      for (const TFXTPUnit& u : l.Units) out.back().insert(out.back().end(), u.Tracks.begin(), u.Tracks.end());
    }
    return out;
  }
};

TEST_F(MixerThreading, RoutesOrderTheTracksAndTheLogShowsTheMap) {
  NoSends();
  FXTracks[1].Sends[2].On = 1;
  FXTracks[2].Sends[0].On = 1;
  FXTracks[3].Sends[1].On = 1;
  ClearDebugLog();
  Rebuild();
  // The routes form the chain 3, 1, 2, 0. Track 3 must therefore come before 1 although its number
  // is higher, the unconnected tracks follow in ascending order, and the master closes the list.
  std::vector<int32_t> want = {3, 1, 2};
  for (int32_t t = 4; t <= 103; ++t) want.push_back(t);
  want.push_back(0);
  EXPECT_EQ(std::vector<int32_t>(ProcessingOrder.begin(), ProcessingOrder.end()), want);
  std::string line = "Mixer track map: ";
  for (size_t i = 0; i < want.size(); ++i) line += (i ? "," : "") + std::to_string(want[i]);
  line += "\r---";
  const auto lines = DebugLogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
}

TEST_F(MixerThreading, WithoutSendsEveryTrackFormsOneLayer) {
  NoSends();
  ThreadedMixing = true;
  Rebuild();
  for (int32_t i = 0; i < 103; ++i) EXPECT_EQ(ProcessingOrder[i], i + 1);
  EXPECT_EQ(ProcessingOrder[103], 0);
  ASSERT_EQ(MixerLayers.size(), 1u);
  ASSERT_EQ(MixerLayers[0].Units.size(), 1u);
  EXPECT_EQ(MixerLayers[0].Units[0].Tracks.size(), 104u);
  // Layers exist only while threaded mixing is on, and the switch takes effect at the next
  // rebuild.
  ThreadedMixing = false;
  Rebuild();
  EXPECT_TRUE(MixerLayers.empty());
}

// Track 6 needs the finished output of 5, so the run is cut exactly between them: the first layer
// ends with 5 and the second begins with 6.
TEST_F(MixerThreading, ASendWithinARunStartsANewLayer) {
  NoSends();
  FXTracks[5].Sends[6].On = 1;
  ThreadedMixing = true;
  Rebuild();
  const auto layers = LayerTracks();
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0].back(), 5);
  EXPECT_EQ(layers[1].front(), 6);
}

TEST_F(MixerThreading, TwoTracksOnOneHardwareOutputNeverShareALayer) {
  NoSends();
  // All outputs are reset first, so that 7 and 8 are the only tracks that share output 3.
  for (TFXTrack& t : FXTracks) t.OutputTarget = -1;
  FXTracks[7].OutputTarget = FXTracks[8].OutputTarget = 3;
  ThreadedMixing = true;
  Rebuild();
  const auto layers = LayerTracks();
  ASSERT_GE(layers.size(), 2u);  // the map was built, and the shared output split it
  int placed7 = 0, placed8 = 0;
  for (const auto& layer : layers) {
    const bool has7 = std::find(layer.begin(), layer.end(), 7) != layer.end();
    const bool has8 = std::find(layer.begin(), layer.end(), 8) != layer.end();
    placed7 += has7;
    placed8 += has8;
    // Sharing a layer would let both tracks write to the same output at the same time.
    EXPECT_FALSE(has7 && has8);
  }
  EXPECT_EQ(placed7, 1);  // each in exactly one layer
  EXPECT_EQ(placed8, 1);
}

TEST_F(MixerThreading, AThreadableTrackWithALoadedPluginGetsItsOwnUnit) {
  NoSends();
  LoadSlot(10, 0, std::make_unique<TGainSlot>(1.0f));
  FXTracks[10].AllowThreaded = 1;
  ThreadedMixing = true;
  Rebuild();
  ASSERT_EQ(MixerLayers.size(), 1u);
  const auto& units = MixerLayers[0].Units;
  // The run is cut before track 10, within the same layer: unit 0 ends with 9 and unit 1 starts
  // with 10.
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[1].Tracks.front(), 10);
  EXPECT_EQ(units[0].Tracks.back(), 9);
}

}  // namespace
}  // namespace kw::test
