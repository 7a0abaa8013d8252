// Performance mode in the real playlist (the test command's Xvfb at 144 dpi, xdotool and the
// screen read back): Ctrl+P in the playlist turns it on and the area's clips show muted; a
// click on one launches it, which shows it unmuted beside its block's other clip; while the
// song plays a launched clip shows its progress from its left edge. The queue button takes the
// clip focus selector's place while the mode plays and queues the clicks' launches.
#include <algorithm>
#include <string>
#include <vector>

#include "core/EngineLocks.h"
#include "engine/MixThread.h"
#include "engine/PLVoice.h"
#include "engine/PerformanceMode.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/IconStrips.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"
#include "platform/MessageBox.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "core/UserQuestions.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PerformanceView.h"
#include "ui/settings/SettingsForm.h"
#include "ui/main/WindowHooks.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/base/SysBtn.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11PerformanceMode : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd"))
      GTEST_SKIP() << "xdotool, xwd or ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    if (PlayState != 0) SetTransportState(0, 0);
    if (SongPlaylist) SongPlaylist->Clear();
    SongMarkers.clear();
    PerformanceMode = false;
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    SetUserQuestions(nullptr);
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
  // The screen point of a clip's body at a fraction of its length.
  static TPoint BodyPoint(int32_t index, double along) {
    const TPLEvent* clip = SongPlaylist->Item(index);
    const TPLTrackInfo& info = PlaylistTrackTable[ClipTrack(clip)];
    const int32_t scroll = TracksPanelOf(PlaylistForm)->Scroll;
    const int32_t y = info.Top - scroll + std::max(0, info.TitleHeight) + (info.Height - std::max(0, info.TitleHeight)) / 2;
    return PlaylistForm->ClipLanes->ClientToScreen(
        {PlaylistForm->View.PixelOf(clip->Pos + clip->Length * along), y});
  }
  static int32_t Brightness(uint32_t rgb) { return int32_t(rgb >> 16 & 255) + int32_t(rgb >> 8 & 255) + int32_t(rgb & 255); }
  void Click(const TPoint& at) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(at.X), std::to_string(at.Y), "sleep", "0.1", "click", "1"})
                  .ExitCode,
              0);
    PumpFor(300);
  }
  // Half-bar clips one after another from 0 on track 2, and the song's start at bar 2.
  static void HalfBarClips(int32_t count) {
    SongPlaylist->Clear();
    for (int32_t k = 0; k < count; ++k) {
      TPLEvent e{};
      e.SetId(static_cast<int32_t>(PatternItemRef(1)));
      e.Pos = k * TicksPerBar / 2;
      e.Key = 197;
      InitPLEventOffsets(&e);
      e.Length = TicksPerBar / 2;
      SongPlaylist->AddEvent(&e);
    }
    SongMarkers.clear();
    AddMarker(SongMarkers, 2 * TicksPerBar, "Start", kMarkerStart);
    PlaylistForm->SortTimeMarkers();
  }
  // The main window with the playlist shown, at 144 dpi, 96 PPQ in 4/4.
  void ShowPlaylist() {
    ApplyDispMetrics(144, 144, 0, 144, 0);
    test::StartMainWindowAs(true);
    ASSERT_NE(MainForm, nullptr);
    MainForm->SetBounds(0, 0, 1600, 900);
    MainForm->Show();
    PumpFor(300);
    ASSERT_TRUE(SetPPQ(96) && SetTimeSignature(4, 4));
    if (!PlaylistForm || !PlaylistForm->Visible()) Key("F5");
    ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); })) << "F5 shows the playlist";
    TAUTracksPanel* panel = TracksPanelOf(PlaylistForm);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return panel->Visible() && panel->Width() > 0 && panel->Rects[3].Row.Bottom > 0; }));
    ResetAllPlaylistTracks();
    panel->ApplyTrackHeight();
    PumpFor(200);
  }
  test::TScopedSettingsFile Settings;
};

TEST_F(X11PerformanceMode, CtrlPInThePlaylistTurnsItOnAndAClickOnAClipLaunchesIt) {
  ShowPlaylist();
  if (HasFatalFailure()) return;

  // Two half-bar clips in the first block of track 2, the song's start at bar 2.
  HalfBarClips(2);
  PlaylistForm->ContentChanged();
  PlaylistForm->ClipLanes->Invalidate();
  PumpFor(300);
  const TPoint a = BodyPoint(0, 0.5), b = BodyPoint(1, 0.5);
  const test::TScreenShot before = RootShot("perf-before");
  EXPECT_EQ(before.Pixel(a.X, a.Y), before.Pixel(b.X, b.Y)) << "two clips of one pattern look alike";

  // Ctrl+P with the playlist focused by a click on its empty lanes (the select tool places
  // nothing there).
  PlaylistForm->Tool = etSelect;
  Click(PlaylistForm->ClipLanes->ClientToScreen({PlaylistForm->View.PixelOf(6 * TicksPerBar), 4}));
  Key("ctrl+p");
  ASSERT_TRUE(PerformanceMode) << "Ctrl+P in the playlist";
  EXPECT_EQ(SongMode, 1);
  EXPECT_EQ(LiveTrackCount, 2);
  PumpFor(300);
  const test::TScreenShot muted = RootShot("perf-muted");
  EXPECT_LT(Brightness(muted.Pixel(a.X, a.Y)), Brightness(before.Pixel(a.X, a.Y))) << "the area's clips wait muted";

  // A click on the second clip launches it: it shows as it did before, the first stays muted.
  Click(b);
  EXPECT_EQ(PlaylistTrackTable[2].NextLivePos, 1) << "the second clip of block 0 is the target";
  const test::TScreenShot launched = RootShot("perf-launched");
  EXPECT_EQ(launched.Pixel(b.X, b.Y), before.Pixel(b.X, b.Y));
  EXPECT_EQ(launched.Pixel(a.X, a.Y), muted.Pixel(a.X, a.Y));

  // Playing, a click on the first clip launches it in the player; its progress grows from
  // its left edge.
  SetTransportState(1, 0);
  ASSERT_TRUE(PumpUntil([] { return PlayState == 1; }, 3000));
  const TPoint left = BodyPoint(0, 0.05), right = BodyPoint(0, 0.95);
  Click(BodyPoint(0, 0.5));
  ASSERT_EQ(PlaylistTrackTable[2].NextLivePos, 0);
  ASSERT_EQ(PLVoiceCount, 1) << "the launch is scheduled in the player";
  {
    // The player's ticks as the audio thread runs them (this process renders no output):
    // the launch waits for the next bar, then the clip plays a beat and a tick.
    TMixerLockScope mixer;
    TSongLockScope song;
    for (int32_t i = 0; i < TicksPerBeat + 2; ++i) {
      ++EngineTick;
      ++SongPosition;
      StepPlaylistVoices();
    }
  }
  ASSERT_TRUE(PumpUntil([] { return PlaylistTrackTable[2].PlayingLivePos == 0 && PlaylistTrackTable[2].DrawnProgress > 0; },
                        3000))
      << "the main window's tick follows the clip the player plays";
  PumpFor(150);
  const test::TScreenShot playing = RootShot("perf-playing");
  EXPECT_GT(Brightness(playing.Pixel(left.X, left.Y)), Brightness(playing.Pixel(right.X, right.Y)))
      << "the played part of the clip is lighter";
}

// "&Prepare for performance mode" on a song without a start marker: Cancel changes nothing; OK
// turns the mode on and makes an area of 17 bars, "Start" after it and a marker on each of its
// first 16 bars, in one undo step; the song's clips at bar 2 move with the song to bar 19, out
// of the pads' area, and none stays selected.
TEST_F(X11PerformanceMode, ThePreparationMacroMakesAnAreaOf17BarsInOneUndoStep) {
  ShowPlaylist();
  if (HasFatalFailure()) return;
  SongMarkers.clear();
  SongPlaylist->Clear();
  for (const int32_t track : {2, 3}) {
    TPLEvent e{};
    e.SetId(static_cast<int32_t>(PatternItemRef(1)));
    e.Pos = 2 * TicksPerBar;
    e.Key = static_cast<int16_t>(199 - track);
    InitPLEventOffsets(&e);
    e.Length = TicksPerBar;
    SongPlaylist->AddEvent(&e);
  }
  PlaylistForm->ContentChanged();
  // The confirmation's answers, as the user clicks them.
  struct TAnswers : TUserQuestions {
    std::vector<int32_t> Answers;
    std::vector<std::string> Shown;
    int32_t HintMessageBox(const std::string& text, uint32_t) override {
      Shown.push_back(text);
      const int32_t a = Answers.empty() ? IDCANCEL : Answers.front();
      if (!Answers.empty()) Answers.erase(Answers.begin());
      return a;
    }
  } box;
  TUserQuestions* previous = SetUserQuestions(&box);
  // Reached as the user does: Tools > Macros in the main menu.
  TMenuItem* macros = MainForm->ToolsMenu->Find("&Macros");
  ASSERT_NE(macros, nullptr);
  TMenuItem* prepare = macros->Find("&Prepare for performance mode");
  ASSERT_NE(prepare, nullptr);
  ASSERT_NE(MIDIForm, nullptr);
  TVectorCheckBox* onTransport = MIDIForm->Box("PlayTruncatedNotesBox");
  ASSERT_NE(onTransport, nullptr);
  onTransport->SetChecked(false);
  box.Answers = {IDCANCEL};
  const int32_t undoBefore = UndoCount();
  prepare->Click();
  EXPECT_FALSE(PerformanceMode);
  EXPECT_FALSE(onTransport->Checked());
  EXPECT_TRUE(SongMarkers.empty());
  EXPECT_EQ(UndoCount(), undoBefore);
  ASSERT_EQ(box.Shown.size(), 1u);
  EXPECT_EQ(box.Shown[0], "Confirm|The project will be tweaked for best results\rin a live performance situation (no undo).");

  box.Answers = {IDOK};
  prepare->Click();
  EXPECT_TRUE(PerformanceMode);
  EXPECT_EQ(SongMode, 1);
  EXPECT_TRUE(ProjectSettings.PlayTruncatedNotes);
  EXPECT_TRUE(onTransport->Checked()) << "\"Play truncated notes on transport\"";
  EXPECT_EQ(PerformanceAreaLength(), 17 * TicksPerBar) << "\"Start\" lands at bar 17";
  EXPECT_EQ(SongStartOffset, 17 * TicksPerBar) << "the playlist's song start";
  std::vector<int32_t> unnamed;
  int32_t starts = 0;
  for (const TTimeMarker& m : SongMarkers) {
    if (m.Kind == kMarkerStart) {
      ++starts;
      EXPECT_EQ(m.Name, "Start");
    } else if (m.Name.empty()) {
      unnamed.push_back(m.Pos / TicksPerBar);
    }
  }
  EXPECT_EQ(starts, 1);
  std::sort(unnamed.begin(), unnamed.end());
  std::vector<int32_t> bars;
  for (int32_t b = 0; b < 16; ++b) bars.push_back(b);
  EXPECT_EQ(unnamed, bars);
  EXPECT_EQ(LiveBlockCount(), 16);
  ASSERT_EQ(SongPlaylist->Count, 2);
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    EXPECT_EQ(SongPlaylist->Item(i)->Pos, 19 * TicksPerBar) << "the song's clips follow its start";
    EXPECT_EQ(SongPlaylist->Item(i)->Length, TicksPerBar);
    EXPECT_FALSE(IsEventSelected(SongPlaylist->Item(i)));
  }
  EXPECT_EQ(LiveTrackCount, -1) << "no clip is left in the pads' area";
  ASSERT_EQ(UndoCount(), undoBefore + 1);
  ASSERT_NE(UndoItemAt(0), nullptr);
  EXPECT_EQ(UndoItemAt(0)->Name, "playlist prepare for performance");
  SetUserQuestions(previous);
}

// "QUEUE" in the real playlist: hidden while the mode is stopped (the clip focus selector
// stands there), shown in its place with its caption while the mode plays; an xdotool click
// holds it down and a click on a clip then queues the launch (flag 4); the stop brings the
// selector back as it was.
TEST_F(X11PerformanceMode, TheQueueButtonStandsForTheClipFocusWhileTheModePlaysAndQueuesAClick) {
  // The launches the windows ask of the engine, kept and passed on (the hooks outlive the
  // test: the fixture's shutdown still asks them).
  struct TKeptLaunches : TWindowHooks {
    std::vector<int32_t> Flags;
    void TriggerLiveClip(int32_t track, int32_t clip, int32_t flags, double value) override {
      Flags.push_back(flags);
      TWindowHooks::TriggerLiveClip(track, clip, flags, value);
    }
  };
  static TKeptLaunches hooks;
  hooks.Flags.clear();
  ShowPlaylist();
  if (HasFatalFailure()) return;
  SetModelHooks(&hooks);
  HalfBarClips(1);
  TEventEditForm& pl = *PlaylistForm;
  pl.ContentChanged();
  pl.Tool = etSelect;
  Click(pl.ClipLanes->ClientToScreen({pl.View.PixelOf(6 * TicksPerBar), 4}));
  Key("ctrl+p");
  ASSERT_TRUE(PerformanceMode);
  ASSERT_NE(pl.LiveQueueBtn, nullptr);
  EXPECT_TRUE(pl.PLClipSelect->Visible()) << "stopped: the clip focus";
  EXPECT_FALSE(pl.LiveQueueBtn->Visible());
  // The pointer rests away from the button for each picture: hovering has a look of its own.
  const TPoint rest = pl.ClipLanes->ClientToScreen({pl.ClipLanes->Width() - 10, pl.ClipLanes->Height() - 10});
  auto away = [&] {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(rest.X), std::to_string(rest.Y)}).ExitCode, 0);
    PumpFor(300);
  };
  away();
  const test::TScreenShot stopped = RootShot("queue-stopped");

  SetTransportState(1, 0);
  ASSERT_TRUE(PumpUntil([&] { return PlayState == 1 && pl.LiveQueueBtn->Visible(); }, 3000))
      << "the main window's tick shows the button while the mode plays";
  EXPECT_FALSE(pl.PLClipSelect->Visible());
  const TRect r = pl.LiveQueueBtn->BoundsRect();
  const TRect place = pl.PLClipSelect->BoundsRect();
  EXPECT_EQ((std::vector<int32_t>{r.Left, r.Top, r.Right}), (std::vector<int32_t>{place.Left, place.Top, place.Right}))
      << "in the clip focus's place";
  const TPoint origin = pl.LiveQueueBtn->ClientToScreen({0, 0});
  const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
  ASSERT_GT(w, 8);
  ASSERT_GT(h, 8);
  away();
  const test::TScreenShot playing = RootShot("queue-playing");
  // The button's middle row: the caption over its face where the selector's cells stood.
  auto middleRow = [&](const test::TScreenShot& shot) {
    std::vector<uint32_t> row;
    for (int32_t x = 0; x < w; ++x) row.push_back(shot.Pixel(origin.X + x, origin.Y + h / 2));
    return row;
  };
  std::vector<uint32_t> row = middleRow(playing);
  EXPECT_NE(row, middleRow(stopped)) << "the button, not the selector";
  std::sort(row.begin(), row.end());
  EXPECT_GT(std::unique(row.begin(), row.end()) - row.begin(), 1) << "\"QUEUE\" shows on the button";

  const TPoint button = {origin.X + w / 2, origin.Y + h / 2};
  Click(button);
  ASSERT_TRUE(pl.LiveQueueBtn->Down()) << "an xdotool click holds it down";
  // The middle of the top edge, where the outline of a held button runs above the caption.
  auto topEdge = [&](const test::TScreenShot& shot) {
    std::vector<uint32_t> column;
    for (int32_t y = 0; y < 3; ++y) column.push_back(shot.Pixel(origin.X + w / 2, origin.Y + y));
    return column;
  };
  away();
  EXPECT_NE(topEdge(RootShot("queue-held")), topEdge(playing)) << "held, with the pointer away, it shows its outline";
  Click(BodyPoint(0, 0.5));
  ASSERT_FALSE(hooks.Flags.empty());
  EXPECT_EQ(hooks.Flags.front(), 0x10007) << "the click on the clip queues its launch";
  Click(button);
  EXPECT_FALSE(pl.LiveQueueBtn->Down()) << "a second click lets it up";
  away();
  EXPECT_EQ(topEdge(RootShot("queue-let-up")), topEdge(playing)) << "up again, the outline goes";

  SetTransportState(0, 0);
  ASSERT_TRUE(PumpUntil([&] { return pl.PLClipSelect->Visible() && !pl.LiveQueueBtn->Visible(); }, 3000))
      << "the stop brings the clip focus back";
  away();
  EXPECT_EQ(middleRow(RootShot("queue-stopped-again")), middleRow(stopped)) << "the selector as it was";
}

}  // namespace
}  // namespace kw
