// The note and edit commands from the editor window the user opens with F7: Ctrl and Alt with
// the arrows rotate and shift the selection, the keyboard's copy, cut and paste keys fill and
// empty the internal clipboard, and each command leaves one undo step under its own name.
// The event editor copies, cuts and pastes the automation of its lane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "gui/controls/WAVWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"

namespace kw {
namespace {

using TSpans = std::vector<std::pair<int32_t, int32_t>>;

// Drives the real editor windows on a headless platform: each test opens a roll or event editor,
// puts events straight into the channel, and then sends input or calls the window's method. The
// results are read back from the song data and from the name of the newest undo step. OpenRoll has
// to run before AddNote, because it stores the channel key that new notes carry. The tick numbers
// in the tests rest on SetUp's 96 ticks a quarter in 4/4: a bar is 384 ticks and a step 24.
class NoteCommandsWindow : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MainForm->Show();
    Pump();
    ASSERT_TRUE(SetPPQ(96));
    ASSERT_TRUE(SetTimeSignature(4, 4));
    MainSwitches.Snap = snapStep;
    SetCurrentPattern(1);
    RelocateEvents = true;
  }
  // Snap and RelocateEvents are globals that outlive the window, so they are put back here; one
  // test below leaves RelocateEvents false.
  void TearDown() override {
    headless::ClearScript();
    Pump();
    MainWindowFixture::TearDown();
    MainSwitches.Snap = 0;
    RelocateEvents = true;
  }
  static void Pump() { Application->ProcessMessages(); }
  // Messages are pumped after the press and again after the release, so the window has handled
  // each one before the next is sent.
  static void PressKey(uint32_t vk) {
    headless::Key(vk, true);
    Pump();
    headless::Key(vk, false);
    Pump();
  }
  // The modifier goes down first and comes up last, so it is still held while the window handles
  // the key.
  static void WithKey(uint32_t modifier, uint32_t vk) {
    headless::Key(modifier, true);
    Pump();
    PressKey(vk);
    headless::Key(modifier, false);
    Pump();
  }
  // F7 on a new channel: its piano roll, focused (sized: 900 x 700 pixels).
  TEventEditForm* OpenRoll(bool sized = false) {
    TPublicChannel* c = AddChannel(-1, 0);
    c->SetName("Lead");
    // Leaves the new channel as the only selected one.
    for (int32_t i = 0; i < ChanList().Count(); ++i)
      ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == c);
    // The main window takes the focus first so that F7 reaches it and not an editor.
    MainForm->SetFocus();
    Pump();
    PressKey(VK_F7);
    // May be null when no roll opened; the tests assert on the result before they add notes.
    TEventEditForm* roll = LastPianoRollForm;
    if (roll) {
      roll->SetFocus();
      Pump();
      fKey = c->PianoRollKey();
      if (sized) {
        roll->SetBounds(100, 60, 900, 700);
        Pump();
      }
    }
    return roll;
  }
  // Looked up again on each call, so it follows CurrentPattern.
  TNoteRecChannel* Notes() { return PatternNoteChannel(CurrentPattern, true); }
  // InitEvent runs first to fill the whole event; the fields set after it replace its defaults.
  // The selection flag is set before the note goes in.
  void AddNote(int32_t pos, int32_t length, int key = 60, bool selected = false) {
    TNoteEvent n;
    Notes()->InitEvent(&n);
    n.Pos = pos;
    n.Length = length;
    n.Key = int16_t(key);
    n.SetId(fKey);
    if (selected) SelectEvent(&n);
    Notes()->AddEvent(&n);
  }
  // Start and length of each note in channel order. Keys and selection are not part of it, so a
  // test that cares about those checks them separately.
  TSpans Spans() {
    TSpans s;
    for (int i = 0; i < Notes()->Count; ++i) s.push_back({Notes()->Note(i)->Pos, Notes()->Note(i)->Length});
    return s;
  }
  static std::string LastUndo() {
    std::string undo, redo;
    GetUndoTexts(undo, redo);
    return undo;
  }
  // The size test must come first: with a tail longer than the string the subtraction would wrap
  // round and compare would throw. Only the tail is compared, so text in front of a command's name
  // does not matter.
  static bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
  // Moves the pointer over a tick and row of the roll's note grid.
  static void PointAt(TEventEditForm* roll, int32_t tick, int row) {
    TNoteGrid* g = roll->SyncNoteGrid();
    // Half a row height is added so the pointer lands in the middle of the row and not on its
    // border.
    const TPoint p = roll->ClientToScreen(
        {roll->GridRect.Left + g->ScreenX(tick), roll->GridRect.Top + g->RowToY(row) + g->RowHeight / 2});
    headless::MouseMove(p.X, p.Y);
    Pump();
  }
  // A delta of 120 is one wheel notch, so -240 stands for two notches down.
  static void Wheel(uint32_t modifier, int32_t delta) {
    headless::Key(modifier, true);
    Pump();
    headless::Wheel(delta);
    Pump();
    headless::Key(modifier, false);
    Pump();
  }
  // Set by OpenRoll and stamped on each note by AddNote; 0 until then.
  int32_t fKey = 0;
};

TEST_F(NoteCommandsWindow, CtrlArrowsRotateBySnapStepsAltArrowsShiftByPixelSteps) {
  TEventEditForm* roll = OpenRoll();
  ASSERT_NE(roll, nullptr);
  AddNote(24, 24);
  AddNote(96, 24);
  WithKey(VK_CONTROL, VK_RIGHT);
  EXPECT_EQ(Spans(), (TSpans{{24 + 24, 24}, {96 + 24, 24}})) << "one snap step (the step)";
  EXPECT_TRUE(EndsWith(LastUndo(), "piano roll rotate note")) << LastUndo();
  // The size of a pixel step depends on the roll's zoom, so it is worked out from the view: ticks
  // per pixel, at least 1, rounded to a whole tick.
  const int32_t px = int32_t(std::nearbyint(std::max(roll->View.TicksPerPixel, 1.0)));
  WithKey(VK_MENU, VK_LEFT);
  EXPECT_EQ(Spans(), (TSpans{{48 - px, 24}, {120 - px, 24}})) << "one pixel step";
  EXPECT_TRUE(EndsWith(LastUndo(), "piano roll shift note")) << LastUndo();
  // Shifting left stops at 0 for the whole selection.
  for (int i = 0; i < 5; ++i) roll->ShiftItems(-1, 0, 0, TShiftState{});
  EXPECT_EQ(Spans().front().first, 0);
  // The notes start 72 ticks apart (96 - 24). Finding the second at 72 when the first is at 0
  // shows that the limit holds the group back as a whole and does not squash the gap.
  EXPECT_EQ(Spans().back().first, 72);
}

TEST_F(NoteCommandsWindow, EachNoteCommandIsOneNamedUndoStep) {
  TEventEditForm* roll = OpenRoll();
  ASSERT_NE(roll, nullptr);
  // The expected lengths below depend on this minimum: both the gap from 96 to 100 and the last
  // chopped piece are exactly 4 ticks.
  ASSERT_EQ(MinNoteLength, 4);
  AddNote(0, 10);
  AddNote(96, 10);
  AddNote(100, 10);
  roll->QuickLegato(0);
  // Each note is made to end where the next begins: the first grows from 10 to 96, the second
  // shrinks from 10 to 4, and the last has no follower and keeps its 10.
  EXPECT_EQ(Spans(), (TSpans{{0, 96}, {96, 4}, {100, 10}}));
  EXPECT_TRUE(EndsWith(LastUndo(), "piano roll legato")) << LastUndo();
  ToggleUndo();
  EXPECT_EQ(Spans(), (TSpans{{0, 10}, {96, 10}, {100, 10}})) << "the undo step restores the notes";
  Notes()->Clear();
  AddNote(0, 100);
  ASSERT_EQ(roll->SnapSize(), 24);
  roll->QuickChop();
  // 100 ticks hold four whole steps of 24, which leaves a piece of 4 at 96.
  EXPECT_EQ(Spans(), (TSpans{{0, 24}, {24, 24}, {48, 24}, {72, 24}, {96, 4}}));
  EXPECT_TRUE(EndsWith(LastUndo(), "piano roll quick chopping")) << LastUndo();
}

TEST_F(NoteCommandsWindow, TheCopyAndPasteKeysPasteASecondTimeAStepLater) {
  TEventEditForm* roll = OpenRoll();
  ASSERT_NE(roll, nullptr);
  // Bar three starts at 768, so this note sits 24 ticks into its bar. That offset is what the
  // paste has to keep.
  AddNote(2 * 384 + 24, 48, 60, true);
  AddNote(2 * 384 + 96, 48, 62);
  DeviceAppCommand(acCopy);
  Pump();
  EXPECT_EQ(InternalClipboard.ContentKind, 2);
  ASSERT_EQ(InternalClipboard.Notes.Count, 1) << "the selected note only";
  DeviceAppCommand(acPaste);
  Pump();
  // The default place: the first bar at the view's left edge, the note's place in its bar kept.
  ASSERT_EQ(Notes()->Count, 3);
  EXPECT_TRUE(EndsWith(LastUndo(), "piano roll paste")) << LastUndo();
  // Collects the start of each selected note, which picks out the pasted ones.
  const auto selected = [&] {
    std::vector<int32_t> s;
    for (int i = 0; i < Notes()->Count; ++i)
      if (IsEventSelected(Notes()->Note(i))) s.push_back(Notes()->Note(i)->Pos);
    return s;
  };
  EXPECT_EQ(selected(), (std::vector<int32_t>{24})) << "the pasted note alone is selected";
  DeviceAppCommand(acPaste);
  Pump();
  ASSERT_EQ(Notes()->Count, 4);
  EXPECT_EQ(selected(), (std::vector<int32_t>{24 + 24})) << "the second paste lands a step later";
  // Cut takes the selection (the last paste) away.
  DeviceAppCommand(acCut);
  Pump();
  // Four notes less the one selected by the second paste.
  EXPECT_EQ(Notes()->Count, 3);
  EXPECT_TRUE(EndsWith(LastUndo(), "piano roll cut note")) << LastUndo();
}

TEST_F(NoteCommandsWindow, DuplicateOfATwoBarSelectionPastesAfterItAndMovesTheSelection) {
  TEventEditForm* roll = OpenRoll();
  ASSERT_NE(roll, nullptr);
  AddNote(0, 96, 60);
  AddNote(384, 96, 62);
  AddNote(3 * 384, 96, 64);
  roll->SetTimeSelection(0, 2 * 384, false);
  WithKey(VK_CONTROL, 'B');
  EXPECT_TRUE(EndsWith(LastUndo(), "piano roll duplicate note")) << LastUndo();
  // The two notes inside the selection are copied 768 ticks later, from 0 to 768 and from 384 to
  // 1152. The note already at 1152 lay outside the selection and stays, hence two equal spans
  // there.
  EXPECT_EQ(Spans(), (TSpans{{0, 96}, {384, 96}, {768, 96}, {1152, 96}, {1152, 96}}));
  // The time selection moves on by its own length, from 0..768 to 768..1536.
  EXPECT_EQ(roll->Sel.Start, 768);
  EXPECT_EQ(roll->Sel.End, 1536);
  int selected = 0;
  for (int i = 0; i < Notes()->Count; ++i) selected += IsEventSelected(Notes()->Note(i)) ? 1 : 0;
  EXPECT_EQ(selected, 2) << "the copy is selected";
}

TEST_F(NoteCommandsWindow, TheEventEditorCutsAndPastesItsAutomation) {
  TEventEditForm* events = OpenEventEdit(kTempoID, kEventEditor, oeReuse, 0);
  ASSERT_NE(events, nullptr);
  TCtrlRecChannel* lane = events->LaneEvents;
  ASSERT_NE(lane, nullptr);
  const auto fill = [&] {
    lane->Clear();
    // Eight values, one at the start of each bar, from 0 to 2688.
    for (int32_t t = 0; t < 8 * 384; t += 384) lane->AddValue(t, kTempoID, 100000 + t);
  };
  const auto positions = [&] {
    std::vector<int32_t> p;
    // Events with another id are left out, so only tempo values are compared.
    for (int i = 0; i < lane->Count; ++i)
      if (lane->GetEventAtPos(i)->Id == kTempoID) p.push_back(lane->GetEventAtPos(i)->Pos);
    return p;
  };
  // The same one-bar cut runs both ways. With relocation the later values close the gap, 768
  // moving to 384 and so on down to 2304; without it they stay and only 384 is missing.
  for (bool relocate : {true, false}) {
    fill();
    RelocateEvents = relocate;
    events->SetTimeSelection(384, 2 * 384, false);
    events->CopyCutDelete(true, false);
    EXPECT_TRUE(EndsWith(LastUndo(), "event editor cut event")) << LastUndo();
    EXPECT_EQ(InternalClipboard.CtrlLength, 384);
    if (relocate)
      EXPECT_EQ(positions(), (std::vector<int32_t>{0, 384, 768, 1152, 1536, 1920, 2304}));
    else
      EXPECT_EQ(positions(), (std::vector<int32_t>{0, 768, 1152, 1536, 1920, 2304, 2688}));
  }
  // Four bars copied into a two-bar selection paste two.
  fill();
  RelocateEvents = false;
  events->SetTimeSelection(0, 4 * 384, false);
  events->CopyCutDelete(false, false);
  // The lane is emptied after the copy, so whatever is found later came from the paste.
  lane->Clear();
  events->SetTimeSelection(384, 3 * 384, false);
  events->Paste(TEventEditForm::kDefaultPaste, true);
  EXPECT_TRUE(EndsWith(LastUndo(), "event editor paste")) << LastUndo();
  // The selection runs from 384 to 1152. The value on its end tick is expected too, while the
  // copied fourth bar, which would fall on 1536, is not.
  EXPECT_EQ(positions(), (std::vector<int32_t>{384, 768, 1152}));
  // A clipboard of another kind pastes nothing and saves no step.
  ResetInternalClipboard(2);
  // Counted after the clipboard is reset, so the comparison covers the paste alone.
  const int32_t steps = UndoCount();
  events->Paste(TEventEditForm::kDefaultPaste, true);
  EXPECT_EQ(UndoCount(), steps);
  EXPECT_EQ(positions(), (std::vector<int32_t>{384, 768, 1152}));
}

TEST_F(NoteCommandsWindow, TheWheelOverTheGridNudgesTheNearestNoteAndChangesItsVelocity) {
  TEventEditForm* roll = OpenRoll(true);
  ASSERT_NE(roll, nullptr);
  AddNote(96, 48, 60);
  AddNote(96, 48, 64);
  // The notes went straight into the channel, so the grid's list of visible notes is built before
  // the pointer is placed.
  roll->SyncNoteGrid()->BuildVisibleNotes();
  // Tick 110 lies within both notes (96 to 144), so only the row decides which is nearest.
  PointAt(roll, 110, 60);
  const int32_t step = std::max(1, int32_t(std::ceil(roll->View.TicksPerPixel)));
  // Shift: a notch up moves the nearest note a pixel's worth of ticks earlier.
  Wheel(VK_SHIFT, 120);
  ASSERT_EQ(Notes()->Count, 2);
  EXPECT_EQ(Notes()->Note(0)->Pos, 96 - step);
  EXPECT_EQ(Notes()->Note(0)->Key, 60);
  EXPECT_EQ(Notes()->Note(1)->Pos, 96) << "the other note stays";
  EXPECT_TRUE(EndsWith(LastUndo(), "piano roll shift note")) << LastUndo();
  // Alt: the column the lane shows (velocity) by 4 a notch.
  roll->NoteColumn = 1;
  Wheel(VK_MENU, -240);
  // Two notches at 4 each take 8 off the starting velocity of 100.
  EXPECT_EQ(Notes()->Note(0)->Velocity, 100 - 8);
  EXPECT_EQ(Notes()->Note(1)->Velocity, 100);
  EXPECT_TRUE(EndsWith(LastUndo(), "piano roll decrease velocity")) << LastUndo();
  EXPECT_EQ(roll->SyncNoteGrid()->Template.Velocity, 100 - 8) << "new notes take the value";
}

TEST_F(NoteCommandsWindow, TheNoteSizeWheelKeepsTheMiddleOfTheNotesInPlace) {
  TEventEditForm* roll = OpenRoll(true);
  ASSERT_NE(roll, nullptr);
  AddNote(0, 96, 70);
  AddNote(0, 96, 50);
  TNoteGrid* g = roll->SyncNoteGrid();
  EXPECT_EQ(g->RowHeight, roll->VZoomSelect->Value());
  // The middle of rows 50..70 sits at this y; after zooming it still does.
  const int32_t before = (g->RowToY(70) + g->RowToY(49)) / 2;
  roll->VZoomSelect->SetValue(roll->VZoomSelect->Value() + 6, true);
  EXPECT_EQ(g->RowHeight, roll->VZoomSelect->Value());
  // RowToY gives the top of a row, so row 49's value is the lower border of row 50, and the
  // average is the middle of the whole block. The check allows one row of drift.
  const int32_t after = (g->RowToY(70) + g->RowToY(49)) / 2;
  EXPECT_NEAR(after, before, g->RowHeight);
}

TEST_F(NoteCommandsWindow, Key4FitsTheRowsToTheNotesAtTheLargestSizeThatFits) {
  TEventEditForm* roll = OpenRoll(true);
  ASSERT_NE(roll, nullptr);
  AddNote(0, 96, 70);
  AddNote(0, 96, 50);
  PressKey('4');
  TNoteGrid* g = roll->SyncNoteGrid();
  // Rows 48..72 (two of margin each side) in the lane less 32 pixels, at most 22 pixels a row.
  const int32_t room = roll->GridRect.Height() - 32;
  ASSERT_GT(room, 0);
  // Rows 48 to 72 are 25 rows. A room of 600 pixels would give 24 a row, which is held to 22; the
  // zoom control's minimum is the lower limit.
  const int32_t expected = std::clamp(room / 25, roll->VZoomSelect->Min(), 22);
  EXPECT_EQ(g->RowHeight, expected);
  EXPECT_EQ(roll->VZoomSelect->Value(), expected);
  const int32_t middle = (g->RowToY(72) + g->RowToY(47)) / 2;
  EXPECT_NEAR(middle, roll->GridRect.Height() / 2, 1) << "centred";
}

TEST_F(NoteCommandsWindow, DeleteSpacePullsLaterNotesAndMarkersLeft) {
  TEventEditForm* roll = OpenRoll();
  ASSERT_NE(roll, nullptr);
  AddNote(0, 96);
  AddNote(384 + 48, 96);
  AddNote(3 * 384, 96);
  std::string name;
  int32_t pos = 3 * 384;
  roll->AddAutoMarker(name, pos, false);
  roll->InsertDeleteSpace(384, 2 * 384, false, true);
  // The bar from 384 to 768 is removed: the note at 432 starts inside it and goes, and the one at
  // 1152 moves back 384 ticks to 768.
  EXPECT_EQ(Spans(), (TSpans{{0, 96}, {2 * 384, 96}}));
  ASSERT_EQ(PatternTable[CurrentPattern].Markers.size(), 1u);
  EXPECT_EQ(PatternTable[CurrentPattern].Markers[0].Pos, 2 * 384);
  // Inserting slices a note that spans the start.
  roll->InsertDeleteSpace(48, 96, false, false);
  // 48 ticks go in at 48. The first note is cut there, its second half moves to 96, and the note
  // at 768 moves to 816.
  EXPECT_EQ(Spans(), (TSpans{{0, 48}, {96, 48}, {2 * 384 + 48, 96}}));
}

TEST_F(NoteCommandsWindow, GlueNeighbourGluesTheHotNoteOnceAndSavesNothingWithoutANeighbour) {
  TEventEditForm* roll = OpenRoll(true);
  ASSERT_NE(roll, nullptr);
  AddNote(0, 96);
  AddNote(96, 48);
  AddNote(300, 48);
  TNoteGrid* g = roll->SyncNoteGrid();
  g->BuildVisibleNotes();
  const std::string before = LastUndo();
  // The pointer over the middle of the first note makes it the hot note.
  g->HitTest(g->ScreenX(48), g->RowToY(60) + g->RowHeight / 2);
  // GlueNeighbour works from the hot note, so the calls below mean nothing unless the hit test
  // found the first one.
  ASSERT_EQ(g->HotIndex, 0);
  EXPECT_FALSE(roll->GlueNeighbour(hzLeftEdge)) << "nothing before the first note";
  EXPECT_EQ(LastUndo(), before) << "no undo step";
  EXPECT_TRUE(roll->GlueNeighbour(hzRightEdge));
  // The first two notes touch at 96 and become one of 96 + 48 = 144 ticks; the note at 300 is left
  // alone.
  EXPECT_EQ(Spans(), (TSpans{{0, 144}, {300, 48}}));
  EXPECT_TRUE(IsEventSelected(Notes()->Note(0)));
  EXPECT_TRUE(EndsWith(LastUndo(), "piano roll glue")) << LastUndo();
  ToggleUndo();
  EXPECT_EQ(Spans(), (TSpans{{0, 96}, {96, 48}, {300, 48}})) << "one undo step";
}

TEST_F(NoteCommandsWindow, FitToTempoIsOneUndoStepAndKeepsTheNotes) {
  TEventEditForm* roll = OpenRoll();
  ASSERT_NE(roll, nullptr);
  AddNote(10, 50);
  AddNote(100, 20, 64);
  roll->FitToTempo();
  EXPECT_TRUE(EndsWith(LastUndo(), "piano roll fit to tempo")) << LastUndo();
  // None of these starts is a multiple of the 24-tick step, so a command that snapped the notes
  // would show up here.
  EXPECT_EQ(Spans(), (TSpans{{10, 50}, {100, 20}}));
}

TEST_F(NoteCommandsWindow, SwapSegmentsTradesTheNotesOfTwoSpans) {
  TEventEditForm* roll = OpenRoll();
  ASSERT_NE(roll, nullptr);
  AddNote(0, 96);
  AddNote(384, 96, 60, true);
  AddNote(2 * 384 + 48, 96);
  std::string name;
  int32_t pos = 384;
  roll->AddAutoMarker(name, pos, false);
  roll->SwapSegments(384, 2 * 384, 4 * 384);
  // The spans differ in length, 384..768 and 768..1536. The second moves to the front, taking its
  // note from 816 to 432; the first then begins at 384 + 768 = 1152, and its note with it. The
  // note at 0 lies before both and stays.
  EXPECT_EQ(Spans(), (TSpans{{0, 96}, {384 + 48, 96}, {3 * 384, 96}}));
  EXPECT_EQ(Notes()->CountSelected(), 0) << "the selection is cleared";
  ASSERT_EQ(PatternTable[CurrentPattern].Markers.size(), 1u);
  EXPECT_EQ(PatternTable[CurrentPattern].Markers[0].Pos, 384) << "only the playlist's markers move";
}

}  // namespace
}  // namespace kw
