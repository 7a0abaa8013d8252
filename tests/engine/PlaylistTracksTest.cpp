// Playlist tracks and their clips: groups, solo, insert, delete and move with the clips
// following, naming after content, the track layout, and clip sources with their placement.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "core/ColorTools.h"
#include "engine/FileLocator.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/RenderFixture.h"
#include "song/PLTrackInfo.h"
#include "song/ProjectSettings.h"
#include "song/SongContainers.h"

namespace kw::test {
namespace {

// The tests run track and clip operations on two shared globals, PlaylistTrackTable and
// SongPlaylist, and check that both still agree afterwards. A clip stores its track as key 199
// minus the track number, so an operation that renumbers tracks must also carry their clips along.
// Both tables are emptied before and after each test, because names, groups and clips left behind
// would change the next result. Later tests cover naming, colours, layout, source ranges,
// placement and text matching on the same tables.
class PlaylistTrackOps : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ResetAllPlaylistTracks();
    SongPlaylist->Clear();
  }
  void TearDown() override {
    ResetAllPlaylistTracks();
    SongPlaylist->Clear();
    // The title and the project path are globals too, and the placement test sets the title.
    ProjectSettings.Title.clear();
    ProjectFilePath.clear();
    RenderFixture::TearDown();
  }
  static TPLEvent Clip(uint32_t ref, int32_t track, int32_t pos = 0, int32_t length = 384) {
    TPLEvent e{};
    e.SetId(static_cast<int32_t>(ref));
    e.Pos = pos;
    e.Length = length;
    // Track 1 gives key 198 and track 199 gives key 0.
    e.Key = static_cast<int16_t>(199 - track);
    InitPLEventOffsets(&e);
    return e;
  }
  static void AddClip(uint32_t ref, int32_t track, int32_t pos = 0) {
    TPLEvent e = Clip(ref, track, pos);
    SongPlaylist->AddEvent(&e);
  }
  // The tracks of the playlist's clips of a reference, in list order.
  static std::vector<int32_t> TracksOf(uint32_t ref) {
    std::vector<int32_t> out;
    for (int i = 0; i < SongPlaylist->Count; ++i)
      if (SongPlaylist->Item(i)->Reference() == ref) out.push_back(ClipTrack(SongPlaylist->Item(i)));
    return out;
  }
  // The first track becomes the head, with Grouped off, and the ones below it are its members.
  // Names count from the head: Group(12, 14, "b") names tracks 12 to 14 b0, b1 and b2.
  static void Group(int32_t first, int32_t last, const char* name) {
    for (int32_t t = first; t <= last; ++t) {
      PlaylistTrackTable[t].Grouped = t > first;
      PlaylistTrackTable[t].Name = name + std::to_string(t - first);
    }
  }
};

TEST_F(PlaylistTrackOps, InsertingPushesTheLastTracksClipsOutAndMovesTheRestDown) {
  // A clip on the last track has nowhere to move when a track is inserted above it, so it is
  // removed. The clip on 5 goes to 6, and the one on 4 lies above the insertion and stays.
  AddClip(PatternItemRef(1), 199);
  AddClip(PatternItemRef(2), 5);
  AddClip(PatternItemRef(3), 4);
  PlaylistTrackTable[5].Name = "five";
  PlaylistTrackTable[6].Grouped = 1;
  InsertPlaylistTrack(5);
  EXPECT_TRUE(TracksOf(PatternItemRef(1)).empty());
  EXPECT_EQ(TracksOf(PatternItemRef(2)), std::vector<int32_t>{6});
  EXPECT_EQ(TracksOf(PatternItemRef(3)), std::vector<int32_t>{4});
  EXPECT_EQ(PlaylistTrackTable[6].Name, "five");
  EXPECT_TRUE(PlaylistTrackTable[5].Name.empty());
  EXPECT_EQ(PlaylistTrackTable[5].LockedHeight, -16);
  EXPECT_EQ(PlaylistTrackTable[5].Grouped, 0);  // the track below (old 5) was not grouped
  InsertPlaylistTrack(7);                       // old 6 (grouped) is now below it
  // The new track takes over the grouping of the track it pushes down, so inserting inside a group
  // does not split it.
  EXPECT_EQ(PlaylistTrackTable[7].Grouped, 1);
}

TEST_F(PlaylistTrackOps, DeletingDropsTheTracksClipsAndMovesTheRestUp) {
  AddClip(PatternItemRef(1), 9);
  AddClip(PatternItemRef(2), 10);
  AddClip(PatternItemRef(3), 199);
  PlaylistTrackTable[10].Name = "ten";
  PlaylistTrackTable[199].Name = "last";
  DeletePlaylistTrack(9);
  EXPECT_TRUE(TracksOf(PatternItemRef(1)).empty());
  EXPECT_EQ(TracksOf(PatternItemRef(2)), std::vector<int32_t>{9});
  EXPECT_EQ(TracksOf(PatternItemRef(3)), std::vector<int32_t>{198});
  EXPECT_EQ(PlaylistTrackTable[9].Name, "ten");
  EXPECT_EQ(PlaylistTrackTable[198].Name, "last");
  // Every track below the deleted one moves up, which leaves slot 199 free; it must come back
  // blank and not keep a second copy of "last".
  EXPECT_TRUE(PlaylistTrackTable[199].Name.empty());
}

TEST_F(PlaylistTrackOps, MovingTracksAndGroups) {
  struct Case {
    // Here moved is the expected return value, the track's number after the move. In the first
    // case a0 passes the three b tracks, so 10 becomes 13.
    int32_t track, delta, moved;
    std::vector<std::string> names;  // tracks 10..16 afterwards
  };
  const Case cases[] = {
      // The head of a 2-track group down past a 3-track group: three steps.
      {10, 1, 13, {"b0", "b1", "b2", "a0", "a1", "g0", "g1"}},
      // A grouped track up stops under its group's head.
      {16, -1, 16, {"a0", "a1", "b0", "b1", "b2", "g0", "g1"}},
      {11, -1, 11, {"a0", "a1", "b0", "b1", "b2", "g0", "g1"}},
      {14, -1, 13, {"a0", "a1", "b0", "b2", "b1", "g0", "g1"}},
      // The head of a 3-track group up past a 2-track group.
      {12, -1, 10, {"b0", "b1", "b2", "a0", "a1", "g0", "g1"}},
  };
  for (const Case& c : cases) {
    // Each case starts from the same three groups; otherwise the moves of earlier cases would add
    // up.
    ResetAllPlaylistTracks();
    SongPlaylist->Clear();
    Group(10, 11, "a");
    Group(12, 14, "b");
    Group(15, 16, "g");
    AddClip(PatternItemRef(5), 10);
    EXPECT_EQ(MovePlaylistTrack(c.track, c.delta), c.moved) << c.track << " " << c.delta;
    for (int32_t t = 10; t <= 16; ++t) EXPECT_EQ(PlaylistTrackTable[t].Name, c.names[size_t(t - 10)]) << c.track;
    // The clip of "a0" follows its track.
    for (int32_t t = 10; t <= 16; ++t)
      if (PlaylistTrackTable[t].Name == "a0") EXPECT_EQ(TracksOf(PatternItemRef(5)), std::vector<int32_t>{t});
  }
  // At either end of the table the move does nothing and returns the same number.
  EXPECT_EQ(MovePlaylistTrack(1, -1), 1);
  EXPECT_EQ(MovePlaylistTrack(199, 1), 199);
}

TEST_F(PlaylistTrackOps, SoloAndGroupRanges) {
  Group(20, 22, "s");
  int32_t first, last;
  // The last argument widens the range to the whole group: track 21 gives 20 to 22 with it and 21
  // to 21 without.
  TrackGroupRange(21, first, last, true);
  EXPECT_EQ(first, 20);
  EXPECT_EQ(last, 22);
  TrackGroupRange(21, first, last, false);
  EXPECT_EQ(first, 21);
  EXPECT_EQ(last, 21);
  // Soloing with the group keeps 20 to 22 on and turns the neighbours 19 and 23 off.
  SoloPlaylistTrack(21, true);
  EXPECT_TRUE(TrackSoloState(20, true));
  EXPECT_FALSE(PlaylistTrackTable[19].Enabled);
  EXPECT_FALSE(PlaylistTrackTable[23].Enabled);
  SoloPlaylistTrack(22, true);  // already solo: everything on again
  for (int32_t t = 1; t <= 199; ++t) EXPECT_TRUE(PlaylistTrackTable[t].Enabled) << t;
  // Without the group only track 21 stays on, so even its own head, track 20, is turned off.
  SoloPlaylistTrack(21, false);
  EXPECT_TRUE(TrackSoloState(21, false));
  EXPECT_FALSE(PlaylistTrackTable[20].Enabled);
}

TEST_F(PlaylistTrackOps, AutoNameAndLockToContent) {
  TPublicChannel* c = AddAudioClipChannel(4410);
  c->SetName("Drums");
  PatternTable[3].Name = "Verse";
  PatternTable[3].Colour = 0x3050A0;
  const uint32_t chanRef = static_cast<uint32_t>(c->HolderID()) + kClipRefLow;
  AddClip(chanRef, 30, 0);
  AddClip(PatternItemRef(3), 30, 400);
  AddClip(PatternItemRef(3), 30, 800);
  // Pattern 3 is used twice and the channel once, so the pattern wins although the channel's clip
  // comes first.
  EXPECT_EQ(MostUsedTrackClip(30), static_cast<int32_t>(PatternItemRef(3)));
  PlaylistTrackTable[30].LockedHeight = 40;
  AutoNamePlaylistTrack(30);
  EXPECT_EQ(PlaylistTrackTable[30].Name, "Verse");
  EXPECT_EQ(PlaylistTrackTable[30].Icon, kIconPatternTrack);
  // Auto-naming flips the sign of the locked height and keeps its size.
  EXPECT_EQ(PlaylistTrackTable[30].LockedHeight, -40);
  // Each used once: the first clip's source; a channel without an icon gets 75.
  AddClip(chanRef, 31, 0);
  AddClip(PatternItemRef(3), 31, 400);
  EXPECT_EQ(MostUsedTrackClip(31), static_cast<int32_t>(chanRef));
  SetTrackLockToContent(31, true);
  EXPECT_EQ(PlaylistTrackTable[31].Name, "Drums");
  EXPECT_EQ(PlaylistTrackTable[31].Icon, kIconContentLock);
  SetTrackLockToContent(31, false);
  EXPECT_EQ(PlaylistTrackTable[31].Icon, 0);
  // A track without clips has no source and gives -1; naming it then leaves the name empty and
  // sets the default colour.
  EXPECT_EQ(MostUsedTrackClip(32), -1);
  AutoNamePlaylistTrack(32);
  EXPECT_TRUE(PlaylistTrackTable[32].Name.empty());
  EXPECT_EQ(PlaylistTrackTable[32].Colour, kDefaultTrackNameColour);
  AutoNamePlaylistTrack(31);
  EXPECT_EQ(PlaylistTrackTable[31].Icon, kIconChannelTrack);
  // The clips' sources take the track's name.
  PlaylistTrackTable[31].Name = "-Lead";
  EXPECT_TRUE(AutoNameTrackClips(31));
  EXPECT_EQ(c->GetName(0), "Lead");
  // The leading dash is dropped. The first source takes the plain name, and the second gets a
  // number so that the two stay distinct.
  EXPECT_EQ(PatternTable[3].Name, "Lead #2");
}

TEST_F(PlaylistTrackOps, TrackColoursStaySoft) {
  const uint32_t colours[] = {0x0000FF, 0xFFFFFF, 0x000000, 0x20C040, 0x565148};
  for (uint32_t in : colours) {
    SetPLTrackNameAndColor(40, "x", static_cast<int32_t>(in));
    const TPLTrackInfo& t = PlaylistTrackTable[40];
    float h, l, s;
    ColorToHSL(static_cast<uint32_t>(t.Colour), h, l, s);
    // Saturation is capped at 0.4 and lightness is held between 0.25 and 0.45, so even pure white
    // and black are pulled into the band. The 0.01 allows for rounding to 8-bit channels.
    EXPECT_LE(s, 0.4f + 0.01f) << std::hex << in;
    EXPECT_GE(l, 0.25f - 0.01f) << std::hex << in;
    EXPECT_LE(l, 0.45f + 0.01f) << std::hex << in;
    EXPECT_EQ(t.DerivedColours[0], static_cast<uint32_t>(t.Colour));
    // The second derived colour adds 128 to each channel on its own and stops at 255, so no carry
    // spills into the next channel: 100 becomes 228, while 144 becomes 255.
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_EQ((t.DerivedColours[1] >> (8 * ch)) & 0xFF,
                std::min(255u, ((static_cast<uint32_t>(t.Colour) >> (8 * ch)) & 0xFF) + 128));
  }
}

TEST_F(PlaylistTrackOps, LayoutAtBothScales) {
  struct Case {
    double scale;
    int32_t wheel, base, normal, huge, collapsed, noTitleBelow, noTitleBelowPerf;
  };
  const Case cases[] = {{1.0, 56, 16, 128, 528, 6, 36, 66}, {1.5, 84, 24, 192, 536, 6, 54, 99}};
  for (const Case& c : cases) {
    ResetAllPlaylistTracks();
    for (int32_t t = 1; t <= 199; ++t) PlaylistTrackTable[t].LockedHeight = -1;
    EXPECT_EQ(BaseTrackHeight(c.scale), c.base);
    // At scale 1.0 this is 2 * 56 + 16 = 128, and at 1.5 it is 2 * 84 + 24 = 192, the normal
    // heights in the table.
    const int32_t row = 2 * c.wheel + c.base;
    PlaylistTrackTable[3].Size = 100;     // stops at base + 512
    PlaylistTrackTable[4].Size = 1.1f;    // an odd height loses a pixel
    PlaylistTrackTable[10].LockedHeight = 50;
    PlaylistTrackTable[11].Grouped = PlaylistTrackTable[12].Grouped = 1;  // collapsed under 10
    LayoutPlaylistTracks(row, c.scale, false);
    EXPECT_EQ(PlaylistTrackTable[1].Height, c.normal);
    EXPECT_EQ(PlaylistTrackTable[3].Height, c.huge);
    // Size scales only the part above the base height. At scale 1.0 that is 16 + round(112 * 1.1)
    // = 139, laid out as 138; at 1.5 it is 24 + 185 = 209, laid out as 208.
    const int32_t odd = c.base + static_cast<int32_t>(std::lround((row - c.base) * 1.1));
    ASSERT_EQ(odd & 1, 1) << "the case must give an odd height";
    EXPECT_EQ(PlaylistTrackTable[4].Height, odd - 1);
    EXPECT_EQ(PlaylistTrackTable[11].Height, c.collapsed);
    EXPECT_EQ(PlaylistTrackTable[2].Top, c.normal);
    EXPECT_GE(PlaylistTrackTable[1].TitleHeight, 14 * c.scale - 1);
    for (bool perf : {false, true}) {
      const int32_t limit = perf ? c.noTitleBelowPerf : c.noTitleBelow;
      PlaylistTrackTable[20].LockedHeight = limit - 2;
      // An odd limit is raised to an even height. A locked height of 99 could lose its odd pixel
      // and fall below the limit, so 100 is used.
      PlaylistTrackTable[21].LockedHeight = limit + (limit & 1);
      LayoutPlaylistTracks(row, c.scale, perf);
      EXPECT_EQ(PlaylistTrackTable[20].TitleHeight, -2) << c.scale << perf;
      EXPECT_GT(PlaylistTrackTable[21].TitleHeight, 0) << c.scale << perf;
    }
    // Rows count from the bottom: track 1 is row 198 and track 199 is row 0. Positions above or
    // below the tracks are clamped to those two.
    EXPECT_EQ(PlaylistYToRow(-5), 198);
    EXPECT_EQ(PlaylistYToRow(PlaylistTracksHeight() + 10), 0);
    EXPECT_EQ(PlaylistYToRow(PlaylistTrackTable[2].Top), 197);
  }
  std::string name;
  // An unnamed track returns false but still fills in a default name.
  EXPECT_FALSE(GetTrackName(7, name));
  EXPECT_EQ(name, "Track 7");
}

TEST_F(PlaylistTrackOps, SourceRangesStoreTheWholeSourceAndStopAtTheLimit) {
  TPublicChannel* c = AddAudioClipChannel(44100);
  PatternTable[2].Length = 768;
  TPLEvent chan = Clip(static_cast<uint32_t>(c->HolderID()) + kClipRefLow, 1);
  TPLEvent pat = Clip(PatternItemRef(2), 1);
  for (TPLEvent* clip : {&chan, &pat}) {
    double start, end;
    ASSERT_NE(GetClipSourceRange(clip, start, end), skNoSource);
    // A fresh clip covers its whole source from 0, so its end is the source's length.
    const double whole = end;
    // The end comes first and the start second, the reverse of GetClipSourceRange. This range runs
    // from a quarter to half of the source, hence a length of whole / 4.
    SetClipSourceRange(clip, whole / 2, whole / 4);
    EXPECT_GT(GetClipLength(clip), 1);
    EXPECT_NEAR(GetClipLength(clip), whole / 4, 1.0);
    SetClipSourceRange(clip, whole, 0);
    // Audio clips keep their offsets as floats and pattern clips as integers, so the -1 that marks
    // the whole source is read through the matching field.
    if (clip == &chan) {
      EXPECT_EQ(clip->StartOffsetF(), -1.0f);
      EXPECT_EQ(clip->EndOffsetF(), -1.0f);
    } else {
      EXPECT_EQ(clip->StartOffset, -1);
      EXPECT_EQ(clip->EndOffset, -1);
    }
    // The end is cut to the limit and the negative start is raised to 0.
    SetClipSourceRange(clip, 1e12, -50);
    GetClipSourceRange(clip, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_NEAR(end, kMaxClipSourceTicks, 2.0);
    ShiftClipSourceRange(clip, 1e9, 0);
    GetClipSourceRange(clip, start, end);
    EXPECT_LE(start, kMaxClipSourceTicks + 2.0);
  }
  EXPECT_EQ(PatternClipRemaining(&chan), 0);
  pat.StartOffset = 100;
  // The pattern has 768 ticks and the clip starts at 100, which leaves 668; the audio clip above
  // gives 0 because it has no pattern.
  EXPECT_EQ(PatternClipRemaining(&pat), 668);
}

TEST_F(PlaylistTrackOps, NewClipsLandOnTheFreeTrackNamedLikeThem) {
  TPublicChannel* c = AddAudioClipChannel(4410);
  c->SetName("mysong Bass");
  // The project title at the front of the channel name must not spoil the match: "mysong Bass"
  // still finds the track "Bass".
  ProjectSettings.Title = "mysong";
  PlaylistTrackTable[7].Name = "Bass";
  PlaylistTrackTable[3].Name = "Drums";
  const uint32_t ref = static_cast<uint32_t>(c->HolderID()) + kClipRefLow;
  TPLEvent clip = Clip(ref, 1, 0, 96);
  int32_t index = PlaceClipOnMatchingTrack(*SongPlaylist, clip);
  EXPECT_EQ(ClipTrack(SongPlaylist->Item(index)), 7);
  // Track 7 is taken at that time now: the next best free track.
  clip = Clip(ref, 1, 0, 96);
  index = PlaceClipOnMatchingTrack(*SongPlaylist, clip);
  EXPECT_NE(ClipTrack(SongPlaylist->Item(index)), 7);
  // No free track at all: track 1.
  SongPlaylist->Clear();
  // These clips are 384 ticks long from position 0, so they overlap the new 96-tick clip on every
  // track, including track 5, which it asked for.
  for (int32_t t = 1; t <= 199; ++t) AddClip(PatternItemRef(1), t, 0);
  clip = Clip(ref, 5, 0, 96);
  index = PlaceClipOnMatchingTrack(*SongPlaylist, clip);
  EXPECT_EQ(ClipTrack(SongPlaylist->Item(index)), 1);
}

TEST_F(PlaylistTrackOps, MatchCountsAgreeWithPythonsSequenceMatcher) {
  const std::pair<const char*, const char*> names[] = {
      {"BASS", "BASS"},           {" BASS", "BASS LINE"}, {"KICK DRUM", "DRUMS"}, {"ABXCD", "ABYCD"},
      {"LEAD SYNTH", "SYNTH LEAD"}, {"", "PAD"},            {"AAAB", "ABAA"},      {"VOCALS #2", "VOX"},
      {"HIHAT OPEN", "OPEN HAT"}, {"XYZ", "ABC"},
  };
  std::ostringstream script;
  // The script reads one pair per line and prints one count per line, in the same order. The [:-1]
  // drops the empty piece after the last newline, and the quoted EOF keeps the shell from changing
  // the names.
  script << "/usr/bin/python3 -c 'import difflib,sys\n"
            "for l in sys.stdin.read().split(\"\\n\")[:-1]:\n"
            " a,b=l.split(\"|\")\n"
            " print(sum(m.size for m in difflib.SequenceMatcher(None,a,b,autojunk=False).get_matching_blocks()))'"
            " <<'EOF'\n";
  for (const auto& [a, b] : names) script << a << "|" << b << "\n";
  script << "EOF\n";
  FILE* p = popen(script.str().c_str(), "r");
  ASSERT_NE(p, nullptr);
  for (const auto& [a, b] : names) {
    int expected = -1;
    // A missing interpreter shows up here and not at popen, which succeeds once the shell has
    // started.
    ASSERT_EQ(std::fscanf(p, "%d", &expected), 1);
    // Only blocks in the same order on both sides count. "LEAD SYNTH" against "SYNTH LEAD" gives 5
    // for SYNTH alone, and "ABXCD" against "ABYCD" gives 2 + 2 = 4.
    EXPECT_EQ(MatchingCharacters(a, b), expected) << a << " / " << b;
  }
  EXPECT_EQ(pclose(p), 0);
}

}  // namespace
}  // namespace kw::test
