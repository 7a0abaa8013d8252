// What the piano roll (opened by F7) shows behind its grid: a picture made by ImageMagick and
// dropped on it, a sample made by sox and dropped on it as the background waveform, the
// editor menu's "&Background waveform" and "Import wallpaper", the time segments between
// markers, the shading before the song's start and the flashes of deleted notes; the
// playlist's (F5) backgrounds, its position line while the song plays and its edge shade;
// read from the screen or the grid's paint.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Channel.h"
#include "engine/SongTransport.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/WPControl.h"
#include "platform/WinClock.h"
#include "platform/WinDropTarget.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "support/ChildProcess.h"
#include "support/FakeClockRender.h"
#include "support/MenuScript.h"
#include "support/TempDir.h"
#include "ui/browser/BrowserRecent.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/LaneBackdrop.h"
#include "ui/editors/LanePaint.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/PlainPianoRoll.h"
#include "ui/main/EditorMenu.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"
#include "gui/base/QuickScroller.h"
#include "ui/editors/EditorMarkers.h"

namespace kw {
namespace {

uint32_t Rgb(uint32_t p) { return p & 0xFFFFFF; }

class LaneBackdrop : public test::PlainPianoRollFixture {
 protected:
  // The recent files list the shutdown writes goes to a home of the test's own.
  test::TScopedHome Home;
  void SetUp() override {
    RecentFiles().clear();
    PianoRollFixture::SetUp();
    if (HasFatalFailure()) return;
    Roll = OpenPlainPianoRoll();
    ASSERT_NE(Roll, nullptr);
    Grid = Roll->PianoPanel;
    Roll->SetFocus();
    Pump();
  }
  void TearDown() override {
    if (SharedAnimTimer()) SharedAnimTimer()->SetAutoTick(true);
    DeviceDragLeave();
    headless::ClearScript();
    FreeLaneBackdrops();
    if (MainForm) MainForm->WallpaperImportShown = false;
    if (SavedWallPaper && MainForm && MainForm->WorkPanel) {
      TDIBmp& w = MainForm->WorkPanel->WallPaper();
      if (SavedWallPaper->GetEmpty()) {
        w.Clear();
      } else {
        w.SetSizeAndDepth(SavedWallPaper->GetWidth(), SavedWallPaper->GetHeight(), SavedWallPaper->BitCount());
        SavedWallPaper->CopyTo(w, 0, 0, SavedWallPaper->GetBoundsRect());
      }
    }
    PianoRollFixture::TearDown();
    RecentFiles().clear();
  }
  // A whole drag from another program onto the grid's point (client coordinates).
  int32_t DropOnGrid(const std::string& file, TPoint at) {
    const TPoint p = Grid->ClientToScreen(at);
    DeviceDragEnter({file});
    DeviceDragOver({p.X - 3, p.Y}, DROPEFFECT_COPY);
    DeviceDragOver(p, DROPEFFECT_COPY);
    const int32_t effect = DeviceDragDrop(p, DROPEFFECT_COPY);
    Pump();
    return effect;
  }
  uint32_t GridPixel(int32_t x, int32_t y) {
    Grid->Invalidate();
    Pump();
    const TPoint p = Grid->ClientToScreen({x, y});
    return Rgb(headless::ScreenPixel(p.X, p.Y));
  }
  // A column of the grid between its time lines, and a row away from the row lines.
  int32_t QuietX(int32_t fromX) {
    for (int32_t x = fromX;; ++x) {
      const int64_t t0 = int64_t(Roll->View.TickAt(x - 1)), t1 = int64_t(Roll->View.TickAt(x + 2));
      const int32_t g = std::max(Roll->View.GridTicks, 1);
      if (t0 / g == t1 / g && t0 >= 0) return x;
    }
  }
  int32_t QuietY(int32_t key) {
    TNoteGrid* g = Roll->SyncNoteGrid();
    return (g->RowToY(key) + g->RowToY(key - 1) - 1) / 2;
  }
  std::function<void()> HelpersItem(const std::string& caption) {
    TEditorMenus& m = *EditorMenus;
    return [&m, caption] {
      m.EEMenu->ActivateItem(m.EEHelpersMenu, true, 0);
      test::ClickItemStep(m.EEMenu, m.EEHelpersMenu, caption)();
    };
  }
  // One tick of the shared animation timer, handled as the GUI thread's loop handles it.
  void AnimTick() {
    Pump();  // a tick already on its way arrives first
    SharedAnimTimer()->Tick();
    Pump();
  }
  void WhileMenuOpen(const std::vector<std::function<void()>>& steps) {
    test::RunWhileMenuOpen(MainForm->Handle(), [&] {
      const TPoint p = Roll->MenuBtn->ClientToScreen({Roll->MenuBtn->Width() / 2, Roll->MenuBtn->Height() / 2});
      headless::Click(p.X, p.Y);
      Pump();
    }, steps);
  }
  TEventEditForm* Roll = nullptr;
  TEventPanel_PR* Grid = nullptr;
  test::TTempDir Dir;
  // The work panel's wallpaper as it was before a test drew its own into it.
  std::unique_ptr<TDIB> SavedWallPaper;
};

TEST_F(LaneBackdrop, APictureDroppedOnThePianoRollShowsCentredBehindTheGrid) {
  const std::string png = Dir.File("back.png");
  // Two halves: the left one (200, 30, 90), the right one (20, 180, 60).
  ASSERT_TRUE(test::RunTool("convert", {"-size", "120x80", "xc:rgb(200,30,90)", "-fill", "rgb(20,180,60)", "-draw",
                                        "rectangle 60,0 119,79", png}));
  const int32_t cx = Grid->Width() / 2, cy = Grid->Height() / 2;
  const int32_t left = (Grid->Width() - 120) / 2, top = (Grid->Height() - 80) / 2;
  const uint32_t before = GridPixel(cx - 30, cy), outside = GridPixel(left - 2, top + 40);
  EXPECT_NE(DropOnGrid(png, {cx, cy}), DROPEFFECT_NONE);
  EXPECT_EQ(BackgroundPictureFile(), png);
  EXPECT_EQ(RecentFiles(), std::vector<std::string>{png});
  ASSERT_NE(BackgroundPicture(), nullptr);
  EXPECT_EQ(GridPixel(left + 20, top + 40), 0xC81E5Au);
  EXPECT_EQ(GridPixel(left + 100, top + 40), 0x14B43Cu);
  EXPECT_EQ(GridPixel(left + 20, top + 79), 0xC81E5Au);
  // Outside the picture the grid is as it was.
  EXPECT_EQ(GridPixel(left - 2, top + 40), outside);
  EXPECT_NE(GridPixel(cx - 30, cy), before);
  // A file that is no picture leaves none.
  const std::string bad = Dir.File("bad.png");
  { std::FILE* f = std::fopen(bad.c_str(), "wb"); std::fputs("not a picture", f); std::fclose(f); }
  EXPECT_EQ(DropOnGrid(bad, {cx, cy}), DROPEFFECT_NONE);
  EXPECT_EQ(BackgroundPicture(), nullptr);
  EXPECT_EQ(RecentFiles(), std::vector<std::string>{png});
  EXPECT_EQ(GridPixel(cx - 30, cy), before);
}

TEST_F(LaneBackdrop, ASampleDroppedOnThePianoRollIsDrawnAsTheBackgroundWaveformAndTheMenuHidesIt) {
  const std::string wav = Dir.File("tone.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.5", "square",
                                    "110", "vol", "0.9"}));
  Roll->UpdateZoom(1);  // a pixel a tick
  Roll->View.SetScrollTicks(0);
  Pump();
  const int32_t y = Grid->Height() / 2;
  // Inside the half second (about a beat at the default tempo) and well after it.
  const int32_t inside = QuietX(Roll->View.PixelOf(20)), after = QuietX(Roll->View.PixelOf(96 * 8 + 10));
  const uint32_t plainInside = GridPixel(inside, y), plainAfter = GridPixel(after, y);
  // A file that holds no sample leaves the waveform off, with no channel and no name.
  const std::string broken = Dir.File("broken.wav");
  { std::FILE* f = std::fopen(broken.c_str(), "wb"); std::fputs("RIFF, but not a sample", f); std::fclose(f); }
  EXPECT_EQ(DropOnGrid(broken, {Grid->Width() / 2, y}), DROPEFFECT_NONE);
  EXPECT_FALSE(BackgroundWaveform);
  EXPECT_EQ(ReferenceSampleChannel(), nullptr);
  EXPECT_EQ(ReferenceSampleFile(), "");
  EXPECT_NE(DropOnGrid(wav, {Grid->Width() / 2, y}), DROPEFFECT_NONE);
  EXPECT_TRUE(BackgroundWaveform);
  ASSERT_NE(ReferenceSampleChannel(), nullptr);
  EXPECT_EQ(ReferenceSampleFile(), wav);
  // The square wave fills its column across the middle; past its end the grid is untouched.
  EXPECT_NE(GridPixel(inside, y), plainInside);
  EXPECT_EQ(GridPixel(after, y), plainAfter);
  // Its colour is the grid's third line colour over the background: lighter than the grid.
  const TLaneGridColours g = LaneGridColours(Roll->GridColor, false);
  EXPECT_GT(GridPixel(inside, y) & 0xFF, plainInside & 0xFF);
  EXPECT_LE(GridPixel(inside, y) & 0xFF, g.Bt & 0xFF);
  EXPECT_EQ(RecentFiles(), std::vector<std::string>{wav});
  // The broken file dropped over the shown sample keeps the sample shown.
  EXPECT_EQ(DropOnGrid(broken, {Grid->Width() / 2, y}), DROPEFFECT_NONE);
  EXPECT_TRUE(BackgroundWaveform);
  EXPECT_EQ(ReferenceSampleFile(), wav);
  ASSERT_NE(ReferenceSampleChannel(), nullptr);
  ASSERT_NE(ReferenceSampleChannel()->Sample, nullptr);
  EXPECT_GT(ReferenceSampleChannel()->Sample->Length, 0);
  EXPECT_NE(GridPixel(inside, y), plainInside);
  // The menu's check follows, and unchecking it frees the channel.
  WhileMenuOpen({HelpersItem("&Background waveform")});
  EXPECT_FALSE(BackgroundWaveform);
  EXPECT_EQ(ReferenceSampleChannel(), nullptr);
  EXPECT_EQ(GridPixel(inside, y), plainInside);
  // Checked again it loads the remembered sample.
  WhileMenuOpen({HelpersItem("&Background waveform")});
  EXPECT_TRUE(BackgroundWaveform);
  ASSERT_NE(ReferenceSampleChannel(), nullptr);
  EXPECT_NE(GridPixel(inside, y), plainInside);
}

TEST_F(LaneBackdrop, NegativeTimeSegmentsShadeEverySecondStretchBetweenMarkersAndTheStartShadesBefore) {
  Roll->UpdateZoom(1);  // a pixel a tick
  Roll->View.SetScrollTicks(0);
  Pump();
  const int32_t bar = TicksPerBeat;  // stretches counted in beats to stay in view
  Roll->AddMarkersEvery("M", 2 * bar, 3 * bar, 9 * bar);  // markers at beats 2, 5 and 8
  Pump();
  ASSERT_GE(Roll->Marks.Count(), 3);
  const int32_t y = QuietY(60);
  auto at = [&](double bars) { return QuietX(Roll->View.PixelOf(bars * bar)); };
  Roll->TimeSeg = 0;
  const uint32_t plain[4] = {GridPixel(at(1.1), y), GridPixel(at(3.1), y), GridPixel(at(6.1), y), GridPixel(at(8.6), y)};
  Roll->TimeSeg = -1;
  // Stretches from 0: [0, 2) [2, 5) [5, 8) [8, ...): the second and the fourth darken by 6.
  const uint32_t shaded[4] = {GridPixel(at(1.1), y), GridPixel(at(3.1), y), GridPixel(at(6.1), y), GridPixel(at(8.6), y)};
  EXPECT_EQ(shaded[0], plain[0]);
  EXPECT_EQ(shaded[1], plain[1] - 0x060606u);
  EXPECT_EQ(shaded[2], plain[2]);
  EXPECT_EQ(shaded[3], plain[3] - 0x060606u);
  // A song start at beat 5: before it the stretches between markers alternate (0x74, 0x6E),
  // and the shading of segments begins there.
  Roll->TimeSeg = 0;
  Roll->View.SongStart = 5 * bar;
  auto tdib = std::make_unique<TDIB>(Grid->Width(), Grid->Height(), 32);
  Roll->PaintNoteGridBackground(*Grid, *tdib, {0, 0, Grid->Width(), Grid->Height()});
  EXPECT_EQ(Rgb(tdib->GetPixel(at(1.1), y)), plain[0] - 0x0C0C0Cu);
  EXPECT_EQ(Rgb(tdib->GetPixel(at(3.1), y)), plain[1] - 0x121212u);
  EXPECT_EQ(Rgb(tdib->GetPixel(at(6.1), y)), plain[2]);
  Roll->View.SongStart = 0;
  Roll->TimeSeg = 0;
}

TEST_F(LaneBackdrop, ImportWallpaperIsShownOnlyWithTheSwitchAndTurnsBrightRunsIntoNotes) {
  TEditorMenus& m = *EditorMenus;
  bool shown = true;
  WhileMenuOpen({[&] { shown = m.EEMenu->Items()->Find("Import wallpaper")->Visible(); }});
  EXPECT_FALSE(shown);
  // A 6 x 2 wallpaper: row 0 bright at columns 1..3, row 1 bright at column 5 only; (0x80, ...) is not bright.
  TDIB pic(6, 2, 32);
  pic.FillRect({0, 0, 6, 2}, 0xFF80FFFFu, 256);
  pic.FillRect({1, 0, 4, 1}, 0xFF810000u, 256);
  pic.FillRect({5, 1, 6, 2}, 0xFFFF2020u, 256);
  SavedWallPaper = std::make_unique<TDIB>(MainForm->WorkPanel->WallPaper(), true);
  MainForm->WorkPanel->WallPaper().SetSizeAndDepth(6, 2, 32);
  pic.CopyTo(MainForm->WorkPanel->WallPaper(), 0, 0, {0, 0, 6, 2});
  MainForm->WallpaperImportShown = true;
  const int before = Roll->GridNotes->Count;
  WhileMenuOpen({[&] { shown = m.EEMenu->Items()->Find("Import wallpaper")->Visible(); },
                 test::ClickItemStep(m.EEMenu, m.EEMenu->Items(), "Import wallpaper")});
  EXPECT_TRUE(shown);
  ASSERT_EQ(Roll->GridNotes->Count, before + 2);
  struct {
    int32_t Pos, Length, Key;
  } const want[] = {{1 * TicksPerStep, 3 * TicksPerStep, 60}, {5 * TicksPerStep, TicksPerStep, 61}};
  for (const auto& w : want) {
    bool found = false;
    for (int i = 0; i < Roll->GridNotes->Count; ++i) {
      const TNoteEvent* n = Roll->GridNotes->Note(i);
      found |= n->Pos == w.Pos && n->Length == w.Length && n->Key == w.Key && n->Id() == Roll->EditorKey;
    }
    EXPECT_TRUE(found) << w.Pos << " " << w.Key;
  }
}

// Deleted notes flash out where they were: a flash each, wider than the box, fading on the
// animation timer's steps until none is left.
TEST_F(LaneBackdrop, DeletedNotesFlashOutAndTheFlashesFadeAway) {
  ASSERT_GE(FancyAnimationsLevel, 2);
  ASSERT_NE(SharedAnimTimer(), nullptr);
  SharedAnimTimer()->SetAutoTick(false);  // the flashes fade on this test's ticks only
  Roll->UpdateZoom(1);
  Roll->View.SetScrollTicks(0);
  Pump();
  TNoteGrid* g = Roll->SyncNoteGrid();
  const uint32_t b16 = 120u | (64u << 16), b20 = DefaultNoteBytes;
  for (const int32_t key : {60, 64}) {
    const int i = Roll->GridNotes->AddNoteFields(200, g->IdLow, 96, key, b16, b20);
    Roll->GridNotes->Note(i)->FlagsByte |= kNoteSelected;
  }
  Roll->GridNotes->AddNoteFields(500, g->IdLow, 96, 62, b16, b20);  // not selected: stays
  Pump();
  // The Delete key on the focused piano roll.
  Roll->SetFocus();
  headless::Key(VK_DELETE, true);
  Pump();
  headless::Key(VK_DELETE, false);
  Pump();
  EXPECT_EQ(Roll->GridNotes->Count, 1);
  ASSERT_EQ(g->Flashes.size(), 2u);
  for (const TNoteGrid::TFlash& f : g->Flashes) {
    EXPECT_EQ(f.Pos, 200);
    EXPECT_FLOAT_EQ(f.Fade, 1.0f);
    const TRect r = g->FlashRect(f);
    const int32_t e = int32_t(4 * g->View.Scale);
    EXPECT_EQ(r.Left, Roll->View.PixelOf(200) - e);
    EXPECT_EQ(r.Right, Roll->View.PixelOf(296) + e);
    EXPECT_EQ(r.Top, g->RowToY(f.Row) - e);
  }
  // The flashes show on the grid's paint: their rectangles differ from a paint without them.
  const int32_t w = Grid->Width(), h = Grid->Height();
  TDIB with(w, h, 32), without(w, h, 32);
  Grid->PaintGrid(with, {0, 0, w, h});
  const auto kept = g->Flashes;
  g->Flashes.clear();
  Grid->PaintGrid(without, {0, 0, w, h});
  g->Flashes = kept;
  int32_t changed = 0, outside = 0;
  const TRect r = g->FlashRect(kept[0]);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool differs = (with.GetPixel(x, y) & 0xFFFFFF) != (without.GetPixel(x, y) & 0xFFFFFF);
      const bool in = (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) ||
                      (x >= g->FlashRect(kept[1]).Left && x < g->FlashRect(kept[1]).Right &&
                       y >= g->FlashRect(kept[1]).Top && y < g->FlashRect(kept[1]).Bottom);
      changed += differs && in;
      outside += differs && !in;
    }
  EXPECT_GT(changed, 100);
  EXPECT_EQ(outside, 0);
  int32_t steps = 0;
  float last = 1.0f;
  while (!g->Flashes.empty() && steps < 1000) {
    AnimTick();
    if (!g->Flashes.empty()) {
      EXPECT_LT(g->Flashes[0].Fade, last);
      last = g->Flashes[0].Fade;
    }
    ++steps;
  }
  EXPECT_TRUE(g->Flashes.empty());
  EXPECT_GT(steps, 3);
  EXPECT_LT(steps, 1000);
}

// The playlist opened by F5, on a plain grey grid, its song without clips: what its lane
// background tests read from the screen.
class PlaylistBackdrop : public LaneBackdrop {
 protected:
  void SetUp() override {
    LaneBackdrop::SetUp();
    if (HasFatalFailure()) return;
    SongPlaylist->Clear();
    MainForm->SetFocus();
    Pump();
    PressKey(VK_F5);
    ASSERT_NE(PlaylistForm, nullptr);
    Playlist = PlaylistForm;
    Lanes = Playlist->ClipLanes;
    ASSERT_NE(Lanes, nullptr);
    Playlist->GridColor = 0x404040;
    Playlist->InvGrid = false;
    Playlist->TimeSeg = 0;
    Playlist->View.BeatGlow = Playlist->View.BarGlow = 0;
    Playlist->ShowAndActivate();
    Pump();
  }
  void TearDown() override {
    if (Playlist) {
      while (Playlist->Marks.Count() > 0) Playlist->Marks.Delete(0);
      Playlist->SortTimeMarkers();
    }
    LaneBackdrop::TearDown();
  }
  uint32_t LanePixel(int32_t x, int32_t y) {
    Lanes->Invalidate();
    Pump();
    const TPoint p = Lanes->ClientToScreen({x, y});
    return Rgb(headless::ScreenPixel(p.X, p.Y));
  }
  // A lane column between the playlist's time lines, at the tick or after it in the lane.
  int32_t QuietLaneX(double tick) {
    const TEditorTimeView& v = Playlist->View;
    const int32_t g = std::max(v.GridTicks, 1);
    for (int32_t x = v.PixelOf(tick); x < Lanes->Width(); ++x) {
      const int64_t t0 = int64_t(v.TickAt(x - 1)), t1 = int64_t(v.TickAt(x + 2));
      if (t0 / g == t1 / g && t0 >= 0) return x;
    }
    ADD_FAILURE() << "no column between time lines from tick " << tick;
    return 0;
  }
  // The lane y of the boundary under the track (the next track's top).
  int32_t BoundaryBelow(int32_t track) {
    const TPLTrackInfo& info = PlaylistTrackTable[track];
    return info.Top - TracksPanelOf(Playlist)->Scroll + info.Height;
  }
  TEventEditForm* Playlist = nullptr;
  TEventPanel_AU* Lanes = nullptr;
};

// Each track boundary shows a line pair of the grid: above it the line darkened once more (by
// 24, 28 with "Inv grid"), none with the separators off; in the track the plain background.
TEST_F(PlaylistBackdrop, TrackBoundariesShowTheGridsLinePair) {
  struct {
    bool Inv, Separators;
    uint32_t Upper, Lower, Middle;
  } const cases[] = {
      // Grid 0x404040: Bt = +24, less 10; A = -8 inverted; the additive line -24 / -28.
      {false, true, 0x363636, 0x4E4E4E, 0x404040},
      {true, true, 0x1C1C1C, 0x383838, 0x404040},
      {false, false, 0x404040, 0x404040, 0x404040},
  };
  const int32_t x = QuietLaneX(TicksPerBar / 3.0), y = BoundaryBelow(2);
  for (const auto& c : cases) {
    Playlist->InvGrid = c.Inv;
    Lanes->TrackSeparators = c.Separators;
    EXPECT_EQ(LanePixel(x, y - 1), c.Upper) << c.Inv << c.Separators;
    EXPECT_EQ(LanePixel(x, y), c.Lower) << c.Inv << c.Separators;
    EXPECT_EQ(LanePixel(x, y + PlaylistTrackTable[3].Height / 2), c.Middle) << c.Inv << c.Separators;
  }
  Playlist->InvGrid = false;
  Lanes->TrackSeparators = true;
}

// A "start" marker at bar 3 with a marker at bar 1: the two stretches before the start darken
// by 12 and 18, the lanes after it are plain.
TEST_F(PlaylistBackdrop, TheStretchesBeforeTheSongsStartAreShadedInTwoShades) {
  Playlist->Marks.Add(TicksPerBar, "M", 0);
  Playlist->Marks.Add(3 * TicksPerBar, "Start", kMarkerStart);
  Playlist->SortTimeMarkers();
  Pump();
  ASSERT_EQ(Playlist->View.SongStart, 3 * TicksPerBar);
  const int32_t y = BoundaryBelow(2) + PlaylistTrackTable[3].Height / 2;
  EXPECT_EQ(LanePixel(QuietLaneX(TicksPerBar / 3.0), y), 0x343434u);
  EXPECT_EQ(LanePixel(QuietLaneX(TicksPerBar * 2.3), y), 0x2E2E2Eu);
  EXPECT_EQ(LanePixel(QuietLaneX(TicksPerBar * 3.3), y), 0x404040u);
}

// While the song plays, the main window's tick moves the position line over the playlist's
// lanes: its column shows the song mode's colour (its trail fades to the left), and the
// column it left shows the lanes as before, repainted by the move alone.
TEST_F(PlaylistBackdrop, WhileTheSongPlaysThePositionLineMovesOverTheLanes) {
  // A clip on a far track makes the song a few bars long.
  TPLEvent item{};
  SongPlaylist->InitEvent(&item);
  item.SetId(int32_t(PatternItemRef(CurrentPattern)));
  item.Key = 199;
  item.Length = 16 * TicksPerBar;
  InitPLEventOffsets(&item);
  SongPlaylist->AddEvent(&item);
  const int32_t savedMode = SongMode, savedVis = MainSwitches.TimeIndicatorVis;
  const bool savedFollow = FollowPlayback;
  FollowPlayback = false;
  MainSwitches.TimeIndicatorVis = 1;
  SetPlayMode(1, 0);
  // Eight bars across the lanes, from the song's start.
  Playlist->TimeScroller->SetViewRange(0, 0, 8.0 * TicksPerBar);
  Playlist->ScrollUpdate(true, false);
  Lanes->Invalidate();
  Pump();
  const int32_t y = BoundaryBelow(2) + PlaylistTrackTable[3].Height / 2;
  const auto row = [&] {
    const TPoint p = Lanes->ClientToScreen({0, y});
    return headless::ComposeScreen({p.X, p.Y, p.X + Lanes->Width(), p.Y + 1});
  };
  const std::vector<uint32_t> before = row();
  UseFakeClock(true);
  SetFakeClockNanos(int64_t(300000) * 1000000);
  const auto playFor = [&](int32_t ms) {
    test::RenderForMs(ms);
    MainForm->GUITick();
    Pump();
  };
  SetTransportState(1, 0);
  playFor(1000);
  const int32_t x1 = Playlist->View.PixelOf(Playlist->View.PlayLine);
  ASSERT_GT(Playlist->View.PlayLine, 0) << "the tick moved the playlist's position";
  ASSERT_GT(x1, 20);
  std::vector<uint32_t> now = row();
  EXPECT_EQ(Rgb(now[size_t(x1)]), 0xB1E758u) << "the line in the song mode's colour at " << x1;
  EXPECT_NE(Rgb(now[size_t(x1 - 1)]), Rgb(before[size_t(x1 - 1)])) << "the trail";
  EXPECT_EQ(Rgb(now[size_t(x1 + 1)]), Rgb(before[size_t(x1 + 1)])) << "nothing right of the line";
  playFor(1000);
  const int32_t x2 = Playlist->View.PixelOf(Playlist->View.PlayLine);
  ASSERT_GT(x2, x1 + 20);
  ASSERT_LT(x2, Lanes->Width());
  now = row();
  EXPECT_EQ(Rgb(now[size_t(x2)]), 0xB1E758u) << "the line moved to " << x2;
  for (int32_t x = x1 - 12; x <= x1 + 2; ++x)
    EXPECT_EQ(Rgb(now[size_t(x)]), Rgb(before[size_t(x)])) << "the old column " << x << " is restored";
  // Stopped, the next tick gives the line its stopped look: the grid colour lightened by 49
  // where the song stands (nothing at its very start).
  SetTransportState(0, 0);
  MainForm->GUITick();
  Pump();
  now = row();
  EXPECT_NE(Rgb(now[size_t(x2)]), 0xB1E758u) << "no playing line is left";
  const double stopped = Playlist->View.PlayLine;
  if (stopped > 0) {
    const int32_t xs = Playlist->View.PixelOf(stopped);
    if (xs >= 0 && xs < Lanes->Width()) EXPECT_EQ(Rgb(now[size_t(xs)]), 0x717171u) << xs;
  }
  UseFakeClock(false);
  SetPlayMode(savedMode, 0);
  MainSwitches.TimeIndicatorVis = savedVis;
  FollowPlayback = savedFollow;
  SongPlaylist->Clear();
}

// With "Keep labels on screen" the lanes' outermost columns are darkened (by 48/256, the next
// ones by 12/256); without it they show the lanes' background.
TEST_F(PlaylistBackdrop, TheLanesEdgesAreShadedWhileLabelsAreKeptOnScreen) {
  const int32_t y = BoundaryBelow(2) + PlaylistTrackTable[3].Height / 2;
  const int32_t w = Lanes->Width();
  for (const bool keep : {false, true}) {
    Playlist->KeepLabelsOnScreen = keep;
    const uint32_t inner = LanePixel(QuietLaneX(TicksPerBar / 3.0), y);
    ASSERT_EQ(inner, 0x404040u);
    // 0x40 less 48/256 and 12/256 of it.
    const uint32_t edge = keep ? 0x343434u : 0x404040u, next = keep ? 0x3D3D3Du : 0x404040u;
    EXPECT_EQ(LanePixel(w - 1, y), edge) << keep;
    EXPECT_EQ(LanePixel(w - 2, y), next) << keep;
  }
  Playlist->KeepLabelsOnScreen = true;
}

// A picture made by ImageMagick and dropped on the playlist's lanes lies centred there, over
// the track lines; removed, the lanes are as before.
TEST_F(PlaylistBackdrop, APictureDroppedOnTheLanesShowsCentredThere) {
  const std::string png = Dir.File("back.png");
  ASSERT_TRUE(test::RunTool("convert", {"-size", "120x80", "xc:rgb(200,30,90)", "-fill", "rgb(20,180,60)", "-draw",
                                        "rectangle 60,0 119,79", png}));
  const int32_t left = (Lanes->Width() - 120) / 2, top = (Lanes->Height() - 80) / 2;
  const uint32_t outside = LanePixel(left - 2, top + 40), inside = LanePixel(left + 20, top + 40);
  const TPoint at = Lanes->ClientToScreen({Lanes->Width() / 2, Lanes->Height() / 2});
  DeviceDragEnter({png});
  DeviceDragOver({at.X - 3, at.Y}, DROPEFFECT_COPY);
  DeviceDragOver(at, DROPEFFECT_COPY);
  EXPECT_NE(DeviceDragDrop(at, DROPEFFECT_COPY), DROPEFFECT_NONE);
  Pump();
  ASSERT_NE(BackgroundPicture(), nullptr);
  EXPECT_EQ(LanePixel(left + 20, top + 40), 0xC81E5Au);
  EXPECT_EQ(LanePixel(left + 100, top + 40), 0x14B43Cu);
  EXPECT_EQ(LanePixel(left + 119, top + 79), 0x14B43Cu);
  EXPECT_EQ(LanePixel(left - 2, top + 40), outside);
  SetBackgroundPicture("");
  EXPECT_EQ(LanePixel(left + 20, top + 40), inside);
}

// The event lane's time scroll moves its picture and the playlist's track scroll moves the
// lanes' picture; either way the screen then shows what a whole repaint shows, with no
// backdrop, with the background picture and with the background waveform.
TEST_F(PlaylistBackdrop, ScrollingShowsWhatAWholeRepaintShows) {
  const std::string png = Dir.File("back.png"), wav = Dir.File("tone.wav");
  ASSERT_TRUE(test::RunTool("convert", {"-size", "300x200", "plasma:fractal", "-seed", "7", png}));
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "4", "sine",
                                    "3", "vol", "0.9"}));
  TEventPanel_EE* lane = Roll->EventLane;
  ASSERT_NE(lane, nullptr);
  const auto shot = [](TControl* c) {
    const TPoint p = c->ClientToScreen({0, 0});
    return headless::ComposeScreen({p.X, p.Y, p.X + c->Width(), p.Y + c->Height()});
  };
  const auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int32_t n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
    return n + int32_t(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  };
  enum { kNone, kPicture, kWaveform };
  std::vector<uint32_t> plainLane, plainLanes;
  for (const int backdrop : {kNone, kPicture, kWaveform}) {
    SCOPED_TRACE(backdrop);
    ASSERT_TRUE(SetBackgroundPicture(backdrop == kPicture ? png : ""));
    SetReferenceSampleFile(backdrop == kWaveform ? wav : "");
    ShowReferenceSample(backdrop == kWaveform);
    // The piano roll's event lane, scrolled in time by its scroll bar.
    Roll->ShowAndActivate();
    Roll->UpdateZoom(2);  // two ticks a pixel: the sample spans the lane
    Roll->TimeScroller->ScrollTo(0, 0);
    Pump();
    lane->Invalidate();
    Pump();
    for (const double to : {74.0, 300.0, 140.0}) {
      Roll->TimeScroller->ScrollTo(0, to);
      Pump();
      const std::vector<uint32_t> scrolled = shot(lane);
      lane->Invalidate();
      Pump();
      const std::vector<uint32_t> whole = shot(lane);
      EXPECT_EQ(differing(scrolled, whole), 0) << "event lane at " << to;
      if (backdrop == kNone && to == 140.0) plainLane = whole;
      if (backdrop == kWaveform && to == 140.0) EXPECT_GT(differing(whole, plainLane), 100);
    }
    // The playlist's lanes, scrolled by tracks with the wheel over the track headers.
    Playlist->ShowAndActivate();
    Pump();
    TAUTracksPanel* headers = TracksPanelOf(Playlist);
    headers->ScrollTracksTo(0);
    Lanes->Invalidate();
    Pump();
    const TPoint over = headers->ClientToScreen({headers->Width() / 2, headers->Height() / 2});
    headless::MouseMove(over.X, over.Y);
    Pump();
    for (const int32_t delta : {-120, -240, 120}) {
      headless::Wheel(delta);
      Pump();
      ASSERT_GT(headers->Scroll, 0);
      const std::vector<uint32_t> scrolled = shot(Lanes);
      Lanes->Invalidate();
      Pump();
      const std::vector<uint32_t> whole = shot(Lanes);
      EXPECT_EQ(differing(scrolled, whole), 0) << "playlist after " << delta;
      if (backdrop == kNone && delta == 120) plainLanes = whole;
      if (backdrop == kPicture && delta == 120) EXPECT_GT(differing(whole, plainLanes), 1000);
    }
    // And in time, by the playlist's scroll bar.
    for (const double to : {3.0 * TicksPerBar, 1.0 * TicksPerBar}) {
      Playlist->TimeScroller->ScrollTo(0, to);
      Pump();
      const std::vector<uint32_t> scrolled = shot(Lanes);
      Lanes->Invalidate();
      Pump();
      EXPECT_EQ(differing(scrolled, shot(Lanes)), 0) << "playlist at " << to;
    }
    Playlist->TimeScroller->ScrollTo(0, 0);
    Pump();
  }
  SetReferenceSampleFile("");
  ShowReferenceSample(false);
}

}  // namespace
}  // namespace kw
