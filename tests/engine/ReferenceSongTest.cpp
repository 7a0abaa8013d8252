// The rich reference song rendered single-threaded, with threaded voices, threaded mixing or
// both on one, two and all workers gives the same samples over two bars and more (voices end,
// the pattern starts again, automation ramps); calls of any length start every voice of the
// reference song on the same frame.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "audio/DSP_Resample.h"
#include "audio/SoundProcs.h"
#include "core/SysTools.h"
#include "engine/MixerThreading.h"
#include "engine/RenderFixture.h"
#include "engine/EngineServices.h"
#include "support/ScopeExit.h"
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
      BatchDispatchNs = 0;  // every batch on the workers, however short
      StartSong(true);
      if (ThreadedMixing) ASSERT_FALSE(MixerLayers.empty());
      const std::vector<float> threaded = RenderSong(frames, 4096);
      ASSERT_EQ(threaded.size(), single.size());
      float worst = 0;
      for (size_t i = 0; i < single.size(); ++i) worst = std::max(worst, std::fabs(threaded[i] - single[i]));
      EXPECT_LE(worst, 1e-5f) << "mode " << mode << " workers " << workers;
    }
}

// The 256-voice variant (64 channels on the same eight tracks): threaded voices on one, two
// and all workers give the single-threaded samples, with the batches on the workers whatever
// their size and with the threshold measured at start.
TEST_F(ReferenceSong, TheWideVariantThreadedGivesTheSameSamples) {
  const uint8_t savedQuality = ResampleQuality;
  auto render = [&](bool threaded, int32_t workers, bool force) {
    TearDown();
    SetUp();
    ThreadedVoices = threaded;
    MaxRenderWorkers = workers;
    if (force) BatchDispatchNs = 0;
    SetResampleQuality(4);
    BuildReferenceSong(44100, 64);
    BeginSongPlayback(0);
    PlayState = 1;
    EXPECT_GT(BatchDispatchNs + (force ? 1 : 0), 0);
    const int32_t frames = 2 * static_cast<int32_t>(std::lround(TicksPerBar * SamplesPerTick));
    std::vector<float> out = RenderSong(frames, 4096);
    EXPECT_GE(ActiveVoiceCount, 256);
    return out;
  };
  const std::vector<float> single = render(false, 0, false);
  float peak = 0;
  for (float v : single) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01f);
  for (bool force : {true, false})
    for (int32_t workers : {1, 2, 0}) {
      const std::vector<float> threaded = render(true, workers, force);
      ASSERT_EQ(threaded.size(), single.size());
      float worst = 0;
      for (size_t i = 0; i < single.size(); ++i) worst = std::max(worst, std::fabs(threaded[i] - single[i]));
      EXPECT_LE(worst, 1e-5f) << "workers " << workers << " every batch threaded " << force;
    }
  SetResampleQuality(savedQuality);
}

// Every voice batch of an offline render run on several threads sounds as on one thread: the
// reference song's 64 voices on eight tracks, and the same voices all on one track, whose voices
// the threads share in pieces added in their order. (How many threads a batch takes is learnt
// from how late the workers come back, which a busy machine decides; here every batch takes
// them.)
TEST_F(ReferenceSong, AnOfflineRenderRunsEveryVoiceBatchOnTheWorkers) {
  if (WorkerRendererCount() < 2) GTEST_SKIP() << "one worker: no batch is ever threaded";
  test::TScopeExit restore([] { ThreadEveryBatch = false; });
  for (bool oneTrack : {false, true}) {
    auto render = [&](bool threaded) {
      TearDown();
      SetUp();
      ThreadedVoices = threaded;
      ThreadEveryBatch = threaded;
      BatchDispatchNs = 1e9;
      HotDispatchNs = 1e3;
      StartSong(false);
      if (oneTrack)
        for (int32_t c = 0; c < ChanList().Count(); ++c) ChanList().GetChannel(c)->MixerTrack = 1;
      RenderingOffline = true;  // the render step returns after each tick
      VoiceBatchCounts = {};
      const int32_t frames = static_cast<int32_t>(std::lround(TicksPerBar * SamplesPerTick));
      std::vector<float> out = RenderSong(frames, 4096);
      out.resize(2 * static_cast<size_t>(frames));
      return out;
    };
    const std::vector<float> single = render(false);
    EXPECT_EQ(VoiceBatchCounts.Threaded, 0);
    const std::vector<float> threaded = render(true);
    EXPECT_GT(VoiceBatchCounts.Batches, 300) << oneTrack;  // a bar of 384 ticks: a batch a sub-block
    EXPECT_EQ(VoiceBatchCounts.Threaded, VoiceBatchCounts.Batches) << oneTrack;
    EXPECT_GE(VoiceBatchCounts.Threads, 2 * VoiceBatchCounts.Batches) << oneTrack;
    const TSampleDifference d = CompareSamples(single, threaded);
    EXPECT_GT(d.Peak, 0.01f) << oneTrack;
    EXPECT_LE(d.Worst, 1e-5f) << oneTrack;
  }
}

// The reference song with the table kernels against the same song with every weight evaluated
// directly (the plain kernels), over two bars at each quality: Hermite within 1e-4 peak; the
// windowed sinc within its table's error for each of the 64 voices at the sample's peak (0.3)
// and a peak gain of 1 each (64 x 0.3 x kSincTableError), plus single-precision rounding.
// Each vector form the processor has is forced in turn: AVX-512, AVX2 and SSE2.
TEST_F(ReferenceSong, TableKernelsRenderLikeTheDirectEvaluation) {
  const uint8_t savedQuality = ResampleQuality;
  auto render = [&](uint32_t features, uint8_t quality) {
    TearDown();
    SetUp();
    SelectResampleKernels(features);
    SetResampleQuality(quality);
    StartSong(false);
    const int32_t frames = 2 * static_cast<int32_t>(std::lround(TicksPerBar * SamplesPerTick));
    std::vector<float> out = RenderSong(frames, 4096);
    SelectResampleKernels(CPUFeatures);
    return out;
  };
  const uint32_t forms[] = {CPUFeatures, CPUFeatures & ~(1u << cfAVX512), CPUFeatures & ~((1u << cfAVX512) | (1u << cfAVX))};
  for (uint8_t quality : {2, 4, 6}) {
    const std::vector<float> direct = render(0, quality);
    float peak = 0;
    for (float v : direct) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    for (uint32_t features : forms) {
      // A form the processor lacks falls back to the next one: already covered.
      if (features != forms[0] && ResampleKernelFor(6, 2, 1, features) == ResampleKernelFor(6, 2, 1, forms[0]) &&
          ResampleKernelFor(3, 2, 1, features) == ResampleKernelFor(3, 2, 1, forms[0]))
        continue;
      const std::vector<float> tables = render(features, quality);
      ASSERT_EQ(direct.size(), tables.size());
      float worst = 0;
      for (size_t i = 0; i < direct.size(); ++i) worst = std::max(worst, std::fabs(tables[i] - direct[i]));
      const double bound = quality == 2 ? 1e-4 : 64 * 0.3 * kSincTableError + 1e-5;
      EXPECT_LE(worst, bound) << "quality " << int(quality) << ", features " << std::hex << features;
    }
  }
  SetResampleQuality(savedQuality);
}

TEST_F(ReferenceSong, CallsOfAnyLengthStartEveryVoiceOnTheSameFrame) {
  auto starts = [&](bool random) {
    TearDown();
    SetUp();
    StartSong(false);
    const int32_t firstTick = EngineTick, firstFrame = SampleCounter;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> length(1, 4096);
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> seen;  // channel, key, start tick, start frame
    while (SampleCounter - firstFrame < 44100) {
      Render(random ? length(rng) : 4096);
      for (int32_t i = 0; i < ActiveVoiceCount; ++i)
        seen.insert({VoicePool[i]->Channel->ListIndex(), static_cast<int32_t>(VoicePool[i]->StartParams[npPitch]),
                     VoicePool[i]->Start - firstTick, VoicePool[i]->StartFrame - firstFrame});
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
