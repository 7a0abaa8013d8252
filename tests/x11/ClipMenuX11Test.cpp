// The playlist's clip menu on a real display (the test command's Xvfb at 144 dpi), driven by
// xdotool as a user drives it: a right click on an audio clip's title bar maps the clip menu,
// "Chop" > "Chop in beats" leaves four selected clips, and "Delete" on one of them (groups
// off) leaves its place reading what the empty part of its track reads, the others not.
// "&Automate" > "&Volume" lays its automation clip over the audio clip, drawn on top: the mouse
// reaches the clip it sees (a drag moves the automation clip, a right click adds a point to its
// curve) and Ctrl+Z shows the curve as it was.
#include <string>
#include <vector>

#include "audio/WAVFiles.h"
#include "engine/ChanList.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/PublicChannel.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/IconStrips.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/vcl/Application.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/ClipMenu.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11ClipMenu : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd") || !HasTool("sox"))
      GTEST_SKIP() << "xdotool, xwd, sox or ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    Application->OnIdle = {};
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
  void Key(const std::string& name) {
    ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", name}).ExitCode, 0);
    PumpFor(250);
  }

 public:
  // Runs while the menu's loop is idle: clicks the next item of the path once its window is
  // up; the menu's name is noted.
  void Idle(TObject*, bool& done) {
    done = true;
    TQuickPopupMenu* open = GetOpenQuickPopup();
    if (!open || Step >= Path.size()) return;
    OpenName = open->Name();
    if (!Released) {
      // The right button held for the press comes up once the menu is there.
      Released = true;
      Tool({"xdotool", "mouseup", "3"});
      return;
    }
    TMenuItem* item = open->Items();
    for (size_t k = 0; k <= Step && item; ++k) item = item->Find(Path[k]);
    TQuickPopupMenuWindow* w = item ? open->WindowOf(item) : nullptr;
    if (!w || !w->Visible()) return;
    const TRect r = w->ItemScreenRect(item);
    ++Step;
    Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
          "sleep", "0.1", "click", "1"});
  }

 protected:
  // A right click on the clip's title bar, then the path clicked in the menu.
  void Choose(int32_t index, const std::vector<std::string>& path) {
    TEventPanel_AU* lanes = PlaylistForm->ClipLanes;
    const TPLEvent* clip = SongPlaylist->Item(index);
    const TPLTrackInfo& info = PlaylistTrackTable[ClipTrack(clip)];
    const int32_t scroll = TracksPanelOf(PlaylistForm)->Scroll;
    const TPoint in{PlaylistForm->View.PixelOf(clip->Pos + clip->Length / 2), info.Top - scroll + info.TitleHeight / 2};
    EXPECT_EQ(lanes->ClipAt(in.X, in.Y), index) << in.X << "," << in.Y << " lanes " << lanes->Width() << "x"
                                                << lanes->Height() << " title " << info.TitleHeight;
    EXPECT_TRUE(lanes->OnClipTitle(index, in.Y));
    const TPoint at = lanes->ClientToScreen(in);
    Path = path;
    Step = 0;
    OpenName.clear();
    Released = false;
    Application->OnIdle = MakeEvent<&X11ClipMenu::Idle>(this);
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(at.X), std::to_string(at.Y)}).ExitCode, 0);
    PumpFor(80);
    ASSERT_EQ(Tool({"xdotool", "mousedown", "3"}).ExitCode, 0);
    EXPECT_TRUE(PumpUntil([&] { return Step == Path.size() && !IsQuickPopupOpen(); }, 12000)) << path.back();
    Application->OnIdle = {};
    PumpFor(200);
  }
  // The main window with the playlist at 144 dpi, and an audio clip channel of a sox-made
  // loop whose clip lies four beats long at bar 2 of track 2.
  void ShowAudioClip() {
    ApplyDispMetrics(144, 144, 0, 144, 0);
    test::StartMainWindowAs(true);
    ASSERT_NE(MainForm, nullptr);
    MainForm->SetBounds(0, 0, 1600, 900);
    MainForm->Show();
    PumpFor(300);
    ASSERT_TRUE(SetPPQ(96) && SetTimeSignature(4, 4));
    if (!PlaylistForm || !PlaylistForm->Visible()) Key("F5");
    ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); })) << "F5 shows the playlist";
    NoteGroupsEnabled = false;
    TAUTracksPanel* panel = TracksPanelOf(PlaylistForm);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return panel->Visible() && panel->Width() > 0 && panel->Rects[3].Row.Bottom > 0; }))
        << "the headers are painted";
    ResetAllPlaylistTracks();  // the tracks of a new song: the default heights with title bars
    panel->ApplyTrackHeight();
    PumpFor(200);
    ASSERT_GT(PlaylistTrackTable[2].TitleHeight, 0) << "track 2 has a title bar, height " << PlaylistTrackTable[2].Height;

    // An audio clip channel of a sox-made loop, its clip four beats long at bar 2 of track 2.
    const std::string wav = Dir.File("loop.wav");
    ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "4", "sine", "110"}));
    Channel = AddChannel(-1, 0);
    ASSERT_NE(Channel, nullptr);
    Channel->SetKind(ckAudioClip, false);
    ASSERT_EQ(LoadWAVFile(*Channel->Sample, wav), kWAVOk);
    Channel->SampleChanged();
    Channel->RecalcAll();
    SongPlaylist->Clear();
    TPLEvent e{};
    e.SetId(Channel->HolderID() + 0x5000);
    e.Pos = TicksPerBar;
    e.Key = 197;
    InitPLEventOffsets(&e);
    SetClipSourceRange(&e, 4 * TicksPerBeat, 0);
    e.Length = GetClipLength(&e);
    SongPlaylist->AddEvent(&e);
    PlaylistForm->ContentChanged();
    PlaylistForm->ClipLanes->Invalidate();
    PumpFor(300);
  }
  // The screen point of a clip's body at a fraction of its length and of its height.
  static TPoint BodyPoint(int32_t index, double along, double down) {
    const TPLEvent* clip = SongPlaylist->Item(index);
    const TPLTrackInfo& info = PlaylistTrackTable[ClipTrack(clip)];
    const int32_t top = info.Top - TracksPanelOf(PlaylistForm)->Scroll + std::max(0, info.TitleHeight);
    const int32_t height = info.Top - TracksPanelOf(PlaylistForm)->Scroll + info.Height - top;
    return PlaylistForm->ClipLanes->ClientToScreen(
        {PlaylistForm->View.PixelOf(clip->Pos + clip->Length * along), top + static_cast<int32_t>(height * down)});
  }
  std::vector<std::string> Path;
  size_t Step = 0;
  bool Released = false;
  std::string OpenName;
  test::TScopedSettingsFile Settings;
  test::TTempDir Dir;
  TPublicChannel* Channel = nullptr;
};

TEST_F(X11ClipMenu, ARightClickOnTheTitleBarChopsTheClipInBeatsAndDeletesAPiece) {
  ShowAudioClip();
  if (HasFatalFailure()) return;

  Choose(0, {"Chop", "Chop in beats"});
  EXPECT_EQ(OpenName, "EEAUMenu") << "the right click maps the clip menu";
  ASSERT_EQ(SongPlaylist->Count, 4) << "four pieces";
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(SongPlaylist->Item(i)->FlagsByte & 0x80) << "selected " << i;

  // "Delete" on the second piece: its place reads as the empty track does, the others' not.
  const TPLTrackInfo& t2 = PlaylistTrackTable[2];
  const int32_t scroll = TracksPanelOf(PlaylistForm)->Scroll;
  const int32_t y = t2.Top - scroll + t2.TitleHeight + (t2.Height - t2.TitleHeight) / 2;
  std::vector<TPoint> centres;
  for (int i = 0; i < 4; ++i) {
    const TPLEvent* p = SongPlaylist->Item(i);
    centres.push_back(PlaylistForm->ClipLanes->ClientToScreen({PlaylistForm->View.PixelOf(p->Pos + p->Length / 2), y}));
  }
  const TPoint empty =
      PlaylistForm->ClipLanes->ClientToScreen({PlaylistForm->View.PixelOf(TicksPerBar + 6 * TicksPerBeat), y});
  Choose(1, {"Delete"});
  ASSERT_EQ(SongPlaylist->Count, 3);
  PumpFor(300);
  const test::TScreenShot shot = RootShot("clip-menu-deleted");
  EXPECT_EQ(shot.Pixel(centres[1].X, centres[1].Y), shot.Pixel(empty.X, empty.Y)) << "the deleted piece's place";
  for (int i : {0, 2, 3}) EXPECT_NE(shot.Pixel(centres[i].X, centres[i].Y), shot.Pixel(empty.X, empty.Y)) << i;
}

// "&Automate" > "&Volume" lays the new automation clip where the audio clip lies, on its track,
// and turns the clip focus to automation clips, which are drawn on top: a right click on the
// clip's body adds a point to its curve (no clip goes), Ctrl+Z shows the curve as it was, and a
// drag on it moves the automation clip the user sees a bar on, not the audio clip under it.
TEST_F(X11ClipMenu, TheAutomationClipMadeFromTheMenuTakesTheMouseWhereItIsSeen) {
  ShowAudioClip();
  if (HasFatalFailure()) return;
  Choose(0, {"&Automate", "&Volume"});
  ASSERT_EQ(SongPlaylist->Count, 2);
  const auto indexOf = [](int32_t kind) {
    for (int i = 0; i < SongPlaylist->Count; ++i)
      if (ClipSourceKind(*SongPlaylist->Item(i)) == kind) return i;
    return -1;
  };
  const int32_t a = indexOf(kFocusAutomation);
  ASSERT_GE(a, 0);
  EXPECT_EQ(ClipTrack(SongPlaylist->Item(a)), 2);
  EXPECT_EQ(SongPlaylist->Item(a)->Pos, TicksPerBar);
  EXPECT_EQ(PlaylistForm->PLClipSelect->Value(), 1) << "the focus turns to automation clips";
  TPublicChannel* automation = ChanList().GetChannel(RefChannel(SongPlaylist->Item(a)->Reference()));
  ASSERT_TRUE(automation && automation->Articulator);
  const auto points = [automation] { return automation->Articulator->Envelope->Points.size(); };
  const size_t before = points();

  // A right click low in the body, a third of the way along.
  const TPoint p = BodyPoint(a, 1.0 / 3, 0.8);
  const TRect around{p.X - 6, p.Y - 6, p.X + 7, p.Y + 7};
  const std::vector<uint32_t> shown = RootShot("automate-before").Crop(around);
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "sleep", "0.1", "click", "3"}).ExitCode, 0);
  PumpFor(300);
  ASSERT_EQ(SongPlaylist->Count, 2) << "the right click deleted no clip";
  EXPECT_EQ(points(), before + 1) << "the right click added a point";
  EXPECT_NE(RootShot("automate-point").Crop(around), shown) << "the point shows";

  // Ctrl+Z: the point goes and the playlist shows the curve as it was.
  Key("ctrl+z");
  EXPECT_TRUE(PumpUntil([&] { return points() == before; })) << "Ctrl+Z undoes the point";
  EXPECT_TRUE(PumpUntil([&] { return RootShot("automate-undone").Crop(around) == shown; }, 3000))
      << "the playlist repaints after the undo";

  // A drag on the automation clip's body, a bar to the right, moves it; the audio clip stays.
  const TPoint from = BodyPoint(indexOf(kFocusAutomation), 0.5, 0.9);
  const int32_t bar = PlaylistForm->View.PixelOf(2 * TicksPerBar) - PlaylistForm->View.PixelOf(TicksPerBar);
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(from.X), std::to_string(from.Y), "sleep", "0.1", "mousedown",
                  "1", "sleep", "0.1", "mousemove", std::to_string(from.X + bar / 2), std::to_string(from.Y), "sleep",
                  "0.1", "mousemove", std::to_string(from.X + bar), std::to_string(from.Y), "sleep", "0.1", "mouseup",
                  "1"})
                .ExitCode,
            0);
  PumpFor(300);
  ASSERT_EQ(SongPlaylist->Count, 2);
  EXPECT_EQ(SongPlaylist->Item(indexOf(kFocusAudio))->Pos, TicksPerBar) << "the audio clip under it stays";
  EXPECT_EQ(SongPlaylist->Item(indexOf(kFocusAutomation))->Pos, 2 * TicksPerBar) << "the automation clip moved";
}

}  // namespace
}  // namespace kw
