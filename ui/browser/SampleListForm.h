// The browser window: the tree of the patches folder, extra folders, projects, backups, the
// current project and the recent files, with its scroller. It lives in a dock site of the main
// window; the scroller stands on the side away from the work area.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/WPControl.h"
#include "gui/controls/QuickTree.h"
#include "ui/browser/BrowserTree.h"

namespace kw {

class TQuickScroller;
class TCanvas;
class TQuickPopupMenu;
class TMenuItem;

// The sample type code of a file by its extension (-1 none); 0 and 5..9 are editable audio.
int32_t SampleTypeOfFile(const std::string& fileName);
bool IsEditableAudioType(int32_t code);
// Where "Add to plugin database" copies a state file: the database's Effects folder when the
// file's folder path names effects, else its Generators folder.
std::string PluginDatabaseTarget(const std::string& programFolder, const std::string& file);

// The browser's tree: it hands its keys to the window first (Enter opens, Shift+arrows send)
// and tells whether the key being handled is a held key's repeat.
class TSBTree : public TQuickTree {
 public:
  using TQuickTree::TQuickTree;
  // keyData: the key message's data word (bit 30: a held key's repeat).
  std::function<bool(uint16_t key, TShiftState shift, intptr_t keyData)> OnBrowserKey;
  void Dispatch(TMessage& message) override;

 protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;

 private:
  intptr_t fKeyData = 0;
};

class TSampleListForm : public TWPControl {
 public:
  explicit TSampleListForm(TComponent* owner);
  ~TSampleListForm() override;

  TSBTree* SBTree = nullptr;
  TQuickScroller* SBScroller = nullptr;
  TBrowserTreeModel& Model() { return *fModel; }
  // Where the top level comes from (folders with a trailing "/").
  std::string PatchesFolder, ProjectsFolder, BackupFolder;
  std::vector<TBrowserTreeModel::TExtraFolder> ExtraFolders;
  // The hint bar's line (set by the main window).
  std::function<void(const std::string&)> OnHintText;
  // The roots were built once (the first showing builds them).
  bool TreeBuilt = false;

  // Builds the top level anew.
  void Reread();
  // Places the scroller at the left (docked left) or the right side.
  void UpdateLayout(bool dockedLeft);
  bool DockedLeft() const { return fDockedLeft; }
  // The height of a row of the node at the current display scale.
  int32_t RowHeight(const TSBNodeInfo& info) const;

  // The node the last menu or open acted on.
  TVirtualNode* MenuNode = nullptr;
  // The main window's keys (its views, the transport) for a key the browser leaves; set by
  // the main window. True when it took the key.
  std::function<bool(uint16_t key, intptr_t keyData)> OnMainWindowKey;
  // Opens a project through the main window (with its save question); set by the main window.
  std::function<bool(const std::string&)> OnOpenProject;
  // The deferred preview of the focused row: a text file's lines go to the hint bar, any other
  // file plays through the preview channel. Answers the file it played or showed ("" none).
  std::string PreviewFocused();
  // Opens the node by its kind: a project opens, any other file goes to the plugin window in
  // front when it takes it, else into the first selected channel; a folder toggles. True when
  // the node was handled as a file.
  bool OpenNode(TVirtualNode* node, bool animate);
  // Sends the previous (n < 0) or next file |n| times (at most 64), animating only the last.
  void SendAdjacent(int32_t n);
  // The last search: its text (kept for "Find next"), the folder it is limited to (null none)
  // and whether it is smart.
  std::string SearchText;
  TVirtualNode* SearchFolder = nullptr;
  bool SmartSearch = false;
  // A new search: with no query the user is asked for one (Cancel ends it).
  void StartSearch(const std::string* query, TVirtualNode* folder, bool smart);
  // A smart search in the focused folder, or in the focused row's folder.
  void SearchInSelectedFolder();
  // 2 a new search from the start, 1 the next match, -1 the previous; true when one was found.
  bool Search(int32_t direction);
  // The row menus: the item menu of a file, the folder menu of a folder-like row.
  TQuickPopupMenu *ItemMenu = nullptr, *FolderMenu = nullptr;
  TMenuItem *SBOpenMenu = nullptr, *SBSendMenu = nullptr, *SBONewMenu = nullptr, *SBAddToPDBMenu = nullptr,
            *SBEditMenu = nullptr, *SBEditPitchMenu = nullptr, *SBONewSamplerMenu = nullptr, *SBONewGranMenu = nullptr,
            *SBONewSlicerMenu = nullptr, *SBONewChopperMenu = nullptr, *SBShellMenu_File = nullptr,
            *SBDeleteMenu_File = nullptr, *SBToolsHeading = nullptr;
  TMenuItem *FolderExpandMenu = nullptr, *FolderCollapseMenu = nullptr, *FolderSearchMenu = nullptr,
            *SBShellMenu_Folder = nullptr, *SBOpenMenu_Folder = nullptr;
  TPoint MenuPoint{};
  // Opens a file in a new channel through the main window; set by the main window.
  std::function<bool(const std::string&)> OnOpenInNewChannel;
  void ItemMenuPopup(TObject* sender);
  void FolderMenuPopup(TObject* sender);
  void SBSendMenuClick(TObject* sender);
  void SBONewMenuClick(TObject* sender);
  void SBItemEditMenuClick(TObject* sender);
  void SBAddToPDBMenuClick(TObject* sender);
  void SBDeleteMenu_FileClick(TObject* sender);
  void SBOpenMenu_OpenClick(TObject* sender);
  void ToolMenuClick(TObject* sender);
  void FolderExpandMenuClick(TObject* sender);
  void FolderCollapseMenuClick(TObject* sender);
  void SBSearchInMenuClick(TObject* sender);
  // Opens that were animated (the last step of a send, Enter, a Ctrl or middle click).
  int32_t AnimatedOpens = 0;

 private:
  std::unique_ptr<TBrowserTreeModel> fModel;
  bool fDockedLeft = true;
  // A focus change asks for the preview unless a press that opens or offers a menu focuses.
  bool fPreviewWanted = false;
  int32_t fQuietFocus = 0;
  TPoint fPressPoint{};
  void TreeMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void TreeChange(TObject* sender, TVirtualNode* node);
  bool BrowserKey(uint16_t key, TShiftState shift, intptr_t keyData);
  void FocusQuietly(TVirtualNode* node);
  void RequestPreview();
  bool SendStep(int32_t direction, bool animate);
  void SendFileToTarget(const std::string& file, bool animate);
  void MakeRowVisible(TVirtualNode* node);
  void MakeMenus();
  void OpenItemMenu(TVirtualNode* node, bool folder);
  // Before a menu command acts, the focused row becomes the menu's row.
  TSBNodeInfo* TakeMenuNode();
  void ExpandAll(TVirtualNode* node, bool expand);
  // The search's walk in tree order, reading folders as it enters them.
  bool LinksToAncestor(TVirtualNode* node);
  bool EnterFolder(TVirtualNode* node);
  TVirtualNode* SearchNext(TVirtualNode* node);
  TVirtualNode* SearchPrevious(TVirtualNode* node);
  TVirtualNode* SearchLast(TVirtualNode* node);
  void PaintRow(TObject* sender, TCanvas* canvas, TVirtualNode* node, const TRect& rect, bool& done);
  void Hint(const std::string& text);
};

}  // namespace kw
