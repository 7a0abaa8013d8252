// The mixer's group commands on a real display (the test command's Xvfb at 144 dpi): F9 shows
// the mixer in its compact layout; a real right click on insert 4's strip opens the strip's
// menu, whose "Separator" is clicked with the real pointer; the root screenshot shows the
// group gap left of the strip in its own dark colour. "Move left" from a strip's menu and
// Shift with the wheel over a strip move tracks; a track state file dragged in from another
// program onto a strip loads into that strip's track.
#include <filesystem>
#include <string>

#include "engine/FXTrack.h"
#include "engine/MixerSelection.h"
#include "engine/MixerTrackStates.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "song/ProjectFile.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"
#include "x11/X11MenuPick.h"
#include "x11/X11TestFixture.h"
#include "x11/XdndSource.h"

namespace kw {
namespace {

class X11MixerGroups : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd"))
      GTEST_SKIP() << "xdotool, xwd or ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    Pick.Disarm();
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    for (TFXTrack& t : FXTracks) t.GroupStart = 0, t.Selected = 0, t.Name.clear();
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  // The program's start with the mixer shown by F9 in its compact layout.
  TFXForm* ShowMixer() {
    ApplyDispMetrics(144, 144, 0, 144, 0);
    test::StartMainWindowAs(true);
    if (!MainForm) return nullptr;
    MainForm->SetBounds(0, 0, 1600, 900);
    MainForm->Show();
    PumpFor(300);
    for (TFXTrack& t : FXTracks) t.GroupStart = 0, t.Dock = 1, t.Selected = 0, t.Name.clear();
    if (Tool({"xdotool", "key", "--clearmodifiers", "F9"}).ExitCode != 0) return nullptr;
    if (!PumpUntil([] { return FXForm && FXForm->Visible(); })) return nullptr;
    FXForm->SetLayoutMode(mlCompact);
    FXForm->RebuildTracks();
    PumpFor(300);
    return FXForm;
  }
  // A real right click on the strip's body, and the item clicked in the menu it opens.
  void StripMenuClick(TFXForm& mixer, int32_t track, TMenuItem* item) {
    TMixerTrackBtn* strip = mixer.Controls[size_t(track)].Strip;
    ASSERT_NE(strip, nullptr);
    Pick.Arm(item);
    const TPoint c = strip->ClientToScreen({strip->Width() / 2, strip->Height() - 20});
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(c.X), std::to_string(c.Y), "click", "3"}).ExitCode, 0);
    EXPECT_TRUE(PumpUntil([&] { return Pick.Done(); }, 12000));
    Pick.Disarm();
    PumpFor(300);
  }
  test::TX11MenuPick Pick{[](TPoint p) {
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
  }};
  test::TScopedSettingsFile Settings;
};

TEST_F(X11MixerGroups, ASeparatorFromAStripsMenuOpensAGroupGap) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::StartMainWindowAs(true);
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);
  for (TFXTrack& t : FXTracks) t.GroupStart = 0, t.Dock = 1, t.Selected = 0;
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "F9"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return FXForm && FXForm->Visible(); })) << "F9 shows the mixer";
  TFXForm& mixer = *FXForm;
  mixer.SetLayoutMode(mlCompact);
  PumpFor(300);
  TMixerTrackBtn* four = mixer.Controls[4].Strip;
  ASSERT_NE(four, nullptr);
  const int32_t left = four->ClientToScreen({0, 0}).X;

  Pick.Arm(mixer.SeparatorMenu);
  const TPoint c = four->ClientToScreen({four->Width() / 2, four->Height() - 20});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(c.X), std::to_string(c.Y), "click", "3"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return Pick.Done(); }, 12000));
  Pick.Disarm();
  PumpFor(300);
  EXPECT_EQ(FXTracks[4].GroupStart, 1) << "the strip's menu set the separator";
  EXPECT_EQ(SelectedTrack, 4);

  // The strip now begins with the gap, 7 px at 144 dpi, where it began before.
  four = mixer.Controls[4].Strip;
  ASSERT_EQ(four->GroupGap, 7);
  EXPECT_EQ(four->ClientToScreen({0, 0}).X, left);
  FlushWinBackend();
  PumpFor(300);
  const int32_t x = four->ClientToScreen({3, 0}).X;
  for (int32_t y : {four->Height() / 4, four->Height() / 2, 3 * four->Height() / 4}) {
    const uint32_t p = RootPixel("mixer-group-gap", x, four->ClientToScreen({0, y}).Y);
    const int32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    EXPECT_TRUE(r >= 41 && r <= 51 && g >= 50 && g <= 61 && b >= 55 && b <= 66)
        << "y " << y << ": (" << r << ", " << g << ", " << b << ")";
  }
}

TEST_F(X11MixerGroups, MoveLeftFromAStripsMenuAndShiftWheelMoveTracks) {
  TFXForm* mixer = ShowMixer();
  ASSERT_NE(mixer, nullptr);
  FXTracks[3].Name = "Three";
  FXTracks[4].Name = "Four";
  mixer->RebuildTracks();
  PumpFor(200);
  TMenuItem* left = mixer->EffectsMenu->Items()->Find("Move left");
  ASSERT_NE(left, nullptr);
  StripMenuClick(*mixer, 4, left);
  EXPECT_EQ(FXTracks[3].Name, "Four");
  EXPECT_EQ(FXTracks[4].Name, "Three");
  EXPECT_EQ(SelectedTrack, 3) << "the moved track stays current";

  // Shift and the wheel turned towards the user over the strip move it right again.
  TMixerTrackBtn* three = mixer->Controls[3].Strip;
  ASSERT_NE(three, nullptr);
  const TPoint c = three->ClientToScreen({three->Width() / 2, 3});  // above the strip's controls
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(c.X), std::to_string(c.Y)}).ExitCode, 0);
  PumpFor(150);
  ASSERT_EQ(Tool({"xdotool", "keydown", "shift", "click", "5", "keyup", "shift"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([] { return FXTracks[4].Name == "Four"; })) << FXTracks[3].Name;
  EXPECT_EQ(FXTracks[3].Name, "Three");
  EXPECT_EQ(SelectedTrack, 4);
}

TEST_F(X11MixerGroups, AStateFileDraggedInFromAnotherProgramLoadsIntoTheStripsTrack) {
  TFXForm* mixer = ShowMixer();
  ASSERT_NE(mixer, nullptr);
  test::TTempDir dir;
  FXTracks[3].Name = "Vox";
  const int32_t colour = FXTracks[3].Color;
  FXTracks[3].Color = 0x2040A0;
  const std::string file = dir.File("vox.tst");
  ASSERT_EQ(SaveMixerTrackState(3, file), kKwPDone);
  FXTracks[3].Color = colour;
  mixer->SelectTrack(2, kSelectScroll);
  PumpFor(200);
  TMixerTrackBtn* six = mixer->Controls[6].Strip;
  ASSERT_NE(six, nullptr);
  const TPoint at = six->ClientToScreen({six->Width() / 2, 3});
  test::TXdndSource source(Display, at, test::UriListOf({file}), "XdndActionCopy");
  ASSERT_TRUE(PumpUntil([&] { return source.Ended(); }, 8000));
  EXPECT_TRUE(source.Accepted);
  EXPECT_TRUE(source.FinishedOk);
  EXPECT_EQ(source.FinishedAction, "XdndActionCopy");
  PumpFor(200);
  EXPECT_EQ(SelectedTrack, 6);
  EXPECT_EQ(FXTracks[6].Name, "Vox");
  EXPECT_EQ(FXTracks[6].Color, 0x2040A0);
  EXPECT_TRUE(std::filesystem::exists(file)) << "the dropped file stays";
}

}  // namespace
}  // namespace kw
