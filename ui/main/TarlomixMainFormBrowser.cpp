// The main window's part of the browser: the dock sites beside the work area, the splitter,
// docking a dragged browser at either side, and the view command that shows or hides it.
#include <algorithm>
#include <cmath>

#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "core/UserFolders.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickSplitter.h"
#include "gui/vcl/Control.h"
#include "gui/vcl/DragDockObject.h"
#include "platform/MessageBox.h"
#include "platform/WinTypes.h"
#include "ui/browser/BrowserFolders.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/MainBrowser.h"
#include "ui/main/MainMenu.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowKeys.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/PluginForm.h"
#include "ui/rack/StepSeqForm.h"
#include "ui/settings/SettingsForm.h"
#include "gui/vcl/Screen.h"
#include "engine/PluginDatabase.h"
#include "engine/PublicChannel.h"

namespace kw {

namespace {
// The browser's width when it first docks, before the user sizes it.
constexpr int32_t kBrowserDockWidth = 198;
// The widths a docked browser may have, in units.
constexpr int32_t kBrowserMinWidth = 146, kBrowserMaxWidth = 400;

// The docked browser's site, or null when it floats or is not made.
TWinControl* BrowserSite(const TTarlomixMainForm& main) {
  if (!main.SampleListForm || main.SampleListForm->Floating()) return nullptr;
  TWinControl* site = main.SampleListForm->Parent();
  return site == main.SBLeftDockSite || site == main.SBRightDockSite ? site : nullptr;
}

// The splitter's positions that give the site the widths a docked browser may have: its left
// edge right of a left site, or its right edge at a right site's left.
void FitWorkSplitterRange(TTarlomixMainForm& main) {
  TWinControl* site = BrowserSite(main);
  if (!site) return;
  const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
  const int32_t least = int32_t(kBrowserMinWidth * scale), most = int32_t(kBrowserMaxWidth * scale);
  if (site == main.SBLeftDockSite) {
    main.WorkSplitter->SetRange(site->Left() + least, site->Left() + most);
  } else {
    const int32_t right = site->Left() + site->Width() - main.WorkSplitter->Width();
    main.WorkSplitter->SetRange(right - most, right - least);
  }
}

// The splitter beside the site on the work area's side; beside the window's edge while the site
// is folded away.
void PlaceWorkSplitter(TTarlomixMainForm& main, TWinControl* site) {
  TQuickSplitter* splitter = main.WorkSplitter;
  const bool left = site == main.SBLeftDockSite;
  const int32_t width = site->Visible() ? site->Width() : 0;
  splitter->SetLeft(left ? site->Left() + width : site->Left() + site->Width() - width - splitter->Width());
}

// The splitter dragged to a position: the site takes the width it gives, before the splitter
// moves (aligned beside the site, it would snap back to the old width otherwise). A folded
// site opens again.
void WorkSplitterMoving(TTarlomixMainForm& main, int32_t position) {
  TWinControl* site = BrowserSite(main);
  if (!site || !main.WorkSplitter->Dragging()) return;
  TQuickSplitter* splitter = main.WorkSplitter;
  const bool left = site == main.SBLeftDockSite;
  const int32_t width = left ? position - site->Left() : site->Left() + site->Width() - position - splitter->Width();
  if (width <= 0 || (width == site->Width() && site->Visible())) return;
  site->SetWidth(width);
  if (!site->Visible()) {
    site->SetVisible(true);
    main.SampleListForm->UpdateLayout(left);
  }
  PlaceWorkSplitter(main, site);
}

// The width a docked browser takes for a wanted one: at most its maximum; below its minimum,
// nothing when under half of it, else the minimum.
int32_t DockedBrowserWidth(int32_t wanted) {
  const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
  const int32_t least = int32_t(kBrowserMinWidth * scale), most = int32_t(kBrowserMaxWidth * scale);
  if (wanted >= least) return std::min(wanted, most);
  return wanted * 2 < least ? 0 : least;
}
constexpr uint16_t kF8Key = 0x77;
constexpr uint16_t kBrowserBackKey = 0xA6, kBrowserForwardKey = 0xA7, kBrowserRefreshKey = 0xA8,
                   kBrowserStopKey = 0xA9, kBrowserSearchKey = 0xAA, kBrowserFavoritesKey = 0xAB,
                   kBrowserHomeKey = 0xAC;
}  // namespace

void TTarlomixMainForm::MakeBrowserDockSites() {
  for (TWPControl** site : {&SBLeftDockSite, &SBRightDockSite}) {
    auto* panel = new TWPControl(this);
    panel->SetName(site == &SBLeftDockSite ? "SBLeftDockSite" : "SBRightDockSite");
    panel->SetAlign(site == &SBLeftDockSite ? TAlign::alLeft : TAlign::alRight);
    panel->SetWidth(0);
    panel->SetVisible(false);
    panel->SetParent(this);
    panel->SetDockSite(true);
    *site = panel;
  }
  // The window itself takes the dragged browser near its sides and hands it to their sites.
  SetDockSite(true);
  OnGetSiteInfo = MakeEvent<&TTarlomixMainForm::BrowserGetSiteInfo>(this);
  OnDockDrop = MakeEvent<&TTarlomixMainForm::BrowserDockDrop>(this);
  WorkSplitter = new TQuickSplitter(this);
  WorkSplitter->SetName("WorkSplitter");
  WorkSplitter->Orientation = TTrackBarOrientation::trVertical;
  WorkSplitter->SetAlign(TAlign::alLeft);
  WorkSplitter->SetWidth(4);
  WorkSplitter->SetVisible(false);
  WorkSplitter->SetParent(this);
  // A press takes the range the browser's width may have; each move sets the site's width.
  WorkSplitter->OnMouseDown = {[](void* main, TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
                                 FitWorkSplitterRange(*static_cast<TTarlomixMainForm*>(main));
                               },
                               this};
  WorkSplitter->OnChanging = {[](void* main, TObject*, int32_t& position) {
                                WorkSplitterMoving(*static_cast<TTarlomixMainForm*>(main), position);
                              },
                              this};
  // A right click switches the browser between its two widths. It acts on the context-menu
  // request the right release makes, which finds the splitter still under the pointer: the
  // window's own menu does not open (moved first, the splitter would leave the point to the
  // window). The splitter's own ratios stay unset, so its release does nothing more.
  WorkSplitter->SetHint("Right-click for alternate size|Resize browser");
  WorkSplitter->OnContextPopup = {[](void* main, TObject*, TPoint, bool& handled) {
                                    handled = true;
                                    static_cast<TTarlomixMainForm*>(main)->SwapBrowserSplitter();
                                  },
                                  this};
}

bool TTarlomixMainForm::BrowserShown() const {
  if (!SampleListForm) return false;
  if (TCustomWPForm* form = SampleListForm->FloatForm()) return form->Visible();
  const TWinControl* site = SampleListForm->Parent();
  return site && (site == SBLeftDockSite || site == SBRightDockSite) && site->Visible();
}

namespace {
// How near the work area's side a dragged browser docks there (at 96 dpi).
constexpr int32_t kBrowserDockZone = 48;
}  // namespace

void TTarlomixMainForm::BrowserGetSiteInfo(TObject*, TControl* client, TRect& influence, TPoint mouse, bool& canDock) {
  canDock = false;
  if (!SampleListForm || client != SampleListForm || !WorkPanel) return;
  const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
  const int32_t zone = int32_t(kBrowserDockZone * scale);
  const TPoint p = ScreenToClient(mouse);
  const int32_t top = WorkPanel->Top(), bottom = WorkPanel->Top() + WorkPanel->Height();
  if (p.Y < top || p.Y >= bottom) return;
  const bool left = p.X < zone, right = p.X >= ClientWidth() - zone;
  if (!left && !right) return;
  // The image shows the strip the browser takes, as wide as it is now.
  const int32_t width =
      std::clamp(client->Width(), int32_t(kBrowserMinWidth * scale), int32_t(kBrowserMaxWidth * scale));
  const TPoint o = ClientToScreen({left ? 0 : ClientWidth() - width, top});
  influence = {o.X, o.Y, o.X + width, o.Y + bottom - top};
  canDock = true;
}

void TTarlomixMainForm::BrowserDockDrop(TObject*, TDragDockObject* source, int32_t x, int32_t) {
  if (!source || source->Control != SampleListForm) return;
  // The side the drop's strip starts at decides the site.
  TWPControl* site = x < ClientWidth() / 2 ? SBLeftDockSite : SBRightDockSite;
  SampleListForm->ManualDock(site, {0, 0});
}

void TTarlomixMainForm::BrowserDocked(TWinControl* site) {
  if (!SampleListForm) return;
  const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
  if (site != SBLeftDockSite && site != SBRightDockSite) {
    // Floating: the work area takes the whole width.
    SBLeftDockSite->SetVisible(false);
    SBRightDockSite->SetVisible(false);
    WorkSplitter->SetVisible(false);
    return;
  }
  const bool left = site == SBLeftDockSite;
  (left ? SBRightDockSite : SBLeftDockSite)->SetVisible(false);
  SampleListForm->SetAlign(TAlign::alClient);
  site->SetWidth(
      std::clamp(SampleListForm->Width(), int32_t(kBrowserMinWidth * scale), int32_t(kBrowserMaxWidth * scale)));
  site->SetVisible(true);
  WorkSplitter->SetAlign(left ? TAlign::alLeft : TAlign::alRight);
  WorkSplitter->SetLeft(left ? site->Left() + site->Width() : site->Left() - WorkSplitter->Width());
  WorkSplitter->SetVisible(true);
  SampleListForm->UpdateLayout(left);
}

void TTarlomixMainForm::MakeBrowser() {
  if (SampleListForm || !SBLeftDockSite) return;
  {
    SampleListForm = new TSampleListForm(this);
    SampleListForm->PatchesFolder = ProgramFolders.Program + "Data/Patches/";
    // What the program keeps for the user lives in the user's folders: the projects and renders
    // Save as and Export write, backups, the plugin database. (The shipped templates are
    // reached by New from template.)
    SampleListForm->ProjectsFolder = UserProjectsFolder();
    if (SampleListForm->ProjectsFolder.empty()) SampleListForm->ProjectsFolder = ProgramFolders.Program + "Data/Projects/";
    SampleListForm->BackupFolder = UserBackupFolder();
    SampleListForm->DatabaseFolder = PluginDatabaseFolder();
    SampleListForm->Model().Options.ShowImages = MainSwitches.SBThumbnails;
    SampleListForm->ExtraFolders = ExtraFoldersOf(ReadSearchPathRows());
    SampleListForm->OnEnsureShown = [this] {
      if (!BrowserShown()) ViewSampleBrowserMenuClick(nullptr);
    };
    SampleListForm->OnHintText = [this](const std::string& text) { ShowHintText(text); };
    SampleListForm->OnOpenProject = [this](const std::string& file) {
      return IsMainWindowFree() && AskThenOpenFile(file);
    };
    SampleListForm->OnMainWindowKey = [this](uint16_t key, intptr_t data) { return BrowserTreeKey(*this, key, data); };
    SampleListForm->OnMainWindowKeyUp = [](uint16_t, intptr_t data) { return BrowserTreeKeyUp(data); };
    SampleListForm->OnOpenInNewChannel = [this](const std::string& file) { return OpenIntoNewChannel(file, false); };
    SampleListForm->OnConfigureExtraFolders = [] { ShowSettingsPage(spFile, false); };
    SampleListForm->OnRefreshPluginList = [] { RefreshPluginList(0); };
    SampleListForm->OnShowImagesChanged = [](bool on) { MainSwitches.SBThumbnails = on; };
    // The pane last chosen comes back with the browser's first showing.
    SampleListForm->CurrentPane = std::clamp(MainSwitches.BrowserSnapshot, 0, kBrowserPanes - 1);
    SampleListForm->OnPaneChanged = [](int32_t index) { MainSwitches.BrowserSnapshot = index; };
    SampleListForm->DockTargets = {this, SBLeftDockSite, SBRightDockSite};
    SampleListForm->OnDocked = [this](TWinControl* site) { BrowserDocked(site); };
    SampleListForm->OnCloseRequest = [this] {
      if (BrowserShown()) ViewSampleBrowserMenuClick(nullptr);
    };
    SampleListForm->OnDockedAutoHide = [this](bool hide) {
      // Auto-hidden, the site narrows to the scroller's strip, which the pointer enters to open it.
      TWinControl* site = SampleListForm->Parent();
      if (!site || SampleListForm->Floating()) return;
      if (hide) {
        fBrowserSiteWidth = site->Width();
        site->SetWidth(SampleListForm->SBScroller->Width());
      } else if (fBrowserSiteWidth > 0) {
        site->SetWidth(fBrowserSiteWidth);
      }
      if (site == SBLeftDockSite) WorkSplitter->SetLeft(site->Left() + site->Width());
    };
    SampleListForm->OnFocusAway = [this] {
      // Floating, the main window takes the keys; docked, the window the user works in.
      TCustomWPForm* target = SampleListForm->FloatForm() ? nullptr : BrowserTargetForm();
      if (target && target != this && target->CanFocus()) {
        target->SetFocus();
        return;
      }
      // The main window itself, not its control that had the focus (the tree).
      SetActiveControl(nullptr);
      if (CanFocus()) SetFocus();
    };
    SampleListForm->OnTargetForm = [](bool& plugin) { return BrowserTargetForm(&plugin); };
    SampleListForm->OnChannelButton = [](TPublicChannel* channel, TPoint& at) -> TControl* {
      if (!channel || !StepSeqForm || !StepSeqForm->Showing() || !StepSeqForm->Rows) return nullptr;
      const TRackRow* row = StepSeqForm->PlaceOf(channel->ListIndex());
      if (!row) return nullptr;
      const int32_t top = row->Name.Top - StepSeqForm->ScrollY, bottom = row->Name.Bottom - StepSeqForm->ScrollY;
      if (bottom <= 0 || top >= StepSeqForm->Rows->Height()) return nullptr;
      at = {row->Name.Left, (top + bottom) / 2};
      return StepSeqForm->Rows;
    };
    SampleListForm->OnFlashChannel = [](TPublicChannel* channel) { FlashChannelButton(channel); };
    const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
    SampleListForm->SetWidth(int32_t(std::lround(kBrowserDockWidth * scale)));
    SampleListForm->ManualDock(SBLeftDockSite, {0, 0});
    SampleListForm->SetAlign(TAlign::alClient);
    SBLeftDockSite->SetWidth(int32_t(std::lround(kBrowserDockWidth * scale)));
  }
}

namespace {
// Shows or hides the browser where it is: its floating window, or its site with the splitter
// beside it on the work area's side. The first showing builds its tree.
void SetBrowserVisible(TTarlomixMainForm& main, bool show, bool build = true) {
  TSampleListForm* browser = main.SampleListForm;
  if (!browser) return;
  if (TCustomWPForm* form = browser->FloatForm()) {
    form->SetVisible(show);
  } else if (TWinControl* site = browser->Parent()) {
    const bool left = site == main.SBLeftDockSite;
    site->SetVisible(show);
    main.WorkSplitter->SetLeft(left ? site->Left() + site->Width() : site->Left() - main.WorkSplitter->Width());
    main.WorkSplitter->SetVisible(show);
    if (show) browser->UpdateLayout(left);
  }
  if (show && build && !browser->TreeBuilt) browser->Reread();
  if (!show) browser->HideOverflowHint();
}
}  // namespace

void TTarlomixMainForm::ViewSampleBrowserMenuClick(TObject*) {
  if (!SBLeftDockSite) return;
  const bool show = !BrowserShown();
  if (show) MakeBrowser();
  SetBrowserVisible(*this, show);
}

void TTarlomixMainForm::BuildShownBrowser() {
  if (BrowserShown() && !SampleListForm->TreeBuilt) SampleListForm->Reread();
}

void TTarlomixMainForm::ArrangeBrowser(bool build) {
  MakeBrowser();
  if (!SampleListForm || !TopDockSite) return;
  if (SampleListForm->Floating() || SampleListForm->Parent() != SBLeftDockSite)
    SampleListForm->ManualDock(SBLeftDockSite, {0, 0});
  // A wider screen gives the browser more room, within 140 to 240 units.
  const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
  const double topDockUnits = TopDockSite->ClientWidth() / double(scale);
  const long units = std::min(240L, std::max(140L, std::lround(topDockUnits * 185.0 / 1280.0)));
  const int32_t width = int32_t(std::lround(double(units) * scale));
  SampleListForm->SetWidth(width);
  SBLeftDockSite->SetWidth(width);
  // The right site stays empty (no width) until the browser is dragged there.
  if (SBRightDockSite->DockClientCount() == 0) SBRightDockSite->SetWidth(0);
  SBRightDockSite->SetVisible(true);
  SetBrowserVisible(*this, true, build);
}

void TTarlomixMainForm::CollapseBrowserSide() {
  if (SampleListForm && !SampleListForm->Floating()) SetBrowserVisible(*this, false);
}

void TTarlomixMainForm::ResetBrowserSplitter() {
  // Both kept proportions become the docked browser's share of the window now.
  const TWinControl* site = SampleListForm && !SampleListForm->Floating() ? SampleListForm->Parent() : nullptr;
  const int32_t whole = ClientWidth();
  const double aspect = site && site->Visible() && whole > 0 ? double(site->Width()) / whole : 0.0;
  SplitterAspect = SplitterSpareAspect = aspect;
}

void TTarlomixMainForm::SwapBrowserSplitter() {
  TWinControl* site = BrowserSite(*this);
  const int32_t whole = ClientWidth();
  if (!site || !WorkSplitter->Visible() || whole <= 0) return;
  // The current proportion is what the site has now (a drag may have changed it); it becomes
  // the spare one, and the site takes the other.
  const double current = site->Visible() ? double(site->Width()) / whole : 0.0;
  const int32_t width = DockedBrowserWidth(int32_t(std::lround(SplitterSpareAspect * whole)));
  SplitterSpareAspect = current;
  SplitterAspect = double(width) / whole;
  if (width == 0) {
    // Folded: the splitter stays at the window's edge for the click that brings it back.
    SetBrowserVisible(*this, false);
    WorkSplitter->SetVisible(true);
  } else {
    SampleListForm->SetWidth(width);
    site->SetWidth(width);
    SetBrowserVisible(*this, true);
  }
  PlaceWorkSplitter(*this, site);
}

void TTarlomixMainForm::SaveBrowserPlacement(TQuickRegIniFile* store, const std::string& prefix) {
  if (!SampleListForm || !store) return;
  SaveFormPlacement(SampleListForm, store, prefix, sfpPosition | sfpSize | sfpVisible | sfpDockSite);
  const std::string section = PlacementSection(SampleListForm, prefix);
  store->WriteFloat(section, "SplitterAspect", SplitterAspect);
  store->WriteFloat(section, "SplitterSpareAspect", SplitterSpareAspect);
  // Docked, its site shows or hides it and sets its width (narrowed to the scroller's strip
  // while auto-hidden); floating, its window does.
  store->WriteBool(section, "Visible", BrowserShown());
  if (TCustomWPForm* form = SampleListForm->FloatForm()) {
    store->WriteInteger(section, "Width", form->Width());
    store->WriteInteger(section, "Height", form->Height());
  } else if (TWinControl* site = SampleListForm->Parent()) {
    const bool narrowed = SampleListForm->AutoHidden() && fBrowserSiteWidth > 0;
    store->WriteInteger(section, "Width", narrowed ? fBrowserSiteWidth : site->Width());
  }
}

bool TTarlomixMainForm::LoadBrowserPlacement(TQuickRegIniFile* store, const std::string& prefix) {
  if (!SampleListForm || !store || !SBLeftDockSite) return false;
  const std::string section = PlacementSection(SampleListForm, prefix);
  for (auto [name, value] : {std::pair{"SplitterAspect", &SplitterAspect}, {"SplitterSpareAspect", &SplitterSpareAspect}})
    if (const double v = store->ReadFloat(section, name, *value); std::isfinite(v)) *value = std::clamp(v, 0.0, 1.0);
  const std::string site = store->ReadString(section, "Parent", "-");
  if (site == "-") return false;
  const int32_t left = store->ReadInteger(section, "Left", SampleListForm->Left());
  const int32_t top = store->ReadInteger(section, "Top", SampleListForm->Top());
  const int32_t width = store->ReadInteger(section, "Width", SampleListForm->Width());
  const int32_t height = store->ReadInteger(section, "Height", SampleListForm->Height());
  if (site.empty()) {
    if (!SampleListForm->Floating()) {
      SampleListForm->ManualFloat({left, top, left + width, top + height});
      // As a drag's end: the sites and the splitter follow.
      SampleListForm->DoEndDock(nullptr, 0, 0);
    }
    if (TCustomWPForm* form = SampleListForm->FloatForm()) form->SetBounds(left, top, width, height);
  } else {
    TWPControl* dock = site == SBRightDockSite->Name() ? SBRightDockSite : SBLeftDockSite;
    if (SampleListForm->Floating() || SampleListForm->Parent() != dock) {
      SampleListForm->ManualDock(dock, {0, 0});
      SampleListForm->DoEndDock(dock, 0, 0);
    }
    // Within the widths a drag to the site gives.
    const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
    const int32_t w = std::clamp(width, int32_t(kBrowserMinWidth * scale), int32_t(kBrowserMaxWidth * scale));
    SampleListForm->SetWidth(w);
    dock->SetWidth(w);
  }
  SetBrowserVisible(*this, store->ReadBool(section, "Visible", true));
  return true;
}

bool LocateInBrowser(const std::string& fileName) {
  if (!MainForm) return false;
  if (!MainForm->BrowserShown()) MainForm->ViewSampleBrowserMenuClick(nullptr);
  return MainForm->SampleListForm && MainForm->SampleListForm->LocateFile(fileName);
}

void RevealPluginDatabaseInBrowser(int32_t flags) {
  if (!MainForm) return;
  if (!MainForm->BrowserShown()) MainForm->ViewSampleBrowserMenuClick(nullptr);
  if (MainForm->SampleListForm) MainForm->SampleListForm->RevealPluginDatabase(flags);
}

bool BrowserPluginDatabaseTargets(const std::string& root, std::vector<std::string>& targets,
                                  int32_t& subcategories) {
  if (!MainForm) return false;
  if (!MainForm->BrowserShown()) MainForm->ViewSampleBrowserMenuClick(nullptr);
  return MainForm->SampleListForm && MainForm->SampleListForm->PluginDatabaseTargets(root, targets, subcategories);
}

void TTarlomixMainForm::BrowserSmartFindMenuClick(TObject*) {
  if (!BrowserShown()) ViewSampleBrowserMenuClick(nullptr);
  if (!SampleListForm) return;
  if (SampleListForm->SBTree->CanFocus()) SampleListForm->SBTree->SetFocus();
  SampleListForm->StartSearch(nullptr, nullptr, true);
}

TCustomWPForm* BrowserTargetForm(bool* pluginWindow) {
  if (pluginWindow) *pluginWindow = false;
  if (!MainForm) return nullptr;
  TCustomWPForm* target = MainForm;
  TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
  if (active && active != MainForm && active->Visible()) {
    if (auto* form = dynamic_cast<TCustomWPForm*>(active)) target = form;
  } else if (auto* form = FindActiveChildWPForm(MainForm->WorkPanel); form && form->Visible()) {
    target = form;
  }
  if (pluginWindow) *pluginWindow = dynamic_cast<TPluginForm*>(target) != nullptr;
  return target;
}

void BrowserReread() {
  TSampleListForm* browser = MainForm ? MainForm->SampleListForm : nullptr;
  if (!browser) return;
  browser->Reread();
  browser->Invalidate();
}

void BrowserHome() {
  TSampleListForm* browser = MainForm ? MainForm->SampleListForm : nullptr;
  if (!browser) return;
  browser->CollapseStructure();
  browser->Invalidate();
}

bool TTarlomixMainForm::BrowserViewKey(uint16_t key, TShiftState shift, bool repeat) {
  // The keyboard's browser keys, while the browser shows: back and forward through the pane's
  // views, read again, search, every folder closed.
  if (key >= kBrowserBackKey && key <= kBrowserHomeKey && key != kBrowserStopKey && key != kBrowserFavoritesKey &&
      BrowserShown()) {
    if (repeat) return true;
    switch (key) {
      case kBrowserBackKey: SampleListForm->GoHistory(-1); break;
      case kBrowserForwardKey: SampleListForm->GoHistory(1); break;
      case kBrowserRefreshKey: BrowserReread(); break;
      case kBrowserSearchKey: BrowserSmartFindMenuClick(nullptr); break;
      default: BrowserHome(); break;
    }
    return true;
  }
  if (repeat || key != kF8Key || (shift & (ssCtrl | ssAlt | ssShift)) != ssAlt) return false;
  ViewSampleBrowserMenuClick(nullptr);
  return true;
}

}  // namespace kw
