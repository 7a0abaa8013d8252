// The browser's panes: the view options and opened folders of each, switching between them,
// their history of views, frozen panes and one folder open at a time.
#include <algorithm>

#include "core/AllTools.h"
#include "engine/PluginDatabase.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickTree.h"
#include "ui/browser/SampleListForm.h"

namespace kw {

namespace {
// The virtual path the "Current project" row gets (kind, number, name).
constexpr const char* kProjectRootPath = "/-101/0/Current project";
}  // namespace

// Reading and writing use separate paths: each pane loads from BrowserStateSource, while
// fPanePaths keeps where SavePanes and SaveCurrentPane write it.
void TSampleListForm::LoadPanes() {
  for (int32_t i = 0; i < kBrowserPanes; ++i) {
    fPanePaths[size_t(i)] = BrowserStatePath(i);
    Panes[size_t(i)].LoadFromFile(BrowserStateSource(i));
  }
}

// Returns the paths that could not be written, so an empty list means success. Only the current
// pane needs capturing here, since SelectPane captures a pane before leaving it. Frozen panes are
// skipped and keep their last saved view.
std::vector<std::string> TSampleListForm::SavePanes() {
  fPanesSaved = true;
  // A browser whose tree was never built has nothing new to keep.
  if (TreeBuilt) CaptureState();
  std::vector<std::string> failed;
  for (int32_t i = 0; i < kBrowserPanes; ++i)
    if (!Panes[size_t(i)].Frozen && !Panes[size_t(i)].SaveToFile(fPanePaths[size_t(i)]))
      failed.push_back(fPanePaths[size_t(i)]);
  return failed;
}

// Copies the live options and tree view into the current pane, the reverse of ApplyPane. It must
// run before CurrentPane changes, or one pane's view lands in another.
void TSampleListForm::CaptureState() {
  TBrowserState& pane = Panes[size_t(CurrentPane)];
  const TBrowserOptions& o = fModel->Options;
  pane.SortBy = o.SortMode;
  pane.ShowExtensions = o.ShowExtensions;
  pane.ShowUnknown = o.ShowUnknownTypes;
  pane.OneFolder = o.OneFolder;
  pane.OpenedOnly = o.OpenedOnly;
  pane.Size = uint8_t(fMetrics.Level);
  pane.FolderIcons = o.FolderIcons;
  pane.GroupSort = o.GroupSort;
  if (TreeBuilt) pane.Current() = GetTreeState();
}

// Puts the current pane's options and view into the live tree. fInternalChange stays raised
// throughout, so the rows opened and closed here add nothing to the pane's history.
void TSampleListForm::ApplyPane(bool force) {
  TBrowserState& pane = Panes[size_t(CurrentPane)];
  TBrowserOptions& o = fModel->Options;
  ++fInternalChange;
  // OneFolder is left out of the comparison below because it only steers later openings in
  // TreeExpanding and needs no re-read.
  o.OneFolder = pane.OneFolder;
  const bool differs = o.SortMode != pane.SortBy || o.ShowExtensions != pane.ShowExtensions ||
                       o.ShowUnknownTypes != pane.ShowUnknown || fMetrics.Level != pane.Size ||
                       o.FolderIcons != pane.FolderIcons || o.GroupSort != pane.GroupSort;
  if (differs || (force && (o.OpenedOnly || pane.OpenedOnly))) {
    o.SortMode = pane.SortBy;
    o.ShowExtensions = pane.ShowExtensions;
    o.ShowUnknownTypes = pane.ShowUnknown;
    o.FolderIcons = pane.FolderIcons;
    o.GroupSort = pane.GroupSort;
    // The whole tree comes back before the pane's own closed rows go again.
    o.OpenedOnly = 0;
    // SetItemSize may re-read the tree by itself; comparing RereadCount avoids doing that work a
    // second time.
    const int32_t before = RereadCount;
    SetItemSize(pane.Size);
    if (TreeBuilt && RereadCount == before) Reread();
    o.OpenedOnly = pane.OpenedOnly;
  }
  if (!TreeBuilt) {
    // The first building takes the pane's own choice of rows too.
    o.OpenedOnly = pane.OpenedOnly;
    fModel->BuildRoots(PatchesFolder, ExtraFolders, ProjectsFolder, BackupFolder, DatabaseFolder);
    fBuildMessage = fModel->LastMessage();
    TreeBuilt = true;
  }
  // The pane's view is put in place at once.
  SBScroller->SetSmoothingTime(0);
  const TBrowserTreeState state = pane.Current();
  SetTreeState(state);
  SBScroller->SetSmoothingTime(kSBSmoothingMs);
  UpdateCaption();
  --fInternalChange;
}

// The order matters: capture the old pane, switch, then apply the new one. An index out of range
// is ignored.
void TSampleListForm::SelectPane(int32_t index) {
  if (index < 0 || index >= kBrowserPanes) return;
  CaptureState();
  CurrentPane = index;
  ApplyPane(true);
  Hint("");
  if (OnPaneChanged) OnPaneChanged(index);
}

// Writes the pane even when it is frozen, which SetPaneFrozen relies on.
void TSampleListForm::SaveCurrentPane() {
  CaptureState();
  const std::string& path = fPanePaths[size_t(CurrentPane)];
  if (!Panes[size_t(CurrentPane)].SaveToFile(path)) ReportUnsavedBrowserFiles({path});
}

bool TSampleListForm::GoHistory(int32_t step) {
  const TBrowserTreeState* entry = Panes[size_t(CurrentPane)].GoHistory(step);
  if (!entry) return false;
  // The entry is copied so that restoring the tree does not depend on the history's own storage.
  const TBrowserTreeState state = *entry;
  // The view glides from where it was to the restored place, as after a re-read.
  const double before = HoldViewForRebuild();
  ++fInternalChange;
  SetTreeState(state);
  --fInternalChange;
  GlideBackFrom(before);
  return true;
}

// A frozen pane goes back to its stored view; any other closes all its rows and scrolls to the
// top.
void TSampleListForm::CollapseStructure() {
  TBrowserState& pane = Panes[size_t(CurrentPane)];
  if (pane.Frozen) {
    pane.LoadFromFile(BrowserStateSource(CurrentPane));
    ApplyPane(true);
    return;
  }
  ++fInternalChange;
  SBTree->BeginUpdate();
  CollapseAll();
  SBTree->EndUpdate();
  FocusQuietly(nullptr);
  SBTree->SetOffsetY(0);
  --fInternalChange;
  // This comes after EndUpdate and the decrement because RecordHistory ignores calls made during
  // either, so the whole collapse makes one history step.
  RecordHistory();
}

void TSampleListForm::SetPaneFrozen(bool frozen) {
  TBrowserState& pane = Panes[size_t(CurrentPane)];
  pane.Frozen = frozen;
  // Freezing saves at once, since SavePanes will pass this pane over from now on.
  if (frozen) SaveCurrentPane();
  UpdatePaneButtons();
}

// Moves to the first other pane that shows all folders. If there is none, the filter is switched
// off in the live options and the tree is read again.
void TSampleListForm::LeaveOpenedOnlyPane() {
  if (!fModel->Options.OpenedOnly) return;
  for (int32_t i = 0; i < kBrowserPanes; ++i)
    if (i != CurrentPane && !Panes[size_t(i)].OpenedOnly) {
      SelectPane(i);
      return;
    }
  fModel->Options.OpenedOnly = 0;
  Reread();
}

// Finds an opened-only pane whose current view already holds the wanted row and switches to it;
// without a match the pane stays. The capture comes first so that the current pane is judged by
// its present view.
void TSampleListForm::ShowBrowserPaneFor(int32_t target) {
  CaptureState();
  std::string path = target == kBrowserPaneForDatabase ? PluginDatabaseFolder() : std::string(kProjectRootPath);
  if (path.back() == '/') path.pop_back();
  path = UpperCaseAscii(path);
  int32_t best = -1;
  size_t fewest = 0;
  for (int32_t i = 0; i < kBrowserAutoPane; ++i) {
    const TBrowserState& pane = Panes[size_t(i)];
    if (!pane.OpenedOnly || !pane.HasCurrent()) continue;
    const TBrowserTreeState& lines = *pane.History[size_t(pane.HistoryPos)];
    const bool holds = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      const std::string upper = UpperCaseAscii(line);
      // A view line may carry a leading star before the path, so both forms count, compared
      // without regard to ASCII case.
      return upper == path || upper == "*" + path;
    });
    // The pane with the fewest lines wins: with 12 lines in pane 0 and 5 in pane 1, pane 1 is
    // taken. On a tie the lower index stays.
    if (holds && (best < 0 || lines.size() < fewest)) {
      best = i;
      fewest = lines.size();
    }
  }
  if (best >= 0 && best != CurrentPane) SelectPane(best);
}

bool TSampleListForm::FollowsFocus() { return CurrentPane == kBrowserAutoPane && TreeBuilt && Showing(); }

void TSampleListForm::RecordHistory() {
  if (fInternalChange > 0 || !TreeBuilt || (SBTree->TreeStates() & tsUpdating)) return;
  Panes[size_t(CurrentPane)].PushHistory(GetTreeState());
}

void TSampleListForm::TreeExpanding(TObject*, TVirtualNode* node) {
  TSBNodeInfo* info = fModel->Info(node);
  if (!fModel->Options.OneFolder || !info || !IsSBFolderKind(info->Kind) || !node->Parent) return;
  // One folder at a time: its open siblings close, the row keeping its place on screen.
  const int32_t before = SBTree->GetDisplayRect(node, false).Top;
  ++fInternalChange;
  SBTree->BeginUpdate();
  for (auto& sibling : node->Parent->Children)
    if (sibling.get() != node && sibling->Expanded) SBTree->SetExpanded(sibling.get(), false);
  SBTree->EndUpdate();
  const int32_t after = SBTree->GetDisplayRect(node, false).Top;
  // If closing siblings above moves the row from 200 to 120, the offset grows by 80 and brings it
  // back to 200.
  if (after != before) SBTree->SetOffsetY(SBTree->OffsetY() + before - after);
  --fInternalChange;
}

void TSampleListForm::TreeExpandedChange(TObject*, TVirtualNode*) { RecordHistory(); }

}  // namespace kw
