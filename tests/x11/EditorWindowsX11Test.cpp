// The editor windows on a real display (the test command's Xvfb at 144 dpi), driven by
// xdotool as a user drives them: F7 in the main window opens the selected channel "Lead"'s
// piano roll (after F5 put the playlist in front, a second F7 brings it forward), its time
// scroller and ruler stand 31 pixels high, a right drag on the ruler selects the ticks the step
// snap gives and the ruler's colour changes at their pixels only, Escape closes the window; F5
// hides the playlist in front and shows it again, where a loop marker dragged by its handle
// moves in whole steps and takes the song's loop position with it, as one undo step "playlist
// move marker".
#include <string>
#include <vector>

#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/IconStrips.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "ui/main/MainWindowFixture.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11EditorWindows : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd"))
      GTEST_SKIP() << "xdotool, xwd or ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    MainSwitches.Snap = 0;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    UpdateEditorMetrics(*MainDispMetrics);
  }
  void Key(const std::string& name) {
    ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", name}).ExitCode, 0);
    PumpFor(250);
  }
  void MoveTo(TPoint p) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y)}).ExitCode, 0);
    PumpFor(60);
  }
  void Button(int button, bool down) {
    ASSERT_EQ(Tool({"xdotool", down ? "mousedown" : "mouseup", std::to_string(button)}).ExitCode, 0);
    PumpFor(80);
  }
  // A drag with the button from one ruler point to another, in a few moves.
  void RulerDrag(TEventEditForm* e, int button, int32_t x0, int32_t x1, int32_t y) {
    MoveTo(e->TimePanel->ClientToScreen({x0, y}));
    Button(button, true);
    for (int i = 1; i <= 4; ++i) MoveTo(e->TimePanel->ClientToScreen({x0 + (x1 - x0) * i / 4, y}));
    Button(button, false);
  }
  // A ruler pixel (0xRRGGBB) of a root screenshot taken before.
  struct TShot {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
  };
  static uint32_t RulerPixel(const TShot& shot, TEventEditForm* e, int32_t x, int32_t y) {
    const TPoint p = e->TimePanel->ClientToScreen({x, y});
    if (p.X < 0 || p.Y < 0 || p.X >= shot.Width || p.Y >= shot.Height) return 0xFFFFFFFFu;
    const size_t i = (size_t(p.Y) * size_t(shot.Width) + size_t(p.X)) * 3;
    return (uint32_t(shot.Rgb[i]) << 16) | (uint32_t(shot.Rgb[i + 1]) << 8) | shot.Rgb[i + 2];
  }
  test::TScopedSettingsFile Settings;
};

TEST_F(X11EditorWindows, F7PianoRollRulerSelectionEscapeAndThePlaylistsLoopMarker) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::StartMainWindowAs(true);  // no hand-off socket nor audio device; the window is shown here
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  f.SetBounds(0, 0, 1600, 900);
  f.Show();
  PumpFor(300);
  ASSERT_TRUE(SetPPQ(96));
  ASSERT_TRUE(SetTimeSignature(4, 4));
  MainSwitches.Snap = snapStep;
  TPublicChannel* lead = AddChannel(-1, 0);
  lead->SetName("Lead");
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == lead);

  // The user works in the main window and presses F7.
  const TPoint work = f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40});
  MoveTo(work);
  Button(1, true);
  Button(1, false);
  Key("F7");
  ASSERT_TRUE(PumpUntil([] { return LastPianoRollForm && LastPianoRollForm->Visible(); })) << "F7 opens the piano roll";
  TEventEditForm* roll = LastPianoRollForm;
  EXPECT_EQ(roll->ChannelIndex, lead->Index);
  EXPECT_EQ(roll->ChanSelect->Caption(), "Lead");
  EXPECT_EQ(roll->TimeScroller->Height(), 31) << "21 units at 144 dpi";
  EXPECT_EQ(roll->TimePanel->Height(), 31) << "41 units less the scroll bar at 144 dpi";
  // F5 puts the playlist in front of it; F7 again brings the same window forward.
  const TPoint rulerMiddle = roll->TimePanel->ClientToScreen({roll->TimePanel->Width() / 2, 3});
  auto rollInFront = [&] {
    const HWND at = WindowFromPoint(rulerMiddle);
    return at == roll->Handle() || IsChild(roll->Handle(), at);
  };
  EXPECT_TRUE(rollInFront());
  Key("F5");
  ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); })) << "F5 shows the playlist";
  EXPECT_FALSE(rollInFront()) << "the playlist covers the piano roll";
  Key("F7");
  EXPECT_EQ(LastPianoRollForm, roll) << "a second F7 brings the same window forward";
  EXPECT_TRUE(roll->Visible());
  EXPECT_TRUE(PumpUntil(rollInFront)) << "in front again";

  // A right drag on the ruler selects the ticks the step snap gives.
  FlushWinBackend();
  PumpFor(200);
  TShot before, selected;
  ASSERT_TRUE(RootScreenshot("ruler-before", before.Width, before.Height, before.Rgb));
  const int32_t y = roll->TimePanel->Height() / 2;
  const int32_t x0 = 60, x1 = 260;
  const int32_t start = roll->View.SnapTick(roll->View.TickAt(x0), false);
  const int32_t end = roll->View.SnapTick(roll->View.TickAt(x1), false);
  ASSERT_LT(start, end);
  RulerDrag(roll, 3, x0, x1, y);
  EXPECT_EQ(roll->TimeSelStart(), start);
  EXPECT_EQ(roll->TimeSelEnd(), end);
  EXPECT_EQ(start % 24, 0);
  EXPECT_EQ(end % 24, 0);
  FlushWinBackend();
  PumpFor(200);
  ASSERT_TRUE(RootScreenshot("ruler-selected", selected.Width, selected.Height, selected.Rgb));
  const int32_t inside = (roll->View.PixelOf(start) + roll->View.PixelOf(end)) / 2, top = 3;
  const int32_t outside = roll->View.PixelOf(end) + 60;
  EXPECT_NE(RulerPixel(selected, roll, inside, top), RulerPixel(before, roll, inside, top))
      << "the selected part changes colour";
  EXPECT_EQ(RulerPixel(selected, roll, outside, top), RulerPixel(before, roll, outside, top))
      << "the rest keeps its colour";

  // Escape closes the piano roll.
  Key("Escape");
  EXPECT_TRUE(PumpUntil([] { return LastPianoRollForm == nullptr; })) << "Escape closes it";

  // F5 hides the playlist in front and shows it again; a loop marker there moves by its
  // handle in whole steps.
  PlaylistForm->ShowAndActivate();
  PumpFor(100);
  Key("F5");
  EXPECT_TRUE(PumpUntil([] { return PlaylistForm && !PlaylistForm->Visible(); })) << "F5 hides the playlist in front";
  MoveTo(work);
  Button(1, true);
  Button(1, false);
  Key("F5");
  ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); })) << "F5 shows the playlist";
  TEventEditForm* p = PlaylistForm;
  p->AddTimeMarker(384, "", kMarkerLoop);
  EXPECT_EQ(SongLoopPosition, 384);
  PumpFor(200);
  ASSERT_EQ(p->TimePanel->Height(), 57) << "a marker row below the bar numbers";
  const int32_t markerX = p->View.PixelOf(384), row = p->TimePanel->Height() - 27 / 2;
  const int32_t dx = 100;
  RulerDrag(p, 1, markerX + 3, markerX + 3 + dx, row);
  ASSERT_EQ(SongMarkers.size(), 1u);
  const int32_t moved = SongMarkers[0].Pos;
  EXPECT_EQ(moved, 384 + p->View.SnapTick(dx * p->View.TicksPerPixel, false));
  EXPECT_GT(moved, 384);
  EXPECT_EQ(moved % 24, 0) << "whole steps";
  EXPECT_EQ(SongLoopPosition, moved) << "the loop position follows its marker";
  TShot marker;
  RootScreenshot("playlist-marker", marker.Width, marker.Height, marker.Rgb);
  std::string undo, redo;
  GetUndoTexts(undo, redo);
  EXPECT_EQ(undo, "Undo playlist move marker");
}

}  // namespace
}  // namespace kw
