#include "ui/main/WindowLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/SaveToReg.h"
#include "ui/main/MainSettings.h"
#include "ui/main/ShortcutPanels.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/ToolbarPlacer.h"
#include "ui/mixer/FXForm.h"

namespace kw {

namespace {

std::string ToolbarsSection() { return LayoutKey + "\\Toolbars"; }
std::string ToolbarPlacesPrefix() {
  return ToolbarsSection() + "\\" + std::to_string(MainForm->TopDockSite->RowSize);
}
// The horizontally sizable bars keep their width too.
bool SizableToolbar(int32_t tag) { return tag == tbControl || tag == tbPattern || tag == tbMonitor || tag == tbOnline; }

void LoadShortcutPanelItems() {
  TTarlomixMainForm& f = *MainForm;
  for (TQuickToolBar* panel : {f.ShortcutToolBar, f.ShortcutToolBar2, f.ShortcutToolBar3}) {
    if (!panel) continue;
    std::string items = "-";
    try {
      items = SettingsStore->ReadString(ToolbarsSection() + "\\" + panel->Name(), "Items", "-");
    } catch (const std::exception&) {
      // A value of another type: the panel keeps its buttons.
    }
    if (items == "-") continue;
    for (int32_t i = 0; i < panel->ControlCount(); ++i) panel->Controls(i)->SetVisible(false);
    std::istringstream list(items);
    for (std::string tag; std::getline(list, tag, ',');) {
      char* end = nullptr;
      const long value = std::strtol(tag.c_str(), &end, 10);
      if (tag.empty() || *end) continue;
      for (TControl* button : f.ShortcutButtons) {
        if (button->Tag != value) continue;
        button->SetParent(panel);
        button->SetVisible(true);
        button->BringToFront();
        break;
      }
    }
  }
  LayoutShortcutPanels(f);
}

}  // namespace

void SaveWindowLayout() {
  if (!MainForm || !SettingsStore || !MainForm->TopDockSite) return;
  TTarlomixMainForm& f = *MainForm;
  try {
    for (int32_t tag = 0; tag < kToolbarCount; ++tag) {
      TQuickToolBar* bar = f.ToolBars[tag];
      if (!bar) continue;
      SaveFormPlacement(bar, SettingsStore, ToolbarPlacesPrefix(),
                        sfpPosition | sfpVisible | (SizableToolbar(tag) ? sfpWidth : 0));
      // The bars sit in the docks as their children: the dock is the parent's name.
      SettingsStore->WriteString(PlacementSection(bar, ToolbarPlacesPrefix()), "Parent",
                                 bar->Parent() ? bar->Parent()->Name() : std::string());
    }
    for (TQuickToolBar* panel : {f.ShortcutToolBar, f.ShortcutToolBar2, f.ShortcutToolBar3}) {
      if (!panel) continue;
      std::string items;
      for (int32_t i = 0; i < panel->ControlCount(); ++i)
        if (TControl* c = panel->Controls(i); c->Visible())
          items += (items.empty() ? "" : ",") + std::to_string(c->Tag);
      SettingsStore->WriteString(ToolbarsSection() + "\\" + panel->Name(), "Items", items);
    }
    f.SaveBrowserPlacement(SettingsStore, LayoutKey);
    SettingsStore->WriteFloat(LayoutKey + "\\FXForm", "MetersAspect", MixerMetersAspect);
  } catch (const std::exception&) {
    // A store that refuses writes keeps the last layout.
  }
}

bool LoadWindowLayout() {
  if (!MainForm || !SettingsStore || !MainForm->TopDockSite) return false;
  TTarlomixMainForm& f = *MainForm;
  constexpr int32_t kMissing = 2147483647;
  bool stored = false;
  // The docks wait until every bar stands where it was, then lay them out anew from there.
  for (TQuickControlBar* site : {f.TopDockSite, f.BottomDockSite}) DisableBarAlign(site);
  try {
    LoadShortcutPanelItems();
    for (int32_t tag = 0; tag < kToolbarCount; ++tag) {
      TQuickToolBar* bar = f.ToolBars[tag];
      if (!bar) continue;
      const std::string section = PlacementSection(bar, ToolbarPlacesPrefix());
      const int32_t left = SettingsStore->ReadInteger(section, "Left", kMissing);
      const int32_t top = SettingsStore->ReadInteger(section, "Top", kMissing);
      if (left == kMissing || top == kMissing) continue;
      stored = true;
      const std::string dock = SettingsStore->ReadString(section, "Parent", "");
      TQuickControlBar* site = dock == f.BottomDockSite->Name() ? f.BottomDockSite : f.TopDockSite;
      if (bar->Parent() != site) bar->SetParent(site);
      const int32_t width = SizableToolbar(tag) ? SettingsStore->ReadInteger(section, "Width", bar->Width()) : bar->Width();
      bar->SetBounds(std::max(left, 0), std::max(top, 0), std::max(width, bar->Constraints().MinWidth()), bar->Height());
      bar->SetVisible(SettingsStore->ReadBool(section, "Visible", bar->Visible()));
    }
  } catch (const std::exception&) {
    // Values of another type: what was read stands, the rest keeps its place.
  }
  try {
    f.LoadBrowserPlacement(SettingsStore, LayoutKey);
  } catch (const std::exception&) {
    // The browser stays where the arrangement put it.
  }
  try {
    const double aspect = SettingsStore->ReadFloat(LayoutKey + "\\FXForm", "MetersAspect", MixerMetersAspect);
    if (std::isfinite(aspect)) MixerMetersAspect = std::clamp(aspect, 0.0, 1.0);
    if (FXForm) FXForm->RebuildStrips();
  } catch (const std::exception&) {
    // A value of another type: the mixer keeps its aspect.
  }
  for (TQuickControlBar* site : {f.TopDockSite, f.BottomDockSite}) {
    if (stored) LayOutBarsWhereTheyStand(site);
    else RebuildBands(site);
  }
  return stored;
}

void LayOutBarsWhereTheyStand(TQuickControlBar* site) {
  if (!MainForm || !site) return;
  // A dock makes its rows from its bands' order and row breaks: the bars go in row by row,
  // each row's first one starting a new row where the bars stood.
  std::vector<std::pair<int32_t, TQuickToolBar*>> bars;
  for (TQuickToolBar* bar : MainForm->ToolBars)
    if (bar && bar->Parent() == site) bars.emplace_back(bar->Top() / std::max(site->RowSize, 1), bar);
  std::stable_sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->Left() < b.second->Left();
  });
  for (const auto& [row, bar] : bars) bar->BringToFront();
  RebuildBands(site);
  int32_t last = -1;
  for (const auto& [row, bar] : bars) {
    if (TControlBand* band = site->FindBand(bar)) band->Break = row != last;
    last = row;
  }
  site->Realign();
}

}  // namespace kw
