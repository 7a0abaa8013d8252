// The main window's part of the browser: the dock sites beside the work area, the splitter,
// and the view command that shows the browser docked left.
#include <algorithm>
#include <cmath>

#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickSplitter.h"
#include "gui/vcl/Control.h"
#include "platform/MessageBox.h"
#include "platform/WinTypes.h"
#include "ui/browser/BrowserFolders.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/MainBrowser.h"
#include "ui/main/MainMenu.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowKeys.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

namespace {
// The browser's width when it first docks, before the user sizes it.
constexpr int32_t kBrowserDockWidth = 198;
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
    *site = panel;
  }
  WorkSplitter = new TQuickSplitter(this);
  WorkSplitter->SetName("WorkSplitter");
  WorkSplitter->Orientation = TTrackBarOrientation::trVertical;
  WorkSplitter->SetAlign(TAlign::alLeft);
  WorkSplitter->SetWidth(4);
  WorkSplitter->SetVisible(false);
  WorkSplitter->SetParent(this);
}

bool TTarlomixMainForm::BrowserShown() const { return SampleListForm && SBLeftDockSite && SBLeftDockSite->Visible(); }

void TTarlomixMainForm::ViewSampleBrowserMenuClick(TObject*) {
  if (!SBLeftDockSite) return;
  const bool show = !BrowserShown();
  if (show && !SampleListForm) {
    SampleListForm = new TSampleListForm(this);
    SampleListForm->PatchesFolder = ProgramFolders.Program + "Data/Patches/";
    SampleListForm->ProjectsFolder = ProgramFolders.Program + "Data/Projects/";
    SampleListForm->BackupFolder = ProgramFolders.Program + "Data/Backup/";
    SampleListForm->Model().Options.ShowImages = MainSwitches.SBThumbnails;
    SampleListForm->ExtraFolders = ExtraFoldersOf(ReadSearchPathRows());
    SampleListForm->OnEnsureShown = [this] {
      if (!BrowserShown()) ViewSampleBrowserMenuClick(nullptr);
    };
    SampleListForm->OnHintText = [this](const std::string& text) { ShowHintText(text); };
    SampleListForm->OnOpenProject = [this](const std::string& file) {
      return IsMainWindowFree() && AskSaveChanges() != IDCANCEL && OpenFile(file);
    };
    SampleListForm->OnMainWindowKey = [this](uint16_t key, intptr_t data) { return BrowserTreeKey(*this, key, data); };
    SampleListForm->OnOpenInNewChannel = [this](const std::string& file) { return OpenIntoNewChannel(file, false); };
    SampleListForm->OnConfigureExtraFolders = [] { ShowSettingsPage(spFile, false); };
    SampleListForm->OnRefreshPluginList = [] { RefreshPluginList(0); };
    SampleListForm->OnShowImagesChanged = [](bool on) { MainSwitches.SBThumbnails = on; };
    // The pane last chosen comes back with the browser's first showing.
    SampleListForm->CurrentPane = std::clamp(MainSwitches.BrowserSnapshot, 0, kBrowserPanes - 1);
    SampleListForm->OnPaneChanged = [](int32_t index) { MainSwitches.BrowserSnapshot = index; };
    SampleListForm->SetAlign(TAlign::alClient);
    SampleListForm->SetParent(SBLeftDockSite);
    const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
    SBLeftDockSite->SetWidth(int32_t(std::lround(kBrowserDockWidth * scale)));
  }
  // Docked left, the splitter stands right of the site.
  SBLeftDockSite->SetVisible(show);
  WorkSplitter->SetLeft(SBLeftDockSite->Left() + SBLeftDockSite->Width());
  WorkSplitter->SetVisible(show);
  if (show) {
    SampleListForm->UpdateLayout(true);
    if (!SampleListForm->TreeBuilt) SampleListForm->Reread();
  }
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

void TTarlomixMainForm::BrowserSmartFindMenuClick(TObject*) {
  if (!BrowserShown()) ViewSampleBrowserMenuClick(nullptr);
  if (!SampleListForm) return;
  if (SampleListForm->SBTree->CanFocus()) SampleListForm->SBTree->SetFocus();
  SampleListForm->StartSearch(nullptr, nullptr, true);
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
