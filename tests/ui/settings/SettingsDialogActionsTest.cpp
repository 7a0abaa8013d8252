// The Settings dialog's buttons and choices that reach further than a stored value: the MIDI
// page's time code, velocity curves and layout, the project-info button of the second
// shortcut panel, the File page's folder and program dialogs and the plugin folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/DSPPlugin.h"
#include "engine/ExPlugin.h"
#include "engine/PublicChannel.h"
#include "engine/FileLocator.h"
#include "engine/MIDIThread.h"
#include "engine/PluginHostHooks.h"
#include "engine/PluginScanner.h"
#include "engine/SongTransport.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/FolderDialog.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickBorderedControl.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickStringGrid.h"
#include "gui/controls/QuickTree.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorSheet.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Screen.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "audio/MMap.h"
#include "engine/FXTrack.h"
#include "engine/PluginRack.h"
#include "engine/PreviewChannel.h"
#include "engine/Channel.h"
#include "engine/ChanWAVSample.h"
#include "song/NoteRecChannel.h"
#include "song/SongContainers.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/ExternalTools.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/Skin.h"
#include "ui/rack/PluginForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/sampleeditor/EnvMapForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/settings/SettingsAboutPage.h"
#include "ui/settings/SettingsForm.h"

namespace kw {
namespace {

class SettingsActions : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    // The headless display, whose script steps answer the dialogs the buttons open.
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    CreateSettingsStore();
    MainForm->SetVisible(true);
    Application->ProcessMessages();
    ASSERT_NE(MIDIForm, nullptr);
  }
  void TearDown() override {
    headless::ClearScript();
    SyncType = stMIDIClock;
    DefaultHolderFlags = 0;
    SetExtraVSTFolder(std::string());
    for (TToolItem& t : ExternalTools) t = TToolItem();
    SaveExternalTools();
    ExtraSearchFolders.clear();
    MainWindowFixture::TearDown();
  }
  static void OpenFromMenu(const std::string& name) {
    TMenuItem* found = nullptr;
    for (int32_t i = 0; i < MainForm->OptionsMenu->Count(); ++i)
      if (MainForm->OptionsMenu->Items(i)->Name() == name) found = MainForm->OptionsMenu->Items(i);
    ASSERT_NE(found, nullptr) << name;
    found->Click();
    Application->ProcessMessages();
    ASSERT_TRUE(MIDIForm->Visible());
  }
  static void ClickAt(TControl* control, int32_t x, int32_t y) {
    const TPoint p = control->ClientToScreen({x, y});
    headless::Click(p.X, p.Y);
    Application->ProcessMessages();
  }
  static void ClickOn(TControl* control) { ClickAt(control, control->Width() / 2, control->Height() / 2); }
  // A click on the first column of a grid's row.
  static void ClickBrowseCell(TQuickStringGrid* grid, int32_t row) {
    const TRect r = grid->CellRect(0, row);
    ClickAt(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // The folder dialog's answer: its caption and text kept, the folder selected, OK pressed.
  static void AnswerFolderDialog(const std::string& folder, std::string& caption, std::string& text) {
    headless::Script([&caption, &text, folder] {
      auto* b = dynamic_cast<TFolderBrowserForm*>(Screen->ActiveCustomForm());
      ASSERT_NE(b, nullptr);
      caption = b->Caption();
      text = b->TextLabel->Caption();
      TVirtualNode* node = b->FindFolder(folder);
      ASSERT_NE(node, nullptr) << folder;
      b->Tree->SetFocusedNode(node);
    });
    headless::Script([] { headless::KeyPress(VK_RETURN); });
  }
  static int32_t Scaled(int32_t v) {
    return int32_t(std::lround(double(v) * ControlDispMetrics(MIDIForm).Scale));
  }
};

TEST_F(SettingsActions, TheSyncTypeStopsTheSongAndIsKept) {
  OpenFromMenu("MIDISettingsMenu");
  TQuickCombo* select = MIDIForm->SyncTypeSelect;
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->Caption(), "MIDI clock");
  // Rows of the list (the separator after "MIDI clock" is no choice) and the kind they give.
  const struct {
    int32_t Row;
    int32_t Kind;
    const char* Caption;
  } rows[] = {{2, stMTC24, "MTC 24 fps"},
              {3, stMTC25, "MTC 25 fps"},
              {6, stMTC2997Drop, "MTC 29.97 fps (drop)"},
              {7, stMTC2997, "MTC 29.97 fps (non-drop)"},
              {0, stMIDIClock, "MIDI clock"}};
  for (const auto& r : rows) {
    SetTransportState(1, 0);
    ASSERT_NE(PlayState, 0);
    select->SetValue(select->ItemIndexToValue(r.Row), true);
    EXPECT_EQ(PlayState, 0) << r.Caption << ": stopped first";
    EXPECT_EQ(SyncType, r.Kind) << r.Caption;
    EXPECT_EQ(select->Caption(), r.Caption);
    EXPECT_EQ(SettingsStore->ReadInteger(kSettingsSection, "SyncType", -1), r.Kind) << r.Caption;
  }
  // The stored kind and offset are what the dialog reads.
  SettingsStore->WriteInteger(kSettingsSection, "SyncType", stMTC30);
  SettingsStore->WriteInteger(kSettingsSection, "MTC offset", 3);
  MIDIForm->LoadPersisting();
  EXPECT_EQ(SyncType, stMTC30);
  EXPECT_EQ(MTCOffset, 3);
  EXPECT_EQ(select->Caption(), "MTC 30 fps (non-drop)");
  MTCOffset = 0;
}

TEST_F(SettingsActions, TheVelocityCurveButtonsOpenTheMappingDialogOnTheirCurves) {
  OpenFromMenu("MIDISettingsMenu");
  const struct {
    TQuickBtn* Btn;
    int32_t Curve;
    const char* Caption;
  } rows[] = {{MIDIForm->NoteOnVelCurveBtn, 0, "Note on velocity mapping"},
              {MIDIForm->ReleaseVelCurveBtn, 1, "Release velocity mapping"}};
  for (const auto& r : rows) {
    ASSERT_NE(r.Btn, nullptr) << r.Caption;
    ASSERT_NE(VelocityCurves[r.Curve], nullptr);
    std::string caption;
    TCustomMEnvelope* edited = nullptr;
    headless::Script([&] {
      ASSERT_NE(MappingDialog, nullptr);
      caption = MappingDialog->Caption();
      edited = MappingDialog->MEnvEditor->Envelope();
      MappingDialog->ModalResult = mrCancel;
    });
    ClickOn(r.Btn);
    headless::ClearScript();
    EXPECT_EQ(caption, r.Caption);
    EXPECT_EQ(edited, VelocityCurves[r.Curve]) << r.Caption;
    EXPECT_EQ(MappingDialog, nullptr);
  }
}

TEST_F(SettingsActions, TheMIDIPageSharesItsHeightBetweenTheOutputAndInputRows) {
  OpenFromMenu("MIDISettingsMenu");
  TMIDIForm& f = *MIDIForm;
  const int32_t page = f.Pages[spMIDI]->ClientHeight();
  // Taller by 100 and 101 pixels: the output rows get half, the input rows the rest.
  const struct {
    int32_t Extra;
    int32_t OutExtra, InExtra;
  } rows[] = {{0, 0, 0}, {100, 50, 50}, {101, 50, 51}, {0, 0, 0}};
  const int32_t base = f.ClientHeight();
  const int32_t spare = page - 2 * Scaled(6) - 2 * Scaled(4) - Scaled(25) - Scaled(kMIDIOutPanelHeight) -
                        Scaled(kMIDIInPanelHeight);
  ASSERT_GE(spare, 0) << "the panels fit the page as made";
  for (const auto& r : rows) {
    f.SetClientHeight(base + r.Extra);
    Application->ProcessMessages();
    const int32_t extra = f.Pages[spMIDI]->ClientHeight() - page;
    ASSERT_EQ(extra, r.Extra);
    const int32_t outExtra = (spare + extra) / 2, inExtra = spare + extra - outExtra;
    EXPECT_EQ(f.MIDIOutPanel->Height(), Scaled(kMIDIOutPanelHeight) + outExtra) << r.Extra;
    EXPECT_EQ(f.MIDIInPanel->Height(), Scaled(kMIDIInPanelHeight) + inExtra) << r.Extra;
    EXPECT_EQ(f.MIDIInPanel->Top(), f.MIDIOutPanel->Top() + f.MIDIOutPanel->Height() + Scaled(4));
    // The grids fill their panels above two rows of controls; the refresh button and the
    // remote switch follow the input rows' bottom edge.
    EXPECT_EQ(f.MIDIOutList->Height(), f.MIDIOutPanel->ClientHeight() - 2 * Scaled(25));
    EXPECT_EQ(f.MIDIInList->Height(), f.MIDIInPanel->ClientHeight() - 2 * Scaled(25));
    EXPECT_EQ(f.InPortSel->Top(), f.MIDIInList->Height() + Scaled(25) + Scaled(3));
    EXPECT_EQ(f.SyncTypeSelect->Top(), f.MIDIOutList->Height() + Scaled(25) + Scaled(3));
    const int32_t below = f.MIDIInPanel->Top() + f.MIDIInPanel->Height() + Scaled(4);
    EXPECT_EQ(f.RescanMIDIBtn->Top(), below) << r.Extra;
    ASSERT_NE(f.Box("QmRemoteBox"), nullptr);
    EXPECT_EQ(f.Box("QmRemoteBox")->Top(), below) << r.Extra;
  }
}

TEST_F(SettingsActions, TheProjectInfoButtonOpensTheInfoPageAndShowsItOpen) {
  TQuickBtn* btn = ProjectInfoButton();
  ASSERT_NE(btn, nullptr);
  EXPECT_EQ(btn->Tag, kProjectInfoBtnTag);
  EXPECT_EQ(btn->Parent(), MainForm->ShortcutToolBar2);
  bool listed = false;
  for (TControl* c : MainForm->ShortcutButtons) listed = listed || c == btn;
  EXPECT_TRUE(listed) << "one of the shortcut panels' buttons";
  MainForm->ShortcutToolBar2->SetVisible(true);
  Application->ProcessMessages();
  // Clicked: the Info page; clicked again: closed. From the menu the button shows it open too.
  ClickOn(btn);
  EXPECT_TRUE(MIDIForm->Visible());
  EXPECT_EQ(GetWindowText(MIDIForm->Handle()), "Settings - Project credits");
  EXPECT_TRUE(btn->Down());
  ClickOn(btn);
  EXPECT_FALSE(MIDIForm->Visible());
  EXPECT_FALSE(btn->Down());
  OpenFromMenu("ProjInfoMenu");
  EXPECT_TRUE(btn->Down()) << "the menu's entry draws the button pressed";
  OpenFromMenu("AudioSettingsMenu");
  EXPECT_FALSE(btn->Down()) << "another page";
  MIDIForm->Close();
  Application->ProcessMessages();
  EXPECT_FALSE(btn->Down());
}

TEST_F(SettingsActions, TheFilePagesDialogsTakeAToolAndASearchFolder) {
  test::TTempDir dir;
  const std::string tool = dir.File("WavePad tool");
  std::ofstream(tool) << "#!/bin/sh\nexit 0\n";
  chmod(tool.c_str(), 0755);
  std::filesystem::create_directories(dir.File("loops"));
  OpenFromMenu("FileSettingsMenu");
  TMIDIForm& f = *MIDIForm;

  // The tool row's browse column: "Browse for tool...", the program typed in and taken.
  std::string title;
  headless::Script([&] {
    auto* d = dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm());
    ASSERT_NE(d, nullptr);
    title = d->Caption();
    d->FileNameEdit->SetText(tool);
  });
  headless::Script([] { headless::KeyPress(VK_RETURN); });
  ClickBrowseCell(f.ExtToolList, 3);
  headless::ClearScript();
  EXPECT_EQ(title, "Browse for tool...");
  EXPECT_EQ(ExternalTools[2].FileName, tool);
  EXPECT_EQ(ExternalTools[2].Name, "WavePad tool");
  EXPECT_EQ(ExternalTools[2].Params, kToolWithFile) << "an audio editor by its name";
  EXPECT_EQ(f.ExtToolList->GetCells(2, 3), "WavePad tool");

  // Cancelled: the tool stays.
  headless::Script([] { headless::KeyPress(VK_ESCAPE); });
  ClickBrowseCell(f.ExtToolList, 3);
  headless::ClearScript();
  EXPECT_EQ(ExternalTools[2].FileName, tool);

  // A folder row's browse column: the folder dialog, the folder becomes a browser root at once.
  std::string caption, text;
  AnswerFolderDialog(dir.File("loops"), caption, text);
  ClickBrowseCell(f.SearchDirList, 2);
  headless::ClearScript();
  EXPECT_EQ(caption, "Change browser directory");
  EXPECT_EQ(text, "Select a directory to browse for samples...");
  EXPECT_EQ(f.SearchDirList->GetCells(1, 2), dir.File("loops") + "/");
  EXPECT_EQ(ExtraSearchFolders, (std::vector<std::string>{dir.File("loops") + "/"}));
  EXPECT_FALSE(f.SearchFoldersEdited);
  f.SearchDirList->SetCells(1, 2, "");
  f.ApplySearchFolders();
}

TEST_F(SettingsActions, ThePluginFolderIsChosenKeptAndScanned) {
  ASSERT_NE(PluginScanner, nullptr);
  test::TTempDir dir;
  std::filesystem::create_directories(dir.File("vst"));
  std::filesystem::create_directories(dir.File("base"));
  // The scan writes its database under the scanner's folder: a folder of the test's own.
  const std::string base = PluginScanner->BaseFolder;
  PluginScanner->SetBaseFolder(dir.File("base") + "/");
  int32_t finished = 0;
  PluginScanner->OnStoreDone = [&finished](TPluginScanner&) { ++finished; };
  OpenFromMenu("FileSettingsMenu");
  TMIDIForm& f = *MIDIForm;
  EXPECT_EQ(f.VSTPathLabel->Caption(), "(none)");
  EXPECT_FALSE(f.VSTPathClearBtn->Enabled());

  std::string caption, text;
  AnswerFolderDialog(dir.File("vst"), caption, text);
  ClickOn(f.VSTPathBtn);
  headless::ClearScript();
  EXPECT_EQ(caption, "Select a directory");
  EXPECT_EQ(text, "Select the directory where your VST plugins are located...");
  EXPECT_EQ(ExtraVSTFolder, dir.File("vst") + "/");
  EXPECT_EQ(f.VSTPathLabel->Caption(), dir.File("vst") + "/");
  EXPECT_TRUE(f.VSTPathClearBtn->Enabled());
  EXPECT_EQ(SettingsStore->ReadString("General", "VST Plugins", ""), dir.File("vst") + "/") << "the next start's";
  EXPECT_EQ(finished, 1) << "a new folder is scanned";

  // The same folder again starts nothing; a cancelled dialog changes nothing.
  AnswerFolderDialog(dir.File("vst"), caption, text);
  ClickOn(f.VSTPathBtn);
  headless::Script([] { headless::KeyPress(VK_ESCAPE); });
  ClickOn(f.VSTPathBtn);
  headless::ClearScript();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(ExtraVSTFolder, dir.File("vst") + "/");

  {
    // "Refresh plugin list" then shows the installed list with everything in it opened.
    struct TRevealHooks : TPluginHostHooks {
      std::vector<int32_t> Reveals;
      void RevealPluginDatabase(int32_t flags) override { Reveals.push_back(flags); }
    } hooks;
    TPluginHostHooks* saved = SetPluginHostHooks(&hooks);
    ClickOn(f.PlugScanBtn);
    SetPluginHostHooks(saved);
    EXPECT_EQ(hooks.Reveals, std::vector<int32_t>{15});
  }
  EXPECT_EQ(finished, 2) << "\"Refresh plugin list\"";
  ClickOn(f.VSTPathClearBtn);
  EXPECT_EQ(ExtraVSTFolder, "");
  EXPECT_EQ(f.VSTPathLabel->Caption(), "(none)");
  EXPECT_FALSE(f.VSTPathClearBtn->Enabled());
  EXPECT_EQ(SettingsStore->ReadString("General", "VST Plugins", "-"), "");
  EXPECT_EQ(finished, 3);
  PluginScanner->OnStoreDone = nullptr;
  PluginScanner->SetBaseFolder(base);
}

// A plugin that counts the flushes its holder passes on and keeps the process modes and the
// refresh intervals it is told.
class TFlushCountPlugin : public TNativePluginObject {
 public:
  int32_t ParamCount() const override { return 0; }
  int32_t ProcessParam(int32_t, int32_t value, uint32_t) override { return value; }
  intptr_t Dispatch(int32_t message, intptr_t, intptr_t value) override {
    if (message == 2) ++Flushes;
    if (message == 1) Modes.push_back(int32_t(value));
    if (message == 21) Intervals.push_back(int32_t(value));
    return 0;
  }
  std::string GetName(int32_t, int32_t, int32_t) override { return std::string(); }
  int32_t Flushes = 0;
  std::vector<int32_t> Modes;
  std::vector<int32_t> Intervals;
};

// A loaded channel holder around the plugin, as the engine's broadcasts see it.
TPublicChannel* AddLoadedHolder(std::unique_ptr<TNativePluginObject> plugin) {
  TPublicChannel* c = AddChannel(-1, 0);
  if (!c) return nullptr;
  c->Plugin = std::move(plugin);
  c->PluginKind = pkNative;
  c->Active = 1;
  LoadedHolders.push_back(c);
  return c;
}

TEST_F(SettingsActions, UltrasmoothAndDetachReachTheTimerAndNewPluginWindows) {
  auto owned = std::make_unique<TFlushCountPlugin>();
  TFlushCountPlugin& plugin = *owned;
  TPublicChannel* c = AddLoadedHolder(std::move(owned));
  ASSERT_NE(c, nullptr);
  OpenFromMenu("GeneralSettingsMenu");
  TMIDIForm& f = *MIDIForm;
  TVectorCheckBox* smooth = f.Box("SmootherUpdateBox");
  TVectorCheckBox* detach = f.Box("DetachPlugsBox");
  ASSERT_NE(smooth, nullptr);
  ASSERT_NE(detach, nullptr);
  ASSERT_TRUE(smooth->Checked());
  const int32_t one = std::abs(ComputeAnimInterval(0)), two = std::abs(ComputeAnimInterval(1));
  const std::string vsync = ComputeAnimInterval(0) > 0 ? "enabled" : "disabled";
  const struct {
    bool Smooth;
    int32_t Interval;
  } rows[] = {{false, two}, {true, one}};
  for (const auto& r : rows) {
    ClearDebugLog();
    ClickAt(smooth, smooth->Height() / 2, smooth->Height() / 2);
    EXPECT_EQ(smooth->Checked(), r.Smooth);
    EXPECT_EQ(AnimTimerInterval, r.Interval) << r.Smooth;
    const std::vector<std::string> lines = TakeDebugLogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Animation timer set to " + std::to_string(r.Interval) + "ms, vsync " + vsync);
    // The plugin hears the new interval once; the main window's tick takes its periods from it.
    EXPECT_EQ(plugin.Intervals, std::vector<int32_t>{r.Interval}) << r.Smooth;
    plugin.Intervals.clear();
    EXPECT_EQ(GUIAnimationInterval, r.Interval);
    ASSERT_NE(MainForm, nullptr);
    EXPECT_EQ(MainForm->Tick.IntervalMs, r.Interval);
    EXPECT_EQ(MainForm->Tick.PumpPeriod, std::max<int32_t>(std::lround(48.0 / r.Interval), 1)) << r.Interval;
    EXPECT_FLOAT_EQ(MainForm->Tick.FallStep, float(r.Interval * 0.005));
  }
  std::erase(LoadedHolders, c);
  EXPECT_EQ(DefaultHolderFlags, 0);
  ClickAt(detach, detach->Height() / 2, detach->Height() / 2);
  EXPECT_EQ(DefaultHolderFlags, 4);
  EXPECT_EQ(SettingsStore->ReadInteger(kSettingsSection, "DetachPlugsBox", -1), 1);
  ClickAt(detach, detach->Height() / 2, detach->Height() / 2);
  EXPECT_EQ(DefaultHolderFlags, 0);
}

TEST_F(SettingsActions, ResetPluginsOnTransportFlushesThePluginsWhenPlaybackStarts) {
  auto owned = std::make_unique<TFlushCountPlugin>();
  TFlushCountPlugin& plugin = *owned;
  TPublicChannel* c = AddLoadedHolder(std::move(owned));
  ASSERT_NE(c, nullptr);
  OpenFromMenu("AudioSettingsMenu");
  TVectorCheckBox* box = MIDIForm->Box("PlugResetBox");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->Visible());
  ASSERT_TRUE(box->Checked()) << "on by default";
  // Each click turns the box over; playback started from the stopped song then flushes or not.
  const struct {
    bool On;
    int32_t Flushes;
  } rows[] = {{false, 0}, {true, 1}};
  for (const auto& r : rows) {
    ClickAt(box, box->Height() / 2, box->Height() / 2);
    ASSERT_EQ(box->Checked(), r.On);
    EXPECT_EQ(SettingsStore->ReadInteger(kSettingsSection, "PlugResetBox", -1), r.On ? 1 : 0);
    plugin.Flushes = 0;
    SetTransportState(1, 0);
    ASSERT_NE(PlayState, 0);
    EXPECT_EQ(plugin.Flushes, r.Flushes) << r.On;
    // A jump while playing resets the same way; the stop itself flushes nothing.
    SetSongPosition(0, 96.0);
    EXPECT_EQ(plugin.Flushes, 2 * r.Flushes) << r.On;
    SetTransportState(0, 0);
    EXPECT_EQ(PlayState, 0);
    EXPECT_EQ(plugin.Flushes, 2 * r.Flushes) << r.On;
  }
  std::erase(LoadedHolders, c);
}

TEST_F(SettingsActions, TheResamplingChoiceTellsEveryPluginItsSize) {
  test::TScriptedMsgBox boxes;
  boxes.Default = IDOK;
  auto owned = std::make_unique<TFlushCountPlugin>();
  TFlushCountPlugin& plugin = *owned;
  TPublicChannel* c = AddLoadedHolder(std::move(owned));
  ASSERT_NE(c, nullptr);
  OpenFromMenu("AudioSettingsMenu");
  auto* ip = dynamic_cast<TQuickCombo*>(MIDIForm->FindComponent("IPBox"));
  ASSERT_NE(ip, nullptr);
  // The size in points shifted by 8 reaches the plugin; only the fine kernels warn first.
  const struct {
    int32_t Value;
    const char* Caption;
    int32_t Mode;
    size_t Warnings;
  } rows[] = {{4, "32-point sinc", 16 << 8, 0}, {5, "64-point sinc", 32 << 8, 1}, {3, "24-point sinc", 12 << 8, 1}};
  for (const auto& r : rows) {
    plugin.Modes.clear();
    ip->SetValue(r.Value, true);
    EXPECT_EQ(ip->Caption(), r.Caption);
    EXPECT_EQ(plugin.Modes, std::vector<int32_t>{r.Mode}) << r.Caption;
    EXPECT_EQ(boxes.Shown.size(), r.Warnings) << r.Caption;
  }
  std::erase(LoadedHolders, c);
}

TEST_F(SettingsActions, AutoAsksForTheDataFolderOfAProjectNeverSaved) {
  OpenFromMenu("ProjGeneralSettingsMenu");
  TMIDIForm& f = *MIDIForm;
  const std::string kept = ProjectFilePath;
  // No folder of its own to take: the folder dialog asks; cancelled, nothing changes.
  for (const char* unsaved : {"", "/tmp/untitled.kwp"}) {
    ProjectFilePath = unsaved;
    std::string asked;
    headless::Script([&asked] {
      if (TCustomForm* d = Screen->ActiveCustomForm()) asked = d->Caption();
      headless::KeyPress(VK_ESCAPE);
    });
    ClickOn(f.AutoProjDataPathBtn);
    headless::ClearScript();
    EXPECT_EQ(asked, "Select a directory") << "\"" << unsaved << "\"";
    EXPECT_EQ(ProjectSettings.DataFolder, "");
    EXPECT_EQ(f.ProjDataPathLabel->Caption(), "(none)");
  }
  ProjectFilePath = kept;
}

TEST_F(SettingsActions, AboutLabelsFadeInByTheirEnds) {
  const struct {
    double Elapsed;
    int32_t End;
    float Shown;
  } rows[] = {{0, 1000, 0.0f}, {500, 1000, 0.75f}, {1000, 1000, 1.0f}, {2000, 1000, 1.0f},
              {1100, 1150, 0.9975f}, {150, 1150, 0.0f}, {600, 1100, 0.75f}};
  for (const auto& r : rows) EXPECT_NEAR(AboutFadeIn(r.Elapsed, r.End), r.Shown, 1e-6) << r.Elapsed << " " << r.End;
}

TEST_F(SettingsActions, TheAboutPageFadesInAndScrollsItsCreditsWhileItShows) {
  test::TTempDir dir;
  const std::string savedProgram = ProgramFolders.Program;
  ProgramFolders.Program = dir.Path() + "/";
  std::filesystem::create_directories(dir.File("System/Texts/About"));
  {
    std::ofstream out(dir.File("System/Texts/About/AboutTxt.txt"));
    for (int32_t i = 1; i <= 40; ++i) out << "\tCredit line " << i << "\n";
  }
  // The test steps the page by hand: ticks of the running timer would scroll the credits on
  // their own, as far as the load lets them.
  ASSERT_NE(SharedAnimTimer(), nullptr);
  SharedAnimTimer()->SetAutoTick(false);
  struct TAutoTickBack {
    ~TAutoTickBack() { SharedAnimTimer()->SetAutoTick(true); }
  } autoTickBack;
  TMenuItem* about = nullptr;
  for (int32_t i = 0; i < MainForm->HelpMenu->Count(); ++i)
    if (MainForm->HelpMenu->Items(i)->Name() == "AboutMenu") about = MainForm->HelpMenu->Items(i);
  ASSERT_NE(about, nullptr);
  about->Click();
  Application->ProcessMessages();
  TMIDIForm& f = *MIDIForm;
  ASSERT_TRUE(f.Visible());
  EXPECT_EQ(GetWindowText(f.Handle()), "Settings - About Veldane");
  const std::string text = f.About->CreditsMemo->Text();
  EXPECT_EQ(text.substr(0, 27), "Credit line 1\rCredit line 2") << "tabs gone, a line each";
  // Stepped by hand from the start: the title is whole at 1000 ms, the number at 1150 ms.
  f.About->Elapsed = 0;
  for (TQuickLabel* l : f.About->Labels) l->TextOpacity = 0;
  const int32_t step = std::max(AnimTimerInterval, 1);
  while (f.About->Elapsed + step <= 1000) f.About->Step();
  EXPECT_LT(f.About->Labels[1]->TextOpacity, 256);
  while (f.About->Elapsed < 1150) f.About->Step();
  for (TQuickLabel* l : f.About->Labels) EXPECT_EQ(l->TextOpacity, 256);
  while (f.About->Elapsed < 3000) f.About->Step();
  EXPECT_EQ(f.About->CreditsMemo->Opacity, 256);
  const int32_t scrolled = f.About->CreditsMemo->VPos();
  EXPECT_GT(scrolled, 0) << "the credits scroll by themselves";
  EXPECT_FALSE(f.About->ManualReading);
  // A click: the reader's; the credits stay. Another: they move on. Two clicks on one spot
  // within the double-click time are a double click, so a click beside the memo comes first.
  auto clickMemo = [&] {
    ClickAt(f.About->CreditsMemo->Parent(), 4, 4);
    ClickOn(f.About->CreditsMemo);
  };
  clickMemo();
  EXPECT_TRUE(f.About->ManualReading);
  const int32_t held = f.About->CreditsMemo->VPos();
  for (int32_t i = 0; i < 50; ++i) f.About->Step();
  EXPECT_EQ(f.About->CreditsMemo->VPos(), held);
  clickMemo();
  EXPECT_FALSE(f.About->ManualReading);
  for (int32_t i = 0; i < 50; ++i) f.About->Step();
  EXPECT_GT(f.About->CreditsMemo->VPos(), held);
  // Scrolled to the end: the reader takes over.
  for (int32_t i = 0; i < 5000 && !f.About->ManualReading; ++i) f.About->Step();
  EXPECT_TRUE(f.About->ManualReading);

  // Another page: the animation stops and the credits go until the page shows again.
  OpenFromMenu("AudioSettingsMenu");
  EXPECT_EQ(f.About->CreditsMemo->Text(), "");
  EXPECT_FALSE(AnimTimerRemove(MakeProc<&TSettingsAboutPage::Step>(f.About.get()))) << "no step left registered";
  // Without the file the built-in credits show.
  std::filesystem::remove(dir.File("System/Texts/About/AboutTxt.txt"));
  about->Click();
  Application->ProcessMessages();
  EXPECT_EQ(f.About->CreditsMemo->Text().substr(0, 8), "Veldane\r");
  f.Close();
  Application->ProcessMessages();
  EXPECT_EQ(f.About->CreditsMemo->Text(), "");
  ProgramFolders.Program = savedProgram;
}

TEST_F(SettingsActions, TheVelocityLinksTakeLiveNotesThroughTheirCurvesToTheirTargets) {
  OpenFromMenu("MIDISettingsMenu");
  TMIDIForm& f = *MIDIForm;
  auto* noteOn = dynamic_cast<TQuickCombo*>(f.FindComponent("NoteOnVelLinkSelect"));
  auto* release = dynamic_cast<TQuickCombo*>(f.FindComponent("ReleaseVelLinkSelect"));
  ASSERT_NE(noteOn, nullptr);
  ASSERT_NE(release, nullptr);
  ASSERT_NE(VelocityCurves[0], nullptr);
  ASSERT_EQ(KbVelTo[0].Curve, VelocityCurves[0]) << "live notes read the main window's curves";
  ASSERT_EQ(KbVelTo[1].Curve, VelocityCurves[1]);
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c, nullptr);
  // The note-on link's rows against what a played velocity of 64 becomes; a halved curve
  // (the line from 0 to 0.5) halves it. The default bytes: velocity 100, mod X and Y 128.
  const struct {
    int32_t Row;
    float CurveEnd;
    int32_t Velocity, ModX, ModY;
  } rows[] = {{1, 1.0f, 64, 128, 128},  {1, 0.5f, 32, 128, 128}, {2, 1.0f, 100, 128, 128},
              {2, 0.5f, 100, 64, 128},  {3, 1.0f, 100, 128, 128}, {0, 1.0f, 100, 128, 128}};
  for (const auto& r : rows) {
    VelocityCurves[0]->Reset();
    VelocityCurves[0]->Points[1].Value = r.CurveEnd;
    VelocityCurves[0]->Recalculate();
    const bool changed = noteOn->Value() != r.Row;
    noteOn->SetValue(r.Row, true);  // as the user's choice
    if (changed) EXPECT_EQ(SettingsStore->ReadInteger(kSettingsSection, "NoteOnVelLinkSelect", -1), r.Row);
    PlayedNotes->Clear();
    c->LiveNote(60, 64);
    ASSERT_EQ(PlayedNotes->Count, 1) << r.Row;
    const TNoteEvent* n = PlayedNotes->Note(0);
    // Mod X and Y run to 255: 64 of 128 there is 128, halved 64.
    const int32_t modX = r.Row == 2 ? int32_t(std::lround(255 * 64 / 128.0 * r.CurveEnd)) : r.ModX;
    const int32_t modY = r.Row == 3 ? int32_t(std::lround(255 * 64 / 128.0 * r.CurveEnd)) : r.ModY;
    EXPECT_EQ(n->Velocity, r.Velocity) << r.Row << " " << r.CurveEnd;
    EXPECT_EQ(n->ModX, modX) << r.Row << " " << r.CurveEnd;
    EXPECT_EQ(n->ModY, modY) << r.Row << " " << r.CurveEnd;
    c->LiveNote(60, -64);
  }
  // The release link: "Release" maps the played release through its curve, "(none)" keeps 64.
  const struct {
    int32_t Row;
    float CurveEnd;
    int32_t Release;
  } releases[] = {{1, 1.0f, 30}, {1, 0.5f, 15}, {0, 1.0f, 64}};
  for (const auto& r : releases) {
    VelocityCurves[1]->Reset();
    VelocityCurves[1]->Points[1].Value = r.CurveEnd;
    VelocityCurves[1]->Recalculate();
    release->SetValue(r.Row, true);
    PlayedNotes->Clear();
    c->LiveNote(62, 100);
    c->LiveNote(62, -30);
    ASSERT_EQ(PlayedNotes->Count, 1) << r.Row;
    EXPECT_EQ(PlayedNotes->Note(0)->Release, r.Release) << r.Row << " " << r.CurveEnd;
  }
  for (TVelMap* curve : VelocityCurves) {
    curve->Reset();
    curve->Recalculate();
  }
  noteOn->SetValue(1, true);
  release->SetValue(1, true);
  EXPECT_EQ(KbVelTo[0].Target, kVelToVelocity);
  EXPECT_EQ(KbVelTo[1].Target, kVelToRelease);
  PlayedNotes->Clear();
  ChanList().Delete(c->ListIndex());
}

TEST_F(SettingsActions, DetachAllPluginsMovesTheOpenWindowsAndTheStoredPlacesKeepingTheirSpot) {
  TPluginHostHooks* previous = SetPluginHostHooks(&PluginWindowHooks());
  MainForm->SetBounds(0, 0, 1600, 860);
  Application->ProcessMessages();
  TPublicChannel* open = AddChannel(-1, 0);
  TPublicChannel* closed = AddChannel(-1, 0);
  ASSERT_NE(open, nullptr);
  ASSERT_NE(closed, nullptr);
  open->SetEditorVisible(1);
  Application->ProcessMessages();
  TPluginForm* window = PluginFormOf(open);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->Parent(), MainForm->WorkPanel) << "docked in the work area";
  const TPoint screen = MainForm->WorkPanel->ClientToScreen({window->Left(), window->Top()});
  const TPoint origin = MainForm->WorkPanel->ClientToScreen({0, 0});
  closed->EditorLeft = 30;
  closed->EditorTop = 40;
  TPluginRack* slot = MixerSlot(2, 3);
  ASSERT_NE(slot, nullptr);
  slot->EditorLeft = 10;
  slot->EditorTop = 20;
  OpenFromMenu("GeneralSettingsMenu");
  TVectorCheckBox* detach = MIDIForm->Box("DetachPlugsBox");
  ASSERT_NE(detach, nullptr);
  // Each click turns the box over; the open window and the closed holders follow at once.
  const struct {
    bool Detached;
  } rows[] = {{true}, {false}};
  for (const auto& r : rows) {
    ClickOn(detach);
    ASSERT_EQ(detach->Checked(), r.Detached);
    EXPECT_EQ(DefaultHolderFlags, r.Detached ? 4 : 0);
    EXPECT_EQ(window->Parent() == nullptr, r.Detached);
    EXPECT_TRUE(window->Visible());
    const TPoint at = window->Parent() ? window->Parent()->ClientToScreen({window->Left(), window->Top()})
                                       : TPoint{window->Left(), window->Top()};
    EXPECT_EQ(at.X, screen.X) << r.Detached;
    EXPECT_EQ(at.Y, screen.Y) << r.Detached;
    EXPECT_EQ((open->EditorFlags & 4) != 0, r.Detached);
    // A holder without a window: the flag, and its place moved from work-panel to screen space.
    EXPECT_EQ((closed->EditorFlags & 4) != 0, r.Detached);
    EXPECT_EQ(closed->EditorLeft, 30 + (r.Detached ? origin.X : 0));
    EXPECT_EQ(closed->EditorTop, 40 + (r.Detached ? origin.Y : 0));
    EXPECT_EQ((slot->EditorFlags & 4) != 0, r.Detached);
    EXPECT_EQ(slot->EditorLeft, 10 + (r.Detached ? origin.X : 0));
    EXPECT_EQ(slot->EditorTop, 20 + (r.Detached ? origin.Y : 0));
  }
  // A window made while the box is on floats from the start.
  ClickOn(detach);
  TPublicChannel* later = AddChannel(-1, 0);
  later->SetEditorVisible(1);
  Application->ProcessMessages();
  ASSERT_NE(PluginFormOf(later), nullptr);
  EXPECT_EQ(PluginFormOf(later)->Parent(), nullptr);
  ClickOn(detach);
  for (TPublicChannel* c : {later, closed, open}) {
    c->DestroyEditor(false);
    ChanList().Delete(c->ListIndex());
  }
  slot->EditorFlags &= ~4;
  slot->EditorLeft = slot->EditorTop = 0;
  SetPluginHostHooks(previous);
}

TEST_F(SettingsActions, AThemeChoiceReloadsTheSkinClosesTheEditorsRealignsAndPlaysItsSound) {
  // Two skins in a program folder of the test's own: the default one with the build's sound.
  test::TTempDir dir;
  const std::string savedProgram = ProgramFolders.Program;
  const TSkinState savedSkin = Skin;
  const std::string sound = KW_PROGRAM_DIR "/Artwork/Skins/Default/StartSnd.wv";
  ASSERT_TRUE(std::filesystem::is_regular_file(sound)) << "made by the build";
  std::filesystem::create_directories(dir.File("Artwork/Skins/Default"));
  std::filesystem::create_directories(dir.File("Artwork/Skins/Night"));
  std::filesystem::copy_file(sound, dir.File("Artwork/Skins/Default/StartSnd.wv"));
  {
    std::ofstream out(dir.File("Artwork/Skins/Night/config.txt"));
    out << "Hint=The night skin\n";
  }
  ProgramFolders.Program = dir.Path() + "/";
  Skin.Names = ListSkinNames();
  ApplySkin("Default");
  OpenFromMenu("GeneralSettingsMenu");
  TMIDIForm& f = *MIDIForm;
  ASSERT_NE(f.StylesBox, nullptr);
  ASSERT_EQ(f.StylesBox->Items().Count(), 2);
  EXPECT_EQ(f.StylesBox->Items()[0], "Default");
  EXPECT_EQ(f.StylesBox->Items()[1], "Night");
  EXPECT_EQ(f.StylesBox->Caption(), "Default");
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(OpenEventEdit(c->HolderID(), kPianoRoll, oeReuse, 0), nullptr);
  ASSERT_FALSE(OpenEditors.empty());
  ASSERT_NE(PlaylistForm, nullptr);
  PlaylistForm->SetMaximized(false);
  PlaylistForm->SetBounds(40, 30, 300, 200);
  ResetPreviewChannel();
  f.StylesBox->SetValue(1, true);  // "Night", as the user's choice
  Application->ProcessMessages();
  EXPECT_EQ(Skin.Name, "Night");
  EXPECT_EQ(Skin.Folder, ProgramFolders.Program + "Artwork/Skins/Night/");
  EXPECT_EQ(Skin.Hint, "The night skin");
  EXPECT_FALSE(ThemeChanging);
  EXPECT_EQ(SettingsStore->ReadString("General", "Skin", ""), "Night");
  EXPECT_TRUE(OpenEditors.empty()) << "the editors close";
  // "&Realign": the playlist fills the work area again.
  EXPECT_EQ(PlaylistForm->Left(), 0);
  EXPECT_EQ(PlaylistForm->Top(), 0);
  EXPECT_EQ(PlaylistForm->Width(), MainForm->WorkPanel->ClientWidth());
  // The night skin has no sound of its own: the default skin's plays, the whole of it.
  EXPECT_EQ(PreviewFileAlias.substr(PreviewFileAlias.rfind('/') + 1), "StartSnd.wv");
  ASSERT_NE(PreviewChannel().Sample, nullptr);
  EXPECT_EQ(PreviewChannel().Sample->Length, 70560) << "1.6 s at 44100 Hz";
  ResetPreviewChannel();
  ChanList().Delete(c->ListIndex());
  ProgramFolders.Program = savedProgram;
  Skin = savedSkin;
  SaveSkinSetting();
}

TEST_F(SettingsActions, TheAboutPageFloatsTheSkinsLogoAndPlaysItsSoundUnlessTheSongPlays) {
  TMenuItem* about = nullptr;
  for (int32_t i = 0; i < MainForm->HelpMenu->Count(); ++i)
    if (MainForm->HelpMenu->Items(i)->Name() == "AboutMenu") about = MainForm->HelpMenu->Items(i);
  ASSERT_NE(about, nullptr);
  TMIDIForm& f = *MIDIForm;
  // The build's program folder, with the default skin's logo and sound.
  const std::string savedProgram = ProgramFolders.Program;
  const TSkinState savedSkin = Skin;
  ProgramFolders.Program = KW_PROGRAM_DIR "/";
  ApplySkin("Default");
  // Stopped, then playing: the sound at 750 ms only while the song is stopped.
  const struct {
    bool Playing;
    int32_t Sounds;
  } rows[] = {{false, 1}, {true, 0}};
  for (const auto& r : rows) {
    if (r.Playing) SetTransportState(1, 0);
    about->Click();
    Application->ProcessMessages();
    ASSERT_TRUE(f.Visible());
    ASSERT_EQ(f.ActivePage(), spAbout);
    ASSERT_TRUE(f.About->LogoShown()) << "the default skin's logo, drawn by the build";
    // At the page's top right, a 64-pixel picture at 100 %, circling within its radius.
    const TPoint corner = f.Pages[spAbout]->ClientToScreen({f.Pages[spAbout]->ClientWidth() - 152, 28});
    std::set<std::pair<int32_t, int32_t>> places;
    const int32_t sounds = f.About->SoundsPlayed;
    ResetPreviewChannel();
    f.About->Elapsed = 0;
    const int32_t step = std::max(AnimTimerInterval, 1);
    while (f.About->Elapsed + step < 750) f.About->Step();
    EXPECT_EQ(f.About->SoundsPlayed, sounds) << "not before 750 ms";
    // The three wheels have not begun to roll in; the fourth spins from the start.
    for (size_t w = 0; w < 3; ++w) EXPECT_EQ(f.About->WheelStates[w].Opacity, 0) << w;
    EXPECT_EQ(f.About->WheelStates[3].Opacity, 256);
    const double spun = f.About->WheelStates[3].Angle;
    f.About->Step();
    EXPECT_NE(f.About->WheelStates[3].Angle, spun);
    while (f.About->Elapsed < 3000) {
      f.About->Step();
      const TRect logo = f.About->LogoRect();
      EXPECT_EQ(logo.Width(), 64);
      EXPECT_LE(std::abs(logo.Left - corner.X), 4) << f.About->Elapsed;
      EXPECT_LE(std::abs(logo.Top - corner.Y), 4) << f.About->Elapsed;
      places.insert({logo.Left, logo.Top});
    }
    EXPECT_GT(places.size(), 2u) << "the logo moves";
    // By 2200 ms every wheel stands whole and still in its place.
    for (size_t w = 0; w < 3; ++w) {
      EXPECT_EQ(f.About->WheelStates[w].Opacity, 256) << w;
      EXPECT_NEAR(f.About->WheelStates[w].Angle, 0.0, 1e-9) << w;
    }
    EXPECT_EQ(f.About->SoundsPlayed - sounds, r.Sounds) << r.Playing;
    if (r.Sounds) EXPECT_EQ(PreviewFileAlias.substr(PreviewFileAlias.rfind('/') + 1), "StartSnd.wv");
    // Another page hides it.
    OpenFromMenu("AudioSettingsMenu");
    EXPECT_FALSE(f.About->LogoShown());
    for (const auto& w : f.About->WheelStates) EXPECT_EQ(w.Opacity, 0) << "the wheels reset";
    if (r.Playing) SetTransportState(0, 0);
  }
  // Below the animation level 2 the three wheels stand from the start.
  const int32_t level = FancyAnimationsLevel;
  FancyAnimationsLevel = 1;
  about->Click();
  Application->ProcessMessages();
  f.About->Step();
  for (size_t w = 0; w < 3; ++w) EXPECT_EQ(f.About->WheelStates[w].Opacity, 256) << w;
  FancyAnimationsLevel = level;
  ResetPreviewChannel();
  f.Close();
  Application->ProcessMessages();
  ProgramFolders.Program = savedProgram;
  Skin = savedSkin;
}

}  // namespace
}  // namespace kw
