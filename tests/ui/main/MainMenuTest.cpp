// The main window's menu and keys, headless: the pages and the bar that shows them, the view
// items of the windows that exist, undo by name, the Tools commands (score log, riff
// generator, smart disable), the transport keys and the application commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <iterator>
#include <vector>

#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "core/ShellTools.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/GlobalTransport.h"
#include "engine/PluginHostHooks.h"
#include "engine/PluginScanner.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/NewMenu.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Menus.h"
#include "platform/Clipboard.h"
#include "support/ScopeExit.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "support/ForeignTools.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "platform/WinWindows.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/InfiniteDrag.h"
#include "ui/browser/PickerForm.h"
#include "ui/browser/PickerItems.h"
#include "ui/browser/BrowserTree.h"
#include "ui/browser/SampleListForm.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainMenu.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/MainWindowKeys.h"
#include "ui/main/MIDILights.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/SnapPanel.h"
#include "midi/MIDIDevices.h"
#include "midi/TypingKeyboard.h"
#include "song/TimeMarkerChan.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TapTempoForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/rack/StepSeqForm.h"
#include "ui/settings/SettingsForm.h"

namespace kw {
namespace {

struct TCall {
  uint32_t Command;
  int32_t Value, Flags;
};
std::vector<TCall> gCalls;
int32_t RecordCall(uint32_t command, int32_t value, int32_t flags, int32_t) {
  gCalls.push_back({command, value, flags});
  return 1;
}

class MainMenu : public test::MainWindowFixture {
 protected:
  // The typing keyboard on with "R" (its scan code) playing E5 alone for the object's life; a
  // note left held ends, and the keyboard's settings come back with its end.
  struct TTypingR {
    static constexpr int32_t kScan = 0x13;
    static constexpr int32_t kNote = 64;
    static constexpr intptr_t kData = (intptr_t(kScan) << 16) | 1;
    int8_t Kept[4];
    bool Typing = TypingKeyboardOn;
    int32_t Octave = TypingOctave;
    TTypingR() {
      std::copy(std::begin(TypingKeyMap[kScan]), std::end(TypingKeyMap[kScan]), Kept);
      TypingOctave = 0;
      std::fill(std::begin(TypingKeyMap[kScan]), std::end(TypingKeyMap[kScan]), kTypingFree);
      TypingKeyMap[kScan][0] = kNote;
      TypingKeyboardOn = true;
    }
    ~TTypingR() {
      while (TypingNoteCounts[kNote] > 0) TypingKeyUp(uint32_t(kData));
      TypingKeyboardOn = Typing;
      TypingOctave = Octave;
      std::copy(std::begin(Kept), std::end(Kept), TypingKeyMap[kScan]);
    }
  };
  void SetUp() override {
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    if (!MainForm) return;
    MainForm->Show();
    Application->ProcessMessages();
    SetPPQ(96);
    SetTempo(120.0, false);
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    ModelHooks().SelectPattern(1);
  }
  void TearDown() override {
    MainWindowTransport = &ProcessGlobalTransport;
    headless::ClearScript();
    if (PlayedNotes) PlayedNotes->Reset();
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    MainWindowFixture::TearDown();
  }
  // A key to the main window with the modifiers held; its answer (1: taken).
  static intptr_t SendKey(uint32_t key, bool ctrl = false, bool shift = false, bool alt = false, bool repeat = false) {
    if (ctrl) headless::Key(VK_CONTROL, true);
    if (shift) headless::Key(VK_SHIFT, true);
    if (alt) headless::Key(VK_MENU, true);
    Application->ProcessMessages();
    const intptr_t answer = SendMessage(MainForm->Handle(), WM_KEYDOWN, key, repeat ? (1 << 30) | 1 : 1);
    if (alt) headless::Key(VK_MENU, false);
    if (shift) headless::Key(VK_SHIFT, false);
    if (ctrl) headless::Key(VK_CONTROL, false);
    Application->ProcessMessages();
    return answer;
  }
  static std::vector<std::string> Captions(TMenuItem* parent) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < parent->Count(); ++i) out.push_back(parent->Items(i)->Caption());
    return out;
  }
  // The size handle at a tool bar's right end: dragged sideways by a left press (at a height
  // other than the bar's middle, so that two presses at one place are no double click), or
  // pressed with the middle button.
  static void DragSizeHandle(TQuickToolBar& bar, int32_t by, int32_t y = -1) {
    const TPoint edge = bar.ClientToScreen({bar.Width() - 1, y < 0 ? bar.Height() / 2 : y});
    headless::MouseMove(edge.X, edge.Y);
    headless::MouseButton(0, true);
    Application->ProcessMessages();
    headless::MouseMove(edge.X + by, edge.Y);
    Application->ProcessMessages();
    headless::MouseButton(0, false);
    Application->ProcessMessages();
  }
  static void MiddlePressSizeHandle(TQuickToolBar& bar) {
    const TPoint edge = bar.ClientToScreen({bar.Width() - 1, bar.Height() / 2});
    headless::MouseMove(edge.X, edge.Y);
    headless::MouseButton(2, true);
    Application->ProcessMessages();
    headless::MouseButton(2, false);
    Application->ProcessMessages();
  }
  test::TScriptedMsgBox Boxes;
};

// The user's way to resize the control bar: its size handle at the right end, dragged.
TEST_F(MainMenu, DraggingTheControlBarsRightEdgeResizesItAndTheMenuBarFollows) {
  TTarlomixMainForm& f = *MainForm;
  TQuickToolBar& bar = *f.ControlToolBar;
  TNewMenu& menu = *f.NewMainMenu;
  const double scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0;
  const auto pages = [&] {
    std::vector<std::string> out;
    for (const TNewMenuItem& item : menu.Items()) out.push_back(item.Caption);
    return out;
  };
  const std::vector<std::string> least{"FILE", "EDIT", "PATTERNS", "VIEW", "OPTIONS", "TOOLS", "HELP"};
  bar.SetWidth(0);
  Application->ProcessMessages();
  const int32_t leastWidth = bar.Width();
  ASSERT_EQ(leastWidth, bar.Constraints().MinWidth());
  ASSERT_EQ(pages(), least);
  DragSizeHandle(bar, 500);
  EXPECT_EQ(bar.Width(), leastWidth + 500);
  const std::vector<std::string> wide = pages();
  ASSERT_EQ(wide.size(), least.size() + 1);
  EXPECT_EQ(wide[2], "ADD");
  EXPECT_EQ(wide.back(), menu.Width() > 375 * scale ? "HELP" : "?") << menu.Width();
  EXPECT_LE(f.CloseBtn->Left() + f.CloseBtn->Width(), bar.Width()) << "the window buttons go with the edge";
  DragSizeHandle(bar, -800);
  EXPECT_EQ(bar.Width(), leastWidth) << "held at its least width";
  EXPECT_EQ(pages(), least);
}

// A middle press on a sizable bar's size handle, after a drag, returns the bar to its preferred
// width: the width the start gave it, for the online bar 212 units; so does an arrangement.
TEST_F(MainMenu, ASizeHandlesMiddlePressAndAnArrangementReturnTheBarToItsPreferredWidth) {
  TTarlomixMainForm& f = *MainForm;
  const double scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0;
  const struct {
    TQuickToolBar* Bar;
    int32_t Preferred;
  } bars[] = {{f.ControlToolBar, f.ControlToolBar->Width()},
              {f.PatternToolBar, f.PatternToolBar->Width()},
              {f.MonitorToolBar, f.MonitorToolBar->Width()},
              {f.OnlineToolBar, int32_t(212 * scale)}};
  // 40 px wider, or narrower where that would pass the bar's most width.
  const auto change = [](TQuickToolBar* bar) {
    const int32_t most = bar->Constraints().MaxWidth();
    return most > 0 && bar->Width() + 40 > most ? -40 : 40;
  };
  for (const auto& [bar, preferred] : bars) {
    SCOPED_TRACE(bar->Name());
    ASSERT_TRUE(bar->Visible());
    const int32_t before = bar->Width(), by = change(bar);
    DragSizeHandle(*bar, by);
    ASSERT_EQ(bar->Width(), before + by);
    MiddlePressSizeHandle(*bar);
    EXPECT_EQ(bar->Width(), preferred);
  }
  // The first run's arrangement gives the control and pattern bars the same widths, the
  // monitor bar a fifth more on a dock wider than 1280 units, within its most width.
  for (const auto& [bar, preferred] : bars) DragSizeHandle(*bar, change(bar));
  ArrangeWindows(0, 0);
  Application->ProcessMessages();
  const int32_t dockWidth = f.TopDockSite->ClientWidth();
  const bool wide = dockWidth / scale > 1280;
  for (const auto& [bar, preferred] : bars) {
    if (bar == f.OnlineToolBar) continue;
    SCOPED_TRACE(bar->Name());
    const int32_t monitor = std::min(int32_t(std::nearbyint(preferred * 1.2)), bar->Constraints().MaxWidth());
    EXPECT_EQ(bar->Width(), bar == f.MonitorToolBar && wide ? monitor : preferred);
  }
  // The online bar is placed last in the second row; without the third shortcut panel after
  // it, it is stretched to the dock's right edge when its preferred width leaves it less than
  // 60 units short (here from 1342 to 1600 on the placer's row: 258 px).
  TQuickToolBar& online = *f.OnlineToolBar;
  ASSERT_FALSE(f.ShortcutToolBar3->Visible());
  EXPECT_GT(online.Width(), int32_t(212 * scale));
  EXPECT_LT(online.Width() - int32_t(212 * scale), 60 * scale);
}

// Each sizable bar's size handle, dragged past the bar's most or least width, stops there: the
// pattern bar at 280 units, the monitor bar at 360, the online bar at 108 (no most); the pattern
// and monitor bars no narrower than 91 and 127 units nor than made (their controls do not
// shrink); the control bar at the least width its contents need and at no most.
TEST_F(MainMenu, ASizeHandleDraggedPastABarsWidthLimitStopsAtIt) {
  TTarlomixMainForm& f = *MainForm;
  const double scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0;
  const struct {
    TQuickToolBar* Bar;
    int32_t Least, Most;
    bool Fixed;
  } rows[] = {{f.PatternToolBar, 91, 280, true}, {f.MonitorToolBar, 127, 360, true}, {f.OnlineToolBar, 108, 0, false}};
  for (const auto& [bar, least, most, fixed] : rows) {
    SCOPED_TRACE(bar->Name());
    const int32_t mostWidth = int32_t(most * scale);
    const int32_t leastWidth = fixed ? std::max(int32_t(least * scale), bar->StoredWidth) : int32_t(least * scale);
    const int32_t third = bar->Height() / 3;
    if (most > 0) {
      DragSizeHandle(*bar, mostWidth + 30 - bar->Width(), third);
      EXPECT_EQ(bar->Width(), mostWidth);
    }
    DragSizeHandle(*bar, leastWidth - 30 - bar->Width(), 2 * third);
    EXPECT_EQ(bar->Width(), leastWidth);
    DragSizeHandle(*bar, 10, third);
    EXPECT_EQ(bar->Width(), leastWidth + 10) << "its handle in reach at its least width";
  }
  TQuickToolBar& control = *f.ControlToolBar;
  const int32_t controlLeast = control.Constraints().MinWidth();
  DragSizeHandle(control, controlLeast - 30 - control.Width());
  EXPECT_EQ(control.Width(), controlLeast);
  EXPECT_EQ(control.Constraints().MaxWidth(), 0);
}

TEST_F(MainMenu, TheBarFollowsTheControlBarsWidthLeavingOutAddAtTheLeastAndShorteningHelp) {
  TTarlomixMainForm& f = *MainForm;
  TQuickToolBar& bar = *f.ControlToolBar;
  TNewMenu& menu = *f.NewMainMenu;
  const double scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0;
  const float type = menu.QuickFont().Height();
  const auto pages = [&] {
    std::vector<std::string> out;
    for (const TNewMenuItem& item : menu.Items()) out.push_back(item.Caption);
    return out;
  };
  const std::vector<std::string> least{"FILE", "EDIT", "PATTERNS", "VIEW", "OPTIONS", "TOOLS", "HELP"};
  // Each row resizes the bar as docking would (a font size stands for a scale change of the
  // menu bar alone); the rows' widths all differ, so each one is a resize.
  struct TRow {
    int32_t Width;  // 0: as narrow as the bar goes
    float Type;     // the menu bar's font, times its own
  };
  bool sawHelp = false, sawShort = false;
  for (const TRow row : {TRow{0, 1}, TRow{1600, 1}, TRow{1500, 2}, TRow{1400, 0.6f}, TRow{1, 0.6f}, TRow{1300, 1}}) {
    SCOPED_TRACE(std::to_string(row.Width) + " at " + std::to_string(row.Type));
    menu.QuickFont().SetHeight(type * row.Type);
    bar.SetWidth(row.Width);
    Application->ProcessMessages();
    const std::vector<std::string> shown = pages();
    ASSERT_GE(shown.size(), least.size());
    if (bar.Width() <= bar.Constraints().MinWidth()) {
      EXPECT_EQ(shown, least) << "at the least width";
      EXPECT_LE(row.Width, bar.Width());
    } else {
      EXPECT_EQ(row.Width, bar.Width());
      ASSERT_EQ(shown.size(), least.size() + 1);
      EXPECT_EQ(shown[2], "ADD");
      const bool wide = menu.Width() > 375 * scale;
      EXPECT_EQ(shown.back(), wide ? "HELP" : "?") << menu.Width();
      (wide ? sawHelp : sawShort) = true;
    }
    // The menu bar is as wide as its pages and stands clear of the lights, the caption and
    // the info box.
    EXPECT_EQ(menu.Width(), std::max(menu.PreferredWidth(4), 40));
    EXPECT_LT(menu.Left() + menu.Width(), f.MIDIInputLED->Left());
    EXPECT_LT(f.MIDISyncLED->Left() + f.MIDISyncLED->Width(), f.CaptionLabel->Left());
    EXPECT_GE(f.CaptionLabel->Width(), 64);
    EXPECT_LE(f.InfoBox->Left() + f.InfoBox->Width(), f.MinBtn->Left());
    EXPECT_LE(f.CloseBtn->Left() + f.CloseBtn->Width(), bar.Width());
  }
  EXPECT_TRUE(sawHelp && sawShort) << "both captions of the last page";
  // Undocked, the bar keeps the width it is dropped with.
  menu.QuickFont().SetHeight(type);
  const TPoint at = bar.ClientToScreen({0, 0});
  ASSERT_TRUE(bar.ManualFloat({at.X, at.Y + 200, at.X + 1200, at.Y + 200 + bar.Height()}));
  Application->ProcessMessages();
  EXPECT_TRUE(bar.Floating());
  EXPECT_EQ(pages().size(), least.size() + 1) << "the Add page is back";
  EXPECT_LE(f.CloseBtn->Left() + f.CloseBtn->Width(), bar.Width());
}

TEST_F(MainMenu, ThePagesShowInTheBarAndTheExportItemsCarryTheirKeys) {
  TTarlomixMainForm& f = *MainForm;
  EXPECT_EQ(Captions(f.MainMenu->Items()), (std::vector<std::string>{"&File", "&Edit", "&Add", "&Patterns", "&View",
                                                                       "&Options", "&Tools", "&?"}));
  ASSERT_NE(f.NewMainMenu, nullptr);
  EXPECT_EQ(f.NewMainMenu->Parent(), static_cast<TWinControl*>(f.ControlToolBar));
  // At the control bar's least width the bar leaves out the Add page and spells out help.
  std::vector<std::string> onBar;
  for (const TNewMenuItem& item : f.NewMainMenu->Items()) onBar.push_back(item.Caption);
  EXPECT_EQ(onBar, (std::vector<std::string>{"FILE", "EDIT", "PATTERNS", "VIEW", "OPTIONS", "TOOLS", "HELP"}));
  EXPECT_EQ(f.GetPopupMenu(), f.MainMenu) << "the window's right press";
  ASSERT_NE(f.ExportMenu, nullptr);
  EXPECT_EQ(Captions(f.ExportMenu),
            (std::vector<std::string>{"&Zipped loop package...", "Project &data files...", "Project &bones...",
                                      "&Wave file...", "MP&3 file...", "&OGG file...", "&MIDI file..."}));
  EXPECT_EQ(f.ExportMenu->Items(3)->ShortCutKey(), TShortCut(scCtrl | 'R'));
  EXPECT_EQ(f.ExportMenu->Items(4)->ShortCutKey(), TShortCut(scShift | scCtrl | 'R'));
  EXPECT_EQ(f.ExportMenu->Items(6)->ShortCutKey(), TShortCut(scShift | scCtrl | 'M'));
  EXPECT_EQ(f.ExportMenu->Items(3)->Tag, 3);
  // The Options page opens the settings dialog's pages; F10 is the MIDI page's.
  TMenuItem* midiPage = nullptr;
  for (int32_t i = 0; i < f.OptionsMenu->Count(); ++i)
    if (f.OptionsMenu->Items(i)->Name() == "MIDISettingsMenu") midiPage = f.OptionsMenu->Items(i);
  ASSERT_NE(midiPage, nullptr);
  EXPECT_EQ(midiPage->ShortCutKey(), TShortCut(VK_F1 + 9));
  midiPage->Click();
  ASSERT_NE(MIDIForm, nullptr);
  EXPECT_TRUE(MIDIForm->Visible());
  EXPECT_EQ(GetWindowText(MIDIForm->Handle()), "Settings - MIDI input / output devices");
  MIDIForm->Hide();
  EXPECT_EQ(f.AboutMenu->Caption(), "&About...");
  // A plugin that sends MIDI switches the MIDI output on through the menu's item.
  const bool midi = MIDIOutputOn;
  MIDIOutputOn = false;
  f.EnableMIDIMenu->SetChecked(false);
  PluginWindowHooks().EnableMIDIOutput();
  EXPECT_TRUE(MIDIOutputOn);
  EXPECT_TRUE(f.EnableMIDIMenu->Checked());
  MIDIOutputOn = midi;
}

// What the user reads on the tool bars: every page of the menu bar has room for its caption
// before the MIDI lights, the lights, caption label and info box follow without overlapping,
// and the snap panel's text buttons show light captions on a dark face at their full width.
TEST_F(MainMenu, TheBarsCaptionsAndTheSnapPanelsButtonsCanBeRead) {
  TTarlomixMainForm& f = *MainForm;
  TNewMenu& bar = *f.NewMainMenu;
  ASSERT_EQ(bar.Items().size(), 7u);
  const TPoint origin = bar.ClientToScreen({0, 0});
  for (const TNewMenuItem& item : bar.Items()) {
    double w = 0, h = 0;
    bar.QuickFont().MeasureTextF(item.Caption, w, h, 0);
    EXPECT_GE(item.Right - item.Left, int32_t(std::ceil(w))) << item.Caption;
    size_t light = 0, white = 0;
    const std::vector<uint32_t> pixels = headless::ComposeScreen(
        {origin.X + item.Left, origin.Y, origin.X + item.Right, origin.Y + bar.Height()});
    for (uint32_t p : pixels) {
      if ((p & 0xFFFFFF) == 0xFFFFFF) ++white;
      else if (((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0) ++light;
    }
    EXPECT_GT(light, 8u) << item.Caption << ": the caption is drawn";
    EXPECT_LT(white * 4, pixels.size()) << item.Caption << ": on the tool bar, not on a white box";
  }
  EXPECT_LE(bar.Left() + bar.Width(), f.MIDIInputLED->Left());
  EXPECT_LE(f.MIDISyncLED->Left() + f.MIDISyncLED->Width(), f.CaptionLabel->Left());
  EXPECT_LE(f.CaptionLabel->Left() + f.CaptionLabel->Width(), f.InfoBox->Left());
  EXPECT_LE(f.InfoBox->Left() + f.InfoBox->Width(), f.ControlToolBar->Width());

  TSnapPanel& snap = SnapPanel();
  for (TQuickBtn* b : {f.MultiLinkBtn, f.ParamCtrlBtn, snap.KbToMIDIBtn, snap.AutoScrollBtn, snap.EnableGroupsBtn}) {
    ASSERT_NE(b, nullptr);
    double w = 0, h = 0;
    b->QuickFont().MeasureTextF(b->Caption(), w, h, 0);
    EXPECT_GE(b->Width(), int32_t(std::ceil(w))) << b->Caption() << " fits without an ellipsis";
    const TPoint at = b->ClientToScreen({0, 0});
    size_t face = 0, caption = 0;
    for (uint32_t p : headless::ComposeScreen({at.X, at.Y, at.X + b->Width(), at.Y + b->Height()})) {
      const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
      if (r + g + bl < 3 * 0x60) ++face;  // darker than the tool bar (0x677075)
      if (r > 0xC0 && g > 0xC0 && bl > 0xC0) ++caption;
    }
    EXPECT_GT(face, size_t(b->Width() * b->Height() / 2)) << b->Caption() << ": a dark face";
    EXPECT_GT(caption, 10u) << b->Caption() << ": a light caption";
  }
}

TEST_F(MainMenu, ThePatternsPageRunsThePatternMenusItems) {
  TTarlomixMainForm& f = *MainForm;
  SetPatternName(1, "Bass");
  SetPatternName(2, "Keys");
  ModelHooks().SelectPattern(1);
  f.MainMenuPopup(nullptr);
  TMenuItem* first = f.PatternsMenu->Find("Find &first empty...");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ShortCutKey(), f.PSFirstPatMenu->ShortCutKey());
  first->Click();
  EXPECT_EQ(CurrentPattern, 3) << "the first pattern without a name or data";
}

TEST_F(MainMenu, ViewItemsShowTheirWindowsAndOnlyRegisteredOnesAreLive) {
  TTarlomixMainForm& f = *MainForm;
  f.MainMenuPopup(nullptr);
  struct TCase {
    int32_t Kind;
    bool Enabled;
  } cases[] = {{vkPlaylist, true},  {vkPianoRoll, true},      {vkChannelRack, true},  {vkMixer, true},
               {vkBrowser, true},   {vkProjectPicker, true},  {vkPluginPicker, true},  {vkTempoTapper, true}};
  for (const TCase& c : cases) EXPECT_EQ(f.ViewMenus[c.Kind]->Enabled(), c.Enabled) << c.Kind;
  // The tempo tapper's item opens it and is checked while it shows.
  EXPECT_FALSE(f.ViewMenus[vkTempoTapper]->Checked());
  f.ViewMenus[vkTempoTapper]->Click();
  Application->ProcessMessages();
  ASSERT_NE(TapTempoForm, nullptr);
  EXPECT_TRUE(TapTempoForm->Visible());
  f.MainMenuPopup(nullptr);
  EXPECT_TRUE(f.ViewMenus[vkTempoTapper]->Checked());
  // The mixer's item shows the mixer.
  f.ViewMenus[vkMixer]->Click();
  Application->ProcessMessages();
  ASSERT_NE(FXForm, nullptr);
  EXPECT_TRUE(FXForm->Visible());
  // The channel rack's item shows the rack, checked while it shows.
  f.ViewMenus[vkChannelRack]->Click();
  Application->ProcessMessages();
  ASSERT_NE(StepSeqForm, nullptr);
  EXPECT_TRUE(StepSeqForm->Visible());
  f.MainMenuPopup(nullptr);
  EXPECT_TRUE(f.ViewMenus[vkChannelRack]->Checked());
  // A registration makes an item live; removing it disables the item again.
  const TViewWindow saved = *ViewWindow(vkProjectPicker);
  int32_t shown = 0;
  RegisterViewWindow(vkProjectPicker, {[&] { ++shown; }, nullptr});
  f.MainMenuPopup(nullptr);
  EXPECT_TRUE(f.ViewMenus[vkProjectPicker]->Enabled());
  f.ViewMenus[vkProjectPicker]->Click();
  EXPECT_EQ(shown, 1);
  RegisterViewWindow(vkProjectPicker, {});
  f.MainMenuPopup(nullptr);
  EXPECT_FALSE(f.ViewMenus[vkProjectPicker]->Enabled());
  RegisterViewWindow(vkProjectPicker, saved);
}

TEST_F(MainMenu, UndoReadsTheNextStepsNameAndUndoBackwardsTheOneBefore) {
  TTarlomixMainForm& f = *MainForm;
  ResetUndoHistory();
  f.MainMenuPopup(nullptr);
  EXPECT_EQ(f.UndoMenu->Caption(), "Undo");
  EXPECT_FALSE(f.UndoMenu->Enabled());
  EXPECT_FALSE(f.UndoBackMenu->Visible());
  SaveUndo("first edit", ukPatternNotes);
  SaveUndo("second edit", ukPatternNotes);
  f.MainMenuPopup(nullptr);
  EXPECT_TRUE(f.UndoMenu->Enabled());
  EXPECT_NE(f.UndoMenu->Caption().find("second edit"), std::string::npos) << f.UndoMenu->Caption();
  EXPECT_TRUE(f.UndoBackMenu->Visible());
  EXPECT_NE(f.UndoBackMenu->Caption().find("first edit"), std::string::npos) << f.UndoBackMenu->Caption();
  // Ctrl+Z in the main window is the item's shortcut.
  const int32_t level = UndoLevel();
  EXPECT_EQ(SendKey('Z', true), 1);
  EXPECT_NE(UndoLevel(), level);
  // The clipboard items show only with an editor at work.
  EXPECT_FALSE(f.CutMenu->Visible());
}

// With a text field focused (the project credits' title, typed into), the Edit menu's "Undo"
// reads plain "Undo" with "Undo backwards" hidden, and the main window's undo command (the
// keyboard's undo key, which clicks the item) takes the field's last change back and leaves the
// project's history alone; before anything is typed the item is the project's.
TEST_F(MainMenu, UndoWithATextFieldFocusedTakesBackItsTyping) {
  TTarlomixMainForm& f = *MainForm;
  ResetUndoHistory();
  SaveUndo("first edit", ukPatternNotes);
  SaveUndo("second edit", ukPatternNotes);
  const int32_t level = UndoLevel();
  ProjectSettings.Title.clear();
  struct TRestore {
    bool ShowInfo;
    ~TRestore() { ProjectSettings.ShowInfoOnOpening = ShowInfo; }
  } restore{ProjectSettings.ShowInfoOnOpening};
  ProjectSettings.ShowInfoOnOpening = false;
  headless::KeyPress(VK_F11);
  Application->ProcessMessages();
  ASSERT_NE(MIDIForm, nullptr);
  ASSERT_TRUE(MIDIForm->Visible());
  TQuickEdit* title = MIDIForm->TitleEdit;
  const TPoint in = title->ClientToScreen({title->Width() / 2, title->Height() / 2});
  headless::Click(in.X, in.Y);
  Application->ProcessMessages();
  ASSERT_EQ(GetFocus(), title->Handle());
  f.MainMenuPopup(nullptr);
  EXPECT_NE(f.UndoMenu->Caption().find("second edit"), std::string::npos) << "nothing typed yet: " << f.UndoMenu->Caption();
  headless::TypeText("Night");
  Application->ProcessMessages();
  ASSERT_EQ(title->Text(), "Night");
  f.MainMenuPopup(nullptr);
  EXPECT_EQ(f.UndoMenu->Caption(), "Undo");
  EXPECT_TRUE(f.UndoMenu->Enabled());
  EXPECT_FALSE(f.UndoBackMenu->Visible());
  EXPECT_EQ(SendMessage(f.Handle(), WM_APPCOMMAND, 0, intptr_t(34) << 16), 1);
  Application->ProcessMessages();
  EXPECT_EQ(title->Text(), "Nigh") << "the field's last change taken back";
  EXPECT_EQ(UndoLevel(), level) << "the project's history untouched";
  MIDIForm->Close();
  ProjectSettings.Title.clear();
  Application->ProcessMessages();
}

TEST_F(MainMenu, TheScoreLogDumpsWithShortPausesAndItsLastThreeMinutes) {
  TTarlomixMainForm& f = *MainForm;
  ASSERT_NE(PlayedNotes, nullptr);
  // An empty log warns.
  PlayedNotes->Reset();
  f.DumpScoreLogMenu->Click();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0], "Warning|The score log is empty.\rThat means you haven't input any note yet.");
  // 125 ms notes at 0 s and 10 s at 120 BPM: the pause after the first shrinks to two bars.
  const int32_t note = int32_t(MsToTicks(125)), later = int32_t(MsToTicks(10000));
  ASSERT_EQ(note, 24);
  PlayedNotes->AddNoteFields(0, 0x4000, note, 60, 0, 0);
  PlayedNotes->AddNoteFields(later, 0x4000, note, 62, 0, 0);
  PlayedNotes->AddNoteFields(later + 10, 0x4000, kHeldLength, 64, 0, 0);  // still held: left out
  SetProjectModified(false);
  f.DumpScoreLogMenu->Click();
  TNoteRecChannel* notes = PatternNoteChannel(1, false);
  ASSERT_NE(notes, nullptr);
  ASSERT_EQ(notes->Count, 2);
  EXPECT_EQ(notes->Note(0)->Pos, 0);
  EXPECT_EQ(notes->Note(1)->Pos, 792) << "24 + two bars of 384";
  EXPECT_EQ(notes->Note(1)->Length, 24);
  EXPECT_TRUE(IsProjectModified());
  EXPECT_NE(GetUndoItemName(UndoItemAt(0)).find("score log dump"), std::string::npos);

  // A log of notes every bar for longer than three minutes keeps its last 34560 ticks.
  ResetPattern(2);
  ModelHooks().SelectPattern(2);
  PlayedNotes->Reset();
  for (int32_t bar = 0; bar < 100; ++bar) PlayedNotes->AddNoteFields(bar * 384, 0x4000, 24, 60, 0, 0);
  f.DumpScoreLogMenu->Click();
  notes = PatternNoteChannel(2, false);
  ASSERT_NE(notes, nullptr);
  ASSERT_GT(notes->Count, 0);
  const TNoteEvent* last = notes->Note(notes->Count - 1);
  EXPECT_EQ(last->Pos + last->Length, 34560);
  EXPECT_EQ(notes->Count, 90) << "notes from bar 10 on end inside the last three minutes";
}

TEST_F(MainMenu, TheRiffGeneratorWithoutItsFilesSaysSo) {
  struct TCapture : TUserQuestions {
    std::vector<std::string> Texts;
    int32_t HintMessageBox(const std::string& text, uint32_t) override {
      Texts.push_back(text);
      return IDOK;
    }
  } capture;
  TUserQuestions* previous = SetUserQuestions(&capture);
  const size_t channels = size_t(ChanList().Count());
  MainForm->TessalyMenu->Click();
  SetUserQuestions(previous);
  ASSERT_EQ(capture.Texts.size(), 1u);
  EXPECT_EQ(capture.Texts[0], "Error|Some required files are missing.");
  EXPECT_EQ(size_t(ChanList().Count()), channels);
}

// The Tools page's groups in their order, the last-tweaked submenus among them, and the
// external tools' heading at the end (hidden while no tool is named).
TEST_F(MainMenu, TheToolsPageHoldsItsGroupsInOrder) {
  std::vector<std::string> captions = Captions(MainForm->ToolsMenu);
  ASSERT_GE(captions.size(), 15u);
  EXPECT_EQ(std::vector<std::string>(captions.begin(), captions.begin() + 15),
            (std::vector<std::string>{"&Browser smart find...", "&One-click audio recording", "&Macros", "&Tessaly...",
                                      "-Clipboard", "Save audio clipboard to browser", "Save MIDI clipboard to browser",
                                      "-Score logger", "Dump score log to selected pattern", "-Last tweaked parameters",
                                      "Last tweaked", "Next to last tweaked", "-Plugins", "Refresh plugin list",
                                      "-External tools"}));
  EXPECT_EQ(MainForm->LastTweaked1Menu->Parent(), MainForm->ToolsMenu);
  EXPECT_EQ(MainForm->LastTweaked2Menu->Parent(), MainForm->ToolsMenu);
  EXPECT_EQ(MainForm->LastTweaked1Menu->Count(), 18) << "heading, 15 items, separator, link item";
}

// Tools > "&One-click audio recording" records into the playlist or the audio editor (without
// audio inputs it says why); Tools > Macros > "&Cancel recording" releases the record button.
TEST_F(MainMenu, RecordingItemsOfTheToolsPage) {
  TMenuItem* oneClick = MainForm->ToolsMenu->Find("&One-click audio recording");
  ASSERT_NE(oneClick, nullptr);
  EXPECT_EQ(Captions(oneClick), (std::vector<std::string>{"-I want to record audio...",
                                                           "Into &Sondrel audio editor/recorder",
                                                           "Into &playlist as an audio clip"}));
  EXPECT_TRUE(MainForm->OneClickRec2Menu->Default());
  MainForm->OneClickRec1Menu->Click();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].rfind("Audio recording not available|", 0), 0u);
  EXPECT_FALSE(RecordArmed);

  SetRecordArmed(true);
  TMenuItem* cancel = MainForm->ToolsMenu->Find("&Macros")->Find("&Cancel recording");
  ASSERT_NE(cancel, nullptr);
  cancel->Click();
  EXPECT_FALSE(RecordArmed);
}

TEST_F(MainMenu, SmartDisableSwitchesEverySlotAndGenerator) {
  SetProjectModified(false);
  MainForm->SmartDisableMenu->Click();
  int32_t slots = 0;
  for (int32_t t = 0; t < kMixerTrackCount; ++t)
    for (const TPluginRack& slot : FXTracks[t].Slots) slots += slot.SmartDisable != 0;
  EXPECT_EQ(slots, 1050);
  for (int32_t i = 0; i < ChanList().Count(); ++i) EXPECT_TRUE(ChanList().GetChannel(i)->SmartDisable) << i;
  EXPECT_EQ(ProjectModifiedState(), 1);
}

// The Help page's internet links: the link files of the program's "System/Internet/About/"
// folder become items by name, "&About..." stays last, and an item opens its file's address
// only when it is an http or https one.
TEST_F(MainMenu, TheHelpPagesInternetLinksOpenOnlyWebAddresses) {
  namespace fs = std::filesystem;
  test::TTempDir dir;
  const fs::path about = fs::path(dir.File("program")) / "System/Internet/About";
  fs::create_directories(about / "Community");
  struct TLink {
    const char *File, *Text, *Opens;
  } const links[] = {
      {"Home page.url", "[InternetShortcut]\r\nURL=https://example.org/home\r\n", "https://example.org/home"},
      {"Community/Forum.URL", "[{000214A0-0000-0000-C000-000000000046}]\nProp3=19,2\n[internetshortcut]\n url = http://example.org/forum \n",
       "http://example.org/forum"},
      {"Passwords.url", "[InternetShortcut]\nURL=file:///etc/passwd\n", nullptr},
      {"Script.url", "[InternetShortcut]\nURL=javascript:alert(1)\n", nullptr},
      {"Other.url", "[Other]\nURL=https://example.org/other-section\n", nullptr},
      {"Local.url", "[InternetShortcut]\nURL=/etc/passwd\n", nullptr},
  };
  for (const TLink& link : links) std::ofstream(about / link.File, std::ios::binary) << link.Text;
  std::ofstream(about / "Readme.txt") << "[InternetShortcut]\nURL=https://example.org/readme\n";

  const std::string program = ProgramFolders.Program;
  ProgramFolders.Program = dir.File("program") + "/";
  MainForm->FillHelpLinksMenu();
  MainForm->FillHelpLinksMenu();  // a rebuild keeps one item per file
  ProgramFolders.Program = program;
  TMenuItem* help = MainForm->HelpMenu;
  const std::vector<std::string> captions = Captions(help);
  ASSERT_GE(captions.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(captions.end() - 9, captions.end()),
            (std::vector<std::string>{"-Internet links", "Community/Forum", "Home page", "Local", "Other", "Passwords",
                                      "Script", "-", MainForm->AboutMenu->Caption()}));
  EXPECT_EQ(help->Items(help->Count() - 1), MainForm->AboutMenu);
  EXPECT_TRUE(MainForm->HelpLinksSepMenu->Visible());

  static std::vector<std::string> opened;
  const TShellRunner previous = SetShellRunner([](const std::vector<std::string>& argv) {
    opened.push_back(argv.back());
    return true;
  });
  for (const TLink& link : links) {
    opened.clear();
    fs::path name = fs::path(link.File).replace_extension();
    TMenuItem* item = help->Find(name.generic_string());
    ASSERT_NE(item, nullptr) << link.File;
    item->Click();
    if (link.Opens) {
      ASSERT_EQ(opened.size(), 1u) << link.File;
      EXPECT_EQ(opened[0], link.Opens);
    } else {
      EXPECT_TRUE(opened.empty()) << link.File << " opened " << (opened.empty() ? "" : opened[0]);
    }
  }
  SetShellRunner(previous);

  // Without link files the heading hides and only the fixed items stay.
  ProgramFolders.Program = dir.File("none") + "/";
  MainForm->FillHelpLinksMenu();
  ProgramFolders.Program = program;
  EXPECT_FALSE(MainForm->HelpLinksSepMenu->Visible());
  EXPECT_EQ(help->Find("Home page"), nullptr);
  EXPECT_EQ(help->Items(help->Count() - 1), MainForm->AboutMenu);
}

// "Refresh plugin list" of the Add and Tools pages scans as the Settings dialog's "Deep / slow
// scan" box was left, says what the scan did, and shows the installed plugins in the browser.
TEST_F(MainMenu, RefreshPluginListScansAsTheSettingsBoxSaysAndTellsWhatItDid) {
  ASSERT_NE(PluginScanner, nullptr);
  test::TTempDir dir;
  std::filesystem::create_directories(dir.File("base"));
  // The scan writes its database under the scanner's folder: a folder of the test's own.
  const std::string base = PluginScanner->BaseFolder;
  PluginScanner->SetBaseFolder(dir.File("base") + "/");
  int32_t stored = 0;
  PluginScanner->OnStoreDone = [&stored](TPluginScanner&) { ++stored; };
  struct TRevealHooks : TPluginHostHooks {
    std::vector<int32_t> Flags;
    void RevealPluginDatabase(int32_t flags) override { Flags.push_back(flags); }
  } reveal;
  TPluginHostHooks* previous = SetPluginHostHooks(&reveal);
  CreateSettingsStore();
  ASSERT_NE(SettingsStore, nullptr);

  struct TCase {
    TMenuItem* Page;
    bool Deep;
    const char* Caption;
    int32_t Stored;
  } const cases[] = {{MainForm->AddMenu, false, "Scan completed", 1}, {MainForm->ToolsMenu, true, "Scan in progress", 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    SettingsStore->WriteBool("General\\MIDIForm", "DeepPlugScanBox", c.Deep);
    Boxes.Shown.clear();
    reveal.Flags.clear();
    TMenuItem* item = c.Page->Find("Refresh plugin list");
    ASSERT_NE(item, nullptr);
    item->Click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].rfind(std::string(c.Caption) + "|", 0), 0u) << Boxes.Shown[0];
    EXPECT_NE(Boxes.Shown[0].find(c.Deep ? "deep scan of your installed plugins" : "fast & safe scan"), std::string::npos);
    EXPECT_NE(Boxes.Shown[0].find("The plugin database is a standard folder on your disk"), std::string::npos);
    // A fast scan stores the database at once; a deep one is left to the scanner program.
    EXPECT_EQ(stored, c.Stored);
    EXPECT_EQ(reveal.Flags, std::vector<int32_t>{15}) << "the installed plugins, both branches and New open";
  }
  SettingsStore->WriteBool("General\\MIDIForm", "DeepPlugScanBox", false);
  SetPluginHostHooks(previous);
  PluginScanner->OnStoreDone = nullptr;
  PluginScanner->SetBaseFolder(base);
}

TEST_F(MainMenu, TheSystemMenuNamesTheProgramAndSpansOnlyOverMonitors) {
  TTarlomixMainForm& f = *MainForm;
  ASSERT_NE(f.SysMenu, nullptr);
  f.SysMenuPopup(nullptr);
  TMenuItem* root = f.SysMenu->Items();
  EXPECT_EQ(root->Items(0)->Caption(), "-Veldane 12.0.0");
  const auto item = [&](const char* name) {
    for (int32_t i = 0; i < root->Count(); ++i)
      if (root->Items(i)->Name() == name) return root->Items(i);
    return static_cast<TMenuItem*>(nullptr);
  };
  ASSERT_NE(item("SysSpanMenu"), nullptr);
  EXPECT_EQ(item("SysSpanMenu")->Caption(), "Maximize to all monitors");
  EXPECT_FALSE(item("SysSpanMenu")->Enabled()) << "one monitor";
  EXPECT_FALSE(item("SysStopMenu")->Enabled()) << "nothing plays";
  EXPECT_TRUE(item("SysMaximizeMenu")->Enabled());
  item("SysMaximizeMenu")->Click();
  Application->ProcessMessages();
  EXPECT_EQ(f.WindowState(), TWindowState::wsMaximized);
  f.SysMenuPopup(nullptr);
  EXPECT_FALSE(item("SysMaximizeMenu")->Enabled());
  EXPECT_TRUE(item("SysRestoreMenu")->Enabled());
  item("SysRestoreMenu")->Click();
  EXPECT_EQ(f.WindowState(), TWindowState::wsNormal);
}

TEST_F(MainMenu, TheTransportKeys) {
  TTarlomixMainForm& f = *MainForm;
  // Space held: one start, repeats do nothing; again: stop.
  EXPECT_EQ(SendKey(VK_SPACE), 1);
  EXPECT_TRUE(f.StartBtn->Down());
  EXPECT_EQ(SendKey(VK_SPACE, false, false, false, true), 1);
  EXPECT_TRUE(f.StartBtn->Down()) << "a repeat does not stop";
  const bool remember = RememberSeekTime;
  RememberSeekTime = true;
  SeekMarker = 96;
  SendKey(VK_SPACE, false, true);
  RememberSeekTime = remember;
  EXPECT_FALSE(f.StartBtn->Down());
  EXPECT_EQ(SeekMarker, -1) << "Shift+Space forgets the seek marker";
  // Ctrl+Space and Pause pause.
  SendKey(VK_SPACE);
  SendKey(VK_SPACE, true);
  EXPECT_FALSE(f.StartBtn->Down());
  SendKey(VK_PAUSE);
  SendKey(VK_PAUSE);
  EXPECT_FALSE(f.StartBtn->Down());
  // "R" arms recording; with the typing keyboard it plays, and Shift+R arms.
  const bool armed = f.RecBtn->Down();
  SendKey('R');
  EXPECT_NE(f.RecBtn->Down(), armed);
  SendKey('R');
  EXPECT_EQ(f.RecBtn->Down(), armed);
  // The number pad selects patterns.
  SendKey(96 + 4);
  EXPECT_EQ(CurrentPattern, 4);
  SendKey(107);
  EXPECT_EQ(CurrentPattern, 5);
  SendKey(109);
  SendKey(109);
  EXPECT_EQ(CurrentPattern, 3);

  // The keys that run numbered commands.
  MainWindowTransport = &RecordCall;
  struct TCase {
    uint32_t Key, Command;
  } cases[] = {{VK_F3, 90}, {178, 11}, {179, 10}, {250, 10}};
  for (const TCase& c : cases) {
    gCalls.clear();
    EXPECT_EQ(SendKey(c.Key), 1) << c.Key;
    ASSERT_EQ(gCalls.size(), 1u) << c.Key;
    EXPECT_EQ(gCalls[0].Command, c.Command) << c.Key;
    EXPECT_EQ(gCalls[0].Value, 1);
    EXPECT_EQ(gCalls[0].Flags, 6) << c.Key;
  }
}

TEST_F(MainMenu, OwnTransportKeys) {
  TTarlomixMainForm& f = *MainForm;
  const bool own = OwnTransport;
  OwnTransport = true;
  const bool pattern = f.PatBtn->Down();
  SendKey('L');
  EXPECT_NE(f.PatBtn->Down(), pattern);
  SendKey('L');

  // Number pad 0 with Ctrl+Alt runs the tempo at half speed until the key is released.
  ASSERT_EQ(SendKey(96, true, false, true), 1);
  EXPECT_DOUBLE_EQ(TempoNudge.load(), 0.5);
  SendKey(96, true, false, true, true);
  EXPECT_DOUBLE_EQ(TempoNudge.load(), 0.5) << "held";
  EXPECT_EQ(SendMessage(f.Handle(), WM_KEYUP, 96, 1), 1);
  EXPECT_DOUBLE_EQ(TempoNudge.load(), 1.0) << "released";

  // Number pad * moves a bar on (four with Ctrl); Alt+* jumps to the next marker.
  // A pattern of sixteen bars to move in.
  PatternNoteChannel(CurrentPattern, true)->AddNoteFields(15 * TicksPerBar, 0x4000, 96, 60, 0, 0);
  UpdatePatternLength(CurrentPattern);
  SetPlayMode(0, 0);
  UpdatePlaybackRange();
  SetSongPosition(0, 0);
  ASSERT_EQ(SendKey(106), 1);
  EXPECT_EQ(GetSongPos(), TicksPerBar);
  SendKey(106, true);
  EXPECT_EQ(GetSongPos(), 5 * TicksPerBar);
  TTimeMarkerChan& markers = PatternTable[CurrentPattern].Markers;
  ClearMarkers(markers);
  AddMarker(markers, 100, "one", 0);
  AddMarker(markers, 7 * TicksPerBar, "two", 0);
  SendKey(106, false, false, true);
  EXPECT_EQ(GetSongPos(), 7 * TicksPerBar);
  ClearMarkers(markers);
  SetSongPosition(0, 0);

  OwnTransport = false;
  EXPECT_EQ(SendKey('L'), 0) << "without its own transport the key passes on";
  EXPECT_EQ(SendKey(106), 0);
  OwnTransport = own;
}

// Backspace switches the main snap to "(none)", and again back to the snap it had.
TEST_F(MainMenu, BackspaceSwitchesTheSnapOffAndBack) {
  SelectMainSnap(8);
  TQuickCombo* select = SnapPanel().SnapSelect;
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(SendKey(VK_BACK), 1);
  EXPECT_EQ(MainSwitches.Snap, 3);
  EXPECT_EQ(select->GetItemIndex(), 3);
  EXPECT_EQ(select->Items()[select->GetItemIndex()], "(none)");
  SendKey(VK_BACK, false, false, false, true);
  EXPECT_EQ(MainSwitches.Snap, 3) << "a held key acts once";
  SendKey(VK_BACK);
  EXPECT_EQ(MainSwitches.Snap, 8);
  EXPECT_EQ(select->GetItemIndex(), 8);
  EXPECT_EQ(select->Items()[select->GetItemIndex()], "Step");
}

// With the typing keyboard "R" plays its note and leaves recording alone; Shift+R arms.
TEST_F(MainMenu, TheTypingKeyboardTakesRAndShiftRArms) {
  TTarlomixMainForm& f = *MainForm;
  const bool armed = f.RecBtn->Down();
  {
    const TTypingR typing;
    const intptr_t r = TTypingR::kData;
    EXPECT_EQ(SendMessage(f.Handle(), WM_KEYDOWN, 'R', r), 1);
    EXPECT_EQ(TypingNoteCounts[64], 1) << "the note plays";
    EXPECT_EQ(f.RecBtn->Down(), armed);
    SendMessage(f.Handle(), WM_KEYUP, 'R', r | (intptr_t(3) << 30));
    EXPECT_EQ(TypingNoteCounts[64], 0);
    headless::Key(VK_SHIFT, true);
    Application->ProcessMessages();
    EXPECT_EQ(SendMessage(f.Handle(), WM_KEYDOWN, 'R', r), 1);
    headless::Key(VK_SHIFT, false);
    Application->ProcessMessages();
    EXPECT_NE(f.RecBtn->Down(), armed) << "Shift+R arms";
    EXPECT_EQ(TypingNoteCounts[64], 0);
  }
  // Recording back as it was, with the typing keyboard off again.
  if (f.RecBtn->Down() != armed) SendKey('R');
}

TEST_F(MainMenu, ApplicationCommandsRunTheirTransportCommands) {
  MainWindowTransport = &RecordCall;
  struct TCase {
    uint32_t AppCommand, Command;
  } cases[] = {{46, 10}, {47, 10}, {48, 12}, {49, 14}, {50, 13}, {51, 5}, {52, 6},
               {13, 11}, {32, 92}, {36, 51}, {37, 50}, {38, 52}};
  for (const TCase& c : cases) {
    gCalls.clear();
    EXPECT_EQ(SendMessage(MainForm->Handle(), WM_APPCOMMAND, 0, intptr_t(c.AppCommand) << 16), 1) << c.AppCommand;
    ASSERT_EQ(gCalls.size(), 1u) << c.AppCommand;
    EXPECT_EQ(gCalls[0].Command, c.Command) << c.AppCommand;
  }
  gCalls.clear();
  EXPECT_EQ(SendMessage(MainForm->Handle(), WM_APPCOMMAND, 0, intptr_t(99) << 16), 0) << "the default handler";
  EXPECT_TRUE(gCalls.empty());
  // Undo and redo click "Undo".
  ResetUndoHistory();
  SaveUndo("an edit", ukPatternNotes);
  const int32_t level = UndoLevel();
  SendMessage(MainForm->Handle(), WM_APPCOMMAND, 0, intptr_t(34) << 16);
  EXPECT_NE(UndoLevel(), level);
  SendMessage(MainForm->Handle(), WM_APPCOMMAND, 0, intptr_t(35) << 16);
  EXPECT_EQ(UndoLevel(), level) << "again: redone";
  // New (29) clicks the File page's "&New" (its handler counted here).
  TMenuItem* item = MainForm->FileMenu->Find("&New");
  ASSERT_NE(item, nullptr);
  const TNotifyEvent kept = item->OnClick;
  int32_t clicks = 0;
  item->OnClick.Code = [](void* data, TObject*) { ++*static_cast<int32_t*>(data); };
  item->OnClick.Data = &clicks;
  EXPECT_EQ(SendMessage(MainForm->Handle(), WM_APPCOMMAND, 0, intptr_t(29) << 16), 1);
  item->OnClick = kept;
  EXPECT_EQ(clicks, 1);
}

TEST_F(MainMenu, TheBrowserKeysWorkTheShownBrowser) {
  TTarlomixMainForm& f = *MainForm;
  if (f.BrowserShown()) f.ViewSampleBrowserMenuClick(nullptr);
  for (uint32_t key : {0xA6u, 0xA7u, 0xA8u, 0xACu}) EXPECT_EQ(SendKey(key), 0) << key << ": no browser shown";
  f.ViewSampleBrowserMenuClick(nullptr);
  Application->ProcessMessages();
  ASSERT_TRUE(f.BrowserShown());
  TSampleListForm* browser = f.SampleListForm;
  const int32_t reads = browser->RereadCount;
  EXPECT_EQ(SendKey(0xA8), 1) << "refresh";
  EXPECT_EQ(browser->RereadCount, reads + 1);
  EXPECT_EQ(SendKey(0xA8, false, false, false, true), 1) << "a held key's repeat is taken";
  EXPECT_EQ(browser->RereadCount, reads + 1) << "and does nothing";
  for (uint32_t key : {0xA6u, 0xA7u, 0xACu}) EXPECT_EQ(SendKey(key), 1) << key;
  // The application commands of the browser's refresh and home.
  EXPECT_EQ(SendMessage(f.Handle(), WM_APPCOMMAND, 0, intptr_t(3) << 16), 1);
  EXPECT_EQ(browser->RereadCount, reads + 2);
  EXPECT_EQ(SendMessage(f.Handle(), WM_APPCOMMAND, 0, intptr_t(7) << 16), 1);
  f.ViewSampleBrowserMenuClick(nullptr);
}

// Typed in the browser's tree, Space plays and stops, the number pad's + and − step through the
// patterns and the keyboard's browser keys work the browser; the keys the tree has no use for
// are the main window's (a letter arms recording, the number pad's digits choose a pattern).
TEST_F(MainMenu, TheBrowserTreeLeavesTheMainWindowTheKeysItDoesNotUse) {
  TTarlomixMainForm& f = *MainForm;
  if (!f.BrowserShown()) f.ViewSampleBrowserMenuClick(nullptr);
  Application->ProcessMessages();
  ASSERT_TRUE(f.BrowserShown());
  TSampleListForm* browser = f.SampleListForm;
  browser->SBTree->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(browser->SBTree->Focused());
  const auto press = [](uint32_t key) {
    headless::KeyPress(key);
    Application->ProcessMessages();
  };
  press(VK_SPACE);
  EXPECT_TRUE(f.StartBtn->Down()) << "Space plays";
  press(VK_SPACE);
  EXPECT_FALSE(f.StartBtn->Down()) << "and stops";
  ASSERT_EQ(CurrentPattern, 1);
  press(107);
  EXPECT_EQ(CurrentPattern, 2);
  press(109);
  EXPECT_EQ(CurrentPattern, 1);
  press(96 + 4);
  EXPECT_EQ(CurrentPattern, 4) << "the number pad's digits choose the pattern";
  press(96 + 1);
  ASSERT_EQ(CurrentPattern, 1);
  const bool armed = f.RecBtn->Down();
  press('R');
  EXPECT_NE(f.RecBtn->Down(), armed) << "R arms recording";
  press('R');
  EXPECT_EQ(f.RecBtn->Down(), armed);
  const int32_t reads = browser->RereadCount;
  press(0xA8);
  EXPECT_EQ(browser->RereadCount, reads + 1) << "the keyboard's refresh key";
  f.ViewSampleBrowserMenuClick(nullptr);
}

// A typing-keyboard key pressed and released in the browser's tree starts its note and ends it.
TEST_F(MainMenu, ATypingKeyReleasedInTheBrowserTreeEndsItsNote) {
  TTarlomixMainForm& f = *MainForm;
  const TTypingR typing;
  struct THide {
    TTarlomixMainForm& F;
    ~THide() {
      if (F.BrowserShown()) F.ViewSampleBrowserMenuClick(nullptr);
    }
  } hide{f};
  if (!f.BrowserShown()) f.ViewSampleBrowserMenuClick(nullptr);
  Application->ProcessMessages();
  ASSERT_TRUE(f.BrowserShown());
  f.SampleListForm->SBTree->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(f.SampleListForm->SBTree->Focused());
  DeviceKey('R', TTypingR::kScan, true, false, 0);
  Application->ProcessMessages();
  EXPECT_EQ(TypingNoteCounts[TTypingR::kNote], 1) << "the note plays";
  DeviceKey('R', TTypingR::kScan, false, false, 0);
  Application->ProcessMessages();
  EXPECT_EQ(TypingNoteCounts[TTypingR::kNote], 0) << "and ends with the key";
}

// Tools > "Save audio clipboard to browser" and "Save MIDI clipboard to browser": enabled for
// what the clipboard holds, each writes the clipboard's bytes to a new file in the clipboard
// files folder (a second one beside the first), which the browser then selects.
TEST_F(MainMenu, TheClipboardItemsSaveTheClipboardAsNewFilesTheBrowserSelects) {
  TTarlomixMainForm& f = *MainForm;
  auto item = [&f](const char* name) {
    for (int32_t i = 0; i < f.ToolsMenu->Count(); ++i)
      if (f.ToolsMenu->Items(i)->Name() == name) return f.ToolsMenu->Items(i);
    return static_cast<TMenuItem*>(nullptr);
  };
  TMenuItem* audio = item("SaveAudioClipboardMenu");
  TMenuItem* midi = item("SaveMIDIClipboardMenu");
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(audio->Caption(), "Save audio clipboard to browser");
  EXPECT_EQ(midi->Caption(), "Save MIDI clipboard to browser");
  // The files land in the user's own data folder, here a fresh one.
  test::TScopedHome home;
  // The browser adds the folder to its search-path rows, which live in the settings.
  test::TScopedSettingsFile settingsFile;
  const bool hadStore = SettingsStore != nullptr;
  if (!hadStore) CreateSettingsStore();
  test::TScopeExit freeStore([hadStore] {
    if (!hadStore) FreeSettingsStore();
  });
  ASSERT_NE(SettingsStore, nullptr);
  const std::filesystem::path folder = std::filesystem::path(ClipboardFilesFolder()).parent_path();
  EXPECT_EQ(folder, std::filesystem::path(home.Path()) / "data/Quillmark/Veldane/Data/Patches/Clipboard files");
  struct TCleanup {
    ~TCleanup() { EmptyClipboard(); }
  } cleanup;
  if (!f.BrowserShown()) f.ViewSampleBrowserMenuClick(nullptr);
  Application->ProcessMessages();

  EmptyClipboard();
  f.MainMenu->OnPopup(f.MainMenu);
  EXPECT_FALSE(audio->Enabled());
  EXPECT_FALSE(midi->Enabled());
  audio->Click();
  EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing without wave audio on the clipboard";

  // A wave made by sox.
  test::TTempDir dir;
  const std::string made = dir.File("tone.wav");
  int status = -1;
  test::ToolOutput({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", made, "synth", "0.1", "sine", "440"}, &status);
  ASSERT_EQ(status, 0);
  std::ifstream in(made, std::ios::binary);
  const std::vector<uint8_t> wave((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(wave.size(), 44u);
  ASSERT_TRUE(SetClipboardData(CF_WAVE, wave.data(), wave.size()));
  f.MainMenu->OnPopup(f.MainMenu);
  EXPECT_TRUE(audio->Enabled());
  EXPECT_FALSE(midi->Enabled());
  audio->Click();
  const std::filesystem::path first = folder / "Audio clipboard.wav";
  ASSERT_TRUE(std::filesystem::exists(first));
  std::ifstream saved(first, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>()), wave);
  EXPECT_EQ(test::ToolOutput({"soxi", "-s", first.string()}), "4410\n");
  TSampleListForm* browser = f.SampleListForm;
  ASSERT_NE(browser, nullptr);
  const TSBNodeInfo* focused = browser->Model().Info(browser->SBTree->FocusedNode());
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(std::filesystem::path(focused->Path), first) << "the browser selects the new file";
  audio->Click();
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u) << "a second save keeps the first file";

  // A MIDI file's bytes under "Standard MIDI File".
  const uint8_t smf[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
  ASSERT_TRUE(SetClipboardData(RegisterClipboardFormat("Standard MIDI File"), smf, sizeof smf));
  f.MainMenu->OnPopup(f.MainMenu);
  EXPECT_FALSE(audio->Enabled());
  EXPECT_TRUE(midi->Enabled());
  midi->Click();
  std::ifstream mid(folder / "MIDI clipboard.mid", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(mid)), std::istreambuf_iterator<char>()),
            std::vector<uint8_t>(std::begin(smf), std::end(smf)));
}

TEST_F(MainMenu, ScrollLockSwitchesAutoScrollingOppositeToItsLight) {
  TQuickBtn* follow = SnapPanel().AutoScrollBtn;
  ASSERT_NE(follow, nullptr);
  MainForm->SetFocus();
  Application->ProcessMessages();
  for (int press = 0; press < 2; ++press) {
    const bool was = follow->Down();
    headless::KeyPress(VK_SCROLL);
    Application->ProcessMessages();
    const bool light = GetKeyState(VK_SCROLL) & 1;
    EXPECT_EQ(follow->Down(), !light) << press;
    EXPECT_NE(follow->Down(), was) << press;
    EXPECT_EQ(FollowPlayback, follow->Down()) << "its handler ran";
  }
}

TEST_F(MainMenu, TheMediaSelectAndSecondLaunchKeysOpenAndCloseTheProjectPicker) {
  const int32_t animations = FancyAnimationsLevel;
  FancyAnimationsLevel = 0;  // a closed picker goes at once
  for (uint32_t command : {16u, 18u}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(PlugListForm, nullptr);
    EXPECT_TRUE(MainForm->WMAppCommand(command));
    ASSERT_NE(PlugListForm, nullptr);
    TPlugListForm* picker = PlugListForm;
    EXPECT_EQ(picker->Model.Mode, kPickerProject);
    AnimTimerRemoveObject(picker);
    const HWND wnd = HWND(picker->Handle());
    EXPECT_TRUE(MainForm->WMAppCommand(command));
    EXPECT_EQ(PlugListForm, nullptr) << "a second press closes it";
    for (int i = 0; i < 20 && IsWindow(wnd); ++i) Application->ProcessMessages();
  }
  FancyAnimationsLevel = animations;
}

TEST_F(MainMenu, PurgingUnusedAudioClipsDeletesOnlyTheClipsNothingPlays) {
  while (ChanList().Count() > 0) DeleteChannel(0);
  TPublicChannel* generator = AddChannel(-1, 0);  // unused, but no audio clip
  TPublicChannel* used = AddChannel(-1, 0);
  TPublicChannel* unused = AddChannel(-1, 0);
  for (TPublicChannel* clip : {used, unused}) clip->SetKind(4, false);
  RebuildChannelKindLists();
  ASSERT_EQ(ChannelKindLists[4].size(), 2u);
  SongPlaylist->AddNoteFields(0, used->Index << 16, 384, 0, 0, 0);
  TMenuItem* macros = nullptr;
  for (int32_t i = 0; i < MainForm->ToolsMenu->Count(); ++i)
    if (MainForm->ToolsMenu->Items(i)->Name() == "MacrosMenu") macros = MainForm->ToolsMenu->Items(i);
  ASSERT_NE(macros, nullptr);
  TMenuItem* purge = nullptr;
  for (int32_t i = 0; i < macros->Count(); ++i)
    if (macros->Items(i)->Name() == "PurgeUnusedMenu") purge = macros->Items(i);
  ASSERT_NE(purge, nullptr);
  EXPECT_EQ(purge->Caption(), "Purge &unused audio clips");
  purge->Click();
  Application->ProcessMessages();
  ASSERT_EQ(ChanList().Count(), 2);
  EXPECT_EQ(ChanList().GetChannel(0), generator);
  EXPECT_EQ(ChanList().GetChannel(1), used);
  EXPECT_TRUE(generator->Selected) << "the first channel is the selected one";
  EXPECT_FALSE(used->Selected);
  SongPlaylist->Reset();
}

}  // namespace
}  // namespace kw
