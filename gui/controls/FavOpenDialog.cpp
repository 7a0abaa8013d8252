/*
 * Adds a bar of favourite folders to the file dialogs. Two lists are at work: fFavorites is the
 * lasting one, kept in the registry, and fBarFolders is a working copy taken in DoShow and changed
 * by the bar's buttons and by visits to a favourite. DoClose writes the copy back, hands it to the
 * associated dialog and frees the bar, so the controls live only while the dialog is shown.
 * Choosing a favourite works through the dialog's own name field and OK action.
 */
#include "gui/controls/FavOpenDialog.h"

#include <algorithm>
#include <filesystem>

#include "core/FileNames.h"
#include "gui/base/DIBmp.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/vcl/Application.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

// The bar's sizes at 96 dpi.
constexpr int32_t kFavPanelFromBottom = 38, kFavPanelHeight = 30, kFavSetWidth = 29, kFavRemoveOffset = 32,
                  kFavRowHeight = 22, kFavGlyphSize = 16;

// A folder outline in a cell of the strip: body, tab and a lighter front.
void DrawFavoriteFolder(TDIB& dib, int32_t x0, int32_t s, uint32_t body, uint32_t front) {
  // Rounds a fraction of the cell to whole pixels: at s = 16, 0.06 gives 1, 0.46 gives 7 and 0.94
  // gives 15.
  const auto px = [&](double f) { return int32_t(f * s + 0.5); };
  dib.FillRoundRectAA({x0 + px(0.06), px(0.16), x0 + px(0.46), px(0.36)}, std::max(1, px(0.06)), body, 256);
  dib.FillRoundRectAA({x0 + px(0.06), px(0.26), x0 + px(0.94), px(0.88)}, std::max(1, px(0.08)), body, 256);
  // Drawn last, the front covers the body from 0.40 down and leaves the tab and a strip of the
  // body's colour above it.
  dib.FillRoundRectAA({x0 + px(0.06), px(0.40), x0 + px(0.94), px(0.88)}, std::max(1, px(0.08)), front, 256);
}

// Folder names differ by letter case here: only the same name is the same folder.
int32_t FavoriteIndexOf(const TStrings& list, const std::string& folder) {
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list[i] == folder) return i;
  return -1;
}

}  // namespace

std::unique_ptr<TDIBmp> MakeFavoriteGlyph(const std::string& name, int32_t size) {
  const bool add = name == "FAVFOLD";
  if (!add && name != "FAVREMOV") return nullptr;
  const int32_t s = std::max(8, size);
  auto strip = std::make_unique<TDIBmp>(2 * s, s, 32);
  strip->FillRect({0, 0, 2 * s, s}, 0x00000000u, 256);
  // Cell 0 is the enabled look and cell 1 the grey one, which DoShow declares to the buttons as
  // two glyphs with a disabled one.
  for (int32_t cell = 0; cell < 2; ++cell) {
    const bool disabled = cell == 1;
    const int32_t x0 = cell * s;
    DrawFavoriteFolder(*strip, x0, s, disabled ? 0xFF6E6E6Eu : 0xFFC8962Eu, disabled ? 0xFF8A8A8Au : 0xFFF0C050u);
    // The mark sits in the folder's lower right. At s = 20 in the first cell its centre is 12.8
    // both ways, its reach 4 and its stroke 2 wide. Only c includes x0, because the cells share
    // their rows.
    const float w = std::max(1.0f, s / 10.0f), c = x0 + s * 0.64f, m = s * 0.64f, r = s * 0.2f;
    if (add) {
      // A star of three strokes.
      const uint32_t star = disabled ? 0xFFB4B4B4u : 0xFFFFFFFFu;
      strip->DrawThickLineAA(star, 0, c - r, m, c + r, m, w, 1);
      // The factors 0.6 and 0.8 keep the slanted strokes as long as the level one, since 0.36 +
      // 0.64 = 1.
      strip->DrawThickLineAA(star, 0, c - r * 0.6f, m - r * 0.8f, c + r * 0.6f, m + r * 0.8f, w, 1);
      strip->DrawThickLineAA(star, 0, c - r * 0.6f, m + r * 0.8f, c + r * 0.6f, m - r * 0.8f, w, 1);
    } else {
      const uint32_t cross = disabled ? 0xFFB4B4B4u : 0xFFD83C30u;
      strip->DrawThickLineAA(cross, 0, c - r, m - r, c + r, m + r, w, 1);
      strip->DrawThickLineAA(cross, 0, c - r, m + r, c + r, m - r, w, 1);
    }
  }
  strip->SetILCount(2);
  return strip;
}

TFavOpenDialog::TFavOpenDialog(TComponent* owner) : TOpenDialog(owner) {}

// The link to the associated dialog is undone by the component's own end, which tells it.
TFavOpenDialog::~TFavOpenDialog() { FreeBar(); }

void TFavOpenDialog::SetAssociated(TFavOpenDialog* dialog) {
  if (dialog == this) return;
  if (fAssociated) fAssociated->RemoveFreeNotification(this);
  fAssociated = dialog;
  if (fAssociated) fAssociated->FreeNotification(this);
}

void TFavOpenDialog::Notification(TComponent* component, TOperation operation) {
  TOpenDialog::Notification(component, operation);
  // The partner is being freed, and the later calls that pass the list on must find null.
  if (operation == TOperation::opRemove && component == fAssociated) fAssociated = nullptr;
}

void TFavOpenDialog::AddFavorite(TStrings& list, const std::string& folder, bool atTop) {
  if (folder.empty()) return;
  const std::string f = FolderWithoutSlash(folder);
  const int32_t at = FavoriteIndexOf(list, f);
  // Removing the old entry first makes a repeated add a move, and frees its place before the limit
  // is applied. With MaxCount 3 and A, B, C, adding B at the top gives B, A, C; adding D there
  // instead drops C and gives D, A, B.
  if (at >= 0) list.Delete(at);
  while (list.Count() > 0 && list.Count() >= MaxCount) list.Delete(list.Count() - 1);
  // With a limit of zero or less the loop above has emptied the list, and it must stay empty.
  if (MaxCount <= 0) return;
  if (atTop) list.Insert(0, f);
  else list.Add(f);
}

void TFavOpenDialog::SetFavorites(int32_t passOn, const TStrings& list) {
  // A copy first: the list may be this dialog's own.
  std::vector<std::string> entries;
  for (int32_t i = 0; i < list.Count(); ++i) entries.push_back(list[i]);
  fFavorites.Clear();
  // AddFavorite applies its rule for duplicates here as well: A, B, A ends as B, A.
  for (const std::string& e : entries) AddFavorite(fFavorites, e, false);
  // The partner is called with 0, so two dialogs associated with each other do not send the list
  // back and forth.
  if (passOn == 1 && fAssociated) fAssociated->SetFavorites(0, fFavorites);
}

void TFavOpenDialog::SaveFavorites(TRegRoot root, const std::string& key) {
  try {
    TRegistry reg(root);
    if (!reg.OpenKey(key, true)) return;
    // Values left in the key by a longer earlier list are not removed, but LoadFavorites stops at
    // this count and does not read them.
    reg.WriteInteger("Count", fFavorites.Count());
    for (int32_t i = 0; i < fFavorites.Count(); ++i) reg.WriteString(std::to_string(i), fFavorites[i]);
  } catch (const std::exception&) {
    // A key that cannot be written leaves the list unsaved.
  }
}

void TFavOpenDialog::LoadFavorites(TRegRoot root, const std::string& key) {
  try {
    TRegistry reg(root);
    if (reg.OpenKeyReadOnly(key) && reg.ValueExists("Count")) {
      const int32_t count = reg.ReadInteger("Count");
      // Cleared only after the count was read, so a missing key or an unreadable count keeps the
      // present list.
      fFavorites.Clear();
      // A count beyond the values written reads only those there.
      for (int32_t i = 0; i < count && reg.ValueExists(std::to_string(i)); ++i)
        fFavorites.Add(reg.ReadString(std::to_string(i)));
    }
  } catch (const std::exception&) {
    // A value of another type keeps what was read so far.
  }
  if (fAssociated) fAssociated->SetFavorites(0, fFavorites);
}

// The index counts from 1. False means there is no such filter; true with an empty ext means the
// filter names no single extension. "*.wav" gives ".wav", while "*.*" or a filter with two masks
// gives an empty one.
bool TFavOpenDialog::GetFilterExt(int32_t index, std::string& ext) const {
  ext.clear();
  const std::vector<TFilterEntry> filters = ParseFilter(Filter);
  if (index < 1 || size_t(index) > filters.size()) return false;
  const std::vector<std::string>& masks = filters[size_t(index - 1)].Masks;
  if (masks.size() != 1) return true;
  const fs::path mask(masks[0]);
  ext = mask.extension().string();
  if (ext == ".*") ext.clear();
  return true;
}

bool TFavOpenDialog::Execute() {
  // The template and the starting folder have to be set before the base Execute, because the
  // window exists only while that runs.
  Template = kFavoritesTemplate;
  if (StartsAtFirstFavorite() && fFavorites.Count() > 0) InitialDir = fFavorites[0];
  return TOpenDialog::Execute();
}

void TFavOpenDialog::DoShow() {
  TFileDialogForm* form = Dialog();
  // Built once per run, and only for a window with a Band. Otherwise the bar's pointers stay null,
  // which the layout, folder change and close steps check for.
  if (form && form->Band && !FavPanel) {
    // The bar's controls get no owner, so FreeBar has to delete them.
    FavPanel = new TWPControl(nullptr);
    FavPanel->SetName("FavPanel");
    FavPanel->SetColor(form->Color());
    FavPanel->SetTabOrder(1);
    FavPanel->SetParent(form);
    FavList = new TQuickCombo(nullptr);
    FavList->SetName("FavList");
    FavList->SetHint("|Favorite folders");
    FavList->SetParent(FavPanel);
    FavList->OnChange = MakeNotify<&TFavOpenDialog::FavListChange>(this);
    const int32_t glyph = kFavGlyphSize * form->PPI / 96;
    fSetGlyph = MakeFavoriteGlyph("FAVFOLD", glyph);
    fRemoveGlyph = MakeFavoriteGlyph("FAVREMOV", glyph);
    SetFavBtn = new TQuickBtn(nullptr);
    SetFavBtn->SetName("SetFavBtn");
    SetFavBtn->SetHint("Set as favorite|");
    SetFavBtn->OnClick = MakeNotify<&TFavOpenDialog::SetFavoriteClick>(this);
    RemoveFavBtn = new TQuickBtn(nullptr);
    RemoveFavBtn->SetName("RemoveFavBtn");
    RemoveFavBtn->SetHint("Remove from favorites|");
    RemoveFavBtn->OnClick = MakeNotify<&TFavOpenDialog::RemoveFavoriteClick>(this);
    for (auto [btn, strip] : {std::pair{SetFavBtn, fSetGlyph.get()}, std::pair{RemoveFavBtn, fRemoveGlyph.get()}}) {
      // Automatic sizing is turned off so that the bounds given by LayoutFavoritesBar hold.
      btn->SetOptions((btn->Options() & ~(tbAutoSize | tbHasDownGlyph)) | tbHasDisabledGlyph);
      // Only the glyph is drawn, over the bar.
      btn->SetStyle(FS_VectorTransparent);
      btn->SetGlyph(*strip);
      btn->SetNumGlyphs(2);
      btn->SetParent(FavPanel);
    }
    FavLabel = new TQuickLabel(nullptr);
    FavLabel->SetName("FavLabel");
    FavLabel->SetCaption("Favorites :");
    FavLabel->SetOptions(loTransparent | loVCenter);
    FavLabel->SetParent(FavPanel);
    // Called only now, because the layout sets the bounds of every control on the bar.
    LayoutFavoritesBar();
    // The partner's list replaces this one before the working copy is taken, so the bar opens with
    // the favourites last used in either dialog.
    if (fAssociated) SetFavorites(0, fAssociated->Favorites());
    fBarFolders.Assign(&fFavorites);
    ShowBarFolders(0);
  }
  TOpenDialog::DoShow();
}

void TFavOpenDialog::LayoutFavoritesBar() {
  TFileDialogForm* form = Dialog();
  if (!form || !FavPanel) return;
  // Scales from 96 dpi, multiplying in 64 bits: at 144 PPI the panel's 30 becomes 45 and the row's
  // 22 becomes 33, which puts the row at y = 6.
  const auto sc = [form](int32_t v) { return int32_t(int64_t(v) * form->PPI / 96); };
  // The width is not scaled; it only has to reach past the window's right edge.
  FavPanel->SetBounds(0, form->Height() - sc(kFavPanelFromBottom), 30000, sc(kFavPanelHeight));
  const int32_t ph = FavPanel->Height(), row = sc(kFavRowHeight), y = (ph - row) / 2;
  TControl* combo = form->DlgItem(kDlgFolderCombo);
  TControl* ok = form->DlgItem(kDlgOk);
  TControl* label = form->DlgItem(kDlgFolderLabel);
  // Positions borrowed from the dialog's own folder list, OK button and label keep the bar in the
  // same columns.
  FavList->SetBounds(combo->Left(), y, combo->Width(), row);
  SetFavBtn->SetBounds(ok->Left(), y, sc(kFavSetWidth), row);
  RemoveFavBtn->SetBounds(SetFavBtn->Left() + sc(kFavRemoveOffset), y, sc(kFavSetWidth), row);
  FavLabel->SetBounds(label->Left(), y, label->Width(), row);
}

void TFavOpenDialog::DoResize() {
  LayoutFavoritesBar();
  TOpenDialog::DoResize();
}

void TFavOpenDialog::ShowBarFolders(int32_t selected) {
  if (!FavList) return;
  TStrings& items = FavList->Items();
  items.BeginUpdate();
  items.Clear();
  for (int32_t i = 0; i < fBarFolders.Count(); ++i) {
    const std::string& f = fBarFolders[i];
    // Short paths (the root) always show their name; a name starting with "-" shows its
    // path, since such a row would be a heading of the list.
    const std::string name = FolderDisplayName(f);
    // With ShowFullPath on, "/home" shows its path but "/ab", at three characters, shows its name.
    // "/x/-old" shows its path with the option on or off.
    items.Add((ShowFullPath && f.size() >= 4) || name[0] == '-' ? f : name);
  }
  items.EndUpdate();
  // The check for an empty list also guards std::clamp, whose upper bound would be -1, below its
  // lower bound of 0.
  if (fBarFolders.Count() > 0) FavList->SetItemIndex(std::clamp(selected, 0, fBarFolders.Count() - 1));
  RemoveFavBtn->SetEnabled(fBarFolders.Count() > 0);
}

void TFavOpenDialog::FavListChange(TObject*) { GoToFavorite(FavList->GetItemIndex()); }

void TFavOpenDialog::GoToFavorite(int32_t index) {
  if (index < 0 || index >= fBarFolders.Count()) return;
  // A copy, because AddFavorite deletes and inserts entries in this same list below.
  const std::string folder = fBarFolders[index];
  std::error_code ec;
  // A favourite that is no longer a folder is left in the list and the dialog stays where it is.
  if (!fs::is_directory(folder, ec)) return;
  // The dialog goes there as if the folder were typed and OK pressed; the typed name stays.
  const std::string saved = GetFileNameText();
  // The closing slash marks the text as a folder; the root already ends in one.
  SetFileNameText(folder == "/" ? folder : folder + "/");
  ClickOK();
  SetFileNameText(saved);
  // A visited favourite moves to the top: choosing C from A, B, C gives C, A, B, with row 0
  // selected.
  AddFavorite(fBarFolders, folder, true);
  ShowBarFolders(0);
}

void TFavOpenDialog::SetFavoriteClick(TObject*) {
  const std::string folder = GetCurrentFolder();
  std::error_code ec;
  if (folder.empty() || !(fs::exists(folder, ec) || fs::is_directory(folder + "/", ec))) return;
  AddFavorite(fBarFolders, folder, true);
  ShowBarFolders(0);
  // The current folder is now a favourite; DoFolderChange enables the button again once the dialog
  // is in a folder that is not listed.
  SetFavBtn->SetEnabled(false);
}

void TFavOpenDialog::RemoveFavoriteClick(TObject*) {
  const int32_t i = FavList->GetItemIndex();
  if (i >= 0 && i < fBarFolders.Count()) fBarFolders.Delete(i);
  ShowBarFolders(0);
  // The folder has not changed, but this enables SetFavBtn again when the entry just removed was
  // the current folder.
  DoFolderChange();
}

void TFavOpenDialog::DoFolderChange() {
  if (FavPanel) {
    const int32_t i = FavoriteIndexOf(fBarFolders, GetCurrentFolder());
    // A folder outside the favourites leaves the selected row alone and only enables the button.
    if (i >= 0) FavList->SetItemIndex(i);
    SetFavBtn->SetEnabled(i < 0);
  }
  TOpenDialog::DoFolderChange();
}

void TFavOpenDialog::DoClose() {
  TOpenDialog::DoClose();
  if (!FavPanel) return;
  if (Application) Application->HideHint();
  // Changes made on the bar are kept without asking whether the user accepted or cancelled the
  // dialog.
  SetFavorites(0, fBarFolders);
  if (fAssociated) fAssociated->SetFavorites(0, fFavorites);
  FreeBar();
}

void TFavOpenDialog::FreeBar() {
  // The other controls are children of the panel, so it goes last. Setting the pointers to null
  // afterwards lets the destructor call this again after DoClose.
  delete FavLabel;
  delete RemoveFavBtn;
  delete SetFavBtn;
  delete FavList;
  delete FavPanel;
  FavLabel = nullptr;
  RemoveFavBtn = SetFavBtn = nullptr;
  FavList = nullptr;
  FavPanel = nullptr;
}

void TFavSaveDialog::DoTypeChange() {
  std::string ext;
  const std::string text = GetFileNameText();
  // With the filter "*.aif" chosen, "song.wav" and "song" both become "song.aif". An empty name,
  // or a filter without a single extension, changes nothing.
  if (GetFilterExt(FilterIndex, ext) && !ext.empty() && !text.empty())
    SetFileNameText(fs::path(text).replace_extension(ext).string());
  TFavOpenDialog::DoTypeChange();
}

}  // namespace kw
