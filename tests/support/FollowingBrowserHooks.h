// Stand-ins for the browser as a window's activation sees it: one that follows the focused
// window (or not) and records what it was asked to show.
#pragma once

#include <string>
#include <vector>

#include "ui/main/PluginWindowHooks.h"
#include "ui/main/WindowHooks.h"

namespace kw::test {

struct TBrowseRecorder : TPluginWindowHooks {
  void BrowseToFile(const std::string& file) override { Browsed.push_back(file); }
  std::vector<std::string> Browsed;
};

struct TFollowingBrowser : TWindowHooks {
  bool BrowserFollowsFocus() override { return Follows; }
  bool Follows = true;
};

}  // namespace kw::test
