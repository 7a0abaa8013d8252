// Cutting an audio clip of the playlist into pieces: beats, bars, shuffles and stutters laid
// out from the clip's source, the sample's regions and detected onsets, a trim to a range,
// and an empty sample left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "audio/WAVFiles.h"
#include "engine/ClipChannel.h"
#include "engine/ClipChop.h"
#include "engine/PlaylistClips.h"
#include "engine/RenderFixture.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

class ClipChop : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // Skipping here also skips the test body, but TearDown still runs, so it must cope with a
    // channel that was never made.
    if (FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
    SongPlaylist->Clear();
    Wav = Dir.File("loop.wav");
    ASSERT_TRUE(RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", Wav, "synth", "4", "sine", "220"}));
    Channel = AddChannel(-1, 0);
    Channel->SetKind(ckAudioClip, false);
    ASSERT_EQ(LoadWAVFile(*Channel->Sample, Wav), kWAVOk);
    // The channel has to take up the loaded sample and recalculate before clips are added, because
    // clip lengths and ranges are worked out from both.
    Channel->SampleChanged();
    Channel->RecalcAll();
  }
  void TearDown() override {
    SongPlaylist->Clear();
    RenderFixture::TearDown();
  }
  // A clip at pos on track 3 playing beats 0..beats of the sample.
  int32_t AddClip(int32_t pos, double beats) {
    TPLEvent e{};
    e.SetId(static_cast<int32_t>(Channel->HolderID() + kClipRefLow));
    e.Pos = pos;
    e.Key = 196;
    InitPLEventOffsets(&e);
    SetClipSourceRange(&e, beats * TicksPerBeat, 0);
    // The length comes last, since it is derived from the source range set just before it.
    e.Length = GetClipLength(&e);
    return SongPlaylist->AddEvent(&e);
  }
  struct TPiece {
    int32_t Pos, Length;
    double SourceStart;
    bool Selected;
  };
  static std::vector<TPiece> Pieces() {
    std::vector<TPiece> out;
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* p = SongPlaylist->Item(i);
      double s, e;
      GetClipSourceRange(p, s, e);
      // The source start is kept in ticks, like the position, so both can be compared with beats
      // times TicksPerBeat. The selected state is bit 0x80 of the flags byte.
      out.push_back({p->Pos, p->Length, s, (p->FlagsByte & 0x80) != 0});
    }
    return out;
  }
  TTempDir Dir;
  std::string Wav;
  TPublicChannel* Channel = nullptr;
};

TEST_F(ClipChop, BeatsBarsShufflesAndStuttersLayOutTheirPieces) {
  struct Case {
    const char* name;
    int32_t mode;
    double beats;                        // the clip's length
    std::vector<double> lengths, starts;  // in beats: each piece's length and source start
  };
  const Case cases[] = {
      {"beats", cmBeats, 4, {1, 1, 1, 1}, {0, 1, 2, 3}},
      {"bars", cmBars, 8, {4, 4}, {0, 4}},
      {"stutter 1", cmStutter1, 4, {1, 1, 0.5, 0.5, 0.25, 0.25, 0.25, 0.25}, {0, 0, 2, 2, 3, 3, 3, 3}},
      {"stutter 3", cmStutter3, 2, {0.25, 0.25, 0.25, 0.25, 0.5, 0.5}, {0, 0, 0, 0, 1, 1}},
      // Under two whole beats a shuffle cuts beats.
      {"short shuffle", cmBeatShuffle, 1.5, {1, 0.5}, {0, 1}},
  };
  for (const Case& c : cases) {
    SongPlaylist->Clear();
    // A start away from zero keeps song positions and source positions apart, so mixing them up
    // would fail the checks.
    const int32_t pos = 2 * TicksPerBar;
    const int32_t index = AddClip(pos, c.beats);
    // The clip is replaced by its pieces, and the result is how many there are. The playlist must
    // then hold exactly that number.
    const int32_t n = ChopClipItem(*SongPlaylist, index, c.mode, {});
    ASSERT_EQ(n, static_cast<int32_t>(c.lengths.size())) << c.name;
    const std::vector<TPiece> pieces = Pieces();
    ASSERT_EQ(pieces.size(), c.lengths.size()) << c.name << ": the clip itself is gone";
    // Pieces follow each other without gaps while their source may repeat. In "stutter 1" the
    // third and fourth lie at beats 2 and 2.5, but both play from source beat 2.
    double at = pos;
    for (size_t i = 0; i < pieces.size(); ++i) {
      SCOPED_TRACE(std::string(c.name) + " piece " + std::to_string(i));
      // One tick of slack covers the rounding of clip offsets to whole ticks.
      EXPECT_NEAR(pieces[i].Pos, at, 1);
      EXPECT_NEAR(pieces[i].Length, c.lengths[i] * TicksPerBeat, 1);
      EXPECT_NEAR(pieces[i].SourceStart, c.starts[i] * TicksPerBeat, 1);
      EXPECT_TRUE(pieces[i].Selected);
      at += c.lengths[i] * TicksPerBeat;
    }
  }
}

TEST_F(ClipChop, ARandomShuffleFillsTheClipWithWholeBeatsOfItsSource) {
  const int32_t index = AddClip(0, 4);
  // The order is random, so only what holds for any shuffle is checked: even places, whole source
  // beats and the range they come from.
  ASSERT_EQ(ChopClipItem(*SongPlaylist, index, cmBeatShuffle, {}), 4);
  const std::vector<TPiece> pieces = Pieces();
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_NEAR(pieces[i].Pos, i * TicksPerBeat, 1);
    const double beat = pieces[i].SourceStart / TicksPerBeat;
    // The slack is one tick again, here written as a part of a beat.
    EXPECT_NEAR(beat, std::round(beat), 1.0 / TicksPerBeat) << "a whole beat";
    EXPECT_LT(beat, 3) << "never the last beat";
  }
}

TEST_F(ClipChop, RegionsCutTheClipAndAutoSlicingKeepsTheSamplesOwnRegions) {
  TChanWAVSample& sample = *Channel->Sample;
  sample.AddRegion("a", 0, 9999);
  sample.AddRegion("b", 10000, 29999);
  sample.AddRegion("c", 30000, kRegionNoEnd);  // a marker: up to the sample's end
  int32_t index = AddClip(96, 4);
  double s, e;
  GetClipSourceRange(SongPlaylist->Item(index), s, e);
  const double ticksPerFrame = ClipTicksPerFrame(Channel);
  // The clip's end is turned into frames so that it can be set against the region starts, which
  // are in frames.
  const double clipEndFrame = e / ticksPerFrame;
  ASSERT_EQ(ChopClipItem(*SongPlaylist, index, cmRegions, {}), 3);
  std::vector<TPiece> pieces = Pieces();
  const double starts[] = {0, 10000, 30000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(pieces[i].SourceStart, starts[i] * ticksPerFrame, 1) << i;
    EXPECT_NEAR(pieces[i].Pos, 96 + starts[i] * ticksPerFrame, 1) << i;
  }
  // The open region would run to the sample's end, but the clip stops earlier, so the piece is
  // measured from frame 30000 to the clip's end.
  EXPECT_NEAR(pieces[2].Length, (clipEndFrame - 30000) * ticksPerFrame, 1) << "the last stops at the clip's end";

  // Auto-slicing cuts at onsets and leaves the three regions as they were.
  const std::string clicks = Dir.File("clicks.wav");
  // Each click lasts 0.05 s and is followed by 0.45 s of silence. Played once and repeated three
  // times, that puts clicks at 0, 0.5, 1 and 1.5 s.
  ASSERT_TRUE(RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", clicks, "synth", "0.05", "sine", "880",
                              "fade", "0", "0.05", "0.04", "pad", "0", "0.45", "repeat", "3"}));
  sample.Regions.clear();
  ASSERT_EQ(LoadWAVFile(sample, clicks), kWAVOk);
  Channel->SampleChanged();
  // This region lies on no click and is added after loading, so slicing that stored its onsets in
  // the sample would change the list.
  sample.AddRegion("kept", 100, 200);
  SongPlaylist->Clear();
  index = AddClip(0, 4);
  const int32_t n = ChopClipItem(*SongPlaylist, index, cmMediumSlices, {});
  EXPECT_GE(n, 3) << "one piece per click";
  ASSERT_EQ(sample.Regions.size(), 1u);
  EXPECT_EQ(sample.Regions[0].RegionName, "kept");
}

TEST_F(ClipChop, MediumAutoSlicingCutsWhereAnOutsideOnsetDetectorHearsTheHits) {
  if (FindProgram("aubioonset").empty()) GTEST_SKIP() << "aubio is not installed";
  // A drum loop: noise hits a quarter and three eighths of a second apart.
  const std::string a = Dir.File("a.wav"), b = Dir.File("b.wav"), loop = Dir.File("drums.wav");
  for (const auto& [file, gap] : {std::pair{a, "0.19"}, std::pair{b, "0.315"}})
    ASSERT_TRUE(RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", file, "synth", "0.06", "noise",
                                "fade", "0", "0.06", "0.05", "pad", "0", gap}));
  // The hits fall at 0, 250, 625, 875 and 1250 ms. The uneven spacing means that cuts on a regular
  // grid would not match them all.
  ASSERT_TRUE(RunTool("sox", {a, b, a, b, a, loop}));
  ASSERT_EQ(LoadWAVFile(*Channel->Sample, loop), kWAVOk);
  Channel->SampleChanged();
  TPLEvent e{};
  e.SetId(static_cast<int32_t>(Channel->HolderID() + kClipRefLow));
  e.Key = 196;
  InitPLEventOffsets(&e);
  // No source range is set here, so the clip keeps its initial offsets and its length is worked
  // out from those.
  e.Length = GetClipLength(&e);
  const int32_t index = SongPlaylist->AddEvent(&e);
  ASSERT_GE(ChopClipItem(*SongPlaylist, index, cmMediumSlices, {}), 2);
  std::vector<double> cuts;
  for (int i = 0; i < SongPlaylist->Count; ++i) cuts.push_back(SongPlaylist->Item(i)->StartOffsetF());
  std::string out;
  ASSERT_TRUE(RunToolOutput("aubioonset", {"-i", loop}, out));
  std::vector<double> onsets;
  std::istringstream lines(out);
  // The detector prints seconds, while clip offsets are in milliseconds.
  for (double t; lines >> t;) onsets.push_back(t * 1000);
  ASSERT_FALSE(onsets.empty());
  auto near = [](const std::vector<double>& list, double ms) {
    for (double x : list)
      if (std::abs(x - ms) <= 20) return true;
    return false;
  };
  // The loop's start is a cut by itself (the clip's start): only the hits after it count.
  for (double c : cuts)
    if (c > 25) EXPECT_TRUE(near(onsets, c)) << "cut at " << c << " ms";
  // The first loop catches cuts where there is no hit; this one catches hits that were not cut.
  for (double o : onsets)
    if (o > 25) EXPECT_TRUE(near(cuts, o)) << "onset at " << o << " ms";
}

TEST_F(ClipChop, TrimKeepsTheRangeAndAnEmptySampleOrNoRangeChangesNothing) {
  int32_t index = AddClip(0, 4);
  // The range runs from beat 1 to beat 3. The clip starts at 0, so the remaining piece has both
  // position and source start at beat 1 and is two beats long.
  ASSERT_EQ(ChopClipItem(*SongPlaylist, index, cmTrim, {false, TicksPerBeat, 3 * TicksPerBeat}), 1);
  std::vector<TPiece> pieces = Pieces();
  EXPECT_NEAR(pieces[0].Pos, TicksPerBeat, 1);
  EXPECT_NEAR(pieces[0].SourceStart, TicksPerBeat, 1);
  EXPECT_NEAR(pieces[0].Length, 2 * TicksPerBeat, 1);

  SongPlaylist->Clear();
  index = AddClip(0, 4);
  // A copy is taken, not the pointer, so that the bytes can be compared after the calls that must
  // leave the item alone.
  const TPLEvent before = *SongPlaylist->Item(index);
  EXPECT_EQ(ChopClipItem(*SongPlaylist, index, cmTrim, {}), 0) << "no time selection";
  EXPECT_EQ(ChopClipItem(*SongPlaylist, index, cmRegions, {}), 0) << "a sample without regions";
  ASSERT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(std::memcmp(SongPlaylist->Item(0), &before, sizeof before), 0);

  Channel->Sample->SetLength(0, true);
  // With no frames there is nothing to cut, so the result is 0 and the clip stays in the playlist.
  EXPECT_EQ(ChopClipItem(*SongPlaylist, 0, cmBeats, {}), 0) << "an empty sample";
  EXPECT_EQ(SongPlaylist->Count, 1);
}

}  // namespace
}  // namespace kw::test
