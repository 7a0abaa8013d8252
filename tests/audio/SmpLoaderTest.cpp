// Loading by file type: the type table, captions, the loaders' results through the one entry
// point, and slice grid files applied to the loaded sample.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LoaderTestSupport.h"
#include "audio/SmpLoader.h"
#include "audio/SmpLoader_REX.h"
#include "audio/SmpLoader_SS.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/Stream.h"

namespace kw {
namespace {

// The type depends on the last extension alone, compared without regard to case. A dot in a
// directory name does not count ("/dir.wav/noext"), nor does an earlier extension ("x.wav.bak").
// "x.xi" stays unknown here although SourceKindOf below recognizes ".XI", so the two functions
// must not be swapped for each other.
TEST(SampleFileTypes, ByExtensionInAnyCase) {
  EXPECT_EQ(GetSampleFileType("/a/loop.wv"), sftWavPack);
  EXPECT_EQ(GetSampleFileType("/a/LOOP.WV"), sftWavPack);
  EXPECT_EQ(GetSampleFileType("x.aiff"), sftAIFF);
  EXPECT_EQ(GetSampleFileType("x.Aif"), sftAIFF);
  EXPECT_EQ(GetSampleFileType("x.snd"), sftAIFF);
  EXPECT_EQ(GetSampleFileType("x.wav"), sftWAV);
  EXPECT_EQ(GetSampleFileType("x.mp3"), sftMP3);
  EXPECT_EQ(GetSampleFileType("x.ogg"), sftOgg);
  for (const char* rex : {"x.rx2", "x.REX", "x.rcy"}) EXPECT_EQ(GetSampleFileType(rex), sftREX);
  for (const char* other : {"x.flac", "noext", "/dir.wav/noext", "x.xi", "x.wav.bak", ""})
    EXPECT_EQ(GetSampleFileType(other), sftUnknown) << other;

  // SourceKindOf takes a bare extension as well as a whole file name, again in any case.
  EXPECT_EQ(SourceKindOf(".XI"), sftXI);
  EXPECT_EQ(SourceKindOf(".syn"), sftSynthRiff);
  EXPECT_EQ(SourceKindOf(".DS"), sftDrumPatch);
  EXPECT_EQ(SourceKindOf(".speech"), sftSpeech);
  EXPECT_EQ(SourceKindOf(".WV"), sftWavPack);
  EXPECT_EQ(SourceKindOf("voice.Speech"), sftSpeech);
  EXPECT_EQ(SourceKindOf(".FLAC"), sftUnknown);
}

class SampleLoading : public ::testing::Test {
 protected:
  // The hook copies the caption at the moment of each progress call, so Captions keeps the order
  // in which the loaders reported.
  void SetUp() override {
    ThreadProgress.OnProgress = [this](void*, int32_t, int32_t) { Captions.push_back(ThreadProgress.Caption); };
  }
  // The hook holds a pointer to this fixture and must be gone before the fixture is destroyed; a
  // later progress call would otherwise write into a dead object.
  void TearDown() override {
    ThreadProgress.OnProgress = nullptr;
    ThreadProgress.Caption.clear();
  }
  std::vector<std::string> Captions;
  test::TTempDir Dir;
  TWAVSample Sample;
};

// An unknown type returns -1 before anything is touched: the old length and name survive and no
// progress is reported. The file exists, so the refusal comes from its type and not from a failed
// open.
TEST_F(SampleLoading, UnknownTypesLeaveTheSampleAlone) {
  Sample.SetLength(10, true);
  Sample.FileName = "kept";
  const std::string flac = Dir.File("x.flac");
  test::WriteFile(flac, {1, 2, 3});
  EXPECT_EQ(LoadSampleFile(Sample, flac), -1);
  EXPECT_EQ(Sample.Length, 10);
  EXPECT_EQ(Sample.FileName, "kept");
  EXPECT_TRUE(Captions.empty());
}

// Both loads fail, yet each has announced itself first, with a verb chosen by file type and the
// file name in lower case. Finding the MP3 caption at index 1 also shows that the REX attempt
// reported exactly once.
TEST_F(SampleLoading, CaptionsNameTheVerbAndTheFile) {
  const std::string rex = Dir.File("Drums.RX2"), mp3 = Dir.File("Song.MP3");
  test::WriteFile(rex, {1});
  test::WriteFile(mp3, std::vector<uint8_t>(100, 'x'));
  Sample.SetLength(10, true);
  EXPECT_EQ(LoadSampleFile(Sample, rex), 5);  // no REX library here
  // Unlike an unknown type, a known type that fails to load empties the sample.
  EXPECT_EQ(Sample.Length, 0);
  EXPECT_EQ(LoadSampleFile(Sample, mp3), 1);  // no frame in it
  ASSERT_GE(Captions.size(), 2u);
  EXPECT_EQ(Captions[0], "Importing: drums.rx2");
  EXPECT_EQ(Captions[1], "Decoding: song.mp3");
}

TEST_F(SampleLoading, FailedWAVStillGetsItsFileName) {
  const std::string wav = Dir.File("Broken.wav");
  // The RIFF header is intact but the form type reads "WAVX", which gives kWAVNotWave.
  test::WriteFile(wav, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'X'});
  EXPECT_EQ(LoadSampleFile(Sample, wav), kWAVNotWave);
  EXPECT_EQ(Sample.FileName, wav);
  EXPECT_EQ(Captions.at(0), "Loading: broken.wav");
}

// Two failure conventions meet here: the renderers return -1 and keep the ten frames, while
// LoadREXFile returns 5 and clears the sample.
TEST(GeneratedSources, ProprietaryRenderersAreMissing) {
  TWAVSample s(2, kSampleInt16, 10, true);
  TSynthRiffRequest request;
  EXPECT_EQ(RenderSynthRiff("x.syn", s, request), -1);
  const float p[5] = {1, 1, 1, 1, 1};
  EXPECT_EQ(RenderDrumPatch("x.ds", s, 60, p), -1);
  EXPECT_EQ(s.Length, 10);
  EXPECT_EQ(REXLoadDLL(), kREXNotFound);
  EXPECT_EQ(LoadREXFile("x.rx2", s), 5);
  EXPECT_EQ(s.Length, 0);
}

// A slice grid file: the header record, then positions (stored reversed and combined with
// the key) and texts.
struct TGrid {
  double Tempo = 125;
  // Positions are stored XORed with the square of this key, 49 for the default 7. A key of 0 makes
  // the loader ignore the grid.
  int32_t Key = 7;
  int32_t Format = 0;
  std::vector<int32_t> Positions;
  std::vector<std::string> Texts;
  // Values of 0 or more replace the true count or text length in the file, so that a grid can
  // claim more than its bytes hold; -1 writes the true one.
  int32_t CountOverride = -1, TextLengthOverride = -1;
  std::vector<uint8_t> Bytes() const {
    test::TBytes b;
    b.I32(51);
    // The record is 51 bytes: the signature at 0, the tempo at 27, the bars at 39, the key at 43
    // and the format at 47, which ends exactly at 51.
    std::vector<uint8_t> record(51, 0);
    std::memcpy(record.data(), "Ruze-R Grid", 11);
    std::memcpy(record.data() + 27, &Tempo, 8);
    const int32_t bars = 2;
    std::memcpy(record.data() + 39, &bars, 4);
    std::memcpy(record.data() + 43, &Key, 4);
    std::memcpy(record.data() + 47, &Format, 4);
    b.Raw(record.data(), record.size());
    b.Raw(std::string(9, 'z').data(), 9);
    b.I32(CountOverride >= 0 ? CountOverride : static_cast<int32_t>(Positions.size()));
    // Written last to first. With key 7, position 250 is stored as 250 ^ 49 = 203.
    for (size_t i = Positions.size(); i-- > 0;) b.U32(static_cast<uint32_t>(Positions[i]) ^ static_cast<uint32_t>(Key * Key));
    b.Raw(std::string(5, 'z').data(), 5);
    b.I32(static_cast<int32_t>(Texts.size()));
    for (const std::string& t : Texts) {
      b.I32(TextLengthOverride >= 0 ? TextLengthOverride : static_cast<int32_t>(t.size()));
      b.Text(t);
    }
    return b.B;
  }
};

class SliceGrids : public ::testing::Test {
 protected:
  // A 16-bit WAV file of 1000 frames, with its grid beside it.
  int Load(const TGrid& grid, bool withCue = false) {
    // Every call rewrites the same two files and loads into the same Sample, so a test can load
    // several grids in turn. EXPECT is used because a fatal assertion cannot appear in a function
    // that returns a value.
    TWAVSample s(1, kSampleInt16, 1000, true);
    if (withCue) s.AddRegion("cue", 10, kRegionNoEnd);
    EXPECT_TRUE(SaveWAVToFile(s, Dir.File("loop.wav")));
    test::WriteFile(Dir.File("loop.ZGR"), grid.Bytes());
    return LoadSampleFile(Sample, Dir.File("loop.wav"));
  }
  test::TTempDir Dir;
  TWAVSample Sample;
};

TEST_F(SliceGrids, PositionsBecomeRegionsNamedByTheirTexts) {
  TGrid grid;
  // Four positions give three regions: the last one only closes the grid, so 999 starts no region
  // and the texts "end" and "spare" go unused.
  grid.Positions = {0, 250, 500, 999};
  grid.Texts = {"kick", "snare", "hat", "end", "spare"};
  ASSERT_EQ(Load(grid), kWAVOk);
  EXPECT_EQ(Sample.Flags & 2, 2);
  ASSERT_EQ(Sample.Regions.size(), 3u);
  const char* names[] = {"kick", "snare", "hat"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Sample.Regions[i].RegionStart, grid.Positions[i]);
    EXPECT_EQ(Sample.Regions[i].RegionName, names[i]);
    EXPECT_EQ(Sample.Regions[i].RegionInfo, "ZGR slice #" + std::to_string(i + 1));
    EXPECT_EQ(Sample.Regions[i].RegionEnd, kRegionNoEnd);
  }
  EXPECT_EQ(Sample.Tempo, 125);
  EXPECT_EQ(Sample.TempoSync, ReadSampleTempo);
}

// An ignored grid is never a load error: each WAV file still loads with kWAVOk.
TEST_F(SliceGrids, GridsThatAreIgnored) {
  // A single position has no closing one after it, so there is no slice.
  TGrid one;
  one.Positions = {100};
  ASSERT_EQ(Load(one), kWAVOk);
  EXPECT_TRUE(Sample.Regions.empty());

  TGrid older;
  older.Positions = {0, 100};
  older.Format = 1;
  ASSERT_EQ(Load(older), kWAVOk);
  EXPECT_TRUE(Sample.Regions.empty());
  EXPECT_EQ(Sample.Flags & 2, 0);

  // The format is set back to 0 so that the zero key alone is the reason for the refusal.
  TGrid noKey = older;
  noKey.Format = 0;
  noKey.Key = 0;
  ASSERT_EQ(Load(noKey), kWAVOk);
  EXPECT_TRUE(Sample.Regions.empty());

  TGrid good;
  good.Positions = {0, 100, 200};
  ASSERT_EQ(Load(good, true), kWAVOk);  // the file's own cue point wins
  ASSERT_EQ(Sample.Regions.size(), 1u);
  EXPECT_EQ(Sample.Regions[0].RegionName, "cue");

  // Counts and lengths that the file cannot hold: nothing is allocated or applied.
  TGrid huge = good;
  huge.CountOverride = 0x7FFFFFFF;
  ASSERT_EQ(Load(huge), kWAVOk);
  EXPECT_TRUE(Sample.Regions.empty());
  TGrid longText = good;
  // The positions are readable here, but no region appears: a bad text length discards the whole
  // grid.
  longText.Texts = {"a"};
  longText.TextLengthOverride = 1 << 30;
  ASSERT_EQ(Load(longText), kWAVOk);
  EXPECT_TRUE(Sample.Regions.empty());
  std::vector<uint8_t> cut = good.Bytes();
  // Without texts the file ends in five filler bytes and a four-byte text count. Dropping six
  // bytes removes the count and one filler byte, leaving all positions intact.
  cut.resize(cut.size() - 6);
  // Load would write the full grid again, so the cut one is written by hand beside the WAV file of
  // the previous call, which has no cue point of its own.
  test::WriteFile(Dir.File("loop.ZGR"), cut);
  ASSERT_EQ(LoadSampleFile(Sample, Dir.File("loop.wav")), kWAVOk);
  EXPECT_TRUE(Sample.Regions.empty());
}

// The flag tells that a grid was found even when regions are not wanted; the tempo is then left
// unset as well.
TEST_F(SliceGrids, WithoutLoadRegionsOnlyTheFlagIsSet) {
  TGrid grid;
  grid.Positions = {0, 500};
  Sample.LoadRegions = false;
  ASSERT_EQ(Load(grid), kWAVOk);
  EXPECT_EQ(Sample.Flags & 2, 2);
  EXPECT_TRUE(Sample.Regions.empty());
  EXPECT_EQ(Sample.Tempo, 0);
}

TEST_F(SliceGrids, PositionsFollowTheRateTheSampleWasLoadedAt) {
  TGrid grid;
  grid.Positions = {10, 300, 600};
  TMemoryStream stream(grid.Bytes());
  TWAVSample s(1, kSampleInt16, 2000, true);
  // The last argument scales the positions: 10 and 300 become 20 and 600, and 600 closes the grid.
  ApplySliceGrid(s, stream, 2.0);
  ASSERT_EQ(s.Regions.size(), 2u);
  EXPECT_EQ(s.Regions[0].RegionStart, 20);
  EXPECT_EQ(s.Regions[1].RegionStart, 600);
  TzxGridHeader header;
  TzxPositions positions;
  // A second stream is needed because the first has been read. ReadSliceGrid undoes the key and
  // the reversed order but does not scale, so the last position is 600 again.
  TMemoryStream again(grid.Bytes());
  ASSERT_TRUE(ReadSliceGrid(again, header, positions));
  EXPECT_EQ(header.Key, 7);
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(positions[2].Position, 600);
}

}  // namespace
}  // namespace kw
