// Files dragged onto the playlist from another program on a real display (the test command's
// Xvfb at 144 dpi): the X11 tests' own drag source offers move for three sox-made WAVs over
// track 2; the program answers copy in its status and its finish, the files stay where they
// were, and the screen shows three clip boxes from the drop's snapped x on tracks 2, 3 and 4.
// A picture dropped there becomes the lanes' background picture.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "engine/ChanList.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/IconStrips.h"
#include "gui/controls/WAVWheel.h"
#include "gui/vcl/Application.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/LaneBackdrop.h"
#include "ui/editors/LanePaint.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "x11/X11TestFixture.h"
#include "x11/XdndSource.h"

namespace kw {
namespace {

class X11FileDrop : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd") || !HasTool("sox"))
      GTEST_SKIP() << "xdotool, xwd, sox or ImageMagick is not installed";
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
  // The hosted main window at 144 dpi, 1600 x 900, 96 PPQ in 4/4, and F5 showing the playlist.
  void StartAndShowPlaylist() {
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
  }
  test::TScopedSettingsFile Settings;
  test::TTempDir Dir;
};

TEST_F(X11FileDrop, ThreeSamplesDroppedOnTrackTwoBecomeClipsOnTracksTwoToFour) {
  StartAndShowPlaylist();
  if (HasFatalFailure()) return;
  TAUTracksPanel* panel = TracksPanelOf(PlaylistForm);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return panel->Visible() && panel->Width() > 0 && panel->Rects[3].Row.Bottom > 0; }));
  ResetAllPlaylistTracks();
  // The track-height wheel at its lowest, so that tracks 2 to 5 fit on the screen.
  ASSERT_NE(PlaylistForm->VZoomSelect, nullptr);
  PlaylistForm->VZoomSelect->SetValue(PlaylistForm->VZoomSelect->Min(), false);
  panel->ApplyTrackHeight();
  SongPlaylist->Clear();
  PumpFor(200);

  std::vector<std::string> files;
  for (const char* name : {"kick one.wav", "snare.wav", "hat.wav"}) {
    files.push_back(Dir.File(name));
    ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", files.back(), "synth", "2",
                                      "sine", "330"}));
  }
  const int32_t channels = ChanList().Count();
  TEventPanel_AU* lanes = PlaylistForm->ClipLanes;
  const int32_t scroll = panel->Scroll;
  const int32_t tick = TicksPerBar * 2 + TicksPerBeat / 2 + 5;
  const TPLTrackInfo& t2 = PlaylistTrackTable[2];
  const TPoint at = lanes->ClientToScreen({PlaylistForm->View.PixelOf(tick), t2.Top - scroll + t2.Height / 2});
  const int32_t snapped = PlaylistForm->SnapTick(PlaylistForm->View.TickAt(PlaylistForm->View.PixelOf(tick)), {});

  test::TXdndSource source(Display, at, test::UriListOf(files), "XdndActionMove");
  ASSERT_TRUE(PumpUntil([&] { return source.Ended(); }, 8000));
  EXPECT_TRUE(source.Accepted);
  EXPECT_EQ(source.StatusAction, "XdndActionCopy") << "a move is taken as a copy";
  EXPECT_TRUE(source.FinishedOk);
  EXPECT_EQ(source.FinishedAction, "XdndActionCopy");
  for (const std::string& f : files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
  ASSERT_EQ(SongPlaylist->Count, 3);
  EXPECT_EQ(ChanList().Count(), channels + 3);
  std::vector<int32_t> tracks;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SongPlaylist->Item(i)->Pos, snapped);
    tracks.push_back(ClipTrack(SongPlaylist->Item(i)));
  }
  std::sort(tracks.begin(), tracks.end());
  EXPECT_EQ(tracks, (std::vector<int32_t>{2, 3, 4}));

  PlaylistForm->ClipLanes->Invalidate();
  PumpFor(400);
  const test::TScreenShot shot = RootShot("file-drop");
  const int32_t x = PlaylistForm->View.PixelOf(snapped);
  for (int track = 2; track <= 5; ++track) {
    const TPLTrackInfo& info = PlaylistTrackTable[track];
    const int32_t y = info.Top - scroll + info.TitleHeight + (info.Height - info.TitleHeight) / 2;
    const TPoint inside = lanes->ClientToScreen({x + 6, y}), before = lanes->ClientToScreen({x - 6, y});
    if (track <= 4)
      EXPECT_NE(shot.Pixel(inside.X, inside.Y), shot.Pixel(before.X, before.Y))
          << "a clip box starts on track " << track << " at " << inside.X << "," << inside.Y << " of " << shot.Width
          << "x" << shot.Height;
    else
      EXPECT_EQ(shot.Pixel(inside.X, inside.Y), shot.Pixel(before.X, before.Y)) << "track 5 stays empty";
  }
}

// A picture made by ImageMagick dropped on the playlist's lanes shows centred there at its
// pixels (root screenshot), the grid's track line pair beside it; after a scroll by the wheel
// over the track headers the picture is still where it was.
TEST_F(X11FileDrop, APictureDroppedOnThePlaylistShowsCentredInItsLanes) {
  StartAndShowPlaylist();
  if (HasFatalFailure()) return;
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
