// The main window's creation: its dock sites and tool bars, menus, cursors, scope and hint
// label, in the order the rest of the start relies on.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "audio/MMap.h"
#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/GUIUpdate.h"
#include "core/HostGlobals.h"
#include "core/LFFIFO.h"
#include "core/SysTools.h"
#include "engine/PublicChannel.h"
#include "engine/MetronomeChannel.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/MixThread.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/GlyphCursors.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/TouchInput.h"
#include "gui/base/WPControl.h"
#include "gui/controls/WAVScope.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/PngCodec.h"
#include "platform/WinInput.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"
#include "song/ValueTexts.h"
#include "ui/main/MainFormDrops.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/OnlinePanel.h"
#include "ui/main/TimePanel.h"
#include "ui/main/ShortcutPanels.h"
#include "ui/main/ToolbarPlacer.h"
#include "gui/controls/NewMenu.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/settings/SettingsForm.h"
#include "ui/main/ChannelMenus.h"
#include "ui/main/PluginMenu.h"
#include "ui/main/EditorMenu.h"

namespace kw {

TVelMap* VelocityCurves[2] = {};

namespace {

struct TToolBarSpec {
  TQuickToolBar* TTarlomixMainForm::*Field;
  const char* Name;
  const char* Hint;
};

// The tool bars by their tag, each with the hint the Toolbars menu shows for it.
const TToolBarSpec kMainToolBars[11] = {
    {&TTarlomixMainForm::ControlToolBar, "ControlToolBar", ""},
    {&TTarlomixMainForm::TransportToolBar, "TransportToolBar", "Transport panel"},
    {&TTarlomixMainForm::RecordToolBar, "RecordToolBar", "Snap panel"},
    {&TTarlomixMainForm::PatternToolBar, "PatternToolBar", "Pattern panel"},
    {&TTarlomixMainForm::MonitorToolBar, "MonitorToolBar", "Output monitor panel"},
    {&TTarlomixMainForm::CPUToolBar, "CPUToolBar", "CPU panel"},
    {&TTarlomixMainForm::TimeToolBar, "TimeToolBar", "Time panel"},
    {&TTarlomixMainForm::OnlineToolBar, "OnlineToolBar", "Online panel"},
    {&TTarlomixMainForm::ShortcutToolBar, "ShortcutToolBar", "Shortcut panel 1"},
    {&TTarlomixMainForm::ShortcutToolBar2, "ShortcutToolBar2", "Shortcut panel 2"},
    {&TTarlomixMainForm::ShortcutToolBar3, "ShortcutToolBar3", "Shortcut panel 3"},
};

constexpr uint32_t kMainToolBarColour = 0x757067;
// The dock sites' own colour where no tool bar stands, a shade darker than the bars; the
// info box behind the hint text (colours 0x00BBGGRR).
constexpr uint32_t kDockSiteColour = 0x615C54;
constexpr uint32_t kInfoBoxColour = 0x2E2920;
constexpr int32_t kToolBarRowRaise = 41;
constexpr int32_t kOnlineBarPreferredWidth = 212;
// How far the pattern, monitor and online bars' size handles go, in units: least and most
// (0: none). Fixed: the bar's controls keep their places, so it goes no narrower than made.
// The online bar has no most: clamping its made width changes where a later arrangement puts
// the second row's bars.
struct TBarWidthLimits {
  TQuickToolBar* TTarlomixMainForm::*Bar;
  int32_t Min, Max;
  bool Fixed;
};
constexpr TBarWidthLimits kSizableBarLimits[] = {{&TTarlomixMainForm::PatternToolBar, 91, 280, true},
                                                 {&TTarlomixMainForm::MonitorToolBar, 127, 360, true},
                                                 {&TTarlomixMainForm::OnlineToolBar, 108, 0, false}};

// Adds a panel's controls to the list, which stays sorted by tag (a control goes after those
// with the same tag already there).
void CollectControlsByTag(TWinControl* panel, std::vector<TControl*>& list) {
  for (int32_t i = 0; i < panel->ControlCount(); ++i) {
    TControl* c = panel->Controls(i);
    auto at = std::upper_bound(list.begin(), list.end(), c,
                               [](const TControl* a, const TControl* b) { return a->Tag < b->Tag; });
    list.insert(at, c);
  }
}

// An item under parent at index (the end when out of range); the parent owns it. Plain items:
// the string-list helpers of the menu items' own header clash with the core's in one batch.
TMenuItem* AddMainMenuItem(TMenuItem* parent, int32_t index, const std::string& caption, const TNotifyEvent& onClick) {
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(caption);
  item->OnClick = onClick;
  parent->Insert(index < 0 || index > parent->Count() ? parent->Count() : index, item);
  return item;
}

const char* YesNo(TCPUFeature f) { return HasCPUFeature(f) ? "yes" : "no"; }

// The program's icon (drawn at build time into the program folder) for the desktop to show
// with the program's windows; without the file the desktop shows its own.
void LoadProgramIcon() {
  std::ifstream in(ProgramFolders.Program + "Artwork/Icons/Veldane.png", std::ios::binary);
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TPngPicture png;
  if (data.empty() || !PngDecode(data.data(), data.size(), png, 1 << 16)) return;
  TAppIcon icon;
  icon.Width = png.Width;
  icon.Height = png.Height;
  const size_t channels = png.Alpha ? 4 : 3;
  for (size_t i = 0; i < size_t(png.Width) * size_t(png.Height); ++i) {
    const uint8_t* p = png.Pixels.data() + i * channels;
    const uint32_t alpha = png.Alpha ? p[3] : 0xFF;
    icon.Pixels.push_back((alpha << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
  }
  SetApplicationIcon(std::move(icon));
}

}  // namespace

void TTarlomixMainForm::FormCreate(TObject*) {
  LoadProgramIcon();
  SetCaption(kProgramTitle);
  Caption = kProgramTitle;
  MakeToolBars();
  MakeTransportButtons();
  MakeTransportMenus();
  MakeToolBarMenu();
  MakeToolBarCommands();
  MakeCPUMeterMenu();
  MakeCPUPanel();
  MakeParamButtons();
  MakeProjectInfoButton(this, ShortcutToolBar2);
  MakeShortcutButtons(*this);
  // Until a preset arranges the window, the panels hold what the wide desktop's shows.
  FillShortcutPanels(*this, 0, true);
  MakeShortcutListMenu();
  HookShortcutListMenu(*this);
  MakeMainMenu();
  MakeFileMenu();
  MakeMainMenuBar();
  MakeTempoWheel();
  MakeTimeLabel(*this);
  MakeSnapPanel(*this);
  MakeOnlinePanel(*this);
  MakePatternPanel();
  ChannelMenus = new TChannelMenus(this);
  PluginMenus = new TPluginMenus(this);
  PluginMenus->RebuildPluginDatabaseMenus();
  new TEditorMenus(this);

  char when[64] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(when, sizeof when, "%c", &local);
  char scale[64];
  std::snprintf(scale, sizeof scale, "%.15g", MainDispMetrics ? double(MainDispMetrics->Scale) : 1.0);
  const std::string touch = TouchAvailable()
                                ? "Touchscreen available, " + std::to_string(MaxTouches) + "  maximum contacts"
                                : "Touchscreen not available";
  AddDebugLogLine(std::string("Starting at ") + when + "\r" + "64" + "Bit addressing mode\r" +
                  "3DNow! support: " + YesNo(cf3DNow) + "\r" + "SSE    support: " + YesNo(cfSSE) + "\r" +
                  "SSE2   support: " + YesNo(cfSSE2) + "\r" + "SSE3   support: " + YesNo(cfSSE3) + "\r" +
                  "SSSE3  support: " + YesNo(cfSSSE3) + "\r" + "AVX    support: " + YesNo(cfAVX) + "\r" + touch +
                  "\r" + "Main GUI scaling factor: " + scale + " (Windows set to " +
                  std::to_string(GetScreenDensity()) + "PPI)" + "\r" + "Temporary folder for this session:" +
                  "\r" + ProgramFolders.Temp + "\r---");

  // The application's hint (the control under the pointer) goes to the hint bar.
  if (Application) Application->OnHint = MakeEvent<&TTarlomixMainForm::ShowApplicationHint>(this);

  // The engine's locks exist from library load; the queue and the mixing engine are made
  // here so that nothing of the engine runs before the main window exists.
  CreateMainThreadQueue();
  SetDeferredUpdateHandler([](TRefresh kind) {
    if (MainForm) MainForm->DoDeferredUpdate(kind);
  });
  for (int32_t i = 0; i < 22; ++i)
    if (CursorGlyphs[i] != 0)
      CreateFontCursor(CursorGlyphs[i], kFirstGlyphCursor + i, kFirstGlyphCursor + i == 10 ? 0xFF007BFFu : 0xFFFFFFFFu,
                       nullptr);
  CreateMixingEngine();
  // The clicks play on a channel of their own; its sound loads with the settings.
  CreateMetronomeChannel();

  // The master scope; what it draws and its menu's items are the monitor panel's.
  MixScope = new THQWAVScope(this);
  MixScope->SetName("MixScope");
  MixScope->SetHint("|^dMonitor (master)");
  MixScope->SetPopupMenu(ScopeMenu);
  MixScope->SetLineColor(TColor(0xE9E5DD));
  MixScope->SetBounds(MonitorToolBar->HandleSize, 2, MonitorToolBar->Width() - MonitorToolBar->HandleSize - 2,
                      MonitorToolBar->Height() - 4);
  MixScope->SetParent(MonitorToolBar);

  // The velocity curves: the straight line unless the program's curve files say otherwise (a
  // file that cannot be read leaves its curve as it was).
  for (int32_t i = 0; i < 2; ++i) {
    delete VelocityCurves[i];
    VelocityCurves[i] = new TVelMap();
    const std::string file = ProgramFolders.Mapping + "Vel curve " + std::to_string(i) + ".env";
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) SaveLoadEnvelopeFile(*VelocityCurves[i], file, false);
    VelocityCurves[i]->Recalculate();
    // Live notes map their velocities through these curves.
    KbVelTo[i].Curve = VelocityCurves[i];
  }

  // The hint bar label over the info box of the control tool bar.
  InfoBox = new TWPControl(this);
  InfoBox->SetName("InfoBox");
  InfoBox->SetBounds(ControlToolBar->Width() / 2, 2, ControlToolBar->Width() / 2 - 4, ControlToolBar->Height() - 4);
  InfoBox->SetAnchors(akLeft | akTop | akRight);
  // A dark well: the hint's light text and its glyphs are drawn for it.
  InfoBox->SetColor(TColor(kInfoBoxColour));
  InfoBox->SetParent(ControlToolBar);
  InfoLabel = new TInfoLabel(this);
  InfoLabel->SetName("InfoLabel");
  InfoLabel->SetBounds(3, 1, InfoBox->Width() - 20, InfoBox->Height() - 2);
  InfoLabel->SetAnchors(akLeft | akTop | akRight);
  InfoLabel->QuickFont().SetName(MainDispMetrics && MainDispMetrics->Scale > 1.5f ? "P_Normal" : "P_NormalBold");
  InfoLabel->SetParent(InfoBox);
  MakeCaptionLabel();
  MakeMIDILights();
  MakeWindowButtons();
  LayoutControlToolBar();
  // Docking, undocking and a scale change give the bar another width: its pages follow.
  ControlToolBar->OnResize = MakeNotify<&TTarlomixMainForm::ControlToolBarResize>(this);
  NewMainMenu->OnResize = MakeNotify<&TTarlomixMainForm::ControlToolBarResize>(this);
  // Every window of the program takes files dragged in from other programs through this one.
  DropTarget = std::make_unique<TMainDropTarget>(this);
  SetFileDropTarget(DropTarget.get());
  // A drag resting on a view button opens its window; a file dropped on the audio editor
  // button opens there.
  for (auto [field, name] : {std::pair{&TMainDropTarget::ViewPLBtn, "ViewPLBtn"}, {&TMainDropTarget::ViewSSBtn, "ViewSSBtn"},
                             {&TMainDropTarget::ViewFXBtn, "ViewFXBtn"}, {&TMainDropTarget::EditAudioBtn, "EditAudioBtn"}})
    DropTarget.get()->*field = dynamic_cast<TControl*>(FindComponent(name));

  const int32_t border = WindowBorder().Left;
  Constraints().Set(ControlToolBar->Width() + TransportToolBar->Width() - 2 * border, 400, 0, 0);
  // Long operations on the GUI thread report their progress in the hint bar.
  ThreadProgress.OnProgress = [this](void*, int32_t position, int32_t total) { ProgressCallBack(position, total); };
  WorkPanelDragX = 0x7FFFFFFF;
  // The MIDI input log names control changes from this list.
  LoadGMControllerNames(GMControllerNamesFile());
  ApplyMainDispMetrics(this);
  // The bar's controls were scaled one by one: lay it out once more in the scaled fonts and
  // sizes, from its least width (its scaled width may hold more than they need).
  ControlBarScale = MainDispMetrics ? MainDispMetrics->Scale : 1.0;
  ControlToolBar->SetWidth(0);
  LayoutControlToolBar();
  // The pattern, monitor and online bars' size handles stop at these widths; a bar narrower
  // than its fixed controls would hide its size handle under them. The control bar's least
  // width is its layout's and it has no most: its contents alone pass any fixed one.
  for (const TBarWidthLimits& limit : kSizableBarLimits) {
    TQuickToolBar* bar = this->*limit.Bar;
    TSizeConstraints& c = bar->Constraints();
    const int32_t most = int32_t(limit.Max * ControlBarScale);
    int32_t least = int32_t(limit.Min * ControlBarScale);
    if (limit.Fixed) least = std::clamp(bar->Width(), least, most > 0 ? most : bar->Width());
    c.Set(least, c.MinHeight(), most, c.MaxHeight());
  }
  // What a double click or middle press on a size handle returns the bar to: the control,
  // pattern and monitor bars' widths as made, the online bar's 212 units.
  for (TQuickToolBar* bar : {ControlToolBar, PatternToolBar, MonitorToolBar}) bar->StoredWidth = bar->Width();
  OnlineToolBar->StoredWidth = int32_t(kOnlineBarPreferredWidth * ControlBarScale);
  // The window starts over the desktop's work area, which is in screen pixels already: set
  // after the scaling, so that it is not scaled once more. The saved placement comes with the
  // layout.
  SetBoundsRect(GetPrimaryWorkArea());
}

void TTarlomixMainForm::MakeToolBars() {
  WorkPanel = new TWPControl(this);
  WorkPanel->SetName("WorkPanel");
  WorkPanel->SetColor(TColor(0x5A554C));
  WorkPanel->SetAlign(TAlign::alClient);
  WorkPanel->SetParent(this);
  MakeBrowserDockSites();
  for (TQuickControlBar** site : {&TopDockSite, &BottomDockSite}) {
    auto* bar = new TQuickControlBar(this);
    bar->SetName(site == &TopDockSite ? "TopDockSite" : "BottomDockSite");
    bar->SetAlign(site == &TopDockSite ? TAlign::alTop : TAlign::alBottom);
    bar->RowSize += kToolBarRowRaise;
    bar->SetColor(TColor(kDockSiteColour));
    bar->SetParent(this);
    *site = bar;
  }
  TopDockSite->Font().SetName("P_QmGlyphs");
  // The bottom dock holds tool bars only in some arrangements; empty it takes no room.
  BottomDockSite->SetHeight(0);
  for (int32_t tag = 0; tag < 11; ++tag) {
    auto* bar = new TQuickToolBar(this);
    bar->SetName(kMainToolBars[tag].Name);
    bar->Tag = tag;
    bar->SetHint(kMainToolBars[tag].Hint);
    bar->SetColor(TColor(kMainToolBarColour));
    // The control, pattern, monitor and online bars take a size handle at their right end.
    if (tag == 0 || tag == 3 || tag == 4 || tag == 7) bar->Options |= qtbHSizable;
    // Where each bar goes in the dock is the layout's; until then they stand in tag order.
    bar->SetBounds(0, 0, tag == 0 ? 520 : 160, TopDockSite->RowSize);
    bar->SetParent(TopDockSite);
    this->*kMainToolBars[tag].Field = bar;
    ToolBars[tag] = bar;
  }
  // The third shortcut panel is for touch use: hidden until a tablet arrangement shows it.
  ShortcutToolBar3->SetVisible(false);
}

void TTarlomixMainForm::MakeToolBarMenu() {
  ViewTBMenu = new TQuickPopupMenu(this);
  ViewTBMenu->SetName("ViewTBMenu");
  AddMainMenuItem(ViewTBMenu->Items(), -1, "-Toolbars", TNotifyEvent());
  int32_t at = 1;
  for (int32_t tag = 1; tag <= 10; ++tag) {
    if (tag == 4) AddMainMenuItem(ViewTBMenu->Items(), at++, "-Optional", TNotifyEvent());
    TMenuItem* item = AddMainMenuItem(ViewTBMenu->Items(), at++, ToolBars[tag]->Hint(),
                                            MakeEvent<&TTarlomixMainForm::ViewToolBarMenuClick>(this));
    item->Tag = tag;
    item->SetChecked(ToolBars[tag]->Visible());
    item->Hint = tag >= 8 ? "|^?175^^d" : "";
  }
  ScopeMenu = new TQuickPopupMenu(this);
  ScopeMenu->SetName("ScopeMenu");
}

void TTarlomixMainForm::MakeShortcutListMenu() {
  ShortcutButtons.clear();
  for (TQuickToolBar* panel : {ShortcutToolBar, ShortcutToolBar2, ShortcutToolBar3})
    CollectControlsByTag(panel, ShortcutButtons);
  ShortcutListMenu = new TQuickPopupMenu(this);
  ShortcutListMenu->SetName("ShortcutListMenu");
  AddMainMenuItem(ShortcutListMenu->Items(), -1, "-Action buttons", TNotifyEvent());
  // Inserted from the last to the first at the second place, so they stand in the list's order.
  // What a click does is the shortcut panels' (the layout's).
  for (int32_t i = int32_t(ShortcutButtons.size()) - 1; i >= 0; --i) {
    TControl* button = ShortcutButtons[size_t(i)];
    TMenuItem* item = AddMainMenuItem(ShortcutListMenu->Items(), 1, StripHintCodes(button->Hint()), TNotifyEvent());
    item->Tag = i;
  }
}

void TTarlomixMainForm::ArrangeToolBars(int32_t kind) {
  const double scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0;
  // A preset chooses the shortcut panels' buttons first: their widths are the panels'.
  if (kind >= 0) FillShortcutPanels(*this, kind, TopDockSite->ClientWidth() / scale > 1280);
  TToolbarMetrics metrics[kToolbarCount];
  for (int32_t tag = 0; tag < kToolbarCount; ++tag) {
    TQuickToolBar* bar = ToolBars[tag];
    TToolbarMetrics& m = metrics[tag];
    m.Width = bar->Width();
    m.Height = bar->Height();
    m.Min = bar->Constraints().MinWidth();
    // A sizable bar's preferred width is what its size handle returns it to.
    m.Preferred = bar->StoredWidth;
    if (bar->Constraints().MaxWidth() > 0) m.Max = bar->Constraints().MaxWidth();
    m.Visible = bar->Visible();
    m.Left = bar->Left();
    m.Top = bar->Top();
    m.InBottomDock = bar->Parent() == BottomDockSite;
  }
  const TToolbarLayout layout = ArrangeToolbars(kind, metrics, TopDockSite->ClientWidth(),
                                                BottomDockSite->ClientWidth(), TopDockSite->RowSize, 0, scale);
  for (int32_t tag = 0; tag < kToolbarCount; ++tag) {
    TQuickToolBar* bar = ToolBars[tag];
    TQuickControlBar* dock = layout.InBottomDock[tag] ? BottomDockSite : TopDockSite;
    if (bar->Parent() != dock) bar->SetParent(dock);
    bar->SetBoundsRect(layout.Bounds[tag]);
    bar->SetVisible(layout.Visible[tag]);
  }
}

void TTarlomixMainForm::ProgressCallBack(int32_t position, int32_t total) {
  const std::string caption = ThreadProgress.Caption;
  if (total < 1) SetHintBarTextNow(caption);
  else ShowProgressHint(position, total, caption);
}

void TTarlomixMainForm::ViewToolBarMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || item->Tag < 1 || item->Tag > 10) return;
  TQuickToolBar* bar = ToolBars[item->Tag];
  bar->SetVisible(!bar->Visible());
}

void TTarlomixMainForm::ShowApplicationHint(TObject*) {
  // While a window holds the pointer (a drag), its hint is not replaced, unless one of the
  // program's menus is open.
  TOpenPopupMenu open;
  if (GetCapture() != 0 && !(GetOpenPopupMenu && GetOpenPopupMenu(open) && open.Window)) return;
  if (Application) SetHintBarText(Application->Hint());
}

}  // namespace kw
