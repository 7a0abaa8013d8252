// The note properties dialog from the piano roll (headless, 96 PPQ, four steps a beat): a
// double click on a note opens it for that note, or for the selection when two or more notes
// are selected; Accept applies its values as one undo step, the caption's close changes nothing.
#include "ui/editors/NotePropForm.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorWheel.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "song/NoteRecChannel.h"
#include "song/Undo.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/PianoRollFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

// The dialog runs modally inside the call that opens it, so a test queues its actions with Steps
// first and then opens it; the headless script plays them while the call waits.
class NotePropForm : public test::NoteToolFixture {
 protected:
  std::vector<uint8_t> Bytes() const {
    return std::vector<uint8_t>(Notes->ItemData(), Notes->ItemData() + Notes->DataSize());
  }
  // Null when no tool window is open or when the open one is of another class.
  static TPRNotePropForm* Dialog() { return dynamic_cast<TPRNotePropForm*>(OpenNoteTool); }
  static TVectorWheel* Wheel(const char* name) {
    return OpenNoteTool ? dynamic_cast<TVectorWheel*>(OpenNoteTool->FindComponent(name)) : nullptr;
  }
  static void Steps(const std::vector<std::function<void()>>& steps) {
    headless::ClearScript();
    for (const auto& s : steps) headless::Script(s);
    // This last step cancels a dialog that the test's own steps left open, so that a failed test
    // does not wait in the modal loop for good.
    headless::Script([] {
      if (OpenNoteTool) OpenNoteTool->ModalResult = mrCancel;
    });
  }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  // A double click on the middle of a note.
  void DoubleClickNote(int32_t tick, int32_t key) {
    Roll->RepaintPanels(true);
    Pump();
    const TNoteGrid* g = Roll->SyncNoteGrid();
    // The next lower key has the next row down, so the mean of the two row tops is the middle of
    // this row.
    const int32_t y = (g->RowToY(key) + g->RowToY(key - 1)) / 2;
    const TPoint p = Roll->PianoPanel->ClientToScreen({Roll->View.PixelOf(tick), y});
    // The two clicks go to one point without a pump in between, so they count as a double click.
    headless::Click(p.X, p.Y);
    headless::Click(p.X, p.Y);
    Pump();
  }
};

TEST_F(NotePropForm, ADoubleClickOpensTheNoteAndItsCloseChangesNothing) {
  Notes->AddNoteFields(96, Id | 5, 96, 60, 0x00000078, DefaultNoteBytes);
  const std::vector<uint8_t> before = Bytes();
  const int32_t undo = UndoCount();
  std::string caption;
  int32_t start = -1, velocity = -1;
  // The values are copied out while the dialog is open, since OpenNoteTool no longer points to it
  // afterwards. The starting -1 and empty caption make the expectations fail if the dialog never
  // opened.
  Steps({[&] {
           caption = OpenNoteTool ? OpenNoteTool->Caption() : "";
           start = Dialog() ? Dialog()->TimeSelect->Value() : -1;
           velocity = Wheel("VolWheel") ? Wheel("VolWheel")->Value() : -1;
         },
         [] { ClickOn(OpenNoteTool->CloseBtn); }});
  DoubleClickNote(120, 60);
  // rfind with position 0 tests for the prefix without searching the rest.
  EXPECT_EQ(caption.rfind("Note properties - ", 0), 0u) << caption;
  EXPECT_TRUE(caption.ends_with("C5")) << caption;
  EXPECT_EQ(start, 96);
  EXPECT_EQ(velocity, Notes->Note(0)->Velocity);
  EXPECT_EQ(Bytes(), before);
  // The double click's first press may keep a step of its own; the dialog adds none.
  EXPECT_LE(UndoCount(), undo + 1);
  EXPECT_NE(GetUndoItemName(UndoItemAt(0)), "piano roll note properties edit");
}

TEST_F(NotePropForm, ALongTouchOnANoteOpensItsPropertiesAndOnEmptySpaceTheOptions) {
  UseFakeClock(true);
  Notes->AddNoteFields(96, Id | 5, 96, 60, 0x00000078, DefaultNoteBytes);
  Roll->RepaintPanels(true);
  Pump();
  const TNoteGrid* g = Roll->SyncNoteGrid();
  const int32_t y = (g->RowToY(60) + g->RowToY(59)) / 2;
  const TPoint onNote = Roll->PianoPanel->ClientToScreen({Roll->View.PixelOf(120), y});
  const TPoint empty = Roll->PianoPanel->ClientToScreen({Roll->View.PixelOf(400), y});
  bool (*const savedMenu)(TEventEditForm*) = EditorSeams.OpenOptionsMenu;
  // Static because the replacement hook is a plain function pointer, and a lambda that converts to
  // one cannot capture a local.
  static int optionMenus;
  optionMenus = 0;
  EditorSeams.OpenOptionsMenu = [](TEventEditForm*) {
    ++optionMenus;
    return true;
  };
  // Time comes from the fake clock: 800 ms held counts as a long touch, 100 ms as a tap. The draw
  // tool's row has to stay last, as its right press deletes the note that the other rows need.
  const struct {
    const char* what;
    int32_t tool;
    TPoint at;
    int32_t ms;
    bool dialog, options;
  } cases[] = {
      {"held on a note, select tool", etSelect, onNote, 800, true, false},
      {"held on empty space, select tool", etSelect, empty, 800, false, true},
      {"a tap on a note, select tool", etSelect, onNote, 100, false, false},
      {"held on a note, draw tool: a right press", etDraw, onNote, 800, false, false},
  };
  for (const auto& c : cases) {
    std::string caption;
    optionMenus = 0;
    Roll->Tool = c.tool;
    Steps({[&] { caption = OpenNoteTool ? OpenNoteTool->Caption() : ""; }, [] { ClickOn(OpenNoteTool->CloseBtn); }});
    headless::Touch({c.at}, TOUCHEVENTF_DOWN);
    Pump();
    AdvanceFakeClockMs(c.ms);
    Pump();
    headless::Touch({c.at}, TOUCHEVENTF_UP);
    Pump();
    // A row that opens no dialog leaves its queued steps unplayed; they are dropped here so that
    // they cannot act on something opened later.
    headless::ClearScript();
    EXPECT_EQ(caption.rfind("Note properties - ", 0) == 0, c.dialog) << c.what << ": " << caption;
    EXPECT_EQ(optionMenus, c.options ? 1 : 0) << c.what;
    EXPECT_EQ(Notes->Count, c.tool == etDraw ? 0 : 1) << c.what << ": the draw tool's right press deletes";
  }
  // The hook and the clock outlast this test, so both are put back.
  EditorSeams.OpenOptionsMenu = savedMenu;
  UseFakeClock(false);
}

// The id starts with 5 in its low four bits. The slide replaces them with 8; merely adding the bit
// would give 13. The wheel's 256 does not fit in a byte, so ModX ends at 255.
TEST_F(NotePropForm, SlideSetsExactlyEightInTheLowBitsAndModulationHoldsAtItsTop) {
  Notes->AddNoteFields(96, Id | 5, 96, 60, 0x00000078, DefaultNoteBytes);
  std::string caption;
  Steps({[&] {
           ClickOn(Dialog()->SlideBox);
           Wheel("FCutWheel")->SetValue(256, true);
           Dialog()->TimeSelect->SetValue(192, true);
         },
         [&] { caption = OpenNoteTool->Caption(); },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(RunNoteProperties(Roll, 0, 100, 200), mrOk);
  const TNoteEvent* n = Notes->Note(0);
  EXPECT_EQ(n->Id() & 0x0F, 8);
  EXPECT_EQ(n->Id() & ~0x0F, Id & ~0x0F);
  EXPECT_EQ(n->ModX, 255);
  EXPECT_EQ(n->Pos, 192);
  EXPECT_TRUE(caption.ends_with("slide to C5")) << caption;
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll note properties edit");
  ToggleUndo();
  // The pointer is read from the roll again after the undo, which may have put another channel
  // object in its place.
  Notes = Roll->GridNotes;
  EXPECT_EQ(Notes->Note(0)->Id(), Id | 5);
  EXPECT_EQ(Notes->Note(0)->Pos, 96);
}

TEST_F(NotePropForm, TheCurrentNoteFollowsTheNoteMovedToItsSortedPlace) {
  Notes->AddNoteFields(0, Id, 96, 60, 0x00000078, DefaultNoteBytes);
  Notes->AddNoteFields(96, Id, 96, 62, 0x00000078, DefaultNoteBytes);
  Notes->AddNoteFields(192, Id, 96, 64, 0x00000078, DefaultNoteBytes);
  TNoteGrid* g = Roll->SyncNoteGrid();
  // The hot note starts as index 0 at tick 0. Moved to 144 it sorts between 96 and 192, so its
  // index becomes 1, and both HotIndex and the copy in Hot have to follow it.
  g->HotIndex = 0;
  Steps({[] { Dialog()->TimeSelect->SetValue(144, true); }, [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(RunNoteProperties(Roll, 0, 100, 200), mrOk);
  std::vector<std::pair<int32_t, int32_t>> order;
  for (int i = 0; i < Notes->Count; ++i) order.push_back({Notes->Note(i)->Pos, Notes->Note(i)->Key});
  EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{96, 62}, {144, 60}, {192, 64}}));
  EXPECT_EQ(g->HotIndex, 1);
  EXPECT_EQ(g->Hot.Key, 60);
  EXPECT_EQ(g->Hot.Pos, 144);
}

TEST_F(NotePropForm, TheSelectionsLevelsScaleAndShift) {
  // Velocity scales and pan shifts, both measured on the first selected note. From 100 to 50
  // halves the second note's 40 to 20; 200 doubles it to 80 while the first stops at 128. Pan
  // turned from 64 to 0 moves by -64, so 100 becomes 36.
  struct Row {
    int32_t Velocity, Pan;
    std::vector<int32_t> Velocities, Pans;
  };
  const Row rows[] = {
      {50, 64, {50, 20}, {64, 100}},
      {200, 64, {128, 80}, {64, 100}},
      {100, 0, {100, 40}, {0, 36}},
  };
  for (const Row& r : rows) {
    Notes->Clear();
    Notes->AddNoteFields(0, Id, 96, 60, 0x00000078, DefaultNoteBytes);
    Notes->AddNoteFields(96, Id, 96, 62, 0x00000078, DefaultNoteBytes);
    Notes->AddNoteFields(192, Id, 96, 64, 0x00000078, DefaultNoteBytes);
    Notes->Note(0)->Velocity = 100;
    Notes->Note(1)->Velocity = 40;
    Notes->Note(1)->Pan = 100;
    Notes->Note(0)->FlagsByte |= kNoteSelected;
    Notes->Note(1)->FlagsByte |= kNoteSelected;
    std::string caption;
    Steps({[&] {
             caption = OpenNoteTool->Caption();
             Wheel("VolWheel")->SetValue(r.Velocity, true);
             Wheel("PanWheel")->SetValue(r.Pan, true);
           },
           [] { headless::KeyPress(VK_RETURN); }});
    EXPECT_EQ(RunNoteProperties(Roll, 0, 100, 200), mrOk);
    EXPECT_EQ(caption, "Note properties - selection");
    EXPECT_EQ((std::vector<int32_t>{Notes->Note(0)->Velocity, Notes->Note(1)->Velocity}), r.Velocities) << r.Velocity;
    EXPECT_EQ((std::vector<int32_t>{Notes->Note(0)->Pan, Notes->Note(1)->Pan}), r.Pans) << r.Pan;
    EXPECT_EQ(Notes->Note(2)->Velocity, 100) << "not selected";
  }
}

TEST_F(NotePropForm, AHeldSpacePlaysOnePreviewAndAnotherKeyStopsIt) {
  Notes->AddNoteFields(0, Id, 96, 60, 0x00000078, DefaultNoteBytes);
  std::vector<bool> states;
  // Two presses without a release are what a held key's repeat sends; the second must not switch
  // the preview off. The state is read one step later, before the Left key, and again after it.
  Steps({[&] {
           headless::Key(VK_SPACE, true);
           headless::Key(VK_SPACE, true);
         },
         [&] {
           states.push_back(Dialog()->Previewing());
           headless::KeyPress(VK_LEFT);
         },
         [&] { states.push_back(Dialog()->Previewing()); },
         [] { ClickOn(OpenNoteTool->CloseBtn); }});
  EXPECT_EQ(RunNoteProperties(Roll, 0, 100, 200), mrCancel);
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace kw
