// The playlist's clip focus, clip options and clip gestures headless, on the shown playlist
// with injected input: the focus selector's cells show the options of their kind and its right
// click offers only that kind's sources; the option buttons set the program-wide flags; a
// pressed clip turns the focus to its kind; the slip tool slides a clip's content (its source
// start never below 0); an edge drag moves the source with it; a double click on a pattern
// clip sets the pattern's length; a pattern clip's notes take the colours the note colour
// selector asks for; the names' colours of dropped clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "audio/WAVFiles.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/PerformanceMode.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/SysBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/TouchInput.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "platform/WinInput.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/ProjectFileLayout.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"
#include "song/Undo.h"
#include "support/ChildProcess.h"
#include "support/FakeClockRender.h"
#include "support/KwPBuilder.h"
#include "support/MenuScript.h"
#include "support/PlaylistSelection.h"
#include "support/TempDir.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EditorTimeView.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/main/EditorMenu.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PLTrackMenu.h"

namespace kw {
namespace {

class ClipLanesTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MainForm->Show();
    Pump();
    ResetAllPlaylistTracks();
    for (int32_t t = 1; t <= 199; ++t) PlaylistTrackTable[t].LockedHeight = -1;
    ASSERT_NE(PlaylistForm, nullptr);
    PlaylistForm->ShowAndActivate();
    Pump();
    Lanes = PlaylistForm->ClipLanes;
    ASSERT_NE(Lanes, nullptr);
    TracksPanelOf(PlaylistForm)->ApplyTrackHeight();
    SongPlaylist->Clear();
    PlaylistClipTemplate = -1;
    ClipZeroCrossings = true;
    ClipStretch = false;
    Pump();
    // Presses stand apart in time unless a test makes a double click.
    UseFakeClock(true);
  }
  void TearDown() override {
    UseFakeClock(false);
    CloseOpenQuickPopup();
    Pump();
    SongPlaylist->Clear();
    ResetAllPlaylistTracks();
    PlaylistClipTemplate = -1;
    ClipZeroCrossings = true;
    ClipStretch = false;
    MainWindowFixture::TearDown();
  }
  static void Pump() { Application->ProcessMessages(); }
  static void Apart() {
    AdvanceFakeClockMs(1000);
    Pump();
  }
  static void ClickAt(TControl* c, int32_t x, int32_t y, int32_t button) {
    Apart();
    const TPoint p = c->ClientToScreen({x, y});
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(button, true);
    Pump();
    headless::MouseButton(button, false);
    Pump();
  }
  static void ClickCell(TPaintBoxSelector* s, int32_t cell, int32_t button) {
    const TRect r = s->CellRect(cell);
    ClickAt(s, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, button);
  }
  static void ClickButton(TQuickBtn* b) { ClickAt(b, b->Width() / 2, b->Height() / 2, 0); }
  // A point of a drag in the lanes, checked to lie where they stand still: held at their edges
  // they scroll on the animation timer, which runs on the real clock, so a drag that reached
  // an edge would end wherever the machine's load let the scroll take it.
  TPoint LanePoint(int32_t x, int32_t y) const {
    EXPECT_EQ(AutoScrollSpeed(x, PlaylistForm->RulerWidth()), 0)
        << "x " << x << " at an edge of the lanes " << PlaylistForm->RulerWidth() << " wide";
    EXPECT_EQ(AutoScrollSpeed(y, PlaylistForm->GridRect.Height()), 0)
        << "y " << y << " at an edge of the lanes " << PlaylistForm->GridRect.Height() << " high";
    return Lanes->ClientToScreen({x, y});
  }
  // A drag in the lanes from tick a to tick b on a track's body (below its title bar).
  void DragOnTrack(int32_t track, double a, double b) {
    const TPLTrackInfo& info = PlaylistTrackTable[track];
    const int32_t y = info.Top - TracksPanelOf(PlaylistForm)->Scroll + info.TitleHeight + (info.Height - info.TitleHeight) / 2;
    Apart();
    TPoint p = LanePoint(PlaylistForm->View.PixelOf(a), y);
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(0, true);
    Pump();
    for (int i = 1; i <= 4; ++i) {
      p = LanePoint(PlaylistForm->View.PixelOf(a + (b - a) * i / 4), y);
      headless::MouseMove(p.X, p.Y);
      Pump();
    }
    headless::MouseButton(0, false);
    Pump();
  }
  static int32_t AddClip(int32_t ref, int32_t track, int32_t pos, int32_t length) {
    TPLEvent e{};
    e.SetId(ref);
    e.Pos = pos;
    e.Key = static_cast<int16_t>(199 - track);
    InitPLEventOffsets(&e);
    e.Length = length;
    return SongPlaylist->AddEvent(&e);
  }
  // A key pressed and let go with Ctrl and Shift as asked, each step handled.
  static void PressKey(uint32_t vk, TShiftState shift) {
    if (shift & ssCtrl) headless::Key(VK_CONTROL, true);
    if (shift & ssShift) headless::Key(VK_SHIFT, true);
    headless::Key(vk, true);
    headless::Key(vk, false);
    if (shift & ssShift) headless::Key(VK_SHIFT, false);
    if (shift & ssCtrl) headless::Key(VK_CONTROL, false);
    Pump();
  }
  // The editor menu opened by the playlist's menu button and its item of that caption clicked.
  static void ChooseMenuItem(const std::string& caption) {
    TEditorMenus& m = *EditorMenus;
    TControl* button = PlaylistForm->MenuBtn;
    test::RunWhileMenuOpen(PlaylistForm->Handle(), [button] { ClickAt(button, button->Width() / 2, button->Height() / 2, 0); },
                           {test::ClickItemStep(m.EEMenu, m.EEMenu->Items(), caption)});
    Pump();
  }
  static TPublicChannel* Channel(const std::string& name, int32_t kind) {
    TPublicChannel* c = AddChannel(-1, 0);
    EXPECT_NE(c, nullptr);
    c->Kind = kind;
    c->SetName(name);
    return c;
  }
  // A zoom at which a bar is 192 pixels wide (or the given width), the song's start at the left.
  // Snapped to beats.
  void Zoom(int32_t barPixels = 192) {
    SetEditorSnap(*PlaylistForm, snapBeat);
    PlaylistForm->ZoomToRect(0, TicksPerBar * PlaylistForm->RulerWidth() / barPixels, false);
    Pump();
  }
  // A lane point's pixel on the screen, as its channels.
  std::array<int32_t, 3> PixelAt(int32_t x, int32_t y) const {
    const TPoint p = Lanes->ClientToScreen({x, y});
    const uint32_t c = headless::ScreenPixel(p.X, p.Y);
    return {int32_t(c & 0xFF), int32_t((c >> 8) & 0xFF), int32_t((c >> 16) & 0xFF)};
  }
  // The lane y of a row of a track counted from its top.
  int32_t TrackY(int32_t track, int32_t row) const {
    return PlaylistTrackTable[track].Top - TracksPanelOf(PlaylistForm)->Scroll + row;
  }
  // A drag in the lanes with keys held, from a tick on one track's body to a tick on another's.
  void DragBetween(double a, int32_t trackA, double b, int32_t trackB, std::vector<uint32_t> keys,
                   int32_t button = 0) {
    auto bodyY = [&](int32_t t) {
      const TPLTrackInfo& info = PlaylistTrackTable[t];
      return TrackY(t, std::max(info.TitleHeight, 0) + (info.Height - std::max(info.TitleHeight, 0)) / 2);
    };
    Apart();
    for (uint32_t k : keys) headless::Key(k, true);
    TPoint p = LanePoint(PlaylistForm->View.PixelOf(a), bodyY(trackA));
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(button, true);
    Pump();
    for (int i = 1; i <= 4; ++i) {
      p = LanePoint(PlaylistForm->View.PixelOf(a + (b - a) * i / 4), bodyY(i < 4 ? trackA : trackB));
      headless::MouseMove(p.X, p.Y);
      Pump();
    }
    headless::MouseButton(button, false);
    Pump();
    for (uint32_t k : keys) headless::Key(k, false);
    Pump();
  }
  TEventPanel_AU* Lanes = nullptr;
  test::TTempDir Dir;
};

TEST_F(ClipLanesTest, TheFocusCellsShowTheOptionsOfTheirKind) {
  TEventEditForm& e = *PlaylistForm;
  ASSERT_TRUE(e.PLClipSelect && e.NoteColSelect && e.ClipZeroCrossingBtn && e.ClipStretchBtn && e.EnvStepBtn);
  EXPECT_EQ(e.PLClipSelect->Value(), 1) << "automation clips have the focus at first";
  EXPECT_EQ(Lanes->FocusKind, kFocusAutomation);
  struct Case {
    int32_t cell, focus;
    bool zeroCrossing, stretch, step, slide, noteColours;
  };
  const Case cases[] = {
      {0, kFocusAudio, true, true, false, false, false},
      {2, kFocusPattern, false, false, false, false, true},
      {1, kFocusAutomation, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    ClickCell(e.PLClipSelect, c.cell, 0);
    EXPECT_EQ(e.PLClipSelect->Value(), c.cell);
    EXPECT_EQ(Lanes->FocusKind, c.focus) << c.cell;
    EXPECT_EQ(e.ClipZeroCrossingBtn->Visible(), c.zeroCrossing) << c.cell;
    EXPECT_EQ(e.ClipStretchBtn->Visible(), c.stretch) << c.cell;
    EXPECT_EQ(e.EnvStepBtn->Visible(), c.step) << c.cell;
    EXPECT_EQ(e.EnvSlideBtn->Visible(), c.slide) << c.cell;
    EXPECT_EQ(e.NoteColSelect->Visible(), c.noteColours) << c.cell;
  }
  EXPECT_EQ(e.ClipZeroCrossingBtn->Caption(), "Z-CROSS");
  EXPECT_EQ(e.ClipStretchBtn->Caption(), "STRETCH");
  // The audio options set the program-wide flags.
  ClickCell(e.PLClipSelect, 0, 0);
  ClickButton(e.ClipZeroCrossingBtn);
  EXPECT_FALSE(ClipZeroCrossings);
  ClickButton(e.ClipStretchBtn);
  EXPECT_TRUE(ClipStretch);
  ClickButton(e.ClipZeroCrossingBtn);
  EXPECT_TRUE(ClipZeroCrossings);
}

TEST_F(ClipLanesTest, ARightClickOnTheFocusOffersOnlyItsKindOfSources) {
  ASSERT_NE(EditorMenus, nullptr);
  Channel("Drum loop", ckAudioClip);
  Channel("Cutoff", ckAutomation);
  TEventEditForm& e = *PlaylistForm;
  struct Case {
    int32_t cell;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {1, {"Automation clip sources", "Cutoff"}},
      {0, {"Audio clip sources", "Drum loop"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    headless::ClearScript();
    headless::Script([&] {
      TMenuItem* m = EditorMenus->EEClipSourceMenu;
      for (int32_t i = 0; i < m->Count(); ++i)
        if (m->Items(i)->Visible()) {
          std::string caption = m->Items(i)->Caption();
          if (!caption.empty() && caption[0] == '-') caption.erase(0, 1);
          caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
          shown.push_back(caption);
        }
    });
    headless::Script([] { CloseOpenQuickPopup(); });
    {
      test::TMenuWatchdog watchdog(PlaylistForm->Handle());
      ClickCell(e.PLClipSelect, c.cell, 1);
    }
    EXPECT_EQ(e.PLClipSelect->Value(), c.cell);
    EXPECT_EQ(shown, c.shown) << c.cell;
    EXPECT_EQ(EditorMenus->ClipSourceKindFilter, -1) << "other openers offer every kind";
  }
}

TEST_F(ClipLanesTest, APressedClipTurnsTheFocusToItsKindAndSlipSlidesItsContent) {
  Zoom();
  PatternTable[3].Name = "Verse";
  PatternNoteChannel(3, false)->AddNoteFields(0, 0x4000, 4 * TicksPerBar, 60, 0, DefaultNoteBytes);
  UpdatePatternLength(3);
  const int32_t length = PatternTable[3].Length;
  ASSERT_GE(length, 4 * TicksPerBar);
  const int32_t ref = static_cast<int32_t>(PatternItemRef(3));
  AddClip(ref, 2, 0, 2 * TicksPerBar);
  SetClipSourceRange(SongPlaylist->Item(0), 3.5 * TicksPerBar, 1.5 * TicksPerBar);
  ASSERT_NE(PlaylistForm->PLClipSelect->Value(), 2);
  PlaylistForm->ToolButton(etSlip)->Click();
  ASSERT_EQ(PlaylistForm->Tool, etSlip);
  // A bar to the right: the content slides right, its source a bar earlier.
  DragOnTrack(2, TicksPerBar * 0.25, TicksPerBar * 1.25);
  EXPECT_EQ(PlaylistForm->PLClipSelect->Value(), 2) << "a pattern clip turns the focus to pattern clips";
  EXPECT_TRUE(PlaylistForm->NoteColSelect->Visible());
  EXPECT_EQ(PlaylistClipTemplate, ref);
  ASSERT_EQ(SongPlaylist->Count, 1);
  double start, end;
  GetClipSourceRange(SongPlaylist->Item(0), start, end);
  EXPECT_EQ(start, TicksPerBar / 2);
  EXPECT_EQ(end, TicksPerBar * 5 / 2);
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, 0) << "the clip itself stays";
  // Another bar: the source start stops at 0.
  DragOnTrack(2, TicksPerBar * 0.25, TicksPerBar * 1.25);
  GetClipSourceRange(SongPlaylist->Item(0), start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 2 * TicksPerBar);
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, 0);
  EXPECT_EQ(SongPlaylist->Item(0)->Length, 2 * TicksPerBar);
}

// The editor menu's space commands on the playlist's time selection (bars 2 to 3) move the
// clips with the markers: "Slice && insert space" cuts a clip across the selection's start and
// moves the piece after it with its part of the source; "Insert space" moves only what starts
// in or after the selection; "Delete space" cuts at both edges and removes what lies between.
// The moved clips end selected; each command is one undo step.
TEST_F(ClipLanesTest, TheSpaceCommandsMoveSliceAndRemoveTheClips) {
  Zoom(96);
  PatternNoteChannel(5, false)->AddNoteFields(0, 0x4000, 2 * TicksPerBar, 60, 0, DefaultNoteBytes);
  UpdatePatternLength(5);
  ASSERT_EQ(PatternTable[5].Length, 2 * TicksPerBar);
  const int32_t ref = static_cast<int32_t>(PatternItemRef(5));
  const int32_t bar = TicksPerBar;
  struct TPiece {
    int32_t Pos, Length, Start, End;  // in bars; the source range of the clip
    bool Selected;
    bool operator==(const TPiece&) const = default;
  };
  struct TCase {
    const char* Item;
    std::vector<TPiece> Clips;
    int32_t Marker;  // where the marker at bar 4 goes
  } const cases[] = {
      {"Slice && insert space", {{0, 1, 0, 1, false}, {1, 1, 0, 1, false}, {3, 1, 1, 2, true}, {5, 1, 0, 1, true}}, 5},
      {"Insert space", {{0, 1, 0, 1, false}, {1, 2, 0, 2, false}, {5, 1, 0, 1, true}}, 5},
      {"Delete space", {{0, 1, 0, 1, false}, {1, 1, 0, 1, false}, {3, 1, 0, 1, true}}, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    SongPlaylist->Clear();
    SongMarkers.clear();
    AddClip(ref, 2, 0, bar);
    SetClipSourceRange(SongPlaylist->Item(0), bar, 0);
    AddClip(ref, 2, bar, 2 * bar);  // across the selection's start
    AddClip(ref, 3, 4 * bar, bar);
    SetClipSourceRange(SongPlaylist->Item(2), bar, 0);
    AddMarker(SongMarkers, 4 * bar, "Chorus", 0);
    PlaylistForm->SortTimeMarkers();
    PlaylistForm->SetTimeSelection(2 * bar, 3 * bar, false);
    const int32_t undo = UndoCount();
    ChooseMenuItem(c.Item);
    EXPECT_EQ(UndoCount(), undo + 1);
    std::vector<TPiece> clips;
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* e = SongPlaylist->Item(i);
      double start = -1, end = -1;
      GetClipSourceRange(e, start, end);
      clips.push_back({e->Pos / bar, e->Length / bar, int32_t(start) / bar, int32_t(end) / bar, IsEventSelected(e)});
      EXPECT_EQ(e->Pos % bar + e->Length % bar, 0) << i;
    }
    EXPECT_EQ(clips, c.Clips);
    ASSERT_EQ(SongMarkers.size(), 1u);
    EXPECT_EQ(SongMarkers[0].Pos, c.Marker * bar);
  }
  SongMarkers.clear();
}

// A drag on empty space with the paint tools (or Shift with the draw tool) lays clips of the
// template one after the other on the pressed track, each at the beat nearest the tick the
// pointer passed, added selected under one undo step; the poly paint tool lays clips a beat
// long; Shift with the paint tool draws one clip that the drag moves.
TEST_F(ClipLanesTest, PaintingLaysClipsOneAfterTheOtherAlongTheDrag) {
  Zoom(96);
  const int32_t bar = TicksPerBar, beat = TicksPerBeat;
  struct TCase {
    int32_t Tool;
    bool Shift;
    std::vector<int32_t> Positions;
    int32_t Length;
    bool Selected;
  };
  std::vector<int32_t> beats;
  for (int32_t p = 0; p <= 9 * beat; p += beat) beats.push_back(p);
  const TCase cases[] = {
      {etPaint, false, {0, bar, 2 * bar}, bar, true},
      {etDraw, true, {0, bar, 2 * bar}, bar, true},
      {etPolyPaint, false, beats, beat, true},
      {etPaint, true, {9 * beat}, bar, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Tool) + (c.Shift ? " with Shift" : ""));
    SongPlaylist->Clear();
    PlaylistForm->ToolButton(c.Tool)->Click();
    const int32_t undo = UndoCount();
    if (c.Shift) headless::Key(VK_SHIFT, true);
    DragOnTrack(3, 0.1 * bar, 2.4 * bar);
    if (c.Shift) headless::Key(VK_SHIFT, false);
    Pump();
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* e = SongPlaylist->Item(i);
      positions.push_back(e->Pos);
      EXPECT_EQ(e->Key, 199 - 3);
      EXPECT_EQ(e->Length, c.Length);
      EXPECT_EQ(IsEventSelected(e), c.Selected);
    }
    EXPECT_EQ(positions, c.Positions);
    if (c.Selected) EXPECT_EQ(UndoCount(), undo + 1) << "one undo step";
  }
  // Leftwards from the last bar's end: the clips end before those already there.
  SongPlaylist->Clear();
  AddClip(static_cast<int32_t>(PatternItemRef(CurrentPattern)), 3, 0, bar);
  PlaylistForm->ToolButton(etPaint)->Click();
  DragOnTrack(3, 3.1 * bar, 0.6 * bar);
  std::vector<int32_t> positions;
  for (int32_t i = 0; i < SongPlaylist->Count; ++i) positions.push_back(SongPlaylist->Item(i)->Pos);
  EXPECT_EQ(positions, (std::vector<int32_t>{0, bar, 2 * bar, 3 * bar}));
}

TEST_F(ClipLanesTest, EdgeDragsMoveTheSourceWithTheEdge) {
  // Bars narrow enough for every drag to stay clear of the lanes' edges.
  Zoom(96);
  PatternNoteChannel(4, false)->AddNoteFields(0, 0x4000, 4 * TicksPerBar, 60, 0, DefaultNoteBytes);
  UpdatePatternLength(4);
  const int32_t ref = static_cast<int32_t>(PatternItemRef(4));
  struct Case {
    int32_t tool;
    bool left;
    int32_t bars;                             // how far the edge is dragged
    int32_t pos, length, start, end;          // the clip and its source after, in bars
  };
  const Case cases[] = {
      // The right edge a bar right: a bar more of the source.
      {etPaint, false, 1, 2, 2, 1, 3},
      // With the slip tool the content slides with the right edge: the source starts a bar earlier.
      {etSlip, false, 1, 2, 2, 0, 2},
      // With the slip tool the left edge takes the content along: the source ends a bar later.
      {etSlip, true, -1, 1, 2, 1, 3},
  };
  for (const Case& c : cases) {
    SongPlaylist->Clear();
    AddClip(ref, 3, 2 * TicksPerBar, TicksPerBar);
    SetClipSourceRange(SongPlaylist->Item(0), 2 * TicksPerBar, TicksPerBar);
    PlaylistForm->ToolButton(c.tool)->Click();
    // Pressed on the clip's first pixel or its last.
    const double edge = c.left ? 2 * TicksPerBar : 3 * TicksPerBar - PlaylistForm->View.TicksPerPixel;
    DragOnTrack(3, edge, edge + c.bars * TicksPerBar);
    ASSERT_EQ(SongPlaylist->Count, 1);
    const TPLEvent* clip = SongPlaylist->Item(0);
    double start, end;
    GetClipSourceRange(clip, start, end);
    const std::string what = std::to_string(c.tool) + (c.left ? " left" : " right");
    EXPECT_EQ(clip->Pos, c.pos * TicksPerBar) << what;
    EXPECT_EQ(clip->Length, c.length * TicksPerBar) << what;
    EXPECT_EQ(start, c.start * TicksPerBar) << what;
    EXPECT_EQ(end, c.end * TicksPerBar) << what;
  }
}

TEST_F(ClipLanesTest, ADoubleClickOnAPatternClipSetsThePatternsLength) {
  Zoom();
  PatternNoteChannel(5, false)->AddNoteFields(0, 0x4000, TicksPerBeat, 60, 0, DefaultNoteBytes);
  UpdatePatternLength(5);
  const int32_t ref = static_cast<int32_t>(PatternItemRef(5));
  AddClip(ref, 2, TicksPerBar, PatternTable[5].Length);
  AddClip(ref, 4, 4 * TicksPerBar, PatternTable[5].Length);
  PlaylistForm->ToolButton(etDraw)->Click();
  const TPLTrackInfo& info = PlaylistTrackTable[2];
  const int32_t y = info.Top - TracksPanelOf(PlaylistForm)->Scroll + info.TitleHeight + 4;
  const int32_t x = PlaylistForm->View.PixelOf(TicksPerBar + 2.5 * TicksPerBeat);
  Apart();
  const TPoint p = Lanes->ClientToScreen({x, y});
  headless::Click(p.X, p.Y);
  headless::Click(p.X, p.Y);
  Pump();
  const int32_t expected = PlaylistForm->SnapTick(PlaylistForm->View.TickAt(x), 0) - TicksPerBar;
  ASSERT_GT(expected, 0);
  EXPECT_EQ(GetVisualLengthMarker(PatternTable[5].Markers), expected);
  EXPECT_EQ(PatternTable[5].Length, expected);
  EXPECT_EQ(SongPlaylist->Count, 2) << "no clip was drawn";
  for (int32_t i = 0; i < SongPlaylist->Count; ++i) EXPECT_EQ(SongPlaylist->Item(i)->Length, expected);
  ClearMarkers(PatternTable[5].Markers);
}

TEST_F(ClipLanesTest, PatternClipNotesTakeTheChosenColours) {
  Zoom();
  TPublicChannel* bass = Channel("Bass", ckSampler);
  bass->SetColor(0x20C040);
  SetPatternColour(6, 0x4080E0);
  TNoteRecChannel* notes = PatternNoteChannel(6, false);
  const int32_t index = notes->AddNoteFields(0, (bass->Index << 16) + 0x4000, 2 * TicksPerBar, 60, 0, DefaultNoteBytes);
  notes->Note(index)->FlagsByte = uint8_t((notes->Note(index)->FlagsByte & 0xF0) | 3);
  UpdatePatternLength(6);
  const int32_t ref = static_cast<int32_t>(PatternItemRef(6));
  AddClip(ref, 2, 0, 2 * TicksPerBar);
  ClickCell(PlaylistForm->PLClipSelect, 2, 0);
  ASSERT_TRUE(PlaylistForm->NoteColSelect->Visible());
  const TPLTrackInfo& info = PlaylistTrackTable[2];
  ASSERT_GT(info.Height - info.TitleHeight, 13);
  // The only key fills the body: its middle reads the note's colour.
  const TPoint p = Lanes->ClientToScreen({PlaylistForm->View.PixelOf(TicksPerBar),
                                          info.Top - TracksPanelOf(PlaylistForm)->Scroll + info.TitleHeight +
                                              (info.Height - info.TitleHeight) / 2});
  const struct {
    int32_t cell;
    uint32_t colour;
  } cases[] = {{1, bass->Color}, {2, static_cast<uint32_t>(PatternTable[6].Colour)}, {0, NoteGroupColour(3)}};
  for (const auto& c : cases) {
    ClickCell(PlaylistForm->NoteColSelect, c.cell, 0);
    EXPECT_EQ(Lanes->NoteColorMode, c.cell);
    EXPECT_EQ(ClipNoteColorMode, c.cell);
    Lanes->Repaint();
    Pump();
    EXPECT_EQ(headless::ScreenPixel(p.X, p.Y) & 0xFFFFFFu, SwapRBOpaque(c.colour) & 0xFFFFFFu) << c.cell;
  }
}

TEST_F(ClipLanesTest, ATempoChangeGivesAudioClipsTheirNewLengths) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string wav = Dir.File("loop.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "2", "sine", "220"}));
  TPublicChannel* c = AddChannel(-1, 0);
  c->SetKind(ckAudioClip, false);
  ASSERT_EQ(LoadWAVFile(*c->Sample, wav), kWAVOk);
  c->Sample->FileName = wav;
  c->SampleChanged();
  c->RecalcAll();
  const double tempo = SongTempo;
  TPLEvent e{};
  e.SetId(c->HolderID() + 0x5000);
  e.Key = 197;
  InitPLEventOffsets(&e);
  e.Length = GetClipLength(&e);
  SongPlaylist->AddEvent(&e);
  const int32_t before = SongPlaylist->Item(0)->Length;
  // Its body shows the waveform: a sine fills the middle row in the clip's colour lightened.
  Zoom();
  Lanes->Repaint();
  Pump();
  const TPLTrackInfo& info = PlaylistTrackTable[2];
  const int32_t scroll = TracksPanelOf(PlaylistForm)->Scroll;
  const int32_t middle = info.Top - scroll + info.TitleHeight + (info.Height - info.TitleHeight - 1) / 2;
  const TPoint p = Lanes->ClientToScreen({PlaylistForm->View.PixelOf(before / 2), middle});
  EXPECT_EQ(headless::ScreenPixel(p.X, p.Y) & 0xFFFFFFu,
            SwapRBOpaque(ColorAdd(Lanes->GetItemColor(*SongPlaylist->Item(0)), 112)) & 0xFFFFFFu);
  SetTempo(tempo * 2, true);
  MainForm->DoDeferredUpdate(TRefresh::TempoLengths);
  // Two seconds are twice the ticks at twice the tempo.
  EXPECT_NEAR(SongPlaylist->Item(0)->Length, 2 * before, 2);
  EXPECT_EQ(SongPlaylist->Item(0)->Length, GetClipLength(SongPlaylist->Item(0)));
  SetTempo(tempo, true);
}

TEST_F(ClipLanesTest, ClipsOfOneSampleShowItsWaveformAfterEveryEdit) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string wav = Dir.File("sine.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "2", "sine", "220"}));
  TPublicChannel* c = AddChannel(-1, 0);
  c->SetKind(ckAudioClip, false);
  ASSERT_EQ(LoadWAVFile(*c->Sample, wav), kWAVOk);
  c->SampleChanged();
  c->RecalcAll();
  TPLEvent e{};
  e.SetId(c->HolderID() + 0x5000);
  InitPLEventOffsets(&e);
  const int32_t length = GetClipLength(&e);
  // The same sample, whole, on tracks 2 to 4 at the song's start and on track 1 half a bar on
  // (all within the screen below the tool bars).
  const struct {
    int32_t track, pos;
  } clips[] = {{2, 0}, {3, 0}, {4, 0}, {1, TicksPerBar / 2}};
  for (const auto& k : clips) AddClip(c->HolderID() + 0x5000, k.track, k.pos, length);
  Zoom();
  const int32_t scroll = TracksPanelOf(PlaylistForm)->Scroll;
  const uint32_t wave = SwapRBOpaque(ColorAdd(Lanes->GetItemColor(*SongPlaylist->Item(0)), 112)) & 0xFFFFFFu;
  // A row halfway between a body's middle and its top: inside a full-scale sine's peaks,
  // outside a silent one's.
  auto waveShown = [&](const auto& k) {
    const TPLTrackInfo& info = PlaylistTrackTable[k.track];
    const int32_t top = info.Top - scroll + info.TitleHeight, bottom = info.Top - scroll + info.Height - 1;
    const int32_t y = (top + (top + bottom) / 2) / 2;
    const TPoint p = Lanes->ClientToScreen({PlaylistForm->View.PixelOf(k.pos + length / 2), y});
    return (headless::ScreenPixel(p.X, p.Y) & 0xFFFFFFu) == wave;
  };
  for (int pass = 0; pass < 2; ++pass) {
    Lanes->Repaint();
    Pump();
    for (const auto& k : clips) EXPECT_TRUE(waveShown(k)) << "track " << k.track << " at " << k.pos << ", pass " << pass;
  }
  // The sample editor's silence over the whole sample: every clip shows it at the next paint.
  c->Sample->Silence(0, c->Sample->Length - 1);
  c->SampleChanged();
  Lanes->Repaint();
  Pump();
  for (const auto& k : clips) EXPECT_FALSE(waveShown(k)) << "track " << k.track << " at " << k.pos;
  // A file loaded again into the channel shows its frames.
  ASSERT_EQ(LoadWAVFile(*c->Sample, wav), kWAVOk);
  c->SampleChanged();
  Lanes->Repaint();
  Pump();
  for (const auto& k : clips) EXPECT_TRUE(waveShown(k)) << "track " << k.track << " at " << k.pos << ", reloaded";
}

TEST(ClipColours, NamesGiveTheirHueWithoutTheLastCharacter) {
  // "ab" + any last character: (97 + 98) * 7 mod 360 = 285 degrees.
  const struct {
    std::string name;
    int32_t hue;
  } cases[] = {{"abc", 285}, {"abz", 285}, {"a", 0}, {"", 0}, {"Kick 01", (75 + 105 + 99 + 107 + 32 + 48) * 7 % 360}};
  for (const auto& c : cases) {
    EXPECT_EQ(ColorFromName(c.name, 0.175f), HSLToColor(c.hue / 360.0f, 0.75f, 0.175f)) << c.name;
    float h, l, s;
    ColorToHSL(ColorFromName(c.name, 0.5f), h, l, s);
    EXPECT_NEAR(l, 0.75f, 0.01f) << c.name;
    if (c.hue) EXPECT_NEAR(h * 360, c.hue, 2) << c.name;
  }
}

// The playback scrub from the tool and from a right press with Alt: over a clip only that clip
// sounds (the song plays from the pointer), off the clips the song stops again; the release
// gives back the play state, mode, position, loop, wait-for-input and the clips' mute flags.
TEST_F(ClipLanesTest, TheScrubPlaysTheClipUnderThePointerAndLeavesTheTransportAsItWas) {
  Zoom();
  for (int32_t p : {3, 4}) {
    PatternNoteChannel(p, false)->AddNoteFields(0, 0x4000, TicksPerBar, 60, 0, DefaultNoteBytes);
    UpdatePatternLength(p);
  }
  AddClip(static_cast<int32_t>(PatternItemRef(3)), 2, 0, TicksPerBar);
  AddClip(static_cast<int32_t>(PatternItemRef(4)), 3, 2 * TicksPerBar, TicksPerBar);
  SongPlaylist->Item(1)->FlagsByte |= kNoteMuted;
  auto at = [&](int32_t track, double tick) {
    const TPLTrackInfo& info = PlaylistTrackTable[track];
    const int32_t y = info.Top - TracksPanelOf(PlaylistForm)->Scroll + info.TitleHeight + (info.Height - info.TitleHeight) / 2;
    return Lanes->ClientToScreen({PlaylistForm->View.PixelOf(tick), y});
  };
  auto muted = [](int32_t i) { return IsEventMuted(SongPlaylist->Item(i)); };
  struct Case {
    const char* how;
    bool tool;  // the playback tool, else a right press with Alt
    int32_t mode, position, loop;
    bool startOnInput, playing;
  };
  const Case cases[] = {
      {"tool, pattern mode", true, 0, 200, 3 * TicksPerBar, true, false},
      {"tool, song mode playing", true, 1, 96, 0, false, true},
      {"Alt+right, song mode", false, 1, 3 * TicksPerBar / 2, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    PlaylistForm->ToolButton(c.tool ? etPlayback : etDraw)->Click();
    SetPlayMode(c.mode, 0);
    if (MainForm->PatBtn) MainForm->PatBtn->SetDownAndClick(c.mode == 0, false);
    SetSongPosition(0, c.position);
    SongLoopPosition = c.loop;
    StartOnInput = c.startOnInput;
    ASSERT_EQ(SongMode, c.mode);
    ASSERT_EQ(GetSongPos(), c.position);
    if (c.playing) SetTransportState(1, 1);
    ASSERT_EQ(PlayState != 0, c.playing);
    const int32_t before = GetSongPos();
    const int32_t button = c.tool ? 0 : 1;
    Apart();
    TPoint p = at(2, TicksPerBar / 2);
    headless::MouseMove(p.X, p.Y);
    Pump();
    if (!c.tool) headless::Key(VK_MENU, true);
    headless::MouseButton(button, true);
    Pump();
    EXPECT_EQ(SongMode, 1) << "the scrub plays the song";
    EXPECT_EQ(PlayState, 1) << "the pressed clip plays";
    EXPECT_EQ(SongLoopPosition, 0);
    EXPECT_FALSE(StartOnInput);
    EXPECT_FALSE(muted(0)) << "the clip under the pointer sounds";
    EXPECT_TRUE(muted(1));
    EXPECT_NEAR(GetSongPosF(), TicksPerBar / 2, TicksPerBar / 8) << "from the pointer's tick";
    p = at(3, 2.5 * TicksPerBar);
    headless::MouseMove(p.X, p.Y);
    Pump();
    EXPECT_TRUE(muted(0)) << "the clip left behind is muted again";
    EXPECT_FALSE(muted(1)) << "a clip muted before sounds under the pointer";
    EXPECT_NEAR(GetSongPosF(), 2.5 * TicksPerBar, TicksPerBar / 8);
    p = at(5, 2.5 * TicksPerBar);
    headless::MouseMove(p.X, p.Y);
    Pump();
    EXPECT_EQ(PlayState, 0) << "off the clips the scrub's playback stops";
    EXPECT_TRUE(muted(0));
    EXPECT_TRUE(muted(1));
    headless::MouseButton(button, false);
    Pump();
    if (!c.tool) headless::Key(VK_MENU, false);
    Pump();
    EXPECT_EQ(PlayState != 0, c.playing);
    EXPECT_EQ(SongMode, c.mode);
    EXPECT_EQ(GetSongPos(), before);
    EXPECT_EQ(SongLoopPosition, c.loop);
    EXPECT_EQ(StartOnInput, c.startOnInput);
    EXPECT_FALSE(muted(0));
    EXPECT_TRUE(muted(1)) << "the clip's own mute flag comes back";
    if (c.playing) SetTransportState(0, 1);
    EXPECT_EQ(SongPlaylist->Count, 2) << "neither press placed nor deleted a clip";
  }
  StartOnInput = false;
  SongLoopPosition = 0;
  PlaylistForm->ToolButton(etDraw)->Click();
}

// A scrub that ends without a release (another window takes the mouse, the playlist closes)
// still gives back every clip's own mute flag and the transport; the flags go back to the
// clips they belong to even when the list changed meanwhile.
TEST_F(ClipLanesTest, AScrubEndedWithoutAReleaseStillGivesEverythingBack) {
  Zoom();
  for (int32_t p : {3, 4}) {
    PatternNoteChannel(p, false)->AddNoteFields(0, 0x4000, TicksPerBar, 60, 0, DefaultNoteBytes);
    UpdatePatternLength(p);
  }
  auto at = [&](int32_t track, double tick) {
    const TPLTrackInfo& info = PlaylistTrackTable[track];
    const int32_t y = info.Top - TracksPanelOf(PlaylistForm)->Scroll + info.TitleHeight + (info.Height - info.TitleHeight) / 2;
    return Lanes->ClientToScreen({PlaylistForm->View.PixelOf(tick), y});
  };
  auto mutedOn = [](int32_t track) {
    for (int32_t i = 0; i < SongPlaylist->Count; ++i)
      if (SongPlaylist->Item(i)->Key == 199 - track) return IsEventMuted(SongPlaylist->Item(i));
    ADD_FAILURE() << "no clip on track " << track;
    return false;
  };
  enum { kCaptureLost, kClosed, kListChanged };
  for (int how : {kCaptureLost, kClosed, kListChanged}) {
    SCOPED_TRACE(how);
    SongPlaylist->Clear();
    AddClip(static_cast<int32_t>(PatternItemRef(3)), 2, 0, TicksPerBar);
    AddClip(static_cast<int32_t>(PatternItemRef(4)), 3, 0, TicksPerBar);
    AddClip(static_cast<int32_t>(PatternItemRef(4)), 4, 0, TicksPerBar);
    ASSERT_EQ(SongPlaylist->Item(1)->Key, 199 - 3);
    SongPlaylist->Item(1)->FlagsByte |= kNoteMuted;
    if (!PlaylistForm->Visible()) PlaylistForm->ShowAndActivate();
    Pump();
    PlaylistForm->ToolButton(etPlayback)->Click();
    SetPlayMode(0, 0);
    if (MainForm->PatBtn) MainForm->PatBtn->SetDownAndClick(true, false);
    SetSongPosition(0, 200);
    ASSERT_EQ(PlayState, 0);
    Apart();
    const TPoint p = at(4, TicksPerBar / 2);
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(0, true);
    Pump();
    ASSERT_TRUE(Lanes->Scrub.Active);
    ASSERT_EQ(PlayState, 1);
    ASSERT_EQ(SongMode, 1);
    ASSERT_TRUE(mutedOn(2));
    ASSERT_FALSE(mutedOn(4));
    if (how == kCaptureLost) {
      SetCapture(MainForm->Handle());
      Pump();
    } else if (how == kClosed) {
      PlaylistForm->Close();
      Pump();
    } else {
      // The first clip (track 4's) goes: the others move up a place before the release.
      ASSERT_EQ(SongPlaylist->Item(0)->Key, 199 - 4);
      {
        TSongLockScope lock;
        SongPlaylist->DeleteAt(0, 1);
      }
      headless::MouseButton(0, false);
      Pump();
    }
    EXPECT_FALSE(Lanes->Scrub.Active);
    EXPECT_EQ(PlayState, 0);
    EXPECT_EQ(SongMode, 0);
    EXPECT_EQ(GetSongPos(), 200);
    EXPECT_FALSE(mutedOn(2));
    EXPECT_TRUE(mutedOn(3)) << "the clip's own mute flag comes back";
    if (how != kListChanged) EXPECT_FALSE(mutedOn(4));
    if (how != kListChanged) {
      headless::MouseButton(0, false);
      Pump();
    }
    if (how == kCaptureLost) ReleaseCapture();
  }
  if (!PlaylistForm->Visible()) PlaylistForm->ShowAndActivate();
  Pump();
  PlaylistForm->ToolButton(etDraw)->Click();
}

// Ctrl+S while a scrub holds the mouse writes the song as it is outside the scrub: every
// clip's own mute flag (a muted one stays muted, the others sound), the pattern mode and the
// performance mode of the press; the scrub goes on and gives everything back at the release.
TEST_F(ClipLanesTest, ASaveDuringAScrubWritesTheClipsOwnMutesAndModes) {
  Zoom();
  for (int32_t p : {3, 4}) {
    PatternNoteChannel(p, false)->AddNoteFields(0, 0x4000, TicksPerBar, 60, 0, DefaultNoteBytes);
    UpdatePatternLength(p);
  }
  AddClip(static_cast<int32_t>(PatternItemRef(3)), 2, 0, TicksPerBar);
  AddClip(static_cast<int32_t>(PatternItemRef(4)), 3, 0, TicksPerBar);
  AddClip(static_cast<int32_t>(PatternItemRef(4)), 4, 0, TicksPerBar);
  ASSERT_EQ(SongPlaylist->Count, 3);
  SongPlaylist->Item(1)->FlagsByte |= kNoteMuted;
  const std::string file = Dir.File("scrubbed.kwp");
  MainForm->SetProjectFileName(file, file);
  PlaylistForm->ToolButton(etPlayback)->Click();
  SetPlayMode(0, 0);
  if (MainForm->PatBtn) MainForm->PatBtn->SetDownAndClick(true, false);
  struct Case {
    const char* how;
    bool performance;
  };
  for (const Case c : {Case{"pattern mode", false}, Case{"pattern mode, performance mode", true}}) {
    SCOPED_TRACE(c.how);
    PerformanceMode = c.performance;
    std::vector<uint8_t> own(3);
    for (int32_t i = 0; i < 3; ++i) own[size_t(i)] = SongPlaylist->Item(i)->FlagsByte & kNoteMuted;
    Apart();
    const TPLTrackInfo& info = PlaylistTrackTable[4];
    const int32_t y = info.Top - TracksPanelOf(PlaylistForm)->Scroll + info.TitleHeight + (info.Height - info.TitleHeight) / 2;
    const TPoint p = Lanes->ClientToScreen({PlaylistForm->View.PixelOf(TicksPerBar / 2), y});
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(0, true);
    Pump();
    ASSERT_TRUE(Lanes->Scrub.Active);
    ASSERT_EQ(SongMode, 1);
    ASSERT_FALSE(PerformanceMode);
    // The scrub mutes every clip but the one under the pointer (track 4's).
    std::vector<uint8_t> during(3);
    for (int32_t i = 0; i < 3; ++i) during[size_t(i)] = SongPlaylist->Item(i)->FlagsByte & kNoteMuted;
    ASSERT_NE(during, own);
    headless::Key(VK_CONTROL, true);
    headless::Key('S', true);
    headless::Key('S', false);
    headless::Key(VK_CONTROL, false);
    Pump();
    ASSERT_TRUE(Lanes->Scrub.Active) << "the save leaves the scrub running";
    EXPECT_EQ(SongMode, 1);
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty()) << "Ctrl+S wrote the project";
    std::vector<uint8_t> saved;
    int32_t songMode = -1, performance = -1;
    for (const auto& e : test::KwPEvents(data)) {
      if (e.ID == evPlaylist) saved = e.Payload;
      if (e.ID == evSongMode) songMode = static_cast<int32_t>(e.Value);
      if (e.ID == evPerformanceMode) performance = static_cast<int32_t>(e.Value);
    }
    ASSERT_EQ(saved.size(), 3 * sizeof(TPLEvent));
    for (size_t i = 0; i < 3; ++i) {
      TPLEvent item;
      std::memcpy(&item, saved.data() + i * sizeof(TPLEvent), sizeof(TPLEvent));
      EXPECT_EQ(item.FlagsByte & kNoteMuted, own[i]) << "clip " << i;
      EXPECT_EQ(item.Key, SongPlaylist->Item(int(i))->Key);
    }
    EXPECT_EQ(songMode, 0);
    EXPECT_EQ(performance, c.performance ? 1 : 0);
    headless::MouseButton(0, false);
    Pump();
    EXPECT_FALSE(Lanes->Scrub.Active);
    EXPECT_EQ(SongMode, 0);
    EXPECT_EQ(PerformanceMode, c.performance);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(SongPlaylist->Item(i)->FlagsByte & kNoteMuted, own[size_t(i)]);
  }
  PerformanceMode = false;
  PlaylistForm->ToolButton(etDraw)->Click();
}

// A MIDI controller outlines the slots and tracks its pads show: from the start of its first
// slot to that of its last (the song's start past the last slot), tracks Top .. Bottom - 1;
// a Left below 0 or a press in the lanes takes the outline away.
TEST_F(ClipLanesTest, AControllersViewIsOutlinedOnTheLanesUntilItsCancelOrAPress) {
  Zoom();
  SongMarkers.clear();
  AddMarker(SongMarkers, 4 * TicksPerBar, "Start", kMarkerStart);
  SongStartOffset = 4 * TicksPerBar;
  ASSERT_EQ(LiveBlockCount(), 4);
  ASSERT_TRUE(ModelHooks().PlaylistVisible());
  struct Case {
    TRect rect;
    int32_t from, to, first, last;
  };
  const Case cases[] = {
      {{1, 2, 3, 6}, TicksPerBar, 3 * TicksPerBar, 2, 5},
      {{0, 1, 4, 9}, 0, 4 * TicksPerBar, 1, 8},  // no fifth slot: the song's start
  };
  for (const Case& c : cases) {
    ModelHooks().OutlinePlaylist(c.rect);
    const TEventPanel_AU::TControllerRange& r = Lanes->ControllerRange;
    ASSERT_TRUE(r.Shown);
    EXPECT_EQ(r.From, c.from);
    EXPECT_EQ(r.To, c.to);
    EXPECT_EQ(r.FirstTrack, c.first);
    EXPECT_EQ(r.LastTrack, c.last);
    // The frame's left edge lies at the first slot's start, in the first track's row.
    TDIB dib(Lanes->Width(), Lanes->Height(), 32);
    PaintControlInto(Lanes, dib, 0, 0);
    const TPLTrackInfo& info = PlaylistTrackTable[c.first];
    const int32_t y = info.Top - TracksPanelOf(PlaylistForm)->Scroll + info.Height / 2;
    EXPECT_EQ(dib.GetPixel(PlaylistForm->View.PixelOf(c.from), y) & 0xFFFFFF, 0xE8F0FFu);
  }
  ModelHooks().OutlinePlaylist({-1, -1, -1, -1});
  EXPECT_FALSE(Lanes->ControllerRange.Shown);
  ModelHooks().OutlinePlaylist(cases[0].rect);
  ASSERT_TRUE(Lanes->ControllerRange.Shown);
  PlaylistForm->ToolButton(etDraw)->Click();
  ClickAt(Lanes, PlaylistForm->View.PixelOf(TicksPerBar * 2), PlaylistTrackTable[3].Top + 4, 0);
  EXPECT_FALSE(Lanes->ControllerRange.Shown) << "a press ends the outline";
  SongMarkers.clear();
  SongStartOffset = 0;
}

// The zoom tool, or Ctrl with the right button, drags a rectangle the view zooms to at the
// release; the zoom tool's right click zooms out. Nothing is selected, placed or moved.
TEST_F(ClipLanesTest, AZoomRectangleZoomsTheViewToItsTime) {
  const int32_t ref = static_cast<int32_t>(PatternItemRef(5));
  AddClip(ref, 2, 2 * TicksPerBar, TicksPerBar);
  struct Case {
    const char* what;
    int32_t tool;
    std::vector<uint32_t> keys;
    int32_t button;
    double fromBar, toBar;
  };
  const Case cases[] = {
      {"the zoom tool", etZoom, {}, 0, 1, 3},
      {"the zoom tool from right to left", etZoom, {}, 0, 4, 2},
      {"Ctrl with the right button", etDraw, {VK_CONTROL}, 1, 1.5, 5},
      // Short of the lanes' right edge: held there the rectangle would follow the edge scroll.
      {"Ctrl+Shift with the right button", etSelect, {VK_CONTROL, VK_SHIFT}, 1, 2, 4.5},
  };
  for (const Case& c : cases) {
    Zoom(80);
    const double tolerance = 1.5 * PlaylistForm->View.TicksPerPixel;
    PlaylistForm->Tool = c.tool;
    DragBetween(c.fromBar * TicksPerBar, 2, c.toBar * TicksPerBar, 3, c.keys, c.button);
    const double first = std::min(c.fromBar, c.toBar) * TicksPerBar, last = std::max(c.fromBar, c.toBar) * TicksPerBar;
    EXPECT_NEAR(PlaylistForm->TimeScroller->Position(), first, tolerance) << c.what;
    EXPECT_NEAR(PlaylistForm->TimeScroller->Position() + PlaylistForm->TimeScroller->SelLength(), last, tolerance)
        << c.what;
    EXPECT_FALSE(Lanes->RectangleShown()) << c.what;
    ASSERT_EQ(SongPlaylist->Count, 1) << c.what;
    EXPECT_EQ(SongPlaylist->Item(0)->FlagsByte & 0xC0, 0) << c.what << ": nothing selected or marked";
    EXPECT_EQ(SongPlaylist->Item(0)->Pos, 2 * TicksPerBar) << c.what;
  }
  // The zoom tool's right click shows the whole song again, up to a clip far out.
  AddClip(ref, 5, 30 * TicksPerBar, TicksPerBar);
  PlaylistForm->ContentChanged();
  Pump();
  PlaylistForm->Tool = etZoom;
  ClickAt(Lanes, PlaylistForm->View.PixelOf(3 * TicksPerBar), TrackY(3, 4), 1);
  EXPECT_EQ(PlaylistForm->TimeScroller->Position(), 0);
  EXPECT_GE(PlaylistForm->TimeScroller->SelLength(), 31 * TicksPerBar);
  EXPECT_EQ(SongPlaylist->Count, 2);
}

// A rectangle or a clip held past an edge of the lanes scrolls the view that way until the
// release: sideways the time, up and down the tracks. A rectangle takes in what each scroll
// step brings with no mouse move: a clip beyond the right edge at the press is selected; a
// dragged clip moves on with each step.
TEST_F(ClipLanesTest, ARectangleOrAClipHeldPastAnEdgeScrollsTheView) {
  Zoom(80);
  AddClip(static_cast<int32_t>(PatternItemRef(5)), 2, TicksPerBar, TicksPerBar);
  TracksPanelOf(PlaylistForm)->ScrollTracksTo(0);
  Pump();
  const int32_t y = TrackY(2, PlaylistTrackTable[2].Height - 4);
  const int32_t beyond = static_cast<int32_t>(PlaylistForm->View.TickAt(Lanes->Width() + 52));
  AddClip(static_cast<int32_t>(PatternItemRef(5)), 2, beyond, TicksPerBar);
  const auto beyondFlags = [beyond] {
    for (int i = 0; i < SongPlaylist->Count; ++i)
      if (SongPlaylist->Item(i)->Pos == beyond) return SongPlaylist->Item(i)->FlagsByte;
    return uint8_t(0);
  };
  struct Case {
    const char* what;
    int32_t tool;
    int32_t x, y;  // where the pointer is held, in the lanes
    bool right, down;
  };
  const Case cases[] = {
      {"a rectangle past the right edge", etSelect, Lanes->Width() + 12, y, true, false},
      {"a rectangle past the bottom", etSelect, Lanes->Width() / 2, Lanes->Height() + 12, false, true},
      {"a clip past the right edge", etDraw, Lanes->Width() + 12, y, true, false},
  };
  for (const Case& c : cases) {
    PlaylistForm->ZoomToRect(0, TicksPerBar * PlaylistForm->RulerWidth() / 80, false);
    TracksPanelOf(PlaylistForm)->ScrollTracksTo(0);
    Pump();
    PlaylistForm->Tool = c.tool;
    Apart();
    TPoint p = Lanes->ClientToScreen({PlaylistForm->View.PixelOf(1.5 * TicksPerBar), y});
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(0, true);
    Pump();
    p = Lanes->ClientToScreen({c.x, c.y});
    headless::MouseMove(p.X, p.Y);
    Pump();
    const double before = PlaylistForm->TimeScroller->Position();
    PlaylistForm->AutoScrollStep(160);
    Pump();
    EXPECT_EQ(PlaylistForm->TimeScroller->Position() > before, c.right) << c.what;
    EXPECT_EQ(TracksPanelOf(PlaylistForm)->Scroll > 0, c.down) << c.what;
    const bool follows = c.tool == etSelect && c.right;
    if (follows) {
      // The animation timer may have stepped too; a few steps more always move the reach.
      const std::string hint = MainForm->HintText();
      for (int i = 0; i < 200 && (i < 3 || !(beyondFlags() & kNoteMark)); ++i) {
        PlaylistForm->AutoScrollStep(160);
        Pump();
      }
      EXPECT_NE(beyondFlags() & kNoteMark, 0) << c.what << ": the scroll brought it in";
      EXPECT_NE(MainForm->HintText(), hint) << c.what << ": the reach shown follows";
    }
    if (c.tool == etDraw) {
      // The dragged clip goes on with the view (the other clip stays where it is).
      const auto total = [] {
        int64_t sum = 0;
        for (int i = 0; i < SongPlaylist->Count; ++i) sum += SongPlaylist->Item(i)->Pos;
        return sum;
      };
      const int64_t held = total();
      for (int i = 0; i < 3; ++i) {
        PlaylistForm->AutoScrollStep(160);
        Pump();
      }
      EXPECT_GT(total(), held) << c.what << ": the clip follows the scroll";
      EXPECT_EQ(SongPlaylist->Count, 2) << c.what;
    }
    headless::MouseButton(0, false);
    Pump();
    EXPECT_EQ(PlaylistForm->AutoScrollSpeedX(), 0) << c.what << ": the release stops the scroll";
    EXPECT_FALSE(Lanes->RectangleShown()) << c.what;
    if (follows) EXPECT_NE(beyondFlags() & kNoteSelected, 0) << c.what;
  }
  TracksPanelOf(PlaylistForm)->ScrollTracksTo(0);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The area behind a track's clips in each "Behind clips" style, repainted on the shown
// playlist and read on the screen: the window's shadows darken three rows above a run of
// clips and four below by the fixed steps; the plain styles fill the body flat; glass and aqua
// shade it by rows, aqua lighter in its upper half; style 0 without shadows leaves the rows
// as they were.
TEST_F(ClipLanesTest, TheAreaBehindClipsTakesItsStyleAndTheShadowsTheirSteps) {
  Zoom(80);
  const int32_t ref = static_cast<int32_t>(PatternItemRef(5));  // an empty pattern: no notes in the body
  AddClip(ref, 3, 0, 2 * TicksPerBar);
  AddClip(ref, 3, TicksPerBar, 2 * TicksPerBar);  // overlapping: one run
  SongPlaylist->Item(0)->FlagsByte |= 0x20;       // muted: the area shows through more
  SongPlaylist->Item(1)->FlagsByte |= 0x20;
  const TPLTrackInfo& info = PlaylistTrackTable[3];
  ASSERT_GT(info.TitleHeight, 0);
  ASSERT_GT(info.Height - info.TitleHeight, 40);
  const TEditorTimeView& v = PlaylistForm->View;
  const int32_t in = v.PixelOf(TicksPerBar * 1.5) + 7, out = v.PixelOf(TicksPerBar * 3.5) + 7;
  ASSERT_LT(out, Lanes->Width());
  const int32_t bodyTop = info.TitleHeight, bodyRows = info.Height - 1 - info.TitleHeight;
  auto paint = [&](int32_t style, bool shadow) {
    BehindClipsStyle = style;
    PlaylistForm->Shadow = shadow;
    Lanes->Repaint();
    Pump();
  };
  auto sum = [](const std::array<int32_t, 3>& c) { return c[0] + c[1] + c[2]; };
  const int32_t above[3] = {21, 8, 2}, below[4] = {27, 13, 6, 2};
  for (int32_t style : {0, 2}) {
    SCOPED_TRACE(style);
    paint(style, true);
    for (int32_t k = 0; k < 3; ++k) {
      const auto a = PixelAt(in, TrackY(3, -1 - k)), b = PixelAt(out, TrackY(3, -1 - k));
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(a[size_t(ch)], std::max(b[size_t(ch)] - above[k], 0)) << "above " << k;
    }
    for (int32_t k = 0; k < 4; ++k) {
      const auto a = PixelAt(in, TrackY(3, info.Height - 1 + k)), b = PixelAt(out, TrackY(3, info.Height - 1 + k));
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(a[size_t(ch)], std::max(b[size_t(ch)] - below[k], 0)) << "below " << k;
    }
  }
  paint(0, false);
  const auto plainBody = PixelAt(in, TrackY(3, bodyTop + bodyRows / 2));
  EXPECT_EQ(PixelAt(in, TrackY(3, -1)), PixelAt(out, TrackY(3, -1))) << "no shadows";
  EXPECT_EQ(PixelAt(in, TrackY(3, info.Height - 1)), PixelAt(out, TrackY(3, info.Height - 1)));
  for (int32_t style : {1, 2}) {
    paint(style, false);
    const auto middle = PixelAt(in, TrackY(3, bodyTop + bodyRows / 2));
    EXPECT_NE(middle, plainBody) << style;
    EXPECT_EQ(PixelAt(in, TrackY(3, bodyTop + 2)), middle) << "flat " << style;
    EXPECT_EQ(PixelAt(in, TrackY(3, bodyTop + bodyRows - 2)), middle) << "flat " << style;
  }
  // Glass: darkest in the middle, lighter towards both ends, the first row dark; aqua lifts
  // the upper half over its mirror row.
  paint(3, false);
  const int32_t quarter = bodyTop + bodyRows / 4, mirror = bodyTop + bodyRows - 1 - bodyRows / 4;
  const int32_t middle3 = sum(PixelAt(in, TrackY(3, bodyTop + bodyRows / 2)));
  EXPECT_GT(sum(PixelAt(in, TrackY(3, quarter))), middle3 + 6);
  EXPECT_GT(sum(PixelAt(in, TrackY(3, mirror))), middle3 + 6);
  EXPECT_LT(sum(PixelAt(in, TrackY(3, bodyTop))), sum(PixelAt(in, TrackY(3, bodyTop + 2))));
  const int32_t glassMirror = sum(PixelAt(in, TrackY(3, mirror)));
  paint(4, false);
  EXPECT_GT(sum(PixelAt(in, TrackY(3, quarter))), sum(PixelAt(in, TrackY(3, mirror))));
  EXPECT_LT(sum(PixelAt(in, TrackY(3, mirror))), glassMirror) << "aqua's profile is flatter below";
  paint(2, true);
}

// Tracks too short for a title bar: the shadow below an upper track's run reaches the first
// rows of the track under it, whose area is painted after that shadow and covers it.
TEST_F(ClipLanesTest, TheAreaOfAShortTrackCoversTheShadowOfTheTrackAbove) {
  Zoom(80);
  PlaylistTrackTable[6].LockedHeight = 24;
  PlaylistTrackTable[7].LockedHeight = 24;
  TracksPanelOf(PlaylistForm)->ApplyTrackHeight();
  Pump();
  ASSERT_LE(PlaylistTrackTable[7].TitleHeight, 0);
  ASSERT_EQ(PlaylistTrackTable[7].Top, PlaylistTrackTable[6].Top + PlaylistTrackTable[6].Height);
  const int32_t ref = static_cast<int32_t>(PatternItemRef(5));
  const auto addMuted = [&](int32_t track) {
    SongPlaylist->Item(AddClip(ref, track, 0, 2 * TicksPerBar))->FlagsByte |= 0x20;
  };
  BehindClipsStyle = 2;
  PlaylistForm->Shadow = true;
  addMuted(7);
  Lanes->Repaint();
  Pump();
  const int32_t x = PlaylistForm->View.PixelOf(TicksPerBar);
  std::array<std::array<int32_t, 3>, 3> alone{};
  for (int32_t k = 0; k < 3; ++k) alone[size_t(k)] = PixelAt(x, TrackY(7, k));
  // The same rows with a run on the track above: unchanged.
  addMuted(6);
  Lanes->Repaint();
  Pump();
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(PixelAt(x, TrackY(7, k)), alone[size_t(k)]) << "row " << k;
  PlaylistTrackTable[6].LockedHeight = PlaylistTrackTable[7].LockedHeight = -1;
  TracksPanelOf(PlaylistForm)->ApplyTrackHeight();
  Pump();
}

// A repaint of unchanged lanes gives the same picture whatever the buffer held before (the
// grid leaves the spans the areas behind the clips cover, and the clips' titles come back
// from their kept pixels), and a pattern's new name shows in its clips' titles at once.
TEST_F(ClipLanesTest, ARepaintGivesTheSamePictureAndARenamedPatternsNewTitle) {
  Zoom(80);
  PlaylistTrackTable[4].LockedHeight = 24;  // no title bar: the area reaches the track's top
  TracksPanelOf(PlaylistForm)->ApplyTrackHeight();
  Pump();
  const int32_t ref = static_cast<int32_t>(PatternItemRef(5));
  const std::string name = PatternTable[5].Name;
  PatternTable[5].Name = "Verse";
  AddClip(ref, 3, 0, 2 * TicksPerBar);
  AddClip(ref, 3, 2 * TicksPerBar, TicksPerBar);  // touching: one run
  AddClip(ref, 4, TicksPerBar, TicksPerBar);
  const bool shadow = PlaylistForm->Shadow;
  PlaylistForm->Shadow = true;
  const int32_t w = Lanes->Width(), h = Lanes->Height();
  auto paint = [&](uint32_t under) {
    TDIB dib(w, h, 32);
    dib.FillRect({0, 0, w, h}, under, 256);
    PaintControlInto(Lanes, dib, 0, 0);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) pixels.push_back(dib.GetPixel(x, y));
    return pixels;
  };
  for (int32_t style : {0, 2, 3}) {
    SCOPED_TRACE(style);
    BehindClipsStyle = style;
    const auto first = paint(0xFF000000u);
    EXPECT_EQ(paint(0xFFFF00FFu), first);
    EXPECT_EQ(paint(0xFF20C040u), first);
  }
  // The title bar of track 3's first clip, right of its state glyph.
  const TPLTrackInfo& info = PlaylistTrackTable[3];
  ASSERT_GT(info.TitleHeight, 13);
  const int32_t top = info.Top - TracksPanelOf(PlaylistForm)->Scroll, left = PlaylistForm->View.PixelOf(0);
  const int32_t right = PlaylistForm->View.PixelOf(2 * TicksPerBar);
  auto title = [&](const std::vector<uint32_t>& pixels) {
    std::vector<uint32_t> bar;
    for (int32_t y = top; y < top + info.TitleHeight; ++y)
      for (int32_t x = left; x < right; ++x) bar.push_back(pixels[size_t(y * w + x)]);
    return bar;
  };
  const auto verse = paint(0xFF000000u);
  PatternTable[5].Name = "Chorus";
  const auto chorus = paint(0xFF000000u);
  EXPECT_NE(title(chorus), title(verse));
  PatternTable[5].Name = "Verse";
  EXPECT_EQ(paint(0xFF000000u), verse);
  PatternTable[5].Name = name;
  BehindClipsStyle = 2;
  PlaylistForm->Shadow = shadow;
  PlaylistTrackTable[4].LockedHeight = -1;
  TracksPanelOf(PlaylistForm)->ApplyTrackHeight();
  Pump();
}

// The select tool or Ctrl drags a rectangle over the lanes: the clips it meets become the
// selection, shown selected while it runs; with Shift it adds, and started on a selected clip
// it takes clips out. No clip is placed or moved.
TEST_F(ClipLanesTest, ARectangleOfTheSelectToolOrCtrlSelectsTheClipsItMeets) {
  Zoom(80);
  const int32_t ref = static_cast<int32_t>(PatternItemRef(5));
  struct At {
    int32_t track, bar;
  };
  for (const At& a : {At{2, 0}, At{2, 2}, At{2, 4}, At{3, 0}, At{3, 4}, At{4, 0}})
    AddClip(ref, a.track, a.bar * TicksPerBar, TicksPerBar);
  auto selected = [] {
    std::vector<std::pair<int32_t, int32_t>> clips;
    for (int i = 0; i < SongPlaylist->Count; ++i)
      if (SongPlaylist->Item(i)->FlagsByte & 0x80)
        clips.push_back({199 - SongPlaylist->Item(i)->Key, SongPlaylist->Item(i)->Pos / TicksPerBar});
    std::sort(clips.begin(), clips.end());
    return clips;
  };
  using Sel = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    const char* what;
    int32_t tool;
    std::vector<uint32_t> keys;
    double fromBar;
    int32_t fromTrack;
    double toBar;
    int32_t toTrack;
    Sel result;
  };
  const Case cases[] = {
      {"the select tool", etSelect, {}, 1.5, 2, 4.5, 3, {{2, 2}, {2, 4}, {3, 4}}},
      {"Ctrl with the draw tool clears and selects", etDraw, {VK_CONTROL}, 0.5, 4, 0.7, 4, {{4, 0}}},
      {"Ctrl+Shift adds", etDraw, {VK_CONTROL, VK_SHIFT}, 0.2, 3, 0.5, 2, {{2, 0}, {3, 0}, {4, 0}}},
      {"Shift from a selected clip takes out", etSelect, {VK_SHIFT}, 0.5, 3, 0.5, 4, {{2, 0}}},
      {"Ctrl+Alt draws no rectangle", etSlip, {VK_CONTROL, VK_MENU}, 3.2, 4, 3.6, 4, {{2, 0}}},
  };
  for (const Case& c : cases) {
    PlaylistForm->Tool = c.tool;
    DragBetween(c.fromBar * TicksPerBar, c.fromTrack, c.toBar * TicksPerBar, c.toTrack, c.keys);
    EXPECT_EQ(selected(), c.result) << c.what;
    EXPECT_FALSE(Lanes->RectangleShown()) << c.what;
  }
  EXPECT_EQ(SongPlaylist->Count, 6) << "no clip placed or moved";
  // While the rectangle runs the clips inside are drawn selected.
  PlaylistForm->Tool = etSelect;
  const TPLTrackInfo& t4 = PlaylistTrackTable[4];
  AddClip(ref, 4, 2 * TicksPerBar, TicksPerBar);
  const int32_t x = PlaylistForm->View.PixelOf(2.5 * TicksPerBar), y = TrackY(4, t4.TitleHeight + 6);
  ASSERT_LT(PlaylistForm->View.PixelOf(4.6 * TicksPerBar), Lanes->Width());
  Lanes->Repaint();
  Pump();
  const auto before = PixelAt(x, y);
  Apart();
  TPoint p = Lanes->ClientToScreen({PlaylistForm->View.PixelOf(1.8 * TicksPerBar), y});
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::MouseButton(0, true);
  Pump();
  p = Lanes->ClientToScreen({PlaylistForm->View.PixelOf(2.8 * TicksPerBar), y + 2});
  headless::MouseMove(p.X, p.Y);
  Pump();
  Lanes->Repaint();
  Pump();
  EXPECT_TRUE(Lanes->RectangleShown());
  EXPECT_NE(PixelAt(x, y), before) << "the marked clip is drawn selected";
  // The hint bar shows the tracks and the times the rectangle reaches.
  EXPECT_EQ(MainForm->HintText().rfind("^^Track 4 to Track 4^2:", 0), 0u) << MainForm->HintText();
  EXPECT_NE(MainForm->HintText().find(" to 3:"), std::string::npos) << MainForm->HintText();
  headless::MouseButton(0, false);
  Pump();
  EXPECT_EQ(selected(), (Sel{{4, 2}}));
}

// Fingers and the pen in the lanes. On a multi-touch monitor a finger on empty space draws a
// selection rectangle, a double tap places a clip there or deletes the tapped one, and a
// finger held still shows the clip's properties (the editor's options on empty space). The
// mouse's right button sweeps deletes; the delete and mute tools sweep; the pen's secondary
// press sweeps mutes (deletes when a finger made it) and its right press on empty space draws
// a rectangle.
TEST_F(ClipLanesTest, FingersAndThePenFollowTheirOwnPressRules) {
  static int32_t optionsMenus;
  struct TRestore {
    decltype(EditorSeams.OpenOptionsMenu) Saved;
    int32_t Device;
    ~TRestore() {
      EditorSeams.OpenOptionsMenu = Saved;
      SetInputDeviceType(Device, 1);
    }
  } restore{EditorSeams.OpenOptionsMenu, InputDeviceType};
  EditorSeams.OpenOptionsMenu = [](TEventEditForm*) {
    ++optionsMenus;
    return true;
  };
  SetInputDeviceType(2, 1);
  Zoom(80);
  PatternNoteChannel(5, false)->AddNoteFields(0, 0x4000, TicksPerBeat, 60, 0, DefaultNoteBytes);
  UpdatePatternLength(5);
  const int32_t ref = static_cast<int32_t>(PatternItemRef(5));
  const auto bodyY = [&](int32_t t) {
    const TPLTrackInfo& info = PlaylistTrackTable[t];
    return TrackY(t, std::max(info.TitleHeight, 0) + (info.Height - std::max(info.TitleHeight, 0)) / 2);
  };
  const auto at = [&](double bar, int32_t track) {
    return Lanes->ClientToScreen({PlaylistForm->View.PixelOf(bar * TicksPerBar), bodyY(track)});
  };
  const auto finger = [](TPoint p, uint32_t flags) {
    headless::Touch({p}, flags);
    Pump();
  };
  const auto clips = [] {
    std::vector<std::tuple<int32_t, int32_t, bool>> all;  // track, tick, muted
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* e = SongPlaylist->Item(i);
      all.emplace_back(199 - e->Key, e->Pos, (e->FlagsByte & kNoteMuted) != 0);
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  using TClips = std::vector<std::tuple<int32_t, int32_t, bool>>;
  const int32_t bar = TicksPerBar;
  PlaylistForm->Tool = etDraw;

  // A finger's drag from empty space selects the clip it spans; nothing is placed.
  SongPlaylist->Clear();
  AddClip(ref, 2, 2 * bar, bar);
  Apart();
  finger(at(1.5, 2), TOUCHEVENTF_DOWN);
  finger(at(2.2, 2), TOUCHEVENTF_MOVE);
  finger(at(2.6, 2), TOUCHEVENTF_MOVE);
  finger(at(2.6, 2), TOUCHEVENTF_UP);
  EXPECT_EQ(clips(), (TClips{{2, 2 * bar, false}}));
  EXPECT_EQ(test::SelectedClipTracks(), (std::vector<int32_t>{2}));

  // Over two clips the finger's release opens the editor menu on its edit entry.
  AddClip(ref, 3, 2 * bar, bar);
  Apart();
  static bool editOpen;
  static TRect menuBox;
  editOpen = false;
  headless::ClearScript();
  headless::Script([] {
    TQuickPopupMenuWindow* w = EditorMenus->EEMenu->WindowOf(EditorMenus->EEDeleteMenu);
    editOpen = w != nullptr;
    if (w) menuBox = {w->Left(), w->Top(), w->Left() + w->Width(), w->Top() + w->Height()};
  });
  headless::Script([] { CloseOpenQuickPopup(); });
  {
    test::TMenuWatchdog watchdog(PlaylistForm->Handle());
    finger(at(1.5, 2), TOUCHEVENTF_DOWN);
    finger(at(2.2, 3), TOUCHEVENTF_MOVE);
    finger(at(2.6, 3), TOUCHEVENTF_MOVE);
    finger(at(2.6, 3), TOUCHEVENTF_UP);
  }
  headless::ClearScript();
  EXPECT_TRUE(editOpen);
  EXPECT_EQ(test::SelectedClipTracks(), (std::vector<int32_t>{2, 3}));
  // Let go in the left half, the menu lies right of the lanes, its left edge at their right.
  EXPECT_LT(Lanes->ScreenToClient(at(2.6, 3)).X, Lanes->Width() / 2);
  EXPECT_EQ(menuBox.Left, Lanes->ClientToScreen({Lanes->Width(), 0}).X);
  EXPECT_LE(menuBox.Top, at(2.6, 3).Y);
  EXPECT_GE(menuBox.Bottom, at(2.6, 3).Y);
  SongPlaylist->Clear();
  SongPlaylist->Item(AddClip(ref, 2, 2 * bar, bar))->FlagsByte |= kNoteSelected;

  // A double tap on empty space places a clip; on a clip it deletes that clip.
  for (const bool onClip : {false, true}) {
    SCOPED_TRACE(onClip ? "double tap on a clip" : "double tap on empty space");
    Apart();
    for (int i = 0; i < 2; ++i) {
      finger(at(onClip ? 2.5 : 4.5, onClip ? 2 : 3), TOUCHEVENTF_DOWN);
      finger(at(onClip ? 2.5 : 4.5, onClip ? 2 : 3), TOUCHEVENTF_UP);
      AdvanceFakeClockMs(50);
    }
    const int32_t placed = 4 * bar + bar / 2;  // the tapped tick, snapped to its beat
    EXPECT_EQ(clips(), onClip ? (TClips{{3, placed, false}}) : (TClips{{2, 2 * bar, false}, {3, placed, false}}));
  }

  // A finger held still: on a pattern clip the pattern ends at the finger; on empty space
  // the editor's options.
  SongPlaylist->Clear();
  AddClip(ref, 2, bar, PatternTable[5].Length);
  optionsMenus = 0;
  Apart();
  const TPoint held = at(1 + 2.5 / 4, 2);
  finger(held, TOUCHEVENTF_DOWN);
  AdvanceFakeClockMs(800);
  Pump();
  finger(held, TOUCHEVENTF_UP);
  const int32_t expected = PlaylistForm->SnapTick(PlaylistForm->View.TickAt(Lanes->ScreenToClient(held).X), 0) - bar;
  ASSERT_GT(expected, 0);
  EXPECT_EQ(PatternTable[5].Length, expected);
  EXPECT_EQ(optionsMenus, 0);
  Apart();
  finger(at(5.5, 3), TOUCHEVENTF_DOWN);
  AdvanceFakeClockMs(800);
  Pump();
  finger(at(5.5, 3), TOUCHEVENTF_UP);
  EXPECT_EQ(optionsMenus, 1);
  EXPECT_EQ(SongPlaylist->Count, 1) << "a held finger places nothing";
  ClearMarkers(PatternTable[5].Markers);
  UpdatePatternLength(5);
  SetInputDeviceType(0, 1);

  // The mouse: a right drag across two clips deletes both in one undo step.
  SongPlaylist->Clear();
  AddClip(ref, 2, bar, bar);
  AddClip(ref, 2, 3 * bar, bar);
  AddClip(ref, 3, 3 * bar, bar);
  DragBetween(1.5 * bar, 2, 3.5 * bar, 2, {}, 1);
  EXPECT_EQ(clips(), (TClips{{3, 3 * bar, false}}));
  std::string undo, redo;
  GetUndoTexts(undo, redo);
  EXPECT_EQ(undo, "Undo " + PlaylistForm->UndoPrefix + "delete " + PlaylistForm->ItemWord);

  // The delete tool sweeps deletes, the mute tool mutes what it passes over and, from a muted
  // clip, unmutes.
  SongPlaylist->Clear();
  AddClip(ref, 2, bar, bar);
  AddClip(ref, 2, 3 * bar, bar);
  AddClip(ref, 3, bar, bar);
  PlaylistForm->Tool = etMute;
  DragBetween(1.5 * bar, 2, 3.5 * bar, 2, {});
  EXPECT_EQ(clips(), (TClips{{2, bar, true}, {2, 3 * bar, true}, {3, bar, false}}));
  DragBetween(1.5 * bar, 2, 1.6 * bar, 2, {});
  EXPECT_EQ(clips(), (TClips{{2, bar, false}, {2, 3 * bar, true}, {3, bar, false}}));
  PlaylistForm->Tool = etDelete;
  DragBetween(1.5 * bar, 3, 1.6 * bar, 3, {});
  EXPECT_EQ(clips(), (TClips{{2, bar, false}, {2, 3 * bar, true}}));
  // With groups on, a swept clip takes the rest of its group along; with them off, not.
  AddClip(ref, 4, bar, bar);
  AddClip(ref, 5, 3 * bar, bar);
  for (int i = 0; i < SongPlaylist->Count; ++i)
    if (SongPlaylist->Item(i)->Key <= 199 - 4) SongPlaylist->Item(i)->Group = 7;
  PlaylistForm->Tool = etMute;
  DragBetween(1.5 * bar, 4, 1.6 * bar, 4, {});
  EXPECT_EQ(clips(), (TClips{{2, bar, false}, {2, 3 * bar, true}, {4, bar, true}, {5, 3 * bar, false}}));
  NoteGroupsEnabled = true;
  DragBetween(1.5 * bar, 4, 1.6 * bar, 4, {});
  EXPECT_EQ(clips(), (TClips{{2, bar, false}, {2, 3 * bar, true}, {4, bar, false}, {5, 3 * bar, false}}));
  DragBetween(1.5 * bar, 4, 1.6 * bar, 4, {});
  EXPECT_EQ(clips(), (TClips{{2, bar, false}, {2, 3 * bar, true}, {4, bar, true}, {5, 3 * bar, true}}));
  PlaylistForm->Tool = etDelete;
  DragBetween(3.5 * bar, 5, 3.6 * bar, 5, {});
  NoteGroupsEnabled = false;
  EXPECT_EQ(clips(), (TClips{{2, bar, false}, {2, 3 * bar, true}}));

  // The pen, as the window layer reports it: mouse input marked with the signature without
  // the touch bit, the barrel button in its low bit.
  PlaylistForm->Tool = etDraw;
  constexpr uintptr_t pen = MI_WP_SIGNATURE, barrel = MI_WP_SIGNATURE | kPenBarrelExtra;
  const auto penDown = [](TPoint screen, int32_t button, uintptr_t extra) {
    headless::MouseMove(screen.X, screen.Y, extra);
    Pump();
    headless::MouseButton(button, true, extra);
    Pump();
  };
  const auto penUp = [](TPoint screen, int32_t button, uintptr_t extra) {
    headless::MouseMove(screen.X, screen.Y, extra);
    Pump();
    headless::MouseButton(button, false, extra);
    Pump();
  };
  Apart();
  penDown(at(1.5, 2), 0, barrel);
  penUp(at(1.5, 2), 0, barrel);
  EXPECT_EQ(clips(), (TClips{{2, bar, true}, {2, 3 * bar, true}})) << "the barrel press mutes";
  // A secondary press that is also a finger's deletes (no device makes both; the rule is
  // the lanes' own).
  const TPoint c = Lanes->ScreenToClient(at(3.5, 2));
  Lanes->MouseDown(TMouseButton::mbLeft, ssPen | ssSecondary | ssTouch, c.X, c.Y);
  Lanes->MouseUp(TMouseButton::mbLeft, ssPen | ssSecondary | ssTouch, c.X, c.Y);
  Pump();
  EXPECT_EQ(clips(), (TClips{{2, bar, true}})) << "from a finger it deletes";
  // The pen's right press on empty space starts a rectangle; the moves take the clip in.
  Apart();
  penDown(at(0.5, 2), 1, pen);
  EXPECT_TRUE(Lanes->RectangleShown());
  headless::MouseMove(at(1.2, 2).X, at(1.2, 2).Y, pen);
  Pump();
  penUp(at(1.5, 2), 1, pen);
  EXPECT_FALSE(Lanes->RectangleShown());
  EXPECT_EQ(clips(), (TClips{{2, bar, true}})) << "nothing deleted";
  EXPECT_EQ(test::SelectedClipTracks(), (std::vector<int32_t>{2}));
  // A double pen tap on a track's header selects that track's clips.
  AddClip(ref, 3, 5 * bar, bar);
  TAUTracksPanel* header = TracksPanelOf(PlaylistForm);
  const TRect row = header->Rects[3].Row;
  const TPoint tap = header->ClientToScreen({row.Left + 6, row.Top + 4 - header->Scroll});
  Apart();
  penDown(tap, 0, pen);
  penUp(tap, 0, pen);
  AdvanceFakeClockMs(50);
  penDown(tap, 0, pen);
  EXPECT_TRUE(Lanes->RectangleShown());
  penUp(tap, 0, pen);
  EXPECT_EQ(test::SelectedClipTracks(), (std::vector<int32_t>{3}));
}

// What the pencil places follows the pattern selector let go and a channel made a clip
// channel: a click on an empty track places that source.
TEST_F(ClipLanesTest, ThePencilPlacesThePatternLetGoOrTheChannelMadeAClipChannel) {
  Zoom();
  PlaylistForm->Tool = etDraw;
  const auto placed = [&](int32_t track, int32_t bar) {
    const TPLTrackInfo& info = PlaylistTrackTable[track];
    ClickAt(Lanes, PlaylistForm->View.PixelOf(bar * TicksPerBar + 10),
            TrackY(track, std::max(info.TitleHeight, 0) + (info.Height - std::max(info.TitleHeight, 0)) / 2), 0);
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* e = SongPlaylist->Item(i);
      if (199 - e->Key == track) return std::make_pair(e->Id(), e->Pos);
    }
    return std::make_pair(-1, -1);
  };
  PatternNoteChannel(4, false)->AddNoteFields(0, 0x4000, TicksPerBeat, 60, 0, DefaultNoteBytes);
  UpdatePatternLength(4);
  TPublicChannel* c = Channel("Riser", 0);
  c->SetKind(ckAutomation, false);
  ASSERT_NE(c->ClipChannel, 0);
  EXPECT_EQ(PlaylistClipTemplate, c->HolderID() + static_cast<int32_t>(kClipRefLow));
  EXPECT_EQ(placed(4, 2), std::make_pair(c->HolderID() + static_cast<int32_t>(kClipRefLow), 2 * TicksPerBar));
  // A channel's clip is drawn in the channel's colour less 20 a channel.
  for (const uint32_t colour : {0x406080u, 0x101010u}) {
    c->Color = colour;
    for (int i = 0; i < SongPlaylist->Count; ++i)
      if (199 - SongPlaylist->Item(i)->Key == 4)
        EXPECT_EQ(Lanes->GetItemColor(*SongPlaylist->Item(i)), ColorAdd(colour, -20)) << std::hex << colour;
  }
  // The selector let go: the pattern replaces the channel as what the pencil places.
  SongMode = 1;
  ModelHooks().SelectPattern(4);
  ClickAt(MainForm->PatSelect, MainForm->PatSelect->Width() / 2, MainForm->PatSelect->Height() / 2, 0);
  EXPECT_EQ(PlaylistClipTemplate, static_cast<int32_t>(PatternItemRef(4)));
  EXPECT_EQ(placed(3, 1), std::make_pair(static_cast<int32_t>(PatternItemRef(4)), TicksPerBar));
}

// A clip swept away by the delete tool flashes out where it was: the next animation step shows
// its fading outline over the emptied track, and after the fade the track is as if it had
// never been there.
TEST_F(ClipLanesTest, ADeletedClipFlashesOutAndIsGoneAfterTheFade) {
  ASSERT_GE(FancyAnimationsLevel, 2);
  ASSERT_NE(SharedAnimTimer(), nullptr);
  SharedAnimTimer()->SetAutoTick(false);  // the fade runs on this test's ticks only
  struct TAutoTick {
    ~TAutoTick() { SharedAnimTimer()->SetAutoTick(true); }
  } autoTick;
  Zoom();
  const auto tick = [] {
    Pump();
    test::RenderForMs(AnimTimerInterval > 0 ? AnimTimerInterval : 16);
    SharedAnimTimer()->Tick();
    Pump();
  };
  const auto shown = [&] {
    Lanes->Repaint();
    Pump();
    const TPLTrackInfo& info = PlaylistTrackTable[2];
    std::vector<std::array<int32_t, 3>> row;
    for (int32_t x = PlaylistForm->View.PixelOf(TicksPerBar) - 8; x < PlaylistForm->View.PixelOf(2 * TicksPerBar) + 8; ++x)
      row.push_back(PixelAt(x, TrackY(2, info.Height / 2)));
    return row;
  };
  const auto empty = shown();
  AddClip(static_cast<int32_t>(PatternItemRef(5)), 2, TicksPerBar, TicksPerBar);
  const auto withClip = shown();
  ASSERT_NE(withClip, empty);
  PlaylistForm->Tool = etDelete;
  const TPLTrackInfo& info = PlaylistTrackTable[2];
  ClickAt(Lanes, PlaylistForm->View.PixelOf(TicksPerBar + TicksPerBeat), TrackY(2, info.Height / 2), 0);
  ASSERT_EQ(SongPlaylist->Count, 0);
  ASSERT_EQ(Lanes->Flashes().size(), 1u);
  const TRect box = Lanes->FlashRect(Lanes->Flashes()[0]);
  const int32_t e = int32_t(4 * PlaylistForm->Metrics().Scale);
  EXPECT_EQ(box.Left, PlaylistForm->View.PixelOf(TicksPerBar) - e);
  EXPECT_EQ(box.Right, PlaylistForm->View.PixelOf(2 * TicksPerBar) + e);
  tick();
  ASSERT_EQ(Lanes->Flashes().size(), 1u);
  EXPECT_LT(Lanes->Flashes()[0].Fade, 1.0f);
  const auto fading = shown();
  EXPECT_NE(fading, empty) << "the outline shows on the next step";
  EXPECT_NE(fading, withClip);
  int32_t steps = 0;
  float last = Lanes->Flashes()[0].Fade;
  while (!Lanes->Flashes().empty() && steps < 1000) {
    tick();
    if (!Lanes->Flashes().empty()) {
      EXPECT_LT(Lanes->Flashes()[0].Fade, last);
      last = Lanes->Flashes()[0].Fade;
    }
    ++steps;
  }
  EXPECT_TRUE(Lanes->Flashes().empty());
  EXPECT_GT(steps, 3);
  EXPECT_EQ(shown(), empty) << "gone after the fade";
}


// The playlist's edit commands: Ctrl+X cuts the selected clips to the clip clipboard, the
// Delete key takes the selected clips and leaves the clipboard, and the edit menu's Delete,
// with nothing selected, takes every clip; each taken clip flashes out.
TEST_F(ClipLanesTest, CutAndDeleteByKeyTakeTheirClipsAndFlashThemOut) {
  ASSERT_GE(FancyAnimationsLevel, 2);
  SharedAnimTimer()->SetAutoTick(false);  // the flashes stay until this test looks
  struct TAutoTick {
    ~TAutoTick() { SharedAnimTimer()->SetAutoTick(true); }
  } autoTick;
  const int32_t ref = static_cast<int32_t>(PatternItemRef(5));
  const int32_t bar = TicksPerBar;
  AddClip(ref, 2, bar, bar);
  AddClip(ref, 3, 2 * bar, bar);
  AddClip(ref, 4, 3 * bar, bar);
  for (int i = 0; i < SongPlaylist->Count; ++i)
    if (SongPlaylist->Item(i)->Key != 199 - 3) SongPlaylist->Item(i)->FlagsByte |= kNoteSelected;
  PlaylistForm->SetFocus();
  Pump();
  const size_t before = Lanes->Flashes().size();
  PressKey('X', ssCtrl);
  ASSERT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(199 - SongPlaylist->Item(0)->Key, 3);
  EXPECT_EQ(InternalClipboard.Playlist.Count, 2);
  ASSERT_EQ(Lanes->Flashes().size(), before + 2);
  std::vector<int32_t> flashed;
  for (size_t i = before; i < Lanes->Flashes().size(); ++i) flashed.push_back(Lanes->Flashes()[i].Track);
  EXPECT_EQ(flashed, (std::vector<int32_t>{2, 4}));
  std::string undo, redo;
  GetUndoTexts(undo, redo);
  EXPECT_EQ(undo, "Undo " + PlaylistForm->UndoPrefix + "cut " + PlaylistForm->ItemWord);

  // The Delete key, the pointer resting on the lanes: the selected clip goes.
  SongPlaylist->Item(AddClip(ref, 5, 4 * bar, bar))->FlagsByte |= kNoteSelected;
  Apart();
  const TPoint over = Lanes->ClientToScreen({Lanes->Width() / 2, Lanes->Height() / 2});
  headless::MouseMove(over.X, over.Y);
  Pump();
  PressKey(VK_DELETE, {});
  ASSERT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(199 - SongPlaylist->Item(0)->Key, 3);
  ASSERT_EQ(Lanes->Flashes().size(), before + 3);
  EXPECT_EQ(Lanes->Flashes().back().Track, 5);
  EXPECT_EQ(InternalClipboard.Playlist.Count, 2) << "delete leaves the clipboard";
  GetUndoTexts(undo, redo);
  EXPECT_EQ(undo, "Undo " + PlaylistForm->UndoPrefix + "delete " + PlaylistForm->ItemWord);

  EditorMenus->EEDeleteMenu->Click();  // the edit menu's Delete
  Pump();
  EXPECT_EQ(SongPlaylist->Count, 0) << "nothing selected: every clip";
  ASSERT_EQ(Lanes->Flashes().size(), before + 4);
  EXPECT_EQ(Lanes->Flashes().back().Track, 3);
  EXPECT_EQ(InternalClipboard.Playlist.Count, 2) << "delete leaves the clipboard";
}

// Pasting clips (Ctrl+V, the editor menu's "&Paste"): the clip clipboard lands from the first
// bar line in view on, each clip keeping its place within the bar, its track and its source;
// the pasted clips are the selection, in one undo step. The same paste again, every clip on
// one already there, goes a step later; with no clips on the clipboard nothing happens.
TEST_F(ClipLanesTest, CutClipsPasteBackFromTheFirstBarInViewOnTheirTracks) {
  // Track, position, source, start and end offsets, selected (an empty pattern's clip length
  // follows the pattern).
  using TClip = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, bool>;
  const auto clips = [] {
    std::vector<TClip> out;
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* c = SongPlaylist->Item(i);
      out.emplace_back(199 - c->Key, c->Pos, c->Id(), c->StartOffset, c->EndOffset, IsEventSelected(c));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto undoText = [] {
    std::string undo, redo;
    GetUndoTexts(undo, redo);
    return undo;
  };
  Zoom();
  const int32_t bar = TicksPerBar, beat = TicksPerBeat;
  const int32_t five = static_cast<int32_t>(PatternItemRef(5)), six = static_cast<int32_t>(PatternItemRef(6));
  TPLEvent* offset = SongPlaylist->Item(AddClip(five, 2, bar + beat, bar));
  offset->StartOffset = beat;
  offset->EndOffset = beat + bar;
  AddClip(six, 4, 2 * bar, 2 * bar);
  AddClip(five, 3, 7 * bar, bar);
  for (int i = 0; i < SongPlaylist->Count; ++i)
    if (SongPlaylist->Item(i)->Key != 199 - 3) SelectEvent(SongPlaylist->Item(i));
  PlaylistForm->SetFocus();
  Pump();

  // Nothing of the playlist's on the clipboard: Ctrl+V and the menu's paste do nothing.
  for (const int32_t kind : {0, 2}) {
    SCOPED_TRACE(kind);
    ResetInternalClipboard(kind);
    const std::vector<TClip> was = clips();
    const std::string undo = undoText();
    PressKey('V', ssCtrl);
    ChooseMenuItem("&Paste");
    EXPECT_EQ(clips(), was);
    EXPECT_EQ(undoText(), undo);
  }

  PressKey('X', ssCtrl);
  ASSERT_EQ(clips(), (std::vector<TClip>{{3, 7 * bar, five, -1, -1, false}}));
  // The view from bar 3.5 on: the first bar line in it is bar 4, three bars after the cut's.
  PlaylistForm->TimeScroller->ScrollTo(0, 3.5 * bar);
  PlaylistForm->ScrollUpdate(true, true);
  Pump();
  PressKey('V', ssCtrl);
  const std::vector<TClip> once = {{2, 4 * bar + beat, five, beat, beat + bar, true},
                                   {3, 7 * bar, five, -1, -1, false},
                                   {4, 5 * bar, six, -1, -1, true}};
  EXPECT_EQ(clips(), once);
  EXPECT_EQ(undoText(), "Undo " + PlaylistForm->UndoPrefix + "paste");

  // Again from the menu: on the clips just pasted, so a step later, and only these selected.
  const int32_t step = TicksPerStep;
  ChooseMenuItem("&Paste");
  EXPECT_EQ(clips(), (std::vector<TClip>{{2, 4 * bar + beat, five, beat, beat + bar, false},
                                         {2, 4 * bar + beat + step, five, beat, beat + bar, true},
                                         {3, 7 * bar, five, -1, -1, false},
                                         {4, 5 * bar, six, -1, -1, false},
                                         {4, 5 * bar + step, six, -1, -1, true}}));
  EXPECT_EQ(undoText(), "Undo " + PlaylistForm->UndoPrefix + "paste");

  // One undo step takes the second paste back.
  PressKey('Z', ssCtrl);
  EXPECT_EQ(clips(), once);
}

}  // namespace
}  // namespace kw
