// The piano roll's colour button on a real display (the test command's Xvfb at 144 dpi): an
// xdotool click maps the note colour menu, its items 60 pixels wide; the screen reads colour
// group 2's colour inside item "3"; a click on it makes the next drawn note group 2, and a
// wheel step up on the button gives group 1.
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/EditorMenu.h"
#include "x11/PianoRollX11Fixture.h"

namespace kw {
namespace {

class X11NoteColourMenu : public test::TPianoRollX11Fixture {
 protected:
  void TearDown() override {
    Application->OnIdle = {};
    TPianoRollX11Fixture::TearDown();
  }

 public:
  // While the menu is up: its item widths, the colour read inside item "&3", then a click on it.
  void Idle(TObject*, bool& done) {
    done = true;
    TQuickPopupMenu* open = GetOpenQuickPopup();
    if (!open || Clicked) return;
    TMenuItem* item = open->Items()->Find("&3");
    TQuickPopupMenuWindow* w = item ? open->WindowOf(item) : nullptr;
    if (!w || !w->Visible()) return;
    FlushWinBackend();
    MenuName = open->Name();
    const TRect r = w->ItemScreenRect(item);
    ItemWidth = r.Right - r.Left;
    // Inside the item, below and right of its number.
    Read = RootPixel("colour-menu", r.Right - 6, r.Bottom - 6);
    Clicked = true;
    Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
          "sleep", "0.1", "click", "1"});
  }

 protected:
  bool Clicked = false;
  std::string MenuName;
  int32_t ItemWidth = 0;
  uint32_t Read = 0;
};

bool Near(uint32_t rgb, uint32_t bgr) {
  const int32_t r = int32_t(bgr & 255), g = int32_t((bgr >> 8) & 255), b = int32_t((bgr >> 16) & 255);
  return std::abs(int32_t((rgb >> 16) & 255) - r) <= 2 && std::abs(int32_t((rgb >> 8) & 255) - g) <= 2 &&
         std::abs(int32_t(rgb & 255) - b) <= 2;
}

TEST_F(X11NoteColourMenu, TheColourButtonsMenuChoosesTheGroupOfDrawnNotesAndItsWheelSteps) {
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  TTarlomixMainForm& f = *MainForm;
  Click(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
  Key("F7");
  ASSERT_TRUE(PumpUntil([] { return LastPianoRollForm && LastPianoRollForm->Visible(); }));
  TEventEditForm* roll = LastPianoRollForm;
  roll->SetBounds(0, 0, std::min(1400, f.WorkPanel->Width()), std::min(800, f.WorkPanel->Height()));
  PumpFor(300);
  ASSERT_NE(roll->ColorBtn, nullptr);
  ASSERT_TRUE(roll->ColorBtn->Visible());
  EXPECT_EQ(roll->ColorGroup, 0);

  Application->OnIdle = MakeEvent<&X11NoteColourMenu::Idle>(this);
  Click(roll->ColorBtn->ClientToScreen({roll->ColorBtn->Width() / 2, roll->ColorBtn->Height() / 2}));
  ASSERT_TRUE(PumpUntil([&] { return Clicked && !IsQuickPopupOpen(); }, 12000));
  Application->OnIdle = {};
  PumpFor(200);
  EXPECT_EQ(MenuName, "EENoteColMenu");
  EXPECT_EQ(ItemWidth, 60) << "40 pixels at scale 1.5";
  EXPECT_TRUE(Near(Read, NoteGroupColour(2))) << std::hex << Read << " against " << NoteGroupColour(2);
  EXPECT_EQ(roll->ColorGroup, 2);

  // A note drawn by a click on the grid takes the group.
  const int32_t before = notes->Count;
  const TNoteGrid* g = roll->SyncNoteGrid();
  ASSERT_NE(g, nullptr);
  const int32_t row = std::clamp(g->YToRow(roll->GridRect.Height() / 2), 0, 131);
  Click(roll->PianoPanel->ClientToScreen({roll->View.PixelOf(2 * 96), g->RowToY(row) + g->RowHeight / 2}));
  PumpFor(200);
  notes = roll->GridNotes;
  ASSERT_EQ(notes->Count, before + 1) << "the click drew a note";
  EXPECT_EQ(notes->Note(notes->Count - 1)->FlagsByte & 15, 2);

  // One wheel step up on the button: group 1.
  const TPoint b = roll->ColorBtn->ClientToScreen({roll->ColorBtn->Width() / 2, roll->ColorBtn->Height() / 2});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(b.X), std::to_string(b.Y), "click", "4"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return roll->ColorGroup != 2; }, 3000));
  EXPECT_EQ(roll->ColorGroup, 1);
}

}  // namespace
}  // namespace kw
