// The CMD LC-1 and DC-1 on loopback ports: the LC-1's set-up, pages, linked pads, clip
// lights and stop button in a song with live clips; both surfaces' encoder rings; the
// DC-1's jog encoder. The LC-1's refresh thread is stopped once linked, so every pass runs
// where the test asks for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/HostGlobals.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/EngineServices.h"
#include "midi/LiveFixture.h"
#include "midi/MIDIDevice_CMD.h"
#include "midi/RemoteControlServices.h"
#include "midi/LauncherSurface.h"
#include "song/EventIDs.h"
#include "song/PLTrackInfo.h"

namespace kw {
namespace {

using test::TBytes;
using TCmdSent = std::vector<TBytes>;
using TCmdLaunches = std::vector<std::vector<int32_t>>;

bool CmdHas(const TCmdSent& sent, const TBytes& m) { return std::find(sent.begin(), sent.end(), m) != sent.end(); }

class CMDSurface : public test::LauncherSurface {
 protected:
  void Open(int32_t type, int32_t pageFiles = 0) {
    PrepareSong(Model, "Behringer CMD LC-1", pageFiles);
    OpenSurface(type, "CMD");
    Cmd = dynamic_cast<TMIDIInDevice_CMD_Base*>(MIDIInDevices.at(0).get());
    ASSERT_NE(Cmd, nullptr);
    ASSERT_NE(Cmd->OutDevice, nullptr);
    Lc1 = dynamic_cast<TMIDIInDevice_CMD_LC1*>(Cmd);
    Linked = Take();
    Cmd->StopRefreshThread();
  }
  // A link the surface is told of.
  void LinkNow(int32_t key, int32_t target) {
    Link(key, target);
    NotifyControllerValuesChanged();
    Pass();
  }
  void Note(uint8_t note, bool down) { Play({uint8_t(down ? 0x90 : 0x80), note, uint8_t(down ? 0x7F : 0)}); }
  void Tap(uint8_t note) {
    Note(note, true);
    Note(note, false);
  }
  void CheckRings(int32_t type) {
    Open(type);
    ProcessEventValue(Volume, 65536, REC_Apply | REC_Normalized);
    const TCmdSent sent = During([&] { LinkNow(MakeControllerKey(5, 0, 16), Volume); });
    EXPECT_TRUE(CmdHas(sent, {0xB0, 0x10, 0x0F}));
    EXPECT_TRUE(CmdHas(sent, {0xB0, 0x11, 0x00}));
    EXPECT_EQ(During([&] { Play({0xB0, 0x10, 0x3F}); }), (TCmdSent{{0xB0, 0x10, 0x0E}}));
  }
  test::TLiveHooks Model;
  TMIDIInDevice_CMD_Base* Cmd = nullptr;
  TMIDIInDevice_CMD_LC1* Lc1 = nullptr;
  TCmdSent Linked;
  const int32_t Volume = kMixerIDBase + (1 << 22) + 0x1FC0;
};

TEST_F(CMDSurface, TheLC1IsSetUpOnLinkAndSwitchedOffOnUnlink) {
  Open(kCMDLC1Type);
  const TCmdSent expected = {{0xF0, 0x7F, 0x00, 0x07, 0x01, 0xF7}, {0xF0, 0x7F, 0x00, 0x0E, 0x00, 0xF7},
                             {0xF0, 0x7F, 0x00, 0x06, 0x00, 0xF7}, {0xF0, 0x7F, 0x00, 0x03, 0x00, 0xF7},
                             {0x90, 67, 1},  {0x90, 75, 1},  {0x90, 65, 1},  {0x90, 68, 1},
                             {0x90, 69, 1},  {0x90, 70, 1},  {0x90, 73, 1}};
  ASSERT_GE(Linked.size(), expected.size());
  EXPECT_EQ(TCmdSent(Linked.begin(), Linked.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
  const TCmdSent unlinked = During([] { ClearMIDIDevices(); });
  ASSERT_GE(unlinked.size(), expected.size() + 1);
  EXPECT_EQ(TCmdSent(unlinked.begin(), unlinked.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
  EXPECT_EQ(unlinked.back(), (TBytes{0xF0, 0x7F, 0x00, 0x03, 0x07, 0xF7}));
}

// Two page files: the column goes down to -3 (the second page) but not to -4; the overview's
// bottom row shows the meter view and both pages, its fourth pad dark, and that pad selects
// the second page.
TEST_F(CMDSurface, TheLC1sColumnReachesItsPagesOnly) {
  Open(kCMDLC1Type, 2);
  ASSERT_EQ(Lc1->Pages.size(), 2u);
  for (int i = 0; i < 4; ++i) Tap(68);
  EXPECT_EQ(Lc1->View, -3);
  Tap(70);
  EXPECT_EQ(Lc1->View, -2);
  const TCmdSent overview = During([&] { Note(69, true); });
  // Pads 28..31: the meter view and the second page exist (1), the first is shown (5), the
  // fourth stays dark (127, as the page view left it).
  EXPECT_TRUE(CmdHas(overview, {0x90, 60, 1}));
  EXPECT_TRUE(CmdHas(overview, {0x90, 61, 5}));
  EXPECT_TRUE(CmdHas(overview, {0x90, 62, 1}));
  EXPECT_EQ(Lc1->LedCodes[31], 0);
  EXPECT_EQ(Lc1->OutDevice->Cache[63], 0x7F3F90u);
  Note(63, true);
  EXPECT_EQ(Lc1->View, -3);
}

// A pad whose virtual note is linked moves the parameter and launches nothing; other pads
// launch; a clip of Motion 0 on pad 0 lights 90 20 01.
TEST_F(CMDSurface, LinkedPadsActAsTheirLinksAndClipsLight) {
  Open(kCMDLC1Type);
  ProcessEventValue(Volume, 0, REC_Apply | REC_Normalized);
  LinkNow(MakeControllerKey(5, 15, 256 + 17), Volume);  // pad 5: row 1, column 1
  Note(32 + 5, true);
  EXPECT_GT(GetEventValueNorm(Volume, kNoEvent, false), 0.5);
  Note(32 + 5, false);
  EXPECT_TRUE(Model.Clips.empty());
  Note(32 + 6, true);
  Note(32 + 6, false);
  EXPECT_EQ(Model.Clips, (TCmdLaunches{{2, 2, 3}, {2, 2, 0x23}}));

  auto& track = PlaylistTrackTable[1];
  track.Blocks.resize(1);
  track.Blocks[0].Items.assign(1, TPLEvent{});
  EXPECT_TRUE(CmdHas(During([] { BroadcastTracksChanged(1, kLastPlaylistTrack); }), {0x90, 0x20, 0x01}));
}

// The stop button tapped alone stops all tracks; held while pads are pressed it stops only
// theirs.
TEST_F(CMDSurface, TheLC1sStopButton) {
  Open(kCMDLC1Type);
  Tap(67);
  EXPECT_EQ(Model.Clips, (TCmdLaunches{{-1, -1, 3}}));
  Model.Clips.clear();
  Note(67, true);
  Note(32 + 4, true);  // row 1
  Note(67, false);
  EXPECT_EQ(Model.Clips, (TCmdLaunches{{2, -1, 3}}));
}

// Rings: a linked encoder at 1.0 shows 15, unlinked ones 0; turning one sends its ring.
TEST_F(CMDSurface, TheLC1sEncoderRingsShowTheLinkedValues) { CheckRings(kCMDLC1Type); }
TEST_F(CMDSurface, TheDC1sEncoderRingsShowTheLinkedValues) { CheckRings(kCMDDC1Type); }

TEST_F(CMDSurface, TheDC1sJogEncoderAndPushRunCommands) {
  Open(kCMDDC1Type);
  Hooks.Commands.clear();
  Play({0x90, 32, 0x7F});
  Play({0x80, 32, 0});
  Play({0xB0, 32, 70});
  EXPECT_EQ(Hooks.Commands, (std::vector<std::pair<int32_t, int32_t>>{{80, 2}, {80, 0}, {0, 6}}));
}

}  // namespace
}  // namespace kw
