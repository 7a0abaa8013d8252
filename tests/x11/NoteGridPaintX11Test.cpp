// The piano roll's note grid on a real display (the test command's Xvfb at 144 dpi): F7 opens
// the selected channel's piano roll over notes of the pattern; a root screenshot shows each
// note's box at its pixels (its border colour at both edges, a filled inside that is not the
// background) and the row lines in the grid's line colour where no note is.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "engine/ChanList.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/IconStrips.h"
#include "gui/base/QuickScroller.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/LanePaint.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/PianoRollX11Fixture.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11NoteGridPaint : public test::TPianoRollX11Fixture {
 protected:
  // F7 after a click on the work panel opens the piano roll, sized to show most of the grid.
  TEventEditForm* OpenPianoRoll() {
    TTarlomixMainForm& f = *MainForm;
    Click(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
    Key("F7");
    if (!PumpUntil([] { return LastPianoRollForm && LastPianoRollForm->Visible(); })) return nullptr;
    TEventEditForm* roll = LastPianoRollForm;
    roll->SetBounds(0, 0, std::min(1400, f.WorkPanel->Width()), std::min(800, f.WorkPanel->Height()));
    PumpFor(200);
    return roll;
  }
};

TEST_F(X11NoteGridPaint, ThePianoRollShowsItsNotesAsBoxesAtTheirPixels) {
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  // Four notes a beat long around middle C at velocity 100 (their colour unshaded).
  for (int32_t i = 0; i < 4; ++i)
    notes->AddNoteFields(96 * i, id, 96, 58 + 2 * i, 120u | (64u << 16), 64u | (100u << 8) | (128u << 16));

  TEventEditForm* roll = OpenPianoRoll();
  ASSERT_NE(roll, nullptr) << "F7 opens the piano roll";
  Key("3");  // the closest zoom preset
  roll->TimeScroller->ScrollTo(0, 0);
  roll->ScrollUpdate(true, false);
  PumpFor(200);
  TEventPanel_PR* grid = roll->PianoPanel;
  ASSERT_NE(grid, nullptr);
  TNoteGrid* model = roll->SyncNoteGrid();
  ASSERT_NE(model, nullptr);
  ASSERT_GE(model->RowHeight, 6);

  FlushWinBackend();
  PumpFor(300);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(RootScreenshot("note-grid-boxes", w, h, rgb));
  auto pixel = [&](int32_t x, int32_t y) -> uint32_t {  // 0xRRGGBB
    const TPoint p = grid->ClientToScreen({x, y});
    if (p.X < 0 || p.Y < 0 || p.X >= w || p.Y >= h) return 0xFFFFFFFFu;
    const size_t i = (size_t(p.Y) * size_t(w) + size_t(p.X)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  const TLaneGridColours lines = LaneGridColours(roll->GridColor, roll->InvGrid);
  const uint32_t b = SwapRBOpaque(NoteItemColour(*notes->Note(0), roll->TimeSelColor, roll->GridColor));
  const uint32_t border = ColorScale(b, 182) & 0xFFFFFF;
  int32_t shown = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const TNoteEvent* n = notes->Note(i);
    const int32_t left = roll->View.PixelOf(n->Pos), right = roll->View.PixelOf(n->Pos + n->Length);
    const int32_t top = model->RowToY(n->Key), bottom = model->RowToY(n->Key - 1) - 1;
    if (top < 0 || bottom >= grid->Height() || right >= grid->Width()) continue;
    ++shown;
    const int32_t my = (top + bottom) / 2;
    EXPECT_EQ(pixel(left, my), border) << "note " << i << ": its border at the left edge";
    EXPECT_EQ(pixel(right - 1, my), border) << "note " << i << ": and at the right";
    const uint32_t inside = pixel((left + right) / 2, my);
    EXPECT_NE(inside, lines.B & 0xFFFFFF) << "note " << i << ": filled";
    EXPECT_NE(inside, border) << "note " << i;
  }
  EXPECT_EQ(shown, 4) << "every note in view";
  // A row line between notes and an empty row's middle.
  const int32_t emptyKey = 71, xEmpty = roll->View.PixelOf(96 * 5 + 36);
  const int32_t line = model->RowToY(emptyKey - 1) - 1, middle = (model->RowToY(emptyKey) + line) / 2;
  if (xEmpty < grid->Width() && line > 0 && line < grid->Height()) {
    EXPECT_EQ(pixel(xEmpty, line), lines.A & 0xFFFFFF) << "the row line";
    EXPECT_NE(pixel(xEmpty, middle), border) << "no box in an empty row";
    // The default grid colour, 0x9090F4 with blue in the high byte, reaches the screen as
    // a light red: red 0xF4 in the screenshot's first byte, not swapped with blue.
    EXPECT_EQ(roll->GridColor, 0x9090F4u);
    EXPECT_EQ(pixel(xEmpty, middle), 0xF49090u) << "an empty row shows the grid colour";
  }
}


// A select drag (Ctrl with the left button) in the piano roll frames its rectangle: held, the
// screenshot shows the frame's left edge as a run of 4 pixels in the select colour at 144 dpi.
TEST_F(X11NoteGridPaint, ASelectDragShowsItsFrameFourPixelsWide) {
  int32_t id = 0;
  ASSERT_NE(StartWithLeadChannel(id), nullptr);
  TEventEditForm* roll = OpenPianoRoll();
  ASSERT_NE(roll, nullptr) << "F7 opens the piano roll";
  TEventPanel_PR* grid = roll->PianoPanel;
  ASSERT_NE(grid, nullptr);
  const TPoint from = grid->ClientToScreen({grid->Width() / 4, grid->Height() / 4});
  const TPoint to = grid->ClientToScreen({grid->Width() / 2, grid->Height() / 2});
  auto step = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(Tool(args).ExitCode, 0);
    PumpFor(150);
  };
  step({"mousemove", std::to_string(from.X), std::to_string(from.Y), "keydown", "ctrl", "mousedown", "1"});
  step({"mousemove", std::to_string(from.X + 20), std::to_string(from.Y + 20)});
  step({"mousemove", std::to_string(to.X), std::to_string(to.Y)});
  FlushWinBackend();
  PumpFor(200);
  const test::TScreenShot shot = RootShot("note-grid-marquee");
  step({"mouseup", "1", "keyup", "ctrl"});
  ASSERT_GT(shot.Width, 0);
  // Along the row halfway down the rectangle, around the press's column.
  const int32_t y = (from.Y + to.Y) / 2;
  auto framed = [&](int32_t x) {
    const uint32_t p = shot.Pixel(x, y);
    const int r = int(p >> 16) & 255, g = int(p >> 8) & 255, b = int(p) & 255;
    return std::abs(r - 114) <= 2 && std::abs(g - 163) <= 2 && std::abs(b - 226) <= 2;
  };
  int32_t first = -1, run = 0;
  for (int32_t x = from.X - 8; x <= from.X + 12; ++x) {
    if (!framed(x)) continue;
    if (first < 0) first = x;
    if (x == first + run) ++run;
  }
  ASSERT_GE(first, 0) << "the frame's colour near the press";
  EXPECT_EQ(run, 4) << "the frame's left edge from x " << first;
}

}  // namespace
}  // namespace kw
