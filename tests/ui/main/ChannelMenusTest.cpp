// The channel menus of the main window, each popped with its opener's tag under the headless
// pointer: the channel button's menu selects its channel and fills its steps, the rack's menu
// deletes the selection after its question and moves it with its shortcut keys, and the
// sampler's stretch-length menu sets the active holder's stretch time. Steps filled from the
// menu on a sampler playing a sox click are heard by aubioonset in the launcher's render.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/SongContainers.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "support/ChildProcess.h"
#include "support/MenuScript.h"
#include "support/RunningProgram.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/ChannelMenus.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/StepSeqForm.h"
#include "MainWindowFixture.h"

namespace kw {
namespace {

class ChannelMenus : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    if (!MainForm) return;
    MainForm->Show();
    Application->ProcessMessages();
    ChanList().Clear();
    for (int i = 0; i < 4; ++i) AddChannel(-1, 0)->SetName("c" + std::to_string(i));
    CurrentPattern = 1;
    ResetPattern(1);
  }
  void TearDown() override {
    headless::ClearScript();
    ActivePluginHolder = nullptr;
    ResetPattern(1);
    MainWindowFixture::TearDown();
  }
  // Pops the menu as its opener (a component with the tag) would and clicks the item.
  static void Choose(TQuickPopupMenu* menu, intptr_t openerTag, const std::string& caption) {
    TComponent opener(nullptr);
    opener.Tag = openerTag;
    test::ScriptMenuItemClick(menu, caption);
    {
      test::TMenuWatchdog watchdog(MainForm->Handle());
      menu->PopupAt(400, 300, nullptr, &opener);
    }
    menu->PopupComponent = nullptr;  // the opener goes now
    headless::ClearScript();
    Application->ProcessMessages();
  }
  static std::vector<int> Selected() {
    std::vector<int> out;
    for (int i = 0; i < ChanList().Count(); ++i)
      if (ChanList().GetChannel(i)->Selected) out.push_back(i);
    return out;
  }
};

TEST_F(ChannelMenus, TheChannelButtonsMenuActsOnItsChannel) {
  TChannelMenus& m = *MainForm->ChannelMenus;
  PatternTable[1].Length = 5 * TicksPerBeat;
  Choose(m.ChannelMenu, 2, "Fill each &4 steps");
  EXPECT_EQ(Selected(), std::vector<int>{2});
  std::vector<int> steps;
  const TNoteRecChannel* notes = PatternTable[1].Notes.get();
  for (int i = 0; notes && i < notes->Count; ++i)
    if (notes->Note(i)->Channel == 2 && !(notes->Note(i)->FlagsByte & kNoteMuted))
      steps.push_back(notes->Note(i)->Pos / TicksPerStep);
  EXPECT_EQ(steps, (std::vector<int>{0, 4, 8, 12, 16}));

  // "&Paste" only while the clipboard holds channel steps.
  m.ChannelMenuPopup(m.ChannelMenu);
  EXPECT_FALSE(m.LinePasteMenu->Enabled());
  if (StepSeqForm) StepSeqForm->Hide();
  Choose(m.ChannelMenu, 1, "&Copy");
  EXPECT_EQ(InternalClipboard.ContentKind, kClipChannelSteps);
  // Copying channel steps shows the hidden channel rack.
  EXPECT_TRUE(ChannelRackVisible());
  m.ChannelMenuPopup(m.ChannelMenu);
  EXPECT_TRUE(m.LinePasteMenu->Enabled());
  ResetInternalClipboard(5);
  m.ChannelMenuPopup(m.ChannelMenu);
  EXPECT_FALSE(m.LinePasteMenu->Enabled());

  // A zipped channel's button does not take the selection.
  ChanList().GetChannel(3)->CompactRow = 1;
  Choose(m.ChannelMenu, 3, "Cu&t itself");
  EXPECT_EQ(Selected(), std::vector<int>{1});
  EXPECT_TRUE(IsCutByItself(ChanList().GetChannel(1)));
}

TEST_F(ChannelMenus, TheRacksMenuDeletesAfterItsQuestionAndMovesWithItsKeys) {
  TChannelMenus& m = *MainForm->ChannelMenus;
  ChanList().GetChannel(1)->SetSelected(true);
  ChanList().GetChannel(2)->SetSelected(true);
  test::TScriptedMsgBox box;
  box.Answers = {IDCANCEL, IDOK};
  Choose(m.SSMenu, 0, "Delete selected...");
  ASSERT_EQ(box.Shown.size(), 1u);
  EXPECT_EQ(box.Shown[0], "Confirm|The selected channels are about to be deleted (no undo).");
  EXPECT_EQ(ChanList().Count(), 4);
  Choose(m.SSMenu, 0, "Delete selected...");
  EXPECT_EQ(ChanList().Count(), 2);
  EXPECT_EQ(ChanList().GetChannel(1)->GetName(1), "c3");

  // Alt+Up moves the selection up.
  ChanList().GetChannel(1)->SetSelected(true);
  EXPECT_TRUE(m.MenuKey(VK_UP, ssAlt, false));
  EXPECT_EQ(ChanList().GetChannel(0)->GetName(1), "c3");
  EXPECT_FALSE(m.MenuKey(VK_UP, ssAlt, true));  // a held key runs once
}

TEST_F(ChannelMenus, TheStretchLengthMenuActsOnTheActiveHolder) {
  TChannelMenus& m = *MainForm->ChannelMenus;
  TPublicChannel* c = ChanList().GetChannel(1);
  // Without an active holder nothing changes.
  Choose(m.StretchTimeMenu, 0, "2 bars");
  EXPECT_EQ(c->Block.StretchTime, 0);
  ActivePluginHolder = c;
  Choose(m.StretchTimeMenu, 0, "2 bars");
  EXPECT_EQ(c->Block.StretchTime, StretchWheelValue(2 * TicksPerBar));
  Choose(m.StretchTimeMenu, 0, "1 beat");
  EXPECT_EQ(c->Block.StretchTime, StretchWheelValue(TicksPerBeat));
  // The layer menu's items follow the layer's children.
  m.LayerMenuPopup(m.LayerMenu);
  EXPECT_FALSE(m.SplitChildrenMenu->Enabled());
  c->LayerChildren = {2, 3};
  m.LayerMenuPopup(m.LayerMenu);
  EXPECT_TRUE(m.DeleteChildrenMenu->Enabled());
}

TEST_F(ChannelMenus, DetachedMovesTheChannelRackOutOfTheWorkAreaAndBackInPlace) {
  TChannelMenus& m = *MainForm->ChannelMenus;
  if (!StepSeqForm || !StepSeqForm->Visible()) ToggleChannelRack(MainForm->WorkPanel);
  ASSERT_NE(StepSeqForm, nullptr);
  TStepSeqForm* rack = StepSeqForm;
  ASSERT_EQ(rack->Parent(), MainForm->WorkPanel);
  rack->SetBounds(24, 16, rack->Width(), rack->Height());
  Application->ProcessMessages();
  const TPoint screen = MainForm->WorkPanel->ClientToScreen({24, 16});
  m.SSMenuPopup(m.SSMenu);
  EXPECT_FALSE(m.SSDetachMenu->Checked());
  Choose(m.SSMenu, 0, "&Detached");
  EXPECT_EQ(rack->Parent(), nullptr);
  EXPECT_EQ((TPoint{rack->Left(), rack->Top()}), screen);
  EXPECT_TRUE(rack->Visible());
  m.SSMenuPopup(m.SSMenu);
  EXPECT_TRUE(m.SSDetachMenu->Checked());
  Choose(m.SSMenu, 0, "&Detached");
  EXPECT_EQ(rack->Parent(), MainForm->WorkPanel);
  EXPECT_EQ((TPoint{rack->Left(), rack->Top()}), (TPoint{24, 16}));
}

TEST_F(ChannelMenus, StepsFilledEachFourOnFiveBeatsAreHeardEveryHalfSecondAt120BPM) {
  if (test::FindProgram("sox").empty() || test::FindProgram("aubioonset").empty())
    GTEST_SKIP() << "sox or aubio-tools missing";
  test::TTempDir dir;
  test::TScopedHome home;
  test::TScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path()};
  // A 10 ms click of noise (-R: the same one every run) on the third channel, a sampler.
  const std::string click = dir.File("click.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", click, "synth", "0.01",
                                    "whitenoise", "vol", "0.5"}));
  TPublicChannel* c = ChanList().GetChannel(2);
  ASSERT_TRUE(c->LoadFile(click, 0));
  c->Volume = 10000;
  c->RecalcAll();
  SetTempo(120.0, false);

  PatternTable[1].Length = 5 * TicksPerBeat;
  Choose(MainForm->ChannelMenus->ChannelMenu, 2, "Fill each &4 steps");

  // The pattern once in the song, rendered by the launcher from the saved project.
  SongPlaylist->Clear();
  TPLEvent item{};
  SongPlaylist->InitEvent(&item);
  item.SetId(int32_t(PatternItemRef(1)));
  item.Key = 199;
  item.Length = 6 * TicksPerBeat;
  InitPLEventOffsets(&item);
  SongPlaylist->AddEvent(&item);
  SongMode = 1;
  const std::string project = dir.File("filled.kwp"), out = dir.File("filled.wav");
  ASSERT_EQ(KwPSaveToFile(project, kwpProject, nullptr, false), kKwPDone);
  {
    test::TRunningProgram program;
    EXPECT_TRUE(program.Start({project, "/R" + out})) << program.Seen;
    EXPECT_EQ(program.Stop(SIGTERM), 0) << program.Seen;
  }
  SongPlaylist->Clear();

  // A window of 128 samples: aubioonset's default of 512 is longer than the click.
  std::string text;
  ASSERT_TRUE(test::RunToolOutput("aubioonset", {"-i", out, "-B", "128", "-H", "64"}, text));
  std::vector<double> onsets;
  std::istringstream lines(text);
  for (double t; lines >> t;) onsets.push_back(t);
  const std::vector<double> expected = {0.0, 0.5, 1.0, 1.5, 2.0};
  ASSERT_EQ(onsets.size(), expected.size()) << text;
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(onsets[i], expected[i], 0.010) << "onset " << i << " in:\n" << text;
}

}  // namespace
}  // namespace kw
