// The hooks the browser answers: the model's and the plugin host's recent files, the stop keys
// of a long file search, and the coalesced re-read of the tree.
#include "core/GUIUpdate.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/MainBrowser.h"
#include "ui/main/WindowHooks.h"

namespace kw {

void TWindowHooks::AddRecentFile(const std::string& fileName) { BrowserAddRecentFile(fileName); }

void TWindowHooks::FileWritten(const std::string& fileName) { BrowserRefreshFolderOf(fileName); }

bool TWindowHooks::LocateCancelRequested() { return BrowserStopKeyHeld(); }

bool TWindowHooks::BrowserFollowsFocus() { return BrowserFollowingFocus(); }

// Any number of requests before the main window's next pass make one re-read.
void TPluginWindowHooks::RefreshBrowser() { RequestGUIUpdate(TRefresh::Browser); }

void TPluginWindowHooks::AddRecentFile(const std::string& fileName) { BrowserAddRecentFile(fileName); }

void TPluginWindowHooks::BrowseToFile(const std::string& fileName) {
  LocateInBrowser(fileName);
}

bool TPluginWindowHooks::PluginDatabaseTargets(const std::string& root, std::vector<std::string>& targets,
                                               int32_t& subcategories) {
  return BrowserPluginDatabaseTargets(root, targets, subcategories);
}

void TPluginWindowHooks::RevealPluginDatabase(int32_t flags) { RevealPluginDatabaseInBrowser(flags); }

}  // namespace kw
