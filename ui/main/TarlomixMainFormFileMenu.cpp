// The main window's File menu: its commands, the recent projects and the Templates menu with
// one item per template project of the program folder; the caption label of the project.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/HostGlobals.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/QuickLabel.h"
#include "gui/vcl/StringList.h"
#include "platform/MessageBox.h"
#include "platform/WinMessages.h"
#include "song/ProjectSettings.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

namespace fs = std::filesystem;

const char* const kTemplatesFolder = "Data/Projects/Templates/";
// The project's name over the control tool bar (0x00BBGGRR).
constexpr uint32_t kCaptionLabelColour = 0xE5E1D9;

// A template's menu texts: its file name, unless the ".nfo" beside it names a "Title", a
// "Description" or a "MenuIconIndex" (key=value lines; an apostrophe starts a comment line).
TTarlomixMainForm::TMMMenuProp ReadTemplateMenuProp(const fs::path& file) {
  TTarlomixMainForm::TMMMenuProp prop;
  prop.Title = file.stem().string();
  fs::path nfo = file;
  nfo.replace_extension(".nfo");
  std::error_code ec;
  if (!fs::is_regular_file(nfo, ec)) nfo.replace_extension(".NFO");
  std::ifstream in(nfo);
  std::string line;
  while (in && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '\'' || eq == std::string::npos) continue;
    const std::string key = UpperCaseAscii(line.substr(0, eq)), value = line.substr(eq + 1);
    if (key == "TITLE" && !value.empty()) {
      prop.Title = value;
    } else if (key == "DESCRIPTION" && !value.empty()) {
      prop.Description = value;
    } else if (key == "MENUICONINDEX") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      const bool number = !value.empty() && end && *end == 0 && n > -100000 && n < 100000;
      prop.MenuIconIndex = number ? static_cast<int32_t>(n < 0 ? -n : n) : 0;
    }
  }
  return prop;
}

// The template items draw themselves: a 252 x 76 card with the icon and a description line
// under the title, or a 252 x 23 line for a bare title, in units of the menu window's scale.
float TemplateItemScale() { return CurrentMenuWindow ? CurrentMenuWindow->Props().Scale : 1.0f; }

int32_t TemplateItemUnits(float units) { return int32_t(std::lround(units * TemplateItemScale())); }

const TTarlomixMainForm::TMMMenuProp* TemplateItemProp(void* form, TObject* sender) {
  const auto& props = static_cast<TTarlomixMainForm*>(form)->TemplateProps;
  const auto* item = static_cast<TMenuItem*>(sender);
  return item->Tag >= 0 && item->Tag < intptr_t(props.size()) ? &props[size_t(item->Tag)] : nullptr;
}

void MeasureTemplateMenuItem(void* form, TObject* sender, int32_t& width, int32_t& height) {
  const TTarlomixMainForm::TMMMenuProp* prop = TemplateItemProp(form, sender);
  if (!prop) return;
  const bool card = !prop->Description.empty() || prop->MenuIconIndex > 0;
  width = TemplateItemUnits(252);
  height = TemplateItemUnits(card ? 76 : 23);
}

// A copy of a font at a share of its height.
std::unique_ptr<TQuickFont> TemplateItemFont(const TQuickFont& font, float share) {
  std::unique_ptr<TQuickFont> copy = TQuickFont::CreateFrom(font);
  copy->SetHeight(font.Height() * share);
  return copy;
}

void DrawTemplateMenuItem(void* form, TObject* sender, TDIB& dib, const TRect& r, TOwnerDrawState state) {
  const TTarlomixMainForm::TMMMenuProp* prop = TemplateItemProp(form, sender);
  if (!prop || !CurrentMenuWindow) return;
  TQuickMenuProp& look = CurrentMenuWindow->Props();
  const uint32_t text = state & odDisabled   ? look.DisabledTextColor
                        : state & odSelected ? look.SelTextColor
                                             : look.TextColor;
  const uint32_t ink = SwapRBOpaque(text);
  constexpr uint32_t kPlainText = 0x8000, kEndEllipsis = 64, kMiddle = 24, kBottom = 16, kCentred = 26;
  const int32_t pad = TemplateItemUnits(6);
  int32_t left = r.Left + pad;
  if (prop->MenuIconIndex > 0) {
    TQuickFont glyphs;
    glyphs.SetName("P_QmGlyphs");
    glyphs.SetHeight(float(TemplateItemUnits(48)));
    std::string glyph;
    AppendCodePoint(glyph, char32_t(0xF400 + prop->MenuIconIndex));
    TRect box{left, r.Top, left + TemplateItemUnits(56), r.Bottom};
    dib.DrawText(glyphs, glyph, box, kPlainText | kCentred, ink, 256);
    left += TemplateItemUnits(56) + pad;
  }
  const TQuickFont& menuFont = state & odDefault ? *look.DefaultItemFont : *look.ItemFont;
  std::unique_ptr<TQuickFont> title = TemplateItemFont(menuFont, 29.0f / 22);
  if (prop->Description.empty()) {
    TRect box{left, r.Top, r.Right - pad, r.Bottom};
    dib.DrawText(*title, prop->Title, box, kPlainText | kEndEllipsis | kMiddle, ink, 256);
    return;
  }
  // The title sits just above the middle, 3 units lower than centred; the description follows.
  const int32_t middle = (r.Top + r.Bottom) / 2 + TemplateItemUnits(3);
  TRect titleBox{left, r.Top, r.Right - pad, middle};
  dib.DrawText(*title, prop->Title, titleBox, kPlainText | kEndEllipsis | kBottom, ink, 256);
  std::unique_ptr<TQuickFont> description = TemplateItemFont(*look.ItemFont, 19.0f / 22);
  TRect textBox{left, middle + TemplateItemUnits(2), r.Right - pad, r.Bottom};
  dib.DrawText(*description, prop->Description, textBox, kPlainText | kEndEllipsis, ink, 236);
}

}  // namespace

void TTarlomixMainForm::MakeCaptionLabel() {
  // Left of the info box; LayoutControlToolBar gives it the room the menu bar leaves.
  const int32_t quarter = ControlToolBar->Width() / 4;
  CaptionLabel = new TQuickLabel(this);
  CaptionLabel->SetName("CaptionLabel");
  // Drawn over the tool bar in the hint's font and a light colour.
  CaptionLabel->SetOptions(loEndEllipsis | loVCenter | loTransparent);
  CaptionLabel->QuickFont().SetName("P_NormalBold");
  CaptionLabel->QuickFont().SetColor(TColor(kCaptionLabelColour));
  CaptionLabel->SetBounds(quarter, 2, quarter - 4, ControlToolBar->Height() - 4);
  CaptionLabel->SetParent(ControlToolBar);
}

void TTarlomixMainForm::MakeFileMenu() {
  // The "&File" page of the main menu.
  TMenuItem* items = FileMenu;
  const TNotifyEvent command = MakeEvent<&TTarlomixMainForm::FileMenuItemClick>(this);
  struct TFileItem {
    const char *Name, *Caption;
    TShortCut Keys;
  };
  const TFileItem fileItems[] = {
      {"NewMenu", "&New", scNone},
      {"TemplatesMenu", "New from &template", scNone},
      {"OpenMenu", "&Open...", TShortCut(scCtrl | 'O')},
      {"SaveMenu", "&Save", TShortCut(scCtrl | 'S')},
      {"SaveAsMenu", "Save &as...", TShortCut(scShift | scCtrl | 'S')},
      {"SaveNewMenu", "Save new version", TShortCut(scCtrl | 'N')},
      {"RevAutoSaveMenu", "Revert to last backup", scNone},
      {"ImportMenu", "&Import", scNone},
      {"ExportMenu", "&Export", scNone},
      {"LastFilesMenu", "-Recent projects", scNone},
      {"ExitSepMenu", "-", scNone},
      {"ExitMenu", "E&xit", scNone},
  };
  for (const TFileItem& f : fileItems) {
    const std::string name = f.Name;
    const bool plain =
        name == "TemplatesMenu" || name == "LastFilesMenu" || name == "ExitSepMenu" || name == "ExportMenu" ||
        name == "ImportMenu";
    TQuickMenuItem* item = AddQuickMenuItem(items, -1, f.Caption, plain ? TNotifyEvent() : command);
    item->SetName(name);
    item->SetShortCut(f.Keys);
    item->HelpContext = 90;
    if (name == "TemplatesMenu") TemplatesMenu = item;
    if (name == "LastFilesMenu") LastFilesMenu = item;
    if (name == "ExitSepMenu") ExitSepMenu = item;
    if (name == "ExportMenu") ExportMenu = item;
    if (name == "RevAutoSaveMenu") RevAutoSaveMenu = item;
    if (name == "ImportMenu") {
      // The import item opens the open dialog at its filter (3: MIDI files).
      TQuickMenuItem* midi = AddQuickMenuItem(item, -1, "&MIDI file...", command);
      midi->SetName("ImportMIDIMenu");
      midi->HelpContext = 90;
      midi->Tag = 3;
    }
  }
  // The export items: their tags modulo 100 are the save dialog's filter index.
  const TFileItem exportItems[] = {
      {"SaveAsZIPMenu", "&Zipped loop package...", scNone},
      {"SaveAsWAVMenu", "&Wave file...", TShortCut(scCtrl | 'R')},
      {"SaveAsMP3Menu", "MP&3 file...", TShortCut(scShift | scCtrl | 'R')},
      {"MP3file1", "&OGG file...", scNone},
      {"SaveAsMIDIMenu", "&MIDI file...", TShortCut(scShift | scCtrl | 'M')},
  };
  int32_t tag = 2;
  for (const TFileItem& f : exportItems) {
    TQuickMenuItem* item = AddQuickMenuItem(ExportMenu, -1, f.Caption, MakeEvent<&TTarlomixMainForm::ExportMenuClick>(this));
    item->SetName(f.Name);
    item->SetShortCut(f.Keys);
    item->HelpContext = 90;
    item->Tag = tag++;
  }
  // Beside the zipped package: the project's data files copied into a folder.
  TQuickMenuItem* collect = AddQuickMenuItem(ExportMenu, 1, "Project &data files...", command);
  collect->SetName("CollectMenu");
  collect->HelpContext = 90;
  TQuickMenuItem* bones = AddQuickMenuItem(ExportMenu, 2, "Project &bones...", command);
  bones->SetName("SaveBonesMenu");
  bones->HelpContext = 90;
  BuildTemplatesMenu();
  RebuildRecentProjectsMenu();
}

void TTarlomixMainForm::FileMenuItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  const std::string& name = item->Name();
  if (name == "NewMenu") NewMenuClick();
  else if (name == "OpenMenu") OpenMenuClick(true);
  else if (name == "ImportMIDIMenu") {
    OpenFilterIndex = int32_t(item->Tag);
    OpenMenuClick(false);
  }
  else if (name == "SaveMenu") SaveMenuClick(false);
  else if (name == "SaveAsMenu") SaveAsMenuClick();
  else if (name == "SaveNewMenu") SaveMenuClick(true);
  else if (name == "ExitMenu") ExitMenuClick();
  else if (name == "RevAutoSaveMenu") RevAutoSaveMenuClick();
  else if (name == "CollectMenu") CollectMenuClick();
  else if (name == "SaveBonesMenu") SaveBonesMenuClick();
}

void TTarlomixMainForm::ExportMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) SaveAsZIPMenuClick(int32_t(item->Tag));
}

void TTarlomixMainForm::ExitMenuClick() {
  // Posted: the window closes once the menu that asked for it has gone.
  PostMessage(Handle(), WM_CLOSE, 0, 0);
}

void TTarlomixMainForm::RebuildRecentProjectsMenu() {
  if (!LastFilesMenu || !ExitSepMenu) return;
  TMenuItem* parent = LastFilesMenu->Parent();
  for (int32_t i = parent->IndexOf(ExitSepMenu) - 1; i > parent->IndexOf(LastFilesMenu); --i) parent->Delete(i);
  LastFilesMenu->SetVisible(false);
  const int32_t at = parent->IndexOf(LastFilesMenu);
  int32_t shown = 0;
  for (int32_t i = 0; i < 10; ++i) {
    if (RecentProjects[i].empty()) continue;
    LastFilesMenu->SetVisible(true);
    TQuickMenuItem* item = AddQuickMenuItem(parent, at + 1 + shown++, fs::path(RecentProjects[i]).filename().string(),
                                            MakeEvent<&TTarlomixMainForm::RecentProjectMenuClick>(this));
    // Alt+1 .. Alt+9, then Alt+0; a file name's "&" is no accelerator.
    item->SetShortCut(TShortCut(scAlt | (i < 9 ? '1' + i : '0')));
    item->Flags |= qmfNormalCaption;
    item->Tag = i;
  }
}

void TTarlomixMainForm::RecentProjectMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || item->Tag < 0 || item->Tag > 9 || RecentProjects[item->Tag].empty()) return;
  // Opening replaces the song: a modified one is offered for saving first.
  const std::string file = RecentProjects[item->Tag];
  AskThenOpenFile(file);
}

void TTarlomixMainForm::BuildTemplatesMenu() {
  TemplateList.clear();
  TemplateProps.clear();
  auto* menu = dynamic_cast<TQuickMenuItem*>(TemplatesMenu);
  if (!menu) return;
  const fs::path folder = ProgramFolders.Program + kTemplatesFolder;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2) && UpperCaseAscii(it->path().extension().string()) == ".KWP")
      TemplateList.push_back(it->path().lexically_relative(folder).generic_string());
  }
  std::sort(TemplateList.begin(), TemplateList.end(),
            [](const std::string& a, const std::string& b) { return UpperCaseAscii(a) < UpperCaseAscii(b); });
  // One line per template: its folders as the menu path, then its title.
  TStringList lines;
  for (const std::string& entry : TemplateList) {
    TemplateProps.push_back(ReadTemplateMenuProp(folder / entry));
    std::string path = fs::path(entry).parent_path().generic_string();
    std::replace(path.begin(), path.end(), '/', '\\');
    lines.Add((path.empty() ? std::string() : path + "\\") + TemplateProps.back().Title);
  }
  const std::string keptSeparator = MenuPathSeparator;
  MenuPathSeparator = "\\";
  const auto ownerDrawn = [this](TQuickMenuItem* item) {
    item->OnMeasureItem = TMenuMeasureItemEvent{&MeasureTemplateMenuItem, this};
    item->OnAdvancedDrawItem = TAdvancedMenuDrawItemEvent{&DrawTemplateMenuItem, this};
  };
  menu->AddStrings(lines, 0, ownerDrawn, MakeEvent<&TTarlomixMainForm::TemplateMenuItemClick>(this), 0);
  MenuPathSeparator = keptSeparator;
  MarkCurrentTemplate();
}

void TTarlomixMainForm::MarkCurrentTemplate() {
  if (!TemplatesMenu) return;
  const std::string current = UpperCaseAscii(CurrentTemplate);
  const std::string folder = ProgramFolders.Program + kTemplatesFolder;
  // Depth first: an item is cleared before the items under it may mark it again.
  std::function<void(TMenuItem*)> walk = [&](TMenuItem* parent) {
    for (int32_t i = 0; i < parent->Count(); ++i) {
      TMenuItem* item = parent->Items(i);
      item->SetDefault(false);
      if (item->Count() > 0) {
        walk(item);
      } else if (item->Tag >= 0 && item->Tag < static_cast<int32_t>(TemplateList.size()) &&
                 UpperCaseAscii(folder + TemplateList[item->Tag]) == current) {
        for (TMenuItem* p = item; p && p != TemplatesMenu; p = p->Parent()) p->SetDefault(true);
      }
    }
  };
  walk(TemplatesMenu);
}

void TTarlomixMainForm::TemplateMenuItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || item->Tag < 0 || item->Tag >= static_cast<int32_t>(TemplateList.size())) return;
  // One question for the command: the new project it runs does not ask again.
  TSaveQuestionScope scope(*this);
  if (AskSaveChanges() == IDCANCEL) return;
  const std::string entry = TemplateList[item->Tag];
  CurrentTemplate = ProgramFolders.Program + kTemplatesFolder + entry;
  NewMenuClick();
  ShowHintText(fs::path(entry).stem().string() + " kit loaded");
  MarkCurrentTemplate();
}

}  // namespace kw
