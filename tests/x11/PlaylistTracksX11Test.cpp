// The playlist's track headers on a real display (the test command's Xvfb at 144 dpi), driven
// by xdotool as a user drives them: F5 shows the playlist in the main window, its header
// column reads the strip colour at its left, a click on track 2's enable button mutes it and
// its button darkens, a right click on track 3's header opens the track menu; pattern 2
// chosen by a wheel turn on the pattern selector lands as a clip where the paint tool clicks
// (bar 3 of track 2) and its body dragged down moves it to track 4, leaving track 2 empty.
// The paint tool's drag lays clips one after the other along track 1. The clip focus
// selector's audio cell shows the Z-CROSS and STRETCH buttons, whose click turns zero-crossing
// slices off, and its right click maps the editor menu.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/EngineState.h"
#include "engine/PlaylistTracks.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/IconStrips.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/controls/WAVWheel.h"
#include "gui/base/QuickBtn.h"
#include "gui/vcl/Application.h"
#include "platform/WinScreen.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/PLTrackMenu.h"
#include "ui/playlist/ClipLanes.h"
#include "gui/controls/VectorDigiWheel.h"
#include "song/Patterns.h"
#include "song/SongContainers.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11PlaylistTracks : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd"))
      GTEST_SKIP() << "xdotool, xwd or ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    Application->OnIdle = {};
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    ResetAllPlaylistTracks();
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    UpdateEditorMetrics(*MainDispMetrics);
  }
  void Key(const std::string& name) {
    ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", name}).ExitCode, 0);
    PumpFor(250);
  }
  // The main window at 144 dpi, 1600 x 900, 96 PPQ in 4/4, and F5's playlist with its headers.
  void StartAndShowPlaylist() {
    ApplyDispMetrics(144, 144, 0, 144, 0);
    test::StartMainWindowAs(true);
    ASSERT_NE(MainForm, nullptr);
    MainForm->SetBounds(0, 0, 1600, 900);
    MainForm->Show();
    PumpFor(300);
    ASSERT_TRUE(SetPPQ(96) && SetTimeSignature(4, 4));
    if (!PlaylistForm || !PlaylistForm->Visible()) Key("F5");
    ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); })) << "F5 shows the playlist";
    ASSERT_NE(TracksPanelOf(PlaylistForm), nullptr);
  }
  void ClickAt(TPoint p, int button) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y)}).ExitCode, 0);
    PumpFor(80);
    ASSERT_EQ(Tool({"xdotool", "click", std::to_string(button)}).ExitCode, 0);
  }
 public:
  // Runs while the menu's loop is idle: notes which menu is open and closes it.
  void Idle(TObject*, bool& done) {
    done = true;
    if (TQuickPopupMenu* open = GetOpenQuickPopup()) {
      OpenMenu = open;
      CloseOpenQuickPopup();
    }
  }

 protected:
  TQuickPopupMenu* OpenMenu = nullptr;
  test::TScopedSettingsFile Settings;
};

TEST_F(X11PlaylistTracks, F5ShowsTheHeadersWhoseButtonMutesAndWhoseRightClickOpensTheTrackMenu) {
  StartAndShowPlaylist();
  if (HasFatalFailure()) return;
  TAUTracksPanel* panel = TracksPanelOf(PlaylistForm);
  ASSERT_TRUE(PumpUntil([&] { return panel->Visible() && panel->Width() > 0 && panel->Rects[3].Row.Bottom > 0; }))
      << "the headers are painted";
  ASSERT_NE(PlaylistForm->VZoomSelect, nullptr);
  EXPECT_EQ(PlaylistForm->VZoomSelect->Value(), 84);
  EXPECT_EQ(panel->RowHeight(), 192) << "the default wheel at 1.5 gives 192-pixel rows";

  const test::TScreenShot before = RootShot("playlist-headers");
  const TPoint strip = panel->ClientToScreen({1, panel->Rects[2].Row.Top + 4});
  EXPECT_EQ(before.Pixel(strip.X, strip.Y), 0x1D262Bu) << "the headers' left strip";
  const TRect& enable = panel->Rects[2].Enable;
  const TPoint button = panel->ClientToScreen({(enable.Left + enable.Right) / 2, (enable.Top + enable.Bottom) / 2});
  const uint32_t lit = before.Pixel(button.X, button.Y);

  // A click on track 2's enable button mutes it alone.
  ClickAt(button, 1);
  ASSERT_TRUE(PumpUntil([] { return PlaylistTrackTable[2].Enabled == 0; })) << "the click mutes track 2";
  EXPECT_TRUE(PlaylistTrackTable[1].Enabled && PlaylistTrackTable[3].Enabled);
  PumpFor(300);
  const test::TScreenShot muted = RootShot("playlist-muted");
  EXPECT_NE(muted.Pixel(button.X, button.Y), lit) << "the button darkens";

  // A right click on track 3's header opens the track menu.
  Application->OnIdle = MakeEvent<&X11PlaylistTracks::Idle>(this);
  const TRect& row = panel->Rects[3].Row;
  ClickAt(panel->ClientToScreen({(row.Left + row.Right) / 3, (row.Top + row.Bottom) / 2}), 3);
  EXPECT_TRUE(PumpUntil([&] { return OpenMenu != nullptr && !IsQuickPopupOpen(); }, 12000));
  Application->OnIdle = {};
  ASSERT_NE(OpenMenu, nullptr);
  EXPECT_EQ(OpenMenu->Name(), "PLTrackMenu");
  EXPECT_EQ(panel->Menu->Track, 3);

  // Pattern 2 by a wheel turn on the pattern selector, then a brush click at bar 3 of track 2.
  SongPlaylist->Clear();
  PlaylistClipTemplate = -1;
  TTarlomixMainForm& f = *MainForm;
  const TPoint sel = f.PatSelect->ClientToScreen({f.PatSelect->Width() / 2, f.PatSelect->Height() / 2});
  for (const char* notch : {"4", "5", "5"}) {
    if (CurrentPattern == 2) break;
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(sel.X), std::to_string(sel.Y), "click", notch}).ExitCode, 0);
    PumpFor(250);
  }
  ASSERT_EQ(CurrentPattern, 2);
  TEventPanel_AU* lanes = PlaylistForm->ClipLanes;
  ASSERT_NE(lanes, nullptr);
  PlaylistForm->ToolButton(etPaint)->Click();
  const TPLTrackInfo& t2 = PlaylistTrackTable[2];
  const int32_t x = PlaylistForm->View.PixelOf(2 * 384 + 10), y = t2.Top + t2.Height / 2 - panel->Scroll;
  const TPoint at = lanes->ClientToScreen({x, y});
  // The lanes before the clip: where it leaves again they show this (time segments shade the
  // rows by columns, so another column of the row is no reference).
  const test::TScreenShot plain = RootShot("playlist-no-clip");
  ClickAt(at, 1);
  ASSERT_TRUE(PumpUntil([] { return SongPlaylist->Count == 1; })) << "the click places a clip";
  EXPECT_EQ(SongPlaylist->Item(0)->Reference(), 0x50025000u);
  EXPECT_EQ(SongPlaylist->Item(0)->Key, 197);
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, 768);
  const int32_t centreX = PlaylistForm->View.PixelOf(768 + SongPlaylist->Item(0)->Length / 2);
  const TPoint centre = lanes->ClientToScreen({centreX, y});
  // Its body dragged down to track 4 (later than a double click's second press could be).
  PumpFor(int32_t(GetDoubleClickTime()) + 100);
  const TPLTrackInfo& t4 = PlaylistTrackTable[4];
  const TPoint down = lanes->ClientToScreen({x, t4.Top + t4.Height / 2 - panel->Scroll});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(at.X), std::to_string(at.Y), "mousedown", "1"}).ExitCode, 0);
  PumpFor(100);
  for (int i = 1; i <= 4; ++i) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(at.X), std::to_string(at.Y + (down.Y - at.Y) * i / 4)}).ExitCode, 0);
    PumpFor(60);
  }
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return SongPlaylist->Count == 1 && SongPlaylist->Item(0)->Key == 195; }));
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, 768);
  PumpFor(300);
  const test::TScreenShot moved = RootShot("playlist-clip-moved");
  EXPECT_EQ(moved.Pixel(centre.X, centre.Y), plain.Pixel(centre.X, centre.Y)) << "track 2 is empty again there";
  SongPlaylist->Clear();
}

// The paint tool chosen by a click on its button, a drag along track 1 from bar 1 into bar 4
// lays the current pattern's clips one after the other, one a bar; a drag leftwards from bar 6
// fills the bars up to them and lays none over them.
TEST_F(X11PlaylistTracks, ThePaintToolsDragLaysClipsOneAfterTheOther) {
  StartAndShowPlaylist();
  if (HasFatalFailure()) return;
  TAUTracksPanel* panel = TracksPanelOf(PlaylistForm);
  TEventPanel_AU* lanes = PlaylistForm->ClipLanes;
  ASSERT_NE(lanes, nullptr);
  SongPlaylist->Clear();
  PlaylistClipTemplate = -1;
  PlaylistForm->View.SetScrollTicks(0);
  PlaylistForm->RepaintPanels(true);
  PumpFor(200);
  TQuickBtn* paint = PlaylistForm->ToolButton(etPaint);
  ASSERT_NE(paint, nullptr);
  ClickAt(paint->ClientToScreen({paint->Width() / 2, paint->Height() / 2}), 1);
  ASSERT_TRUE(PumpUntil([] { return PlaylistForm->Tool == etPaint; })) << "the button chooses the paint tool";
  const TPLTrackInfo& t1 = PlaylistTrackTable[1];
  const int32_t y = t1.Top + t1.Height / 2 - panel->Scroll;
  const auto drag = [&](int32_t fromTick, int32_t toTick) {
    const TPoint from = lanes->ClientToScreen({PlaylistForm->View.PixelOf(fromTick), y});
    const TPoint to = lanes->ClientToScreen({PlaylistForm->View.PixelOf(toTick), y});
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(from.X), std::to_string(from.Y), "mousedown", "1"}).ExitCode, 0);
    PumpFor(100);
    for (int i = 1; i <= 6; ++i) {
      ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(from.X + (to.X - from.X) * i / 6), std::to_string(y)}).ExitCode, 0);
      PumpFor(60);
    }
    ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}).ExitCode, 0);
    PumpFor(200);
  };
  // (The lanes snap to bars: each painted clip starts at the bar nearest the pointer's tick.)
  drag(20, 3 * 384 + 100);
  const auto positions = [] {
    std::vector<int32_t> pos;
    for (int32_t i = 0; i < SongPlaylist->Count; ++i) {
      EXPECT_EQ(SongPlaylist->Item(i)->Key, 198) << "on track 1";
      EXPECT_EQ(SongPlaylist->Item(i)->Length, 384) << "a bar each";
      pos.push_back(SongPlaylist->Item(i)->Pos);
    }
    return pos;
  };
  EXPECT_EQ(positions(), (std::vector<int32_t>{0, 384, 768, 1152})) << "a clip a bar along the drag";
  // From bar 6 leftwards: bars 6 and 5 are laid, none over the clips already there.
  drag(5 * 384 + 20, 100);
  EXPECT_EQ(positions(), (std::vector<int32_t>{0, 384, 768, 1152, 1536, 1920})) << "leftwards, up to the others";
  RootShot("playlist-painted");
  SongPlaylist->Clear();
}

TEST_F(X11PlaylistTracks, TheAudioFocusShowsItsOptionsAndTheRightClickMapsTheSourceMenu) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::StartMainWindowAs(true);
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);
  if (!PlaylistForm || !PlaylistForm->Visible()) Key("F5");
  ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); })) << "F5 shows the playlist";
  TEventEditForm& e = *PlaylistForm;
  ASSERT_TRUE(e.PLClipSelect && e.ClipZeroCrossingBtn && e.ClipStretchBtn);
  ASSERT_TRUE(PumpUntil([&] { return e.PLClipSelect->Width() > 0; }));
  EXPECT_FALSE(e.ClipZeroCrossingBtn->Visible()) << "automation clips have the focus at first";
  ClipZeroCrossings = true;
  const TRect cell = e.PLClipSelect->CellRect(0);
  ClickAt(e.PLClipSelect->ClientToScreen({(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2}), 1);
  ASSERT_TRUE(PumpUntil([&] { return e.ClipZeroCrossingBtn->Visible(); })) << "the audio cell shows Z-CROSS";
  EXPECT_TRUE(e.ClipStretchBtn->Visible());
  EXPECT_FALSE(e.EnvStepBtn->Visible());
  PumpFor(300);
  TQuickBtn& zc = *e.ClipZeroCrossingBtn;
  const TPoint origin = zc.ClientToScreen({0, 0});
  const test::TScreenShot down = RootShot("zero-crossing-down");
  ClickAt(zc.ClientToScreen({zc.Width() / 2, zc.Height() / 2}), 1);
  ASSERT_TRUE(PumpUntil([] { return !ClipZeroCrossings; })) << "the click turns zero crossings off";
  PumpFor(300);
  const test::TScreenShot up = RootShot("zero-crossing-up");
  int32_t changed = 0;
  for (int32_t y = 1; y < zc.Height() - 1; ++y)
    for (int32_t x = 1; x < zc.Width() - 1; ++x)
      changed += up.Pixel(origin.X + x, origin.Y + y) != down.Pixel(origin.X + x, origin.Y + y);
  EXPECT_GT(changed, 0) << "the button shows it";

  // A right click on the focus maps the editor menu with the clip sources.
  Application->OnIdle = MakeEvent<&X11PlaylistTracks::Idle>(this);
  ClickAt(e.PLClipSelect->ClientToScreen({(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2}), 3);
  EXPECT_TRUE(PumpUntil([&] { return OpenMenu != nullptr && !IsQuickPopupOpen(); }, 12000));
  Application->OnIdle = {};
  ASSERT_NE(OpenMenu, nullptr);
  EXPECT_EQ(OpenMenu->Name(), "EEMenu");
  ClipZeroCrossings = true;
}

}  // namespace
}  // namespace kw
