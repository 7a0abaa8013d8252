// Launch maps and the clip-launcher base on a grid surface over loopback ports: pages read
// from the program folder, cells pressed from the surface, the view and its outline, held
// pads, and the feedback thread that draws the grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "midi/LaunchMap.h"
#include "midi/LiveFixture.h"
#include "midi/MIDIDevice_ClipLauncher.h"
#include "midi/RefreshThread.h"
#include "midi/RemoteControlServices.h"
#include "midi/SurfaceFixture.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"

namespace kw {
namespace {

using test::TBytes;

constexpr int32_t kGridType = 26;

// An 8 x 8 grid: note row x 16 + column is a pad, controllers 104..107 scroll the tracks
// and the view, 108 is a modifier. Its feedback draws every pad of the current page.
class TTestGrid : public TMIDIInDevice_ClipLauncher {
 public:
  TTestGrid() : TMIDIInDevice_ClipLauncher(8, 8) { PageText = "Hardware specific/Test Grid/Page"; }
  ~TTestGrid() override { StopRefreshThread(); }
  void HandleMessage(TControllerMsg& msg) override {
    if (msg.Status == 0x90 || msg.Status == 0x80) {
      const int32_t velocity = msg.Status == 0x90 ? msg.Data2 : 0;
      HandleGridPad(msg, msg.Data1 / 16, msg.Data1 % 16, velocity, 3);
      msg.Result = std::max(msg.Result, 1);
      return;
    }
    if (msg.Status == 0xB0 && msg.Data1 >= 104 && msg.Data1 <= 108) {
      if (msg.Data1 == 108) SetModifier(4, msg.Data2 > 0);
      else if (msg.Data2 > 0)
        SetView(TrackOffset + (msg.Data1 == 104 ? -1 : msg.Data1 == 105 ? 1 : 0) * 100,
                View + (msg.Data1 == 106 ? -1 : msg.Data1 == 107 ? 1 : 0) * 100);
      msg.Result = 1;
      return;
    }
    TMIDIInDevice_ClipLauncher::HandleMessage(msg);
  }
  void OnTracksChanged(int32_t, int32_t) override {
    ++Redraws;
    RequestRefresh();
  }
  void RefreshFeedback() override {
    std::lock_guard<std::recursive_mutex> lock(DeviceLock);
    if (TLaunchMap* page = PageOfView(View))
      for (size_t i = 0; i < page->size(); ++i) {
        const int32_t colour = MapItemColor((*page)[i]);
        const uint32_t note = uint32_t(i / 8 * 16 + i % 8);
        if (OutDevice) OutDevice->SendCached(0x90u | note << 8 | uint32_t(std::max(colour, 0)) << 16, i);
      }
  }
  int Redraws = 0;
};

class TGridHooks : public test::TLiveHooks {
 public:
  bool PlaylistVisible() override { return Playlist; }
  void OutlinePlaylist(const TRect& rect) override { Outlines.push_back(rect); }
  std::vector<TRect> Outlines;
};

class GridSurface : public test::SurfaceFixture {
 protected:
  void SetUp() override {
    ProgramFolder = std::filesystem::path(Dir.Path()) / "program";
    const auto pages = ProgramFolder / "System/Hardware specific/Test Grid";
    std::filesystem::create_directories(pages);
    // Page 1: a note cell, a radio group of controller 7 on channel 2, a command cell, an
    // increment and a cell whose column lands in the next row; Page3 is never reached.
    std::ofstream(pages / "Page1.scr") << "' test page\n"
                                          "\n"
                                          "0,0,60,100,1,5\n"
                                          "$10,$11,7,0,0,3\n"
                                          "$11,$11,7,64,0,3\n"
                                          "$12,$11,7,127.0,0,3\n"
                                          "$23,$8A,10,0,2,9\n"
                                          "$24,$21,9,2.5\n"
                                          "$0B,0,61\n"
                                          "oops,0,1\n"
                                          "$7F0,0,1\n";
    std::ofstream(pages / "Page3.scr") << "0,0,1\n";
    PreviousFolder = ProgramFolders.Program;
    ProgramFolders.Program = ProgramFolder.string() + "/";
    PreviousClass = ControllerClassOfType(kGridType);
    RegisterControllerClass<TTestGrid>(kGridType);
    SetModelHooks(&Model);
    ResetRemoteLinks(1, false);
    OpenSurface(kGridType, "Grid");
    Channel = static_cast<test::TRecordingChannel*>(ChanList().Add(std::make_unique<test::TRecordingChannel>()));
    RebuildChannelKindLists();  // the selection is looked for among the shown channels
    Channel->SetSelected(true);  // live notes play the selected channel
    OmniPreviewChannel = MarkerJumpChannel = PerformanceChannel = MuteChannel = -1;
    Grid = dynamic_cast<TTestGrid*>(MIDIInDevices.at(0).get());
    ASSERT_NE(Grid, nullptr);
  }
  void TearDown() override {
    SurfaceFixture::TearDown();
    ResetRemoteLinks(1, false);
    ChanList().Clear();
    SetModelHooks(nullptr);
    RegisterControllerClass(kGridType, PreviousClass);
    ProgramFolders.Program = PreviousFolder;
  }
  void Link(int32_t key, int32_t target) { test::AddControllerLink(key, target); }
  void Pad(uint8_t note, uint8_t velocity) { Play({0x90, note, velocity}); }
  TLaunchMap& Page() { return Grid->Pages.at(0); }
  // Waits until the surface got n messages.
  bool WaitSent(size_t n) {
    for (int i = 0; i < 5000; ++i) {
      {
        std::lock_guard<std::mutex> lock(SentLock);
        if (Sent.size() >= n) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  test::TTempDir Dir;
  std::filesystem::path ProgramFolder;
  std::string PreviousFolder;
  TControllerClass PreviousClass;
  TGridHooks Model;
  test::TRecordingChannel* Channel = nullptr;
  TTestGrid* Grid = nullptr;
};

TEST_F(GridSurface, PagesLoadUntilTheFirstMissingFile) {
  ASSERT_EQ(Grid->Pages.size(), 1u);  // Page2.scr is missing: Page3.scr is never read
  EXPECT_EQ(Grid->LowestView(), -2);
  EXPECT_NE(Grid->RefreshThread, nullptr);
  const TLaunchMap& page = Page();
  ASSERT_EQ(page.size(), 64u);
  EXPECT_EQ(page[19].Kind, int8_t(0x8A));  // $23 on a grid 8 wide: row 2, column 3
  EXPECT_EQ(page[19].Number, 10);
  EXPECT_EQ(page[20].Kind, 0x21);          // value 2.5, colours missing: 0
  EXPECT_FLOAT_EQ(page[20].Value, 2.5f);
  EXPECT_EQ(page[20].ColorOff, 0);
  EXPECT_EQ(page[11].Kind, 0);             // column 11 lands in the next row
  EXPECT_EQ(page[11].Number, 61);
  EXPECT_EQ(page[1].Kind, kEmptyCell);     // no line: empty
  EXPECT_EQ(page[11].ColorOn, 0);
  int filled = 0;
  for (const TLaunchMapItem& item : page) filled += item.Kind != kEmptyCell;
  EXPECT_EQ(filled, 7);
  EXPECT_EQ(MapItemColor(page[0]), 1);
  int32_t v = 0;
  EXPECT_TRUE(ParsePageInteger("$7f", v) && v == 127);
  EXPECT_FALSE(ParsePageInteger("12a", v));
}

TEST_F(GridSurface, CellsPressedFromTheSurface) {
  Play({0xB0, 106, 127});  // to page 1
  ASSERT_EQ(Grid->View, -2);
  // A note cell plays its note; pressed again while lit it sends the note-off.
  auto noteOffs = [&] {
    size_t n = Channel->NoteOffs.size();
    for (const auto& [note, velocity] : Channel->Notes) n += note == 60 && velocity <= 0;
    return n;
  };
  Pad(0, 127);
  EXPECT_EQ(Page()[0].State, 1);
  Pad(0, 0);
  EXPECT_EQ(Page()[0].State, 0);
  EXPECT_EQ(noteOffs(), 1u);
  Grid->HoldMode = true;
  Pad(0, 127);
  Pad(0, 0);  // a release in hold mode lets go of nothing: the note stays
  EXPECT_EQ(Page()[0].State, 1);
  EXPECT_EQ(noteOffs(), 1u);
  Pad(0, 127);  // pressed again while lit: the note-off
  EXPECT_EQ(noteOffs(), 2u);
  EXPECT_EQ(Page()[0].State, 0);
  Grid->HoldMode = false;
  // A pad that sends a controller plays the cell's note with the cell's velocity too.
  TControllerMsg pad;
  pad.Status = 0xB0;
  pad.Flags = kPortInputFlags;
  Grid->HandleMapItem(pad, Page(), 127, 0);
  ASSERT_FALSE(Channel->Notes.empty());
  EXPECT_EQ(Channel->Notes.back(), (std::pair<int32_t, int32_t>{60, 100}));
  pad.Result = 0;
  Grid->HandleMapItem(pad, Page(), 0, 0);
  EXPECT_EQ(noteOffs(), 3u);

  // A command cell of value 0 passes 2 on press and 0 on release.
  Pad(0x23, 127);
  Pad(0x23, 0);
  EXPECT_EQ(Hooks.Commands, (std::vector<std::pair<int32_t, int32_t>>{{10, 2}, {10, 0}}));

  // The radio group lights the cell pressed; linked at 0.4 a page shows the 64 cell.
  const int32_t volume = kMixerIDBase + (1 << 22) + 0x1FC0;
  Link(MakeControllerKey(5, 1, 7), volume);
  Pad(0x12, 127);
  EXPECT_EQ(Page()[10].State, 1);
  EXPECT_EQ(Page()[8].State + Page()[9].State, 0);
  EXPECT_NEAR(GetEventValueNorm(volume, kNoEvent, false), 1.0, 1e-3);
  ProcessEventValue(volume, 26214, REC_Apply | REC_Normalized);
  Grid->RefreshMapValues(Page());
  EXPECT_EQ(Page()[9].State, 1);
  EXPECT_EQ(Page()[8].State + Page()[10].State, 0);

  // An increment cell steps 1/384 of the range per press.
  const int32_t pan = kMixerIDBase + (2 << 22) + 0x1FC1;
  Link(MakeControllerKey(5, 1, 9), pan);
  const int32_t before = ProcessEventValue(pan, 0, REC_ReadBack);
  Pad(0x24, 127);
  TControllerMsg msg;
  msg.Status = 0x90;
  msg.Flags = kPortInputFlags;
  Grid->HandleMapItem(msg, Page(), 100, 20);
  EXPECT_FLOAT_EQ(msg.Step, 1.0f / 384);
  EXPECT_EQ(msg.ValueMode, 1);
  EXPECT_GT(ProcessEventValue(pan, 0, REC_ReadBack), before);

  // When the links change, unlinked cells show the device's default; one redraw for the
  // change of the page, one for the default map's linked virtual note.
  Link(MakeControllerKey(5, 0, 256 + 3), volume);
  const int redraws = Grid->Redraws;
  NotifyControllerValuesChanged();
  Pass();
  EXPECT_EQ(Page()[0].State, -1);
  EXPECT_EQ(Page()[9].State, 1);  // linked through its controller: the radio cell keeps its state
  EXPECT_EQ(Grid->DefaultMap[3].State, 0);
  EXPECT_EQ(Grid->DefaultMap[4].State, -1);
  EXPECT_EQ(Grid->Redraws, redraws + 2);
  Grid->UpdateMapLinks(Page());
  EXPECT_EQ(Grid->Redraws, redraws + 2);
}

TEST_F(GridSurface, TheFeedbackThreadDrawsThePage) {
  Take();
  Play({0xB0, 106, 127});
  ASSERT_TRUE(WaitSent(64));
  Grid->StopRefreshThread();
  const std::vector<TBytes> sent = Take();
  // Every pad once, in the colour of its state, from the feedback thread.
  EXPECT_EQ(sent.size(), 64u);
  EXPECT_NE(std::find(sent.begin(), sent.end(), TBytes{0x90, 0x00, 0x01}), sent.end());
}

TEST_F(GridSurface, TheViewScrollsOutlinesAndLaunches) {
  Model.Playlist = true;
  Play({0xB0, 105, 127});
  Play({0xB0, 105, 127});
  EXPECT_EQ(Grid->TrackOffset, 191);
  Play({0xB0, 104, 127});
  Play({0xB0, 104, 127});
  Play({0xB0, 104, 127});
  EXPECT_EQ(Grid->TrackOffset, 0);
  Play({0xB0, 106, 127});
  EXPECT_EQ(Grid->View, -2);  // -1 - one page
  Grid->SetView(3, 4);
  // A held modifier outlines the grid's area; the last release clears it.
  Play({0xB0, 108, 127});
  Grid->SetModifier(9, true);
  Play({0xB0, 108, 0});
  Grid->SetModifier(9, false);
  EXPECT_EQ(Model.Outlines, (std::vector<TRect>{TRect{4, 4, 12, 12}, TRect{-1, -1, -1, -1}}));

  // A pad launches its clip; released after the view moved it lets go of the same one.
  Pad(0x12, 127);
  Play({0xB0, 107, 127});
  Pad(0x12, 0);
  EXPECT_EQ(Model.Clips, (std::vector<std::vector<int32_t>>{{3 + 1 + 1, 4 + 2, 3}, {5, 6, 3 | 0x20}}));
}

}  // namespace
}  // namespace kw
