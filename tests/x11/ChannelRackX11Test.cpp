// The channel rack on a real display (the test command's Xvfb at 144 dpi), driven by xdotool:
// F6 in the main window shows it; clicks on steps 1, 5, 9 and 13 of a channel holding a
// sox-made click light those steps in the root screenshot and put the notes in the pattern,
// and the pattern rendered at 120 beats a minute has aubioonset's onsets on the beats.
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/OfflineRender.h"
#include "engine/RenderChoices.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/WPControl.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "support/TempDir.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/StepSeqForm.h"
#include "x11/X11TestFixture.h"
#include "x11/XdndSource.h"

namespace kw {
namespace {

class X11ChannelRack : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd") || !HasTool("sox") || !HasTool("aubioonset"))
      GTEST_SKIP() << "xdotool, xwd, ImageMagick, sox or aubio-tools is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    delete StepSeqForm;
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  void Key(const std::string& name) {
    ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", name}).ExitCode, 0);
    PumpFor(250);
  }
  void Click(TPoint p) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y)}).ExitCode, 0);
    PumpFor(60);
    ASSERT_EQ(Tool({"xdotool", "click", "1"}).ExitCode, 0);
    PumpFor(150);
  }
  test::TScopedSettingsFile Settings;
  test::TTempDir Dir;
};

TEST_F(X11ChannelRack, F6ClickedStepsLightAndPlayOnTheBeats) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::StartMainWindowAs(true);
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);

  // One channel holding a short click, in pattern 1 at 120 beats a minute.
  SetTempo(120.0, false);
  CurrentPattern = 1;
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  const std::string click = Dir.File("click.wav");
  ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", "44100", "-c", "1", "-b", "16", click, "synth", "0.02", "square", "1000",
                  "fade", "0", "0.02", "0.015", "vol", "0.8"})
                .ExitCode,
            0);
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->LoadFile(click, 0));
  RebuildShownChannels();

  TTarlomixMainForm& f = *MainForm;
  Click(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
  Key("F6");
  ASSERT_TRUE(PumpUntil([] { return StepSeqForm && StepSeqForm->Visible(); })) << "F6 shows the rack";
  TStepSeqForm& rack = *StepSeqForm;
  rack.Refresh();
  PumpFor(300);
  ASSERT_EQ(rack.Metrics.StepWidth, 24);
  const TRect grid = rack.GridRect(c->Index);
  ASSERT_GT(grid.Right, grid.Left);
  std::vector<TPoint> centres;
  for (int32_t step : {0, 4, 8, 12}) {
    const TPoint at = rack.Rows->ClientToScreen(
        {grid.Left + step * rack.Metrics.StepWidth + rack.Metrics.StepWidth / 2, (grid.Top + grid.Bottom) / 2});
    Click(at);
    centres.push_back(at);
  }
  for (int32_t step = 0; step < 16; ++step) EXPECT_EQ(c->Grid()->GetStepState(step), step % 4 == 0) << "step " << step;
  FlushWinBackend();
  PumpFor(300);
  const test::TScreenShot shot = RootShot("rack-steps");
  for (const TPoint& p : centres) EXPECT_EQ(shot.Pixel(p.X, p.Y), 0xDCE4E8u) << "lit at " << p.X << "," << p.Y;
  EXPECT_NE(shot.Pixel(centres[0].X + rack.Metrics.StepWidth, centres[0].Y), 0xDCE4E8u) << "step 2 stays dark";

  // The pattern rendered: one onset a beat.
  const std::string out = Dir.File("steps.wav");
  TRenderChoices choices = DefaultRenderChoices(out, 1);
  choices.Mode = 1;
  choices.TailMode = 0;
  ASSERT_TRUE(RunRender(choices));
  // The rendered click lasts about 10 ms: a 256-sample window (hop 128) resolves it.
  const test::TToolResult onsets = Tool({"aubioonset", "-B", "256", "-H", "128", "-i", out});
  // sox writes its statistics to standard error.
  const std::string stat = Tool({"sh", "-c", "sox '" + out + "' -n stat 2>&1"}).Out;
  std::vector<double> times;
  std::istringstream lines(onsets.Out);
  for (double t; lines >> t;) times.push_back(t);
  for (double e : {0.0, 0.5, 1.0, 1.5}) {
    bool found = false;
    for (double t : times) found = found || std::fabs(t - e) <= 0.015;
    EXPECT_TRUE(found) << "no onset within 15 ms of " << e << " s in:\n" << onsets.Out << stat;
  }
  EXPECT_EQ(times.size(), 4u) << onsets.Out;
  ResetPattern(1);
}

// Another program's drag of three sox-made WAVs, dropped between rows 2 and 3 of the rack
// F6 showed: channels 3, 4 and 5 load them in order, the old third channel follows them.
TEST_F(X11ChannelRack, ThreeSamplesDraggedInBetweenRowsTwoAndThreeBecomeChannelsThreeToFive) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::StartMainWindowAs(true);
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  for (int32_t i = 0; i < 4; ++i) ASSERT_NE(AddChannel(-1, 0), nullptr);
  RebuildShownChannels();
  TPublicChannel* third = ChanList().GetChannel(2);
  std::vector<std::string> files;
  for (const char* name : {"kick one.wav", "snare.wav", "hat.wav"}) {
    files.push_back(Dir.File(name));
    ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", "44100", "-c", "1", "-b", "16", files.back(), "synth", "0.2", "sine",
                    "330"})
                  .ExitCode,
              0);
  }

  TTarlomixMainForm& f = *MainForm;
  Click(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
  Key("F6");
  ASSERT_TRUE(PumpUntil([] { return StepSeqForm && StepSeqForm->Visible(); })) << "F6 shows the rack";
  TStepSeqForm& rack = *StepSeqForm;
  rack.Refresh();
  PumpFor(300);
  // Between rows 2 and 3: the third name button's top pixels.
  const TRackRow* row = rack.PlaceOf(2);
  ASSERT_NE(row, nullptr);
  const TPoint at = rack.Rows->ClientToScreen({row->Name.Left + 10, row->Name.Top + 1 - rack.ScrollY});

  test::TXdndSource source(Display, at, test::UriListOf(files), "XdndActionCopy");
  ASSERT_TRUE(PumpUntil([&] { return source.Ended(); }, 8000));
  EXPECT_TRUE(source.Accepted);
  EXPECT_TRUE(source.FinishedOk);
  EXPECT_EQ(source.FinishedAction, "XdndActionCopy");
  for (const std::string& file : files) EXPECT_TRUE(std::filesystem::exists(file)) << file;
  ASSERT_EQ(ChanList().Count(), 7);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_TRUE(ChannelUsesSample(ChanList().GetChannel(2 + i), files[size_t(i)])) << "channel " << 3 + i;
  EXPECT_EQ(ChanList().GetChannel(5), third) << "the old third channel follows the new ones";
}

}  // namespace
}  // namespace kw
