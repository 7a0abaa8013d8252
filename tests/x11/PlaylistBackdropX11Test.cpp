// The playlist's background picture on a real display (the test command's Xvfb at 144 dpi):
// F5 shows the playlist, a picture made by ImageMagick is dropped on its lanes by a drag from
// another client, and a root screenshot shows the picture centred in the lanes at its pixels,
// the grid's track line pair beside it; after a scroll by the wheel over the track headers the
// picture is still where it was.
#include <algorithm>
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "engine/PlaylistTracks.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/IconStrips.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/LaneBackdrop.h"
#include "ui/editors/LanePaint.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "x11/X11TestFixture.h"
#include "x11/XdndSource.h"

namespace kw {
namespace {

class X11PlaylistBackdrop : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd"))
      GTEST_SKIP() << "xdotool, xwd or ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    FreeLaneBackdrops();
    if (SongPlaylist) SongPlaylist->Clear();
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    ResetAllPlaylistTracks();
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    UpdateEditorMetrics(*MainDispMetrics);
  }
  test::TScopedSettingsFile Settings;
  test::TTempDir Dir;
};

TEST_F(X11PlaylistBackdrop, APictureDroppedOnThePlaylistShowsCentredInItsLanes) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::StartMainWindowAs(true);
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);
  ASSERT_TRUE(SetPPQ(96) && SetTimeSignature(4, 4));
  if (!PlaylistForm || !PlaylistForm->Visible()) {
    ASSERT_EQ(Tool({"xdotool", "key", "F5"}).ExitCode, 0);
  }
  ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); })) << "F5 shows the playlist";
  // Wide and tall enough for the picture beside the track headers.
  PlaylistForm->SetBounds(0, 0, std::min(1400, MainForm->WorkPanel->Width()), std::min(760, MainForm->WorkPanel->Height()));
  PumpFor(200);
  TAUTracksPanel* panel = TracksPanelOf(PlaylistForm);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return panel->Visible() && panel->Width() > 0 && panel->Rects[3].Row.Bottom > 0; }));
  SongPlaylist->Clear();
  TEventPanel_AU* lanes = PlaylistForm->ClipLanes;
  ASSERT_NE(lanes, nullptr);
  // A 300 x 200 picture of four quarters.
  const std::string png = Dir.File("quarters.png");
  ASSERT_TRUE(test::RunTool("convert", {"-size", "300x200", "xc:rgb(200,30,90)", "-fill", "rgb(20,180,60)", "-draw",
                                        "rectangle 150,0 299,99", "-fill", "rgb(40,60,220)", "-draw",
                                        "rectangle 0,100 149,199", "-fill", "rgb(240,220,30)", "-draw",
                                        "rectangle 150,100 299,199", png}));
  const TPoint at = lanes->ClientToScreen({lanes->Width() / 2, lanes->Height() / 2});
  test::TXdndSource source(Display, at, test::UriListOf({png}), "XdndActionCopy");
  ASSERT_TRUE(PumpUntil([&] { return source.Ended(); }, 8000));
  EXPECT_TRUE(source.FinishedOk);
  ASSERT_NE(BackgroundPicture(), nullptr);
  EXPECT_EQ(BackgroundPictureFile(), png);
  PlaylistForm->ShowAndActivate();
  lanes->Invalidate();
  PumpFor(400);

  ASSERT_GE(lanes->Width(), 400);
  ASSERT_GE(lanes->Height(), 260);
  const int32_t left = (lanes->Width() - 300) / 2, top = (lanes->Height() - 200) / 2;
  const auto check = [&](const char* name) {
    const test::TScreenShot shot = RootShot(name);
    const auto pixel = [&](int32_t x, int32_t y) {
      const TPoint p = lanes->ClientToScreen({x, y});
      return shot.Pixel(p.X, p.Y);
    };
    struct {
      int32_t X, Y;
      uint32_t Rgb;
    } const named[] = {{20, 20, 0xC81E5A}, {280, 20, 0x14B43C}, {20, 180, 0x283CDC}, {280, 180, 0xF0DC1E},
                       {0, 0, 0xC81E5A},   {299, 199, 0xF0DC1E}};
    for (const auto& n : named) EXPECT_EQ(pixel(left + n.X, top + n.Y), n.Rgb) << name << " " << n.X << "," << n.Y;
    // Beside the picture the lanes show their grid: a track line pair darker than the rows.
    const int32_t scroll = panel->Scroll;
    const TPLTrackInfo& t = PlaylistTrackTable[2];
    const int32_t boundary = t.Top - scroll + t.Height;
    int32_t x = left - 40;
    for (; x > 4; --x) {
      const int64_t t0 = int64_t(PlaylistForm->View.TickAt(x - 1)), t1 = int64_t(PlaylistForm->View.TickAt(x + 2));
      const int32_t g = std::max(PlaylistForm->View.GridTicks, 1);
      if (t0 / g == t1 / g) break;
    }
    const TLaneGridColours g = LaneGridColours(PlaylistForm->GridColor, PlaylistForm->InvGrid);
    EXPECT_EQ(pixel(x, boundary + t.Height / 2), g.B & 0xFFFFFF) << name;
    EXPECT_NE(pixel(x, boundary), g.B & 0xFFFFFF) << name;
    EXPECT_NE(pixel(x, boundary - 1), pixel(x, boundary)) << name;
  };
  check("playlist-picture");
  // The wheel over the track headers scrolls the tracks: the picture stays put.
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(panel->ClientToScreen({panel->Width() / 2, 40}).X),
                  std::to_string(panel->ClientToScreen({panel->Width() / 2, 40}).Y)})
                .ExitCode,
            0);
  PumpFor(100);
  ASSERT_EQ(Tool({"xdotool", "click", "5"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return panel->Scroll > 0; })) << "the wheel scrolls the tracks";
  PumpFor(400);
  check("playlist-picture-scrolled");
}

}  // namespace
}  // namespace kw
