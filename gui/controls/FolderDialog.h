// The folder chooser: a modal window with a tree of folders under a chosen root, the
// instruction text, a status line, an optional name edit and OK / Cancel. OK is offered only
// for a real folder; the "Computer" node (the root folder and the mounted drives) has no path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/controls/CommonDialog.h"

namespace kw {

class TQuickBtn;
class TQuickEdit;
class TQuickLabel;
class TQuickScroller;
class TQuickTree;
struct TVirtualNode;

enum class TShellFolder : uint8_t {
  sfoDesktopExpanded, sfoDesktop, sfoPrograms, sfoControlPanel, sfoPrinters, sfoPersonal, sfoFavorites,
  sfoStartup, sfoRecent, sfoSendto, sfoRecycleBin, sfoStartMenu, sfoDesktopDirectory, sfoMyComputer,
  sfoNetwork, sfoNetworkNeighborhood, sfoFonts, sfoTemplates, sfoCommonStartMenu, sfoCommonPrograms,
  sfoCommonStartup, sfoCommonDesktopDirectory, sfoAppData, sfoPrintHood
};

enum TFolderDialogOption : uint32_t {
  bfFileSysDirsOnly, bfDontGoBelowDomain, bfStatusText, bfFileSysAncestors, bfBrowseForComputer,
  bfBrowseForPrinter, bfBrowseIncludeFiles, bfShowPathInStatusArea, bfSyncCustomButton, bfAlignCustomButton,
  bfScreenCenter, bfParentCenter, bfResizeCustomButton, bfNewFolderButton, bfEditBox, bfBrowseIncludeURLs,
  bfOldStyle
};
using TFolderDialogOptions = uint32_t;
constexpr TFolderDialogOptions FolderOption(TFolderDialogOption o) { return 1u << o; }
constexpr TFolderDialogOptions kDefaultFolderDialogOptions =
    FolderOption(bfFileSysDirsOnly) | FolderOption(bfStatusText) | FolderOption(bfShowPathInStatusArea) |
    FolderOption(bfSyncCustomButton) | FolderOption(bfAlignCustomButton) | FolderOption(bfParentCenter) |
    FolderOption(bfEditBox);

// The caption of a browser that was given no title.
inline constexpr const char* kFolderBrowserCaption = "Browse for folder";

// The folder a root stands for; empty for the whole tree (also when the folder is missing)
// and for "Computer".
std::string ShellFolderPath(TShellFolder folder);

// The browser's window while it runs.
class TFolderBrowserForm : public TCommonDialogForm {
 public:
  explicit TFolderBrowserForm(TComponent* owner);
  TQuickLabel *TextLabel = nullptr, *StatusLabel = nullptr;
  TQuickTree* Tree = nullptr;
  TQuickScroller* TreeScroller = nullptr;
  TQuickEdit* EditBox = nullptr;
  // Makes a folder in the one selected (shown with bfNewFolderButton).
  TQuickBtn* NewFolderBtn = nullptr;
  // Files are listed under their folders too (bfBrowseIncludeFiles); set before Fill.
  bool IncludeFiles = false;

  // Builds the tree: "Computer" with "/" and the mounts, a folder, or the whole tree.
  void Fill(TShellFolder root, const std::string& rootPath);
  // The node of a folder, its ancestors expanded on the way (null: not under the root).
  TVirtualNode* FindFolder(const std::string& path);
  // The folder of a node; empty for "Computer".
  std::string NodePath(TVirtualNode* node);
  std::string NodeName(TVirtualNode* node);
  // Lists the node's folder again (after a folder was made in it).
  void Refresh(TVirtualNode* node);

 private:
  struct TFolderItem {
    std::string Path, Name;
  };
  std::vector<TFolderItem> fItems;
  TVirtualNode* AddFolderNode(TVirtualNode* parent, const std::string& path, const std::string& name,
                              bool file = false);
  void InitChildren(TObject* sender, TVirtualNode* node, uint32_t& count);
  void PaintItem(TObject* sender, TCanvas* canvas, TVirtualNode* node, const TRect& rect, bool& handled);
};

class TFolderDialog : public TCommonDialog {
 public:
  explicit TFolderDialog(TComponent* owner);

  TShellFolder RootFolder() const { return fRootFolder; }
  void SetRootFolder(TShellFolder folder) { fRootFolder = folder; }
  std::string DisplayName;
  std::string Text;
  TFolderDialogOptions Options = kDefaultFolderDialogOptions;
  const std::string& Directory() const { return fDirectory; }
  void SetDirectory(const std::string& path);
  const std::string& Title() const { return fTitle; }
  void SetTitle(const std::string& text);
  const std::string& StatusText() const { return fStatusText; }
  void SetStatusText(const std::string& text);
  TNotifyEvent OnChange;

  bool Execute() override;
  bool Has(TFolderDialogOption o) const { return Options & FolderOption(o); }
  // While the browser runs: the folder selected last and the browser's window.
  const std::string& CurrentPath() const { return fCurrentPath; }
  TFolderBrowserForm* Browser() const { return fBrowser; }
  void EnableOK(bool on);

 protected:
  virtual void PositionWindow();
  // A new selection: its folder, or empty for a node without one.
  virtual void SelectionChanged(const std::string& path);

 private:
  TShellFolder fRootFolder = TShellFolder::sfoDesktopExpanded;
  std::string fDirectory, fTitle = kFolderBrowserCaption, fStatusText, fCurrentPath;
  TFolderBrowserForm* fBrowser = nullptr;
  void SelectPath(const std::string& path);
  void FocusChanged(TObject* sender, TVirtualNode* node);
  void OkPressed(TObject* sender);
  void NewFolderClick(TObject* sender);
};

}  // namespace kw
