// The editor windows on a real display (the test command's Xvfb at 144 dpi), driven by
// xdotool as a user drives them: F7 in the main window opens the selected channel "Lead"'s
// piano roll (after F5 put the playlist in front, a second F7 brings it forward), its time
// scroller and ruler stand 31 pixels high, a right drag on the ruler selects the ticks the step
// snap gives and the ruler's colour changes at their pixels only, Escape closes the window; F5
// hides the playlist in front and shows it again, where a loop marker dragged by its handle
// moves in whole steps and takes the song's loop position with it, as one undo step "playlist
// move marker". In the piano roll's event lane a right drag sets velocities along a line; a
// middle drag on the keyboard strip resizes the rows around the pressed key; over a note's
// right edge X shows the resize cursor.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/ColorTools.h"
#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/IconStrips.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/WAVWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinCursor.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "support/TempDir.h"
#include "gui/controls/QuickMIDIKb.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "ui/main/MainWindowFixture.h"
#include "x11/PianoRollX11Fixture.h"
#include "x11/X11TestFixture.h"

// Xlib's macros last: they clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace kw {
namespace {

class X11EditorWindows : public test::TPianoRollX11Fixture {
 protected:
  // The main window at 144 dpi, PPQ 96, 4/4 and step snap, with a selected channel "Lead".
  TPublicChannel* StartWithLead() {
    ApplyDispMetrics(144, 144, 0, 144, 0);
    test::StartMainWindowAs(true);  // no hand-off socket nor audio device; the window is shown here
    if (!MainForm) return nullptr;
    MainForm->SetBounds(0, 0, 1600, 900);
    MainForm->Show();
    PumpFor(300);
    if (!SetPPQ(96) || !SetTimeSignature(4, 4)) return nullptr;
    MainSwitches.Snap = snapStep;
    TPublicChannel* lead = AddChannel(-1, 0);
    lead->SetName("Lead");
    for (int32_t i = 0; i < ChanList().Count(); ++i)
      ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == lead);
    return lead;
  }
  // A click into the main window's work area, then F7: the piano roll shown, or null.
  TEventEditForm* PressF7InWorkArea() {
    TTarlomixMainForm& f = *MainForm;
    MoveTo(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
    Button(1, true);
    Button(1, false);
    Key("F7");
    return PumpUntil([] { return LastPianoRollForm && LastPianoRollForm->Visible(); }) ? LastPianoRollForm : nullptr;
  }
  // "Lead"'s piano roll opened by F7, at most 1400 x 800 (null when it does not open).
  TEventEditForm* OpenLeadRoll(TPublicChannel*& lead) {
    lead = StartWithLead();
    if (!lead) return nullptr;
    TEventEditForm* roll = PressF7InWorkArea();
    if (!roll) return nullptr;
    roll->SetBounds(0, 0, std::min(1400, MainForm->WorkPanel->Width()), std::min(800, MainForm->WorkPanel->Height()));
    PumpFor(200);
    return roll;
  }
  static void AddNote(TNoteRecChannel& notes, int32_t pos, int32_t length, int key, int32_t id) {
    TNoteEvent n;
    notes.InitEvent(&n);
    n.Pos = pos;
    n.Length = length;
    n.Key = int16_t(key);
    n.SetId(id);
    notes.AddEvent(&n);
  }
  // A pixel (0xRRGGBB) of a root screenshot's rows, white outside it.
  static uint32_t ShotPixel(const std::vector<uint8_t>& rgb, int w, int h, TPoint p) {
    if (p.X < 0 || p.Y < 0 || p.X >= w || p.Y >= h) return 0xFFFFFFFFu;
    const size_t i = (size_t(p.Y) * size_t(w) + size_t(p.X)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  }
  static int32_t Luma(uint32_t c) { return int32_t(((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF)); }
  void MoveTo(TPoint p) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y)}).ExitCode, 0);
    PumpFor(60);
  }
  void Button(int button, bool down) {
    ASSERT_EQ(Tool({"xdotool", down ? "mousedown" : "mouseup", std::to_string(button)}).ExitCode, 0);
    PumpFor(80);
  }
  // A drag with the button from one ruler point to another, in a few moves.
  void RulerDrag(TEventEditForm* e, int button, int32_t x0, int32_t x1, int32_t y) {
    MoveTo(e->TimePanel->ClientToScreen({x0, y}));
    Button(button, true);
    for (int i = 1; i <= 4; ++i) MoveTo(e->TimePanel->ClientToScreen({x0 + (x1 - x0) * i / 4, y}));
    Button(button, false);
  }
  // A ruler pixel (0xRRGGBB) of a root screenshot taken before.
  struct TShot {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
  };
  static uint32_t RulerPixel(const TShot& shot, TEventEditForm* e, int32_t x, int32_t y) {
    const TPoint p = e->TimePanel->ClientToScreen({x, y});
    if (p.X < 0 || p.Y < 0 || p.X >= shot.Width || p.Y >= shot.Height) return 0xFFFFFFFFu;
    const size_t i = (size_t(p.Y) * size_t(shot.Width) + size_t(p.X)) * 3;
    return (uint32_t(shot.Rgb[i]) << 16) | (uint32_t(shot.Rgb[i + 1]) << 8) | shot.Rgb[i + 2];
  }
};

TEST_F(X11EditorWindows, F7PianoRollRulerSelectionEscapeAndThePlaylistsLoopMarker) {
  TPublicChannel* lead = StartWithLead();
  ASSERT_NE(lead, nullptr);
  TTarlomixMainForm& f = *MainForm;

  // The user works in the main window and presses F7.
  const TPoint work = f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40});
  TEventEditForm* roll = PressF7InWorkArea();
  ASSERT_NE(roll, nullptr) << "F7 opens the piano roll";
  EXPECT_EQ(roll->ChannelIndex, lead->Index);
  EXPECT_EQ(roll->ChanSelect->Caption(), "Lead");
  EXPECT_EQ(roll->TimeScroller->Height(), 31) << "21 units at 144 dpi";
  EXPECT_EQ(roll->TimePanel->Height(), 31) << "41 units less the scroll bar at 144 dpi";
  // F5 puts the playlist in front of it; F7 again brings the same window forward.
  const TPoint rulerMiddle = roll->TimePanel->ClientToScreen({roll->TimePanel->Width() / 2, 3});
  auto rollInFront = [&] {
    const HWND at = WindowFromPoint(rulerMiddle);
    return at == roll->Handle() || IsChild(roll->Handle(), at);
  };
  EXPECT_TRUE(rollInFront());
  Key("F5");
  ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); })) << "F5 shows the playlist";
  EXPECT_FALSE(rollInFront()) << "the playlist covers the piano roll";
  Key("F7");
  EXPECT_EQ(LastPianoRollForm, roll) << "a second F7 brings the same window forward";
  EXPECT_TRUE(roll->Visible());
  EXPECT_TRUE(PumpUntil(rollInFront)) << "in front again";

  // A right drag on the ruler selects the ticks the step snap gives.
  FlushWinBackend();
  PumpFor(200);
  TShot before, selected;
  ASSERT_TRUE(RootScreenshot("ruler-before", before.Width, before.Height, before.Rgb));
  const int32_t y = roll->TimePanel->Height() / 2;
  const int32_t x0 = 60, x1 = 260;
  const int32_t start = roll->View.SnapTick(roll->View.TickAt(x0), false);
  const int32_t end = roll->View.SnapTick(roll->View.TickAt(x1), false);
  ASSERT_LT(start, end);
  RulerDrag(roll, 3, x0, x1, y);
  EXPECT_EQ(roll->TimeSelStart(), start);
  EXPECT_EQ(roll->TimeSelEnd(), end);
  EXPECT_EQ(start % 24, 0);
  EXPECT_EQ(end % 24, 0);
  FlushWinBackend();
  PumpFor(200);
  ASSERT_TRUE(RootScreenshot("ruler-selected", selected.Width, selected.Height, selected.Rgb));
  const int32_t inside = (roll->View.PixelOf(start) + roll->View.PixelOf(end)) / 2, top = 3;
  const int32_t outside = roll->View.PixelOf(end) + 60;
  EXPECT_NE(RulerPixel(selected, roll, inside, top), RulerPixel(before, roll, inside, top))
      << "the selected part changes colour";
  EXPECT_EQ(RulerPixel(selected, roll, outside, top), RulerPixel(before, roll, outside, top))
      << "the rest keeps its colour";

  // Escape closes the piano roll.
  Key("Escape");
  EXPECT_TRUE(PumpUntil([] { return LastPianoRollForm == nullptr; })) << "Escape closes it";

  // F5 hides the playlist in front and shows it again; a loop marker there moves by its
  // handle in whole steps.
  PlaylistForm->ShowAndActivate();
  PumpFor(100);
  Key("F5");
  EXPECT_TRUE(PumpUntil([] { return PlaylistForm && !PlaylistForm->Visible(); })) << "F5 hides the playlist in front";
  MoveTo(work);
  Button(1, true);
  Button(1, false);
  Key("F5");
  ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); })) << "F5 shows the playlist";
  TEventEditForm* p = PlaylistForm;
  p->AddTimeMarker(384, "", kMarkerLoop);
  EXPECT_EQ(SongLoopPosition, 384);
  PumpFor(200);
  ASSERT_EQ(p->TimePanel->Height(), 57) << "a marker row below the bar numbers";
  const int32_t markerX = p->View.PixelOf(384), row = p->TimePanel->Height() - 27 / 2;
  const int32_t dx = 100;
  RulerDrag(p, 1, markerX + 3, markerX + 3 + dx, row);
  ASSERT_EQ(SongMarkers.size(), 1u);
  const int32_t moved = SongMarkers[0].Pos;
  EXPECT_EQ(moved, 384 + p->View.SnapTick(dx * p->View.TicksPerPixel, false));
  EXPECT_GT(moved, 384);
  EXPECT_EQ(moved % 24, 0) << "whole steps";
  EXPECT_EQ(SongLoopPosition, moved) << "the loop position follows its marker";
  TShot marker;
  RootScreenshot("playlist-marker", marker.Width, marker.Height, marker.Rgb);
  std::string undo, redo;
  GetUndoTexts(undo, redo);
  EXPECT_EQ(undo, "Undo playlist move marker");
}


// The piano roll's event lane: F steps to the velocity column, a right drag on the lane sets
// the notes' velocities along its line in one undo step, and the root screenshot shows each
// note's stem at its x, five pixels wide zoomed in, its top at the value's height, in the
// colour group's colour lightened by how high the value stands.
TEST_F(X11EditorWindows, ARightDragOnTheEventLaneSetsVelocitiesAlongItsLineAndTheStemsShowThem) {
  TPublicChannel* lead = StartWithLead();
  ASSERT_NE(lead, nullptr);
  TTarlomixMainForm& f = *MainForm;
  // Eight notes of colour group 0, velocities 10 to 80.
  TNoteRecChannel* notes = PatternNoteChannel(CurrentPattern, true);
  ASSERT_NE(notes, nullptr);
  const int32_t key = (lead->Index << 16) + 0x4000;
  for (int32_t i = 0; i < 8; ++i)
    notes->AddNoteFields(24 + 48 * i, key, 24, 60 + i, 120u | (64u << 16),
                         64u | (uint32_t(10 * (i + 1)) << 8) | (128u << 16) | (128u << 24));

  TEventEditForm* roll = PressF7InWorkArea();
  ASSERT_NE(roll, nullptr) << "F7 opens the piano roll";
  ASSERT_EQ(roll->GridNotes, notes);
  // As large as the work area leaves it.
  roll->SetBounds(0, 0, std::min(1400, f.WorkPanel->Width()), std::min(800, f.WorkPanel->Height()));
  PumpFor(200);
  TEventPanel_EE* lane = roll->EventLane;
  ASSERT_NE(lane, nullptr);
  for (int32_t i = 0; i < 6 && roll->NoteColumn != 1; ++i) Key("f");
  ASSERT_EQ(roll->NoteColumn, 1) << "F reaches the velocity column";
  Key("3");  // the closest zoom preset
  ASSERT_GE(roll->View.PixelsPerTick * 8, 2.5) << "zoomed in";
  roll->TimeScroller->ScrollTo(0, 0);
  roll->ScrollUpdate(true, false);
  PumpFor(200);
  ASSERT_GT(lane->Height(), 60);
  const TPoint laneTop = lane->ClientToScreen({0, 0});
  RecordProperty("lane", std::to_string(laneTop.X) + "," + std::to_string(laneTop.Y) + " " +
                             std::to_string(lane->Width()) + "x" + std::to_string(lane->Height()));
  ASSERT_LT(roll->View.PixelOf(24 + 48 * 7) + 20, lane->Width()) << "every note in view";

  // A right drag from over the first note low to over the last note high.
  const int32_t x0 = roll->View.PixelOf(24), x1 = roll->View.PixelOf(24 + 48 * 7);
  const int32_t y0 = lane->Height() - 15, y1 = 15;
  int32_t v0 = 0, v1 = 0;
  ASSERT_TRUE(lane->ValueAtY(y0, v0));
  ASSERT_TRUE(lane->ValueAtY(y1, v1));
  const int32_t t0 = RoundTicks((roll->View.ScrollPixels + x0) * roll->View.TicksPerPixel);
  const int32_t t1 = RoundTicks((roll->View.ScrollPixels + x1) * roll->View.TicksPerPixel);
  const int32_t undoBefore = UndoCount();
  MoveTo(lane->ClientToScreen({x0, y0}));
  Button(3, true);
  for (int i = 1; i <= 10; ++i) MoveTo(lane->ClientToScreen({x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10}));
  Button(3, false);
  EXPECT_EQ(UndoCount(), undoBefore + 1) << "one undo step";
  std::string undo, redo;
  GetUndoTexts(undo, redo);
  EXPECT_EQ(undo, "Undo note velocity edit");
  ASSERT_EQ(notes->Count, 8);
  for (int32_t i = 0; i < 8; ++i) {
    const TNoteEvent* n = notes->Note(i);
    const int64_t span = std::max(t1 - t0, 1);
    const int64_t d = std::clamp<int64_t>(n->Pos - t0, 0, span);
    EXPECT_EQ(n->Velocity, v0 + d * (v1 - v0) / span) << "note " << i;
  }

  // The root screenshot: each stem at its note's x, 5 px wide, its top at the value's y.
  FlushWinBackend();
  PumpFor(300);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(RootScreenshot("event-lane-velocities", w, h, rgb));
  auto pixel = [&](int32_t x, int32_t y) -> uint32_t {
    const TPoint p = lane->ClientToScreen({x, y});
    if (p.X < 0 || p.Y < 0 || p.X >= w || p.Y >= h) return 0xFFFFFFFFu;
    const size_t i = (size_t(p.Y) * size_t(w) + size_t(p.X)) * 3;
    return uint32_t(rgb[i]) | (uint32_t(rgb[i + 1]) << 8) | (uint32_t(rgb[i + 2]) << 16);  // 0x00BBGGRR
  };
  const int32_t H = lane->Height(), hh = H - 1, baseline = H;
  for (int32_t i = 0; i < 8; ++i) {
    const TNoteEvent* n = notes->Note(i);
    const int32_t x = roll->View.PixelOf(n->Pos);
    const int32_t y = hh - int32_t(std::lround(double(n->Velocity) * hh / 128));
    const uint32_t colour = ColorAdd(NoteGroupColour(0), std::abs(baseline - y) * 100 / baseline - 60) & 0xFFFFFF;
    const int32_t row = std::max(y + 8, baseline - 4);
    if (row < baseline) {
      for (int32_t dx = -2; dx <= 2; ++dx) EXPECT_EQ(pixel(x + dx, row), colour) << "note " << i << " dx " << dx;
      EXPECT_NE(pixel(x - 3, row), colour) << "note " << i;
      EXPECT_NE(pixel(x + 3, baseline - 1), colour) << "note " << i;
    }
    EXPECT_NE(pixel(x - 2, y - 8), colour) << "nothing above the value, note " << i;
    const uint32_t inner = ColorAdd(colour, -ColorLuma(colour) / 2) & 0xFFFFFF;
    EXPECT_EQ(pixel(x, y), inner) << "the disc's centre at the value, note " << i;
  }
}


// The note grid's mouse tools as the user reaches them: "p" and a click draw a note (its
// velocity stem shows in the event lane at its x), a drag moves it two steps right and three
// rows up, a press on empty space held still turns the new note into a slide (a wiggle under
// the threshold keeps the hold, one over it ends it), and "d" and a click delete.
TEST_F(X11EditorWindows, TheNoteGridDrawsMovesHoldsAndDeletesNotesByMouse) {
  TPublicChannel* lead = StartWithLead();
  ASSERT_NE(lead, nullptr);
  TTarlomixMainForm& f = *MainForm;
  TEventEditForm* roll = PressF7InWorkArea();
  ASSERT_NE(roll, nullptr) << "F7 opens the piano roll";
  roll->SetBounds(0, 0, std::min(1400, f.WorkPanel->Width()), std::min(800, f.WorkPanel->Height()));
  roll->TimeScroller->ScrollTo(0, 0);
  roll->ScrollUpdate(true, false);
  PumpFor(200);
  TNoteRecChannel* notes = roll->GridNotes;
  ASSERT_NE(notes, nullptr);
  TEventPanel_PR* grid = roll->PianoPanel;
  ASSERT_NE(grid, nullptr);
  TNoteGrid* g = roll->SyncNoteGrid();
  const auto at = [&](int32_t tick, int32_t key) {
    return grid->ClientToScreen({g->ScreenX(tick + 0.5), g->RowToY(key) + g->RowHeight / 2});
  };
  const auto lastUndo = [] {
    std::string undo, redo;
    GetUndoTexts(undo, redo);
    return undo;
  };
  ASSERT_GT(g->RowToY(60), 0);
  ASSERT_LT(g->RowToY(64), grid->Height()) << "the middle keys in view";
  for (int32_t i = 0; i < 6 && roll->NoteColumn != 1; ++i) Key("f");
  ASSERT_EQ(roll->NoteColumn, 1) << "the event lane shows velocities";
  int w = 0, h = 0;
  std::vector<uint8_t> before, after;
  FlushWinBackend();
  PumpFor(200);
  ASSERT_TRUE(RootScreenshot("note-grid-before", w, h, before));

  Key("p");
  EXPECT_EQ(roll->Tool, etDraw);
  MoveTo(at(96, 60));
  Button(1, true);
  Button(1, false);
  ASSERT_EQ(notes->Count, 1) << "a click draws a note";
  EXPECT_EQ(notes->Note(0)->Pos, 96);
  EXPECT_EQ(notes->Note(0)->Key, 60);
  EXPECT_EQ(lastUndo(), "Undo piano roll add note");
  // Its stem stands in the event lane at its x, nothing changed a few pixels left of it.
  FlushWinBackend();
  PumpFor(300);
  ASSERT_TRUE(RootScreenshot("note-grid-drawn", w, h, after));
  const auto changed = [&](int32_t x) {
    bool any = false;
    for (int32_t y = 2; y < roll->EventLane->Height() - 1 && !any; ++y) {
      const TPoint p = roll->EventLane->ClientToScreen({x, y});
      if (p.X < 0 || p.Y < 0 || p.X >= w || p.Y >= h) continue;
      const size_t i = (size_t(p.Y) * size_t(w) + size_t(p.X)) * 3;
      any = before[i] != after[i] || before[i + 1] != after[i + 1] || before[i + 2] != after[i + 2];
    }
    return any;
  };
  const int32_t stemX = roll->View.PixelOf(96);
  EXPECT_TRUE(changed(stemX)) << "the stem at x " << stemX;
  EXPECT_FALSE(changed(stemX - 12)) << "nothing left of it";

  // A drag from it two steps right and three rows up.
  PumpFor(600);
  MoveTo(at(96, 60));
  Button(1, true);
  for (int i = 1; i <= 4; ++i) {
    const TPoint a = at(96, 60), b = at(144, 63);
    MoveTo({a.X + (b.X - a.X) * i / 4, a.Y + (b.Y - a.Y) * i / 4});
  }
  Button(1, false);
  ASSERT_EQ(notes->Count, 1);
  EXPECT_EQ(notes->Note(0)->Pos, 144);
  EXPECT_EQ(notes->Note(0)->Key, 63);
  EXPECT_EQ(lastUndo(), "Undo piano roll move note");

  // A press on empty space held still 800 ms: a slide note; a 2 px wiggle keeps the hold.
  PumpFor(600);
  const TPoint p = at(384, 62);
  MoveTo(p);
  Button(1, true);
  MoveTo({p.X + 2, p.Y});
  PumpFor(900);
  Button(1, false);
  ASSERT_EQ(notes->Count, 2);
  const int32_t id = (lead->Index << 16) + 0x4000;
  EXPECT_EQ(notes->Note(1)->Id(), id + 8) << "held still: a slide note";
  // Three pixels (at 144 dpi) end the hold: the note stays plain.
  PumpFor(600);
  const TPoint q = at(576, 62);
  MoveTo(q);
  Button(1, true);
  MoveTo({q.X + 3, q.Y});
  PumpFor(900);
  Button(1, false);
  ASSERT_EQ(notes->Count, 3);
  EXPECT_EQ(notes->Note(2)->Id(), id) << "moved: the hold ended";

  // "d" and a click delete the note under the pointer.
  Key("d");
  EXPECT_EQ(roll->Tool, etDelete);
  PumpFor(600);
  MoveTo(at(144, 63));
  Button(1, true);
  Button(1, false);
  EXPECT_EQ(notes->Count, 2);
  EXPECT_EQ(lastUndo(), "Undo piano roll delete note");
}

// The keyboard strip beside the grid: its keys stand on the grid's rows in the root screenshot
// (a black key's row dark at its left, the white keys' colour at its right); a drag of the
// select tool over keys selects their rows' notes over all time; the mute tool's click flips a
// key's notes in one undo step.
TEST_F(X11EditorWindows, TheKeyboardStripSelectsRowsAndFlipsMutesOnTheGridsRows) {
  TPublicChannel* lead = nullptr;
  TEventEditForm* roll = OpenLeadRoll(lead);
  ASSERT_NE(roll, nullptr) << "F7 opens the piano roll";
  TNoteRecChannel* notes = roll->GridNotes;
  ASSERT_NE(notes, nullptr);
  TQuickMIDIKb* kb = roll->MIDIKb;
  ASSERT_NE(kb, nullptr);
  TNoteGrid* g = roll->SyncNoteGrid();
  const int32_t id = (lead->Index << 16) + 0x4000;
  for (const auto& [pos, key] : std::vector<std::pair<int32_t, int>>{{0, 60}, {96 * 64, 61}, {96, 62}, {192, 64}})
    AddNote(*notes, pos, 24, key, id);
  roll->ContentChanged();
  PumpFor(200);
  ASSERT_GT(g->RowToY(64), 0);
  ASSERT_LT(g->RowToY(59), kb->Height()) << "the middle keys in view";
  EXPECT_EQ(kb->Width(), int32_t(53 * 1.5)) << "the strip's width at 144 dpi";
  const auto key = [&](int k, int32_t x) { return kb->ClientToScreen({x, g->RowToY(k) + g->RowHeight / 2}); };

  FlushWinBackend();
  PumpFor(200);
  int w = 0, h = 0;
  std::vector<uint8_t> shot;
  ASSERT_TRUE(RootScreenshot("keyboard-strip", w, h, shot));
  const auto pixel = [&](TPoint p) { return ShotPixel(shot, w, h, p); };
  const auto luma = Luma;
  const int32_t right = kb->Width() - 6;
  // The middle column: inside a black key, right of a white key's name.
  const int32_t middle = kb->Width() / 2;
  const uint32_t whiteOfBlackRow = pixel(key(61, right)), blackKey = pixel(key(61, middle));
  const uint32_t whiteKey = pixel(key(62, right));
  EXPECT_EQ(whiteOfBlackRow, whiteKey) << std::hex << whiteOfBlackRow << " " << whiteKey;
  EXPECT_GT(luma(whiteKey), luma(blackKey) + 600) << std::hex << whiteKey << " over " << blackKey;
  EXPECT_EQ(pixel(key(62, middle)), whiteKey) << "a white key's row is light across";

  // "e" and a drag over the keys 60 to 62: their notes are selected, the one far right too.
  Key("e");
  ASSERT_EQ(roll->Tool, etSelect);
  PumpFor(600);
  MoveTo(key(60, kb->Width() / 2));
  Button(1, true);
  MoveTo(key(61, kb->Width() / 2));
  MoveTo(key(62, kb->Width() / 2));
  Button(1, false);
  std::vector<int> selected;
  for (int i = 0; i < notes->Count; ++i)
    if (IsEventSelected(notes->Note(i))) selected.push_back(notes->Note(i)->Key);
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<int>{60, 61, 62}));

  // "t" and a click on key 64: its note is muted in one undo step.
  Key("t");
  ASSERT_EQ(roll->Tool, etMute);
  PumpFor(600);
  MoveTo(key(64, kb->Width() / 2));
  Button(1, true);
  Button(1, false);
  std::string undo, redo;
  GetUndoTexts(undo, redo);
  EXPECT_EQ(undo, "Undo piano roll flip mute");
  for (int i = 0; i < notes->Count; ++i)
    EXPECT_EQ(IsEventMuted(notes->Note(i)), notes->Note(i)->Key == 64) << notes->Note(i)->Key;
}

// A middle drag on the keyboard strip turns the note-size wheel around the pressed key: the
// rows grow (upwards) or shrink (downwards) while the pressed key's row keeps its place on the
// screen, the strip is drawn at the new size in the root screenshot, no key sounds and no note
// is drawn, and the release ends the anchor.
TEST_F(X11EditorWindows, AMiddleDragOnTheKeyboardStripResizesTheRowsAroundThePressedKey) {
  TPublicChannel* lead = nullptr;
  TEventEditForm* roll = OpenLeadRoll(lead);
  ASSERT_NE(roll, nullptr) << "F7 opens the piano roll";
  TQuickMIDIKb* kb = roll->MIDIKb;
  TPaintWheel* wheel = roll->VZoomSelect;
  ASSERT_NE(kb, nullptr);
  ASSERT_NE(wheel, nullptr);
  TNoteGrid* g = roll->SyncNoteGrid();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(wheel->Tag, kNoAnchorRow);
  const int32_t notesBefore = roll->GridNotes ? roll->GridNotes->Count : 0;
  struct TCase {
    int Key, Dy;
    bool Grows;
  };
  for (const TCase& c : {TCase{62, -90, true}, TCase{62, 90, false}}) {
    SCOPED_TRACE(c.Key);
    g = roll->SyncNoteGrid();
    const int32_t before = g->RowHeight;
    const int32_t middle = g->RowToY(c.Key) + g->RowHeight / 2;
    ASSERT_GT(middle, 0);
    ASSERT_LT(middle, kb->Height()) << "the key is in view";
    const TPoint p = kb->ClientToScreen({kb->Width() / 2, middle});
    PumpFor(600);  // apart from the last click: no double click
    MoveTo(p);
    Button(2, true);
    EXPECT_TRUE(PumpUntil([&] { return wheel->Tag == c.Key; })) << "the wheel is anchored at the pressed row";
    for (int step = 1; step <= 6; ++step) MoveTo({p.X, p.Y + c.Dy * step / 6});
    EXPECT_TRUE(PumpUntil([&] { return roll->SyncNoteGrid()->RowHeight != before; })) << "the drag changed the note size";
    EXPECT_FALSE(kb->IsKeyHeld(c.Key)) << "the strip plays nothing";
    Button(2, false);
    EXPECT_TRUE(PumpUntil([&] { return wheel->Tag == kNoAnchorRow; })) << "the release ends the anchor";
    g = roll->SyncNoteGrid();
    EXPECT_EQ(g->RowHeight > before, c.Grows) << before << " -> " << g->RowHeight;
    EXPECT_EQ(g->RowHeight, wheel->Value());
    EXPECT_NEAR(g->RowToY(c.Key) + g->RowHeight / 2, middle, 1) << "the pressed key stays in place";

    // The strip on the screen at the new size: the black key above a white pressed key is dark
    // in the middle column of its new row, the white key's row light across.
    FlushWinBackend();
    PumpFor(200);
    int w = 0, h = 0;
    std::vector<uint8_t> shot;
    ASSERT_TRUE(RootScreenshot("strip-middle-drag", w, h, shot));
    const auto pixel = [&](int key, int32_t x) {
      return ShotPixel(shot, w, h, kb->ClientToScreen({x, g->RowToY(key) + g->RowHeight / 2}));
    };
    const uint32_t white = pixel(c.Key, kb->Width() / 2), black = pixel(c.Key + 1, kb->Width() / 2);
    EXPECT_GT(Luma(white), Luma(black) + 600) << std::hex << white << " over " << black;
    EXPECT_EQ(pixel(c.Key + 1, kb->Width() - 6), pixel(c.Key, kb->Width() - 6)) << "white at the black key's right";
  }
  EXPECT_EQ(roll->GridNotes ? roll->GridNotes->Count : 0, notesBefore) << "no note drawn";
}

// The pointer over a note's right edge shows cursor 201 as X reports it (XFixes: the same
// size, hot spot and pixels the program drew); over the note's body and over empty space the
// cursor X shows is another.
TEST_F(X11EditorWindows, OverANotesRightEdgeXShowsTheResizeCursor) {
  TPublicChannel* lead = nullptr;
  TEventEditForm* roll = OpenLeadRoll(lead);
  ASSERT_NE(roll, nullptr) << "F7 opens the piano roll";
  TNoteRecChannel* notes = roll->GridNotes;
  ASSERT_NE(notes, nullptr);
  AddNote(*notes, 96, 96, 60, lead->PianoRollKey());
  roll->ContentChanged();
  PumpFor(200);
  TNoteGrid* g = roll->SyncNoteGrid();
  const auto at = [&](int32_t x, int key) {
    return roll->PianoPanel->ClientToScreen({x, g->RowToY(key) + g->RowHeight / 2});
  };
  TCursorImage edge;
  ASSERT_TRUE(GetCursorImage(GetScreenCursor(201), edge));
  ASSERT_GT(edge.Width, 0);
  ::Display* display = XOpenDisplay(Display.c_str());
  ASSERT_NE(display, nullptr);
  // Whether X shows cursor 201's picture now.
  std::string seen;
  const auto showsEdge = [&] {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) return false;
    bool same = int32_t(image->width) == edge.Width && int32_t(image->height) == edge.Height &&
                image->xhot == edge.HotX && image->yhot == edge.HotY;
    for (size_t i = 0; same && i < edge.Pixels.size(); ++i) same = uint32_t(image->pixels[i]) == edge.Pixels[i];
    seen = std::to_string(image->width) + "x" + std::to_string(image->height);
    XFree(image);
    return same;
  };
  struct TCase {
    const char* Name;
    int32_t X;
    int Key;
    int32_t Cursor;
  };
  const int32_t right = g->ScreenX(192) - 1;
  for (const TCase& c : {TCase{"empty space", g->ScreenX(300), 60, GridToolCursor(etDraw)},
                         TCase{"the body", g->ScreenX(140), 60, 7}, TCase{"the right edge", right, 60, 201},
                         TCase{"the body again", g->ScreenX(120), 60, 7}}) {
    SCOPED_TRACE(c.Name);
    MoveTo(at(c.X - 6, c.Key));
    MoveTo(at(c.X, c.Key));
    EXPECT_TRUE(PumpUntil([&] { return roll->PianoPanel->Cursor() == TCursor(c.Cursor); }))
        << "the grid's cursor " << roll->PianoPanel->Cursor();
    if (c.Cursor == 201) EXPECT_TRUE(PumpUntil(showsEdge)) << "X shows " << seen;
    else {
      PumpFor(150);
      EXPECT_FALSE(showsEdge()) << "X shows " << seen;
    }
  }
  XCloseDisplay(display);
}

}  // namespace
}  // namespace kw
