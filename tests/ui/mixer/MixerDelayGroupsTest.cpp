// The mixer window's track delays, disk-recording arm buttons and group commands on the
// headless backend, opened with F9 and driven by clicks on the strips, the delay label and
// the window menu.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/FileNames.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/UserFolders.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/DelayCompensation.h"
#include "engine/FXTrack.h"
#include "engine/FileLocator.h"
#include "engine/GlobalTransport.h"
#include "engine/MixerGroups.h"
#include "engine/MixerRouting.h"
#include "engine/MixerSelection.h"
#include "engine/MixerTrackMoves.h"
#include "engine/MixerTrackStates.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "engine/TrackRecording.h"
#include "midi/FocusedPlugin.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongReset.h"
#include "support/ForeignTools.h"
#include "support/MenuScript.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/WAVRenderForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerTestSupport.h"
#include "ui/rack/PluginForm.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {
namespace {

// The dialogs answer from the test: the text dialog with Text, the save dialog with File
// (Cancel while it is empty).
class TDelayAnswers : public TUserQuestions {
 public:
  std::string Text, File, SaveCaption;
  bool EditText(const std::string&, std::string& text) override {
    text = Text;
    return true;
  }
  // The program's file dialogs answer with File as well (Cancel while it is empty).
  bool FileDialog(bool, const std::string&, const std::string&, int32_t&, std::string& fileName) override {
    if (File.empty()) return false;
    fileName = File;
    return true;
  }
  // The name dialog: where it was asked to open; the name typed is NewName.
  std::string NewName;
  TPoint NameAt{-1, -1};
  bool EditNameColorIcon(int x, int y, const std::string&, int32_t, const std::string&, uint32_t&, int32_t&,
                         std::string& name) override {
    NameAt = {x, y};
    if (NewName.empty()) return false;
    name = NewName;
    return true;
  }
  bool SaveFileDialog(const std::string& caption, const std::string&, std::string& fileName) override {
    SaveCaption = caption;
    if (File.empty()) return false;
    fileName = File;
    return true;
  }
};

class MixerDelayGroups : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    ResetTracks();
    fAuto = ProjectSettings.AutoPDC;
    ProjectSettings.AutoPDC = false;
    MainWindowFixture::SetUp();
    MainForm->SetBounds(0, 0, 1600, 860);
    MainForm->Show();
    Pump();
    fPrevious = SetUserQuestions(&Answers);
  }
  void TearDown() override {
    SetUserQuestions(fPrevious);
    MainWindowFixture::TearDown();
    ProjectSettings.AutoPDC = fAuto;
    ProjectFilePath.clear();
    ResetTracks();
  }
  static void ResetTracks() {
    CreateMixerTracks();
    for (TFXTrack& t : FXTracks) {
      t.Selected = 0, t.GroupStart = 0, t.Dock = 1, t.Armed = 0;
      t.ArmedFileName.clear();
      t.DelayMs = 0;
    }
    SelectedTrack = EngineSelectedTrack = 0;
    UpdateTrackDelays();
  }
  // The queue until empty, for at most two seconds (the main window's clock keeps ticking).
  static void Pump() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    TMsg msg;
    while (Application->ProcessMessage(msg) && std::chrono::steady_clock::now() < until) {
    }
  }
  // Pumps until the panel's smooth scroll has come to its end (at most ten seconds).
  static void SettleScroll(TVectorPanel* panel) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (panel->Scroller(0) && panel->Scroller(0)->SmoothScrollRunning() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Pump();
    }
  }
  static TFXForm* F9() {
    MainForm->SetFocus();
    Pump();
    headless::KeyPress(VK_F1 + 8);
    Pump();
    return FXForm && FXForm->Visible() ? FXForm : nullptr;
  }
  static void ClickAt(TControl* c, TPoint p, int32_t button = 0) {
    const TPoint s = c->ClientToScreen(p);
    headless::MouseMove(s.X, s.Y);
    Pump();
    headless::MouseButton(button, true);
    Pump();
    headless::MouseButton(button, false);
    Pump();
  }
  static TPoint Middle(TControl* c) { return {c->Width() / 2, c->Height() / 2}; }
  // The strip's menu (the right button on its body), with the item of that caption clicked.
  static void StripMenu(TFXForm* f, int32_t track, const std::string& caption) {
    TMixerTrackBtn* strip = f->Controls[size_t(track)].Strip;
    ASSERT_NE(strip, nullptr);
    test::ScriptMenuItemClick(f->EffectsMenu, caption);
    test::TMenuWatchdog watchdog(f->Handle());
    ClickAt(strip, {strip->Width() / 2, strip->Height() - 4}, 1);
    Pump();
  }
  TDelayAnswers Answers;
  TUserQuestions* fPrevious = nullptr;
  bool fAuto = false;
};

TEST_F(MixerDelayGroups, TheDelayLabelsMenuSetsTheCurrentTracksDelay) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SelectTrack(3, kSelectScroll);
  Pump();
  EXPECT_EQ(f->DelayLabel->Caption(), "(none)");
  EXPECT_TRUE(f->DelayLabel->Enabled());
  EXPECT_EQ(f->DelayLabel->Hint(), "|Track latency compensation (manual)");
  Answers.Text = "441";
  test::ScriptMenuItemClick(f->DelayMenu, "Set in samples");
  {
    test::TMenuWatchdog watchdog(f->Handle());
    ClickAt(f->DelayLabel, Middle(f->DelayLabel));
  }
  Pump();
  EXPECT_FLOAT_EQ(FXTracks[3].DelayMs, 10);
  EXPECT_EQ(FXTracks[3].DelaySamples, 441);
  EXPECT_EQ(f->DelayLabel->Caption(), "10\xEE\x96\xA0" "ms / \xEE\x97\xBF" "441\xEE\x96\xA0" "smp");
  EXPECT_TRUE(f->DelayPostBtn->Visible());
  // "Pre" puts the delay at the input, and the delay stays.
  ClickAt(f->DelayPostBtn, Middle(f->DelayPostBtn));
  EXPECT_EQ(FXTracks[3].DelayPost, 0);
  EXPECT_FLOAT_EQ(FXTracks[3].DelayMs, 10);
  EXPECT_EQ(PreDelayTracks, std::vector<int32_t>{3});
  // "Reset" clears it.
  test::ScriptMenuItemClick(f->DelayMenu, "Reset");
  {
    test::TMenuWatchdog watchdog(f->Handle());
    ClickAt(f->DelayLabel, Middle(f->DelayLabel));
  }
  Pump();
  EXPECT_FLOAT_EQ(FXTracks[3].DelayMs, 0);
  EXPECT_TRUE(PreDelayTracks.empty());
  EXPECT_EQ(f->DelayLabel->Caption(), "(none)");
  // Automatic compensation takes the delays over: the label and the pre/post button rest.
  f->AutoPDCMenu->Click();
  Pump();
  EXPECT_TRUE(ProjectSettings.AutoPDC);
  EXPECT_FALSE(f->DelayLabel->Enabled());
  EXPECT_FALSE(f->DelayPostBtn->Visible());
  EXPECT_EQ(f->DelayLabel->Hint(), "|Track latency compensation (automatic)");
}

TEST_F(MixerDelayGroups, TheSetFromListHoldsTheTracksWithLatency) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  FXTracks[7].DelayMs = 20;
  FXTracks[7].Name = "Slow";
  UpdateTrackDelays();
  f->SelectTrack(2, kSelectScroll);
  Pump();
  f->DelayMenuTrack = 2;
  f->DelayMenu->OnPopup(f->DelayMenu);
  ASSERT_TRUE(f->DelaySetFromMenu->Enabled());
  TMenuItem* from = f->DelaySetFromMenu->Find("Slow");
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(from->Hint, "|20ms");
  EXPECT_FALSE(f->DelayResetMenu->Enabled());
  from->Click();
  EXPECT_FLOAT_EQ(FXTracks[2].DelayMs, 20);
}

TEST_F(MixerDelayGroups, TheArmButtonsRightPressAsksForTheFile) {
  test::TTempDir dir;
  ProjectFilePath = dir.Path() + "/Song1.kwp";
  std::ofstream(ProjectFilePath) << "x";
  ProjectSettings.Title.clear();
  FXTracks[5].Name = "Vox";
  EXPECT_EQ(DefaultArmedFileName(5), dir.Path() + "/Song1_Vox.wav");
  std::ofstream(dir.Path() + "/Song1_Vox.wav") << "x";
  EXPECT_EQ(DefaultArmedFileName(5), dir.Path() + "/Song1_Vox_2.wav");
  FXTracks[6].Name = "../x";  // stays in the folder
  EXPECT_EQ(std::filesystem::path(DefaultArmedFileName(6)).parent_path().string(), dir.Path());

  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  TQuickBtn* arm = f->Controls[5].ArmBtn;
  ASSERT_NE(arm, nullptr);
  // Cancel leaves the track unarmed.
  ClickAt(arm, Middle(arm), 1);
  EXPECT_EQ(Answers.SaveCaption, "Record Vox to");
  EXPECT_EQ(FXTracks[5].Armed, 0);
  EXPECT_FALSE(arm->Down());
  Answers.File = dir.Path() + "/take";
  ClickAt(arm, Middle(arm), 1);
  EXPECT_EQ(FXTracks[5].Armed, 1);
  EXPECT_EQ(FXTracks[5].ArmedFileName, dir.Path() + "/take.wav");
  EXPECT_TRUE(arm->Down());
  // The left click disarms; armed again it takes its file's name back.
  ClickAt(arm, Middle(arm));
  EXPECT_EQ(FXTracks[5].Armed, 0);
  ClickAt(arm, Middle(arm));
  EXPECT_EQ(FXTracks[5].Armed, 1);
  EXPECT_EQ(FXTracks[5].ArmedFileName, dir.Path() + "/take.wav");
  // The render item waits for an armed track.
  f->EffectsMenu->OnPopup(f->EffectsMenu);
  EXPECT_TRUE(f->RecRenderMenu->Enabled());
  FXTracks[5].Armed = 0;
  f->EffectsMenu->OnPopup(f->EffectsMenu);
  EXPECT_FALSE(f->RecRenderMenu->Enabled());
}

TEST_F(MixerDelayGroups, RenderToWaveFilesOpensTheExportDialogForTheArmedTracks) {
  test::TTempDir dir;
  for (int32_t t : {0, 5}) {
    FXTracks[t].Armed = 1;
    FXTracks[t].ArmedFileName = dir.File("armed" + std::to_string(t) + ".wav");
  }
  // A pattern of one bar to render (an empty song records nothing, so writes no file).
  for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
  ModelHooks().SelectPattern(1);
  PatternNoteChannel(1, true)->AddNoteFields(0, 0x4000, 96, 60, 0, 0);
  UpdatePatternLength(1);
  SetPlayMode(0, 0);
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  // The export question answered by the dialog window itself.
  TMainWindowQuestions windows;
  SetUserQuestions(&windows);
  UseExportDialogWindow(true);
  bool seen = false, armedMode = false, hidden = false, shown = false, indent = false;
  std::string section;
  int32_t waits = 0, rendered = -1;
  // The dialog opens once the menu has closed: the step waits for it.
  std::function<void()> answer = [&] {
    TWAVRenderForm* d = WAVRenderForm;
    if (!d || !d->Visible()) {
      if (++waits < 200) headless::Script(answer);
      return;
    }
    seen = true;
    armedMode = d->CollectChoices().ArmedTracks && d->CollectChoices().FileName.empty();
    hidden = true;
    TControl* mp3Label = static_cast<TControl*>(d->FindComponent("MP3Label"));
    for (TControl* c : std::initializer_list<TControl*>{d->WAVBox, d->MP3Box, d->OGGBox, d->MIDBox, d->BitrateLabel,
                                                        d->BitrateSlider, mp3Label, d->AcidBox, d->SliceMarkersBox,
                                                        d->BatchBox})
      if (!c || c->Visible()) hidden = false;
    shown = d->TypeBox->Visible() && d->FormatBox->Visible() && d->QualityBox->Visible() && d->WFBox->Visible();
    indent = d->FormatBox->TextLeft() == d->QualityBox->TextLeft();
    section = d->SettingsSection();
    d->OkBtn->Click();
    rendered = d->RenderResult;
  };
  TMixerTrackBtn* strip = f->Controls[5].Strip;
  test::RunWhileMenuOpen(
      f->Handle(), [&] { ClickAt(strip, {strip->Width() / 2, strip->Height() - 4}, 1); },
      {test::ClickItemStep(f->EffectsMenu, f->EffectsMenu->Items(), "&Disk recording"),
       test::ClickItemStep(f->EffectsMenu, f->RecordingMenu, "&Render to wave file(s)..."), answer});
  Pump();
  UseExportDialogWindow(false);
  SetUserQuestions(&Answers);
  headless::ClearScript();
  ASSERT_TRUE(seen) << "the export dialog did not open";
  EXPECT_TRUE(armedMode);
  EXPECT_TRUE(hidden) << "the formats, the bitrate and the file extras do not apply";
  EXPECT_TRUE(shown);
  EXPECT_TRUE(indent);
  EXPECT_EQ(rendered, 1) << "the render was written";
  EXPECT_EQ(section, "General\\WAVRenderForm (mixer)");
  // The armed master wrote its own file; armed insert 5, which nothing plays into, records
  // nothing and so leaves no file.
  const std::string master = dir.File("armed0.wav");
  ASSERT_TRUE(std::filesystem::exists(master));
  EXPECT_EQ(test::ToolOutput({"soxi", "-c", master}, nullptr, false), "2\n");
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
}

TEST_F(MixerDelayGroups, GroupsFromSeparatorsAndTheSelection) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  for (int32_t t = 4; t <= 7; ++t) FXTracks[t].Dock = 0;
  f->RebuildTracks();
  Pump();
  // Without separators there is no group.
  EXPECT_EQ(FindTrackGroup(6, false), -1);
  f->SelectTrack(6, kSelectScroll);
  f->EffectsMenu->OnPopup(f->EffectsMenu);
  EXPECT_FALSE(f->AutoColorGroupMenu->Enabled());
  // "Separator" from insert 4's strip marks it.
  StripMenu(f, 4, "Separator");
  EXPECT_EQ(FXTracks[4].GroupStart, 1);
  EXPECT_EQ(SelectedTrack, 4);
  // "Group" on 6 selects 4..7.
  {
    TMixerTrackBtn* six = f->Controls[6].Strip;
    test::RunWhileMenuOpen(
        f->Handle(), [&] { ClickAt(six, {six->Width() / 2, six->Height() - 4}, 1); },
        {test::ClickItemStep(f->EffectsMenu, f->EffectsMenu->Items(), "&Select"),
         test::ClickItemStep(f->EffectsMenu, f->SelectMenu, "Group")});
    Pump();
  }
  for (int32_t t = 3; t <= 8; ++t) EXPECT_EQ(IsTrackSelected(t), t >= 4 && t <= 7) << t;
  EXPECT_EQ(FindTrackGroup(6, false), 4);
  // "Dock to" sends the selected tracks to a side.
  DockSelectedTracks(2);
  EXPECT_EQ(FXTracks[5].Dock, 2);

  // "Create group..." marks every contiguous run of the selection.
  ClearMixerTrackSelection();
  for (TFXTrack& t : FXTracks) t.GroupStart = 0, t.Dock = 1;
  SelectedTrack = 10;
  for (int32_t t : {10, 11, 20}) SetMixerTrackSelected(t, true);
  MarkSelectedTrackGroups();
  for (int32_t t = 9; t <= 22; ++t)
    EXPECT_EQ(FXTracks[t].GroupStart, t == 10 || t == 12 || t == 20 || t == 21 ? 1 : 0) << t;
}

// The window menu's group, dock, rename and delay-compensation items chosen with the mouse,
// each on the selection the model holds when the menu opens.
TEST_F(MixerDelayGroups, TheWindowMenusGroupDockRenameAndCompensationItems) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  test::TScriptedMsgBox boxes;
  boxes.Default = IDOK;
  for (TFXTrack& t : FXTracks) t.Name.clear(), t.Color = kDefaultTrackColour;
  auto choose = [&](std::vector<std::function<void()>> steps) {
    test::RunWhileMenuOpen(f->Handle(), [&] { f->EffectsMenu->Popup(700, 20); }, steps);
    Pump();
  };
  TMenuItem* items = f->EffectsMenu->Items();
  // "Create group..." marks each run of the selection and names the current track.
  SelectedTrack = 10;
  for (int32_t t : {10, 11, 20}) SetMixerTrackSelected(t, true);
  Answers.NewName = "Bus";
  choose({test::ClickItemStep(f->EffectsMenu, items, "Create group...")});
  for (int32_t t = 9; t <= 22; ++t)
    EXPECT_EQ(FXTracks[t].GroupStart, t == 10 || t == 12 || t == 20 || t == 21 ? 1 : 0) << t;
  EXPECT_EQ(FXTracks[10].Name, "Bus");
  // "Auto color group" gives the current track's group its colour, and only that group.
  ClearMixerTrackSelection();
  SelectedTrack = 11;
  FXTracks[11].Color = 0x30A050;
  choose({test::ClickItemStep(f->EffectsMenu, items, "Auto color group")});
  EXPECT_EQ(FXTracks[10].Color, 0x30A050);
  EXPECT_EQ(FXTracks[12].Color, kDefaultTrackColour);
  // "Dock to" "Right" sends the selected tracks there.
  ClearMixerTrackSelection();
  for (int32_t t : {10, 11}) SetMixerTrackSelected(t, true);
  choose({test::ClickItemStep(f->EffectsMenu, items, "Dock to"), test::ClickItemStep(f->EffectsMenu, f->DockMenu, "Right")});
  for (int32_t t = 9; t <= 12; ++t) EXPECT_EQ(FXTracks[t].Dock, t == 10 || t == 11 ? 2 : 1) << t;
  // "&Rename / color..." names the current track.
  ClearMixerTrackSelection();
  SelectedTrack = 12;
  Answers.NewName = "Lead";
  choose({test::ClickItemStep(f->EffectsMenu, items, "&Rename / color...")});
  EXPECT_EQ(FXTracks[12].Name, "Lead");
  // "&Set for all tracks" with no latency anywhere clears the delays and says so.
  FXTracks[3].DelayMs = 40;
  UpdateTrackDelays();
  choose({test::ClickItemStep(f->EffectsMenu, items, "Plugin &delay compensation"),
          test::ClickItemStep(f->EffectsMenu, f->PDCMenu, "&Set for all tracks")});
  EXPECT_FLOAT_EQ(FXTracks[3].DelayMs, 0);
  ASSERT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(boxes.Shown[1].rfind("Warning|Could not find any latency", 0), 0u) << boxes.Shown[1];
  for (TFXTrack& t : FXTracks) t.Name.clear(), t.Color = kDefaultTrackColour;
}

TEST_F(MixerDelayGroups, TracksMoveByTheMenuTheCommandAndShiftWheelEffectsByTheWheel) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  for (TFXTrack& t : FXTracks) t.Name.clear();
  FXTracks[1].Name = "One";
  FXTracks[5].Name = "Five";
  f->RebuildTracks();
  Pump();
  // "Move left" of track 1 alone exchanges it with 103, which becomes current.
  StripMenu(f, 1, "Move left");
  EXPECT_EQ(FXTracks[103].Name, "One");
  EXPECT_TRUE(FXTracks[1].Name.empty());
  EXPECT_EQ(SelectedTrack, 103);
  // The window command 8 moves it right again, wrapping to 1.
  EXPECT_EQ(f->Perform(kMixerCommandMessage, 8, 1), 1);
  EXPECT_EQ(FXTracks[1].Name, "One");
  EXPECT_EQ(SelectedTrack, 1);

  // Shift and the wheel down over insert 5's strip move it right; the pointer follows it.
  f->SelectTrack(1, kSelectScroll);
  Pump();
  // The moves above scrolled the strips smoothly to 103 and back: the pointer goes over insert
  // 5 where it shows once the scroll has ended, as a user's would (a fast build pumps the queue
  // empty while the scroll still runs, and the wheel then reached another strip).
  SettleScroll(f->TracksPanelM);
  TMixerTrackBtn* strip = f->Controls[5].Strip;
  ASSERT_NE(strip, nullptr);
  const TPoint over = strip->ClientToScreen({strip->Width() / 2, 3});
  headless::MouseMove(over.X, over.Y);
  Pump();
  headless::ResetCursorWarps();
  headless::Key(VK_SHIFT, true);
  headless::Wheel(-120);
  Pump();
  headless::Key(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(FXTracks[6].Name, "Five");
  EXPECT_EQ(SelectedTrack, 6);
  ASSERT_NE(f->Controls[6].Strip, nullptr);
  const TPoint moved = f->Controls[6].Strip->ClientToScreen({f->Controls[6].Strip->Width() / 2, 0});
  ASSERT_FALSE(headless::Cursor().Warps.empty());
  EXPECT_EQ(headless::Cursor().Warps.back().X, moved.X);
  // Without Shift the strips' panel keeps the wheel: nothing moves.
  headless::MouseMove(over.X, over.Y);
  headless::Wheel(-120);
  Pump();
  EXPECT_EQ(FXTracks[6].Name, "Five");

  // The wheel up over the inspector's slot 0 moves its effect to slot 9.
  TPluginRack& effect = *MixerSlot(6, 0);
  effect.Plugin = std::make_unique<test::TSilentEffect>();
  effect.PluginKind = pkNative;
  effect.SetActive(true);
  f->UpdateAllSlotControls();
  Pump();
  TPlugNameBtn* row = f->SlotRows[0].NameBtn;
  const TPoint slot0 = row->ClientToScreen({row->Width() / 2, row->Height() / 2});
  headless::MouseMove(slot0.X, slot0.Y);
  Pump();
  headless::Wheel(120);
  Pump();
  EXPECT_EQ(MixerSlot(6, 9), &effect);
  EXPECT_EQ(effect.Slot, 9);
  EXPECT_EQ(f->SlotRows[9].NameBtn->Holder, &effect);
  EXPECT_EQ(headless::Cursor().Warps.back().Y, f->SlotRows[9].NameBtn->ClientToScreen({0, 0}).Y + row->Height() / 2);
  effect.UnloadPlugin();
}

TEST_F(MixerDelayGroups, AMiddleClickOnTheCaptionRenamesTheCurrentTrackThere) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SelectTrack(3, kSelectScroll);
  Pump();
  Answers.NewName = "Drums";
  ASSERT_NE(f->NewCaption, nullptr);
  const TPoint at{f->NewCaption->Width() / 3, 2};
  ClickAt(f->NewCaption, at, 2);
  EXPECT_EQ(FXTracks[3].Name, "Drums");
  const TPoint expected = f->NewCaption->ClientToScreen({at.X, f->NewCaption->Height() / 2});
  EXPECT_EQ(Answers.NameAt.X, expected.X);
  EXPECT_EQ(Answers.NameAt.Y, expected.Y);
  FXTracks[3].Name.clear();
}

TEST_F(MixerDelayGroups, TrackStatesSaveOpenAndDropOntoStripsAndSlots) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  test::TTempDir dir;
  for (TFXTrack& t : FXTracks) t.Name.clear();
  FXTracks[3].Name = "Vox";
  FXTracks[3].Color = 0x2040A0;
  FXTracks[3].DelayMs = 12;
  FXTracks[5].Sends[0].On = 1;
  FXTracks[3].Sends[0].On = 0;
  f->SelectTrack(3, kSelectScroll);
  Pump();
  // "&Save mixer track state as..." writes the current track through the dialog's name.
  Answers.File = dir.File("vox.TST");
  StripMenu(f, 3, "&Save mixer track state as...");
  ASSERT_TRUE(std::filesystem::exists(Answers.File));
  EXPECT_EQ(LastMixerStateFile, Answers.File);

  // Dropped on insert 5's strip body the state goes into track 5, which becomes current.
  f->RebuildTracks();
  Pump();
  TMixerTrackBtn* five = f->Controls[5].Strip;
  ASSERT_NE(five, nullptr);
  const TPoint header = five->ClientToScreen({five->Width() / 2, 3});
  // The autosave kept for risky operations runs before the state replaces the track's setup.
  MainForm->SetAutoSaveLevel(4);
  const size_t backups = BackupFiles.size();
  headless::DropFiles(header.X, header.Y, {Answers.File});
  Pump();
  EXPECT_EQ(BackupFiles.size(), backups + 1) << "autosaved first";
  EXPECT_EQ(SelectedTrack, 5);
  EXPECT_EQ(FXTracks[5].Name, "Vox");
  EXPECT_EQ(FXTracks[5].Color, 0x2040A0);
  EXPECT_FLOAT_EQ(FXTracks[5].DelayMs, 12);
  EXPECT_EQ(FXTracks[5].Sends[0].On, 1) << "routing is not part of a state";

  // On a strip's effect slot the file goes to that slot's holder; a track state there still
  // loads into the slot's track.
  TMixerTrackBtn* six = f->Controls[6].Strip;
  ASSERT_NE(six, nullptr);
  ASSERT_FALSE(RectIsEmpty(six->SlotListRect));
  const TPoint slot = six->ClientToScreen({six->SlotListRect.Left + 2, six->SlotListRect.Top + 2});
  ASSERT_EQ(six->SlotAtPoint(six->ScreenToClient(slot)), MixerSlot(6, 0));
  EXPECT_TRUE(f->FilesDropped({Answers.File}, slot));
  EXPECT_EQ(FXTracks[6].Name, "Vox");

  // Other files are left to other handlers.
  const size_t backupsNow = BackupFiles.size();
  EXPECT_FALSE(f->FilesDropped({dir.File("take.wav")}, header));
  EXPECT_EQ(BackupFiles.size(), backupsNow) << "no autosave for a file the mixer leaves";
  MainForm->SetAutoSaveLevel(0);
  EXPECT_FALSE(f->FilesDropped({}, header));

  // A channel state opened as a track state becomes a channel routed to the current track.
  TPublicChannel* source = AddChannel(-1, 0);
  ASSERT_NE(source, nullptr);
  const std::string channelFile = dir.File("channel.tst");
  ASSERT_EQ(KwPSaveToFile(channelFile, kwpChannelState, source, false), kKwPDone);
  const int32_t before = ChanList().Count();
  Answers.File = channelFile;
  StripMenu(f, 8, "&Open mixer track state...");
  ASSERT_EQ(ChanList().Count(), before + 1);
  EXPECT_EQ(ChanList().GetChannel(before)->MixerTrack, 8);
  Answers.File.clear();
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  LastMixerStateFile.clear();

  // "Browse states" has the browser show the mixer presets folder.
  struct TBrowseHooks : TPluginHostHooks {
    std::string Shown;
    void BrowseToFile(const std::string& fileName) override { Shown = fileName; }
  } hooks;
  TPluginHostHooks* previous = SetPluginHostHooks(&hooks);
  StripMenu(f, 8, "Browse states");
  SetPluginHostHooks(previous);
  EXPECT_EQ(hooks.Shown, UserDataFolder() + "Data/Patches/Mixer presets/");
}

// "&Save mixer track state as..." dragged out of the track menu: dropped outside the program
// nothing is written; dropped on insert 6's strip the file is written under the offered name
// and the drop loads it into track 6.
TEST_F(MixerDelayGroups, TheSaveItemDraggedOutWritesTheStateOnlyWhereItDrops) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  test::TTempDir dir;
  const TProgramFolders folders = ProgramFolders;
  ProgramFolders.Program = dir.Path() + "/";
  const std::string folder = dir.Path() + "/Data/Patches/Sliced beats/";
  std::filesystem::create_directories(folder);
  for (TFXTrack& t : FXTracks) t.Name.clear();
  FXTracks[3].Name = "Vox/Lead";
  FXTracks[3].Color = 0x2040A0;
  f->SelectTrack(3, kSelectScroll);
  f->RebuildTracks();
  Pump();
  const std::string file = folder + MakeValidFileName("Vox/Lead") + ".tst";
  EXPECT_EQ(TFXForm::StateDragFileName(3), file);
  EXPECT_EQ(TFXForm::StateDragFileName(4), folder + "Insert 4.tst") << "the default name of an unnamed track";
  TMixerTrackBtn* six = f->Controls[6].Strip;
  ASSERT_NE(six, nullptr);
  struct TCase {
    const char* Name;
    TPoint Drop;
    bool Written;
  } cases[] = {{"dropped outside the program", {5, 895}, false},
               {"dropped on insert 6's strip", six->ClientToScreen({six->Width() / 2, 3}), true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    f->SelectTrack(3, kSelectScroll);
    Pump();
    TMenuItem* item = f->EffectsMenu->Items()->Find("&Save mixer track state as...");
    ASSERT_NE(item, nullptr);
    TPoint start;
    headless::ClearScript();
    headless::Script([&] {
      TQuickPopupMenuWindow* w = f->EffectsMenu->WindowOf(item);
      ASSERT_TRUE(w);
      const TRect r = w->ItemScreenRect(item);
      start = {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
      headless::MouseMove(start.X, start.Y);
    });
    headless::Script([] { headless::MouseButton(0, true); });
    headless::Script([&] { headless::MouseMove(start.X + 12, start.Y); });
    headless::Script([&] { headless::MouseMove(c.Drop.X, c.Drop.Y); });
    headless::Script([] { headless::MouseButton(0, false); });
    headless::Script([] { CloseOpenQuickPopup(); });
    {
      test::TMenuWatchdog dog(f->Handle());
      f->EffectsMenu->Popup(700, 20);
      Pump();
    }
    headless::ClearScript();
    Pump();
    EXPECT_EQ(std::filesystem::exists(file), c.Written);
    EXPECT_EQ(FXTracks[6].Name, c.Written ? "Vox/Lead" : "");
    EXPECT_EQ(FXTracks[6].Color, c.Written ? 0x2040A0 : FXTracks[7].Color);
    EXPECT_EQ(HintBarText(), "Dragging " + std::filesystem::path(file).filename().string());
  }
  EXPECT_EQ(TFXForm::StateDragFileName(3), folder + MakeValidFileName("Vox/Lead") + "_2.tst") << "made unique";
  ProgramFolders = folders;
}

// A plugin named as the audio editor that counts the files it is handed.
class TEditorPlugin : public test::TSilentEffect {
 public:
  intptr_t Dispatch(int32_t message, intptr_t index, intptr_t value) override {
    if (message == 18 && index == 0) Files.push_back(reinterpret_cast<const char*>(value));
    return 0;
  }
  std::vector<std::string> Files;
};

// "Open audio editor" opens the program's audio editor window in the work panel; "Open audio
// logger" without the plugin loads nothing, and with it loaded on another track finds it
// there and hands it no file.
TEST_F(MixerDelayGroups, TheTrackMenuOpensTheAudioEditorAndLogger) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  TPluginHostHooks* previous = SetPluginHostHooks(&PluginWindowHooks());
  f->SelectTrack(3, kSelectScroll);
  Pump();
  ASSERT_EQ(AudioEditor, nullptr);
  StripMenu(f, 3, "Open audio editor");
  ASSERT_NE(AudioEditor, nullptr);
  EXPECT_EQ(AudioEditor->Parent(), MainForm->WorkPanel);
  EXPECT_TRUE(AudioEditor->Visible());
  AudioEditor->Editor->AudioModified = false;

  StripMenu(f, 3, "Open audio logger");
  for (int32_t slot = 0; slot < kMixerSlots; ++slot) EXPECT_EQ(MixerSlot(3, slot)->Plugin, nullptr) << slot;
  TPluginRack& rack = *MixerSlot(5, 2);
  auto plugin = std::make_unique<TEditorPlugin>();
  TEditorPlugin* editor = plugin.get();
  rack.Plugin = std::move(plugin);
  rack.PluginName = "Sondrel";
  StripMenu(f, 3, "Open audio logger");
  EXPECT_TRUE(editor->Files.empty()) << "no file to open";
  for (int32_t slot = 0; slot < kMixerSlots; ++slot) EXPECT_EQ(MixerSlot(3, slot)->Plugin, nullptr) << slot;
  rack.SetEditorVisible(0);
  rack.Plugin.reset();
  rack.PluginName.clear();
  SetPluginHostHooks(previous);
}

// Page Down and Page Up in the mixer, and the controllers' next-effect commands through the
// transport hook, show the next loaded effect's editor of the current track, forward from the
// first slot or backward from the last. A slot's name button opens the name dialog at the
// pointer with the middle button or with Shift; a plain left click shows the editor instead.
TEST_F(MixerDelayGroups, TheNextEffectKeysAndCommandsAndTheSlotNamesRenameClicks) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  struct TShownHooks : TPluginHostHooks {
    std::vector<std::pair<const TDSPPlugin*, bool>> Shown;
    void ShowEditorWindow(TDSPPlugin* holder, bool show) override { Shown.emplace_back(holder, show); }
  } hooks;
  TPluginHostHooks* previous = SetPluginHostHooks(&hooks);
  f->SelectTrack(4, kSelectScroll);
  Pump();
  TPluginRack* racks[] = {MixerSlot(4, 2), MixerSlot(4, 6)};
  for (TPluginRack* r : racks) {
    r->Plugin = std::make_unique<test::TSilentEffect>();
    r->PluginKind = pkNative;
    r->SetActive(true);
  }
  f->UpdateAllSlotControls();
  Pump();
  struct TCase {
    const char* Path;
    std::function<void()> Act;
    int32_t Slot;
  };
  const TCase cases[] = {
      {"Page Down", [] { headless::KeyPress(VK_NEXT); }, 2},
      {"Page Up", [] { headless::KeyPress(VK_PRIOR); }, 6},
      {"command 120 pressed", [] { ProcessGlobalTransport(120, 2, TransportCallFlags(), gtGlobal); }, 2},
      {"command 121 forward", [] { ProcessGlobalTransport(121, 1, TransportCallFlags(), gtGlobal); }, 2},
      {"command 121 backward", [] { ProcessGlobalTransport(121, -1, TransportCallFlags(), gtGlobal); }, 6},
  };
  for (const TCase& c : cases) {
    for (TPluginRack* r : racks) r->EditorFlags &= ~1;
    hooks.Shown.clear();
    f->SetFocus();
    Pump();
    c.Act();
    Pump();
    ASSERT_EQ(hooks.Shown.size(), 1u) << c.Path;
    EXPECT_EQ(hooks.Shown[0].first, MixerSlot(4, c.Slot)) << c.Path;
    EXPECT_TRUE(hooks.Shown[0].second) << c.Path;
    EXPECT_TRUE(MixerSlot(4, c.Slot)->EditorVisible()) << c.Path;
  }
  // A released command 120 shows nothing.
  hooks.Shown.clear();
  ProcessGlobalTransport(120, 0, TransportCallFlags(), gtGlobal);
  Pump();
  EXPECT_TRUE(hooks.Shown.empty());
  for (TPluginRack* r : racks) r->EditorFlags &= ~1;

  TPlugNameBtn* name = f->SlotRows[2].NameBtn;
  ASSERT_EQ(name->Holder, racks[0]);
  const TPoint at = Middle(name), screen = name->ClientToScreen(at);
  Answers.NewName = "Plate";
  ClickAt(name, at, 2);
  EXPECT_EQ(racks[0]->UserName, "Plate");
  EXPECT_EQ(Answers.NameAt.X, screen.X);
  EXPECT_EQ(Answers.NameAt.Y, screen.Y);
  Answers.NewName = "Hall";
  Answers.NameAt = {-1, -1};
  headless::Key(VK_SHIFT, true);
  ClickAt(name, at, 0);
  headless::Key(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(racks[0]->UserName, "Hall");
  EXPECT_EQ(Answers.NameAt.X, screen.X);
  EXPECT_FALSE(racks[0]->EditorVisible()) << "Shift renames, it does not show the editor";
  // The dialog cancelled keeps the name; a plain left click shows the editor, no dialog.
  Answers.NewName.clear();
  ClickAt(name, at, 2);
  EXPECT_EQ(racks[0]->UserName, "Hall");
  Answers.NameAt = {-1, -1};
  hooks.Shown.clear();
  ClickAt(name, at, 0);
  EXPECT_EQ(Answers.NameAt.X, -1);
  EXPECT_TRUE(racks[0]->EditorVisible());
  for (TPluginRack* r : racks) {
    r->EditorFlags &= ~1;
    r->UserName.clear();
    r->UnloadPlugin();
  }
  SetPluginHostHooks(previous);
}

// Repeated, the next-effect keys and commands walk on through the loaded slots: each counts from
// the slot whose plugin window the user works in (the one it showed last), Page Down in the
// mixer itself from before the first slot. A plugin window of another track counts from -1.
TEST_F(MixerDelayGroups, RepeatedNextEffectCommandsWalkOnFromTheEditorInFront) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  TPluginHostHooks* previous = SetPluginHostHooks(&PluginWindowHooks());
  f->SelectTrack(4, kSelectScroll);
  Pump();
  for (auto [track, slot] : {std::pair{4, 2}, {4, 6}, {4, 8}, {5, 6}}) {
    TPluginRack& r = *MixerSlot(track, slot);
    r.Plugin = std::make_unique<test::TSilentEffect>();
    r.PluginKind = pkNative;
    r.PluginName = "Sondrel";
    r.SetActive(true);
  }
  f->UpdateAllSlotControls();
  f->SetFocus();
  Pump();
  const auto command = [](int32_t number, int32_t value) {
    return [=] { ProcessGlobalTransport(number, value, TransportCallFlags(), gtGlobal); };
  };
  struct TStep {
    const char* Path;
    std::function<void()> Act;
    int32_t Slot;  // of track 4, shown and in front
  };
  const TStep steps[] = {
      {"Page Down in the mixer", [] { headless::KeyPress(VK_NEXT); }, 2},
      {"command 120 pressed", command(120, 2), 6},
      {"command 120 again", command(120, 2), 8},
      {"command 120 wraps", command(120, 2), 2},
      {"command 121 backward", command(121, -1), 8},
      {"command 121 forward", command(121, 1), 2},
      {"Page Down in the plugin window", [] { headless::KeyPress(VK_NEXT); }, 6},
  };
  for (const TStep& s : steps) {
    s.Act();
    Pump();
    TPluginRack* shown = MixerSlot(4, s.Slot);
    EXPECT_TRUE(shown->EditorVisible()) << s.Path;
    EXPECT_EQ(GetFocusedPluginHolder(), shown) << s.Path;
  }
  // In front, track 5's window: the command counts from -1 on the current track 4.
  // Showing that window selects track 5; the user then clicks track 4's strip.
  MixerSlot(5, 6)->SetEditorVisible(1);
  Pump();
  f->SelectTrack(4, kSelectScroll);
  Pump();
  ASSERT_EQ(GetFocusedPluginHolder(), MixerSlot(5, 6));
  ASSERT_EQ(SelectedTrack, 4);
  MixerSlot(4, 2)->SetEditorVisible(0);
  command(120, 2)();
  Pump();
  EXPECT_TRUE(MixerSlot(4, 2)->EditorVisible());
  EXPECT_EQ(GetFocusedPluginHolder(), MixerSlot(4, 2));
  for (auto [track, slot] : {std::pair{4, 2}, {4, 6}, {4, 8}, {5, 6}}) {
    TPluginRack& r = *MixerSlot(track, slot);
    r.SetEditorVisible(0);
    r.UnloadPlugin();
  }
  Pump();
  SetPluginHostHooks(previous);
}

}  // namespace
}  // namespace kw
