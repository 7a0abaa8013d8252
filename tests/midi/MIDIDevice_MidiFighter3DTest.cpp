// The Midi Fighter 3D on loopback ports: a clip's colour and animation notes, its page
// buttons returning to the clip view they left, and the motion sensor's controllers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/HostGlobals.h"
#include "midi/GridFixture.h"
#include "midi/MIDIDevice_MidiFighter3D.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::AddClips;
using test::TBytes;
using test::TSent;

// Clips of the playlist show the colour the test gives them.
class TColourHooks : public test::TLaunchHooks {
 public:
  int32_t PlaylistItemValue(const TPLEvent*) override { return Colour; }
  int32_t Colour = 0;
};

class MidiFighter3DSurface : public test::GridSurface {
 protected:
  void SetUp() override {
    const auto pages = std::filesystem::path(Dir.Path()) / "System/Hardware specific/DJ TechTools Midi Fighter 3D";
    std::filesystem::create_directories(pages);
    std::ofstream(pages / "Page1.scr") << "0,0,60,100,1,5\n";
    std::ofstream(pages / "Page2.scr") << "0,0,61,100,1,5\n";
    PreviousFolder = ProgramFolders.Program;
    ProgramFolders.Program = Dir.Path() + "/";
    ResetRemoteLinks(1, false);
    OpenGrid(kMidiFighter3DType, "Midi Fighter 3D");
    SetModelHooks(&Colours);
    Fighter = dynamic_cast<TMIDIInDevice_MidiFighter3D*>(Grid);
    ASSERT_NE(Fighter, nullptr);
  }
  void TearDown() override {
    ResetRemoteLinks(1, false);
    test::GridSurface::TearDown();
    ProgramFolders.Program = PreviousFolder;
  }
  test::TTempDir Dir;
  std::string PreviousFolder;
  TColourHooks Colours;
  TMIDIInDevice_MidiFighter3D* Fighter = nullptr;
};

// A playing clip of hue index 3 (3/9 of the circle: green) on pad 0: colour note 92 30 31
// and animation group 5 by phase.
TEST_F(MidiFighter3DSurface, APlayingClipShowsItsHueAndAnimation) {
  EXPECT_EQ(TMIDIInDevice_MidiFighter3D::ClipByte(3, 3, 0), 168);
  Colours.Colour = 0x00FF00;  // hue 1/3
  // Pad 0 is the top left pad: track 1.
  AddClips(1, 1);
  PlaylistTrackTable[1].PlayingLivePos = 0;
  struct Case {
    int32_t phase;
    uint8_t animation;
  };
  const TSent first = During([&] {
    BroadcastTick(0);
    Redraw();
  });
  EXPECT_NE(std::find(first.begin(), first.end(), TBytes{0x92, 0x30, 0x31}), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), TBytes{0x93, 0x30, 0x14}), first.end());
  // Phase 2 shows what phase 1 showed: the cached note is not sent again.
  for (const Case& c : {Case{1, 0x16}, Case{2, 0}, Case{0, 0x14}}) {
    const TSent sent = During([&] { BroadcastTick(c.phase); });
    const TSent expected = c.animation ? TSent{{0x93, 0x30, c.animation}} : TSent{};
    EXPECT_EQ(sent, expected) << c.phase;
  }
}

TEST_F(MidiFighter3DSurface, APageButtonPressedTwiceReturnsToTheClipView) {
  Fighter->SetView(0, 3);
  Play({0x93, 21, 127});
  Play({0x93, 21, 0});
  EXPECT_EQ(Fighter->View, -2);
  Play({0x93, 21, 127});
  Play({0x93, 21, 0});
  EXPECT_EQ(Fighter->View, 3);
}

// Motion controller 0 at 0 is the top of its half: Norm 32768 for links on MIDI channel 2.
TEST_F(MidiFighter3DSurface, TheMotionSensorReachesTheLinks) {
  const int32_t volume = kMixerIDBase + (1 << 22) + 0x1FC0;
  test::AddControllerLink((PortKey(5, 1) << 16) + 0, volume);
  Play({0xB0, 0, 0});
  EXPECT_NEAR(GetEventValueNorm(volume, kNoEvent, false), 0.5, 1e-4);
}

}  // namespace
}  // namespace kw
