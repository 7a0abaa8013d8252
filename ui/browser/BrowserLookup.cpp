// The browser's look-ups for the other windows: a path shown and focused, and a file located
// with its folder added to the extra folders when no browser folder holds it.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "core/AllTools.h"
#include "engine/PluginDatabase.h"
#include "gui/base/QuickScroller.h"
#include "ui/browser/BrowserFolders.h"
#include "ui/browser/SampleListForm.h"

namespace kw {

bool TSampleListForm::SelectPath(const std::string& path, TVirtualNode* start, bool instant) {
  if (OnEnsureShown && !Showing()) OnEnsureShown();
  if (!TreeBuilt) Reread();
  if (SBTree->RootNode()->Children.empty()) return false;
  if (instant) SBScroller->SetSmoothingTime(0);
  std::string wanted = path;
  while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
  TVirtualNode* nearest = nullptr;
  TVirtualNode* exact = fModel->FindNode(wanted, start, true, &nearest);
  if (!exact && fModel->Options.OpenedOnly) {
    // The path may lie under a top-level folder this pane leaves out.
    LeaveOpenedOnlyPane();
    nearest = nullptr;
    exact = fModel->FindNode(wanted, nullptr, true, &nearest);
  }
  if (nearest) {
    // A focused file is previewed, as a click would.
    SBTree->SetFocusedNode(nearest);
    MakeRowVisible(nearest);
  }
  if (SBTree->CanFocus()) SBTree->SetFocus();
  if (instant) SBScroller->SetSmoothingTime(kSBSmoothingMs);
  return exact != nullptr;
}

bool TSampleListForm::LocateFile(const std::string& fileName) {
  if (fileName.empty()) return false;
  namespace fs = std::filesystem;
  const std::string ext = UpperCaseAscii(fs::path(fileName).extension().string());
  std::error_code ec;
  const bool folder = fs::is_directory(fileName, ec);
  // A file of a type the browser does not name is shown with the unknown types.
  if (!folder && !ext.empty() && !IsBrowserFileExt(ext)) fModel->Options.ShowUnknownTypes = true;
  Reread();
  if (SelectPath(fileName, nullptr, true)) return true;
  std::string add;
  if (folder) add = fileName;
  else if (fs::is_regular_file(fileName, ec)) add = fs::path(fileName).parent_path().string();
  else return false;
  if (!AddSearchPathRow(add)) return false;
  ExtraFolders = ExtraFoldersOf(ReadSearchPathRows());
  Reread();
  return SelectPath(fileName, nullptr, false);
}

void TSampleListForm::RevealPluginDatabase(int32_t flags) {
  const std::string folder = PluginDatabaseFolder() + ((flags & 4) ? "Installed/" : "");
  ShowBrowserPaneFor(kBrowserPaneForDatabase);
  if (OnEnsureShown && !Showing()) OnEnsureShown();
  if (!TreeBuilt) Reread();
  // Opening the effects would close the generators again in one-folder mode.
  const bool oneFolder = fModel->Options.OneFolder;
  fModel->Options.OneFolder = false;
  auto open = [&](const std::string& path) {
    if (!fModel->FindNode(path, nullptr, true) && fModel->Options.OpenedOnly) {
      LeaveOpenedOnlyPane();
      fModel->FindNode(path, nullptr, true);
    }
  };
  for (const auto& [flag, branch] : {std::pair{2, "Effects"}, std::pair{1, "Generators"}}) {
    if (!(flags & flag)) continue;
    open(folder + branch);
    if (flags & 8) open(folder + branch + "/New");
  }
  fModel->Options.OneFolder = oneFolder;
  SelectPath(folder, nullptr, true);
}

bool TSampleListForm::PluginDatabaseTargets(const std::string& root, std::vector<std::string>& targets,
                                            int32_t& subcategories) {
  targets.clear();
  subcategories = 0;
  if (OnEnsureShown && !Showing()) OnEnsureShown();
  if (!TreeBuilt) Reread();
  auto find = [&] {
    TVirtualNode* node = fModel->FindNode(root, nullptr, true);
    if (!node && fModel->Options.OpenedOnly) {
      LeaveOpenedOnlyPane();
      node = fModel->FindNode(root, nullptr, true);
    }
    return node;
  };
  TVirtualNode* node = find();
  if (!node) {
    // The folder may have been made since the tree was read.
    Reread();
    node = find();
  }
  if (!node) return false;
  const TVirtualNode* focused = SBTree->FocusedNode();
  auto isFolder = [&](const TVirtualNode* n) {
    const TSBNodeInfo* info = SBNodeInfo(SBTree, const_cast<TVirtualNode*>(n));
    return info && IsSBFolderKind(info->Kind);
  };
  // Only the rows that show count: the walk enters opened folders only, in tree order.
  std::function<void(TVirtualNode*)> walk = [&](TVirtualNode* parent) {
    for (const auto& owned : parent->Children) {
      TVirtualNode* child = owned.get();
      if (!isFolder(child)) continue;
      const bool leaf =
          std::none_of(child->Children.begin(), child->Children.end(), [&](const auto& c) { return isFolder(c.get()); });
      if (leaf) {
        ++subcategories;
        if (child->Expanded || child == focused) targets.push_back(SBNodeInfo(SBTree, child)->Path);
      }
      if (child->Expanded) walk(child);
    }
  };
  walk(node);
  return true;
}

}  // namespace kw
