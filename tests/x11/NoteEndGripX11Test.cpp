// The end of a short note on a real display (the test command's Xvfb at 144 dpi, the piano
// roll at its default zoom, where a note one step long is a few pixels wide): a press on the
// note's last pixels and a drag to the right lengthen it and leave its start; a press on its
// first pixels moves it.
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "gui/vcl/Application.h"
#include "song/NoteRecChannel.h"
#include "song/SongClock.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/PianoRollX11Fixture.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11NoteEndGrip : public test::TPianoRollX11Fixture {
 protected:
  static void Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(Tool(argv).ExitCode, 0);
  }
  // A hand's drag: the press, then the pointer in small steps, then the release.
  void Drag(TPoint from, TPoint to) {
    Xdo({"mousemove", std::to_string(from.X), std::to_string(from.Y)});
    PumpFor(150);
    Xdo({"mousedown", "1"});
    PumpFor(120);
    for (int k = 1; k <= 6; ++k) {
      Xdo({"mousemove", std::to_string(from.X + (to.X - from.X) * k / 6), std::to_string(from.Y)});
      PumpFor(50);
    }
    Xdo({"mouseup", "1"});
    PumpFor(250);
  }
};

TEST_F(X11NoteEndGrip, AShortNoteIsLengthenedFromItsLastPixelsAndMovedFromItsFirst) {
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  TTarlomixMainForm& f = *MainForm;
  Xdo({"mousemove", std::to_string(40), std::to_string(f.WorkPanel->Height() - 40), "click", "1"});
  PumpFor(100);
  Key("F7");
  ASSERT_TRUE(PumpUntil([] { return LastPianoRollForm && LastPianoRollForm->Visible(); }));
  TEventEditForm* roll = LastPianoRollForm;
  roll->View.SetScrollTicks(0);
  roll->RepaintPanels(true);
  PumpFor(300);
  const int32_t step = SongPPQ / 4;
  const int32_t width = roll->View.PixelOf(step) - roll->View.PixelOf(0);
  ASSERT_LE(width, 12) << "the default zoom shows a step in a few pixels";
  ASSERT_GE(width, 4);
  const TNoteGrid* model = roll->SyncNoteGrid();
  const int32_t y = (model->RowToY(60) + model->RowToY(59) - 1) / 2;
  const struct {
    int32_t Inset;  // pixels from the note's end (from its start when negative)
    bool Lengthens;
  } cases[] = {{1, true}, {2, true}, {-1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Inset);
    notes->Clear();
    notes->AddNoteFields(4 * step, id, step, 60, 120u | (64u << 16), 64u | (100u << 8) | (128u << 16));
    roll->RepaintPanels(true);
    PumpFor(200);
    const int32_t x = c.Inset > 0 ? roll->View.PixelOf(5 * step) - c.Inset : roll->View.PixelOf(4 * step) - c.Inset - 1;
    const TPoint from = roll->PianoPanel->ClientToScreen({x, y});
    Drag(from, {from.X + 3 * width, from.Y});
    ASSERT_EQ(notes->Count, 1);
    const TNoteEvent* n = notes->Note(0);
    if (c.Lengthens) {
      EXPECT_EQ(n->Pos, 4 * step) << "the start stays";
      EXPECT_GT(n->Length, step) << "the note is longer";
    } else {
      EXPECT_GT(n->Pos, 4 * step) << "the note moved";
      EXPECT_EQ(n->Length, step);
    }
  }
}

}  // namespace
}  // namespace kw
