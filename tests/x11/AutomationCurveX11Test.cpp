// An automation clip's curve edited in the real playlist (the test command's Xvfb at 144 dpi,
// xdotool and the screen read back): a right click inside the clip adds a point, drawn as a
// disc of 7.2 pixels at the snapped click; a tension handle dragged with the pointer hidden
// leaves the pointer on the handle.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "audio/CustomMEnvelope.h"
#include "engine/ACArticulator.h"
#include "engine/ClipChannel.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/IconStrips.h"
#include "gui/vcl/Application.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PLMEnvEditor.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11AutomationCurve : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd"))
      GTEST_SKIP() << "xdotool, xwd or ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    PLMEnvEditor().Detach();
    if (SongPlaylist) SongPlaylist->Clear();
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    ResetAllPlaylistTracks();
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    UpdateEditorMetrics(*MainDispMetrics);
  }
  void ShowPlaylist() {
    ApplyDispMetrics(144, 144, 0, 144, 0);
    test::StartMainWindowAs(true);
    ASSERT_NE(MainForm, nullptr);
    MainForm->SetBounds(0, 0, 1600, 900);
    MainForm->Show();
    PumpFor(300);
    ASSERT_TRUE(SetPPQ(96) && SetTimeSignature(4, 4));
    if (!PlaylistForm || !PlaylistForm->Visible())
      ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "F5"}).ExitCode, 0);
    ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); })) << "F5 shows the playlist";
    TAUTracksPanel* panel = TracksPanelOf(PlaylistForm);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return panel->Visible() && panel->Width() > 0 && panel->Rects[3].Row.Bottom > 0; }));
    ResetAllPlaylistTracks();
    panel->ApplyTrackHeight();
    PumpFor(200);
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int(a >> s & 255) - int(b >> s & 255)) > tolerance) return false;
    return true;
  }
  void Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(Tool(argv).ExitCode, 0);
  }
  test::TScopedSettingsFile Settings;
};

TEST_F(X11AutomationCurve, ARightClickAddsAPointDrawnAtTheSnappedClickAndATensionDragEndsOnItsHandle) {
  ShowPlaylist();
  if (HasFatalFailure()) return;
  TPublicChannel* channel = CreateAutomationClip(kMainVolumeID);
  ASSERT_NE(channel, nullptr);
  TCustomMEnvelope& env = *channel->Articulator->Envelope;
  // A low flat line over four bars.
  env.ClearPoints();
  env.AddPoint(0, 0.2f, 0);
  env.AddPoint(16, 0.2f, 0);
  env.Recalculate();
  SongPlaylist->Clear();
  TPLEvent e{};
  e.SetId(channel->HolderID() + 0x5000);
  e.Pos = 0;
  e.Key = 197;  // track 2
  InitPLEventOffsets(&e);
  e.Length = GetClipLength(&e);
  ASSERT_EQ(e.Length, 4 * TicksPerBar);
  const int32_t index = SongPlaylist->AddEvent(&e);
  PlaylistForm->ContentChanged();
  PlaylistForm->ClipLanes->Invalidate();
  PumpFor(300);

  TEventPanel_AU* lanes = PlaylistForm->ClipLanes;
  const TRect body = lanes->ClipBody(index);
  ASSERT_GT(body.Bottom - body.Top, 20) << "a body to click into";
  // Off the grid on purpose: the point lands on the snapped time.
  const int32_t clickX = PlaylistForm->View.PixelOf(TicksPerBar + 7), clickY = body.Top + (body.Bottom - body.Top) / 4;
  const TPoint click = lanes->ClientToScreen({clickX, clickY});
  Xdo({"mousemove", std::to_string(click.X), std::to_string(click.Y), "sleep", "0.1", "click", "3"});
  PumpFor(400);
  ASSERT_EQ(env.Points.size(), 3u) << "a right click inside the clip adds a point";
  EXPECT_EQ(UndoItemAt(0) ? UndoItemAt(0)->Name : std::string(), "automation add point");
  const double ticks = env.GetPointTime(1) / env.TimeBase;
  const int32_t snapped = PlaylistForm->View.SnapTick(TicksPerBar + 7, false);
  EXPECT_NEAR(ticks, snapped, 1e-3);

  // Moved away, the clip shows its points still (the mouse left, the clip is bound no more:
  // keep the pointer on the clip's body, away from the point).
  TPLMEnvEditor& editor = PLMEnvEditor();
  ASSERT_TRUE(lanes->BindEnvelopeEditor(index));
  editor.Layout();
  const double cx = editor.Vis[1].X, cy = editor.Vis[1].Y;
  EXPECT_NEAR(cx, PlaylistForm->View.PixelOf(snapped), 1.0);
  const TPoint away = lanes->ClientToScreen({PlaylistForm->View.PixelOf(3 * TicksPerBar), body.Bottom - 3});
  Xdo({"mousemove", std::to_string(away.X), std::to_string(away.Y)});
  PumpFor(400);
  lanes->Repaint();
  PumpFor(200);
  ASSERT_TRUE(lanes->BindEnvelopeEditor(index));
  const uint32_t pointRgb = editor.PointColor & 0xFFFFFF;
  const TPoint c = lanes->ClientToScreen({int32_t(std::lround(cx)), int32_t(std::lround(cy))});
  const test::TScreenShot shot = RootShot("curve-point");
  EXPECT_TRUE(Near(shot.Pixel(c.X, c.Y), pointRgb, 24)) << std::hex << shot.Pixel(c.X, c.Y) << " " << pointRgb;
  // Inside 7.2 pixels the disc; 9 above it (the curve's peak is the point) the clip.
  for (const TPoint d : {TPoint{5, 0}, TPoint{-5, 0}, TPoint{0, -5}, TPoint{0, 5}})
    EXPECT_TRUE(Near(shot.Pixel(c.X + d.X, c.Y + d.Y), pointRgb, 40)) << d.X << "," << d.Y;
  EXPECT_FALSE(Near(shot.Pixel(c.X, c.Y - 9), pointRgb, 40)) << "the disc ends before 9 pixels";

  // The handle of the rising segment dragged up: the pointer hides and comes back on the
  // handle where the bent curve now has it.
  editor.Layout();
  ASSERT_TRUE(editor.Vis[1].Handle);
  const TPoint handle = lanes->ClientToScreen({int32_t(editor.Vis[1].HX), int32_t(editor.Vis[1].HY)});
  Xdo({"mousemove", std::to_string(handle.X), std::to_string(handle.Y)});
  PumpFor(300);
  Xdo({"mousedown", "1"});
  PumpFor(300);
  ASSERT_TRUE(editor.Dragging) << "the handle was grabbed";
  ASSERT_EQ(editor.HotKind, ehHandle);
  for (int k = 0; k < 3; ++k) {
    Xdo({"mousemove_relative", "--", "0", "-20"});
    PumpFor(150);
  }
  Xdo({"mouseup", "1"});
  PumpFor(400);
  EXPECT_FALSE(editor.Dragging);
  EXPECT_GT(env.Points[1].Tension, 0.05f) << "moving up bends the rising segment";
  EXPECT_LE(env.Points[1].Tension, 1.0f);
  EXPECT_EQ(UndoItemAt(0) ? UndoItemAt(0)->Name : std::string(), "automation move tension");
  editor.Layout();
  const TPoint now = lanes->ClientToScreen({int32_t(editor.Vis[1].HX), int32_t(editor.Vis[1].HY)});
  const TPoint pointer = PointerLocation();
  EXPECT_NEAR(pointer.X, now.X, 1);
  EXPECT_NEAR(pointer.Y, now.Y, 1);
}

}  // namespace
}  // namespace kw
