// The Settings dialog's File page: the external tools (program, name and how each is
// started) and the browser's extra search folders, kept at once.
#include <exception>
#include <string>
#include <vector>

#include "core/AllTools.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/FileLocator.h"
#include "engine/PluginHostHooks.h"
#include "engine/PluginScanner.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/FolderDialog.h"
#include "gui/controls/QuickLabel.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickStringGrid.h"
#include "gui/controls/VectorSheet.h"
#include "gui/vcl/Menus.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/ExternalTools.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/browser/BrowserFolders.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

namespace {

// ApplySearchFolders writes one value per grid row here, under the row's index from "0"; grid row
// 1 is therefore value "0".
constexpr const char* kSearchSection = "Search paths";
constexpr int32_t kFileGridTop = 70, kFileGridHeight = 190, kFileGridWidth = 420, kFileBrowseColumn = 22;
// The glyph of the rows' browse column.
constexpr const char* kFileBrowseGlyph = "...";

// One entry per row of the folder grid, blank rows included, so entry n belongs to grid row n + 1.
// ReadSearchFolders fills it while the page is built, and ApplySearchFolders rebuilds it from the
// cells.
std::vector<TBrowserTreeModel::TExtraFolder> gSearchFolders;

// An empty folder stays empty, because a slash alone would turn an unset row into the root.
// "Samples" becomes "Samples/", and "Samples/" is returned unchanged.
std::string FileFolderWithSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

void ReadSearchFolders() {
  // The rows as the browser reads them, the grid's share of them.
  gSearchFolders = ReadSearchPathRows();
  // Cut or padded with blank entries to the grid's size, so BuildFilePage's loop over the entries
  // stays within the rows that exist.
  gSearchFolders.resize(size_t(kSearchFolderRows));
}

// Both grids share this shape: column 0 opens a dialog, column 1 holds the path, column 2 the
// name. rows counts data rows only; the heading takes row 0, so item n sits at row n + 1 and
// handlers must subtract one.
TQuickStringGrid* MakeFilePageGrid(TMIDIForm* form, TVectorSheet* page, const char* name, int32_t x, int32_t rows,
                           const char* second, const char* third) {
  auto* grid = new TQuickStringGrid(form);
  grid->SetName(name);
  grid->SetParent(page);
  grid->SetColCount(3);
  grid->SetRowCount(rows + 1);
  grid->SetFixedRows(1);
  grid->SetOptions(goEditing);
  grid->SetBounds(x, kFileGridTop, kFileGridWidth, kFileGridHeight);
  grid->SetColWidths(0, kFileBrowseColumn);
  grid->SetColWidths(1, 240);
  grid->SetColWidths(2, 140);
  grid->SetCells(1, 0, second);
  grid->SetCells(2, 0, third);
  for (int32_t r = 1; r <= rows; ++r) grid->SetCells(0, r, kFileBrowseGlyph);
  return grid;
}

// Menu events need an object to call. This one holds no state and lives at namespace scope, so its
// address stays good for menu items that outlast the dialog. The clicked item's Tag says which
// tool to start.
struct TFilePageToolHandler {
  void Click(TObject* sender) {
    if (auto* item = dynamic_cast<TMenuItem*>(sender)) LaunchExternalTool(item->Tag, -1, std::string());
  }
};
TFilePageToolHandler gFilePageToolHandler;

}  // namespace

// Worked out from the rows on each call and returned by value, so a caller that keeps the result
// must ask again after the rows change.
std::vector<TBrowserTreeModel::TExtraFolder> BrowserSearchFolders() { return ExtraFoldersOf(gSearchFolders); }

// Run again after every change to a tool. Without a main window or its Tools menu there is nothing
// to fill, and the call returns.
void RefreshToolsMenus() {
  TMenuItem* tools = MainForm ? MainForm->ToolsMenu : nullptr;
  if (!tools) return;
  TMenuItem* heading = nullptr;
  for (int32_t i = 0; i < tools->Count(); ++i)
    if (tools->Items(i)->Name() == "ExternalToolsHeading") heading = tools->Items(i);
  if (!heading) {
    heading = AddQuickMenuItem(tools, -1, "-External tools", TNotifyEvent());
    // The name is what the search above looks for; without it each refresh would add another
    // heading.
    heading->SetName("ExternalToolsHeading");
  }
  FillToolsMenu(0x7FFFFFFF, heading, false, MakeNotify<&TFilePageToolHandler::Click>(&gFilePageToolHandler), MainForm);
}

// The order matters: FillToolGrid ends in ShowToolOptions, which uses the four option boxes, and
// UpdatePathLabels uses the folder label and the Clear button, so those controls are made before
// the calls.
void TMIDIForm::BuildFilePage() {
  TVectorSheet* page = Pages[spFile];
  ExtToolList = MakeFilePageGrid(this, page, "ExtToolList", 10, kToolCount, "File", "Name");
  ExtToolList->OnSelectionChange = MakeNotify<&TMIDIForm::ShowToolOptions>(this);
  // The event is a plain function with an object pointer beside it; the lambda captures nothing
  // and gets the form back from self.
  ExtToolList->OnSetEditText = {[](void* self, TObject* sender, int32_t col, int32_t row, const std::string& text) {
                                  static_cast<TMIDIForm*>(self)->ExtToolListSetEditText(sender, col, row, text);
                                },
                                this};
  // Hooked to the button's release, although the method it calls is named for the press.
  ExtToolList->OnMouseUp = {[](void* self, TObject* sender, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
                                static_cast<TMIDIForm*>(self)->ExtToolListMouseDown(sender, b, s, x, y);
                              },
                              this};
  // Box points at the form's own member, so the loop can store each new control where the other
  // methods expect it.
  const struct {
    TVectorCheckBox** Box;
    const char* Name;
    const char* Caption;
    int32_t Bit;
  } boxes[] = {{&Tool_PathBox, "Tool_PathBox", "Launch with path", kToolWithPath},
               {&Tool_StartupBox, "Tool_StartupBox", "Launch at startup", kToolAtStartup},
               {&Tool_WAVBox, "Tool_WAVBox", "Launch with file", kToolWithFile},
               {&Tool_DefaultBox, "Tool_DefaultBox", "Default editor", kToolDefaultEditor}};
  int32_t i = 0;
  for (const auto& b : boxes) {
    auto* box = new TVectorCheckBox(this);
    box->SetName(b.Name);
    box->SetCaption(b.Caption);
    // The Tag carries the box's bit in a tool's Params, which lets ToolBoxClick and
    // ShowToolOptions treat the four boxes alike.
    box->Tag = b.Bit;
    box->SetParent(page);
    // Two boxes to a row, below the grid: the fourth (i = 3) lands at x = 10 + 210 = 220 and y =
    // 70 + 190 + 6 + 25 = 291.
    box->SetBounds(10 + (i % 2) * 210, kFileGridTop + kFileGridHeight + 6 + (i / 2) * 25, 200, 22);
    box->OnClick = MakeNotify<&TMIDIForm::ToolBoxClick>(this);
    *b.Box = box;
    ++i;
  }

  // The tool grid spans 10 to 430, so starting at 440 leaves a gap of 10 between the two.
  SearchDirList = MakeFilePageGrid(this, page, "SearchDirList", 440, kSearchFolderRows, "Folder", "Browser name");
  SearchDirList->OnSetEditText = {[](void* self, TObject* sender, int32_t col, int32_t row, const std::string& text) {
                                    static_cast<TMIDIForm*>(self)->SearchDirListSetEditText(sender, col, row, text);
                                  },
                                  this};
  SearchDirList->OnMouseUp = {[](void* self, TObject* sender, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
                                static_cast<TMIDIForm*>(self)->SearchDirListMouseUp(sender, b, s, x, y);
                              },
                              this};
  ReadSearchFolders();
  for (size_t n = 0; n < gSearchFolders.size(); ++n) {
    SearchDirList->SetCells(1, int32_t(n) + 1, gSearchFolders[n].Path);
    SearchDirList->SetCells(2, int32_t(n) + 1, gSearchFolders[n].Name);
  }
  // Emptied first, so building the page again would not list a folder twice. The paths get their
  // closing slash here as they do in ApplySearchFolders, whichever of the two filled the list.
  ExtraSearchFolders.clear();
  for (const auto& f : BrowserSearchFolders()) ExtraSearchFolders.push_back(FileFolderWithSlash(f.Path));
  FillToolGrid();
  RefreshToolsMenus();

  // The plugins' extra folder and the scan.
  constexpr int32_t kPlugTop = kFileGridTop + kFileGridHeight + 6 + 2 * 25 + 20;
  // kPlugTop comes to 336: the grids end at 260, then 6 of gap, two box rows of 25 and another 20.
  auto* heading = new TQuickLabel(this);
  heading->SetCaption("Extra VST folder");
  heading->SetParent(page);
  heading->SetBounds(10, kPlugTop, 150, 22);
  VSTPathLabel = new TQuickLabel(this);
  VSTPathLabel->SetName("VSTPathLabel");
  VSTPathLabel->SetParent(page);
  VSTPathLabel->SetBounds(160, kPlugTop, 690, 22);
  const struct {
    TQuickBtn** Btn;
    const char* Name;
    const char* Caption;
    int32_t Width;
    TNotifyEvent Click;
  } buttons[] = {
      {&VSTPathBtn, "VSTPathBtn", "Browse...", 90, MakeNotify<&TMIDIForm::VSTPathBtnClick>(this)},
      {&VSTPathClearBtn, "VSTPathClearBtn", "Clear", 90, MakeNotify<&TMIDIForm::VSTPathClearBtnClick>(this)},
      {&PlugScanBtn, "PlugScanBtn", "Refresh plugin list", 160, MakeNotify<&TMIDIForm::PlugScanBtnClick>(this)},
  };
  // The buttons start under the path label and each moves x on by its width plus 10, giving 160,
  // 260 and 360.
  int32_t x = 160;
  for (const auto& b : buttons) {
    auto* btn = new TQuickBtn(this);
    btn->SetName(b.Name);
    btn->SetCaption(b.Caption);
    StyleSettingsButton(btn);
    btn->SetParent(page);
    btn->SetBounds(x, kPlugTop + 25, b.Width, 22);
    btn->OnClick = b.Click;
    *b.Btn = btn;
    x += b.Width + 10;
  }
  UpdatePathLabels();
}

void TMIDIForm::UpdatePathLabels() {
  VSTPathLabel->SetCaption(ExtraVSTFolder.empty() ? "(none)" : ExtraVSTFolder);
  VSTPathClearBtn->SetEnabled(!ExtraVSTFolder.empty());
}

// Both the Browse and Clear buttons end here; an empty folder means none. A failed write does not
// stop the label update or the new scan.
void TMIDIForm::SetPluginFolder(const std::string& folder) {
  SetExtraVSTFolder(folder);
  // Read by the next start's scanner.
  if (SettingsStore) {
    try {
      SettingsStore->WriteString("General", "VST Plugins", folder);
    } catch (const std::exception&) {
      // A store that cannot be written: the folder holds for this run.
    }
  }
  UpdatePathLabels();
  StartPluginListScan();
}

// The deep scan box is found by name among the persisting controls and read at the moment of the
// scan; if there is no such box, the scan is an ordinary one.
void TMIDIForm::StartPluginListScan() {
  // The list is stored afterwards; entries a deep scan learned are looked at again.
  TVectorCheckBox* deep = Box("DeepPlugScanBox");
  StartGlobalScan(deep && deep->Checked(), kScanStore | kScanNoScanned);
}

void TMIDIForm::VSTPathBtnClick(TObject*) {
  TFolderDialog dialog(this);
  dialog.SetTitle("Select a directory");
  dialog.Text = "Select the directory where your VST plugins are located...";
  // Started somewhere, so the dialog takes its title: the folder now, else the program's own.
  dialog.SetDirectory(ExtraVSTFolder.empty() ? ProgramFolders.Program + "Plugins/" : ExtraVSTFolder);
  // A cancelled dialog changes nothing; the same folder again starts no scan.
  if (!dialog.Execute()) return;
  // The slash is added before the comparison, since folders set from this page end in one;
  // otherwise picking the same folder again could look like a change. An empty answer is ignored,
  // so only the Clear button unsets the folder.
  const std::string folder = FileFolderWithSlash(dialog.Directory());
  if (folder.empty() || folder == ExtraVSTFolder) return;
  SetPluginFolder(folder);
}

void TMIDIForm::VSTPathClearBtnClick(TObject*) { SetPluginFolder(std::string()); }

void TMIDIForm::PlugScanBtnClick(TObject*) {
  StartPluginListScan();
  // The browser shows where the scan puts what it found: the installed list, both branches
  // and their "New" folders open.
  PluginHostHooks().RevealPluginDatabase(4 | 2 | 1 | 8);
}

void TMIDIForm::SearchDirListMouseUp(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  if (button != TMouseButton::mbLeft) return;
  // Both start at -1, so a point for which CellAtPoint sets nothing fails the range test below.
  int32_t col = -1, row = -1;
  SearchDirList->CellAtPoint(x, y, col, row);
  // Only the browse column reacts, and row 0 is the heading.
  if (col != 0 || row < 1 || row > kSearchFolderRows) return;
  TFolderDialog dialog(this);
  dialog.SetTitle("Change browser directory");
  dialog.Text = "Select a directory to browse for samples...";
  const std::string current = TrimBlanksAndControls(SearchDirList->GetCells(1, row));
  // Started at the row's folder, else at the browser's first root.
  dialog.SetDirectory(current.empty() ? ProgramFolders.Program + "Data/" : current);
  if (!dialog.Execute()) return;
  // The cell is written first because ApplySearchFolders reads its folders from the grid. It takes
  // all rows, so text typed into other rows is applied along with this one.
  SearchDirList->SetCells(1, row, FileFolderWithSlash(dialog.Directory()));
  ApplySearchFolders();
}

// Turns the grid's row into an index into ExternalTools: row 3 is tool 2. The heading row, a row
// out of range or a grid not yet made gives -1, which callers must check before indexing.
int32_t TMIDIForm::SelectedTool() const {
  const int32_t row = ExtToolList ? ExtToolList->Row() - 1 : -1;
  return row >= 0 && row < kToolCount ? row : -1;
}

void TMIDIForm::FillToolGrid() {
  for (int32_t n = 0; n < kToolCount; ++n) {
    ExtToolList->SetCells(1, n + 1, ExternalTools[n].FileName);
    ExtToolList->SetCells(2, n + 1, ExternalTools[n].Name);
  }
  // The boxes depend on the selected tool's file name and Params, so they are brought up to date
  // with the cells.
  ShowToolOptions();
}

// With no tool selected, params is 0 and hasFile is false, so all four boxes end up unchecked and
// disabled. A tool without a file name keeps its checks but they cannot be changed.
void TMIDIForm::ShowToolOptions(TObject*) {
  const int32_t tool = SelectedTool();
  const int32_t params = tool >= 0 ? ExternalTools[tool].Params : 0;
  const bool hasFile = tool >= 0 && !ExternalTools[tool].FileName.empty();
  for (TVectorCheckBox* box : {Tool_PathBox, Tool_WAVBox, Tool_StartupBox, Tool_DefaultBox}) {
    box->SetValue((params & box->Tag) != 0 ? 1 : 0, false);
    box->SetEnabled(hasFile);
  }
  // Only a tool that takes the file can be the one files are edited with.
  Tool_DefaultBox->SetEnabled(hasFile && (params & kToolWithFile));
}

void TMIDIForm::ToolBoxClick(TObject* sender) {
  auto* box = dynamic_cast<TVectorCheckBox*>(sender);
  const int32_t tool = SelectedTool();
  if (!box || tool < 0) return;
  // A reference, so the assignment below changes the tool itself before SaveExternalTools runs.
  int32_t& params = ExternalTools[tool].Params;
  // Only the clicked box's bit changes. For a bit of value 4, Params 3 becomes 7 when checked and
  // 3 again when unchecked.
  params = box->Value() ? params | int32_t(box->Tag) : params & ~int32_t(box->Tag);
  SaveExternalTools();
  // Switching "Launch with file" also decides whether "Default editor" is enabled, so all the
  // boxes are shown again.
  ShowToolOptions();
  RefreshToolsMenus();
}

void TMIDIForm::ExtToolListMouseDown(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  if (button != TMouseButton::mbLeft) return;
  int32_t col = -1, row = -1;
  ExtToolList->CellAtPoint(x, y, col, row);
  if (col == 0 && row >= 1 && row <= kToolCount) BrowseForTool(row - 1);
}

// The index is used unchecked, so the caller must pass 0 to kToolCount - 1, as the mouse handler's
// row test ensures.
void TMIDIForm::BrowseForTool(int32_t tool) {
  TOpenDialog dialog(this);
  dialog.Title = "Browse for tool...";
  dialog.Filter = "Program file|*|Any file (*.*)|*.*";
  dialog.FileName = ExternalTools[tool].FileName;
  // A cancelled dialog, or a file that is not a program, changes nothing.
  if (!dialog.Execute() || !SetToolProgram(tool, dialog.FileName)) return;
  SaveExternalTools();
  // The whole grid is refilled rather than the path cell alone, so the row shows whatever
  // SetToolProgram stored.
  FillToolGrid();
  RefreshToolsMenus();
}

void TMIDIForm::ExtToolListSetEditText(TObject*, int32_t col, int32_t row, const std::string& text) {
  const int32_t tool = row - 1;
  // Row 0, the heading, gives -1 and is turned away here with rows past the last tool.
  if (tool < 0 || tool >= kToolCount) return;
  if (col == 1) ExternalTools[tool].FileName = text;
  else if (col == 2) ExternalTools[tool].Name = text;
  else return;
  SaveExternalTools();
  // Clearing the file name disables the option boxes, and typing one enables them.
  ShowToolOptions();
  RefreshToolsMenus();
}

// Typing only sets a flag. Applying writes every row and makes the browser read its folders again,
// so DoClose does it once for all the edits.
void TMIDIForm::SearchDirListSetEditText(TObject*, int32_t col, int32_t, const std::string&) {
  if (col == 1 || col == 2) SearchFoldersEdited = true;
}

void TMIDIForm::ApplySearchFolders() {
  // Cleared here so that DoClose does not apply the same edits a second time after a browse has
  // already taken them.
  SearchFoldersEdited = false;
  gSearchFolders.clear();
  ExtraSearchFolders.clear();
  for (int32_t n = 0; n < kSearchFolderRows; ++n) {
    const std::string folder = FileFolderWithSlash(TrimBlanksAndControls(SearchDirList->GetCells(1, n + 1)));
    const std::string name = SearchDirList->GetCells(2, n + 1);
    // The trimmed path with its slash goes back into the cell, so the grid shows what is kept.
    SearchDirList->SetCells(1, n + 1, folder);
    // Blank rows are kept here to hold their position, but left out of ExtraSearchFolders below.
    gSearchFolders.push_back({folder, name});
    if (!folder.empty()) ExtraSearchFolders.push_back(folder);
    if (!SettingsStore) continue;
    // The try is inside the loop, so a row that fails to write does not keep the later rows from
    // being tried.
    try {
      SettingsStore->WriteString(kSearchSection, std::to_string(n), SearchPathRowText({folder, name}));
    } catch (const std::exception&) {
      // A store that cannot be written keeps the old rows; the browser still takes the new.
    }
  }
  if (TSampleListForm* browser = MainForm ? MainForm->SampleListForm : nullptr) {
    // The new folders are handed over before Reread, which would otherwise run with the old list.
    // Without a browser the lists and the store are still up to date.
    browser->ExtraFolders = BrowserSearchFolders();
    browser->Reread();
  }
}

}  // namespace kw
