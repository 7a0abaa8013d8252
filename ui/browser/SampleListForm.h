// The browser window: the tree of the patches folder, extra folders, projects, backups, the
// current project and the recent files, with its scroller. It lives in a dock site of the main
// window; the scroller stands on the side away from the work area.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/WPControl.h"
#include "gui/controls/QuickTree.h"
#include "ui/browser/BrowserMetrics.h"
#include "ui/browser/BrowserState.h"
#include "ui/browser/BrowserTree.h"

namespace kw {

class TQuickScroller;
class TQuickControlCanvasEx;
class TNewCaption;
class TQuickBtn;
class TCanvas;
class TDIB;
class TDirectoryWatch;
class TQuickPopupMenu;
class TMenuItem;
class TSysBtn;
class TQuickTimer;
class TCustomWPForm;
class TDragDockObject;
class TRecChannel;
class TDSPPlugin;
class TPublicChannel;
class TControl;
class TGenericAnimForm;

// The sample type code of a file by its extension (-1 none); 0 and 5..9 are editable audio.
int32_t SampleTypeOfFile(const std::string& fileName);
bool IsEditableAudioType(int32_t code);
// Where "Add to plugin database" copies a state file: the user's database's Effects folder when
// the file's folder path names effects, else its Generators folder (empty without a database).
std::string PluginDatabaseTarget(const std::string& file);

// The browser's window while its tree has the input focus (0 otherwise): the window the
// control surfaces' commands go to.
HWND FocusedBrowserWindow();

// The browser exists and follows the focused window (its "Auto" pane shows).
bool BrowserFollowingFocus();

// Escape or the browser-stop key is held: a long listing or search stops.
bool BrowserStopKeyHeld();

// The display scale changed: the browser that exists takes its rows' size at the new scale.
void BrowserMetricsChanged();

// A drag of a browser row runs (the browser refuses it as a drop).
bool BrowserDragging();
// The width of a row's drag image: the row's width and 16 more, held to 160 .. 1024 pixels at
// the display scale, and one more.
int32_t BrowserDragImageWidth(int32_t rowWidth, float scale);

// Puts an existing file first in the recent files and shows it in the open "Recent files"
// branch (the hooks' recent-file calls: project, channel and plugin files).
void BrowserAddRecentFile(const std::string& fileName);
// After the program wrote the file: the browser reads its folder again when that folder is
// already read into the tree.
void BrowserRefreshFolderOf(const std::string& fileName);

// The glide of the tree's scroller to a new place (ms).
constexpr int32_t kSBSmoothingMs = 350;
// The scroller's arrows: their size in percent of the arrow part's shorter side.
constexpr int32_t kSBArrowPercent = 48;

// The browser's tree: it hands its keys to the window first (Enter opens, Shift+arrows send)
// and tells whether the key being handled is a held key's repeat.
class TSBTree : public TQuickTree {
 public:
  using TQuickTree::TQuickTree;
  // keyData: the key message's data word (bit 30: a held key's repeat).
  std::function<bool(uint16_t key, TShiftState shift, intptr_t keyData)> OnBrowserKey;
  // A key released in the tree, with its message's data word; true when taken.
  std::function<bool(uint16_t key, intptr_t keyData)> OnBrowserKeyUp;
  // A wheel step with Shift held changes the row size (up bigger); true when taken.
  std::function<bool(int32_t delta)> OnSizeWheel;
  void Dispatch(TMessage& message) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;

 protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;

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
  std::string PatchesFolder, ProjectsFolder, BackupFolder, DatabaseFolder;
  std::vector<TBrowserTreeModel::TExtraFolder> ExtraFolders;
  // The hint bar's line (set by the main window).
  std::function<void(const std::string&)> OnHintText;
  // The roots were built once (the first showing builds them).
  bool TreeBuilt = false;

  // Builds the tree anew, keeping opened folders, the focused row and the top row.
  void Reread();
  // Before a rebuild: the running glide finished and smoothing off; the position to glide from.
  double HoldViewForRebuild();
  // The view glides (kSBSmoothingMs) from the position before a rebuild to the rebuilt tree's.
  void GlideBackFrom(double before);
  // How many times the tree was built (a re-read requested many times runs once).
  int32_t RereadCount = 0;
  // Shows the browser (set by the main window: its view command when the browser is hidden).
  std::function<void()> OnEnsureShown;
  // Shows the browser, opens the folders on the way to the path and focuses the row nearest to
  // it; true when the path itself was found.
  bool SelectPath(const std::string& path, TVirtualNode* start, bool instant);
  // Shows a file or folder in the browser; one outside every browser folder first gets its
  // folder into the first empty extra-folder row. False when it could not be shown.
  bool LocateFile(const std::string& fileName);
  // Shows the plugin database ("Installed" below it with flag 4) in the pane that holds it,
  // its effects (flag 2) and generators (flag 1) folders opened, with their "New" folders too
  // with flag 8.
  void RevealPluginDatabase(int32_t flags);
  // Where a plugin's favourite goes in the database folder root (shown first): false when the
  // root's row cannot be found even after a re-read; else the folder rows below it that show
  // and hold no folder rows are counted, and those opened or focused are the targets.
  bool PluginDatabaseTargets(const std::string& root, std::vector<std::string>& targets, int32_t& subcategories);
  // The tree's state as lines: the focused row's path, the top row's path, then the path of
  // every opened row in tree order.
  std::vector<std::string> GetTreeState();
  // Opens the rows the state names (reading their folders), focuses and scrolls as it says.
  void SetTreeState(const std::vector<std::string>& state);
  // The "Recent files" branch follows the list when it is open; a closed one that was filled
  // is emptied so that it fills again when opened.
  void RefreshRecentFiles();
  // Places the scroller at the left (docked left) or the right side, wider while floating; the
  // close button shows only while floating, the captionize button only then without auto-hide.
  void UpdateLayout(bool dockedLeft);
  void UpdateLayout() { UpdateLayout(fDockedLeft); }
  bool DockedLeft() const { return fDockedLeft; }

  // ---- the window's form: docked in a site of the main window, or floating in a window of its
  // own; moved by its caption bar, folded to its caption, auto-hidden.
  TSysBtn *CaptionizeBtn = nullptr, *CloseBtn = nullptr;
  TMenuItem* SBAutoHideMenu = nullptr;
  // The "Auto-hide" option.
  bool AutoHideOn = false;
  // The window the browser floats in (null while docked).
  TCustomWPForm* FloatForm() const;
  // Floating and folded to its caption bar.
  bool Collapsed() const { return fCollapsed; }
  // Folds a floating browser to its caption bar or unfolds it (the pane buttons hide meanwhile).
  void SetCollapsed(bool on);
  // The floating window's left lies right of its monitor's middle.
  bool IsOnRightHalf() const;
  // Hides (folds or narrows) or shows the browser while "Auto-hide" is on and it shows.
  void AutoHide(bool hide);
  bool AutoHidden() const { return fAutoHidden; }
  // The leave timer's step (every 100 ms): hides the browser once the pointer is 24 px (at the
  // display scale) outside it, and shows it when the pointer comes back in.
  void LeaveTimerTimer(TObject* sender);
  // The scroller's knob and arrows (drawWhat −2 the knob, 0..3 the arrows; state 1 held).
  void SBScrollerPaintKnob(TObject* sender, TQuickControlCanvasEx* canvas, const TRect& rect, int32_t drawWhat,
                           int32_t state);
  TQuickTimer* LeaveTimer = nullptr;
  // Set by the main window: the browser was docked into a site (null: it floats now); the close
  // button; the docked browser's auto-hide narrowing its site (true) or widening it again; the
  // focus leaving the tree when it hides.
  std::function<void(TWinControl*)> OnDocked;
  std::function<void()> OnCloseRequest;
  std::function<void(bool)> OnDockedAutoHide;
  std::function<void()> OnFocusAway;
  // Files dragged from elsewhere came over the browser's window (over) or left it; ended: the
  // drag dropped (an auto-hidden floating browser opens for them and folds again when they go).
  void FilesDraggedOver(bool over, bool ended = false);
  // The windows a dragged browser may dock into (set by the main window); elsewhere it floats.
  std::vector<TWinControl*> DockTargets;
  void DoStartDock(TDragDockObject*& dragObject) override;
  void DoEndDock(TWinControl* target, int32_t x, int32_t y) override;
  void NewCaptionMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void NewCaptionMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void NewCaptionMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void SBAutoHideMenuClick(TObject* sender);
  void CaptionizeBtnClick(TObject* sender);
  void CloseBtnClick(TObject* sender);
  // The height of a row of the node at the current size and display scale, its picture included.
  int32_t RowHeight(const TSBNodeInfo& info);
  // The width the node's row needs to show its icon column, name, extension and picture whole.
  int32_t RowWidth(TVirtualNode* node);
  // Shows the node's row whole in a pop-up over the tree's edge when it is wider than the tree
  // and fully in view (the browser shown, the program active, not folded); hides the one before.
  void ShowOverflowHint(TVirtualNode* node);
  void HideOverflowHint();
  bool OverflowHintShown() const { return fOverflowHint != nullptr; }
  TGenericAnimForm* OverflowHint() const { return fOverflowHint; }
  // The row metrics of the current size level and display scale.
  const TBrowserMetrics& Metrics() const { return fMetrics; }
  // The row size level 0..5 ("Compact" .. "Massive"): metrics, the tree's steps, and the tree
  // read again (when it was built) so every row takes its new height.
  void SetItemSize(int32_t level);
  // The side-file picture of a row, loaded once and scaled to the display (null: none).
  TDIB* RowPicture(const TSBNodeInfo& info);
  // The window command of message 1407 (the control surfaces' command to the focused window):
  // 1 when it was handled.
  int32_t BrowserCommand(int32_t command, int32_t value);
  void Dispatch(TMessage& message) override;

  // The node the last menu or open acted on.
  TVirtualNode* MenuNode = nullptr;
  // The main window's look at a key typed in the tree, before the tree's own keys; set by the
  // main window. True when it took the key.
  std::function<bool(uint16_t key, intptr_t keyData)> OnMainWindowKey;
  // Its look at a key released in the tree: a note the typing keyboard started there ends
  // there. Set by the main window; true when it took the key.
  std::function<bool(uint16_t key, intptr_t keyData)> OnMainWindowKeyUp;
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
  // Drags the row's file (an existing file only) onto the program's windows or another
  // program's: Alt offers a link only, otherwise a copy or a link. With a picture given the
  // drag image is only painted into it. True when the row could be dragged.
  bool DragNode(TVirtualNode* node, TShiftState shift, TDIB* picture);
  // The row's drag image: as wide as the row (see BrowserDragImageWidth), as tall as the row
  // and 2, the row painted at y 1 over a darkened item background; the press point in it.
  bool PaintDragImage(TVirtualNode* node, TDIB& image, TPoint& hotspot);
  // Files dropped on the browser at a screen point (the main window hands them on): the first
  // one offered as a move onto a folder row, or a file row in a folder, is copied into that
  // folder under a unique name; any other drop shows the file. False when nothing was done.
  bool DropFiles(const std::vector<std::string>& files, TPoint screen, int32_t effect);
  // Opens that were animated (the last step of a send, Enter, a Ctrl or middle click).
  int32_t AnimatedOpens = 0;
  // The window a sent file goes to, set by the main window; pluginWindow tells whether it is a
  // plugin's window, which is offered the file before the selected channel.
  std::function<TCustomWPForm*(bool& pluginWindow)> OnTargetForm;
  // Where a channel's rack button is (a control and a point in it at the button's left edge and
  // middle), set by the main window; null when the button is not in view.
  std::function<TControl*(TPublicChannel* channel, TPoint& at)> OnChannelButton;
  // Lights the rack button of a channel a file was sent to.
  std::function<void(TPublicChannel* channel)> OnFlashChannel;
  // The menu node's row picture flying to a point of a control (in its client coordinates),
  // rightwards (direction 1) or leftwards (-1), its leading edge landing on the point.
  void FlyNodeImage(TControl* target, TPoint at, int32_t direction);

  // ---- the "Current project" branch: the song in memory as rows (built only while open).
  // Its options (program-wide, not saved): patterns without content get rows; only patterns
  // with automation get rows, without their piano-roll rows.
  bool ShowEmptyPatterns = false;
  bool ShowAutomationOnly = false;
  // Rebuilds the branch now when it is open; a closed built branch drops its rows so that it
  // builds again when opened.
  void RefreshProjectBranch();
  // True when the branch's root is open (never while suspended, without a root, or with
  // checkVisible while the browser is hidden); a closed built branch drops its rows.
  bool ProjectBranchExpanded(bool checkVisible);
  // While on, refreshes and expansion queries answer nothing; switching it off refreshes.
  // Holds nest: the branch refreshes when the last one lets go.
  void SuspendProjectBranch(bool on);
  bool ProjectBranchSuspended() const { return fBranchSuspended > 0; }
  // One pattern's row rebuilt in place (or inserted in number order) while the branch is open.
  void RefreshPatternNode(int32_t pattern);
  void RefreshCurrentPatternNode();
  // The undo history's rows again while the branch is open.
  void RefreshHistoryNode();
  // Shows the browser and opens the branch's root (its rows closed first with collapse),
  // beginning a tree update that FocusProjectNode ends; false when the tree has no rows.
  bool OpenProjectBranch(bool collapse);
  // Ends OpenProjectBranch's update, focuses the node (none: nothing) and shows it.
  void FocusProjectNode(TVirtualNode* node, bool giveFocus = true);
  // Opens the branch at a category row (its Kind: -108 history, -107 patterns, -105 effects,
  // -104 generators, -103 remote control), or at the current pattern's row for -1 (only in an
  // open branch, leaving the keys where they are); true when the branch could be opened.
  bool ShowProjectCategory(int32_t code);
  // In an open branch whose plugin row of the holder (its first event ID) is expanded, the
  // parameter row of the event ID is focused and scrolled to; true when it was.
  bool SelectProjectParam(int32_t holderEventBase, int32_t eventID);
  // The pattern of a pattern row selected: its number, a value above every pattern number
  // when it is the current one already, 0 for the initial values.
  int32_t SelectNodePattern(TVirtualNode* node);
  TVirtualNode* PatternsNode() const { return fPatternsNode; }
  TVirtualNode* HistoryNode() const { return fHistoryNode; }
  // The branch's actions on a press and an open of its rows; true when the row was one.
  bool ProjectRowPress(TVirtualNode* node, TMouseButton button);
  bool OpenProjectRow(TVirtualNode* node);
  TMenuItem *PBShowEmptyMenu = nullptr, *PBAutomationOnlyMenu = nullptr, *PBResetHistoryMenu = nullptr,
            *PBViewEditorMenu = nullptr;
  // "Clear" on the recent files' root: empties the list.
  TMenuItem* HBClearMenu = nullptr;
  void HBClearMenuClick(TObject* sender);

  // ---- the ten panes: loaded from their state files when the browser is made, the ones not
  // frozen saved when it goes.
  std::array<TBrowserState, kBrowserPanes> Panes;
  int32_t CurrentPane = 0;
  // Told of the pane chosen (the main window keeps it for the next start).
  std::function<void(int32_t)> OnPaneChanged;
  // The view options and the tree state into the current pane.
  void CaptureState();
  // The current pane's options (the tree read again when they differ) and its tree state;
  // force: also when only opened folders are shown, by the pane or the browser.
  void ApplyPane(bool force);
  // Keeps the current pane's view and shows pane index (0..9).
  void SelectPane(int32_t index);
  // Captures the current pane and writes its state file.
  void SaveCurrentPane();
  // Writes the state file of every pane that is not frozen (the program's end does, while its
  // windows can still speak; the browser's own end does only when that did not run). The
  // files that could not be written: the old ones stay as they were.
  std::vector<std::string> SavePanes();
  // Back (-1) or forward (1) through the current pane's views; false when there is none.
  bool GoHistory(int32_t step);
  // A frozen pane goes back to its file; any other has every folder closed.
  void CollapseStructure();
  // Leaves a pane showing only opened folders: for the first other pane that shows them all,
  // or, with none, shows them all in this one.
  void LeaveOpenedOnlyPane();
  // Chooses the pane of panes 1 to 9 showing only opened folders whose view holds the plugin
  // database's folder (kBrowserPaneForDatabase) or the current project's branch, the one with
  // the fewest lines; nothing changes without one.
  void ShowBrowserPaneFor(int32_t target);
  // Freezes or thaws the current pane; a frozen pane's file is written at once.
  void SetPaneFrozen(bool frozen);
  std::string PaneCaption(int32_t index) const { return BrowserPaneCaption(Panes[size_t(index)], index); }
  // The browser follows the focused window: its "Auto" pane is current, its tree is built and
  // it shows.
  bool FollowsFocus();
  // The caption bar: "Browser -" and the current pane's button, which opens the pane menu;
  // the wheel over the bar steps through the panes.
  TNewCaption* NewCaption = nullptr;
  TQuickBtn* SBPresetBtn = nullptr;
  TQuickPopupMenu* SBPresetsMenu = nullptr;
  TMenuItem* SBFrozenMenu = nullptr;
  TMenuItem *SBRenameMenu = nullptr, *SBRenameMenu2 = nullptr;
  void UpdateCaption();
  // The name dialog for a pane's name, icon and colour, at a screen point (null: its default
  // place); true when the user accepted.
  bool EditPaneNameColor(int32_t index, const TPoint* at);
  void SBPresetBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // The buttons of the panes that have an icon, on a second row of the caption bar (null for
  // a pane that never had one; hidden when its icon went).
  std::array<TQuickBtn*, kBrowserPanes> PaneButtons{};
  void UpdatePaneButtons();
  void PaneButtonClick(TObject* sender);
  void PaneButtonMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void SBRenameMenuClick(TObject* sender);
  void NewCaptionMouseWheel(TObject* sender, TShiftState shift, int32_t delta, TPoint mousePos, bool& handled);
  void SBPresetBtnClick(TObject* sender);
  void NewCaptionResize(TObject* sender);
  void SBPresetsMenuPopup(TObject* sender);
  void SBSnap1MenuClick(TObject* sender);
  void SBFrozenMenuClick(TObject* sender);

  // ---- the options menu (the caption bar's menu button, command 90) and the bar's tools.
  TQuickPopupMenu* BrowserMenu = nullptr;
  TSysBtn* SBMenuBtn = nullptr;
  TQuickBtn *SBCollapseBtn = nullptr, *SBRereadBtn = nullptr, *SBFindBtn = nullptr;
  TMenuItem *SBSearchPrevMenu = nullptr, *SBSearchNextMenu = nullptr, *SBSizeMenu = nullptr,
            *SBOneOnlyMenu = nullptr, *SBOpenedOnlyMenu = nullptr, *SBFolderIconsMenu = nullptr,
            *SBThumbnailsMenu = nullptr, *SBShowExtMenu = nullptr, *SBShowAllFilesMenu = nullptr,
            *SBSortByGroupMenu = nullptr, *SBFrozenMenu2 = nullptr;
  // Set by the main window: the Settings dialog's folders page, its plugin list refresh, and
  // the "Show images" choice it keeps for the next start.
  std::function<void()> OnConfigureExtraFolders, OnRefreshPluginList;
  std::function<void(bool)> OnShowImagesChanged;
  void OpenBrowserMenu(TPoint screen);
  void SBMenuBtnClick(TObject* sender);
  void BrowserMenuPopup(TObject* sender);
  void SBSearchMenuClick(TObject* sender);
  void SBSearchAgainMenuClick(TObject* sender);
  void SBHistoryMenuClick(TObject* sender);
  void SBSendAdjacentMenuClick(TObject* sender);
  void SBSize1MenuClick(TObject* sender);
  void SBOneOnlyMenuClick(TObject* sender);
  void SBOpenedOnlyMenuClick(TObject* sender);
  void SBFolderIconsMenuClick(TObject* sender);
  void SBShowExtMenuClick(TObject* sender);
  void SBShowAllFilesMenuClick(TObject* sender);
  void SBSortByNameMenuClick(TObject* sender);
  void SBSortByGroupMenuClick(TObject* sender);
  void SBCollapseMenuClick(TObject* sender);
  void SBRereadMenuClick(TObject* sender);
  void SBAddDirsMenuClick(TObject* sender);
  void SBRescanPluginsFastMenu2Click(TObject* sender);
  void SBFindBtnClick(TObject* sender);
  void SBFindBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void SBFindBtnMouseWheel(TObject* sender, TShiftState shift, int32_t delta, TPoint mousePos, bool& handled);

 private:
  std::array<TMenuItem*, kBrowserPanes> fPaneItems{}, fMenuPaneItems{};
  std::array<TMenuItem*, 3> fSortItems{};
  void MakeCaptionBar();
  void MakeCaptionTools();
  void MakeBrowserMenu();
  // The left edge of the bar's right-hand tool buttons (the bar's width without them).
  int32_t CaptionToolsLeft() const;
  // The ten pane items, a separator, "&Rename / color..." and "&Frozen" under parent; their
  // checks before showing.
  void AddPaneItems(TMenuItem* parent, std::array<TMenuItem*, kBrowserPanes>& items, TMenuItem*& rename,
                    TMenuItem*& frozen);
  void ShowPaneChecks(const std::array<TMenuItem*, kBrowserPanes>& items, TMenuItem* rename, TMenuItem* frozen);
  // Pane switches, history steps and restored states change the tree without being recorded.
  int32_t fInternalChange = 0;
  std::array<std::string, kBrowserPanes> fPanePaths;
  // The hint bar's line of the roots' first reading.
  std::string fBuildMessage;
  void LoadPanes();
  bool fPanesSaved = false;
  void RecordHistory();
  void TreeExpanding(TObject* sender, TVirtualNode* node);
  void TreeExpandedChange(TObject* sender, TVirtualNode* node);
  void CollapseAll();
  std::unique_ptr<TBrowserTreeModel> fModel;
  // Re-reads the tree when files come or go in the patches folder.
  std::unique_ptr<TDirectoryWatch> fWatch;
  // The recent files' list file of the program folder the browser was made in.
  void StartFolderWatch();
  TBrowserMetrics fMetrics;
  // Pictures by file, with the display scale they were made for; a failed load is kept as null.
  std::map<std::string, std::unique_ptr<TDIB>> fPictures;
  // The rows' icon glyphs, at the size level's glyph size.
  std::unique_ptr<TQuickFont> fGlyphFont;
  TQuickFont& GlyphFont();
  float fPictureScale = 0;
  bool fDockedLeft = true;
  bool fCollapsed = false, fAutoHidden = false;
  bool fOpenedForDrag = false;
  int32_t fRestoreHeight = 0;
  // Where the pane button's left press was (the pane menu opens near it).
  TPoint fPresetPress{};
  void MakeWindowButtons();
  // A focus change asks for the preview unless a press that opens or offers a menu focuses.
  bool fPreviewWanted = false;
  int32_t fQuietFocus = 0;
  TPoint fPressPoint{};
  // A left press in the tree may become a drag until the button comes up.
  bool fDragArmed = false;
  void TreeMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void TreeMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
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
  void DrawRowPicture(TDIB& dib, TDIB& picture, int32_t x, int32_t y);
  // The row's name as painted: a file's without its extension, which is answered (true) when
  // the row shows it (dimmed at the right).
  bool SplitRowName(const TSBNodeInfo& info, std::string& name, std::string& extension) const;
  void TreeGetNodeWidth(TObject* sender, TVirtualNode* node, int32_t& width);
  void TreeHotChange(TObject* sender, TVirtualNode* before, TVirtualNode* node);
  void TreePaintBackground(TObject* sender, TCanvas* canvas, const TRect& rect, bool& handled);
  void TreeScroll(TObject* sender);
  void AppMessage(TMessage& m, bool& handled);
  // The row shown whole over the tree's edge while its name is cut (null: none).
  TGenericAnimForm* fOverflowHint = nullptr;
  void PaintRow(TObject* sender, TCanvas* canvas, TVirtualNode* node, const TRect& rect, bool& done);
  void Hint(const std::string& text);
  // The current project branch's rows and their builders.
  TVirtualNode *fPatternsNode = nullptr, *fHistoryNode = nullptr, *fEffectsNode = nullptr,
               *fGeneratorsNode = nullptr;
  int32_t fBranchSuspended = 0;
  int32_t fBranchUpdates = 0;
  void ForgetProjectBranch();
  void BuildProjectBranch();
  void AddHistoryNode();
  void FillHistoryNode();
  TVirtualNode* AddCategoryNode(int8_t kind, const char* name, const char* tip, uint16_t icon);
  void AddPatternsNode();
  void AddPatternNode(int32_t pattern, TVirtualNode* node);
  void AddPianoRollNodes(TVirtualNode* node, int32_t pattern);
  void AddEventNodes(TVirtualNode* node, const TRecChannel* container);
  void AddPluginsInUse();
  void AddPluginNode(TDSPPlugin* holder, bool effect);
  void AddParameterNodes(TVirtualNode* node);
  void AddRemoteControlNodes();
  void AddProjectDataNode();
  void InitProjectNode(TVirtualNode* node);
  void PBOptionMenuClick(TObject* sender);
  void PBResetHistoryMenuClick(TObject* sender);
  void PBViewEditorMenuClick(TObject* sender);
};

}  // namespace kw
