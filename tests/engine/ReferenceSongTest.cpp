// The rich reference song rendered single-threaded, with threaded voices, threaded mixing or
// both on one, two and all workers gives the same samples over two bars and more (voices end,
// the pattern starts again, automation ramps); calls of any length start every voice of the
// reference song on the same frame.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "engine/RenderFixture.h"
#include "engine/EngineServices.h"
#include "support/ReferenceSong.h"

namespace kw::test {
namespace {

class ReferenceSong : public RenderFixture {
 protected:
  // The rich song's short voices (arpeggio steps, echoes) can start and end between two
  // looks at the pool; the plain song's voices last a bar.
  void StartSong(bool rich) {
    if (rich) BuildRichReferenceSong(44100);
    else BuildReferenceSong(44100);
    {
      TMixerLockScope lock;
      RebuildMixerThreadingMap();
    }
    BeginSongPlayback(0);
    PlayState = 1;
  }
  std::vector<float> RenderSong(int32_t frames, int32_t call) {
    std::vector<float> out;
    while (static_cast<int32_t>(out.size()) < 2 * frames) {
      Render(call);
      out.insert(out.end(), Out.begin(), Out.end());
    }
    return out;
  }
};

TEST_F(ReferenceSong, ThreadedVoicesAndMixingOnAnyWorkerCountGiveTheSameSamples) {
  StartSong(true);
  const int32_t frames = 2 * static_cast<int32_t>(std::lround(TicksPerBar * SamplesPerTick)) + 4096;
  const std::vector<float> single = RenderSong(frames, 4096);
  ASSERT_EQ(WorkerRendererCount() > 0, true) << "the thread bank is missing";
  float peak = 0;
  for (float v : single) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01f);
  for (int mode = 1; mode <= 3; ++mode)
    for (int32_t workers : {1, 2, 0}) {
      TearDown();
      SetUp();
      ThreadedVoices = (mode & 1) != 0;
      ThreadedMixing = (mode & 2) != 0;
      MaxRenderWorkers = workers;
      StartSong(true);
      if (ThreadedMixing) ASSERT_FALSE(MixerLayers.empty());
      const std::vector<float> threaded = RenderSong(frames, 4096);
      ASSERT_EQ(threaded.size(), single.size());
      float worst = 0;
      for (size_t i = 0; i < single.size(); ++i) worst = std::max(worst, std::fabs(threaded[i] - single[i]));
      EXPECT_LE(worst, 1e-5f) << "mode " << mode << " workers " << workers;
    }
}

TEST_F(ReferenceSong, CallsOfAnyLengthStartEveryVoiceOnTheSameFrame) {
  auto starts = [&](bool random) {
    TearDown();
    SetUp();
    StartSong(false);
    const int32_t firstTick = EngineTick, firstFrame = SampleCounter;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> length(1, 4096);
    std::set<std::tuple<int32_t, int32_t, int32_t>> seen;  // voice ID, start tick, start frame
    while (SampleCounter - firstFrame < 44100) {
      Render(random ? length(rng) : 4096);
      for (int32_t i = 0; i < ActiveVoiceCount; ++i)
        seen.insert({VoicePool[i]->VoiceID, VoicePool[i]->Start - firstTick, VoicePool[i]->StartFrame - firstFrame});
    }
    return seen;
  };
  const auto whole = starts(false);
  const auto random = starts(true);
  EXPECT_GE(whole.size(), 64u);
  EXPECT_EQ(whole, random);
}

}  // namespace
}  // namespace kw::test
