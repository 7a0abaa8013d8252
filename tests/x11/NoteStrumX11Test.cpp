// The strumizer from the piano roll on a real display (the test command's Xvfb at 144 dpi, one
// tick a pixel): Alt+S opens the top-level window "Piano roll - strumizer", turning its start
// time wheel moves the chord's upper notes right on screen, Return keeps it as one undo step
// and Ctrl+Z puts the chord back.
#include <string>
#include <vector>

#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "song/NoteRecChannel.h"
#include "song/NoteToolsShape.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteToolShapeForms.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/PianoRollX11Fixture.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

// Plays a strum session with real key and mouse input and checks it twice: in the note list
// through StartOf and in screen pixels through BorderAt. The test body lays down a chord, samples
// a note's edge colour into Border, queues steps in Runner and only then sends the shortcut. The
// steps work on the window in OpenNoteTool and leave their readings in locals of the body, which
// are compared once that window is gone. BorderAt means nothing until Border has been sampled.
class X11NoteStrum : public test::TPianoRollX11Fixture {
 protected:
  void TearDown() override {
    // The queued steps hold references to locals of the test body, and a failed ASSERT leaves the
    // body before its own Stop, so they must end before the fixture is torn down.
    Runner.Stop();
    TPianoRollX11Fixture::TearDown();
  }
  TPoint NoteLeft(int32_t key, int32_t tick) const {
    const TNoteGrid* model = Roll->SyncNoteGrid();
    // The middle of the key's row, from its own y and that of the next lower key: 100 and 116 give
    // (100 + 116 - 1) / 2 = 107.
    const int32_t y = (model->RowToY(key) + model->RowToY(key - 1) - 1) / 2;
    return Roll->PianoPanel->ClientToScreen({Roll->View.PixelOf(tick), y});
  }
  // Whether a note's left border shows at tick on its key's row.
  bool BorderAt(const std::string& shot, int32_t key, int32_t tick) {
    const TPoint p = NoteLeft(key, tick);
    return RootPixel(shot, p.X, p.Y) == Border;
  }
  int32_t StartOf(int32_t key) const {
    // Takes the first note with this key, which is enough because the chord uses each key once; -1
    // means the key has no note.
    for (int i = 0; i < Roll->GridNotes->Count; ++i)
      if (Roll->GridNotes->Note(i)->Key == key) return Roll->GridNotes->Note(i)->Pos;
    return -1;
  }
  test::TIdleSteps Runner;
  TEventEditForm* Roll = nullptr;
  uint32_t Border = 0;
};

TEST_F(X11NoteStrum, AltSStrumsTheChordOnScreenAndCtrlZPutsItBack) {
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  TTarlomixMainForm& f = *MainForm;
  // The three notes share start tick 41, so a later difference between their starts comes from the
  // strum.
  for (int key : {60, 64, 67}) notes->AddNoteFields(41, id, 200, key, 120u | (64u << 16), 64u | (100u << 8) | (128u << 16));
  const TPoint work = f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40});
  Tool({"xdotool", "mousemove", std::to_string(work.X), std::to_string(work.Y), "click", "1"});
  PumpFor(100);
  Key("F7");
  ASSERT_TRUE(PumpUntil([] { return LastPianoRollForm && LastPianoRollForm->Visible(); }));
  Roll = LastPianoRollForm;
  Roll->SetBounds(0, 0, std::min(1400, f.WorkPanel->Width()), std::min(800, f.WorkPanel->Height()));
  PumpFor(200);
  Roll->UpdateZoom(1);
  Roll->View.SetScrollTicks(0);
  Roll->RepaintPanels(true);
  PumpFor(300);
  ASSERT_NEAR(Roll->View.PixelsPerTick, 1.0, 1e-9) << "one tick a pixel";
  FlushWinBackend();
  PumpFor(200);
  {
    const TPoint p = NoteLeft(64, 41);
    Border = RootPixel("strum-before", p.X, p.Y);
  }
  // Tick 60 lies inside the note. If the sampled colour showed there too, a match further right
  // would not prove that the note had moved.
  ASSERT_FALSE(BorderAt("strum-before", 64, 60)) << "the note's border is only at its start";

  bool found = false;
  int32_t strength = 0, expected = -1, previewed = -1;
  Runner.Start([]() -> TCustomForm* { return OpenNoteTool; },
               {[&] {
                  found = !WindowsNamed("^Piano roll - strumizer$", true).empty();
                  return true;
                },
                [&] {
                  auto* wheel = static_cast<TPRStrumForm*>(OpenNoteTool)->StartSWheel;
                  // Returning false repeats the step, so bursts of four wheel-up clicks (X button
                  // 4) go on until the value reaches 512.
                  if (wheel->Value() >= 512) return true;
                  const TPoint p = wheel->ClientToScreen({wheel->Width() / 2, wheel->Height() / 2});
                  Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "--repeat", "4",
                        "4"});
                  return false;
                },
                [&] {
                  strength = static_cast<TPRStrumForm*>(OpenNoteTool)->StartSWheel->Value();
                  // The lowest note, key 60, keeps tick 41, so offset 0 belongs to key 64, the
                  // second note.
                  expected = 41 + StrumOffsets(strength, 0, 32, 1)[0];
                  // Read before Return is sent, so it holds the previewed start and not the
                  // accepted one.
                  previewed = StartOf(64);
                  Tool({"xdotool", "key", "--clearmodifiers", "Return"});
                  return true;
                }});
  const int32_t undo = UndoCount();
  Roll->SetFocus();
  PumpFor(200);
  Tool({"xdotool", "key", "--clearmodifiers", "alt+s"});
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !OpenNoteTool; }, 30000));
  Runner.Stop();
  EXPECT_TRUE(found) << "the strumizer is a top-level window of its caption";
  // Without a real shift the comparisons below could pass on an untouched chord; this also catches
  // the initial -1.
  ASSERT_GT(expected, 41) << strength;
  EXPECT_EQ(previewed, expected) << "the turn shows at once";
  EXPECT_EQ(StartOf(60), 41);
  EXPECT_EQ(StartOf(64), expected);
  EXPECT_EQ(UndoCount(), undo + 1);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll strum");
  FlushWinBackend();
  PumpFor(300);
  EXPECT_TRUE(BorderAt("strum-accepted", 64, expected));
  EXPECT_FALSE(BorderAt("strum-accepted", 64, 41));
  // Ctrl+Z gives the chord back.
  Key("ctrl+z");
  PumpFor(300);
  EXPECT_EQ(StartOf(64), 41);
  FlushWinBackend();
  PumpFor(300);
  EXPECT_TRUE(BorderAt("strum-undone", 64, 41));
}

}  // namespace
}  // namespace kw
