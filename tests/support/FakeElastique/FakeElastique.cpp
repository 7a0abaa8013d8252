// The scripted Elastique.so of the tests (see FakeElastiqueState.h). Stretcher output frame k
// of a stream holds k + 1 on every channel, so a test sees where each frame went.
#include <algorithm>
#include <stdexcept>

#include "support/FakeElastique/FakeElastiqueState.h"

// C linkage keeps the names unmangled, so the entry points can be looked up by their plain names
// in the loaded library.
#define KW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace kw::elastique;
using kw::test::TFakeElastiqueState;

// One state for the whole library: the records of all streams run together here and outlive the
// objects that wrote them.
TFakeElastiqueState gState;

class TFakeStretcher final : public TStretcher {
 public:
  TFakeStretcher(int32_t blockSize, int32_t channels) : BlockSize(blockSize), Channels(channels) {}
  // The create functions hand out objects made with new, so releasing one is its end and the
  // pointer must not be used again.
  void Release() override { delete this; }
  void Process(float* const* input, int32_t inFrames, float* const* output) override {
    // The count starts at 0, so a setting of 2 lets two calls pass and throws on the third. The
    // throw comes before any recording, so the failed call leaves no trace in the state. With a
    // negative setting the calls aren't counted at all.
    if (gState.ThrowAfterBlocks >= 0 && Blocks++ == gState.ThrowAfterBlocks) throw std::runtime_error("fake");
    ++gState.ProcessCalls;
    gState.ProcessFrames.push_back(inFrames);
    gState.Input.insert(gState.Input.end(), input[0], input[0] + inFrames);
    // A mono stream may come with a single channel pointer, so input[1] is read only for stereo.
    if (Channels == 2) gState.InputRight.insert(gState.InputRight.end(), input[1], input[1] + inFrames);
    // A full block goes out however many frames came in; output must have room for BlockSize
    // frames on each channel.
    Write(output, BlockSize);
  }
  int32_t InputFramesNeeded() override { return gState.FramesNeeded; }
  // Starts the numbering, the flush budget and the throw count of this stream again; what was
  // recorded in the state stays.
  void Reset() override {
    ++gState.Resets;
    Position = 0;
    Flushed = 0;
    Blocks = 0;
  }
  int32_t Flush(float* const* output) override {
    // Hands out FlushFrames in blocks: with 250 frames and a block size of 100 the calls return
    // 100, 100, 50 and then 0.
    const int32_t n = std::min(BlockSize, gState.FlushFrames - Flushed);
    if (n <= 0) return 0;
    Flushed += n;
    Write(output, n);
    return n;
  }
  void SetFormantFactor(float factor) override { gState.FormantFactors.push_back(factor); }
  void SetFormantOrder(int32_t order) override { gState.FormantOrders.push_back(order); }
  void SetFactors(float stretch, const float* pitch, int32_t reserved) override {
    gState.Factors.push_back({stretch, *pitch, reserved});
  }
  void SetEnvelopeAbove6(int32_t state, int32_t) override { gState.EnvelopeCalls.push_back(state); }
  void SetPitchMoves(int32_t moves) override { gState.PitchMoves.push_back(moves); }

 private:
  // Position runs on through Process and Flush alike: with blocks of 4 the first holds 1 to 4, the
  // next 5 to 8. It moves once per frame, so all channels of a frame hold the same value.
  void Write(float* const* output, int32_t n) {
    for (int32_t i = 0; i < n; ++i, ++Position)
      for (int c = 0; c < Channels; ++c) output[c][i] = static_cast<float>(Position + 1);
  }
  int32_t BlockSize, Channels;
  int32_t Position = 0, Flushed = 0, Blocks = 0;
};

class TFakeTracker final : public TTempoTracker {
 public:
  void Release() override {
    gState.TrackerReleased = true;
    delete this;
  }
  void Process(float* const* channels, int32_t frames) override {
    gState.TrackerFeeds.push_back(frames);
    // Reads the first frame unconditionally, so a feed needs at least one frame.
    gState.TrackerFirstValues.push_back(channels[0][0]);
    Fed += frames;
  }
  void Finish(int32_t) override { ++gState.Finishes; }
  int32_t HasFirstEstimate() override {
    // The frames add up over the feeds: with a threshold of 1000, two feeds of 600 give no
    // estimate after the first and one after the second.
    return gState.EstimateAfterFrames >= 0 && Fed >= gState.EstimateAfterFrames ? 1 : 0;
  }
  double GetFirstEstimate() override { return gState.FirstEstimate; }
  void ComputeBeats(float threshold, int32_t, int32_t, int32_t) override { gState.ComputeThreshold = threshold; }
  int32_t GetBeatCount() override { return static_cast<int32_t>(gState.Beats.size()); }
  int32_t GetDownbeatIndex(int32_t beatsPerBar) override {
    gState.DownbeatBeatsPerBar = beatsPerBar;
    return gState.DownbeatIndex;
  }
  // at() throws on an index outside the scripted beats; a negative one turns into a huge size_t
  // and throws too.
  void GetBeat(TTrackerBeat& beat, int32_t index) override { beat = gState.Beats.at(size_t(index)); }

 private:
  int64_t Fed = 0;
};

class TFakeMarks final : public TPitchMarks {
 public:
  void Release() override {
    ++gState.MarksReleased;
    delete this;
  }
  void SetBlockSize(int32_t frames) override { gState.MarksBlockSize = frames; }
};

class TFakeAnalyser final : public TPitchAnalyser {
 public:
  void Release() override {
    ++gState.AnalysersReleased;
    delete this;
  }
  void Process(float* const* channels, int32_t frames) override {
    gState.AnalyserFeeds.push_back(frames);
    // Replaces the block kept before, while the feed sizes above pile up.
    gState.AnalyserLastBlock.assign(channels[0], channels[0] + frames);
  }
  int32_t Analyse() override { return gState.AnalyseResult; }
  // The caller gets a pointer into the state's own vector: it must not free it, and a change to
  // Segments can leave it dangling.
  int32_t GetSegments(const TPitchSegment** segments) override {
    *segments = gState.Segments.data();
    return static_cast<int32_t>(gState.Segments.size());
  }
  double GetTuning() override { return gState.Tuning; }
};

}  // namespace

KW_EXPORT TFakeElastiqueState* FakeElastique_State() { return &gState; }

KW_EXPORT TStretcher* ElPro_CreateInstance(int32_t blockSize, int32_t channels, float rate, int32_t mode) {
  // Noted before the refusal is looked at, so a refused attempt is recorded as well. This
  // generation has no fixed argument and records 0 for it.
  gState.Creations.push_back({2, blockSize, channels, mode, rate, 0});
  return gState.RefuseStretchers ? nullptr : new TFakeStretcher(blockSize, channels);
}

KW_EXPORT TStretcher* ElProV3_CreateInstance(int32_t blockSize, int32_t channels, float rate, int32_t mode,
                                             float fixed) {
  gState.Creations.push_back({3, blockSize, channels, mode, rate, fixed});
  return gState.RefuseStretchers ? nullptr : new TFakeStretcher(blockSize, channels);
}

KW_EXPORT TTempoTracker* Auftakt_CreateInstance(int32_t rate, int32_t channels) {
  gState.TrackerRate = rate;
  gState.TrackerChannels = channels;
  return gState.HasTracker ? new TFakeTracker : nullptr;
}

// The same switch governs the marks and the analyser, so a test can't have one of them refused
// alone.
KW_EXPORT TPitchMarks* SolPitchAn_CreatePitchMarks() { return gState.HasPitchAnalyser ? new TFakeMarks : nullptr; }

// The marks passed in are neither kept nor released here; each object counts its own release, so a
// test can check both.
KW_EXPORT TPitchAnalyser* SolPitchAn_CreateInstance(TPitchMarks*, float rate, int32_t channels) {
  gState.AnalyserRate = rate;
  gState.AnalyserChannels = channels;
  return gState.HasPitchAnalyser ? new TFakeAnalyser : nullptr;
}
