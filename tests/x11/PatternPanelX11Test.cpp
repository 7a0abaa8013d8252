// The pattern panel on a real display, started as the standalone program starts it: with
// pattern 1 named "Bass", xdotool clicks the panel's menu button and then "&Clone" in the
// Patterns menu that drops down; pattern 2 "Bass #2" is the current one and the selector
// paints its name. With a pattern played by two instances, "F&latten" clicked the same way
// leaves one instance playing the pattern that now holds both repetitions.
#include <algorithm>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"
#include "song/SongContainers.h"
#include "song/SongClock.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

// Drives the pattern menu with the real pointer and checks the song data that results. Each test
// prepares pattern 1, queues one step in Idle and then clicks the menu button; the step finds its
// item in the open popup, clicks its centre and is done. The body waits for both the step and the
// popup to finish before it reads the pattern table, the playlist or the screen. Patterns are
// global state, so TearDown resets them for the next test.
class X11PatternPanel : public test::TX11MainWindowFixture {
 protected:
  void TearDown() override {
    // Stopped first because the step refers to locals of a test body that has already returned.
    Idle.Stop();
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    TX11MainWindowFixture::TearDown();
  }
  test::TIdleSteps Idle;
};

TEST_F(X11PatternPanel, CloneFromTheMenuButtonSelectsBass2) {
  CreateSettingsStore();
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  ASSERT_TRUE(f.PatternToolBar->Visible());
  ModelHooks().SelectPattern(1);
  SetPatternName(1, "Bass");

  TQuickPopupMenu* menu = f.PatMenu;
  TMenuItem* clone = f.PSPatCloneMenu;
  std::vector<std::string> listed;
  Idle.Start(
      [menu]() -> TCustomForm* {
        // Gives null until the popup is open and has a window, since front() on an empty list is
        // undefined.
        return IsQuickPopupOpen() && !menu->Windows().empty() ? menu->Windows().front() : nullptr;
      },
      {
          [&] {
            TQuickPopupMenuWindow* w = menu->WindowOf(clone);
            // Tries again while the item has no window yet. Leaving before the loop below also
            // keeps a retry from listing captions twice.
            if (!w) return false;
            // Collects the captions above PSFirstPatMenu before the click, so the list shows the
            // menu as it was before the clone: "Bass" and a separator.
            for (int32_t i = 0; i < menu->Items()->Count() && menu->Items()->Items(i) != f.PSFirstPatMenu; ++i)
              listed.push_back(menu->Items()->Items(i)->Caption());
            const TRect r = w->ItemScreenRect(clone);
            Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
                  "click", "1"});
            return true;
          },
      });
  const TPoint at = f.PatMenuBtn->ClientToScreen({f.PatMenuBtn->Width() / 2, f.PatMenuBtn->Height() / 2});
  ClickAt(at.X, at.Y);
  // A finished step only means that the click was sent; the closed popup shows that the menu has
  // dealt with it.
  ASSERT_TRUE(PumpUntil([&] { return Idle.Done() == Idle.Count() && !IsQuickPopupOpen(); }, 10000));
  Idle.Stop();
  PumpFor(300);
  EXPECT_EQ(listed, (std::vector<std::string>{"Bass", "-"}));
  EXPECT_EQ(CurrentPattern, 2);
  EXPECT_EQ(PatternTable[2].Name, "Bass #2");
  EXPECT_EQ(f.PatSelect->Value(), 2);

  // The selector paints the clone's name in its light text colour on the darker panel.
  FlushWinBackend();
  const TPoint s = f.PatSelect->ClientToScreen({0, 0});
  const test::TScreenShot shot = RootShot("pattern-selector");
  const std::vector<uint32_t> pixels =
      shot.Crop({s.X, s.Y, s.X + f.PatSelect->Width(), s.Y + f.PatSelect->Height()});
  // Counts pixels whose red, green and blue are each above 192, so a strongly coloured or dark
  // pixel is left out: 0xDBEEEE would count, 0xFCB583 would not.
  const auto light = std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
    return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
  });
  EXPECT_GT(light, 20) << "text on the selector";
}

TEST_F(X11PatternPanel, FlattenFromTheMenuButtonKeepsOneInstance) {
  CreateSettingsStore();
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  if (ChanList().Count() == 0) AddChannel(-1, 0);  // a new user's empty song gets one
  ModelHooks().SelectPattern(1);
  SetPatternName(1, "Beat");
  // The note sits one beat into the pattern and not at its start, so the checks at the end can
  // tell a note's own offset from its instance's.
  PatternNoteChannel(1, false)->AddNoteFields(TicksPerBeat, 0x4000, 0, 60, 0x00400078, DefaultNoteBytes);
  UpdatePatternLength(1);
  SongPlaylist->Clear();
  // The instances start two bars apart, and that distance has to survive inside the flattened
  // pattern.
  for (int32_t at : {TicksPerBar, 3 * TicksPerBar}) {
    TPLEvent e{};
    SongPlaylist->InitEvent(&e);
    e.Pos = at;
    e.SetId(static_cast<int32_t>(kPatternBlockRef));
    e.Key = 999 - 1;
    InitPLEventOffsets(&e);
    SongPlaylist->AddEvent(&e);
  }

  TQuickPopupMenu* menu = f.PatMenu;
  TMenuItem* flatten = f.PSPatFlattenMenu;
  Idle.Start(
      [menu]() -> TCustomForm* {
        return IsQuickPopupOpen() && !menu->Windows().empty() ? menu->Windows().front() : nullptr;
      },
      {
          [&] {
            TQuickPopupMenuWindow* w = menu->WindowOf(flatten);
            if (!w) return false;
            const TRect r = w->ItemScreenRect(flatten);
            Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
                  "click", "1"});
            return true;
          },
      });
  const TPoint at = f.PatMenuBtn->ClientToScreen({f.PatMenuBtn->Width() / 2, f.PatMenuBtn->Height() / 2});
  ClickAt(at.X, at.Y);
  ASSERT_TRUE(PumpUntil([&] { return Idle.Done() == Idle.Count() && !IsQuickPopupOpen(); }, 10000));
  Idle.Stop();
  PumpFor(300);
  // Fatal, because the next line reads item 0.
  ASSERT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, TicksPerBar);
  ASSERT_NE(PatternTable[1].Notes, nullptr);
  ASSERT_EQ(PatternTable[1].Notes->Count, 2);
  EXPECT_EQ(PatternTable[1].Notes->Note(0)->Pos, TicksPerBeat);
  // The second note keeps its distance from the first instance: (3 - 1) bars plus its own beat.
  // With 96 ticks a beat and 384 a bar that is 768 + 96 = 864.
  EXPECT_EQ(PatternTable[1].Notes->Note(1)->Pos, 2 * TicksPerBar + TicksPerBeat);
  // TearDown here resets patterns but not the playlist, so the remaining instance is removed
  // before its pattern is reset.
  SongPlaylist->Clear();
}

}  // namespace
}  // namespace kw
