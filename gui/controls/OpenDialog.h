// The program's own open and save dialogs: a modal window with the folder combo and its label
// at the top, the list of the folder's subfolders and of its files that match the chosen type,
// the file-name edit, the type combo built from Filter, OK and Cancel, and (with a template)
// a band below them where a caller lays its own bar. Controls answer to the numbers callers
// know them by (DlgItem). Paths use "/"; a folder keeps no trailing "/" except the root.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gui/controls/CommonDialog.h"

namespace kw {

class TQuickCombo;
class TQuickEdit;
class TQuickLabel;
class TQuickScroller;
class TQuickTree;
class TWPControl;
struct TVirtualNode;

// The numbers of the dialog's controls.
constexpr int32_t kDlgOk = 1, kDlgCancel = 2, kDlgFolderLabel = 1089, kDlgFolderCombo = 1136,
                  kDlgFileNameEdit = 1152;

using TOpenOptions = uint32_t;
constexpr TOpenOptions ofOverwritePrompt = 1u << 1, ofAllowMultiSelect = 1u << 9, ofFileMustExist = 1u << 12,
                       ofEnableSizing = 1u << 23;

// The template that reserves the band for a caller's bar.
inline constexpr const char* kFavoritesTemplate = "MYDLGO";

// One entry of a filter "Description|mask;mask|Description|mask...": masks split at ";".
struct TFilterEntry {
  std::string Description;
  std::vector<std::string> Masks;
};
std::vector<TFilterEntry> ParseFilter(const std::string& filter);
// Whether a file name matches one of the masks (letter case ignored, as users expect of
// "*.wav" for "LOOP.WAV").
bool MatchesMasks(const std::string& name, const std::vector<std::string>& masks);

class TFileDialogForm : public TCommonDialogForm {
 public:
  TFileDialogForm(TComponent* owner, bool withBand);
  TQuickLabel *FolderLabel = nullptr, *FileNameLabel = nullptr, *TypeLabel = nullptr;
  TQuickCombo *FolderCombo = nullptr, *TypeCombo = nullptr;
  TQuickTree* FileList = nullptr;
  TQuickScroller* ListScroller = nullptr;
  TQuickEdit* FileNameEdit = nullptr;
  // The band a caller's bar sits in (null without the template).
  TWPControl* Band = nullptr;
  TControl* DlgItem(int32_t id) const;
  // Places the controls for the size now (at the form's density).
  void LayoutControls();
  // After each new layout (the dialog was scaled or sized).
  TNotifyEvent OnLayout;
  // The list's rows: subfolders first, then the files.
  struct TEntry {
    std::string Name;
    bool Folder = false;
  };
  const std::vector<TEntry>& Entries() const { return fEntries; }
  void SetEntries(std::vector<TEntry> entries);
  const TEntry* EntryOf(TVirtualNode* node) const;
  TVirtualNode* NodeOf(const std::string& name) const;
  // The files picked together (multi-select): a mark per row.
  std::vector<bool> Picked;

 protected:
  void Resize() override;

 private:
  std::map<int32_t, TControl*> fItems;
  std::vector<TEntry> fEntries;
  void PaintEntry(TObject* sender, TCanvas* canvas, TVirtualNode* node, const TRect& rect, bool& handled);
};

class TOpenDialog : public TCommonDialog {
 public:
  explicit TOpenDialog(TComponent* owner);

  std::string Title, InitialDir, FileName, Filter, DefaultExt;
  // Every file chosen, as whole paths (several with ofAllowMultiSelect; FileName is the first).
  std::vector<std::string> Files;
  int32_t FilterIndex = 1;  // from 1
  TOpenOptions Options = 0;
  // kFavoritesTemplate reserves the band for a caller's bar; empty: none.
  std::string Template;
  TNotifyEvent OnFolderChange, OnSelectionChange, OnTypeChange;

  bool Execute() override;

  // ---- while it runs ----
  TFileDialogForm* Dialog() const { return fDialog; }
  TControl* DlgItem(int32_t id) const;
  // The folder shown now; empty when the dialog is not running.
  std::string GetFolderPath() const;
  // The file-name edit's text.
  std::string GetFileNameText() const;
  void SetFileNameText(const std::string& text);
  // Shows another folder (an existing one); false when it cannot be listed.
  bool OpenFolder(const std::string& folder);
  // The OK button's work: a folder typed or chosen opens; a file ends the dialog when it
  // passes the checks.
  void ClickOK();

 protected:
  virtual bool IsSave() const { return false; }
  virtual void DoFolderChange();
  virtual void DoSelectionChange();
  virtual void DoTypeChange();
  // The sizes of the dialog changed (it was shown or sized).
  virtual void DoResize() {}

 private:
  TFileDialogForm* fDialog = nullptr;
  std::string fFolder;
  std::vector<std::string> fFolderChain;
  void Relist();
  void FillFolderCombo();
  void FillTypeCombo();
  void FolderComboChange(TObject* sender);
  void TypeComboChange(TObject* sender);
  void ListFocusChanged(TObject* sender, TVirtualNode* node);
  void ListMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void PickRows(uint32_t row, bool toggle, bool range);
  void ListDblClick(TObject* sender);
  void OkPressed(TObject* sender);
  void FormShow(TObject* sender);
  void FormLayout(TObject* sender);
  // The files picked in the list, in list order, and the edit text that stands for them.
  std::vector<std::string> fPickedNames;
  std::string fPickedText;
  uint32_t fPickAnchor = 0;
  bool fFocusMoved = false;
  bool CheckFile(const std::string& typed, std::string& path);
  void AcceptFiles(const std::vector<std::string>& typed);
};

class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;

 protected:
  bool IsSave() const override { return true; }
};

}  // namespace kw
