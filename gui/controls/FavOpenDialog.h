// The open and save dialogs with favourite folders: below the standard controls a bar with a
// drop-down list of favourite folders (choosing one goes there), "Set as favorite", "Remove
// from favorites" and the "Favorites :" label. The list is kept in the settings under a key
// of the caller's choice, and two dialogs can share it (an open and a save dialog for one
// kind of file). The save variant also changes the typed name's extension with the type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/controls/OpenDialog.h"
#include "gui/vcl/StringList.h"
#include "platform/Registry.h"

namespace kw {

class TDIBmp;
class TQuickBtn;
class TQuickCombo;
class TQuickLabel;
class TWPControl;

// The bar's glyphs, drawn here: "FAVFOLD" (a folder with a star) and "FAVREMOV" (a folder
// with a cross), each a strip of two cells (normal, disabled) of side size; null for another
// name.
std::unique_ptr<TDIBmp> MakeFavoriteGlyph(const std::string& name, int32_t size);

class TFavOpenDialog : public TOpenDialog {
 public:
  explicit TFavOpenDialog(TComponent* owner);
  ~TFavOpenDialog() override;

  int32_t MaxCount = 16;
  bool ShowFullPath = false;
  bool SetInitDirFrom1st = false;
  // Folders without a trailing "/", most recent first.
  TStringList& Favorites() { return fFavorites; }
  // Clears the favourites and adds the list's entries in order; with passOn 1 the associated
  // dialog gets the result.
  void SetFavorites(int32_t passOn, const TStrings& list);
  TFavOpenDialog* Associated() const { return fAssociated; }
  // The dialog that shares the list (not this one; null: none).
  void SetAssociated(TFavOpenDialog* dialog);

  bool Execute() override;
  void SaveFavorites(TRegRoot root, const std::string& key);
  void LoadFavorites(TRegRoot root, const std::string& key);
  // The extension of the index-th filter's mask ("*.wav" gives ".wav"); empty for a mask of
  // several patterns. False when there is no such filter.
  bool GetFilterExt(int32_t index, std::string& ext) const;
  // Puts the folder at the top or the end, once, keeping at most MaxCount entries.
  void AddFavorite(TStrings& list, const std::string& folder, bool atTop);
  // The running dialog's folder.
  std::string GetCurrentFolder() const { return GetFolderPath(); }

  // The bar while the dialog is shown (null otherwise).
  TWPControl* FavPanel = nullptr;
  TQuickBtn *SetFavBtn = nullptr, *RemoveFavBtn = nullptr;
  TQuickCombo* FavList = nullptr;
  TQuickLabel* FavLabel = nullptr;
  // The folders the bar's list shows, in order.
  const TStringList& BarFolders() const { return fBarFolders; }
  void LayoutFavoritesBar();
  void GoToFavorite(int32_t index);
  void SetFavoriteClick(TObject* sender);
  void RemoveFavoriteClick(TObject* sender);

 protected:
  void DoShow() override;
  void DoClose() override;
  void DoFolderChange() override;
  void DoResize() override;
  void Notification(TComponent* component, TOperation operation) override;
  // Whether Execute takes the first favourite as its starting folder.
  virtual bool StartsAtFirstFavorite() const { return SetInitDirFrom1st; }

 private:
  TStringList fFavorites;
  TStringList fBarFolders;
  TFavOpenDialog* fAssociated = nullptr;
  std::unique_ptr<TDIBmp> fSetGlyph, fRemoveGlyph;
  void ShowBarFolders(int32_t selected);
  void FavListChange(TObject* sender);
  void FreeBar();
};

class TFavSaveDialog : public TFavOpenDialog {
 public:
  using TFavOpenDialog::TFavOpenDialog;

 protected:
  bool IsSave() const override { return true; }
  bool StartsAtFirstFavorite() const override { return false; }
  void DoTypeChange() override;
};

}  // namespace kw
