// The articulator tools of an automation clip's channel on a real display (the test command's
// Xvfb at 144 dpi), with the windows the program's start installs: the channel window's
// articulator button opens "&Articulator", whose "&Flip vertically" turns the channel's curve
// over as one undo step; "Scale &levels..." opens its dialog on the curve the editor frame took
// from the channel, and closing it leaves the channel and the undo history as they were.
#include <string>
#include <vector>

#include "audio/CustomMEnvelope.h"
#include "engine/ACArticulator.h"
#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "support/NullOutputDevice.h"
#include "ui/main/PluginWindowsInPlace.h"
#include "ui/main/ProgramWindows.h"
#include "ui/rack/PluginForm.h"
#include "ui/rack/PluginWindowRules.h"
#include "ui/sampleeditor/tools/MEBaseModalForm.h"
#include "x11/MainWindowX11Fixture.h"
#include "x11/X11IdleScript.h"

namespace kw {
namespace {

using test::TX11IdleScript;

class X11ArticulatorTools : public test::TX11MainWindowFixture {
 protected:
  void TearDown() override {
    Script.Stop();
    // The program ends as its release ends it: the windows go, then what they installed.
    ShutDownMainWindow();
    RemoveProgramWindows();
    TX11MainWindowFixture::TearDown();
  }
  static std::vector<float> Levels(const TCustomMEnvelope& e) {
    std::vector<float> v;
    for (const TMEnvPoint& p : e.Points) v.push_back(p.Value);
    return v;
  }
  // The ACMenu through the channel window's articulator button, then the item.
  void Choose(TPluginForm& w, const std::string& item, std::vector<TX11IdleScript::TStep> after = {}) {
    std::vector<TX11IdleScript::TStep> steps = {TX11IdleScript::ClickItem(item)};
    steps.insert(steps.end(), after.begin(), after.end());
    Script.Run(std::move(steps));
    TX11IdleScript::ClickControl(w.ACToolsBtn);
    ASSERT_TRUE(PumpUntil([&] { return Script.Finished() && !IsQuickPopupOpen(); }, 15000)) << item;
    PumpFor(300);
  }
  TX11IdleScript Script;
};

TEST_F(X11ArticulatorTools, FlipTurnsTheChannelsCurveOverAndACancelledDialogChangesNothing) {
  if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::TPluginWindowsInPlace windows;
  EXPECT_TRUE(test::ChooseNullOutputDevice());
  InstallProgramWindows(true);
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);
  TPublicChannel* clip = CreateAutomationClip(kMainVolumeID);
  ASSERT_TRUE(clip && clip->Articulator);
  TCustomMEnvelope& env = *clip->Articulator->Envelope;
  clip->Articulator->LFO->Enabled = 0;
  env.ClearPoints();
  env.AddPoint(0, 0.2f, 0);
  env.AddPoint(4, 0.7f, 0);
  env.Recalculate();
  ResetUndoHistory();
  SetProjectModified(false);
  // The channel's window, on its sheet with the articulator's controls.
  clip->SetEditorVisible(1);
  ASSERT_TRUE(PumpUntil([clip] { return PluginFormOf(clip) && PluginFormOf(clip)->Visible(); }));
  TPluginForm& w = *PluginFormOf(clip);
  w.SelectSheet(psFunc);
  ASSERT_TRUE(PumpUntil([&] { return w.ACToolsBtn && w.ACToolsBtn->Visible(); })) << "the articulator's sheet";
  PumpFor(300);

  const int32_t undo = UndoCount();
  Choose(w, "&Flip vertically");
  const std::vector<float> flipped = Levels(env);
  ASSERT_EQ(flipped.size(), 2u);
  EXPECT_NEAR(flipped[0], 0.8f, 1e-5);
  EXPECT_NEAR(flipped[1], 0.3f, 1e-5);
  EXPECT_EQ(UndoCount(), undo + 1);
  std::string undoText, redoText;
  GetUndoTexts(undoText, redoText);
  EXPECT_NE(undoText.find("automation flip vertically"), std::string::npos) << undoText;
  EXPECT_TRUE(IsProjectModified());

  // The dialog opens; closed without accepting, nothing changed and no step was kept.
  bool dialogShown = false;
  Choose(w, "Scale &levels...",
         {{[] { return TX11IdleScript::VisibleFormOf<TMEBaseModalForm>() != nullptr; },
           [&dialogShown] {
             dialogShown = true;
             TX11IdleScript::Keys("Escape");
           }}});
  ASSERT_TRUE(PumpUntil([] { return !TX11IdleScript::VisibleFormOf<TMEBaseModalForm>(); }, 10000));
  EXPECT_TRUE(dialogShown);
  EXPECT_EQ(Levels(env), flipped);
  EXPECT_EQ(UndoCount(), undo + 1);
}

}  // namespace
}  // namespace kw
