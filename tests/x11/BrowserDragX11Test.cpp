// A browser row dragged by xdotool on a real display (the test command's Xvfb at 144 dpi): a
// sox kick dropped on the channel rack gives a channel holding it; dropped on a playlist track
// it becomes an audio clip there, which Ctrl+C and Ctrl+V copy; dropped on another program's
// window, it arrives there as a uri-list naming it, offered as a copy.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/WAVSample.h"
#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/PlaylistClips.h"
#include "engine/PublicChannel.h"
#include "gui/controls/QuickTree.h"
#include "platform/UriList.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "ui/editors/EventEditForm.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/rack/StepSeqForm.h"
#include "x11/MainWindowX11Fixture.h"
#include "x11/XdndTarget.h"

namespace kw {
namespace {

class X11BrowserDrag : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("sox")) GTEST_SKIP() << "xdotool or sox is missing";
  }
  void TearDown() override {
    TX11MainWindowFixture::TearDown();
    if (!SavedProgram.empty()) ProgramFolders.Program = SavedProgram;
  }
  // The main window with the browser showing the opened Test folder that holds kick.wav.
  void StartWithKick() {
    SavedProgram = ProgramFolders.Program;
    ProgramFolders.Program = Dir.Path() + "/";
    const std::string folder = Dir.File("Data/Patches/Test");
    std::filesystem::create_directories(folder);
    Kick = folder + "/kick.wav";
    ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", "44100", "-b", "16", Kick, "synth", "0.2", "sine", "60", "fade", "0",
                    "0.2", "0.15"})
                  .ExitCode,
              0);
    StartMainWindow();
    ASSERT_NE(MainForm, nullptr);
    // The first run's arrangement shows the browser.
    ASSERT_TRUE(PumpUntil([] { return MainForm->SampleListForm && MainForm->BrowserShown(); }));
    PumpFor(300);
    TSampleListForm* browser = MainForm->SampleListForm;
    TVirtualNode* test = nullptr;
    for (auto& c : browser->SBTree->RootNode()->Children)
      if (browser->Model().Info(c.get())->Name == "Test") test = c.get();
    ASSERT_NE(test, nullptr);
    ClickAt(RowPoint(test).X, RowPoint(test).Y);
    ASSERT_TRUE(PumpUntil([&] { return test->Expanded; }));
    for (auto& c : test->Children)
      if (browser->Model().Info(c.get())->Path == Kick) KickRow = c.get();
    ASSERT_NE(KickRow, nullptr);
    PumpFor(200);
  }
  TPoint RowPoint(TVirtualNode* node) {
    TQuickTree* tree = MainForm->SampleListForm->SBTree;
    const TRect r = tree->GetDisplayRect(node);
    return tree->ClientToScreen({r.Left + 40, (r.Top + r.Bottom) / 2});
  }
  // The hand: a press on the kick's row pulled 20 pixels down; once the drag began (the other
  // client saw the drag selection change hands), over the drop point and released there (over
  // the other client once it heard the position). The
  // GUI thread pumps until the hand is done and done() holds.
  bool DragKickTo(TPoint drop, bool ontoOther, test::TXdndTarget& other, const std::function<bool()>& done) {
    const TPoint from = RowPoint(KickRow);
    std::atomic<bool> handDone{false};
    std::thread hand([&] {
      auto waitFor = [](const std::function<bool()>& pred) {
        for (int i = 0; i < 2000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      };
      Tool({"xdotool", "mousemove", std::to_string(from.X), std::to_string(from.Y), "mousedown", "1"});
      Tool({"xdotool", "mousemove", std::to_string(from.X), std::to_string(from.Y + 20)});
      waitFor([&] { return other.DragBegan(); });
      Tool({"xdotool", "mousemove", std::to_string(drop.X), std::to_string(drop.Y)});
      Tool({"xdotool", "mousemove", std::to_string(drop.X + 2), std::to_string(drop.Y + 2)});
      // The other client hears where the drag is before the release.
      if (ontoOther) waitFor([&] { return other.Positioned.load(); });
      Tool({"xdotool", "mouseup", "1"});
      handDone = true;
    });
    const bool ok = PumpUntil([&] { return handDone.load() && !BrowserDragging() && done(); }, 30000);
    hand.join();
    PumpFor(200);
    return ok;
  }

  test::TTempDir Dir;
  std::string SavedProgram, Kick;
  TVirtualNode* KickRow = nullptr;
};

TEST_F(X11BrowserDrag, AKickDraggedOntoTheChannelRackGivesAChannelHoldingIt) {
  StartWithKick();
  ASSERT_NE(KickRow, nullptr);
  TTarlomixMainForm& f = *MainForm;
  ClickAt(f.WorkPanel->ClientToScreen({f.WorkPanel->Width() - 40, f.WorkPanel->Height() - 40}).X,
          f.WorkPanel->ClientToScreen({f.WorkPanel->Width() - 40, f.WorkPanel->Height() - 40}).Y);
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "F6"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return StepSeqForm && StepSeqForm->Visible(); })) << "F6 shows the rack";
  PumpFor(300);
  TStepSeqForm& rack = *StepSeqForm;
  auto holdsKick = [&] {
    for (int32_t i = 0; i < ChanList().Count(); ++i)
      if (TPublicChannel* c = ChanList().GetChannel(i); c && c->Sample && c->Sample->FileName == Kick) return true;
    return false;
  };
  ASSERT_FALSE(holdsKick());
  // Another client far right only tells when the drag began.
  test::TXdndTarget other(Display, {1450, 700, 1590, 890});
  ASSERT_TRUE(PumpUntil([&] { return other.Ready(); }, 5000));
  const TPoint onRows = rack.Rows->ClientToScreen({rack.Rows->Width() / 2, rack.Rows->Height() / 2});
  ASSERT_TRUE(DragKickTo(onRows, false, other, holdsKick)) << "began " << other.DragBegan();
  EXPECT_FALSE(other.Dropped) << "the rack took it, not the other client";
}

// On the playlist: the kick lands as an audio clip of a new audio clip channel at the bar the
// pointer is over, on the track under it; the playlist's copy and paste keys make a second.
TEST_F(X11BrowserDrag, AKickDraggedOntoAPlaylistTrackBecomesAnAudioClipThere) {
  StartWithKick();
  ASSERT_NE(KickRow, nullptr);
  TTarlomixMainForm& f = *MainForm;
  ClickAt(f.WorkPanel->ClientToScreen({f.WorkPanel->Width() - 40, f.WorkPanel->Height() - 40}).X,
          f.WorkPanel->ClientToScreen({f.WorkPanel->Width() - 40, f.WorkPanel->Height() - 40}).Y);
  if (!PlaylistForm || !PlaylistForm->Visible()) {
    ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "F5"}).ExitCode, 0);
  }
  ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); })) << "F5 shows the playlist";
  PumpFor(300);
  SongPlaylist->Clear();
  TEventEditForm& pl = *PlaylistForm;
  const TPLTrackInfo& t3 = PlaylistTrackTable[3];
  const int32_t scroll = TracksPanelOf(&pl)->Scroll;
  const int32_t y = t3.Top - scroll + std::max(0, t3.TitleHeight) + (t3.Height - std::max(0, t3.TitleHeight)) / 2;
  const int32_t x = pl.View.PixelOf(TicksPerBar + TicksPerBeat / 4);
  ASSERT_GT(x, 0);
  ASSERT_LT(x, pl.ClipLanes->Width());
  const TPoint drop = pl.ClipLanes->ClientToScreen({x, y});
  test::TXdndTarget other(Display, {1450, 700, 1590, 890});
  ASSERT_TRUE(PumpUntil([&] { return other.Ready(); }, 5000));
  ASSERT_TRUE(DragKickTo(drop, false, other, [] { return SongPlaylist->Count == 1; }))
      << "began " << other.DragBegan() << ", clips " << SongPlaylist->Count;
  EXPECT_FALSE(other.Dropped);
  const TPLEvent& clip = *SongPlaylist->Item(0);
  EXPECT_EQ(ClipTrack(&clip), 3);
  EXPECT_EQ(clip.Pos % TicksPerStep, 0) << "on the grid";
  EXPECT_EQ(clip.Pos / TicksPerBar, 1) << "in the bar under the pointer";
  ASSERT_TRUE(IsChannelClipRef(clip.Reference()));
  TPublicChannel* c = ChanList().GetChannel(RefChannel(clip.Reference()));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Kind, ckAudioClip);
  ASSERT_NE(c->Sample, nullptr);
  EXPECT_EQ(c->Sample->FileName, Kick);

  // Copied and pasted with the keys: a second clip of the same channel.
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "ctrl+c"}).ExitCode, 0);
  PumpFor(200);
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "ctrl+v"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return SongPlaylist->Count == 2; })) << "Ctrl+V pastes the clip";
  EXPECT_EQ(SongPlaylist->Item(0)->Reference(), SongPlaylist->Item(1)->Reference());
  EXPECT_EQ(ClipTrack(SongPlaylist->Item(1)), 3);
}

TEST_F(X11BrowserDrag, AKickDraggedOntoAnotherProgramArrivesThereAsACopiedUri) {
  StartWithKick();
  ASSERT_NE(KickRow, nullptr);
  // Another client over the main window, right of the browser.
  test::TXdndTarget other(Display, {1200, 300, 1500, 600});
  ASSERT_TRUE(PumpUntil([&] { return other.Ready(); }, 5000));
  ASSERT_TRUE(DragKickTo({1350, 450}, true, other, [&] { return other.Finished.load(); }))
      << "began " << other.DragBegan() << ", entered " << other.Entered << ", positioned " << other.Positioned
      << ", dropped " << other.Dropped;
  EXPECT_EQ(other.OfferedAction(), "XdndActionCopy");
  const std::string list = other.List();
  EXPECT_EQ(ParseUriList(list.data(), list.size()), std::vector<std::string>{Kick}) << list;
  EXPECT_TRUE(std::filesystem::exists(Kick)) << "the source stays";
}

}  // namespace
}  // namespace kw
