// The limiter / transposer and the note properties dialog from the piano roll on a real display
// (the test command's Xvfb at 144 dpi, one tick a pixel): the tools button and "Limit..." map
// "Piano roll - limiter / transposer", a click on key 62 of its keyboard shows the notes two rows
// lower and the caption's close puts them back; a double click on a note maps "Note properties
// - ...", whose velocity wheel turned down and Return lower the note's stem in the event lane.
#include <algorithm>
#include <string>
#include <vector>

#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickVectorMIDIKb.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "song/NoteRecChannel.h"
#include "song/NoteTools.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NotePropForm.h"
#include "ui/editors/NoteToolShapeForms.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/PianoRollX11Fixture.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

// The helpers build on state that OpenRoll sets up: NoteLeft, Keys and StemTop dereference Roll,
// and BorderAt also needs Border, which a test samples from a drawn note first. Each test hands
// Runner its dialog steps before opening the dialog, then pumps until the steps are done. The
// steps write their findings into the test's locals, which are checked once the window is gone.
class X11NoteShape : public test::TPianoRollX11Fixture {
 protected:
  // The steps capture a test's locals by reference. A failed ASSERT leaves the test before its own
  // Stop, so Runner is stopped here before the base class tears down, or a late step could write
  // to locals that no longer exist.
  void TearDown() override {
    Runner.Stop();
    TPianoRollX11Fixture::TearDown();
  }
  // X button numbers: "1" is the left button, and a wheel notch down is a click of "5".
  static void MoveAndClick(TPoint p, const char* button = "1") {
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", button});
  }
  static TPoint Middle(TControl* c) { return c->ClientToScreen({c->Width() / 2, c->Height() / 2}); }
  // Returns false, with Roll still null, when no piano roll shows up in time. The width of 720
  // leaves room for a dialog placed at x 760, and the fixed zoom and scroll make ticks map to
  // predictable pixels.
  bool OpenRoll() {
    TTarlomixMainForm& f = *MainForm;
    MoveAndClick(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
    PumpFor(100);
    Key("F7");
    if (!PumpUntil([] { return LastPianoRollForm && LastPianoRollForm->Visible(); })) return false;
    Roll = LastPianoRollForm;
    Roll->SetBounds(0, 0, 720, std::min(800, f.WorkPanel->Height()));
    PumpFor(200);
    Roll->UpdateZoom(1);
    Roll->View.SetScrollTicks(0);
    Roll->RepaintPanels(true);
    PumpFor(300);
    FlushWinBackend();
    PumpFor(200);
    return true;
  }
  TPoint NoteLeft(int32_t key, int32_t tick) const {
    const TNoteGrid* model = Roll->SyncNoteGrid();
    // The middle of the key's row: the row below starts at RowToY(key - 1), so one less is this
    // row's last pixel. With tops at 100 and 112, y is (100 + 112 - 1) / 2 = 105.
    const int32_t y = (model->RowToY(key) + model->RowToY(key - 1) - 1) / 2;
    return Roll->PianoPanel->ClientToScreen({Roll->View.PixelOf(tick), y});
  }
  // An exact colour match, so it only recognises notes drawn in the same colour as the one Border
  // was sampled from.
  bool BorderAt(const std::string& shot, int32_t key, int32_t tick) {
    const TPoint p = NoteLeft(key, tick);
    return RootPixel(shot, p.X, p.Y) == Border;
  }
  // Sorted, so that a comparison does not depend on the order of notes in the channel.
  std::vector<int32_t> Keys() const {
    std::vector<int32_t> out;
    for (int i = 0; i < Roll->GridNotes->Count; ++i) out.push_back(Roll->GridNotes->Note(i)->Key);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The highest row of the event lane where the column of a tick differs from the column a
  // bar later (no note there, the same grid): the top of the note's stem; -1 when none differs.
  int32_t StemTop(const std::string& name, int32_t tick) {
    // Both columns are read from one screenshot, so nothing can be redrawn between the two
    // samples.
    const test::TScreenShot shot = RootShot(name);
    TEventPanel_EE* lane = Roll->EventLane;
    // Scans downwards and leaves out the lane's first and last pixel rows; a found top is
    // therefore at least 1 and cannot be confused with -1.
    for (int32_t y = 1; y < lane->Height() - 1; ++y) {
      const TPoint a = lane->ClientToScreen({Roll->View.PixelOf(tick), y});
      const TPoint b = lane->ClientToScreen({Roll->View.PixelOf(tick + 384), y});
      if (shot.Pixel(a.X, a.Y) != shot.Pixel(b.X, b.Y)) return y;
    }
    return -1;
  }
  test::TIdleSteps Runner;
  TEventEditForm* Roll = nullptr;
  uint32_t Border = 0;
};

TEST_F(X11NoteShape, TheLimitersKeyboardShowsTheNotesTwoRowsLowerAndTheCloseButtonPutsThemBack) {
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  // Tick 41 is no multiple of 24, a sixteenth here, so the sampled left edge does not fall on a
  // step line. Equal velocities let one border colour stand for all three notes.
  for (int key : {60, 64, 67}) notes->AddNoteFields(41, id, 200, key, 120u | (64u << 16), 0x00806440u);
  ASSERT_TRUE(OpenRoll());
  ASSERT_NEAR(Roll->View.PixelsPerTick, 1.0, 1e-9) << "one tick a pixel";
  Border = RootPixel("limit-before", NoteLeft(64, 41).X, NoteLeft(64, 41).Y);
  // Without this check, a background that happened to have the border's colour would make the
  // later match on key 62 meaningless.
  ASSERT_FALSE(BorderAt("limit-before", 62, 41)) << "no note on key 62 yet";

  bool found = false, lower = false, leftOld = false;
  std::vector<int32_t> previewed;
  Runner.Start([]() -> TCustomForm* { return OpenNoteTool; },
               {[&] {
                  found = !WindowsNamed("^Piano roll - limiter / transposer$", true).empty();
                  // Right of the piano roll, where it hides none of the notes.
                  OpenNoteTool->SetBounds(760, 40, OpenNoteTool->Width(), OpenNoteTool->Height());
                  return true;
                },
                [&] {
                  auto* kb = static_cast<TPRKeyLimitForm*>(OpenNoteTool)->MIDIKb;
                  TRect r;
                  // A missing key still ends the step, so the run goes on to close the dialog and
                  // the test fails on the previewed keys instead of timing out.
                  if (!kb->GetKeyRect(62, r)) return true;
                  // Key 62 is a white key; near its bottom edge no black key overlaps it.
                  MoveAndClick(kb->ClientToScreen({(r.Left + r.Right) / 2, r.Bottom - 3}));
                  return true;
                },
                [&] {
                  // The preview must be read before the close click, which takes it back. Two down
                  // turns 60, 64, 67 into 58, 62, 65, so the row of 67 should be empty.
                  previewed = Keys();
                  lower = BorderAt("limit-62", 62, 41) && BorderAt("limit-62", 65, 41);
                  leftOld = !BorderAt("limit-62", 67, 41);
                  MoveAndClick(Middle(OpenNoteTool->CloseBtn));
                  return true;
                }});
  const int32_t undo = UndoCount();
  // "Limit..." is the menu's seventh item, chosen by the keyboard once the menu shows.
  Tool({"sh", "-c", "(sleep 1.5; xdotool key Home Down Down Down Down Down Down Return) >/dev/null 2>&1 &"});
  // The shell puts the key presses in the background and returns at once, so this click opens the
  // menu within their 1.5 second delay.
  MoveAndClick(Middle(Roll->ToolsBtn));
  // The last step only sends the close click, so the wait also covers the window actually going
  // away.
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !OpenNoteTool; }, 30000));
  Runner.Stop();
  EXPECT_TRUE(found) << "the limiter is a top-level window of its caption";
  EXPECT_EQ(previewed, (std::vector<int32_t>{58, 62, 65}));
  EXPECT_TRUE(lower) << "the note boxes two rows down";
  EXPECT_TRUE(leftOld);
  EXPECT_EQ(Keys(), (std::vector<int32_t>{60, 64, 67})) << "the caption's close puts them back";
  EXPECT_EQ(UndoCount(), undo);
  FlushWinBackend();
  PumpFor(300);
  EXPECT_TRUE(BorderAt("limit-closed", 64, 41));
  EXPECT_FALSE(BorderAt("limit-closed", 62, 41));
}

TEST_F(X11NoteShape, ADoubleClickEditsTheNoteAndItsLowerVelocityShowsInTheEventLane) {
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  notes->AddNoteFields(96, id, 96, 60, 120u | (64u << 16), 0x00806440u);  // velocity 100
  ASSERT_TRUE(OpenRoll());
  ASSERT_NEAR(Roll->View.PixelsPerTick, 1.0, 1e-9) << "one tick a pixel";
  // Each press of "f" may switch the lane's column; the limit of six keeps the loop finite if
  // velocity never comes up.
  for (int32_t i = 0; i < 6 && Roll->NoteColumn != tlVelocity; ++i) Key("f");
  ASSERT_EQ(Roll->NoteColumn, tlVelocity) << "the event lane shows velocities";
  FlushWinBackend();
  PumpFor(300);
  const int32_t topBefore = StemTop("prop-before", 96);
  ASSERT_GT(topBefore, 0) << "the stem shows";

  bool found = false;
  int32_t velocity = -1;
  Runner.Start([]() -> TCustomForm* { return OpenNoteTool; },
               {[&] {
                  found = !WindowsNamed("^Note properties - .*", true).empty();
                  auto* wheel = dynamic_cast<TVectorWheel*>(OpenNoteTool->FindComponent("VolWheel"));
                  // Without the wheel, the next step leaves velocity at -1 and still presses
                  // Return, so the failure shows up in the check after the dialog instead of as a
                  // timeout.
                  if (!wheel) return true;
                  Tool({"xdotool", "mousemove", std::to_string(Middle(wheel).X), std::to_string(Middle(wheel).Y),
                        "click", "--repeat", "8", "5"});
                  return true;
                },
                [&] {
                  auto* wheel = dynamic_cast<TVectorWheel*>(OpenNoteTool->FindComponent("VolWheel"));
                  // Read one step after the eight notches, so that they have been handled, and
                  // before Return closes the dialog that holds the wheel.
                  velocity = wheel ? wheel->Value() : -1;
                  Tool({"xdotool", "key", "--clearmodifiers", "Return"});
                  return true;
                }});
  // Tick 140 lies well inside the note, which spans 96 to 192, away from the end pixels where a
  // press would resize it.
  const TPoint p = NoteLeft(60, 140);
  Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y)});
  PumpFor(100);
  // One xdotool call sends both clicks 60 ms apart at the same point, close enough to count as a
  // double click.
  Tool({"xdotool", "click", "--repeat", "2", "--delay", "60", "1"});
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !OpenNoteTool; }, 30000));
  Runner.Stop();
  EXPECT_TRUE(found) << "the dialog is a top-level window named after the note";
  ASSERT_GE(velocity, 0);
  EXPECT_LT(velocity, 100) << "the wheel turned down";
  ASSERT_EQ(Roll->GridNotes->Count, 1);
  EXPECT_EQ(Roll->GridNotes->Note(0)->Velocity, velocity);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll note properties edit");
  FlushWinBackend();
  PumpFor(300);
  const int32_t topAfter = StemTop("prop-after", 96);
  // Screen y grows downwards, so a shorter stem has a larger top; a stem that vanished would give
  // -1 and fail here too.
  EXPECT_GT(topAfter, topBefore) << "the stem's top is lower";
}

}  // namespace
}  // namespace kw
