// The note grid's gestures without a window: the grid mouse over the current pattern's notes
// and a host that stands in for the editor window. Each gesture is pressed, moved and then
// released or aborted; afterwards the notes and the undo history show what it committed (one
// undo step under its own name), or that an abort left both as before the press.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "gui/base/InfiniteDrag.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongFixture.h"
#include "song/Undo.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EditorTimeView.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGesture.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/main/SnapPanel.h"

namespace kw {
namespace {

constexpr int32_t kChannel = 0x4000;

struct TNote {
  int32_t Pos, Length, Key;
  bool Selected = false, Muted = false;
  bool operator==(const TNote&) const = default;
};
using TNotes = std::vector<TNote>;

std::ostream& operator<<(std::ostream& o, const TNote& n) {
  return o << "{" << n.Pos << ", " << n.Length << ", " << n.Key << (n.Selected ? ", selected" : "")
           << (n.Muted ? ", muted" : "") << "}";
}

// The editor window as the gestures see it: the grid over the pattern's notes at one pixel a
// tick and ten pixels a row, the step snap, and a record of what was asked of the view.
class TModelHost final : public TNoteGestureHost {
 public:
  TNoteGrid G;
  TEditorTimeView V;
  int32_t ToolNow = etDraw;
  bool RightShiftDown = false, RightAltDown = false, Holds = false;
  std::vector<std::string> Asked;
  int32_t ZoomA = -1, ZoomB = -1;
  double Scroll = 0;
  bool Captured = false;

  TModelHost() {
    G.Notes = PatternNoteChannel(CurrentPattern, true);
    G.SetChannelKey(kChannel);
    G.RowHeight = 10;
    G.View.Width = 2000;
    G.View.Height = 1400;
    G.LeftResizing = true;
    V.EffectiveSnap = snapStep;
    V.Snap = snapStep;
  }

  TNoteGrid* Grid() override { return &G; }
  const TEditorTimeView& View() const override { return V; }
  int32_t Tool() const override { return ToolNow; }
  int32_t UndoKind() const override { return ukPatternNotes; }
  bool KeyDown(uint32_t vk) const override {
    return (vk == VK_RSHIFT && RightShiftDown) || (vk == VK_RMENU && RightAltDown);
  }
  TShiftState DeviceShift() const override { return 0; }
  bool HoldClick() const override { return Holds; }

  bool DeselectAll(bool withUndo) override {
    if (G.Notes->CountSelected() == 0) return false;
    if (withUndo) SaveUndo(G.UndoPrefix + "deselect " + G.ItemWord, ukPatternNotes);
    G.Notes->DeselectAll();
    return true;
  }
  bool GlueNeighbour(int32_t) override { return false; }
  void ContentChanged() override {}
  void LengthChanged() override {}
  void ProjectModified() override {}
  void SetChannel(int32_t) override { Asked.push_back("channel"); }
  bool SlideDown() const override { return false; }
  bool PortaDown() const override { return false; }
  void TakeGlide(bool, bool, int32_t) override {}
  const TNoteRecChannel* Stamp() override { return nullptr; }
  void StampPlaced() override {}

  double TimeScroll() const override { return Scroll; }
  void ScrollTimeTo(double position) override { Scroll = position; }
  void ScrollRowsTo(int32_t) override {}
  void ZoomToFit(double) override { Asked.push_back("fit"); }
  void ZoomToKeys() override { Asked.push_back("keys"); }
  void ZoomToDragRect(int32_t a, int32_t b, bool) override {
    ZoomA = a;
    ZoomB = b;
  }
  void AutoScroll(int32_t, int32_t, std::function<void()>) override {}
  void StopAutoScroll() override {}
  void SetScrubMarker(int32_t) override {}
  void SetMarkedKeys(int32_t, int32_t) override {}
  void SetHoverGroup(int32_t) override {}

  void Repaint(bool) override {}
  void BeginDamage() override {}
  void FlushDamage() override {}
  void InvalidateGrid() override {}
  void ShowOverlay(int32_t, bool) override {}
  void FlashNote(int32_t) override {}
  void FlashSelection() override {}
  void SetCursor(int32_t) override {}
  void ShowHint(const std::string&) override {}
  void ShowRectangleHint(const std::string&, const std::string&, int32_t, int32_t) override {}
  void ShowHoldRing(int32_t) override {}
  void CloseHoldRing() override {}
  void PreviewNote(const TNoteEvent&) override {}
  void StopNotePreview() override {}

  void Capture(bool on) override { Captured = on; }
  TPoint ScreenPoint(int32_t x, int32_t y) override { return {x, y}; }
  int32_t GridWidth() const override { return G.View.Width; }
  bool SetHoldTimer(int32_t) override { return true; }

  void OpenOptionsMenu() override { Asked.push_back("options"); }
  void OpenEditorMenu(int32_t, TPoint) override { Asked.push_back("menu"); }
  void ShowPatternPicker() override { Asked.push_back("picker"); }
  void OpenNoteProperties(int32_t, TPoint) override { Asked.push_back("properties"); }
};

// A point of the grid: a tick (one pixel each) and the middle of a key's row.
struct TAt {
  int32_t Tick, Key;
};

class NoteGestures : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    SetGUIThread();
    ChanList().Clear();
    SetUndoLevels(20);
    fGroups = NoteGroupsEnabled;
    fGhosts = EditableGhosts;
    fAnimations = FancyAnimationsLevel;
    NoteGroupsEnabled = EditableGhosts = false;
    FancyAnimationsLevel = 0;
    auto host = std::make_unique<TModelHost>();
    Host = host.get();
    Mouse = std::make_unique<TNoteGridMouse>(std::move(host));
  }
  void TearDown() override {
    Mouse.reset();
    NoteGroupsEnabled = fGroups;
    EditableGhosts = fGhosts;
    FancyAnimationsLevel = fAnimations;
    SetUndoLevels(20);
    ChanList().Clear();
    SongFixture::TearDown();
  }
  TNoteRecChannel& Notes() { return *PatternNoteChannel(CurrentPattern, true); }
  void Add(const TNote& n) {
    TNoteEvent e;
    Notes().InitEvent(&e);
    e.Pos = n.Pos;
    e.Length = n.Length;
    e.Key = int16_t(n.Key);
    e.SetId(kChannel);
    if (n.Selected) SelectEvent(&e);
    if (n.Muted) e.FlagsByte |= kNoteMuted;
    Notes().AddEvent(&e);
  }
  TNotes All() {
    TNotes s;
    for (int i = 0; i < Notes().Count; ++i) {
      const TNoteEvent* n = Notes().Note(i);
      s.push_back({n->Pos, n->Length, n->Key, IsEventSelected(n), (n->FlagsByte & kNoteMuted) != 0});
    }
    return s;
  }
  int32_t Y(int32_t key) const { return Host->G.RowToY(key) + Host->G.RowHeight / 2; }
  void Press(int32_t button, TShiftState shift, TAt at) {
    Host->G.BuildVisibleNotes();
    Mouse->Press(button, shift, at.Tick, Y(at.Key));
  }
  void Move(TShiftState shift, TAt at) { Mouse->Motion(shift, at.Tick, Y(at.Key)); }
  std::string TopUndo() const { return UndoCount() > 0 ? UndoItemAt(0)->Name : ""; }

  TModelHost* Host = nullptr;
  std::unique_ptr<TNoteGridMouse> Mouse;

 private:
  bool fGroups = false, fGhosts = false;
  int32_t fAnimations = 0;
};

// Two notes: A from 96 for 96 on key 60, B from 384 for 96 on key 62.
const TNote kA{96, 96, 60}, kB{384, 96, 62};

TNote Sel(TNote n) {
  n.Selected = true;
  return n;
}

// A drag: the tool, the button, the shift state and the right-hand keys at the press, the
// notes before, the press and the moves, the drag mode it starts, and what its release leaves
// (the notes and the undo step's name; "" for none).
struct TDragCase {
  const char* What;
  int32_t Tool, Button;
  TShiftState Shift;
  bool RightShift;
  TNotes Before;
  TAt At;
  std::vector<TAt> Moves;
  int32_t Mode;
  TNotes After;
  const char* Undo;
};

const TDragCase kDrags[] = {
    {"a note drawn and dragged one row up", etDraw, 0, 0, false, {kA, kB}, {200, 64}, {{250, 65}}, gmMoveNew,
     {kA, {240, 24, 65}, kB}, "piano roll add note"},
    {"a note moved by its body", etDraw, 0, 0, false, {kA, kB}, {144, 60}, {{170, 60}, {192, 59}}, gmMoveOne,
     {{144, 96, 59}, kB}, "piano roll move note"},
    {"a note's end dragged", etDraw, 0, 0, false, {kA, kB}, {189, 60}, {{237, 60}}, gmResizeRight,
     {{96, 144, 60}, kB}, "piano roll resize note"},
    {"a note's start dragged", etDraw, 0, 0, false, {kA, kB}, {98, 60}, {{122, 60}}, gmResizeLeft,
     {{120, 72, 60}, kB}, "piano roll resize note"},
    {"the selection moved", etDraw, 0, 0, false, {Sel(kA), Sel(kB)}, {144, 60}, {{192, 62}}, gmMoveOne,
     {Sel({144, 96, 62}), Sel({432, 96, 64})}, "piano roll move note"},
    {"the selection cloned with Shift", etDraw, 0, ssShift, false, {Sel(kA)}, {144, 60}, {{240, 60}}, gmClone,
     {kA, Sel({192, 96, 60})}, "piano roll clone note"},
    {"a shared boundary moved with Shift", etDraw, 0, ssShift, false, {kA, {192, 96, 60}}, {189, 60}, {{213, 60}},
     gmResizeRight, {{96, 120, 60}, {216, 72, 60}}, "piano roll split move note"},
    {"the selection scaled from an end with the right Shift", etDraw, 0, ssShift, true, {Sel(kA), Sel(kB)},
     {189, 60}, {{285, 60}}, gmResizeRight, {Sel({96, 192, 60}), Sel({672, 192, 62})}, "piano roll resize note"},
    {"a delete sweep with the right button", etDraw, 1, 0, false, {kA, kB}, {50, 60}, {{144, 60}, {430, 62}},
     gmDeleteSweep, {}, "piano roll delete note"},
    {"the delete tool clicked on a note", etDelete, 0, 0, false, {kA, kB}, {144, 60}, {}, gmDeleteSweep, {kB},
     "piano roll delete note"},
    {"a mute sweep", etMute, 0, 0, false, {kA, kB}, {144, 60}, {{430, 62}}, gmMuteSweep,
     {{96, 96, 60, false, true}, {384, 96, 62, false, true}}, "piano roll mute note"},
    {"a selection rectangle", etSelect, 0, 0, false, {kA, kB}, {50, 63}, {{150, 61}, {300, 59}}, gmSelectRect,
     {Sel(kA), kB}, ""},
    {"a selection rectangle with Shift keeps the selection", etSelect, 0, ssShift, false, {kA, Sel(kB)}, {50, 63},
     {{300, 59}}, gmSelectRect, {Sel(kA), Sel(kB)}, "piano roll note selection"},
    {"a zoom rectangle", etZoom, 0, 0, false, {kA, kB}, {50, 63}, {{300, 59}}, gmZoomRect, {kA, kB}, ""},
    {"the view grabbed", etDraw, 2, 0, false, {kA, kB}, {144, 60}, {{100, 58}}, gmPan, {kA, kB}, ""},
    {"a slice cut across a note", etSlice, 0, ssShift, false, {kA, kB}, {144, 61}, {{144, 59}}, gmSliceCut,
     {{96, 48, 60}, Sel({144, 48, 60}), kB}, "piano roll slice note"},
    {"a scrub", etPlayback, 0, 0, false, {kA, kB}, {50, 60}, {{500, 60}}, gmScrub, {kA, kB}, ""},
    {"fill paint", etPaint, 0, ssShift, false, {kA}, {0, 64}, {{100, 64}}, gmFillPaint,
     {Sel({0, 24, 64}), Sel({24, 24, 64}), Sel({48, 24, 64}), Sel({72, 24, 64}), Sel({96, 24, 64}), kA},
     "piano roll fill paint note"},
    {"step paint", etPolyPaint, 0, 0, false, {kA}, {0, 64}, {{50, 64}}, gmStepPaint,
     {Sel({0, 24, 64}), Sel({24, 24, 64}), Sel({48, 24, 64}), kA}, "piano roll step paint note"},
    // The paint tool's right button off the notes mutes one note a column, the nearest the
    // pointer's row; the press's own column decides whether the sweep mutes or unmutes (a
    // muted note there: unmute; none: mute).
    {"mono paint's right button mutes the notes it passes", etPaint, 1, 0, false, {kA, kB}, {50, 70},
     {{144, 60}, {430, 62}}, gmMonoMute, {{96, 96, 60, false, true}, {384, 96, 62, false, true}},
     "piano roll mono paint note"},
    {"mono paint's right button mutes only the nearest row", etPaint, 1, 0, false, {kA, {96, 96, 70}}, {50, 64},
     {{150, 61}}, gmMonoMute, {{96, 96, 70}, {96, 96, 60, false, true}}, "piano roll mono paint note"},
    {"mono paint's right button pressed above a muted note unmutes", etPaint, 1, 0, false,
     {{96, 96, 60, false, true}, {384, 96, 62, false, true}}, {144, 70}, {{430, 62}}, gmMonoMute, {kA, kB},
     "piano roll mono paint note"},
    {"mono paint's right button pressed off the notes mutes what it passes", etPaint, 1, 0, false,
     {{96, 96, 60, false, true}, kB}, {50, 70}, {{430, 62}}, gmMonoMute,
     {{96, 96, 60, false, true}, {384, 96, 62, false, true}}, "piano roll mono paint note"},
    {"mono paint's right button clears the selection", etPaint, 1, 0, false, {Sel(kA), kB}, {50, 70},
     {{430, 62}}, gmMonoMute, {{96, 96, 60, false, true}, {384, 96, 62, false, true}},
     "piano roll mono paint note"},
};

class NoteGestureDrags : public NoteGestures, public ::testing::WithParamInterface<TDragCase> {};

// Released, the gesture leaves its edit and one undo step; aborted (Escape or a lost capture)
// after the same moves, it leaves the notes and the history as the press found them.
TEST_P(NoteGestureDrags, ReleaseCommitsOneStepAndAbortLeavesTheSongAsBefore) {
  const TDragCase& c = GetParam();
  for (const bool abort : {false, true}) {
    SCOPED_TRACE(abort ? "aborted" : "released");
    Notes().Clear();
    for (const TNote& n : c.Before) Add(n);
    Host->ToolNow = c.Tool;
    Host->RightShiftDown = c.RightShift;
    SaveUndo("before", ukPatternNotes);
    const TNotes before = All();
    const int32_t steps = UndoCount();
    Press(c.Button, c.Shift, c.At);
    EXPECT_EQ(Mouse->DragMode(), c.Mode);
    for (const TAt& m : c.Moves) Move(c.Shift, m);
    if (abort) {
      Mouse->Abort();
      EXPECT_EQ(All(), before);
      EXPECT_EQ(UndoCount(), steps);
      EXPECT_EQ(TopUndo(), "before");
    } else {
      Mouse->Release(c.Shift, c.Moves.empty() ? c.At.Tick : c.Moves.back().Tick,
                     Y(c.Moves.empty() ? c.At.Key : c.Moves.back().Key));
      EXPECT_EQ(All(), c.After);
      EXPECT_EQ(UndoCount(), steps + (*c.Undo ? 1 : 0));
      EXPECT_EQ(TopUndo(), *c.Undo ? c.Undo : "before");
    }
    EXPECT_FALSE(Mouse->Busy());
    EXPECT_FALSE(Host->Captured);
    // Undoing the step gives back the notes before the press.
    if (!abort && *c.Undo) {
      UndoStep(1);
      EXPECT_EQ(All(), before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Each, NoteGestureDrags, ::testing::ValuesIn(kDrags),
                         [](const ::testing::TestParamInfo<TDragCase>& info) {
                           std::string name;
                           for (const char* p = info.param.What; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// What a gesture asks of the window besides the notes.
TEST_F(NoteGestures, TheViewGesturesAskTheWindowAndEditNothing) {
  Add(kA);
  Host->ToolNow = etZoom;
  Press(0, 0, {50, 63});
  Move(0, {300, 59});
  Mouse->Release(0, 300, Y(59));
  EXPECT_EQ(Host->ZoomA, 50);
  EXPECT_EQ(Host->ZoomB, 300);
  // The zoom tool's right button zooms out at once: no gesture.
  Press(1, 0, {50, 63});
  EXPECT_FALSE(Mouse->Busy());
  EXPECT_EQ(Host->Asked, std::vector<std::string>{"fit"});
  // The grab keeps the pressed tick under the pointer.
  Host->ToolNow = etDraw;
  Press(2, 0, {144, 60});
  Move(0, {100, 60});
  EXPECT_DOUBLE_EQ(Host->Scroll, 44);
  // A press during the grab ends it and opens the options.
  Press(0, 0, {100, 60});
  EXPECT_FALSE(Mouse->Busy());
  EXPECT_EQ(Host->Asked.back(), "options");
  EXPECT_EQ(All(), TNotes{kA});
}

// The press that ends at once: right Alt with the right button snaps the note's place.
TEST_F(NoteGestures, QuickQuantizeIsOneStepWithoutAGesture) {
  Add({100, 96, 60});
  Host->RightAltDown = true;
  const int32_t steps = UndoCount();
  Press(1, ssAlt, {148, 60});
  EXPECT_FALSE(Mouse->Busy());
  EXPECT_EQ(All(), (TNotes{{96, 96, 60}}));
  EXPECT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(TopUndo(), "piano roll quick quantize note");
}

// Held still, a gesture turns into another: a drawn note cycles its glide, a pressed body is
// cloned, a delete press on empty space becomes a vertical cut. The first tick of the hold
// timer only shows the ring.
TEST_F(NoteGestures, AHoldTurnsTheGestureIntoAnother) {
  Host->Holds = true;
  Add(kA);
  Press(0, 0, {200, 64});
  ASSERT_EQ(Mouse->DragMode(), gmMoveNew);
  Mouse->HoldTick();
  EXPECT_FALSE(IsSlideNote(Notes().Note(1)));
  Mouse->HoldTick();
  EXPECT_TRUE(IsSlideNote(Notes().Note(1)));
  Mouse->Release(0, 200, Y(64));
  EXPECT_EQ(TopUndo(), "piano roll add note");

  Press(0, 0, {144, 60});
  ASSERT_EQ(Mouse->DragMode(), gmMoveOne);
  Mouse->HoldTick();
  Mouse->HoldTick();
  EXPECT_EQ(Mouse->DragMode(), gmClone);
  Mouse->Release(ssShift, 144, Y(60));
  EXPECT_EQ(TopUndo(), "piano roll clone note");
  EXPECT_EQ(Notes().Count, 3);

  Host->ToolNow = etDelete;
  Press(0, 0, {600, 70});
  ASSERT_EQ(Mouse->DragMode(), gmDeleteSweep);
  Mouse->HoldTick();
  Mouse->HoldTick();
  EXPECT_EQ(Mouse->DragMode(), gmHeldSliceCut);
  Mouse->Abort();
  EXPECT_EQ(Notes().Count, 3);
}

}  // namespace
}  // namespace kw
