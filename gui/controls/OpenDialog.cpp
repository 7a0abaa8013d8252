/*
 * Runs a modal file chooser: Execute builds the form on the stack, fills it from the starting
 * folder and the filter, hooks its events and waits in ShowModal. The form holds the controls, the
 * rows and their pick marks; the dialog holds the folder, the filter index and the picked names.
 * Each tree node carries a row number that indexes both the entries and the marks, so SetEntries
 * replaces all of them together. A change of folder goes through OpenFolder, which relists the
 * rows, refills the folder combo and then notifies. The OK button and a double click on a file
 * both reach ClickOK, which either opens a folder or hands whole paths to AcceptFiles, and that
 * ends the dialog only when CheckFile passes each one.
 */
#include "gui/controls/OpenDialog.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>

#include "core/ColorTools.h"
#include "core/FileNames.h"
#include "core/MsgForm.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickTree.h"
#include "platform/MessageBox.h"
#include "platform/WinInput.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

// Sizes at 96 dpi; the form scales them with its own density.
constexpr int32_t kFileFormWidth = 560, kFileFormHeight = 380, kFileBandHeight = 44, kFileMargin = 10,
                  kFileRow = 22, kFileLabelWidth = 84, kFileGap = 6, kFileBtnWidth = 80, kFileBtnHeight = 24,
                  kFileTop = 36, kFileListRow = 18, kFileScrollerWidth = 16;

// The folder and its ancestors, the root first.
std::vector<std::string> FolderChain(const std::string& folder) {
  // Each parent goes in at the front, so "/music/loops" gives "/", "/music", "/music/loops" and
  // the last element is the folder itself.
  std::vector<std::string> chain;
  for (fs::path p(folder);; p = p.parent_path()) {
    chain.insert(chain.begin(), FolderWithoutSlash(p.string()));
    // The root is its own parent, which ends an absolute path; a relative one ends at the empty
    // path.
    if (p == p.parent_path() || p.string().empty()) break;
  }
  return chain;
}

// The names in a file-name text: several as "one.wav" "two.wav", else the text itself.
std::vector<std::string> SplitQuotedFileNames(const std::string& text) {
  // Unquoted text comes back whole as one name, spaces included.
  if (text.empty() || text[0] != '"') return {text};
  std::vector<std::string> names;
  // Each pass takes one pair of quotes and resumes after the closing one, which would otherwise
  // count as the next opening quote. An empty pair is skipped and an unclosed quote ends the scan,
  // so the result can be empty.
  for (size_t at = 0; (at = text.find('"', at)) != std::string::npos;) {
    const size_t end = text.find('"', at + 1);
    if (end == std::string::npos) break;
    if (end > at + 1) names.push_back(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return names;
}

}  // namespace

// Splits at every bar, then reads the parts in pairs: "Wave|*.wav; *.aif|All|*.*" gives "Wave"
// with two masks and "All" with one. A description without a mask part is dropped, so an empty
// filter gives no entries.
std::vector<TFilterEntry> ParseFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t bar; (bar = filter.find('|', start)) != std::string::npos; start = bar + 1)
    parts.push_back(filter.substr(start, bar - start));
  parts.push_back(filter.substr(start));
  std::vector<TFilterEntry> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    TFilterEntry e{parts[i], {}};
    size_t from = 0;
    for (size_t semi;; from = semi + 1) {
      semi = parts[i + 1].find(';', from);
      // A count of npos makes substr take the rest of the text, which covers the last mask.
      std::string mask = parts[i + 1].substr(from, semi == std::string::npos ? semi : semi - from);
      while (!mask.empty() && mask.front() == ' ') mask.erase(0, 1);
      // Blank masks are left out, as in "*.wav;". An entry that ends up with none accepts every
      // file, because MatchesMasks treats an empty list as a match.
      if (!mask.empty()) e.Masks.push_back(mask);
      if (semi == std::string::npos) break;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// "*.*" is tested apart because fnmatch would demand a dot in the name and so refuse "README".
bool MatchesMasks(const std::string& name, const std::vector<std::string>& masks) {
  for (const std::string& m : masks)
    if (m == "*.*" || fnmatch(m.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  return masks.empty();
}

// ---- the window ----

TFileDialogForm::TFileDialogForm(TComponent* owner, bool withBand) : TCommonDialogForm(owner) {
  SetName("FileDialogForm");
  Position = TPosition::poScreenCenter;
  const auto label = [&](const char* name, const char* caption) {
    auto* l = new TQuickLabel(this);
    l->SetName(name);
    l->SetCaption(caption);
    l->SetOptions(loTransparent | loVCenter);
    l->SetParent(this);
    return l;
  };
  FolderLabel = label("FolderLabel", "Look in:");
  FileNameLabel = label("FileNameLabel", "File name:");
  TypeLabel = label("TypeLabel", "Files of type:");
  FolderCombo = new TQuickCombo(this);
  FolderCombo->SetName("FolderCombo");
  FolderCombo->SetParent(this);
  TypeCombo = new TQuickCombo(this);
  TypeCombo->SetName("TypeCombo");
  TypeCombo->SetParent(this);
  FileList = new TQuickTree(this);
  FileList->SetName("FileList");
  // Room in each node for its row number, which SetEntries writes and EntryOf reads; it has to be
  // set before nodes are added.
  FileList->NodeDataSize = sizeof(uint32_t);
  FileList->DefaultNodeHeight = kFileListRow;
  FileList->OnBeforeItemPaint = MakeEvent<&TFileDialogForm::PaintEntry>(this);
  // Below its rows the list has the rows' own colour.
  FileList->SetColor(TColor(SwapRB(kDialogRowColour) & 0xFFFFFF));
  FileList->SetParent(this);
  ListScroller = new TQuickScroller(this);
  ListScroller->SetName("ListScroller");
  ListScroller->SetParent(this);
  FileList->SetLinkedVNumBar(ListScroller);
  FileNameEdit = new TQuickEdit(this);
  FileNameEdit->SetName("FileNameEdit");
  FileNameEdit->SetOptions(FileNameEdit->Options() | qmSingleLine | qmNoUnfocus);
  FileNameEdit->SetParent(this);
  FirstFocus = FileNameEdit;
  if (withBand) {
    Band = new TWPControl(this);
    Band->SetName("Band");
    Band->SetColor(Color());
    Band->SetParent(this);
  }
  // The controls DlgItem can find by number; the type combo, the list and the labels other than
  // the folder's have none.
  fItems = {{kDlgOk, OkBtn},
            {kDlgCancel, CancelBtn},
            {kDlgFolderLabel, FolderLabel},
            {kDlgFolderCombo, FolderCombo},
            {kDlgFileNameEdit, FileNameEdit}};
  // The band adds to the height, so the list keeps the same room with or without it.
  SetBounds(Left(), Top(), kFileFormWidth, kFileFormHeight + (withBand ? kFileBandHeight : 0));
  LayoutControls();
}

// Works from both ends: the folder row hangs from the top, the type and name rows stack up from
// the bottom, and the list takes what is between. At 96 PPI, 380 high and without a band, typeY is
// 346, nameY 316 and listTop 66, which leaves the list 242.
void TFileDialogForm::LayoutControls() {
  // Multiplies in 64 bits before dividing, so the product cannot overflow; at 144 PPI a row of 22
  // becomes 33.
  const auto sc = [this](int32_t v) { return int32_t(int64_t(v) * PPI / 96); };
  const int32_t w = Width(), h = Height(), m = sc(kFileMargin), row = sc(kFileRow), gap = sc(kFileGap);
  const int32_t btnW = sc(kFileBtnWidth), btnH = sc(kFileBtnHeight), labelW = sc(kFileLabelWidth);
  const int32_t band = Band ? sc(kFileBandHeight) : 0;
  const int32_t fieldLeft = m + labelW + gap;
  const int32_t typeY = h - band - m - btnH, nameY = typeY - gap - btnH;
  const int32_t top = sc(kFileTop);
  FolderLabel->SetBounds(m, top, labelW, row);
  FolderCombo->SetBounds(fieldLeft, top, std::max(row, w - fieldLeft - m), row);
  const int32_t listTop = top + row + sc(8), scrollW = sc(kFileScrollerWidth);
  // The lower bound of one row keeps the height positive when the window is too low for the whole
  // layout.
  const int32_t listH = std::max(row, nameY - sc(8) - listTop);
  FileList->SetBounds(m, listTop, std::max(row, w - 2 * m - scrollW), listH);
  ListScroller->SetBounds(w - m - scrollW, listTop, scrollW, listH);
  // Leaves the right-hand column to the buttons: at a width of 560 and 96 PPI the fields start at
  // 100 and are 362 wide.
  const int32_t fieldW = std::max(row, w - fieldLeft - m - btnW - sc(8));
  FileNameLabel->SetBounds(m, nameY + (btnH - row) / 2, labelW, row);
  FileNameEdit->SetBounds(fieldLeft, nameY + (btnH - row) / 2, fieldW, row);
  TypeLabel->SetBounds(m, typeY + (btnH - row) / 2, labelW, row);
  TypeCombo->SetBounds(fieldLeft, typeY + (btnH - row) / 2, fieldW, row);
  OkBtn->SetBounds(w - m - btnW, nameY, btnW, btnH);
  CancelBtn->SetBounds(w - m - btnW, typeY, btnW, btnH);
  if (Band) Band->SetBounds(0, h - band, w, band);
}

void TFileDialogForm::Resize() {
  TCommonDialogForm::Resize();
  // A resize can come before the constructor has made the list, when there is nothing to place
  // yet.
  if (!FileList) return;
  LayoutControls();
  // Runs after the controls are placed, so a handler sees their new bounds.
  if (OnLayout) OnLayout(this);
}

TControl* TFileDialogForm::DlgItem(int32_t id) const {
  const auto it = fItems.find(id);
  return it == fItems.end() ? nullptr : it->second;
}

// Rows and marks are in place before the nodes are rebuilt, so each number written below is valid
// for both. Pointers from an earlier EntryOf are dead after this call.
void TFileDialogForm::SetEntries(std::vector<TEntry> entries) {
  fEntries = std::move(entries);
  Picked.assign(fEntries.size(), false);
  FileList->Clear();
  for (uint32_t i = 0; i < fEntries.size(); ++i) {
    TVirtualNode* node = FileList->AddChild(nullptr);
    *static_cast<uint32_t*>(FileList->GetNodeData(node)) = i;
  }
}

// Gives null for no node, a node without data or a number past the rows, so callers need only this
// one test. The pointer leads into fEntries and lasts until the next SetEntries.
const TFileDialogForm::TEntry* TFileDialogForm::EntryOf(TVirtualNode* node) const {
  const auto* index = node ? static_cast<const uint32_t*>(FileList->GetNodeData(node)) : nullptr;
  return index && *index < fEntries.size() ? &fEntries[*index] : nullptr;
}

TVirtualNode* TFileDialogForm::NodeOf(const std::string& name) const {
  for (TVirtualNode* n = FileList->GetFirst(); n; n = FileList->GetNext(n))
    if (const TEntry* e = EntryOf(n); e && e->Name == name) return n;
  return nullptr;
}

void TFileDialogForm::PaintEntry(TObject*, TCanvas* canvas, TVirtualNode* node, const TRect& rect, bool&) {
  TDIB* dib = static_cast<TQuickControlCanvasEx*>(canvas)->DIB;
  const TEntry* e = EntryOf(node);
  if (!dib || !e) return;
  const auto* row = static_cast<const uint32_t*>(FileList->GetNodeData(node));
  const bool picked = row && *row < Picked.size() && Picked[*row];
  // The focus colour wins over the picked colour when a row is both.
  dib->FillRect(rect, node == FileList->FocusedNode() ? 0xFF3A5A80u : picked ? 0xFF34495Fu : kDialogRowColour, 256);
  // Folders are marked by a trailing "/" the way a terminal lists them.
  TRectD r{double(rect.Left + 4), double(rect.Top), double(rect.Right), double(rect.Bottom)};
  TQuickFont& font = FileList->QuickFont();
  dib->DrawTextF(font, e->Folder ? e->Name + "/" : e->Name, r, 0x8000 | 0x18 | 0x40, font.GetARGBColor(), 256);
}

// ---- the dialog ----

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner) {}

// fDialog is set only while Execute runs, so this and the accessors below give null or an empty
// text at other times, and setting the name does nothing.
TControl* TOpenDialog::DlgItem(int32_t id) const { return fDialog ? fDialog->DlgItem(id) : nullptr; }

std::string TOpenDialog::GetFolderPath() const { return fDialog ? fFolder : std::string(); }

std::string TOpenDialog::GetFileNameText() const { return fDialog ? fDialog->FileNameEdit->Text() : std::string(); }

void TOpenDialog::SetFileNameText(const std::string& text) {
  if (fDialog) fDialog->FileNameEdit->SetText(text);
}

void TOpenDialog::DoFolderChange() {
  if (OnFolderChange) OnFolderChange(this);
}

void TOpenDialog::DoSelectionChange() {
  if (OnSelectionChange) OnSelectionChange(this);
}

void TOpenDialog::DoTypeChange() {
  if (OnTypeChange) OnTypeChange(this);
}

// Refuses a relative path or anything that is not a directory, and then changes nothing. The
// error_code form of the test keeps file system errors from throwing.
bool TOpenDialog::OpenFolder(const std::string& folder) {
  std::error_code ec;
  const std::string f = FolderWithoutSlash(folder);
  if (!fDialog || f.empty() || f[0] != '/' || !fs::is_directory(f, ec)) return false;
  // Relist and FillFolderCombo both read fFolder, so it is set first; the notification comes last
  // so that handlers find the list and the combo up to date.
  fFolder = f;
  Relist();
  FillFolderCombo();
  DoFolderChange();
  return true;
}

// FilterIndex counts from 1, so 2 selects filters[1]. An index outside the filter gives no masks,
// and every file is then listed.
void TOpenDialog::Relist() {
  const std::vector<TFilterEntry> filters = ParseFilter(Filter);
  const std::vector<std::string> masks =
      FilterIndex >= 1 && size_t(FilterIndex) <= filters.size() ? filters[size_t(FilterIndex - 1)].Masks
                                                                 : std::vector<std::string>{};
  std::vector<std::string> folderNames, fileNames;
  ListFolderEntries(fFolder, folderNames, fileNames);
  std::vector<TFileDialogForm::TEntry> entries;
  // Folders skip the masks, so they can be entered whatever type is chosen.
  for (std::string& n : folderNames) entries.push_back({std::move(n), true});
  for (std::string& n : fileNames)
    if (MatchesMasks(n, masks)) entries.push_back({std::move(n), false});
  fDialog->SetEntries(std::move(entries));
  // The picks and the anchor are row numbers or names of the old list and mean nothing in the new
  // one. The text in the edit stays.
  fPickedNames.clear();
  fPickedText.clear();
  fPickAnchor = 0;
}

// Combo row i stands for fFolderChain[i], which FolderComboChange relies on, so the two are filled
// together.
void TOpenDialog::FillFolderCombo() {
  fFolderChain = FolderChain(fFolder);
  TQuickCombo* c = fDialog->FolderCombo;
  c->Items().BeginUpdate();
  c->Items().Clear();
  // Whole paths: a row starting with "-" would be a heading of the list.
  for (const std::string& f : fFolderChain) c->Items().Add(f);
  c->Items().EndUpdate();
  // Selects the current folder, the last of the chain. Should this raise a change,
  // FolderComboChange sees that the path equals fFolder and opens nothing.
  c->SetItemIndex(int32_t(fFolderChain.size()) - 1);
}

void TOpenDialog::FillTypeCombo() {
  TQuickCombo* c = fDialog->TypeCombo;
  c->Items().BeginUpdate();
  c->Items().Clear();
  for (const TFilterEntry& e : ParseFilter(Filter)) c->Items().Add(e.Description);
  c->Items().EndUpdate();
  // Only the shown row is clamped, FilterIndex keeps its value: 5 with three types shows row 2.
  // The inner max keeps the upper bound from dropping below 1 when there are no types, which
  // std::clamp does not allow.
  c->SetItemIndex(std::clamp(FilterIndex, 1, std::max(1, c->Items().Count())) - 1);
}

void TOpenDialog::FolderComboChange(TObject*) {
  const int32_t i = fDialog->FolderCombo->GetItemIndex();
  if (i >= 0 && size_t(i) < fFolderChain.size() && fFolderChain[size_t(i)] != fFolder)
    OpenFolder(fFolderChain[size_t(i)]);
}

void TOpenDialog::TypeComboChange(TObject*) {
  // Back from the combo's count from 0; no selection (-1) gives 0, which Relist takes as no masks.
  // It is stored first because Relist reads it.
  FilterIndex = fDialog->TypeCombo->GetItemIndex() + 1;
  Relist();
  DoTypeChange();
}

void TOpenDialog::ListFocusChanged(TObject*, TVirtualNode* node) {
  // Tells ListMouseDown that this click has been dealt with here, so that it does not toggle the
  // same row back.
  fFocusMoved = true;
  const TFileDialogForm::TEntry* e = fDialog->EntryOf(node);
  if (!e) return;
  if (Options & ofAllowMultiSelect) {
    // Ctrl adds or removes a file, Shift takes the files from the last one picked (the keys
    // as they were when the focus moved).
    PickRows(*static_cast<const uint32_t*>(fDialog->FileList->GetNodeData(node)), GetKeyState(VK_CONTROL) < 0,
             GetKeyState(VK_SHIFT) < 0);
  } else if (!e->Folder) {
    // With single selection a folder gets the focus but leaves the typed name alone.
    fDialog->FileNameEdit->SetText(e->Name);
  }
  DoSelectionChange();
}

void TOpenDialog::ListMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // A Ctrl click on the row that already has the focus moves no focus: it toggles here.
  const bool moved = fFocusMoved;
  // Cleared on each press, whatever the button, so that a focus move accounts for one press only.
  fFocusMoved = false;
  if (moved || !(Options & ofAllowMultiSelect) || button != TMouseButton::mbLeft || !(shift & ssCtrl)) return;
  TVirtualNode* node = fDialog->FileList->GetNodeAt(x, y);
  if (!node || node != fDialog->FileList->FocusedNode() || !fDialog->EntryOf(node)) return;
  PickRows(*static_cast<const uint32_t*>(fDialog->FileList->GetNodeData(node)), true, false);
  DoSelectionChange();
}

// Updates the marks, then rebuilds the names and the edit text from them. A range replaces earlier
// picks and leaves the anchor where it was, so repeated Shift clicks stretch from the same row:
// with folders in rows 0 and 1 and the anchor at 4, row 1 picks rows 2, 3 and 4.
void TOpenDialog::PickRows(uint32_t row, bool toggle, bool range) {
  std::vector<bool>& picked = fDialog->Picked;
  const auto& entries = fDialog->Entries();
  if (row >= entries.size()) return;
  // Folders are opened, never picked among files.
  if (range) {
    std::fill(picked.begin(), picked.end(), false);
    for (uint32_t i = std::min(row, fPickAnchor); i <= std::max(row, fPickAnchor) && i < entries.size(); ++i)
      picked[i] = !entries[i].Folder;
  } else {
    if (!toggle) std::fill(picked.begin(), picked.end(), false);
    // A plain click picks a file, a toggle flips it, and a folder stays unmarked either way. The
    // row becomes the anchor even when it is a folder.
    picked[row] = !entries[row].Folder && !(toggle && picked[row]);
    fPickAnchor = row;
  }
  // Collected by row, so the names follow the list order and not the order of the clicks.
  fPickedNames.clear();
  for (size_t i = 0; i < entries.size(); ++i)
    if (picked[i]) fPickedNames.push_back(entries[i].Name);
  fDialog->FileList->Invalidate();
  // With nothing picked the edit keeps its text.
  if (fPickedNames.empty()) return;
  std::string text;
  // One name stands bare; several become "a.wav" "b.wav", the form SplitQuotedFileNames reads.
  if (fPickedNames.size() == 1) {
    text = fPickedNames[0];
  } else {
    for (const std::string& n : fPickedNames) text += (text.empty() ? "\"" : " \"") + n + "\"";
  }
  // Kept so that ClickOK can tell whether the text is still the one written here or has been
  // edited since.
  fPickedText = text;
  fDialog->FileNameEdit->SetText(text);
}

void TOpenDialog::ListDblClick(TObject*) {
  const TFileDialogForm::TEntry* e = fDialog->EntryOf(fDialog->FileList->FocusedNode());
  if (!e) return;
  // A folder opens at once; for a file ClickOK works from the edit's text, not from this row.
  if (e->Folder) OpenFolder(JoinFolderPath(fFolder, e->Name));
  else ClickOK();
}

void TOpenDialog::OkPressed(TObject*) { ClickOK(); }

void TOpenDialog::ClickOK() {
  if (!fDialog) return;
  std::string text = fDialog->FileNameEdit->Text();
  if (text.empty()) {
    // Nothing typed: a folder chosen in the list opens.
    const TFileDialogForm::TEntry* e = fDialog->EntryOf(fDialog->FileList->FocusedNode());
    if (e && e->Folder) OpenFolder(JoinFolderPath(fFolder, e->Name));
    return;
  }
  if (Options & ofAllowMultiSelect) {
    // The names picked in the list stand as they are (a name may hold a quote); typed ones
    // are read from their quotes.
    std::vector<std::string> names =
        text == fPickedText && !fPickedNames.empty() ? fPickedNames : SplitQuotedFileNames(text);
    // Quotes with nothing between them name no file, and the dialog stays open.
    if (names.empty()) return;
    if (names.size() > 1) {
      // Names starting with "/" are whole paths already; the others belong to the current folder.
      // Indexing n[0] is valid because the splitter drops empty names.
      for (std::string& n : names) n = n[0] == '/' ? n : JoinFolderPath(fFolder, n);
      AcceptFiles(names);
      return;
    }
    // A single name, quoted or not, goes on below, where it may also turn out to be a folder.
    text = names[0];
  }
  const std::string path = text[0] == '/' ? text : JoinFolderPath(fFolder, text);
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    // A folder in the name opens it; the name is then free for a file again.
    fDialog->FileNameEdit->SetText("");
    OpenFolder(path);
    return;
  }
  AcceptFiles({path});
}

// All or nothing: the paths gather in a local list, and the first one that fails leaves FileName
// and Files untouched and the dialog open. The list must hold at least one path, since front() is
// read.
void TOpenDialog::AcceptFiles(const std::vector<std::string>& typed) {
  std::vector<std::string> paths(typed.size());
  for (size_t i = 0; i < typed.size(); ++i)
    if (!CheckFile(typed[i], paths[i])) return;
  // The first path is copied out before the move empties the list.
  FileName = paths.front();
  Files = std::move(paths);
  // Makes ShowModal return mrOk, which Execute reports as accepted.
  fDialog->ModalResult = mrOk;
}

bool TOpenDialog::CheckFile(const std::string& typed, std::string& path) {
  path = typed;
  std::error_code ec;
  // Saving completes any name without an extension; opening does so only when the bare name does
  // not exist. With DefaultExt "wav", "loop" is saved as "loop.wav", but an existing "loop" is
  // opened as it is.
  if (!DefaultExt.empty() && fs::path(path).extension().empty() && (IsSave() || !fs::exists(path, ec)))
    path += DefaultExt[0] == '.' ? DefaultExt : "." + DefaultExt;
  // Tested again after the extension is added, so that the messages below concern the file that
  // will really be used.
  const bool exists = fs::exists(path, ec);
  const std::string caption = Title.empty() ? (IsSave() ? "Save as" : "Open") : Title;
  if (!IsSave() && (Options & ofFileMustExist) && !exists) {
    MsgBox(caption + "|" + FolderDisplayName(path) + "\rFile not found.\rCheck the file name and try again.",
                   MB_ICONEXCLAMATION);
    return false;
  }
  // Any answer but Yes refuses the path and returns the user to the dialog.
  if (IsSave() && (Options & ofOverwritePrompt) && exists &&
      MsgBox(caption + "|" + FolderDisplayName(path) + " already exists.\rDo you want to replace it?",
                     MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return false;
  return true;
}

bool TOpenDialog::Execute() {
  const bool withBand = Template == kFavoritesTemplate;
  TFileDialogForm form(nullptr, withBand);
  form.SetCaption(Title.empty() ? (IsSave() ? "Save as" : "Open") : Title);
  // The fill methods below reach the controls through fDialog, so it is set before them. It points
  // to a local form and is cleared before that form goes.
  fDialog = &form;
  fForm = &form;
  // The starting folder: the proposed name's own, else InitialDir, else the working folder.
  std::string start = InitialDir, name = FileName;
  std::error_code ec;
  // "/music/a.wav" starts in "/music" with "a.wav" proposed. If that folder does not exist, the
  // name keeps its path and InitialDir is tried.
  if (!name.empty() && fs::path(name).has_parent_path() && fs::is_directory(fs::path(name).parent_path(), ec)) {
    start = fs::path(name).parent_path().string();
    name = fs::path(name).filename().string();
  }
  if (start.empty() || !fs::is_directory(start, ec)) start = fs::current_path(ec).string();
  if (start.empty()) start = "/";
  // Set directly and not through OpenFolder, so the starting folder raises no OnFolderChange.
  fFolder = FolderWithoutSlash(start);
  FillTypeCombo();
  Relist();
  FillFolderCombo();
  form.FileNameEdit->SetText(name);
  // Typing replaces the proposed name.
  form.FileNameEdit->SelectAll();
  // The handlers are attached after the controls are filled, so the filling does not run them.
  form.FolderCombo->OnChange = MakeNotify<&TOpenDialog::FolderComboChange>(this);
  form.TypeCombo->OnChange = MakeNotify<&TOpenDialog::TypeComboChange>(this);
  form.FileList->OnFocusChanged = MakeEvent<&TOpenDialog::ListFocusChanged>(this);
  form.FileList->OnDblClick = MakeNotify<&TOpenDialog::ListDblClick>(this);
  form.FileList->OnMouseDown = MakeEvent<&TOpenDialog::ListMouseDown>(this);
  form.OnOk = MakeNotify<&TOpenDialog::OkPressed>(this);
  form.OnShow = MakeNotify<&TOpenDialog::FormShow>(this);
  ApplyPopupDispMetrics(&form);
  form.LayoutControls();
  {
    // Sizable: never smaller than laid out; otherwise this size only.
    int32_t l = 0, t = 0, w = 0, h = 0;
    // Measured after scaling and layout, so the limits are in the units of the current display.
    form.GetInnerBounds(l, t, w, h);
    const bool sizable = Options & ofEnableSizing;
    form.SetMinMax({w, h, sizable ? kMaxFormInnerSize : w, sizable ? kMaxFormInnerSize : h});
  }
  // Attached last, so the layouts made during the setup above do not reach DoResize.
  form.OnLayout = MakeNotify<&TOpenDialog::FormLayout>(this);
  bool accepted = false;
  try {
    accepted = form.ShowModal() == mrOk;
  } catch (...) {
    // An exception out of the modal loop counts as a cancel.
    accepted = false;
  }
  try {
    // Runs while fDialog is still set, so closing code can read the folder and the name. An
    // exception is swallowed so that the pointers below are cleared in any case.
    DoClose();
  } catch (...) {
  }
  fDialog = nullptr;
  fForm = nullptr;
  return accepted;
}

void TOpenDialog::FormShow(TObject*) { DoShow(); }

void TOpenDialog::FormLayout(TObject*) { DoResize(); }

}  // namespace kw
