#include "online/OnlineServices.h"

#include "core/DebugLog.h"

namespace kw {

void FetchMissingContent(const std::vector<std::string>& names) {
  AddDebugLogLine("Content download not available: " + std::to_string(names.size()) + " item(s) not fetched");
}

void OpenNewReleasesPage() { AddDebugLogLine("New releases page requested"); }

bool FetchContent(const std::string& name) {
  AddDebugLogLine("Content page not available: " + (name.empty() ? std::string("content library") : name));
  return false;
}

}  // namespace kw
