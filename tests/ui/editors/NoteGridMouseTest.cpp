// The piano roll's mouse tools from the window the user opens with F7: the pointer is moved,
// pressed and released over the note grid through the headless backend, the hold timer runs
// on the fake clock, and every gesture leaves one undo step under its own name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/EngineLocks.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/MixVoice.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "ui/browser/PickerForm.h"
#include "ui/browser/PickerItems.h"
#include "ui/editors/EventEditForm.h"
#include "gui/controls/QuickMIDIKb.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EventLane.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/GenericAnimForm.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/TouchInput.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/WAVWheel.h"
#include "song/ModelHooks.h"
#include "ui/editors/KbDIBmpList_PRText.h"
#include "ui/editors/LanePaint.h"
#include "ui/editors/MagicLasso.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"
#include "support/MenuScript.h"
#include "support/TempDir.h"
#include "core/HostGlobals.h"
#include "song/ProjectFile.h"
#include "ui/main/EditorMenu.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

struct TNote {
  int32_t Pos, Length, Key;
  bool operator==(const TNote&) const = default;
};
using TNotes = std::vector<TNote>;

std::ostream& operator<<(std::ostream& o, const TNote& n) {
  return o << "{" << n.Pos << ", " << n.Length << ", " << n.Key << "}";
}

class NoteGridMouse : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, Dpi(), 60, 40);
    MainWindowFixture::SetUp();
    MainForm->Show();
    Pump();
    ASSERT_TRUE(SetPPQ(96));
    ASSERT_TRUE(SetTimeSignature(4, 4));
    MainSwitches.Snap = snapStep;
    SetCurrentPattern(1);
    TPublicChannel* c = AddChannel(-1, 0);
    for (int32_t i = 0; i < ChanList().Count(); ++i)
      ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == c);
    MainForm->SetFocus();
    Pump();
    headless::KeyPress(VK_F7);
    Pump();
    fRoll = LastPianoRollForm;
    ASSERT_NE(fRoll, nullptr);
    fKey = c->PianoRollKey();
    fRoll->SetBounds(100, 60, 900, 700);
    fRoll->SetFocus();
    fRoll->SetTimeZoom(1);
    Pump();
    ASSERT_EQ(fRoll->SnapSize(), 24);
    UseFakeClock(true);
  }
  void TearDown() override {
    UseFakeClock(false);
    headless::ClearScript();
    Pump();
    MainWindowFixture::TearDown();
    MainSwitches.Snap = 0;
  }
  static void Pump() { Application->ProcessMessages(); }
  virtual int32_t Dpi() const { return 96; }
  TNoteRecChannel* Notes() { return PatternNoteChannel(CurrentPattern, true); }
  TNoteGrid& Grid() { return *fRoll->SyncNoteGrid(); }
  void AddNote(int32_t pos, int32_t length, int key, bool selected = false, bool muted = false) {
    AddNoteOf(fKey, pos, length, key, selected, muted);
  }
  // A note of the channel whose piano-roll key is id (another channel's shows behind).
  void AddNoteOf(int32_t id, int32_t pos, int32_t length, int key, bool selected = false, bool muted = false) {
    TNoteEvent n;
    Notes()->InitEvent(&n);
    n.Pos = pos;
    n.Length = length;
    n.Key = int16_t(key);
    n.SetId(id);
    if (selected) SelectEvent(&n);
    if (muted) n.FlagsByte |= kNoteMuted;
    Notes()->AddEvent(&n);
    Grid().BuildVisibleNotes();
  }
  TNotes All() {
    TNotes s;
    for (int i = 0; i < Notes()->Count; ++i) s.push_back({Notes()->Note(i)->Pos, Notes()->Note(i)->Length, Notes()->Note(i)->Key});
    return s;
  }
  // The screen point of a tick and key in the note grid (dy pixels below the row's top + 1/2).
  TPoint At(double tick, int key, int dy = 0) {
    TNoteGrid& g = Grid();
    return fRoll->ClientToScreen({fRoll->GridRect.Left + g.ScreenX(tick), fRoll->GridRect.Top + g.RowToY(key) + g.RowHeight / 2 + dy});
  }
  static void MoveTo(TPoint p) {
    headless::MouseMove(p.X, p.Y);
    Pump();
  }
  static void Button(int button, bool down) {
    headless::MouseButton(button, down);
    Pump();
  }
  static void Hold(uint32_t vk, bool down) {
    headless::Key(vk, down);
    Pump();
  }
  // Gestures stand apart in time: a second press soon after the first is a double click.
  void Drag(TPoint from, TPoint to, int button = 0) {
    Apart();
    MoveTo(from);
    Button(button, true);
    MoveTo({(from.X + to.X) / 2, (from.Y + to.Y) / 2});
    MoveTo(to);
    Button(button, false);
  }
  void Click(TPoint p, int button = 0) { Drag(p, p, button); }
  static void Apart() {
    AdvanceFakeClockMs(1000);
    Pump();
  }
  static void Wait(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 5) {
      AdvanceFakeClockMs(5);
      Pump();
    }
  }
  // Advances the fake clock and pumps until done holds; false when it still fails after ms.
  static bool WaitFor(const std::function<bool()>& done, int32_t ms = 5000) {
    for (int32_t t = 0; !done(); t += 5) {
      if (t >= ms) return false;
      AdvanceFakeClockMs(5);
      Pump();
    }
    return true;
  }
  static std::string LastUndo() {
    std::string undo, redo;
    GetUndoTexts(undo, redo);
    return undo;
  }
  // Clears the notes and presses the left button on empty space (a note is drawn there).
  TPoint PressOnAnEmptyGrid() {
    Notes()->Clear();
    Apart();
    const TPoint p = At(192 + 5, 60);
    MoveTo(p);
    Button(0, true);
    return p;
  }
  static void ClickButton(TQuickBtn* b) {
    Apart();
    MoveTo(b->ClientToScreen({b->Width() / 2, b->Height() / 2}));
    Button(0, true);
    Button(0, false);
  }
  void Tool(int32_t tool) {
    fRoll->Tool = tool;
    fRoll->SyncNoteGrid();
  }
  TEventEditForm* fRoll = nullptr;
  int32_t fKey = 0;
};

TEST_F(NoteGridMouse, AClickDrawsANoteAndADragMovesIt) {
  Click(At(96 + 5, 60));
  ASSERT_EQ(All(), (TNotes{{96, Notes()->Note(0)->Length, 60}}));
  EXPECT_GT(Notes()->Note(0)->Length, 0);
  EXPECT_NE(LastUndo().find("piano roll add note"), std::string::npos) << LastUndo();
  // From the note two steps right and three rows up.
  Drag(At(96 + 5, 60), At(96 + 48 + 5, 63));
  EXPECT_EQ(All(), (TNotes{{144, Notes()->Note(0)->Length, 63}}));
  EXPECT_NE(LastUndo().find("piano roll move note"), std::string::npos) << LastUndo();
}

// A note dragged to another row sounds there, and its row is lit while the button holds it.
TEST_F(NoteGridMouse, ANoteDraggedToAnotherRowLightsThatRowUntilReleased) {
  Click(At(96 + 5, 60));
  Apart();
  MoveTo(At(96 + 5, 60));
  Button(0, true);
  MoveTo(At(96 + 5, 62));
  const std::vector<uint8_t>& held = fRoll->PianoPanel->Look.HeldKeys;
  ASSERT_GT(held.size(), 62u);
  EXPECT_EQ(held[62], 1);
  Button(0, false);
  EXPECT_EQ(held[62], 0);
}

TEST_F(NoteGridMouse, HoldingStillCyclesSlidePortamentoAndPlain) {
  const TPoint p = At(192 + 5, 60);
  MoveTo(p);
  Button(0, true);
  ASSERT_EQ(Notes()->Count, 1);
  const int32_t id = fKey;
  const auto state = [&] {
    const TNoteEvent* n = Notes()->Note(0);
    return std::pair<int32_t, bool>{n->Id(), (n->FlagsByte & 0x10) != 0};
  };
  Wait(740);
  EXPECT_EQ(state(), (std::pair<int32_t, bool>{id, false})) << "plain before 750 ms";
  MoveTo({p.X + 1, p.Y});  // a wiggle under the threshold keeps the hold
  Wait(20);
  EXPECT_EQ(state(), (std::pair<int32_t, bool>{id + 8, false})) << "slide at 750 ms";
  Wait(750);
  EXPECT_EQ(state(), (std::pair<int32_t, bool>{id, true})) << "portamento at 1500 ms";
  Wait(750);
  EXPECT_EQ(state(), (std::pair<int32_t, bool>{id, false})) << "plain at 2250 ms";
  Button(0, false);
  // Moving two pixels first cancels the hold.
  Notes()->Clear();
  Apart();
  MoveTo(At(384 + 5, 62));
  Button(0, true);
  MoveTo({At(384 + 5, 62).X + 2, At(384 + 5, 62).Y});
  Wait(1000);
  Button(0, false);
  ASSERT_EQ(Notes()->Count, 1);
  EXPECT_EQ(Notes()->Note(0)->Id(), id) << "the hold was cancelled";
}

// A held press shows the filling ring at the pointer from the hold timer's first tick; moving
// past the threshold, or the release, takes it away.
TEST_F(NoteGridMouse, AHoldShowsItsRingUntilMovedOrReleased) {
  const auto rings = [] {
    return std::count_if(GenericAnimForms().begin(), GenericAnimForms().end(),
                         [](const TGenericAnimForm* f) { return f->StepRoutine == HoldRingStep; });
  };
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "moved" : "released");
    const TPoint p = PressOnAnEmptyGrid();
    Wait(300);
    EXPECT_EQ(rings(), 0) << "not before the first tick";
    Wait(100);
    EXPECT_EQ(rings(), 1) << "the first tick at 375 ms";
    if (moved) MoveTo({p.X + 2, p.Y});
    else Button(0, false);
    Pump();
    EXPECT_EQ(rings(), 0);
    if (moved) Button(0, false);
  }
}

TEST_F(NoteGridMouse, DeleteClickTakesTheTopmostNoteADragEveryNotePassed) {
  AddNote(0, 96, 60);
  AddNote(24, 96, 60);
  AddNote(192, 48, 60);
  AddNote(288, 48, 60);
  Tool(etDelete);
  Click(At(48, 60));
  EXPECT_EQ(All(), (TNotes{{0, 96, 60}, {192, 48, 60}, {288, 48, 60}})) << "the later drawn (topmost) one";
  EXPECT_NE(LastUndo().find("piano roll delete note"), std::string::npos) << LastUndo();
  Drag(At(10, 60), At(300, 60));
  EXPECT_EQ(All(), TNotes{});
}

// Another channel's notes shown behind ("Ghost channels"): a delete or mute drag with Shift
// held sweeps them too when "Editable ghosts" is on; without Shift or the option they stay.
TEST_F(NoteGridMouse, ShiftSweepsEditableGhostsToo) {
  TPublicChannel* other = AddChannel(-1, 0);
  ASSERT_NE(other, nullptr);
  const int32_t ghostId = other->PianoRollKey();
  struct TRestore {
    ~TRestore() { GhostChannels = EditableGhosts = false; }
  } restore;
  GhostChannels = true;
  struct TCase {
    int32_t Tool;
    bool Editable, Shift, Swept;
  };
  for (const TCase& c : {TCase{etDelete, true, true, true}, TCase{etDelete, true, false, false},
                         TCase{etDelete, false, true, false}, TCase{etMute, true, true, true}}) {
    SCOPED_TRACE(testing::Message() << "tool " << c.Tool << " editable " << c.Editable << " shift " << c.Shift);
    EditableGhosts = c.Editable;
    Notes()->Clear();
    AddNote(0, 48, 60);
    AddNoteOf(ghostId, 200, 48, 60);
    fRoll->ContentChanged();
    Pump();
    Tool(c.Tool);
    Grid().BuildVisibleNotes();
    ASSERT_EQ(Grid().Ghosts.size(), 1u) << "the other channel's note shows behind";
    if (c.Shift) Hold(VK_SHIFT, true);
    Drag(At(24, 60), At(300, 60));
    if (c.Shift) Hold(VK_SHIFT, false);
    const TNoteEvent* ghost = nullptr;
    for (int i = 0; i < Notes()->Count; ++i)
      if (Notes()->Note(i)->Id() == ghostId) ghost = Notes()->Note(i);
    if (c.Tool == etDelete) {
      EXPECT_EQ(ghost == nullptr, c.Swept);
      EXPECT_EQ(Notes()->Count, c.Swept ? 0 : 1) << "the own note is deleted";
    } else {
      ASSERT_NE(ghost, nullptr);
      EXPECT_EQ(IsEventMuted(ghost), c.Swept);
    }
  }
}

// The extra buttons: the context button opens the "Target channel" menu at the point (on
// empty space and on the channel's own note) and, on another channel's note shown behind,
// switches the roll to that channel; the pick button on empty space opens the picker on its
// pattern list and on a note acts as a rectangle press, keeping the notes.
TEST_F(NoteGridMouse, TheExtraButtonsOpenTheTargetChannelMenuPickAChannelAndListPatterns) {
  static int32_t which = -1;
  static TPoint at{};
  const auto saved = EditorSeams.PopupSubmenu;
  struct TRestore {
    decltype(EditorSeams.PopupSubmenu) Saved;
    ~TRestore() {
      EditorSeams.PopupSubmenu = Saved;
      GhostChannels = false;
      if (PlugListForm) {
        PlugListForm->ClosePicker(false);
        for (int i = 0; i < 20 && PlugListForm; ++i) Application->ProcessMessages();
      }
    }
  } restore{saved};
  EditorSeams.PopupSubmenu = [](TEventEditForm*, int32_t part, TPoint screen) {
    which = part;
    at = screen;
    return true;
  };
  const int32_t own = fRoll->ChannelIndex;
  TPublicChannel* other = AddChannel(-1, 0);
  ASSERT_NE(other, nullptr);
  GhostChannels = true;
  AddNote(0, 48, 60);
  AddNoteOf(other->PianoRollKey(), 200, 48, 60);
  fRoll->ContentChanged();
  Pump();

  for (const TPoint p : {At(400, 60), At(24, 60)}) {
    which = -1;
    Click(p, 4);
    EXPECT_EQ(which, esTargetChannel);
    EXPECT_EQ(at, p);
    EXPECT_EQ(fRoll->ChannelIndex, own);
  }
  EXPECT_EQ(Notes()->Count, 2) << "nothing drawn or deleted";
  // The pick button on the first note goes on as a press and leaves the picker shut.
  Click(At(24, 60), 3);
  EXPECT_EQ(PlugListForm, nullptr);
  EXPECT_EQ(Notes()->Count, 2);
  // The context button on the other channel's note shown behind.
  which = -1;
  Click(At(224, 60), 4);
  EXPECT_EQ(which, -1);
  EXPECT_EQ(fRoll->ChannelIndex, other->Index);
  fRoll->SetChannel(own, false);
  Pump();
  EXPECT_EQ(Notes()->Count, 2);
  // The pick button on empty space.
  const int32_t undoBefore = UndoCount();
  Click(At(400, 62), 3);
  ASSERT_NE(PlugListForm, nullptr);
  EXPECT_EQ(PlugListForm->Model.Mode, kPickerProject);
  EXPECT_EQ(UndoCount(), undoBefore) << "no note drawn";
}

TEST_F(NoteGridMouse, AMuteSweepBegunOnAMutedNoteUnmutesAllItPasses) {
  AddNote(0, 48, 60, false, true);
  AddNote(96, 48, 60);
  AddNote(192, 48, 60, false, true);
  Tool(etMute);
  Drag(At(10, 60), At(200, 60));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(IsEventMuted(Notes()->Note(i))) << i;
  EXPECT_NE(LastUndo().find("piano roll mute note"), std::string::npos) << LastUndo();
}

TEST_F(NoteGridMouse, ALeftEdgeResizeKeepsTheLastPartialCell) {
  fRoll->LeftResizing = true;
  AddNote(96, 30, 60);
  Drag(At(96, 60), At(96 + 96, 60));
  EXPECT_EQ(All(), (TNotes{{120, 6, 60}}));
  EXPECT_NE(LastUndo().find("piano roll resize note"), std::string::npos) << LastUndo();
}

TEST_F(NoteGridMouse, RightShiftOnASelectedRightEdgeScalesInQuartersWithAlt) {
  AddNote(0, 96, 60, true);
  AddNote(96, 96, 62, true);
  const TPoint edge = At(192 - 1, 62);
  MoveTo(edge);
  Hold(VK_RSHIFT, true);
  Button(0, true);
  Hold(VK_RSHIFT, false);
  Hold(VK_MENU, true);
  MoveTo(At(240 - 1 + 3, 62));
  ASSERT_NE(ModelHooks().EditorPreviewContainer(), nullptr) << "the notes the scaling started from";
  EXPECT_EQ(ModelHooks().EditorPreviewContainer()->Count, 2);
  Button(0, false);
  EXPECT_EQ(ModelHooks().EditorPreviewContainer(), nullptr);
  Hold(VK_MENU, false);
  EXPECT_EQ(All(), (TNotes{{0, 120, 60}, {120, 120, 62}}));
  EXPECT_NE(MainForm->HintText().find("Scaling: 125.00%"), std::string::npos) << MainForm->HintText();
}

// With the "Events" snap a moved note's start or end jumps to another note's edge within 7
// pixels: the other note is drawn in the guide colour while the button holds, and the release
// takes the guides away. Alt, or no edge near enough, leaves the pointer's tick.
TEST_F(NoteGridMouse, WithTheEventsSnapAMoveJumpsToAnotherNotesEdgeAndShowsTheGuides) {
  // The editor's own snap menu chooses "Events" (the main snap has no such kind).
  SetEditorSnap(*fRoll, snapEvents);
  Pump();
  ASSERT_EQ(fRoll->View.EffectiveSnap & 0xFF, snapEvents);
  ASSERT_NEAR(fRoll->View.TicksPerPixel, 1, 0.01) << "7 pixels are 7 ticks";
  constexpr int32_t kNone = kNoGuide;
  struct TCase {
    const char* Name;
    double From, To;  // the pointer's ticks on key 62 (the moved note: 200..248 there)
    bool Alt;
    TNotes After;
    int32_t GuideStart, GuideEnd;
    TNotes Others = {};  // more notes beside the two, left out of After
  };
  const std::vector<TCase> cases = {
      {"the body's start meets the other's end", 220, 73, false, {{0, 48, 60}, {48, 48, 62}}, 48, 96},
      {"nothing near enough", 220, 80, false, {{0, 48, 60}, {60, 48, 62}}, kNone, kNone},
      {"Alt keeps the pointer's tick", 220, 73, true, {{0, 48, 60}, {53, 48, 62}}, kNone, kNone},
      {"the right edge with no edge near", 247, 230, false, {{0, 48, 60}, {200, 31, 62}}, kNone, kNone},
      {"the right edge meets a start 3 ticks on", 247, 280, false, {{0, 48, 60}, {200, 84, 62}}, kNone, 284,
       {{284, 24, 60}}},
      // The end would meet tick 20, but tick 0 stops the start first: no guide on a missed edge.
      {"the body's end snapped past tick 0", 230, 4, false, {{0, 48, 60}, {0, 48, 62}}, kNone, kNone,
       {{20, 10, 60}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Notes()->Clear();
    AddNote(0, 48, 60);
    AddNote(200, 48, 62);
    for (const TNote& n : c.Others) AddNote(n.Pos, n.Length, n.Key);
    fRoll->ContentChanged();
    Pump();
    const TPoint other = At(24, 60);
    const uint32_t plain = headless::ScreenPixel(other.X, other.Y);
    Apart();
    MoveTo(At(c.From, 62));
    Button(0, true);
    if (c.Alt) Hold(VK_MENU, true);
    MoveTo(At((c.From + c.To) / 2, 62));
    MoveTo(At(c.To, 62));
    ASSERT_NE(fRoll->Gesture, nullptr);
    EXPECT_EQ(fRoll->Gesture->GuideStart, c.GuideStart);
    EXPECT_EQ(fRoll->Gesture->GuideEnd, c.GuideEnd);
    Pump();
    const bool guided = c.GuideStart == 48;
    EXPECT_EQ(headless::ScreenPixel(other.X, other.Y) != plain, guided) << "the other note on the guide";
    Button(0, false);
    if (c.Alt) Hold(VK_MENU, false);
    TNotes after = All();
    std::erase_if(after, [&](const TNote& n) { return std::find(c.Others.begin(), c.Others.end(), n) != c.Others.end(); });
    std::sort(after.begin(), after.end(), [](const TNote& a, const TNote& b) { return std::tie(a.Pos, a.Key) < std::tie(b.Pos, b.Key); });
    // Without a jump the pointer's pixel decides, within a tick.
    const int32_t slack = c.GuideStart == kNone && c.GuideEnd == kNone ? 1 : 0;
    ASSERT_EQ(after.size(), c.After.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_NEAR(after[i].Pos, c.After[i].Pos, slack) << i;
      EXPECT_NEAR(after[i].Length, c.After[i].Length, slack) << i;
      EXPECT_EQ(after[i].Key, c.After[i].Key) << i;
    }
    EXPECT_EQ(fRoll->Gesture->GuideStart, kNone);
    EXPECT_EQ(fRoll->Gesture->GuideEnd, kNone);
    Pump();
    EXPECT_EQ(headless::ScreenPixel(other.X, other.Y), plain) << "the release ends the guides";
  }
}

TEST_F(NoteGridMouse, ASelectionMovesUpToTheTopRowAndLeftToZero) {
  AddNote(48, 24, 68, true);
  AddNote(96, 24, 60, true);
  const TPoint a = At(96 + 5, 60);
  MoveTo(a);
  Button(0, true);
  MoveTo({a.X - 400, a.Y - 400});
  MoveTo({a.X - 500, a.Y - 2000});
  Button(0, false);
  EXPECT_EQ(All(), (TNotes{{0, 24, 131}, {48, 24, 123}}));
}

TEST_F(NoteGridMouse, ShiftOnASelectedNoteClonesInPlace) {
  AddNote(0, 48, 60, true);
  MoveTo(At(10, 60));
  Hold(VK_SHIFT, true);
  Button(0, true);
  Hold(VK_SHIFT, false);
  MoveTo(At(96 + 10, 60));
  Button(0, false);
  EXPECT_EQ(All(), (TNotes{{0, 48, 60}, {96, 48, 60}}));
  EXPECT_NE(LastUndo().find("piano roll clone note"), std::string::npos) << LastUndo();
}

TEST_F(NoteGridMouse, RightButtonHeldOnEmptySpaceCutsAlongTime) {
  AddNote(0, 96, 60);
  AddNote(0, 96, 61);
  const TPoint p = At(48 + 2, 62);
  MoveTo(p);
  Button(1, true);
  Wait(800);
  MoveTo(At(48 + 2, 59));
  Button(1, false);
  TNotes all = All();
  std::sort(all.begin(), all.end(), [](const TNote& a, const TNote& b) { return std::tie(a.Pos, a.Key) < std::tie(b.Pos, b.Key); });
  EXPECT_EQ(all, (TNotes{{0, 48, 60}, {0, 48, 61}, {48, 48, 60}, {48, 48, 61}}));
  EXPECT_NE(LastUndo().find("piano roll slice note"), std::string::npos) << LastUndo();
}

// The rectangle a select-tool, zoom-tool or Ctrl drag stretches is on the screen while the button holds
// it, whichever way it was dragged, in its gesture's colour; the release takes it away.
TEST_F(NoteGridMouse, TheDraggedRectangleIsShownInItsColourWhileHeldAndGoneAtRelease) {
  struct TCase {
    int32_t Tool;
    bool Ctrl;
    int32_t FromTick, FromKey, ToTick, ToKey;
    uint32_t Frame;  // 0xRRGGBB
  } const cases[] = {
      {etSelect, false, 96, 58, 384, 66, 0x72A3E2},  // right and up
      {etSelect, false, 384, 66, 96, 58, 0x72A3E2},  // left and down
      {etSelect, false, 384, 58, 96, 66, 0x72A3E2},  // left and up
      {etSelect, false, 96, 66, 384, 58, 0x72A3E2},  // right and down
      {etDraw, true, 384, 66, 96, 58, 0x72A3E2},     // Ctrl with the draw tool selects too
      {etZoom, false, 384, 66, 96, 58, 0x75EE83},    // the zoom rectangle
  };
  const auto near = [](uint32_t p, uint32_t want) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((p >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 4) return false;
    return true;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.FromTick << "," << c.FromKey << " to " << c.ToTick << "," << c.ToKey);
    Notes()->Clear();
    Grid().BuildVisibleNotes();
    Tool(c.Tool);
    fRoll->SetTimeZoom(1);
    Pump();
    // The rectangle's left frame on a row between the two ends, away from the pointer's.
    const int32_t left = std::min(c.FromTick, c.ToTick);
    const auto frame = [&] {
      Pump();
      const TPoint p = At(left, 62);
      return headless::ScreenPixel(p.X + 1, p.Y) & 0xFFFFFF;
    };
    const auto inside = [&] {
      const TPoint p = At((c.FromTick + c.ToTick) / 2, 62);
      return headless::ScreenPixel(p.X, p.Y) & 0xFFFFFF;
    };
    Apart();
    MoveTo(At(c.ToTick, c.ToKey));  // read with the pointer where the release leaves it
    const uint32_t plain = frame(), plainInside = inside();
    ASSERT_FALSE(near(plain, c.Frame));
    MoveTo(At(c.FromTick, c.FromKey));
    if (c.Ctrl) Hold(VK_CONTROL, true);
    Button(0, true);
    MoveTo(At((c.FromTick + c.ToTick) / 2, (c.FromKey + c.ToKey) / 2));
    MoveTo(At(c.ToTick, c.ToKey));
    const uint32_t shown = frame();
    EXPECT_TRUE(near(shown, c.Frame)) << std::hex << shown << " then " << frame();
    EXPECT_NE(inside(), plainInside) << "the lightened inside";
    Button(0, false);
    if (c.Ctrl) Hold(VK_CONTROL, false);
    EXPECT_FALSE(fRoll->PianoPanel->Look.MarqueeShown);
    if (c.Tool != etZoom) {  // the zoom rectangle's release moves the view
      EXPECT_EQ(frame(), plain);
      EXPECT_EQ(inside(), plainInside);
    }
  }
}

// The slice tool's cut line is drawn while dragged (the left button's blue) and wiped at release.
TEST_F(NoteGridMouse, TheSliceToolsCutLineIsShownWhileDragged) {
  Tool(etSlice);
  const TPoint from = At(96, 62), to = At(384, 62);
  const TPoint middle{(from.X + to.X) / 2, from.Y};
  const auto pixel = [&] {
    Pump();
    return headless::ScreenPixel(middle.X, middle.Y) & 0xFFFFFF;
  };
  Apart();
  MoveTo(to);  // read with the pointer where the release leaves it
  const uint32_t plain = pixel();
  MoveTo(from);
  Button(0, true);
  MoveTo({middle.X, from.Y});
  MoveTo(to);
  const uint32_t drawn = pixel();
  EXPECT_NE(drawn, plain);
  EXPECT_GT(int(drawn & 0xFF), int(drawn >> 16) + 80) << std::hex << drawn << ": blue";
  Button(0, false);
  EXPECT_FALSE(fRoll->PianoPanel->Look.CutLineShown);
  EXPECT_EQ(pixel(), plain);
}

// A drawn note is a slide note while SlideBtn is down and a portamento note while PortaBtn is.
TEST_F(NoteGridMouse, TheSlideAndPortamentoButtonsGiveTheDrawnNoteItsGlide) {
  const auto clickButton = [&](TQuickBtn* b) { ClickButton(b); };
  ASSERT_TRUE(fRoll->SlideBtn && fRoll->PortaBtn);
  struct TCase {
    bool Slide, Porta;
    int32_t IdOffset;
    bool PortaFlag;
  } const cases[] = {{false, false, 0, false}, {true, false, 8, false}, {false, true, 0, true}, {false, false, 0, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "slide " << c.Slide << ", portamento " << c.Porta);
    if (fRoll->SlideBtn->Down() != c.Slide) clickButton(fRoll->SlideBtn);
    if (fRoll->PortaBtn->Down() != c.Porta) clickButton(fRoll->PortaBtn);
    ASSERT_EQ(fRoll->SlideBtn->Down(), c.Slide);
    ASSERT_EQ(fRoll->PortaBtn->Down(), c.Porta);
    Notes()->Clear();
    Grid().BuildVisibleNotes();
    Click(At(96 + 5, 60));
    ASSERT_EQ(Notes()->Count, 1);
    EXPECT_EQ(Notes()->Note(0)->Id(), fKey + c.IdOffset);
    EXPECT_EQ((Notes()->Note(0)->FlagsByte & 0x10) != 0, c.PortaFlag);
    EXPECT_EQ(fRoll->SlideBtn->Down(), c.Slide);
    EXPECT_EQ(fRoll->PortaBtn->Down(), c.Porta);
  }
}

// The slide and portamento buttons draw their captions in the program's glyph font: each
// caption is a picture of its own there, at the densities a window is shown in.
TEST_F(NoteGridMouse, TheSlideAndPortamentoButtonsDrawAPictureEach) {
  ASSERT_TRUE(fRoll->SlideBtn && fRoll->PortaBtn);
  for (const int32_t height : {16, 24}) {
    std::vector<std::vector<uint32_t>> pictures;
    for (TQuickBtn* b : {fRoll->SlideBtn, fRoll->PortaBtn}) {
      TQuickFont font;
      font.SetName(b->QuickFont().Name());
      font.SetHeight(float(height));
      TDIB dib;
      dib.SetSizeAndDepth(40, 40, 32);
      dib.FillRect({0, 0, 40, 40}, 0xFFFFFFFFu, 256);
      TRectD r{0, 0, 40, 40};
      dib.DrawTextF(font, b->Caption(), r, 0x8000, 0xFF000000u, 256);
      std::vector<uint32_t> px;
      int32_t inked = 0;
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
          px.push_back(dib.GetPixelColor(x, y));
          inked += (dib.GetPixelColor(x, y) & 0xFF) < 128;
        }
      EXPECT_GT(inked, height) << b->Name() << " at " << height << " px draws its glyph";
      pictures.push_back(px);
    }
    EXPECT_NE(pictures[0], pictures[1]) << "slide and portamento look alike at " << height << " px";
  }
}

// Clicking a note, or dragging its end, hands its glide to SlideBtn and PortaBtn, so the next
// drawn note glides like it; a drawn note held still until its glide cycles leaves the buttons
// as they were, so the notes drawn after it stay plain.
TEST_F(NoteGridMouse, AClickedNoteHandsItsGlideToTheButtonsAHeldDrawnNoteDoesNot) {
  ASSERT_TRUE(fRoll->SlideBtn && fRoll->PortaBtn);
  const auto setButtons = [&](bool slide, bool porta) {
    if (fRoll->SlideBtn->Down() != slide) ClickButton(fRoll->SlideBtn);
    if (fRoll->PortaBtn->Down() != porta) ClickButton(fRoll->PortaBtn);
    ASSERT_EQ(fRoll->SlideBtn->Down(), slide);
    ASSERT_EQ(fRoll->PortaBtn->Down(), porta);
  };
  const auto drawnGlide = [&](int32_t tick) {
    Click(At(tick + 5, 60));
    for (int i = 0; i < Notes()->Count; ++i)
      if (Notes()->Note(i)->Pos == tick) return std::pair{Notes()->Note(i)->Id() - fKey, (Notes()->Note(i)->FlagsByte & 0x10) != 0};
    return std::pair{-1, false};
  };
  struct TCase {
    const char* What;
    bool SlideBefore, PortaBefore;
    int32_t IdOffset;  // the clicked note's: 8 for a slide note
    bool PortaFlag, RightEdge;
    bool Slide, Porta;  // the buttons after the release
  } const cases[] = {
      {"a slide note clicked", false, false, 8, false, false, true, false},
      {"a portamento note clicked", true, false, 0, true, false, false, true},
      {"a plain note clicked", false, true, 0, false, false, false, false},
      {"a slide note's end dragged", false, false, 8, false, true, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    setButtons(c.SlideBefore, c.PortaBefore);
    Notes()->Clear();
    AddNoteOf(fKey + c.IdOffset, 384, 48, 64);
    if (c.PortaFlag) Notes()->Note(0)->FlagsByte |= 0x10;
    Grid().BuildVisibleNotes();
    if (c.RightEdge) Drag(At(384 + 48 - 1, 64), At(384 + 96 - 1, 64));
    else Click(At(384 + 20, 64));
    ASSERT_EQ(Notes()->Count, 1);
    EXPECT_EQ(fRoll->SlideBtn->Down(), c.Slide);
    EXPECT_EQ(fRoll->PortaBtn->Down(), c.Porta);
    EXPECT_EQ(drawnGlide(96), std::pair(c.Slide ? 8 : 0, c.Porta)) << "the next drawn note";
  }
  // The clicked note's colour group goes to the colour button too, not only to the next note.
  Notes()->Clear();
  AddNoteOf(fKey, 384, 48, 64);
  Notes()->Note(0)->FlagsByte = uint8_t((Notes()->Note(0)->FlagsByte & 0xF0) | 5);
  Grid().BuildVisibleNotes();
  Click(At(384 + 20, 64));
  EXPECT_EQ(fRoll->ColorGroup, 5);
  EXPECT_EQ(fRoll->ColorBtn->Tag, 5);
  EXPECT_EQ(fRoll->ColorBtn->Caption(), "6");
  Notes()->Clear();
  Grid().BuildVisibleNotes();
  // Held still, a drawn note turns into a slide note; the buttons and later notes stay plain.
  setButtons(false, false);
  PressOnAnEmptyGrid();
  Wait(800);
  ASSERT_EQ(Notes()->Count, 1);
  ASSERT_EQ(Notes()->Note(0)->Id(), fKey + 8) << "the hold made it a slide note";
  Button(0, false);
  EXPECT_FALSE(fRoll->SlideBtn->Down());
  EXPECT_FALSE(fRoll->PortaBtn->Down());
  EXPECT_EQ(drawnGlide(384), std::pair(0, false));
}

// While a note, or the selection, is dragged by its body, the rows it lands on are shaded across
// the grid; the release takes the shade away.
TEST_F(NoteGridMouse, TheRowsADraggedNoteLandsOnAreShadedUntilTheRelease) {
  struct TCase {
    const char* What;
    bool Selected;
    int ToKey, Low, High;
  } const cases[] = {
      {"one note", false, 63, 63, 63},
      {"the selection", true, 61, 61, 63},
  };
  const auto pixel = [&](int key) {
    Pump();
    const TPoint p = At(24, key);
    return headless::ScreenPixel(p.X, p.Y) & 0xFFFFFF;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Notes()->Clear();
    AddNote(96, 48, 60, c.Selected);
    if (c.Selected) AddNote(144, 48, 62, true);
    const TPoint from = At(96 + 10, 60), to = At(96 + 10, c.ToKey);
    Apart();
    MoveTo(to);
    const uint32_t plain = pixel(c.High), below = pixel(c.Low - 1);
    MoveTo(from);
    Button(0, true);
    MoveTo(to);
    EXPECT_EQ(fRoll->PianoPanel->Look.MarkedLow, c.Low);
    EXPECT_EQ(fRoll->PianoPanel->Look.MarkedHigh, c.High);
    EXPECT_NE(pixel(c.High), plain) << "the landing rows shaded";
    EXPECT_EQ(pixel(c.Low - 1), below) << "the row below them not";
    Button(0, false);
    EXPECT_EQ(fRoll->PianoPanel->Look.MarkedLow, -1);
    EXPECT_EQ(pixel(c.High), plain);
  }
}

// Each gesture is one undo step under its own name.
TEST_F(NoteGridMouse, EachGestureIsOneNamedUndoStep) {
  struct TCase {
    int32_t Tool;
    uint32_t Modifier;
    int Button;
    int32_t FromTick, ToTick, Key;
    const char* Name;
  };
  const TCase cases[] = {
      {etDraw, 0, 0, 10, 10, 70, "piano roll add note"},
      {etDraw, 0, 0, 0 + 5, 96 + 5, 60, "piano roll move note"},
      {etDelete, 0, 0, 5, 5, 60, "piano roll delete note"},
      {etMute, 0, 0, 5, 5, 60, "piano roll mute note"},
      {etSlice, 0, 0, 24 + 2, 24 + 2, 60, "piano roll slice note"},
      {etPaint, VK_SHIFT, 0, 96, 200, 70, "piano roll fill paint note"},
      {etPaint, 0, 0, 96, 200, 70, "piano roll mono paint note"},
      {etPolyPaint, 0, 0, 96, 200, 70, "piano roll step paint note"},
      {etSelect, 0, 0, 0, 300, 60, "piano roll deselect note"},
  };
  for (const TCase& c : cases) {
    Notes()->Clear();
    AddNote(0, 48, 60, c.Tool == etSelect);
    const int32_t before = UndoCount();
    Tool(c.Tool);
    if (c.Tool == etSlice) {
      Drag(At(c.FromTick, 61), At(c.ToTick, 59));
    } else {
      Apart();
      if (c.Modifier) Hold(c.Modifier, true);
      MoveTo(At(c.FromTick, c.Key));
      Button(c.Button, true);
      if (c.Modifier) Hold(c.Modifier, false);
      MoveTo(At(c.ToTick, c.Key));
      Button(c.Button, false);
    }
    EXPECT_EQ(UndoCount(), before + 1) << c.Name;
    EXPECT_NE(LastUndo().find(c.Name), std::string::npos) << c.Name << ": " << LastUndo();
  }
}

// ---- the magic lasso: the bare pointer circling notes

class MagicLassoGrid : public NoteGridMouse {
 protected:
  void SetUp() override {
    NoteGridMouse::SetUp();
    if (HasFatalFailure()) return;
    fRoll->MagicLasso = true;
    // The window manager deactivates and activates the window again.
    fRoll->Perform(WM_ACTIVATE, WA_INACTIVE, 0);
    fRoll->Perform(WM_ACTIVATE, WA_ACTIVE, 0);
    Pump();
  }
  // The pointer around a centre (screen) in steps of 15 degrees, msPerPoint apart.
  void Circle(TPoint centre, int32_t rx, int32_t ry, double turns, int32_t msPerPoint) {
    const int32_t steps = int32_t(turns * 24);
    for (int32_t i = 0; i <= steps; ++i) {
      const double a = i * 2 * 3.14159265358979 / 24;
      MoveTo({centre.X + int32_t(std::lround(rx * std::cos(a))), centre.Y + int32_t(std::lround(ry * std::sin(a)))});
      AdvanceFakeClockMs(msPerPoint);
    }
  }
  static int32_t Selected(TNoteRecChannel* n) {
    int32_t c = 0;
    for (int i = 0; i < n->Count; ++i) c += IsEventSelected(n->Note(i)) ? 1 : 0;
    return c;
  }
};

TEST_F(MagicLassoGrid, CirclingTwoNotesSelectsThemInOneStepOneNeedsShift) {
  ASSERT_EQ(LassoEditor(), fRoll) << "the active piano roll with the option on is hooked";
  AddNote(96, 24, 60);
  AddNote(144, 24, 61);
  AddNote(400, 24, 60);  // outside the loop
  const TPoint a = At(96, 60), b = At(168, 61);
  const TPoint c{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
  const int32_t before = UndoCount();
  Circle(c, (b.X - a.X) / 2 + 40, 50, 1.5, 10);
  EXPECT_EQ(Selected(Notes()), 2);
  EXPECT_FALSE(IsEventSelected(Notes()->Note(2)));
  EXPECT_EQ(UndoCount(), before + 1);
  EXPECT_NE(LastUndo().find("piano roll note magic lasso"), std::string::npos) << LastUndo();

  // One note alone: nothing without Shift, selected with it.
  Notes()->DeselectAll();
  AdvanceFakeClockMs(500);
  const TPoint one = At(412, 60);
  Circle(one, 40, 40, 1.5, 10);
  EXPECT_EQ(Selected(Notes()), 0);
  AdvanceFakeClockMs(500);
  Hold(VK_SHIFT, true);
  Circle(one, 40, 40, 1.5, 10);
  Hold(VK_SHIFT, false);
  EXPECT_EQ(Selected(Notes()), 1);
  EXPECT_TRUE(IsEventSelected(Notes()->Note(2)));
}

TEST_F(MagicLassoGrid, SlowLoopsHeldButtonsAndHalfCoveredNotesNeverLasso) {
  AddNote(96, 24, 60);
  AddNote(144, 24, 61);
  const TPoint a = At(96, 60), b = At(168, 61);
  const TPoint c{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
  Circle(c, (b.X - a.X) / 2 + 40, 50, 1.5, 250);
  EXPECT_EQ(Selected(Notes()), 0) << "pauses over 200 ms";
  AdvanceFakeClockMs(500);
  Tool(etZoom);
  MoveTo({c.X + 60, c.Y});
  Button(2, true);  // the middle button grabs the view and the mouse
  Circle(c, (b.X - a.X) / 2 + 40, 50, 1.5, 10);
  Button(2, false);
  EXPECT_EQ(Selected(Notes()), 0) << "a held button";
  // A loop through the middle of the second note leaves it out: the first alone is enclosed.
  AdvanceFakeClockMs(500);
  Circle({a.X + 6, a.Y}, 40 + 6, 40, 1.5, 10);
  EXPECT_EQ(Selected(Notes()), 0);
}

TEST_F(MagicLassoGrid, CirclingExactlyTheSelectionZoomsToIt) {
  AddNote(96, 24, 60, true);
  AddNote(144, 24, 61, true);
  const double span = fRoll->View.TicksPerPixel;
  const TPoint a = At(96, 60), b = At(168, 61);
  Circle({(a.X + b.X) / 2, (a.Y + b.Y) / 2}, (b.X - a.X) / 2 + 40, 50, 1.5, 10);
  EXPECT_EQ(Selected(Notes()), 2);
  EXPECT_LT(fRoll->View.TicksPerPixel, span) << "zoomed in to the selection";
}

TEST_F(MagicLassoGrid, TheTrailStaysWithinItsBoundAndAClosedEditorIsUnhooked) {
  for (int32_t i = 0; i < 400; ++i) {
    AddLassoPoint(fRoll, {13 * i, (i & 1) * 13}, 1000 + uint32_t(i), false);
    ASSERT_LE(LassoTrail().Points.size(), size_t(kLassoMaxPoints)) << i;
  }
  EXPECT_GE(LassoTrail().Points.size(), size_t(kLassoKeptPoints));
  ASSERT_EQ(LassoEditor(), fRoll);
  fRoll->CloseEditor();
  Pump();
  EXPECT_EQ(LassoEditor(), nullptr) << "closing never leaves the editor hooked";
}

// With groups enabled a click of the delete or mute tool takes the note's whole group along.
TEST_F(NoteGridMouse, SweepsTakeTheWholeGroupOnlyWhileGroupsAreEnabled) {
  struct {
    bool Groups;
    int32_t Tool;
    TNotes Left;
    int Muted;
  } cases[] = {{false, etDelete, {{96, 24, 62}, {192, 24, 64}, {288, 24, 65}}, 0},
               {true, etDelete, {{288, 24, 65}}, 0},
               {false, etMute, {{0, 24, 60}, {96, 24, 62}, {192, 24, 64}, {288, 24, 65}}, 1},
               {true, etMute, {{0, 24, 60}, {96, 24, 62}, {192, 24, 64}, {288, 24, 65}}, 3}};
  for (const auto& c : cases) {
    Notes()->Clear();
    AddNote(0, 24, 60);
    AddNote(96, 24, 62);
    AddNote(192, 24, 64);
    AddNote(288, 24, 65);
    for (int i = 0; i < 3; ++i) Notes()->Note(i)->Group = 5;
    Grid().BuildVisibleNotes();
    NoteGroupsEnabled = c.Groups;
    Tool(c.Tool);
    Click(At(5, 60));
    NoteGroupsEnabled = false;
    EXPECT_EQ(All(), c.Left) << c.Groups << " tool " << c.Tool;
    int muted = 0;
    for (int i = 0; i < Notes()->Count; ++i) muted += IsEventMuted(Notes()->Note(i)) ? 1 : 0;
    EXPECT_EQ(muted, c.Muted) << c.Groups << " tool " << c.Tool;
  }
}

// Two touching notes of one group: with groups on, a drag from their shared edge moves the
// first note; with groups off the same drag lengthens it.
TEST_F(NoteGridMouse, ADragFromAnEdgeSharedWithTheGroupMovesInsteadOfResizing) {
  const struct {
    bool Groups;
    TNotes After;
    const char* Undo;
  } cases[] = {{false, {{0, 72, 60}, {48, 48, 60}}, "piano roll resize note"},
               {true, {{24, 48, 60}, {72, 48, 60}}, "piano roll move note"}};  // the pair moves as one
  for (const auto& c : cases) {
    Notes()->Clear();
    AddNote(0, 48, 60);
    AddNote(48, 48, 60);
    Notes()->Note(0)->Group = Notes()->Note(1)->Group = 7;
    Grid().BuildVisibleNotes();
    NoteGroupsEnabled = c.Groups;
    Drag(At(47, 60), At(47 + 24, 60));
    NoteGroupsEnabled = false;
    EXPECT_EQ(All(), c.After) << c.Groups;
    EXPECT_NE(LastUndo().find(c.Undo), std::string::npos) << c.Groups << " " << LastUndo();
  }
}

// The pointer leaving the grid lets go of the note it hovered, unless a drag holds the mouse.
TEST_F(NoteGridMouse, ThePointerLeavingTheGridLetsGoOfTheHotNote) {
  AddNote(96, 48, 60);
  Apart();
  MoveTo(At(96 + 10, 60));
  MoveTo(At(96 + 12, 60));
  ASSERT_EQ(Grid().HotIndex, 0) << "hovering the note";
  const TPoint outside = fRoll->ClientToScreen({fRoll->GridRect.Left - 5, fRoll->GridRect.Top + 20});
  MoveTo(outside);
  EXPECT_EQ(Grid().HotIndex, -3);
  // A drag from the note that leaves the grid keeps it.
  Apart();
  MoveTo(At(96 + 10, 60));
  Button(0, true);
  MoveTo(outside);
  EXPECT_GE(Grid().HotIndex, 0) << "the drag holds the mouse";
  Button(0, false);
}

// ---- the keyboard strip beside the grid

TEST(KeyboardStripWidth, FollowsTheEditorsWidthUpToItsLimit) {
  const std::vector<std::tuple<int32_t, bool, int32_t>> cases = {
      {1600, false, 53}, {1600, true, 92}, {0, false, 39}, {0, true, 50},
      {480, false, 49},  {480, true, 80},  {-20, false, 39}, {671, false, 52}};
  for (const auto& [available, named, width] : cases)
    EXPECT_EQ(KeyboardStripWidth(available, named), width) << available << (named ? " named" : "");
}

class KeyboardStrip : public NoteGridMouse {
 protected:
  // The screen point of a key on the strip (its middle column, the row's middle).
  TPoint Key(int key) {
    TNoteGrid& g = Grid();
    TQuickMIDIKb* kb = fRoll->MIDIKb;
    return fRoll->ClientToScreen({kb->Left() + kb->Width() / 2, kb->Top() + g.RowToY(key) + g.RowHeight / 2});
  }
  void AddNoteOfOtherChannel(int32_t pos, int key) {
    TNoteEvent n;
    Notes()->InitEvent(&n);
    n.Pos = pos;
    n.Length = 24;
    n.Key = int16_t(key);
    n.SetId(fKey + 0x10000);
    Notes()->AddEvent(&n);
  }
  // Names the keys for the object's life; the naming before comes back with its end.
  struct TKeyNames {
    decltype(ChannelKeyName) Kept = ChannelKeyName;
    explicit TKeyNames(decltype(ChannelKeyName) names) { ChannelKeyName = names; }
    ~TKeyNames() { ChannelKeyName = Kept; }
  };
  std::vector<int> SelectedKeysAt() {
    std::vector<int> keys;
    for (int i = 0; i < Notes()->Count; ++i)
      if (IsEventSelected(Notes()->Note(i))) keys.push_back(Notes()->Note(i)->Key);
    std::sort(keys.begin(), keys.end());
    return keys;
  }
};

TEST_F(KeyboardStrip, StandsBesideTheGridWithAKeyOnEveryRowAtEveryNoteSize) {
  TQuickMIDIKb* kb = fRoll->MIDIKb;
  ASSERT_NE(kb, nullptr);
  EXPECT_TRUE(kb->Visible());
  EXPECT_EQ(kb->Top(), fRoll->GridRect.Top);
  EXPECT_EQ(kb->Height(), fRoll->GridRect.Height());
  EXPECT_EQ(kb->Left() + kb->Width(), fRoll->GridRect.Left);
  EXPECT_EQ(kb->Width(), 53) << "an editor wider than 672 pixels";
  for (int32_t size : {Grid().RowHeight, 30, 8}) {
    fRoll->SetRowZoom(size, Grid().View.Height / 2, 60);
    fRoll->PianoPanel->Invalidate();
    Pump();
    SyncKeyboardStrip(fRoll);
    TNoteGrid& g = Grid();
    for (int key : {48, 59, 60, 61, 66, 71, 72}) {
      const int32_t top = g.RowToY(key);
      if (top < 0 || top + g.RowHeight > g.View.Height) continue;
      int32_t v = 0;
      EXPECT_EQ(kb->KeyAtPos(kb->Width() / 2, top, v), key) << "size " << size << ": the row's top";
      EXPECT_EQ(kb->KeyAtPos(2, top + g.RowHeight - 1, v), key) << "size " << size << ": the row's bottom";
    }
  }
  // The strip's right column, beside the grid, is its border over the whole height.
  kb->Invalidate();
  Pump();
  for (const int32_t y : {kb->Top() + 1, kb->Top() + kb->Height() / 2, kb->Top() + kb->Height() - 2}) {
    const TPoint p = fRoll->ClientToScreen({kb->Left() + kb->Width() - 1, y});
    EXPECT_EQ(headless::ScreenPixel(p.X, p.Y) & 0xFFFFFF, 0x1D262Bu) << "at " << y;
  }
}

// A channel that names its keys gets the wider strip, and the grid moves right beside it.
TEST_F(KeyboardStrip, NamedKeysWidenTheStripAndTheGridFollows) {
  ASSERT_EQ(fRoll->MIDIKb->Width(), 53);
  {
    const TKeyNames names([](int32_t, int32_t, int32_t key) {
      return key == 36 ? std::string("Kick") : key == 38 ? std::string("Snare") : std::string();
    });
    fRoll->UpdateKeyColors();
    Pump();
    EXPECT_EQ(fRoll->MIDIKb->Width(), 92);
    EXPECT_EQ(fRoll->MIDIKb->Left() + 92, fRoll->GridRect.Left);
    EXPECT_EQ(fRoll->PianoPanel->Left(), fRoll->GridRect.Left);
  }
  fRoll->UpdateKeyColors();
  Pump();
  EXPECT_EQ(fRoll->MIDIKb->Width(), 53);
}

TEST_F(KeyboardStrip, ADrawToolClickPlaysTheKeyWhileTheButtonHoldsIt) {
  Apart();
  MoveTo(Key(64));
  Button(0, true);
  EXPECT_TRUE(fRoll->MIDIKb->IsKeyHeld(64));
  EXPECT_EQ(Notes()->Count, 0) << "playing a key draws nothing";
  Button(0, false);
  EXPECT_FALSE(fRoll->MIDIKb->IsKeyHeld(64));
}

// The key held on the strip sounds until its release; closing the editor is a release.
TEST_F(KeyboardStrip, ClosingTheEditorWithAKeyHeldEndsItsNote) {
  TPublicChannel* c = ChanList().GetChannel(fRoll->ChannelIndex);
  ASSERT_NE(c, nullptr);
  auto sounding = [c] {
    int n = 0;
    TMixerLockScope lock;
    for (int i = 0; QueuedNotes && i < QueuedNotes->Count(); ++i) {
      const auto* e = static_cast<const TQueuedNote*>(QueuedNotes->Get(i));
      if (e->Channel == c && e->End == kOpenUntilNoteOff) ++n;
    }
    for (int32_t i = 0; VoicePool && i < ActiveVoiceCount; ++i)
      if (VoicePool[i]->Channel == c && VoicePool[i]->End == kOpenUntilNoteOff) ++n;
    return n;
  };
  // No device is open here: the offline output lets the notes queue as a render would.
  BeginOfflineOutput();
  ASSERT_EQ(sounding(), 0);
  Apart();
  MoveTo(Key(64));
  Button(0, true);
  ASSERT_TRUE(fRoll->MIDIKb->IsKeyHeld(64));
  EXPECT_EQ(sounding(), 1) << "the held key plays";
  fRoll->Close();
  Pump();
  EXPECT_EQ(sounding(), 0) << "the note ended with the editor";
  Button(0, false);
  EndOfflineOutput();
}

TEST_F(KeyboardStrip, TheSelectToolDraggedOverKeysSelectsTheirRowsOverAllTime) {
  AddNote(0, 24, 59);
  AddNote(96, 24, 60);
  AddNote(96 * 40, 24, 61);  // far outside the view
  AddNote(200, 24, 62);
  AddNote(300, 24, 63);
  AddNoteOfOtherChannel(96, 61);
  Tool(etSelect);
  Drag(Key(60), Key(62));
  EXPECT_EQ(SelectedKeysAt(), (std::vector<int>{60, 61, 62}));
  EXPECT_FALSE(fRoll->MIDIKb->IsKeyHeld(60)) << "the press went to the grid, no key stays held";
  // Ctrl+click with the draw tool selects one key's notes.
  Tool(etDraw);
  Hold(VK_CONTROL, true);
  Click(Key(63));
  Hold(VK_CONTROL, false);
  EXPECT_EQ(SelectedKeysAt(), (std::vector<int>{63}));
  EXPECT_EQ(Notes()->Count, 6) << "nothing drawn";
}

TEST_F(KeyboardStrip, TheMuteToolFlipsEveryNoteOfTheKeyInOneUndoStep) {
  AddNote(0, 24, 60);
  AddNote(96, 24, 60, false, true);
  AddNote(192, 24, 61);
  AddNoteOfOtherChannel(0, 60);
  Tool(etMute);
  const int undoBefore = UndoCount();
  Click(Key(60));
  std::vector<std::pair<int, bool>> state;
  for (int i = 0; i < Notes()->Count; ++i)
    state.push_back({Notes()->Note(i)->Key + (Notes()->Note(i)->Id() == fKey ? 0 : 1000),
                     IsEventMuted(Notes()->Note(i))});
  std::sort(state.begin(), state.end());
  EXPECT_EQ(state, (std::vector<std::pair<int, bool>>{{60, false}, {60, true}, {61, false}, {1060, false}}));
  EXPECT_EQ(UndoCount(), undoBefore + 1);
  EXPECT_NE(LastUndo().find("piano roll flip mute"), std::string::npos) << LastUndo();
  EXPECT_FALSE(fRoll->MIDIKb->IsKeyHeld(60));
}

// A key without notes of the channel has nothing to flip: the undo history stays as it was.
TEST_F(KeyboardStrip, TheMuteToolOnAKeyWithoutNotesSavesNoUndoStep) {
  AddNote(0, 24, 60);
  AddNoteOfOtherChannel(0, 62);
  Tool(etMute);
  const int undoBefore = UndoCount();
  for (int key : {61, 62}) {
    Click(Key(key));
    EXPECT_EQ(UndoCount(), undoBefore) << "key " << key;
  }
  EXPECT_FALSE(IsEventMuted(Notes()->Note(0)));
}

// On a high-density display the strip's width follows the editor's width in unscaled pixels.
class KeyboardStripDense : public KeyboardStrip {
 protected:
  int32_t Dpi() const override { return 144; }
};

TEST_F(KeyboardStripDense, TheStripWidthComesFromTheUnscaledEditorWidth) {
  // Scale 1.5: an editor 900 pixels wide is 600 unscaled, its strip 39 + 600 / 48 = 51 unscaled
  // (76 pixels); 600 pixels wide is 400 unscaled, 47 (70 pixels).
  const std::vector<std::pair<int32_t, int32_t>> cases = {{900, 76}, {600, 70}};
  for (const auto& [width, strip] : cases) {
    fRoll->SetWidth(width);
    Pump();
    EXPECT_EQ(fRoll->MIDIKb->Width(), strip) << width;
    EXPECT_EQ(fRoll->MIDIKb->Left() + strip, fRoll->GridRect.Left) << width;
  }
}

// A middle press on the strip turns the note-size wheel: the rows grow or shrink around the
// pressed key, which stays where it was, and the strip plays nothing.
TEST_F(KeyboardStrip, AMiddlePressTurnsTheNoteSizeWheelAroundThePressedKey) {
  TPaintWheel* wheel = fRoll->VZoomSelect;
  ASSERT_NE(wheel, nullptr);
  ASSERT_EQ(wheel->Tag, kNoAnchorRow);
  struct TCase {
    int Key, Dy;
  };
  for (const TCase& c : {TCase{64, -60}, TCase{65, 60}}) {
    const int32_t before = Grid().RowHeight;
    const TPoint p = Key(c.Key);
    const int32_t middle = Grid().RowToY(c.Key) + Grid().RowHeight / 2;
    Apart();
    MoveTo(p);
    Button(2, true);
    EXPECT_EQ(wheel->Tag, c.Key) << "the wheel is anchored at the pressed row";
    for (int step = 1; step <= 6; ++step) MoveTo({p.X, p.Y + c.Dy * step / 6});
    EXPECT_TRUE(WaitFor([&] { return Grid().RowHeight != before; }))
        << "key " << c.Key << ": the drag changed the note size";
    Button(2, false);
    EXPECT_TRUE(WaitFor([&] { return wheel->Tag == kNoAnchorRow; })) << "the release ends the anchor";
    EXPECT_EQ(Grid().RowHeight, wheel->Value()) << "key " << c.Key;
    EXPECT_NEAR(Grid().RowToY(c.Key) + Grid().RowHeight / 2, middle, 1) << "key " << c.Key << " stays in place";
    EXPECT_FALSE(fRoll->MIDIKb->IsKeyHeld(c.Key));
    EXPECT_EQ(Notes()->Count, 0);
  }
}

// Switching the roll to a channel that names its keys widens the strip at once.
TEST_F(KeyboardStrip, AnotherChannelWithNamedKeysRefreshesTheStrip) {
  const int32_t own = fRoll->ChannelIndex;
  TPublicChannel* drums = AddChannel(-1, 0);
  ASSERT_NE(drums, nullptr);
  const TKeyNames names([](int32_t channel, int32_t, int32_t key) {
    return channel == ChanList().Count() - 1 && key == 36 ? std::string("Kick") : std::string();
  });
  // The roll goes back to its own channel before the added one goes.
  struct TRemove {
    std::function<void()> Undo;
    ~TRemove() { Undo(); }
  } remove{[&] {
    if (fRoll->ChannelIndex != own) fRoll->SetChannel(own, false);
    DeleteChannel(drums->Index);
    Pump();
  }};
  const int32_t row = Grid().View.VScroll;
  fRoll->SetChannel(ChanList().Count() - 1, false);
  Pump();
  EXPECT_EQ(fRoll->MIDIKb->Width(), 92);
  EXPECT_EQ(fRoll->MIDIKb->Left() + 92, fRoll->GridRect.Left);
  EXPECT_EQ(Grid().View.VScroll, row) << "the rows keep their place";
  fRoll->SetChannel(own, false);
  Pump();
  EXPECT_EQ(fRoll->MIDIKb->Width(), 53);
}

// ---- the header left of the event lane

class LaneHeader : public NoteGridMouse {
 protected:
  TPoint Middle() {
    TQuickPaintBox* h = fRoll->TLEventPanel;
    return h->ClientToScreen({h->Width() / 2, h->Height() / 2});
  }
};

TEST_F(LaneHeader, StandsLeftOfTheEventLaneUnderTheStrip) {
  TQuickPaintBox* h = fRoll->TLEventPanel;
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->Visible());
  EXPECT_EQ(h->Left() + h->Width(), fRoll->LaneRect.Left);
  EXPECT_EQ(h->Top(), fRoll->LaneRect.Top);
  EXPECT_EQ(h->Height(), fRoll->LaneRect.Height());
  EXPECT_EQ(h->Width(), fRoll->MIDIKb->Width());
}

TEST_F(LaneHeader, AMiddleDragTurnsTheLanesZoomWheel) {
  TPaintWheel* wheel = fRoll->EventZoomSelect;
  ASSERT_NE(wheel, nullptr);
  ASSERT_EQ(wheel->Value(), 1);
  const TPoint p = Middle();
  Apart();
  MoveTo(p);
  Button(2, true);
  for (int step = 1; step <= 6; ++step) MoveTo({p.X, p.Y - 10 * step});
  EXPECT_TRUE(WaitFor([&] { return wheel->Value() > 1; })) << "dragging up zooms the event lane in";
  Button(2, false);
  EXPECT_TRUE(WaitFor([] { return MouseCaptureControl() == nullptr; })) << "the release lets the mouse go";
}

TEST_F(LaneHeader, ARightClickOpensTheTargetControlMenuAtThePoint) {
  static int32_t which = -1;
  static TPoint at{};
  const auto saved = EditorSeams.PopupSubmenu;
  EditorSeams.PopupSubmenu = [](TEventEditForm*, int32_t part, TPoint screen) {
    which = part;
    at = screen;
    return true;
  };
  const TPoint p = Middle();
  Click(p, 1);
  EditorSeams.PopupSubmenu = saved;
  EXPECT_EQ(which, esTargetControl);
  EXPECT_EQ(at.X, p.X);
  EXPECT_EQ(at.Y, p.Y);
}

TEST_F(LaneHeader, ADoubleClickFlipsTheSplitter) {
  const float before = fRoll->SplitterAspect;
  const int32_t laneTop = fRoll->LaneRect.Top;
  const TPoint p = Middle();
  Apart();
  MoveTo(p);
  for (int i = 0; i < 2; ++i) {
    Button(0, true);
    Button(0, false);
  }
  EXPECT_NE(fRoll->SplitterAspect, before);
  EXPECT_GT(fRoll->LaneRect.Top, laneTop) << "the note grid takes the room";
}

// ---- the playback tool's marker

TEST_F(NoteGridMouse, ThePlaybackToolsMarkerIsDrawnAndWipedAsItMoves) {
  AddNote(0, 24, 72);
  // The tick the pointer gives at a tick's pixel (the marker takes the pointer's tick).
  auto onPixel = [&](int32_t tick) {
    for (int i = 0; i < 3; ++i)
      tick = int32_t(std::lround((Grid().View.ScrollPixels + Grid().ScreenX(tick)) * Grid().View.TicksPerPixel));
    return tick;
  };
  const int32_t t = onPixel(195), u = onPixel(400);
  // Read on a row away from the pointer's (its hover shading differs), dx pixels beside a tick.
  auto pixelAt = [&](int32_t tick, int32_t dx = 0) {
    const TPoint p = At(tick, 66);
    Pump();
    return headless::ScreenPixel(p.X + dx, p.Y);
  };
  const uint32_t plain = pixelAt(t), beside = pixelAt(t, 3);
  fRoll->ToolButton(etPlayback)->Click();
  Pump();
  MoveTo(At(t, 60));
  ASSERT_EQ(fRoll->ScrubMarker(), t);
  EXPECT_NE(pixelAt(t), plain) << "the marker's line";
  EXPECT_EQ(pixelAt(t, 3), beside) << "no glow while not scrubbing";
  // While the button scrubs, a glow spreads beside the line.
  Button(0, true);
  MoveTo(At(t, 60, 1));
  EXPECT_NE(pixelAt(t, 3), beside) << "the glow";
  Button(0, false);
  // The marker moves on: its old columns are wiped.
  MoveTo(At(u, 60));
  ASSERT_EQ(fRoll->ScrubMarker(), u);
  EXPECT_EQ(pixelAt(t), plain);
  EXPECT_EQ(pixelAt(t, 3), beside);
  // Another tool takes the marker away.
  const uint32_t marked = pixelAt(u);
  fRoll->ToolButton(etDraw)->Click();
  Pump();
  EXPECT_EQ(fRoll->ScrubMarker(), -1);
  EXPECT_NE(pixelAt(u), marked) << "no marker left on the grid";
}

// ---- the hover's kept boxes, the cursors

// The hover answers from the boxes the paint or the last hover built only while nothing they
// come from changed: a change queued ahead of the next move, with no paint between, still
// gives that move the zone the changed grid has there.
TEST_F(NoteGridMouse, TheHoverNeverAnswersFromAStaleList) {
  struct TCase {
    const char* What;
    double Tick;
    int Key;
    std::function<void()> Change;  // queued or made before the move, never painted first
  };
  const std::vector<TCase> cases = {
      {"the note deleted", 120, 60, [this] { Notes()->DeleteNote(0, false); }},
      {"a note added under the pointer", 300, 60,
       [this] {
         TNoteEvent n;
         Notes()->InitEvent(&n);
         n.Pos = 288;
         n.Length = 48;
         n.Key = 60;
         n.SetId(fKey);
         Notes()->AddEvent(&n);
       }},
      {"the note moved away", 120, 60, [this] { Notes()->MoveNote(0, 480); }},
      {"the rows scrolled a row", 120, 60, [this] { fRoll->SetGridScroll(Grid().View.VScroll + Grid().RowHeight); }},
      {"the time zoomed", 100, 60, [this] { fRoll->SetTimeZoom(2); }},
  };
  const int32_t scroll = Grid().View.VScroll;
  const auto local = [this](TPoint screen) { return fRoll->PianoPanel->ScreenToClient(screen); };
  // The cursor a fresh build of the boxes gives at a point of the grid (the draw tool's).
  const auto fresh = [&](TPoint screen) {
    TNoteGrid& g = Grid();
    g.BuildVisibleNotes();
    const TPoint p = local(screen);
    const int32_t zone = g.HitTest(p.X, p.Y);
    return zone == hzBody ? 7 : zone == hzScaleHandle ? 12 : zone;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Notes()->Clear();
    fRoll->SetTimeZoom(1);
    fRoll->SetGridScroll(scroll);
    Pump();
    AddNote(96, 48, 60);
    fRoll->RepaintPanels(true);
    Apart();
    const TPoint p = At(c.Tick, 60);
    // Two hovers: the second answers from the kept boxes.
    MoveTo(p);
    MoveTo({p.X + 1, p.Y});
    const int32_t before = fRoll->PianoPanel->Cursor();
    EXPECT_EQ(before, fresh({p.X + 1, p.Y}));
    c.Change();
    headless::MouseMove(p.X, p.Y);
    Pump();
    const int32_t expected = fresh(p);
    ASSERT_NE(expected, before) << "the change must change what is under the pointer";
    EXPECT_EQ(fRoll->PianoPanel->Cursor(), expected);
  }
}

// The grid shows the tool's cursor from the moment F7 opens the window, before any hover.
TEST_F(NoteGridMouse, TheGridShowsItsToolsCursorFromTheStart) {
  EXPECT_EQ(fRoll->PianoPanel->Cursor(), GridToolCursor(etDraw));
  // A tool chosen later shows its own at once.
  fRoll->ToolBtns[etSelect]->Click();
  Pump();
  EXPECT_EQ(fRoll->PianoPanel->Cursor(), GridToolCursor(etSelect));
}

// Held still on a drawn note, the glide cycle hides the cursor; the body's cursor comes back
// when the pointer moves past the threshold or the button is let go.
TEST_F(NoteGridMouse, TheGlideCycleHidesTheCursorUntilMovedOrReleased) {
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "moved" : "released");
    const TPoint p = PressOnAnEmptyGrid();
    const auto glide = [&] { return std::pair{Notes()->Note(0)->Id(), Notes()->Note(0)->FlagsByte & 0x10}; };
    const auto drawn = glide();
    Wait(700);
    EXPECT_NE(fRoll->PianoPanel->Cursor(), crNone) << "shown before the first change";
    Wait(100);
    ASSERT_NE(glide(), drawn) << "the note's glide changed";
    EXPECT_EQ(fRoll->PianoPanel->Cursor(), crNone);
    if (moved) MoveTo({p.X + 2, p.Y});
    else Button(0, false);
    EXPECT_EQ(fRoll->PianoPanel->Cursor(), 7);
    if (moved) Button(0, false);
  }
}

// ---- the stamp, the flashes and the touch rectangle

// A stamp chosen through the stamp button's menu is drawn where the click lands: its notes one
// bar early and around the pressed key, taking the drawn note's length and values unless they
// keep their own, grouped ones in a new group, keys off the grid dropped, all selected, in one
// undo step; with "Only one" the choice then goes, and a drawn stamp moves as one.
TEST_F(NoteGridMouse, AChosenStampIsDrawnAtTheClickInOneUndoStepAndMovesWhole) {
  test::TTempDir dir;
  struct TRestore {
    std::string Program;
    bool OnlyOne;
    ~TRestore() {
      ProgramFolders.Program = Program;
      FreeStamp();
      StampOnlyOne = OnlyOne;
    }
  } restore{ProgramFolders.Program, StampOnlyOne};
  ProgramFolders.Program = dir.Path() + "/";
  const std::string folder = dir.Path() + "/Data/Patches/Scores/Stamps/";
  std::filesystem::create_directories(folder);
  const int32_t bar = 16 * TicksPerStep;
  {
    TNoteRecChannel score;
    const uint32_t b16 = 100u | (64u << 16), b20 = DefaultNoteTail(50);
    score.AddNoteFields(bar, 0x4000, 12, 60, b16, b20);                     // takes everything
    score.AddNoteFields(bar, 0x4005, 30, 64, b16, b20);                     // keeps length and values
    const int c = score.AddNoteFields(bar + 48, 0x4008, 12, 67, b16, b20);  // a slide, grouped
    score.Note(c)->Group = 7;
    score.AddNoteFields(bar, 0x4000, 12, 130, b16, b20);  // 132 at key 62: off the grid
    ASSERT_EQ(KwPSaveToFile(folder + "Chord.tsc", 16, &score, false), 0);
  }
  TEditorMenus& m = *EditorMenus;
  const auto choose = [&] {
    test::RunWhileMenuOpen(MainForm->Handle(), [&] {
      const TPoint p = fRoll->StampBtn->ClientToScreen({fRoll->StampBtn->Width() / 2, fRoll->StampBtn->Height() / 2});
      headless::Click(p.X, p.Y);
      Pump();
    }, {test::ClickItemStep(m.EEMenu, m.EEChordMenu, "Chord")});
    ASSERT_NE(CurrentStamp(), nullptr);
  };
  Tool(etSelect);
  choose();
  EXPECT_EQ(fRoll->Tool, etDraw) << "choosing a stamp takes the draw tool";
  AddNote(600, 48, 50);  // selected before: the stamp takes the selection
  Notes()->Note(0)->FlagsByte |= kNoteSelected;
  const int32_t before = UndoCount();
  Click(At(96 + 5, 62));
  EXPECT_EQ(UndoCount(), before + 1);
  EXPECT_NE(LastUndo().find("piano roll add stamp"), std::string::npos) << LastUndo();
  ASSERT_EQ(Notes()->Count, 4);
  const TNoteEvent *a = nullptr, *b = nullptr, *c = nullptr;
  for (int i = 0; i < Notes()->Count; ++i) {
    const TNoteEvent* n = Notes()->Note(i);
    if (n->Key == 62) a = n;
    if (n->Key == 66) b = n;
    if (n->Key == 69) c = n;
    EXPECT_EQ(IsEventSelected(n), n->Key != 50) << n->Key;
  }
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(std::make_tuple(a->Pos, b->Pos, c->Pos), std::make_tuple(96, 96, 144));
  EXPECT_EQ(b->Length, 30);
  EXPECT_EQ(b->Velocity, 50);
  EXPECT_EQ(a->Length, c->Length);
  EXPECT_NE(a->Length, 12);
  EXPECT_NE(a->Velocity, 50);
  EXPECT_EQ(a->Id(), fKey);
  EXPECT_EQ(c->Id(), fKey + 8) << "the slide bit kept on the channel";
  EXPECT_NE(c->Group, 0);
  EXPECT_NE(c->Group, 7);
  EXPECT_EQ(a->Group, 0);
  EXPECT_EQ(CurrentStamp(), nullptr) << "\"Only one\" clears the choice";
  EXPECT_FALSE(fRoll->StampBtn->Down());
  // The next click draws a plain note with the values the stamp gave its first note.
  const TNote drawnBefore = {a->Pos, a->Length, a->Key};
  Click(At(480 + 5, 70));
  ASSERT_EQ(Notes()->Count, 5);
  EXPECT_NE(LastUndo().find("piano roll add note"), std::string::npos) << LastUndo();
  // Undo takes the plain note, then the whole stamp in one step.
  UndoStep(UndoLevel() + 1);
  UndoStep(UndoLevel() + 1);
  Pump();
  EXPECT_EQ(All(), (TNotes{{600, 48, 50}}));
  // Kept chosen, a stamp is drawn at every press, and a drag moves it whole.
  StampOnlyOne = false;
  choose();
  Notes()->Clear();
  Drag(At(96 + 5, 62), At(96 + 48 + 5, 63));
  TNotes moved = All();
  std::sort(moved.begin(), moved.end(), [](const TNote& x, const TNote& y) { return x.Key < y.Key; });
  EXPECT_EQ(moved, (TNotes{{144, drawnBefore.Length, 63}, {144, 30, 67}, {192, drawnBefore.Length, 70}}));
  EXPECT_NE(CurrentStamp(), nullptr);
}

// Notes swept away by the delete tool flash out where they were; a cloned selection flashes
// where its copies stay; notes the playback tool scrubs flash as they start sounding (the
// wider kind); every flash fades on the animation steps.
TEST_F(NoteGridMouse, SweptClonedAndScrubbedNotesFlashAndFade) {
  const int32_t level = FancyAnimationsLevel;
  struct TRestore {
    int32_t Level;
    ~TRestore() {
      FancyAnimationsLevel = Level;
      if (SharedAnimTimer()) SharedAnimTimer()->SetAutoTick(true);
    }
  } restore{level};
  FancyAnimationsLevel = 3;
  ASSERT_NE(SharedAnimTimer(), nullptr);
  SharedAnimTimer()->SetAutoTick(false);  // the flashes fade on this test's ticks only
  const std::function<void(int32_t)> flash = Grid().FlashPreviewed;
  int32_t previews = 0;
  struct TRestoreFlash {
    TNoteGrid& Grid;
    const std::function<void(int32_t)>& Flash;
    ~TRestoreFlash() { Grid.FlashPreviewed = Flash; }
  } restoreFlash{Grid(), flash};
  struct TCase {
    const char* What;
    int32_t Tool;
    bool Shift, Selected;
    int32_t Kind, Count;
  };
  for (const TCase& c : {TCase{"delete sweep", etDelete, false, false, 0, 3}, TCase{"clone", etDraw, true, true, 0, 6},
                         TCase{"scrub", etPlayback, false, false, 1, 3}}) {
    SCOPED_TRACE(c.What);
    Grid().Flashes.clear();
    Notes()->Clear();
    AddNote(0, 48, 60, c.Selected);
    AddNote(96, 48, 62, c.Selected);
    AddNote(192, 48, 61, c.Selected);
    AddNote(600, 48, 60, false);  // out of the gesture's way
    Tool(c.Tool);
    // The grid keeps the callbacks it was made with: a scrub's previews (which sync the grid
    // from inside the callback) reach this wrapper.
    previews = 0;
    Grid().FlashPreviewed = [&previews, flash](int32_t index) {
      ++previews;
      flash(index);
    };
    Apart();
    if (c.Shift) Hold(VK_SHIFT, true);
    MoveTo(At(10, 60));
    Button(0, true);
    if (c.Shift) Hold(VK_SHIFT, false);
    MoveTo(At(110, 62));
    MoveTo(At(210, 61));
    Button(0, false);
    EXPECT_EQ(Notes()->Count, c.Tool == etDelete ? 1 : c.Count + 1);
    std::vector<std::pair<int32_t, int32_t>> flashed;
    for (const TNoteGrid::TFlash& f : Grid().Flashes) {
      EXPECT_EQ(f.Kind, c.Kind);
      flashed.push_back({f.Pos, f.Row});
    }
    std::sort(flashed.begin(), flashed.end());
    EXPECT_EQ(flashed, (std::vector<std::pair<int32_t, int32_t>>{{0, 60}, {96, 62}, {192, 61}}));
    EXPECT_EQ(previews, c.Tool == etPlayback ? 3 : 0);
    int32_t steps = 0;
    while (!Grid().Flashes.empty() && steps < 1000) {
      Pump();
      SharedAnimTimer()->Tick();
      Pump();
      ++steps;
    }
    EXPECT_TRUE(Grid().Flashes.empty());
    EXPECT_GT(steps, 3);
  }
}

// On a multi-touch monitor a finger on empty space draws a selection rectangle; let go with
// two notes or more selected, the editor menu's edit part opens beside the grid on the side
// away from the finger. One note, or the mouse, opens nothing; a double tap draws a note.
TEST_F(NoteGridMouse, ATouchSelectionOfTwoNotesOpensTheEditMenuBesideTheGrid) {
  static int32_t which;
  static TPoint at;
  struct TRestore {
    decltype(EditorSeams.PopupSubmenu) Saved;
    int32_t Device;
    ~TRestore() {
      EditorSeams.PopupSubmenu = Saved;
      SetInputDeviceType(Device, 1);
    }
  } restore{EditorSeams.PopupSubmenu, InputDeviceType};
  EditorSeams.PopupSubmenu = [](TEventEditForm*, int32_t part, TPoint screen) {
    which = part;
    at = screen;
    return true;
  };
  SetInputDeviceType(2, 1);
  const auto touchDrag = [](TPoint from, TPoint to, const std::function<void()>& beforeUp) {
    headless::Touch({from}, TOUCHEVENTF_DOWN);
    Pump();
    headless::Touch({{(from.X + to.X) / 2, (from.Y + to.Y) / 2}}, TOUCHEVENTF_MOVE);
    Pump();
    headless::Touch({to}, TOUCHEVENTF_MOVE);
    Pump();
    beforeUp();
    headless::Touch({to}, TOUCHEVENTF_UP);
    Pump();
  };
  TPublicChannel* other = AddChannel(-1, 0);
  ASSERT_NE(other, nullptr);
  struct TCase {
    const char* What;
    bool Touch;
    TPoint From, To;
    int32_t Selected, Part;
    bool LeftOfGrid;
    bool OtherSelected = false;  // another channel's note selected while the finger is down
  };
  const std::vector<TCase> cases = {
      {"two notes, let go in the right half", true, At(0, 63), At(600, 58), 2, esEdit | esAlignRight, true},
      {"two notes, let go in the left half", true, At(400, 63), At(0, 58), 2, esEdit, false},
      {"one note", true, At(0, 63), At(100, 58), 1, -1, false},
      {"one note and another channel's selected note", true, At(0, 63), At(100, 58), 1, -1, false, true},
      {"the mouse with the select tool", false, At(0, 63), At(600, 58), 2, -1, false},
      {"the mouse with the select tool, down and left", false, At(400, 63), At(0, 58), 2, -1, false},
      {"the mouse with the draw tool", false, At(400, 63), At(500, 58), 0, -1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Notes()->Clear();
    AddNote(24, 48, 60);
    AddNote(192, 48, 61);
    if (c.OtherSelected) AddNoteOf(other->PianoRollKey(), 800, 48, 40);
    const auto selectOther = [&] {
      for (int i = 0; c.OtherSelected && i < Notes()->Count; ++i)
        if (Notes()->Note(i)->Id() == other->PianoRollKey()) SelectEvent(Notes()->Note(i));
    };
    which = -1;
    Apart();
    Tool(c.Touch || c.Selected == 0 ? etDraw : etSelect);
    if (c.Touch) touchDrag(c.From, c.To, selectOther);
    else Drag(c.From, c.To);
    EXPECT_EQ(Notes()->Count, (c.Selected == 0 ? 3 : 2) + (c.OtherSelected ? 1 : 0)) << "a note drawn by the mouse only";
    EXPECT_EQ(Notes()->CountSelected(), c.Selected + (c.OtherSelected ? 1 : 0));
    EXPECT_EQ(which, c.Part);
    if (c.Part < 0) continue;
    TEventPanel* grid = fRoll->PianoPanel;
    const TPoint edge = grid->ClientToScreen({c.LeftOfGrid ? 0 : grid->Width(), 0});
    EXPECT_EQ(at.X, edge.X);
    EXPECT_EQ(at.Y, c.To.Y);
  }
  // A double tap on empty space draws a note there.
  Notes()->Clear();
  Tool(etDraw);
  Apart();
  const TPoint p = At(96 + 5, 60);
  for (int i = 0; i < 2; ++i) {
    headless::Touch({p}, TOUCHEVENTF_DOWN);
    Pump();
    headless::Touch({p}, TOUCHEVENTF_UP);
    Pump();
    AdvanceFakeClockMs(50);
  }
  ASSERT_EQ(Notes()->Count, 1);
  EXPECT_EQ(Notes()->Note(0)->Pos, 96);
  EXPECT_EQ(Notes()->Note(0)->Key, 60);
}

// A selection rectangle held past the grid's right edge takes in what each scroll step
// brings, with no mouse move: a note beyond the edge at the press is marked once the view
// reaches it, and the release selects it.
TEST_F(NoteGridMouse, ARectangleHeldPastTheEdgeTakesInWhatTheScrollBrings) {
  Notes()->Clear();
  TEventPanel* grid = fRoll->PianoPanel;
  const int32_t y = grid->ScreenToClient(At(0, 60)).Y;
  const int32_t held = grid->Width() + 12;
  const TNoteGrid& g = Grid();
  const int32_t beyond = int32_t((g.View.ScrollPixels + held + 40) * g.View.TicksPerPixel);
  AddNote(beyond, 24, 60);
  AddNote(beyond + 24 * 400, 24, 60);  // far off: no step count here reaches it
  Tool(etSelect);
  Apart();
  MoveTo(At(24, 60));
  Button(0, true);
  MoveTo(grid->ClientToScreen({held, y}));
  const auto marked = [&](int i) { return (Notes()->Note(i)->FlagsByte & kNoteMark) != 0; };
  // The animation timer may have stepped already; after every step the rectangle ends under
  // the pointer at the view's new place.
  for (int i = 0; i < 200 && !marked(0); ++i) {
    fRoll->AutoScrollStep(160);
    Pump();
    const TNoteGrid& now = Grid();
    ASSERT_EQ(now.Marquee.TickB, int32_t(std::lround((now.View.ScrollPixels + held) * now.View.TicksPerPixel))) << i;
  }
  EXPECT_TRUE(marked(0)) << "the scroll brought it in";
  EXPECT_FALSE(marked(1));
  Button(0, false);
  EXPECT_EQ(Notes()->CountSelected(), 1);
  EXPECT_TRUE(IsEventSelected(Notes()->Note(0)));
  EXPECT_EQ(fRoll->AutoScrollSpeedX(), 0);
}

// ---- note groups in the gestures

// With the groups button on, dragging one note of a group moves the whole group in one undo
// step; with it off the note moves alone. Ungrouped notes never follow.
TEST_F(NoteGridMouse, WithGroupsOnAPressedNoteMovesItsWholeGroup) {
  const bool saved = NoteGroupsEnabled;
  struct TCase {
    bool Groups;
    TNotes Expected;
  };
  const std::vector<TCase> cases = {
      {true, {{48, 24, 61}, {144, 24, 65}, {192, 24, 62}}},
      {false, {{48, 24, 61}, {96, 24, 64}, {192, 24, 62}}},
  };
  for (const TCase& c : cases) {
    Notes()->Clear();
    AddNote(0, 24, 60);
    AddNote(96, 24, 64);
    AddNote(192, 24, 62);
    for (int i = 0; i < Notes()->Count; ++i)
      if (Notes()->Note(i)->Key != 62) Notes()->Note(i)->Group = 1;
    NoteGroupsEnabled = c.Groups;
    fRoll->SyncNoteGrid();
    const int undoBefore = UndoCount();
    Drag(At(10, 60), At(10 + 48, 61));
    TNotes all = All();
    std::sort(all.begin(), all.end(), [](const TNote& a, const TNote& b) { return a.Pos < b.Pos; });
    TNotes expected = c.Expected;
    std::sort(expected.begin(), expected.end(), [](const TNote& a, const TNote& b) { return a.Pos < b.Pos; });
    EXPECT_EQ(all, expected) << (c.Groups ? "groups on" : "groups off");
    EXPECT_EQ(UndoCount(), undoBefore + 1);
    EXPECT_NE(LastUndo().find("piano roll move note"), std::string::npos) << LastUndo();
  }
  NoteGroupsEnabled = saved;
}

// ---- auto locate

TEST_F(NoteGridMouse, AutoLocateShowsTheFirstChannelWithNotesOnAnotherPattern) {
  const int32_t own = fRoll->ChannelIndex;
  TPublicChannel* other = AddChannel(-1, 0);
  ASSERT_NE(other, nullptr);
  int32_t otherIndex = -1;
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    if (ChanList().GetChannel(i) == other) otherIndex = i;
  auto addTo = [&](int32_t pattern, TPublicChannel* c) {
    TNoteEvent n;
    TNoteRecChannel* notes = PatternNoteChannel(pattern, true);
    notes->InitEvent(&n);
    n.Pos = 0;
    n.Length = 24;
    n.Key = 60;
    n.SetId(c->PianoRollKey());
    notes->AddEvent(&n);
  };
  addTo(2, other);
  addTo(3, ChanList().GetChannel(own));
  struct TCase {
    bool On;
    int32_t Pattern, Expected;
  };
  const bool saved = kw::AutoLocateChannel;
  for (const TCase& c : {TCase{false, 2, own}, TCase{true, 3, own}, TCase{true, 2, otherIndex}}) {
    kw::AutoLocateChannel = c.On;
    ModelHooks().SelectPattern(c.Pattern);
    // The main window's tick hands the refresh the selection asked for to the editors.
    MainForm->GUITick();
    Pump();
    EXPECT_EQ(fRoll->ChannelIndex, c.Expected) << "pattern " << c.Pattern << (c.On ? " on" : " off");
  }
  // A channel the user picks stays while the pattern stays, even without notes.
  fRoll->SetChannel(own, false);
  PatternDataChanged();
  MainForm->GUITick();
  Pump();
  EXPECT_EQ(fRoll->ChannelIndex, own);
  kw::AutoLocateChannel = saved;
}

}  // namespace
}  // namespace kw
