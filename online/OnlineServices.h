// Online services the rest of the program calls: the content download front end and the
// maker's web pages. Without the download manager (a proprietary library not present here)
// a fetch does nothing, as the program does when that library is missing.
#pragma once

#include <string>
#include <vector>

namespace kw {

// Asks the content download front end to find and download the named items.
void FetchMissingContent(const std::vector<std::string>& names);
// Opens the maker's page of new releases in the web browser.
void OpenNewReleasesPage();
// The maker's online content page of a plugin name (the content library's page without
// one). The maker's content pages have no address here, so nothing opens: false.
bool FetchContent(const std::string& name);

}  // namespace kw
