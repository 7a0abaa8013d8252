// The editors' time axis without a window: snap sizes at several resolutions (at least one
// tick, so that a coarse PPQ neither divides by 0 nor grids forever), snapping with and
// without Alt, the grid and the bar labels a zoom gives at 96 and 144 dpi, the position
// texts (the middle unit is the song's beat), the scroll range, the edge auto-scroll, the zoom
// spans, the time selection, marker naming and placement, and the minutes and seconds of
// random positions against python3-mido.
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "song/PLRecChannel.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"
#include "ui/editors/EditorMarkers.h"
#include "ui/editors/EditorTimeView.h"

namespace kw {
namespace {

class EditorTimeView : public ::testing::Test {
 protected:
  void SetUp() override { Grid(96, 4, 4); }
  void TearDown() override {
    Grid(96, 4, 4);
    SetTempo(140, false);
    TimeDisplayMiddleIsBeat = false;
  }
  static void Grid(int32_t ppq, int32_t beatsPerBar, int32_t stepsPerBeat) {
    ASSERT_TRUE(SetPPQ(ppq));
    ASSERT_TRUE(SetTimeSignature(beatsPerBar, stepsPerBeat));
  }
};

TEST_F(EditorTimeView, SnapSizesFollowTheSongsResolutionAndAreNeverZero) {
  struct {
    int32_t PPQ, Kind, Ticks;
  } cases[] = {
      {96, snapSixthStep, 4},
      {96, snapQuarterStep, 6},
      {96, snapThirdStep, 8},
      {96, snapHalfStep, 12},
      {96, snapStep, 24},
      {96, snapSixthBeat, 16},
      {96, snapQuarterBeat, 24},
      {96, snapThirdBeat, 32},
      {96, snapHalfBeat, 48},
      {96, snapBeat, 96},
      {96, snapBar, 384},
      {96, snapNone, 1},
      {96, snapEvents, 1},
      {96, snapLine, 24},
      {96, snapCell, 24},
      {48, snapQuarterStep, 3},
      {48, snapSixthStep, 2},
      {72, snapQuarterStep, 9},
      // PPQ 4: a step is 1 tick, its halves and sixths would be 0.
      {4, snapHalfStep, 1},
      {4, snapSixthStep, 1},
      {4, snapQuarterStep, 1},
      {4, snapSixthBeat, 1},
  };
  for (const auto& c : cases) {
    Grid(c.PPQ, 4, 4);
    EXPECT_EQ(SnapSizeTicks(c.Kind, 24, TicksPerBar), c.Ticks) << "PPQ " << c.PPQ << " " << SnapKindNames[c.Kind];
  }
  EXPECT_EQ(SnapSizeTicks(snapNone | kSnapNoneToGrid, 24, 384), 24);

  // At PPQ 4 "1/2 step" snaps to single ticks and the zoom's grid search ends.
  Grid(4, 4, 4);
  EXPECT_EQ(SnapPosition(snapHalfStep, 1, TicksPerBar, 7.4), 7.4);
  TEditorTimeView v;
  v.Snap = snapHalfStep;
  v.UpdateZoom(0.01, snapLine, 1);
  EXPECT_GE(v.GridTicks, 1);
  EXPECT_LE(v.GridTicks, TicksPerBar);
}

TEST_F(EditorTimeView, SnapRoundsToLinesOrDownToCellsAndAltLetsGo) {
  struct {
    int32_t Kind;
    double Tick;
    bool Alt;
    int32_t Snapped;
  } cases[] = {
      {snapLine, 12, false, 0},    {snapLine, 35, false, 24}, {snapLine, 36, false, 48}, {snapLine, 37, false, 48},
      {snapCell, 47, false, 24},   {snapCell, 48, false, 48}, {snapCell, 24, false, 24}, {snapStep, 37, true, 37},
      {snapBar, 500, true, 500},   {snapNone, 37, false, 37}, {snapNone, 37, true, 24},  {snapNone, 23, true, 0},
      {snapBeat, 150, false, 192},
  };
  for (const auto& c : cases) {
    TEditorTimeView v;
    v.Snap = c.Kind;
    v.UpdateZoom(2, snapLine, 1);  // 2 ticks a pixel: the grid of every kind here is 24
    v.SnapGridTicks = 24;
    EXPECT_EQ(v.SnapTick(c.Tick, c.Alt), c.Snapped) << SnapKindNames[c.Kind] << " " << c.Tick << (c.Alt ? " Alt" : "");
  }
  // A dragged item snaps to cells by its middle.
  TEditorTimeView v;
  v.Snap = snapCell;
  v.UpdateZoom(2, snapLine, 1);
  EXPECT_EQ(v.CellDragOffset(40, false), 28);
  EXPECT_EQ(v.CellDragOffset(40, true), 40);
}

TEST_F(EditorTimeView, TheGridAndTheBarLabelsAdaptToTheZoom) {
  // 3/4 with the "Beat" snap, 96 ticks narrower than 12 pixels: 192 does not divide the bar,
  // the grid becomes the bar.
  Grid(96, 3, 4);
  TEditorTimeView v;
  v.Snap = snapBeat;
  v.UpdateZoom(9, snapLine, 1);
  EXPECT_EQ(v.BarTicks, 288);
  EXPECT_EQ(v.GridTicks, 288);
  v.UpdateZoom(1, snapLine, 1);
  EXPECT_EQ(v.GridTicks, 96);
  EXPECT_EQ(v.SnapGridTicks, 96);
  Grid(96, 4, 4);

  // Zoomed in to 8 pixels a tick, "Line" and "Cell" snap to single ticks.
  TEditorTimeView in;
  in.UpdateZoom(0.125, snapLine, 1);
  EXPECT_EQ(in.SnapGridTicks, 1);
  in.UpdateZoom(0.13, snapLine, 1);
  EXPECT_GT(in.SnapGridTicks, 1);

  struct {
    double TicksPerPixel;
    float Scale;
    int32_t Every, Fade;
  } labels[] = {{50, 1, 4, 25}, {50, 1.5f, 8, 0}, {10, 1, 1, 0}, {10, 1.5f, 1, 131}};
  for (const auto& c : labels) {
    TEditorTimeView w;
    w.UpdateZoom(c.TicksPerPixel, snapLine, c.Scale);
    EXPECT_EQ(w.BarLabelEvery, c.Every) << c.TicksPerPixel << " at " << c.Scale;
    EXPECT_EQ(w.LabelFade, c.Fade) << c.TicksPerPixel << " at " << c.Scale;
    EXPECT_EQ(w.LineStep, 2 * w.GridTicks);
    EXPECT_EQ(w.PageStep, 8 * w.GridTicks);
  }
}

TEST_F(EditorTimeView, PositionTextsCountBarsAndTheSongsBeats) {
  struct {
    int32_t Ticks, Unit, StepsPerBeat;
    bool Beat;
    const char* Text;
  } cases[] = {
      {0, 384, 4, false, "1:01:00"},
      {383, 384, 4, false, "1:16:23"},
      {383, 384, 4, true, "1:4:95"},
      {-1, 384, 4, false, "0:16:23"},
      {384, 384, 4, true, "2:1:00"},
      // Three steps a beat: the beat is 72 ticks, the bar 288.
      {287, 288, 3, true, "1:4:71"},
      {287, 288, 3, false, "1:12:23"},
      {72, 288, 3, true, "1:2:00"},
  };
  for (const auto& c : cases) {
    Grid(96, 4, c.StepsPerBeat);
    TimeDisplayMiddleIsBeat = c.Beat;
    EXPECT_EQ(FormatSongPosition(c.Ticks, c.Unit, false), c.Text) << c.Ticks << " / " << c.Unit;
  }
  TimeDisplayMiddleIsBeat = false;
  Grid(96, 4, 4);
  SetTempo(120, false);
  EXPECT_EQ(FormatMinSec(31 * TicksPerBar), "1'02''");
  EXPECT_EQ(RulerRangeHint(96, 384, 0, 384), "1:05:00 to 2:01:00");
  EXPECT_EQ(RulerTickHint(384 + 96, 384, 384), "^^0'00''^1:05:00") << "relative to the song start";
}

TEST_F(EditorTimeView, TheScrollRangeEndsBarsAfterTheContent) {
  struct {
    bool Playlist;
    int32_t Content, EndBars;
  } cases[] = {{false, 0, 5}, {false, 5 * 384, 9}, {false, 5 * 384 + 1, 10}, {true, 0, 17}, {true, 384, 17}};
  for (const auto& c : cases) {
    const TEditorScrollRange r = EditorScrollRange(c.Playlist, c.Content, 384);
    EXPECT_EQ(r.End, c.EndBars * 384) << c.Content;
    EXPECT_EQ(r.Max, 1000 * 384) << c.Content;
  }
  EXPECT_EQ(EditorScrollRange(true, 0, 384, 2000).End, 2000) << "the performance area's end";
}

TEST_F(EditorTimeView, AutoScrollSpeedsUpOutsideTheEdges) {
  struct {
    int32_t Pos, Extent, Speed;
  } speeds[] = {{1005, 1000, 9}, {997, 1000, 1}, {996, 1000, 0},       {3, 1000, 0},
                {2, 1000, -1},   {-5, 1000, -8}, {0x7FFFFFFF, 1000, 0}};
  for (const auto& c : speeds) EXPECT_EQ(AutoScrollSpeed(c.Pos, c.Extent), c.Speed) << c.Pos;
  EXPECT_DOUBLE_EQ(AutoScrollPixels(9, 80), 9) << "9 pixels per 80 ms";
  EXPECT_DOUBLE_EQ(AutoScrollPixels(9, 40), 4.5);
  EXPECT_DOUBLE_EQ(AutoScrollPixels(100, 80), 16) << "at most 16 a step";
  EXPECT_DOUBLE_EQ(AutoScrollPixels(-9, 80), -9);
  EXPECT_EQ(AutoScrollRows(1, 16), 1) << "at least a row";
  EXPECT_EQ(AutoScrollRows(-50, 80), -16);
}

TEST_F(EditorTimeView, ZoomSpans) {
  EXPECT_DOUBLE_EQ(TimeZoomSpan(1001, 2, 96), 2001);
  EXPECT_DOUBLE_EQ(TimeZoomSpan(1001, 2, 192), 4002);
  // Quick zoom 1 keeps the start and shows six times as many ticks in the playlist.
  const double roll = QuickZoomSpan(1001, kQuickZoomPresets[0], 1, 96, 100);
  EXPECT_DOUBLE_EQ(roll, 8004);
  EXPECT_DOUBLE_EQ(QuickZoomSpan(1001, kPlaylistQuickZoomPresets[0], 1, 96, 100), 48024);
  EXPECT_DOUBLE_EQ(QuickZoomSpan(1001, kQuickZoomPresets[2], 1.5f, 96, 0), 1501);
  // One notch down is three lines: the span grows by 2^0.225 around the anchor.
  const TTimeSpan z = ZoomSpanAround(1000, 4000, 2000, WheelLines(-120) * -1);
  EXPECT_DOUBLE_EQ(z.Length, 4000 * std::pow(2.0, 0.225));
  EXPECT_DOUBLE_EQ((2000 - z.Start) / z.Length, 0.25) << "the anchor keeps its place";
  EXPECT_DOUBLE_EQ(ZoomSpanAround(0, 1000, 0, 1).Length, 1000 * std::pow(2.0, 0.075));
  // Keeping the play position in view with a margin of 1/8: past the right margin the view
  // starts 5/8 of its width before it.
  EXPECT_EQ(ScrollToShowStart(900, 900, 0.125, 1000, 0, 1, 100000), 900 - 625);
  EXPECT_EQ(ScrollToShowStart(500, 500, 0.125, 1000, 0, 1, 100000), -1);
}

TEST_F(EditorTimeView, TheTimeSelectionIsOrderedAndTheAnchorMarksItInTwoSteps) {
  TTimeSelection s;
  EXPECT_FALSE(s.Exists());
  s.Set(96, 96);
  EXPECT_FALSE(s.Exists());
  s.Set(200, 100);
  EXPECT_EQ(s.Start, 100);
  EXPECT_EQ(s.End, 200);
  s.Mark(384, false);
  EXPECT_FALSE(s.Exists()) << "the first step clears it";
  EXPECT_EQ(s.Anchor, 384);
  s.Mark(96, true);
  EXPECT_EQ(s.Start, 96);
  EXPECT_EQ(s.End, 384);
  EXPECT_EQ(s.Anchor, -1);
  s.Mark(96, false);
  s.Mark(96, true);
  EXPECT_FALSE(s.Exists()) << "marked at the anchor";
}

TEST_F(EditorTimeView, MarkersAreNamedUniquelyAddedEveryFewBarsAndFoundByTick) {
  TTimeMarkerChan list;
  TEditorMarkers m(&list);
  m.Add(2 * 384, "Auto", 0);
  EXPECT_EQ(m.UniqueName("Auto"), "Auto #2");
  EXPECT_EQ(m.UniqueName("Intro"), "Intro");
  // Verse every 4 bars over 16, bar 9 already taken: its number is skipped.
  list.clear();
  m.Add(8 * 384, "", 0);
  EXPECT_EQ(m.AddEvery(" Verse ", 0, 4 * 384, 16 * 384), 3);
  m.Sort();
  std::vector<std::pair<int32_t, std::string>> got;
  for (const TTimeMarker& t : list) got.emplace_back(t.Pos, t.Name);
  const std::vector<std::pair<int32_t, std::string>> expected{
      {0, "Verse #1"}, {4 * 384, "Verse #2"}, {8 * 384, ""}, {12 * 384, "Verse #4"}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(m.IndexAt(4 * 384 + 5), 1);
  EXPECT_EQ(m.IndexAt(-1), -1);
  EXPECT_EQ(m.Length(1), 4 * 384);
  EXPECT_EQ(m.Length(3), 0) << "the last marker";
  // The selected marker follows the sort.
  list[0].Pos = 10 * 384;
  m.Selected = 0;
  m.Sort();
  EXPECT_EQ(list[m.Selected].Pos, 10 * 384);
  EXPECT_EQ(m.Selected, 2);
}

TEST_F(EditorTimeView, ThePatternPlacementNearestToATick) {
  TPLRecChannel playlist;
  auto place = [&](uint32_t ref, int32_t pos, int32_t length, int32_t key, int32_t startOffset) {
    TPLEvent e{};
    InitPLEventOffsets(&e);
    e.Pos = pos;
    e.SetId(int32_t(ref));
    e.Length = length;
    e.Key = int16_t(key);
    e.StartOffset = startOffset;
    playlist.AddEvent(&e);
  };
  EXPECT_EQ(FindNearestPatternPlacement(&playlist, 2, 1000), 0x7FFFFFFF);
  place(PatternItemRef(2), 384, 384, 199, -1);
  place(PatternItemRef(2), 1536, 384, 198, -1);
  place(PatternItemRef(3), 900, 384, 197, -1);
  EXPECT_EQ(FindNearestPatternPlacement(&playlist, 2, 1000), 384);
  EXPECT_EQ(FindNearestPatternPlacement(&playlist, 2, 1400), 1536);
  EXPECT_EQ(FindNearestPatternPlacement(&playlist, 3, 0), 900);
  EXPECT_EQ(FindNearestPatternPlacement(&playlist, 4, 0), 0x7FFFFFFF);
  // A clip that starts a beat into its pattern places the pattern's start a beat earlier; an
  // old-style item names its pattern by its key.
  place(PatternItemRef(5), 3000, 384, 196, 96);
  EXPECT_EQ(FindNearestPatternPlacement(&playlist, 5, 3100), 3000 - 96);
  place(kPatternBlockRef, 5000, 384, 999 - 6, -1);
  EXPECT_EQ(FindNearestPatternPlacement(&playlist, 6, 100), 5000);
}

TEST_F(EditorTimeView, MinutesAndSecondsAgreeWithMido) {
  if (!test::PythonHasModule("mido")) GTEST_SKIP() << "python3-mido missing";
  std::mt19937 random(78);
  struct TCase {
    int32_t Ticks, PPQ;
    double Tempo;
    std::string Ours;
  };
  std::vector<TCase> cases;
  std::ostringstream input;
  for (int i = 0; i < 1000; ++i) {
    TCase c;
    c.PPQ = std::vector<int32_t>{24, 48, 96, 192, 384, 960}[random() % 6];
    c.Tempo = 40 + (random() % 20000) / 100.0;
    c.Ticks = int32_t(random() % 20000000);
    ASSERT_TRUE(SetPPQ(c.PPQ));
    SetTempo(c.Tempo, false);
    c.Ours = FormatMinSec(c.Ticks);
    input << c.Ticks << " " << c.PPQ << " " << std::setprecision(17) << c.Tempo << "\n";
    cases.push_back(c);
  }
  const std::string script = R"(
import sys, mido
for line in sys.stdin.read().split('\n'):
    if not line: continue
    ticks, ppq, bpm = line.split()
    s = round(mido.tick2second(int(ticks), int(ppq), 60e6 / float(bpm)))
    print("%d'%02d''" % (s // 60, s % 60))
)";
  test::TTempDir dir;
  const std::string file = dir.File("positions.txt");
  { std::ofstream(file) << input.str(); }
  int exitCode = -1;
  const std::string out = test::RunPython("import sys; sys.stdin = open(sys.argv[1])\n" + script, {file}, &exitCode);
  ASSERT_EQ(exitCode, 0) << out;
  std::istringstream lines(out);
  std::string line;
  int mismatches = 0;
  for (const TCase& c : cases) {
    ASSERT_TRUE(std::getline(lines, line));
    if (line != c.Ours && ++mismatches < 5)
      ADD_FAILURE() << c.Ticks << " ticks at PPQ " << c.PPQ << ", " << c.Tempo << " BPM: " << c.Ours << " / mido "
                    << line;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace kw
