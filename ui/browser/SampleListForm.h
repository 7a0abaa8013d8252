// The browser window: the tree of the patches folder, extra folders, projects, backups, the
// current project and the recent files, with its scroller. It lives in a dock site of the main
// window; the scroller stands on the side away from the work area.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/WPControl.h"
#include "ui/browser/BrowserTree.h"

namespace kw {

class TQuickTree;
class TQuickScroller;
class TCanvas;

class TSampleListForm : public TWPControl {
 public:
  explicit TSampleListForm(TComponent* owner);
  ~TSampleListForm() override;

  TQuickTree* SBTree = nullptr;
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

 private:
  std::unique_ptr<TBrowserTreeModel> fModel;
  bool fDockedLeft = true;
  void TreeMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void PaintRow(TObject* sender, TCanvas* canvas, TVirtualNode* node, const TRect& rect, bool& done);
  void Hint(const std::string& text);
};

}  // namespace kw
