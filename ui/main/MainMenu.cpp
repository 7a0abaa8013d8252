// The main window's menu: its pages, the bar on the control tool bar that shows it, the right
// press that opens it, the view items by window kind, undo by name and the Tools commands.
#include "ui/main/MainMenu.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/FileNames.h"
#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/QuickRegIniFile.h"
#include "core/UserFolders.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/FXTrack.h"
#include "engine/MIDIExportPrep.h"
#include "engine/PluginHostHooks.h"
#include "engine/PluginScanner.h"
#include "engine/PublicChannel.h"
#include "engine/RecordingControls.h"
#include "engine/ScoreLogDump.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "core/GUIUpdate.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/WPControl.h"
#include "gui/controls/NewMenu.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/KeyPresses.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorDigiWheel.h"
#include "online/OnlineServices.h"
#include "platform/Clipboard.h"
#include "platform/MessageBox.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"
#include "song/MidiStream.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/SongReset.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteToolForm.h"
#include "ui/editors/NoteToolRiffForm.h"
#include "midi/MIDIDevices.h"
#include "ui/main/MIDILights.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/TapTempoForm.h"
#include "ui/main/WindowLayout.h"
#include "ui/main/WorkWallpaper.h"
#include "ui/browser/PickerForm.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/mixer/FXForm.h"
#include "ui/playlist/PerformanceView.h"
#include "ui/rack/StepSeqForm.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

namespace {
constexpr uint32_t kMenuBarTextColour = 0xE5E1D9;
constexpr int32_t kMenuBarItemPadding = 4, kMinCaptionWidth = 64, kInfoBoxWidth = 128;
// What the info box may take beyond that when the bar has room: a hint reads whole in it.
constexpr int32_t kInfoBoxMaxWidth = 420;
// The hint label sits 3 units in and is 20 narrower than its box; its progress bar with the
// gap before it (62 units) and a few letters make the box's least width.
constexpr int32_t kInfoLeastWidth = 23 + 70;
}  // namespace

namespace fs = std::filesystem;

namespace {

TViewWindow gViews[vkViewKinds];

TQuickMenuItem* AddItem(TMenuItem* parent, const char* name, const std::string& caption, TShortCut keys,
                        const TNotifyEvent& onClick) {
  TQuickMenuItem* item = AddQuickMenuItem(parent, -1, caption, onClick);
  if (name) item->SetName(name);
  item->SetShortCut(keys);
  return item;
}

}  // namespace

void RegisterViewWindow(int32_t kind, TViewWindow view) {
  if (kind < 0 || kind >= vkViewKinds) return;
  gViews[kind] = std::move(view);
}

const TViewWindow* ViewWindow(int32_t kind) {
  if (kind < 0 || kind >= vkViewKinds || !gViews[kind].Toggle) return nullptr;
  return &gViews[kind];
}

namespace {

// Deletes the audio clip channels nothing plays (the rack keeps one channel); the first
// channel is then the selected one.
void PurgeUnusedAudioClips(TTarlomixMainForm& form) {
  TWaitCursorScope wait;
  form.SetHintBarTextNow("Finding & deleting channels...");
  form.SelectUnusedChannels();
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    if (TPublicChannel* c = ChanList().GetChannel(i); c->Kind != ckAudioClip) c->SetSelected(false);
  DeleteSelectedChannels();
  for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->SetSelected(i == 0);
  RebuildShownChannels();
  form.SetHintBarText("");
}

}  // namespace

void TTarlomixMainForm::MakeMainMenu() {
  MainMenu = new TQuickPopupMenu(this);
  MainMenu->SetName("MainMenu");
  MainMenu->OnPopup = MakeNotify<&TTarlomixMainForm::MainMenuPopup>(this);
  TMenuItem* root = MainMenu->Items();
  const TNotifyEvent command = MakeNotify<&TTarlomixMainForm::MainMenuClick>(this);
  const TNotifyEvent none;
  FileMenu = AddItem(root, "FileMenu", "&File", scNone, none);
  EditMenu = AddItem(root, "EditMenu", "&Edit", scNone, none);
  AddMenu = AddItem(root, "AddMenu", "&Add", scNone, none);
  PatternsMenu = AddItem(root, "PatternsMenu", "&Patterns", scNone, none);
  ViewMenu = AddItem(root, "ViewMenu", "&View", scNone, none);
  OptionsMenu = AddItem(root, "OptionsMenu", "&Options", scNone, none);
  ToolsMenu = AddItem(root, "ToolsMenu", "&Tools", scNone, none);
  HelpMenu = AddItem(root, "HelpMenu", "&?", scNone, none);

  // Edit: undo by the step's name; the clipboard items show with an editor at work.
  UndoMenu = AddItem(EditMenu, "UndoMenu", "Undo", TShortCut(scCtrl | 'Z'), command);
  UndoBackMenu = AddItem(EditMenu, "UndoBackMenu", "Undo backwards", TShortCut(scCtrl | scAlt | 'Z'), command);
  EditClipSepMenu = AddItem(EditMenu, "EditClipSepMenu", "-", scNone, none);
  CutMenu = AddItem(EditMenu, "CutMenu", "Cu&t", TShortCut(scCtrl | 'X'), command);
  CopyMenu = AddItem(EditMenu, "CopyMenu", "&Copy", TShortCut(scCtrl | 'C'), command);
  PasteMenu = AddItem(EditMenu, "PasteMenu", "&Paste", TShortCut(scCtrl | 'V'), command);

  // Add: the channel rack's "&Add one" and the plugin favourites join here once they exist.
  AddItem(AddMenu, "AddChannelMenu", "&Channel", scNone, none)->SetEnabled(false);
  AddItem(AddMenu, "AddEffectMenu", "&Effect", scNone, none)->SetEnabled(false);
  AddItem(AddMenu, "AddViewPickerMenu", "&View plugin picker", scNone, command);
  AddItem(AddMenu, "RescanPluginsFastMenu", "Refresh plugin list", scNone, command);

  // View: one item per window kind; the shortcuts are the main window's keys.
  ViewMenu->SetName("ViewMenu");
  const TNotifyEvent view = MakeNotify<&TTarlomixMainForm::ViewMenuClick>(this);
  struct TViewItem {
    const char *Name, *Caption;
    uint32_t Keys;
  };
  const TViewItem views[vkViewKinds] = {
      {"ViewPlaylistMenu", "&Playlist", VK_F5},
      {"ViewPRMenu", "P&iano roll", VK_F7},
      {"ViewStepSeqMenu", "&Channel rack", VK_F1 + 5},
      {"ViewMixerMenu", "&Mixer", VK_F1 + 8},
      {"ViewSampleBrowserMenu", "&Browser", TShortCut(scAlt | (VK_F1 + 7))},
      {"ViewProjPickerMenu", "Project picker", TShortCut(scCtrl | (VK_F1 + 7))},
      {"ViewPlugPickerMenu", "Plugin picker", VK_F1 + 7},
      {"ViewTapTempoMenu", "&Tempo tapper", TShortCut(scCtrl | VK_F5)},
  };
  AddItem(ViewMenu, nullptr, "-Windows", scNone, none);
  for (int32_t kind = 0; kind < vkViewKinds; ++kind) {
    ViewMenus[kind] = AddItem(ViewMenu, views[kind].Name, views[kind].Caption, TShortCut(views[kind].Keys), view);
    ViewMenus[kind]->Tag = kind;
  }
  AddItem(ViewMenu, nullptr, "-Layout", scNone, none);
  CloseAllMenu = AddItem(ViewMenu, "CloseAllMenu", "Close all windows", TShortCut(VK_F1 + 11), command);
  CloseAllXMenu = AddItem(ViewMenu, "CloseAllXMenu", "Close all unfocused windows", TShortCut(scCtrl | (VK_F1 + 11)), command);
  // The arrangement presets by tag (−1 realigns); the menu's call also stores the layout.
  ArrangeMenu = AddItem(ViewMenu, "ArrangeMenu", "Arrange windows", scNone, none);
  const TNotifyEvent arrange = MakeNotify<&TTarlomixMainForm::ArrangeMenuClick>(this);
  for (auto [caption, keys, tag] : {std::tuple{"&Realign", TShortCut(scCtrl | scShift | 'H'), -1},
                                    std::tuple{"Desktop (default)", TShortCut(scNone), 0},
                                    std::tuple{"Desktop (alternate)", TShortCut(scNone), 1},
                                    std::tuple{"Tablet (default)", TShortCut(scNone), 2},
                                    std::tuple{"Tablet (alternate)", TShortCut(scNone), 3}})
    AddItem(ArrangeMenu, nullptr, caption, keys, arrange)->Tag = tag;
  AddItem(ArrangeMenu, "SaveArrangementMenu", "&Save current arrangement", scNone, command);
  TMenuItem* background = AddItem(ViewMenu, "BackMenu", "Background", scNone, none);
  AddItem(background, "BackPicMenu", "Set image wallpaper...", scNone, command);
  AddItem(background, "BackHTMLMenu", "Set dynamic wallpaper / HTML document...", scNone, command);
  // The current project's branches in the browser, by their row kinds.
  AddItem(ViewMenu, nullptr, "-Browser", scNone, none);
  const TNotifyEvent branch = MakeNotify<&TTarlomixMainForm::EEPatPBMenuClick>(this);
  for (auto [name, caption, tag] : {std::tuple{"ViewPBHistoryMenu", "&Undo history", -108},
                                    std::tuple{"ViewPBPatternsMenu", "P&atterns", -107},
                                    std::tuple{"ViewPBEffectsMenu", "&Effects in use", -105},
                                    std::tuple{"ViewPBGeneratorsMenu", "&Generators in use", -104},
                                    std::tuple{"ViewPBRemoteMenu", "&Remote control", -103}})
    AddItem(ViewMenu, name, caption, scNone, branch)->Tag = tag;
  // The tool bars' own menu (show, lock, hide) is the View page's "Toolbars".
  if (ViewTBMenu) {
    TMenuItem* bars = AddItem(ViewMenu, "ViewTBSubMenu", "Toolbars", scNone, none);
    bars->SetEnabled(false);
  }

  // The windows of today's program register their views.
  RegisterViewWindow(vkPlaylist, {[this] { ViewPlaylistMenuClick(nullptr); },
                                  [] { return PlaylistForm && PlaylistForm->Visible(); }});
  RegisterViewWindow(vkPianoRoll, {[this] { ViewPRMenuClick(nullptr); },
                                   [] { return LastPianoRollForm && LastPianoRollForm->Visible(); }});
  RegisterViewWindow(vkBrowser, {[this] { ViewSampleBrowserMenuClick(nullptr); }, [this] { return BrowserShown(); }});
  RegisterViewWindow(vkChannelRack,
                     {[this] { ToggleChannelRack(WorkPanel); }, [] { return ChannelRackVisible(); }});
  RegisterViewWindow(vkMixer, {[this] { ToggleMixerWindow(WorkPanel); }, [] { return FXForm && FXForm->Visible(); }});
  RegisterViewWindow(vkTempoTapper,
                     {[this] { ViewTapTempoMenuClick(); }, [] { return TapTempoForm && TapTempoForm->Visible(); }});
  // The pickers: a second press closes the open one.
  RegisterViewWindow(vkProjectPicker, {[] { ShowPickerList(1, -1, -10); }, [] { return PlugListForm != nullptr; }});
  RegisterViewWindow(vkPluginPicker, {[] { ShowPickerList(0, -1, -10); }, [] { return PlugListForm != nullptr; }});

  FillOptionsMenu();

  // Tools.
  AddItem(ToolsMenu, "BrowserSmartFindMenu", "&Browser smart find...", TShortCut(scCtrl | 'F'),
          MakeNotify<&TTarlomixMainForm::BrowserSmartFindMenuClick>(this));
  TMenuItem* oneClick = AddItem(ToolsMenu, "OneClickRecMenu", "&One-click audio recording", scNone, none);
  AddItem(oneClick, nullptr, "-I want to record audio...", scNone, none);
  OneClickRec2Menu = AddItem(oneClick, "OneClickRec2Menu", "Into &Sondrel audio editor/recorder", scNone, command);
  OneClickRec2Menu->Tag = 1;
  OneClickRec2Menu->SetDefault(true);
  OneClickRec1Menu = AddItem(oneClick, "OneClickRec1Menu", "Into &playlist as an audio clip", scNone, command);
  TMenuItem* macros = AddItem(ToolsMenu, "MacrosMenu", "&Macros", scNone, none);
  AddItem(macros, "CancelRecMenu", "&Cancel recording", scNone, command);
  PanicMenu = AddItem(macros, "PanicMenu", "&Stop sound", TShortCut(scCtrl | 'H'), command);
  SelectUnusedMenu = AddItem(macros, "SelectUnusedMenu", "&Select unused channels", scNone, command);
  AddItem(macros, "PurgeUnusedMenu", "Purge &unused audio clips", scNone, command);
  SmartDisableMenu =
      AddItem(macros, "SmartDisableMenu", "Switch smart &disable for all plugins", scNone, command);
  SmartDisableMenu->Hint = "This will spare CPU";
  AddItem(macros, "PrepPerfMenu", "&Prepare for performance mode", scNone, command);
  AddItem(macros, "PrepMIDIMenu", "Prepare for &MIDI export", scNone, command);
  TessalyMenu = AddItem(ToolsMenu, "TessalyMenu", "&Tessaly...", scNone, command);
  AddItem(ToolsMenu, nullptr, "-Clipboard", scNone, none);
  AddItem(ToolsMenu, "SaveAudioClipboardMenu", "Save audio clipboard to browser", scNone, command)->Tag = 0;
  AddItem(ToolsMenu, "SaveMIDIClipboardMenu", "Save MIDI clipboard to browser", scNone, command)->Tag = 1;
  AddItem(ToolsMenu, nullptr, "-Score logger", scNone, none);
  DumpScoreLogMenu = AddItem(ToolsMenu, "DumpScoreLogMenu", "Dump score log to selected pattern", scNone, command);
  AddItem(ToolsMenu, nullptr, "-Plugins", scNone, none);
  AddItem(ToolsMenu, "RescanPluginsFastMenu", "Refresh plugin list", scNone, command);

  // Help.
  HelpContentsMenu = AddItem(HelpMenu, "HelpContentsMenu", "&Help index", TShortCut(VK_F1), command);
  ProdInfoMenu = AddItem(HelpMenu, "ProdInfoMenu", "Product information", scNone, command);
  // The link files' items follow their heading (FillHelpLinksMenu); without any it hides.
  HelpLinksSepMenu = AddItem(HelpMenu, "HelpLinksSepMenu", "-Internet links", scNone, none);
  HelpLinksSepMenu->SetVisible(false);
  AddItem(HelpMenu, "AboutSepMenu", "-", scNone, none);
  // The About page is the settings dialog's.
  AddSettingsMenuItems(nullptr, HelpMenu);
  AboutMenu = HelpMenu->Items(HelpMenu->Count() - 1);

  // The right press on the window where no control has a menu of its own.
  SetPopupMenu(MainMenu);
  // Shortcuts typed in the program's other windows reach the main menu after their own.
  if (Application) {
    Application->OnShortCut = MakeEvent<&TTarlomixMainForm::FormShortCut>(this);
    Application->OnProgramKey = MakeEvent<&TTarlomixMainForm::ProgramKey>(this);
    // Whoever answered the idle event before the main window was made keeps answering it.
    if (!(Application->OnIdle == MakeEvent<&TTarlomixMainForm::AppIdle>(this))) PrevIdle = Application->OnIdle;
    Application->OnIdle = MakeEvent<&TTarlomixMainForm::AppIdle>(this);
  }
  MakeSysMenu();
}

void TTarlomixMainForm::MakeSysMenu() {
  SysMenu = new TQuickPopupMenu(this);
  SysMenu->SetName("SysMenu");
  SysMenu->OnPopup = MakeNotify<&TTarlomixMainForm::SysMenuPopup>(this);
  const TNotifyEvent click = MakeNotify<&TTarlomixMainForm::SysMenuClick>(this);
  TMenuItem* root = SysMenu->Items();
  AddItem(root, "SysTitleMenu", "-Veldane " KW_VERSION_TEXT, scNone, TNotifyEvent());
  AddItem(root, "SysStopMenu", "&Stop playback", scNone, click);
  AddItem(root, "SysRestoreMenu", "&Restore", scNone, click);
  AddItem(root, "SysMinimizeMenu", "&Minimize", scNone, click);
  AddItem(root, "SysMaximizeMenu", "M&aximize", scNone, click);
  AddItem(root, "SysSpanMenu", "Maximize to all monitors", scNone, click);
  AddItem(root, "SysExitSepMenu", "-", scNone, TNotifyEvent());
  AddItem(root, "SysExitMenu", "E&xit", scNone, click);
}

void TTarlomixMainForm::SysMenuPopup(TObject*) {
  TMenuItem* root = SysMenu->Items();
  const TWindowState state = WindowState();
  for (int32_t i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Items(i);
    const std::string& name = item->Name();
    if (name == "SysStopMenu") item->SetEnabled(PlayState != 0);
    else if (name == "SysRestoreMenu") item->SetEnabled(state != TWindowState::wsNormal);
    else if (name == "SysMinimizeMenu") item->SetEnabled(state != TWindowState::wsMinimized);
    else if (name == "SysMaximizeMenu") item->SetEnabled(state != TWindowState::wsMaximized);
    else if (name == "SysSpanMenu") item->SetEnabled(EnumDisplayMonitors().size() > 1);
  }
}

void TTarlomixMainForm::SysMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  const std::string& name = item->Name();
  if (name == "SysStopMenu") {
    SetTransportState(0, 0);
  } else if (name == "SysRestoreMenu" || name == "SysMaximizeMenu") {
    const bool minimized = WindowState() == TWindowState::wsMinimized;
    if (minimized) SetWindowState(TWindowState::wsNormal);
    if (name == "SysMaximizeMenu") SetWindowState(TWindowState::wsMaximized);
    else if (!minimized) SetWindowState(TWindowState::wsNormal);
  } else if (name == "SysMinimizeMenu") {
    SetWindowState(TWindowState::wsMinimized);
  } else if (name == "SysSpanMenu") {
    if (WindowState() != TWindowState::wsNormal) SetWindowState(TWindowState::wsNormal);
    // The window spans the bounds of every monitor together.
    TRect all{0, 0, 0, 0};
    bool first = true;
    for (HMONITOR m : EnumDisplayMonitors()) {
      TMonitorInfo info;
      if (!GetMonitorInfo(m, info)) continue;
      if (first) all = info.Monitor;
      all = {std::min(all.Left, info.Monitor.Left), std::min(all.Top, info.Monitor.Top),
             std::max(all.Right, info.Monitor.Right), std::max(all.Bottom, info.Monitor.Bottom)};
      first = false;
    }
    if (!first) SetBounds(all.Left, all.Top, all.Right - all.Left, all.Bottom - all.Top);
  } else if (name == "SysExitMenu") {
    ExitMenuClick();
  }
}

void TTarlomixMainForm::FillOptionsMenu() {
  AddItem(OptionsMenu, "OptionsMIDIMenu", "-MIDI", scNone, TNotifyEvent());
  EnableMIDIMenu = AddItem(OptionsMenu, "EnableMIDIMenu", "Enable MIDI output", scNone,
                           MakeNotify<&TTarlomixMainForm::EnableMIDIMenuClick>(this));
  EnableMIDIMenu->AutoCheck = true;
  EnableMIDIMenu->SetChecked(MIDIOutputOn);
  // The switches of the transport and snap panels, each working its button.
  AddItem(OptionsMenu, "OptionsSwitchesMenu", "-Switches", scNone, TNotifyEvent());
  struct TSwitchItem {
    const char *Name, *Caption;
    TShortCut Keys;
  };
  const TSwitchItem switches[kSwitchCount] = {
      {"KbToMIDIMenu", "Typing keyboard to piano", TShortCut(scCtrl | 'T')},
      {"MetronomeMenu", "Metronome", TShortCut(scCtrl | 'M')},
      {"PrecountMenu", "Recording precount", TShortCut(scCtrl | 'P')},
      {"StartOnInputMenu", "Start on input", TShortCut(scCtrl | 'I')},
      {"LoopRecordMenu", "Loop record", scNone},
      {"BlendRecordMenu", "Blend recorded notes", TShortCut(scCtrl | 'B')},
      {"StepEditMenu", "Step edit", TShortCut(scCtrl | 'E')},
      {"AutoScrollMenu", "Auto scrolling", scNone},
      {"EnableGroupsMenu", "&Enable groups", TShortCut(scShift | scAlt | 'G')},
      {"MultilinkMenu", "Multilink to controllers", TShortCut(scCtrl | 'J')},
  };
  const TNotifyEvent switchClick = MakeNotify<&TTarlomixMainForm::SwitchMenuClick>(this);
  for (int32_t tag = 0; tag < kSwitchCount; ++tag) {
    SwitchMenus[tag] = AddItem(OptionsMenu, switches[tag].Name, switches[tag].Caption, switches[tag].Keys, switchClick);
    SwitchMenus[tag]->Tag = tag;
  }
  // The settings dialog's pages.
  AddItem(OptionsMenu, "OptionsSystemMenu", "-System", scNone, TNotifyEvent());
  AddSettingsMenuItems(OptionsMenu, nullptr);
}

TQuickBtn* TTarlomixMainForm::SwitchButton(int32_t tag) const {
  switch (tag) {
    case 0: return SnapPanel().KbToMIDIBtn;
    case 1: return MetronomeBtn;
    case 2: return PrecountBtn;
    case 3: return StartOnInputBtn;
    case 4: return LoopRecordBtn;
    case 5: return BlendRecordBtn;
    case 6: return StepEditBtn;
    case 7: return SnapPanel().AutoScrollBtn;
    case 8: return SnapPanel().EnableGroupsBtn;
    case 9: return MultiLinkBtn;
    default: return nullptr;
  }
}

void TTarlomixMainForm::SwitchMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  TQuickBtn* button = item ? SwitchButton(int32_t(item->Tag)) : nullptr;
  if (button) button->SetDownAndClick(!button->Down(), true);
}

void TTarlomixMainForm::UpdateOptionsMenu() {
  for (int32_t tag = 0; tag < kSwitchCount; ++tag) {
    if (!SwitchMenus[tag]) continue;
    TQuickBtn* button = SwitchButton(tag);
    SwitchMenus[tag]->SetEnabled(button != nullptr);
    SwitchMenus[tag]->SetChecked(button && button->Down());
  }
}

void TTarlomixMainForm::EnableMIDIMenuClick(TObject*) {
  MIDIOutputOn = EnableMIDIMenu->Checked();
  SetOutputsEnabled(true, MIDIOutputOn);
}

void TTarlomixMainForm::MakeMainMenuBar() {
  // Drawn on the tool bar itself in light capitals, white under the pointer; its width is
  // what its captions need, set by the tool bar's layout.
  NewMainMenu = new TNewMenu(this);
  NewMainMenu->SetName("NewMainMenu");
  NewMainMenu->SetStyle(TNewMenuStyle::CS_Transparent);
  NewMainMenu->QuickFont().SetName("P_SmallBold");
  NewMainMenu->QuickFont().SetColor(TColor(kMenuBarTextColour));
  NewMainMenu->ExtraColor = TColor(0xFFFFFF);
  NewMainMenu->SetBounds(ControlToolBar->HandleSize + 2, 2, 40, ControlToolBar->Height() - 4);
  NewMainMenu->SetParent(ControlToolBar);
  NewMainMenu->SetMirrorMenu(MainMenu);
}

void TTarlomixMainForm::ShowMenuBarPages(bool least) {
  // Mirroring again brings back a page an earlier layout left off the bar.
  NewMainMenu->SetMirrorMenu(MainMenu);
  if (least && AddMenu) NewMainMenu->HideItem(AddMenu);
  if (HelpMenu) NewMainMenu->SetItemCaption(HelpMenu, "HELP");
}

void TTarlomixMainForm::ControlToolBarResize(TObject*) { LayoutControlToolBar(); }

void TTarlomixMainForm::LayoutControlToolBar() {
  // Left to right: the menu bar as wide as its captions, the MIDI lights, the caption label
  // with what is left, and the info box at the right end. The bar widens to hold them; its
  // own resize runs this again, which the flag stops.
  if (LayingOutControlBar || !NewMainMenu || !MIDIInputLED || !CaptionLabel || !InfoBox) return;
  LayingOutControlBar = true;
  const int32_t barHeight = ControlToolBar->Height();
  const int32_t h = std::max(barHeight / 3, 8), gap = 4;
  const int32_t left = ControlToolBar->HandleSize + 2;
  const int32_t lightsWidth = h + gap + 2 * h;
  const auto scaled = [&](int32_t units) { return static_cast<int32_t>(units * ControlBarScale); };
  const int32_t minCaption = scaled(kMinCaptionWidth), infoLeast = scaled(kInfoLeastWidth), infoBox = scaled(kInfoBoxWidth);
  // The window buttons, one above the other, take their room from the info box, never so much
  // that the hint's progress bar and a few letters before it no longer fit; the caption keeps
  // room for a project's name. The bar widens only by what is still missing.
  const int32_t buttons = WindowButtonsWidth();
  auto menuBarWidth = [&] { return std::max(NewMainMenu->PreferredWidth(kMenuBarItemPadding), 40); };
  auto leastWidth = [&](int32_t menuWidth) {
    const int32_t captionLeft = left + menuWidth + gap + lightsWidth + gap;
    return std::max(captionLeft + minCaption + gap + infoLeast + gap + buttons, captionLeft + minCaption + infoBox + gap);
  };
  // The bar's least width is the one with the shortest menu bar.
  ShowMenuBarPages(true);
  const int32_t least = leastWidth(menuBarWidth());
  TSizeConstraints& limits = ControlToolBar->Constraints();
  if (limits.MinWidth() != least) limits.Set(least, limits.MinHeight(), limits.MaxWidth(), limits.MaxHeight());
  if (ControlToolBar->Width() > least) {
    ShowMenuBarPages(false);
    const double scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0;
    if (HelpMenu && menuBarWidth() <= 375 * scale) NewMainMenu->SetItemCaption(HelpMenu, "?");
    // The bar does not widen for the pages it leaves out at its least width: a wider bar
    // would push the tool bars beside it to the next row.
    if (leastWidth(menuBarWidth()) > ControlToolBar->Width()) ShowMenuBarPages(true);
  }
  const int32_t menuWidth = menuBarWidth();
  const int32_t captionLeft = left + menuWidth + gap + lightsWidth + gap;
  // The project's title: what it needs beside the info box's least width.
  double titleWidth = 0, titleHeight = 0;
  if (!CaptionLabel->Caption().empty())
    CaptionLabel->QuickFont().MeasureTextF(CaptionLabel->Caption(), titleWidth, titleHeight, 0);
  const int32_t captionWant = std::max(minCaption, int32_t(std::ceil(titleWidth)) + scaled(8));
  int32_t width = std::max(ControlToolBar->Width(), leastWidth(menuWidth));
  // A title longer than the bar has room for widens the bar into what its row of the dock
  // leaves free at its end, so that no bar moves to another row.
  const int32_t titleWants = captionLeft + captionWant + gap + infoLeast + gap + buttons;
  if (titleWants > width) {
    if (TWinControl* dock = ControlToolBar->Parent()) {
      int32_t rowEnd = 0;
      for (int32_t i = 0; i < dock->ControlCount(); ++i) {
        TControl* c = dock->Controls(i);
        if (c->Visible() && c->Top() == ControlToolBar->Top()) rowEnd = std::max(rowEnd, c->Left() + c->Width());
      }
      const int32_t inset = TopDockSite && dock == TopDockSite ? TopDockSite->BandInsetRight : 0;
      const int32_t rowFree = dock->ClientWidth() - rowEnd - inset - 2 * gap;
      if (rowFree > 0) width += std::min(titleWants - width, rowFree);
    }
  }
  ControlToolBar->SetWidth(width);
  PlaceWindowButtons();
  NewMainMenu->SetBounds(left, 2, menuWidth, barHeight - 4);
  const int32_t lightsLeft = left + menuWidth + gap;
  MIDIInputLED->SetBounds(lightsLeft, (barHeight - h) / 2, h, h);
  MIDISyncLED->SetBounds(lightsLeft + h + gap, (barHeight - h / 2) / 2, 2 * h, h / 2);
  const int32_t free = width - buttons - gap - captionLeft - gap;
  // The caption label keeps what the project's title needs (at least its least width); the
  // info box takes the rest, so that hints are not cut where the bar has room for them.
  const int32_t infoWidth = std::clamp(free - captionWant - gap, infoLeast, std::max(infoBox, scaled(kInfoBoxMaxWidth)));
  const int32_t infoLeft = width - buttons - gap - infoWidth;
  CaptionLabel->SetBounds(captionLeft, 2, infoLeft - gap - captionLeft, barHeight - 4);
  InfoBox->SetBounds(infoLeft, 2, infoWidth, barHeight - 4);
  LayingOutControlBar = false;
}

namespace {

// The Patterns page shows the pattern panel's menu as it is now: each item a copy whose click
// runs the original (the copy's Tag), sub-menus copied with their items.
void MirrorMenuItems(TMenuItem* from, TMenuItem* to, const TNotifyEvent& click) {
  to->Clear();
  for (int32_t i = 0; i < from->Count(); ++i) {
    TMenuItem* source = from->Items(i);
    TQuickMenuItem* copy = AddQuickMenuItem(to, -1, source->Caption(), source->Count() ? TNotifyEvent() : click);
    copy->SetShortCut(source->ShortCutKey());
    copy->SetEnabled(source->Enabled());
    copy->SetVisible(source->Visible());
    copy->SetChecked(source->Checked());
    copy->SetDefault(source->Default());
    if (auto* quick = dynamic_cast<TQuickMenuItem*>(source)) copy->Flags = quick->Flags;
    copy->Tag = reinterpret_cast<intptr_t>(source);
    if (source->Count()) MirrorMenuItems(source, copy, click);
  }
}

}  // namespace

namespace {

TClipboardFormat ClipboardFileFormat(int32_t kind) { return kind == 0 ? CF_WAVE : MidiClipboardFormat; }

}  // namespace

std::string ClipboardFilesFolder() {
  // The program folder may be read-only once installed: the files are the user's own.
  const std::string user = UserDataFolder();
  return (user.empty() ? ProgramFolders.Program : user) + "Data/Patches/Clipboard files/";
}

std::string SaveClipboardToBrowser(int32_t kind) {
  if (kind != 0 && kind != 1) return std::string();
  const std::optional<std::vector<uint8_t>> data = GetClipboardData(ClipboardFileFormat(kind));
  if (!data) return std::string();
  namespace fs = std::filesystem;
  const std::string folder = ClipboardFilesFolder();
  std::error_code ec;
  MakeUserFolder(folder);
  const std::string file =
      MakeUniqueFileName(folder + (kind == 0 ? "Audio clipboard.wav" : "MIDI clipboard.mid"));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
    // Only the close shows whether the buffered bytes reached the disk.
    out.close();
    if (out.fail()) {
      fs::remove(file, ec);
      if (MainForm) MainForm->ShowHintText("Couldn't write " + fs::path(file).filename().string());
      return std::string();
    }
  }
  if (MainForm && MainForm->SampleListForm) MainForm->SampleListForm->LocateFile(file);
  return file;
}

void TTarlomixMainForm::MainMenuPopup(TObject*) {
  if (RevAutoSaveMenu) RevAutoSaveMenu->SetEnabled(!FindLastBackupProject().empty());
  // The clipboard items are for what the clipboard holds now.
  for (int32_t i = 0; ToolsMenu && i < ToolsMenu->Count(); ++i) {
    TMenuItem* item = ToolsMenu->Items(i);
    if (item->Name() == "SaveAudioClipboardMenu" || item->Name() == "SaveMIDIClipboardMenu")
      item->SetEnabled(ClipboardHasFormat(ClipboardFileFormat(int32_t(item->Tag))));
  }
  UpdateEditMenu();
  UpdateViewMenu();
  UpdateOptionsMenu();
  if (PatMenu && PatternsMenu) {
    PatMenu->PopupComponent = PatSelect;
    if (PatMenu->OnPopup) PatMenu->OnPopup(PatMenu);
    MirrorMenuItems(PatMenu->Items(), PatternsMenu, MakeNotify<&TTarlomixMainForm::PatternsPageClick>(this));
  }
}

void TTarlomixMainForm::PatternsPageClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || !item->Tag) return;
  reinterpret_cast<TMenuItem*>(item->Tag)->Click();
}

namespace {

// The focused window when it is a text field with a change to take back; the Edit menu's Undo
// is then the field's.
HWND FocusedTextUndo() {
  const HWND focus = GetFocus();
  return focus && SendMessage(focus, EM_CANUNDO, 0, 0) != 0 ? focus : HWND{};
}

}  // namespace

void TTarlomixMainForm::UpdateEditMenu() {
  const bool text = FocusedTextUndo() != HWND{};
  std::string undo, back;
  if (!text) GetUndoTexts(undo, back);
  // "Undo backwards" names the step before the one "Undo" takes.
  back.clear();
  if (TUndoItem* item = UndoItemAt(std::max(UndoLevel() - 1, 0) + 1); item && !undo.empty() && !(item->Kinds & ukLastReset))
    back = UndoMenuPrefix[item->State] + GetUndoItemName(item);
  UndoMenu->SetCaption(undo.empty() ? "Undo" : undo);
  UndoMenu->SetEnabled(text || !undo.empty());
  UndoBackMenu->SetCaption(back);
  UndoBackMenu->SetVisible(!back.empty());
  // The clipboard commands are an editor's: they show while one is at work.
  const bool editor = ActiveEditorForm != nullptr;
  for (TMenuItem* item : {EditClipSepMenu, CutMenu, CopyMenu, PasteMenu}) item->SetVisible(editor);
}

void TTarlomixMainForm::UpdateViewMenu() {
  for (int32_t kind = 0; kind < vkViewKinds; ++kind) {
    const TViewWindow* view = ViewWindow(kind);
    ViewMenus[kind]->SetEnabled(view != nullptr);
    ViewMenus[kind]->SetChecked(view && view->Visible && view->Visible());
  }
}

void TTarlomixMainForm::ArrangeMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) ArrangeWindows(int32_t(item->Tag), 3);
}

void TTarlomixMainForm::ViewMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  if (const TViewWindow* view = ViewWindow(int32_t(item->Tag))) view->Toggle();
}

void TTarlomixMainForm::MainMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  const std::string& name = item->Name();
  if (name == "UndoMenu") UndoMenuClick();
  else if (name == "UndoBackMenu") UndoBackMenuClick();
  else if (name == "CutMenu" && ActiveEditorForm) ActiveEditorForm->CopyCutDelete(true, false);
  else if (name == "CopyMenu" && ActiveEditorForm) ActiveEditorForm->CopyCutDelete(false, false);
  else if (name == "PasteMenu" && ActiveEditorForm) ActiveEditorForm->Paste(TEventEditForm::kDefaultPaste, true);
  else if (name == "CloseAllMenu") CloseAllWindows(false);
  else if (name == "CloseAllXMenu") CloseAllWindows(true);
  else if (name == "SaveArrangementMenu") SaveWindowLayout();
  else if (name == "BackPicMenu" || name == "BackHTMLMenu") ChooseWallpaperFile(name == "BackPicMenu");
  else if (name == "PanicMenu") ResetTempoAndPlayback();
  else if (name == "CancelRecMenu") CancelRecording();
  else if (name == "OneClickRec1Menu" || name == "OneClickRec2Menu") OneClickAudioRecording(item->Tag == 1);
  else if (name == "SelectUnusedMenu") SelectUnusedChannels();
  else if (name == "PurgeUnusedMenu") PurgeUnusedAudioClips(*this);
  else if (name == "SmartDisableMenu") SmartDisableMenuClick();
  else if (name == "PrepPerfMenu") PrepareForPerformanceMode();
  else if (name == "PrepMIDIMenu") PrepareForMIDIExport();
  else if (name == "TessalyMenu") TessalyMenuClick();
  else if (name == "DumpScoreLogMenu") DumpScoreLogMenuClick();
  else if (name == "SaveAudioClipboardMenu" || name == "SaveMIDIClipboardMenu") SaveClipboardToBrowser(int32_t(item->Tag));
  else if (name == "HelpContentsMenu") TransportHooks().ShowHelp(0);
  else if (name == "ProdInfoMenu") ShowHelpTopic("ProductInfo.html", 0);
  else if (name == "AddViewPickerMenu") ShowPickerList(0, 0, -10);
  else if (name == "RescanPluginsFastMenu") RefreshPluginList(int32_t(item->Tag));
}

namespace {

// The message box's text after a scan of that mode (1 fast, otherwise deep).
std::string PluginScanMessage(int32_t mode) {
  std::string text =
      mode == 1
          ? "Scan completed|All of your installed plugins have been located and are now available in the browser "
            "inside |Plugin database\\Installed|.\rBecause this was a fast & safe scan, this folder is a raw list of "
            "plugins and may contain bogus entries."
          : "Scan in progress|A side application is now performing a deep scan of your installed plugins, this process "
            "will take a while, but you may continue using Veldane.\r\rThe process will be slowly populating the "
            "browser.\rOnce finished, all of your installed plugins will be available in the browser inside |Plugin "
            "database\\Installed|.";
  return text + "\r\r\r" +
         "In order to make a plugin a |favorite| (that is, sorted in one or more categories, bundled with a preset and "
         "a thumbnail, and appearing in the Plugin database, plugin picker and plugin list menus), first open the "
         "plugin in your project, then select |Add to plugin database| from the plugin's own menu, and follow the "
         "instructions.\r"
         "Deleting entries in the plugin database can be done from the browser itself, by deleting plugin items from "
         "their right-click popup menu.\r\r"
         "The plugin database is a standard folder on your disk, you are free to reorganize it using any file "
         "manager, create new categories or erase existing ones.";
}

}  // namespace

void RefreshPluginList(int32_t mode) {
  // The scan as the Settings dialog sets it, then the installed plugins in the browser with
  // the effect and generator branches and their "New" folders open.
  StartPluginScan(mode);
  PluginHostHooks().RevealPluginDatabase(4 | 2 | 1 | 8);
}

void StartPluginScan(int32_t mode) {
  AddDebugLogLine("Starting plugin scan");
  if (mode == 0) mode = ReadSettingBool("General\\MIDIForm", "DeepPlugScanBox", false) ? 2 : 1;
  {
    TWaitCursorScope wait;
    // The database is stored afterwards; entries an earlier deep scan learned are looked at again.
    StartGlobalScan(mode == 2, kScanStore | kScanNoScanned);
  }
  MsgBox(PluginScanMessage(mode), MB_ICONASTERISK);  // the information icon
}

void TTarlomixMainForm::UndoMenuClick() {
  if (const HWND field = FocusedTextUndo()) {
    SendMessage(field, WM_UNDO, 0, 0);
    return;
  }
  // Walking back through the history, or with a browser that follows the focus, the browser
  // shows the history the steps go through.
  if (UndoLevel() > 1 || BrowserFollowingFocus()) ShowInProjectBrowser(-108);
  // The menu shows the step's name before it runs; the hint bar tells what was done.
  SetHintBarText(ToggleUndo());
}

void TTarlomixMainForm::UndoBackMenuClick() {
  if (UndoBackMenu->Caption().empty()) {
    UndoMenuClick();
    return;
  }
  SetHintBarText(UndoStep(UndoLevel() + 1));
}

void TTarlomixMainForm::CloseAllWindows(bool unfocusedOnly) {
  // A copy: closing takes the editors out of the list.
  const std::vector<TEventEditForm*> editors = OpenEditors;
  for (TEventEditForm* editor : editors) {
    if (std::find(OpenEditors.begin(), OpenEditors.end(), editor) == OpenEditors.end()) continue;
    if (!editor->Visible() || (unfocusedOnly && editor == ActiveEditorForm)) continue;
    editor->Close();
  }
  // The playlist and the mixer are work windows like the editors; the focused one stays.
  if (PlaylistForm && PlaylistForm->Visible() && !(unfocusedOnly && PlaylistForm == ActiveEditorForm))
    PlaylistForm->Close();
  if (FXForm && FXForm->Visible() && !(unfocusedOnly && GetFocus() && IsChild(FXForm->Handle(), GetFocus())) &&
      !(unfocusedOnly && FXForm->Focused()))
    FXForm->Close();
  if (TapTempoForm && TapTempoForm->Visible()) TapTempoForm->Close();
  ProcessMessages();
}

void TTarlomixMainForm::DumpScoreLogMenuClick() {
  if (!PlayedNotes || PlayedNotes->Count == 0) {
    MsgBox("Warning|The score log is empty.\rThat means you haven't input any note yet.", MB_ICONEXCLAMATION);
    return;
  }
  DumpScoreLog(*PlayedNotes, CurrentPattern);
}

void TTarlomixMainForm::TessalyMenuClick() {
  std::vector<fs::path> riffs;
  std::error_code ec;
  for (fs::directory_iterator it(ProgramFolders.Program + "Data/System/Tessaly/", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code e2;
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (it->is_regular_file(e2) && ext == ".TST") riffs.push_back(it->path());
  }
  if (riffs.empty()) {
    HintMessageBox("Error|Some required files are missing.", MB_ICONHAND);
    return;
  }
  std::sort(riffs.begin(), riffs.end());
  std::random_device seed;
  std::mt19937 pick(seed());
  const fs::path& file = riffs[std::uniform_int_distribution<size_t>(0, riffs.size() - 1)(pick)];
  TPublicChannel* channel = AddChannel(-1, 0);
  if (!channel) return;
  for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == channel);
  channel->LoadFile(file.string(), 3);
  // The riff is written into the piano roll, not played from the channel's own window.
  channel->SetEditorVisible(0);
  RequestGUIUpdate(TRefresh::ChannelRack);
  // The piano roll at work gets a riff at once, made with the generator's current settings.
  TEventEditForm* editor = ActiveEditorForm;
  if (!editor || editor->Kind != kPianoRoll || !editor->Visible()) return;
  std::unique_ptr<TPRBaseToolForm> riff(editor->CreateNoteTool(ntRiff));
  if (riff) riff->Apply(true, true);
}

void TTarlomixMainForm::FillHelpLinksMenu() {
  if (!HelpMenu || !HelpLinksSepMenu) return;
  for (int32_t i = HelpMenu->Count() - 1; i >= 0; --i)
    if (HelpMenu->Items(i)->Name() == "AboutURLMenu") delete HelpMenu->Items(i);
  HelpLinkFiles.clear();
  // Every link file under the folder, by its name relative to the folder; the files are the
  // program's own, and an item opens nothing but the web address its file holds.
  const fs::path folder = fs::path(ProgramFolders.Program + "System/Internet/About/");
  std::vector<std::pair<std::string, std::string>> links;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2) || LowerCaseAscii(it->path().extension().string()) != ".url") continue;
    fs::path relative = it->path().lexically_relative(folder);
    relative.replace_extension();
    links.emplace_back(relative.generic_string(), it->path().string());
  }
  std::sort(links.begin(), links.end());
  const TNotifyEvent click = MakeNotify<&TTarlomixMainForm::AboutURLMenuClick>(this);
  for (const auto& [name, file] : links) {
    TQuickMenuItem* item = AddItem(HelpMenu, "AboutURLMenu", name, scNone, click);
    item->Tag = intptr_t(HelpLinkFiles.size());
    HelpLinkFiles.push_back(file);
  }
  HelpLinksSepMenu->SetVisible(!links.empty());
  // "&About..." and its separator stay the page's last items.
  for (int32_t i = 0; i < HelpMenu->Count(); ++i)
    if (HelpMenu->Items(i)->Name() == "AboutSepMenu") {
      HelpMenu->Items(i)->SetMenuIndex(HelpMenu->Count() - 1);
      break;
    }
  if (AboutMenu) AboutMenu->SetMenuIndex(HelpMenu->Count() - 1);
}

void TTarlomixMainForm::AboutURLMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || item->Tag < 0 || size_t(item->Tag) >= HelpLinkFiles.size()) return;
  OpenInternetLink(HelpLinkFiles[size_t(item->Tag)]);
}

void TTarlomixMainForm::SmartDisableMenuClick() {
  TMixerLockScope lock;
  for (int32_t t = 0; t < kMixerTrackCount; ++t)
    for (TPluginRack& slot : FXTracks[t].Slots) slot.SetSmartDisable(true);
  for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->SetSmartDisable(true);
  SetProjectModifiedState(1);
  UpdateWorkTime();
}

void TTarlomixMainForm::SelectUnusedChannels() {
  ShownFilterGroup = -1;
  const int32_t count = ChanList().Count();
  std::vector<bool> used(size_t(count), false);
  for (int32_t p = 1; p <= 999; ++p) {
    if (IsPatternEmpty(p, false)) continue;
    if (TNoteRecChannel* notes = PatternNoteChannel(p, false))
      for (int i = 0; i < notes->Count; ++i) {
        const int32_t c = int32_t(uint32_t(notes->Note(i)->Id()) >> 16);
        if (c >= 0 && c < count) used[size_t(c)] = true;
      }
    if (TCtrlRecChannel* ctrl = PatternCtrlChannel(p, false))
      for (int i = 0; i < ctrl->Count; ++i) {
        const int32_t id = ctrl->Head(i)->Id;
        if (id >= 0 && id <= 0x0FFFFFFF && (id >> 16) < count) used[size_t(id >> 16)] = true;
      }
  }
  if (SongPlaylist)
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const int32_t id = SongPlaylist->Note(i)->Id();
      if (id >= 0 && id <= 0x0FFFFFFF && (id >> 16) < count) used[size_t(id >> 16)] = true;
    }
  for (int32_t i = 0; i < count; ++i) ChanList().GetChannel(i)->SetSelected(!used[size_t(i)]);
  RebuildShownChannels();
}

bool TTarlomixMainForm::MainMenuKey(uint16_t key, TShiftState shift, bool repeat) {
  if (repeat || !MainMenu) return false;
  // The window's form asks before its keys and the program after them, and an editor hands
  // its keys over first: one press is looked up once, by whichever comes first.
  // A key a handler sends on during the press is a look-up of its own.
  static uint32_t lookedPress = 0, lookedKey = 0;  // the press last looked up and its key
  const uint32_t press = KeyPressSerial();
  const uint32_t keyAndShift = key | (uint32_t(shift & (ssShift | ssCtrl | ssAlt)) << 16);
  if (press != 0 && press == lookedPress && keyAndShift == lookedKey) return false;
  lookedPress = press;
  lookedKey = keyAndShift;
  // The pages' states decide which items a key may run, as when the menu opens.
  UpdateEditMenu();
  UpdateViewMenu();
  UpdateOptionsMenu();
  TWinControl* focus = FindControl(GetFocus());
  TCustomForm* keyForm = focus ? GetParentForm(focus) : nullptr;
  auto* editor = dynamic_cast<TEventEditForm*>(keyForm);
  // Typed in another kind of window, the clipboard keys are not an editor's.
  if (keyForm && keyForm != this && !editor)
    for (TMenuItem* item : {EditClipSepMenu, CutMenu, CopyMenu, PasteMenu}) item->SetVisible(false);
  shift = shift & (ssShift | ssCtrl | ssAlt);
  if (!MainMenu->ShortCutItem(key, shift)) return false;
  // Ctrl+B duplicates in an editor and blends in the main window: the editor being worked in
  // wins a key both have.
  if (editor && EditorSeams.MenuKey && EditorSeams.MenuKey(editor, key, shift)) return true;
  return MainMenu->IsShortCut(key, shift);
}

namespace {
// Whether the focus lies in the docked browser, which sits inside the main window.
bool FocusInBrowser(TWinControl* focus, const TWinControl* browser) {
  for (TWinControl* c = focus; browser && c; c = c->Parent())
    if (c == browser) return true;
  return false;
}
}  // namespace

bool TTarlomixMainForm::IsShortCut(uint16_t key, TShiftState shift) {
  // The docked browser's tree has keys of its own (Ctrl+E, Ctrl+U, ...); it hands on what it
  // leaves to the main window's keys.
  if (FocusInBrowser(FindControl(GetFocus()), SampleListForm)) return false;
  return MainMenuKey(key, shift, false);
}

void TTarlomixMainForm::FormShortCut(uint16_t key, TShiftState shift, bool& handled) {
  // A key another window's own keys left. While a modal window runs the main window is
  // disabled: the keys are that window's.
  if (handled || !HandleAllocated() || !IsWindowEnabled(Handle())) return;
  // Typed in the main window itself: its menu had the key already (IsShortCut). The docked
  // browser sits inside it but leaves its keys to this route (IsShortCut passes them over).
  TWinControl* focus = FindControl(GetFocus());
  if (focus && GetParentForm(focus) == this && !FocusInBrowser(focus, SampleListForm)) return;
  handled = MainMenuKey(key, shift, false);
}

void TTarlomixMainForm::OpenMainMenu() {
  if (ControlToolBar && !ControlToolBar->Visible()) ControlToolBar->SetVisible(true);
  if (NewMainMenu && NewMainMenu->Visible()) {
    NewMainMenu->ActivateMenuBar();
    return;
  }
  const TPoint at = ClientToScreen({0, 0});
  MainMenu->Popup(at.X, at.Y);
}

}  // namespace kw

namespace kw {

void TPluginWindowHooks::EnableMIDIOutput() {
  if (!MainForm || !MainForm->EnableMIDIMenu || MainForm->EnableMIDIMenu->Checked()) return;
  MainForm->EnableMIDIMenu->Click();
}

void TTransportWindowHooks::OpenMainMenu() {
  if (MainForm) MainForm->OpenMainMenu();
}

void TTransportWindowHooks::CloseUnfocusedWindows() {
  if (MainForm) MainForm->CloseAllWindows(true);
}

void TTransportWindowHooks::ClickViewButton(int32_t index) {
  if (!MainForm || !MainForm->ViewMenu || index < 0 || index >= MainForm->ViewMenu->Count()) return;
  MainForm->UpdateViewMenu();
  TMenuItem* item = MainForm->ViewMenu->Items(index);
  if (item->Enabled() && !item->IsLine()) item->Click();
}

}  // namespace kw
