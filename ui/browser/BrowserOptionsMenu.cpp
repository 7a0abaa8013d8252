// The browser's options menu and the caption bar's tool buttons: search, history, sending, the
// view options, the structure, the panes and the folders the browser shows.
#include <algorithm>
#include <cmath>

#include "gui/base/BaseVectorForm.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Menus.h"
#include "ui/browser/SampleListForm.h"

namespace kw {

namespace {

// The keys are the tree's own (SBTreeKeyDown); the menu only names them.
TMenuItem* AddOption(TMenuItem* parent, const char* name, const char* caption, const char* keys, int32_t tag,
                     const TNotifyEvent& onClick) {
  // The row is created first and then given its tag and key text. The tag is the argument a shared
  // handler reads back, so several rows can use one handler and differ only in the number passed
  // here. Rows that need no argument pass 0.
  TMenuItem* item = AddQuickMenuItem(parent, -1, caption, onClick);
  item->SetName(name);
  item->Tag = tag;
  item->SecondaryText = keys;
  return item;
}

// Builds a caption button that sizes from the right edge of its parent. Width and events are left
// to the caller, and because of the right alignment the order of calls decides where each button
// stands.
TQuickBtn* MakeToolBtn(TComponent* owner, TWinControl* parent, const char* name, const char* glyph, const char* hint) {
  auto* b = new TQuickBtn(owner);
  b->SetName(name);
  // Auto-size is cleared while the other options are kept, since MakeCaptionTools gives the button
  // a fixed width afterwards.
  b->SetOptions((b->Options() & ~tbAutoSize) | tbTransparent);
  b->SetStyle(FS_SoberOutlineTransparent);
  b->SetAllCorners(BC_Rounded_Medium);
  b->SetHint(hint);
  b->SetCaption(glyph);
  // The caption is a character of this glyph font, so caption and font name must change together.
  b->QuickFont().SetName("P_QmGlyphs");
  b->SetStayDown(false);
  b->SetAlign(TAlign::alRight);
  b->SetAlignWithMargins(true);
  b->Margins().SetBounds(0, 1, -2, 1);
  b->SetParent(parent);
  return b;
}

// The index is the size level: MakeBrowserMenu reads one name for each level below kSBSizeLevels
// and hands that index on as the tag. A seventh level without a seventh name would read past the
// end.
constexpr const char* kSizeNames[] = {"Compact", "Small", "Medium", "Big", "Huge", "Massive"};
// The position here is the value stored in Options.SortMode, and kSortHints and fSortItems follow
// the same order. Reordering one means reordering all three, and adding a mode also means raising
// the loops that count to 3.
constexpr const char* kSortNames[] = {"Name", "Type", "Date"};
constexpr const char* kSortHints[] = {"|Sort by file name", "|Sort by file extension", "|Sort by file date (descending)"};

}  // namespace

// Builds the whole menu but sets no check marks: BrowserMenuPopup fills those in each time the
// menu opens. Rows whose state changes are therefore kept in members, while the others are only
// added.
void TSampleListForm::MakeBrowserMenu() {
  BrowserMenu = new TQuickPopupMenu(this);
  BrowserMenu->SetName("BrowserMenu");
  BrowserMenu->OnPopup = MakeNotify<&TSampleListForm::BrowserMenuPopup>(this);
  TMenuItem* items = BrowserMenu->Items();
  // The empty handler goes to headings, separators and the rows that merely carry a submenu.
  const TNotifyEvent none;
  // Three rows share this handler and their tags choose the search: 0 strict, 1 smart, 2 smart
  // within the selected folder.
  const TNotifyEvent search = MakeNotify<&TSampleListForm::SBSearchMenuClick>(this);
  AddOption(items, "Find1", "-Search", "", 0, none);
  AddOption(items, "SBSearchMenu", "&Find...", "Alt+F", 0, search)->Hint = "|Strict search";
  AddOption(items, "SBSmartSearchMenu", "&Smart find...", "Ctrl+F", 1, search)->Hint = "|More clever search";
  AddOption(items, "SBSmartSearchFolderMenu", "&Smart find in selected folder...", "Shift+F", 2, search);
  // The tag is the direction passed to Search, -1 back and 1 forward, the same values BrowserKey
  // passes for F2 and F3.
  SBSearchPrevMenu = AddOption(items, "SBSearchPrevMenu", "Find &previous", "F2", -1,
                               MakeNotify<&TSampleListForm::SBSearchAgainMenuClick>(this));
  SBSearchNextMenu = AddOption(items, "SBSearchNextMenu", "Find &next", "F3", 1,
                               MakeNotify<&TSampleListForm::SBSearchAgainMenuClick>(this));
  AddOption(items, "Browse1", "-Navigation history", "", 0, none);
  const TNotifyEvent history = MakeNotify<&TSampleListForm::SBHistoryMenuClick>(this);
  AddOption(items, "BackMenu", "Previous", "Backspace", -1, history);
  AddOption(items, "NextMenu", "Next", "Shift+Backspace", 1, history);
  AddOption(items, "Browse2", "-Actions", "", 0, none);
  // The tag reaches SendAdjacent as a signed step count, so -1 sends one file up and 1 sends one
  // file down.
  const TNotifyEvent send = MakeNotify<&TSampleListForm::SBSendAdjacentMenuClick>(this);
  AddOption(items, "SBSendPrevMenu", "Send previous to selected channel", "Shift+Up", -1, send);
  AddOption(items, "SBSendNextMenu", "Send next to selected channel", "Shift+Down", 1, send);
  AddOption(items, "N3", "-View", "", 0, none);
  SBSizeMenu = AddOption(items, "SBSizeMenu", "Size", "", 0, none);
  for (int32_t level = 0; level < kSBSizeLevels; ++level) {
    TMenuItem* item = AddOption(SBSizeMenu, "", kSizeNames[level], "", level,
                                MakeNotify<&TSampleListForm::SBSize1MenuClick>(this));
    item->SetRadioItem(true);
    // The sizes form radio group 1 and the sort modes group 2, so a choice in one set is kept
    // apart from the other.
    item->SetGroupIndex(1);
  }
  SBAutoHideMenu = AddOption(items, "SBAutoHideMenu", "Auto-hide", "", 0,
                             MakeNotify<&TSampleListForm::SBAutoHideMenuClick>(this));
  SBOneOnlyMenu = AddOption(items, "SBOneOnlyMenu", "Show only one folder content", "", 0,
                            MakeNotify<&TSampleListForm::SBOneOnlyMenuClick>(this));
  SBOpenedOnlyMenu = AddOption(items, "SBOpenedOnlyMenu", "Show only opened folders", "", 0,
                               MakeNotify<&TSampleListForm::SBOpenedOnlyMenuClick>(this));
  SBFolderIconsMenu = AddOption(items, "SBFolderIconsMenu", "Show folder icons", "", 0,
                                MakeNotify<&TSampleListForm::SBFolderIconsMenuClick>(this));
  // Shares its handler with the folder icons row; tag 1 is what makes the handler switch images
  // instead.
  SBThumbnailsMenu = AddOption(items, "SBThumbnailsMenu", "Show images", "", 1,
                               MakeNotify<&TSampleListForm::SBFolderIconsMenuClick>(this));
  SBShowExtMenu = AddOption(items, "SBShowExtMenu", "Show file extensions", "Ctrl+E", 0,
                            MakeNotify<&TSampleListForm::SBShowExtMenuClick>(this));
  SBShowAllFilesMenu = AddOption(items, "SBShowAllFilesMenu", "Show unknown file types", "Ctrl+U", 0,
                                 MakeNotify<&TSampleListForm::SBShowAllFilesMenuClick>(this));
  TMenuItem* sortBy = AddOption(items, "SBSortByMenu", "Sort by", "", 0, none);
  for (int32_t mode = 0; mode < 3; ++mode) {
    TMenuItem* item = AddOption(sortBy, "", kSortNames[mode], "", mode,
                                MakeNotify<&TSampleListForm::SBSortByNameMenuClick>(this));
    item->Hint = kSortHints[mode];
    item->SetRadioItem(true);
    item->SetGroupIndex(2);
    fSortItems[size_t(mode)] = item;
  }
  AddOption(sortBy, "", "-", "", 0, none);
  // Grouping is a separate switch that combines with whichever sort mode is chosen, so it stays
  // out of the radio group.
  SBSortByGroupMenu = AddOption(sortBy, "SBSortByGroupMenu", "Group", "", 0,
                                MakeNotify<&TSampleListForm::SBSortByGroupMenuClick>(this));
  AddOption(items, "N6", "-Structure", "", 0, none);
  AddOption(items, "SBCollapseMenu", "Collapse structure", "Ctrl+Up", 0,
            MakeNotify<&TSampleListForm::SBCollapseMenuClick>(this));
  AddOption(items, "SBRereadMenu", "Reread structure", "Ctrl+R", 0, MakeNotify<&TSampleListForm::SBRereadMenuClick>(this));
  TMenuItem* snapshots = AddOption(items, "SBPresetsMenu2", "Current snapshot", "", 0, none);
  // The same three members go to ShowPaneChecks when the menu opens, which brings the snapshot
  // rows up to date.
  AddPaneItems(snapshots, fMenuPaneItems, SBRenameMenu2, SBFrozenMenu2);
  AddOption(items, "Content1", "-Content", "", 0, none);
  AddOption(items, "SBAddDirsMenu", "Configure extra folders", "", 0, MakeNotify<&TSampleListForm::SBAddDirsMenuClick>(this));
  AddOption(items, "SBRescanPluginsFastMenu2", "Refresh plugin list", "", 0,
            MakeNotify<&TSampleListForm::SBRescanPluginsFastMenu2Click>(this));
}

// Needs NewCaption to exist already, as it is both the parent of the buttons and the source of the
// height used for centring.
void TSampleListForm::MakeCaptionTools() {
  const float s = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
  // The side of the square buttons, rounded to the nearest pixel: 21 at scale 1, and 31.5 becomes
  // 32 at scale 1.5.
  const int32_t size = int32_t(std::lround(21 * s));
  SBMenuBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alNone, "SBMenuBtn", "|Browser options", "\xEF\x95\x9B",
                                TSysCommand::scNone, kCaptionBtnBlue, true);
  // Centred vertically, but never above the caption's top: a caption 25 high with a 21 button
  // gives 2, while one 17 high would give -2 and is held to 0.
  SBMenuBtn->SetBounds(int32_t(2 * s), std::max(0, (NewCaption->Height() - size) / 2), size, size);
  SBMenuBtn->OnClick = MakeNotify<&TSampleListForm::SBMenuBtnClick>(this);
  // The caption's text follows the menu button.
  NewCaption->SetTextLeft(SBMenuBtn->Left() + size + int32_t(3 * s));
  // Right-aligned controls line up from the right edge in creation order.
  MakeWindowButtons();
  // Created after the window buttons, so the tools stand to their left: find first, then reread,
  // then collapse furthest left.
  SBFindBtn = MakeToolBtn(this, NewCaption, "SBFindBtn", "\xEF\x81\xBF", "|^^Ctrl+F^Smart find / smart find in selected folder");
  SBRereadBtn = MakeToolBtn(this, NewCaption, "SBRereadBtn", "\xEF\x81\x87", "|^^Ctrl+R^Reread structure");
  SBCollapseBtn = MakeToolBtn(this, NewCaption, "SBCollapseBtn", "\xEF\x81\x86",
                              "|^^Ctrl+Up^Collapse structure / revert to frozen state");
  for (TQuickBtn* b : {SBFindBtn, SBRereadBtn, SBCollapseBtn}) b->SetWidth(size);
  SBFindBtn->OnClick = MakeNotify<&TSampleListForm::SBFindBtnClick>(this);
  SBFindBtn->OnMouseDown = MakeEvent<&TSampleListForm::SBFindBtnMouseDown>(this);
  SBFindBtn->OnMouseWheel = MakeEvent<&TSampleListForm::SBFindBtnMouseWheel>(this);
  // The menu's own handlers serve here too, which works because they ignore the sender. A handler
  // that reads a menu item's Tag could not be shared with a button this way.
  SBRereadBtn->OnClick = MakeNotify<&TSampleListForm::SBRereadMenuClick>(this);
  SBCollapseBtn->OnClick = MakeNotify<&TSampleListForm::SBCollapseMenuClick>(this);
}

// Finds the leftmost edge of the visible right-hand buttons. With buttons at 279, 258 and 237 in a
// caption 300 wide it returns 237; with none visible it returns the full width, 300. The menu
// button is left out because it stands at the other end.
int32_t TSampleListForm::CaptionToolsLeft() const {
  int32_t left = NewCaption->Width();
  // The casts give the braced list a single element type, which the loop needs. Buttons that are
  // null or hidden are skipped.
  for (TQuickBtn* b : {static_cast<TQuickBtn*>(CloseBtn), static_cast<TQuickBtn*>(CaptionizeBtn), SBFindBtn,
                       SBRereadBtn, SBCollapseBtn})
    if (b && b->Visible()) left = std::min(left, b->Left());
  return left;
}

void TSampleListForm::OpenBrowserMenu(TPoint screen) { BrowserMenu->Popup(screen.X, screen.Y); }

void TSampleListForm::SBMenuBtnClick(TObject*) {
  // The point is the button's lower left corner, so the menu opens beneath it.
  OpenBrowserMenu(SBMenuBtn->ClientToScreen({0, SBMenuBtn->Height()}));
}

// Reads the state afresh at each opening, because options also change through keys such as Ctrl+E.
// The click handlers can thus change an option without touching its check mark.
void TSampleListForm::BrowserMenuPopup(TObject*) {
  const TBrowserOptions& o = fModel->Options;
  SBSearchPrevMenu->SetEnabled(!SearchText.empty());
  SBSearchNextMenu->SetEnabled(!SearchText.empty());
  // Rows were added in level order, so the row index can be compared directly with the level.
  for (int32_t i = 0; i < SBSizeMenu->Count(); ++i) SBSizeMenu->Items(i)->SetChecked(i == fMetrics.Level);
  SBAutoHideMenu->SetChecked(AutoHideOn);
  SBOneOnlyMenu->SetChecked(o.OneFolder);
  SBOpenedOnlyMenu->SetChecked(o.OpenedOnly != 0);
  // The "Auto" pane does not offer this choice, though the check mark still shows the stored
  // option.
  SBOpenedOnlyMenu->SetEnabled(CurrentPane != kBrowserAutoPane);
  SBFolderIconsMenu->SetChecked(o.FolderIcons);
  SBThumbnailsMenu->SetChecked(o.ShowImages);
  SBShowExtMenu->SetChecked(o.ShowExtensions);
  SBShowAllFilesMenu->SetChecked(o.ShowUnknownTypes);
  for (int32_t mode = 0; mode < 3; ++mode) fSortItems[size_t(mode)]->SetChecked(mode == o.SortMode);
  SBSortByGroupMenu->SetChecked(o.GroupSort);
  ShowPaneChecks(fMenuPaneItems, SBRenameMenu2, SBFrozenMenu2);
}

void TSampleListForm::SBSearchMenuClick(TObject* sender) {
  // The sender is cast without a check, so this handler may be attached to menu items only; the
  // same holds for the other handlers here that read a Tag.
  switch (static_cast<TMenuItem*>(sender)->Tag) {
    case 0: StartSearch(nullptr, nullptr, false); break;
    case 1: StartSearch(nullptr, nullptr, true); break;
    default: SearchInSelectedFolder(); break;
  }
}

void TSampleListForm::SBSearchAgainMenuClick(TObject* sender) { Search(int32_t(static_cast<TMenuItem*>(sender)->Tag)); }

void TSampleListForm::SBHistoryMenuClick(TObject* sender) { GoHistory(int32_t(static_cast<TMenuItem*>(sender)->Tag)); }

void TSampleListForm::SBSendAdjacentMenuClick(TObject* sender) {
  SendAdjacent(int32_t(static_cast<TMenuItem*>(sender)->Tag));
}

void TSampleListForm::SBSize1MenuClick(TObject* sender) { SetItemSize(int32_t(static_cast<TMenuItem*>(sender)->Tag)); }

// Only the option flips: this handler neither rereads nor repaints, so the rows on show stay as
// they are.
void TSampleListForm::SBOneOnlyMenuClick(TObject*) { fModel->Options.OneFolder = !fModel->Options.OneFolder; }

// The two directions differ: switching on removes rows from the present tree, while switching off
// has to build them again.
void TSampleListForm::SBOpenedOnlyMenuClick(TObject*) {
  TBrowserOptions& o = fModel->Options;
  if (o.OpenedOnly) {
    // Every folder comes back.
    o.OpenedOnly = 0;
    // The closed folders were deleted from the tree, not hidden, so only a new reading can restore
    // them.
    Reread();
    return;
  }
  o.OpenedOnly = 1;
  // The closed top-level rows go, but for the focused one.
  TVirtualNode* focused = SBTree->FocusedNode();
  while (focused && focused->Parent && focused->Parent != SBTree->RootNode()) focused = focused->Parent;
  // The rows are collected first, because deleting them inside the loop would change the very list
  // being walked.
  std::vector<TVirtualNode*> gone;
  // The focused row was traced up to its top-level ancestor, so a closed folder holding the focus
  // survives. With A open, B closed and C closed but focused, only B goes. With no focus, every
  // closed top-level row goes.
  for (auto& child : SBTree->RootNode()->Children)
    if (!child->Expanded && child.get() != focused) gone.push_back(child.get());
  SBTree->BeginUpdate();
  for (TVirtualNode* node : gone) SBTree->DeleteNode(node);
  SBTree->EndUpdate();
  // Comes after the deletions, so the view recorded is the reduced one.
  RecordHistory();
}

void TSampleListForm::SBFolderIconsMenuClick(TObject* sender) {
  TBrowserOptions& o = fModel->Options;
  if (static_cast<TMenuItem*>(sender)->Tag == 1) {
    o.ShowImages = !o.ShowImages;
    // The option is flipped before the callback, which receives the new value, and the reread
    // follows it.
    if (OnShowImagesChanged) OnShowImagesChanged(o.ShowImages);
  } else {
    o.FolderIcons = !o.FolderIcons;
  }
  Reread();
}

// BrowserKey calls this with a null sender for Ctrl+E, so the sender must stay unused;
// SBShowAllFilesMenuClick is called the same way for Ctrl+U.
void TSampleListForm::SBShowExtMenuClick(TObject*) {
  fModel->Options.ShowExtensions = !fModel->Options.ShowExtensions;
  // A repaint is enough here, without rereading the folders.
  SBTree->Invalidate();
}

void TSampleListForm::SBShowAllFilesMenuClick(TObject*) {
  fModel->Options.ShowUnknownTypes = !fModel->Options.ShowUnknownTypes;
  // Unlike the extensions switch, this one affects which files are listed, so the structure is
  // read again.
  Reread();
}

void TSampleListForm::SBSortByNameMenuClick(TObject* sender) {
  // The tag is 0, 1 or 2 from the loop in MakeBrowserMenu, so it fits the byte. Choosing the
  // current mode again still rereads.
  fModel->Options.SortMode = uint8_t(static_cast<TMenuItem*>(sender)->Tag);
  Reread();
}

void TSampleListForm::SBSortByGroupMenuClick(TObject*) {
  fModel->Options.GroupSort = !fModel->Options.GroupSort;
  Reread();
}

void TSampleListForm::SBCollapseMenuClick(TObject*) { CollapseStructure(); }

void TSampleListForm::SBRereadMenuClick(TObject*) { Reread(); }

void TSampleListForm::SBAddDirsMenuClick(TObject*) {
  if (OnConfigureExtraFolders) OnConfigureExtraFolders();
}

void TSampleListForm::SBRescanPluginsFastMenu2Click(TObject*) {
  if (OnRefreshPluginList) OnRefreshPluginList();
}

void TSampleListForm::SBFindBtnClick(TObject*) { StartSearch(nullptr, nullptr, true); }

void TSampleListForm::SBFindBtnMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  // Only the right button acts here; the plain smart search belongs to SBFindBtnClick.
  if (button == TMouseButton::mbRight) SearchInSelectedFolder();
}

void TSampleListForm::SBFindBtnMouseWheel(TObject*, TShiftState, int32_t delta, TPoint, bool& handled) {
  // Up repeats the search backward, down forward.
  Search(delta > 0 ? -1 : 1);
  // Marks the wheel turn as used. A delta of 120 has searched backward like F2, and -120 forward
  // like F3.
  handled = true;
}

}  // namespace kw
