// The quantizer from the piano roll on a real display (the test command's Xvfb at 144 dpi,
// one tick a pixel): a click on the tools button and "Quantize..." open the top-level window
// "Piano roll - quantizer"; a note 7 ticks early shows 3 pixels right at once, 7 once the start
// wheel is turned to full; the caption's close puts it back; Alt+Q and Return keep the move as
// one undo step.
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/IconStrips.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteToolForms.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/PianoRollX11Fixture.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11NoteTools : public test::TPianoRollX11Fixture {
 protected:
  void TearDown() override {
    Runner.Stop();
    TPianoRollX11Fixture::TearDown();
  }
  static void MoveAndClick(TPoint p) {
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
  }
  // Whether the note's left border shows at start (ticks) on the note grid's row of the note.
  bool BorderAt(const std::string& shot, int32_t tick) {
    const TNoteGrid* model = Roll->SyncNoteGrid();
    const int32_t y = (model->RowToY(60) + model->RowToY(59) - 1) / 2;
    const TPoint p = Roll->PianoPanel->ClientToScreen({Roll->View.PixelOf(tick), y});
    return RootPixel(shot, p.X, p.Y) == Border;
  }
  int32_t NoteStart() const { return Roll->GridNotes->Note(0)->Pos; }
  test::TIdleSteps Runner;
  TEventEditForm* Roll = nullptr;
  uint32_t Border = 0;
};

TEST_F(X11NoteTools, TheQuantizerMovesANoteOnScreenAndTheCloseButtonPutsItBack) {
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  TTarlomixMainForm& f = *MainForm;
  // A note 7 ticks before the second sixteenth, on middle C.
  notes->AddNoteFields(41, id, 30, 60, 120u | (64u << 16), 64u | (100u << 8) | (128u << 16));
  MoveAndClick(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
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
    const TNoteGrid* model = Roll->SyncNoteGrid();
    const int32_t y = (model->RowToY(60) + model->RowToY(59) - 1) / 2;
    const TPoint p = Roll->PianoPanel->ClientToScreen({Roll->View.PixelOf(41), y});
    Border = RootPixel("tools-before", p.X, p.Y);
  }
  ASSERT_FALSE(BorderAt("tools-before", 44)) << "the note's border is only at its start";

  // The tools button's menu, then "Quantize..." (the second item, whatever the pointer
  // highlights) by the keyboard once it shows.
  bool found = false, movedBy3 = false, movedBy7 = false;
  int32_t previewStart = 0, fullStart = 0;
  Runner.Start([]() -> TCustomForm* { return OpenNoteTool; },
               {[&] {
                  const std::vector<std::string> w = WindowsNamed("^Piano roll - quantizer$", true);
                  found = !w.empty();
                  previewStart = NoteStart();
                  movedBy3 = BorderAt("tools-preview", 44);
                  return true;
                },
                [&] {
                  auto* wheel = static_cast<TPRQuantizeForm*>(OpenNoteTool)->TimeWheel;
                  if (wheel->Value() >= 128) return true;
                  const TPoint p = wheel->ClientToScreen({wheel->Width() / 2, wheel->Height() / 2});
                  Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "--repeat", "4",
                        "4"});
                  return false;
                },
                [&] {
                  fullStart = NoteStart();
                  movedBy7 = BorderAt("tools-full", 48);
                  return true;
                },
                [&] {
                  MoveAndClick(OpenNoteTool->CloseBtn->ClientToScreen(
                      {OpenNoteTool->CloseBtn->Width() / 2, OpenNoteTool->CloseBtn->Height() / 2}));
                  return true;
                }});
  const int32_t undo = UndoCount();
  Tool({"sh", "-c", "(sleep 1.5; xdotool key Home Down Return) >/dev/null 2>&1 &"});
  MoveAndClick(Roll->ToolsBtn->ClientToScreen({Roll->ToolsBtn->Width() / 2, Roll->ToolsBtn->Height() / 2}));
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !OpenNoteTool; }, 30000));
  Runner.Stop();
  EXPECT_TRUE(found) << "the quantizer is a top-level window of its caption";
  EXPECT_EQ(previewStart, 44);
  EXPECT_TRUE(movedBy3) << "3 pixels right at once";
  EXPECT_EQ(fullStart, 48);
  EXPECT_TRUE(movedBy7) << "7 pixels right at full strength";
  EXPECT_EQ(NoteStart(), 41) << "the close button puts it back";
  EXPECT_EQ(UndoCount(), undo);
  FlushWinBackend();
  PumpFor(300);
  EXPECT_TRUE(BorderAt("tools-closed", 41));

  // Alt+Q in the piano roll and Return: the defaults' move, one undo step.
  Runner.Start([]() -> TCustomForm* { return OpenNoteTool; },
               {[&] {
                 Tool({"xdotool", "key", "--clearmodifiers", "Return"});
                 return true;
               }});
  Roll->SetFocus();
  PumpFor(200);
  Tool({"xdotool", "key", "--clearmodifiers", "alt+q"});
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !OpenNoteTool; }, 30000));
  EXPECT_EQ(NoteStart(), 44);
  EXPECT_EQ(UndoCount(), undo + 1);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll quantize");
  FlushWinBackend();
  PumpFor(300);
  EXPECT_TRUE(BorderAt("tools-accepted", 44));
  // Ctrl+Z gives the note back.
  Key("ctrl+z");
  PumpFor(200);
  EXPECT_EQ(Roll->GridNotes->Note(0)->Pos, 41);
}

}  // namespace
}  // namespace kw
