// Online services the rest of the program calls: the content download front end, the maker's
// web pages (content, new releases) and the help topics. The addresses are settings, empty by
// default: without one, nothing opens. Without the download manager (a proprietary library
// this program does not have) its calls do nothing, as the program does when it is missing.
#pragma once

#include <string>
#include <vector>

namespace kw {

// The web addresses the services open (no trailing "/"); empty: that page is not available.
void SetContentAddress(const std::string& address);
void SetNewReleasesAddress(const std::string& address);

// Asks the content download front end to find and download the named items. The download
// manager is never present here, so nothing is fetched.
void FetchMissingContent(const std::vector<std::string>& names);
// The new-releases address with the query of the program's version (no user name is sent);
// empty without an address.
std::string NewReleasesQuery(const std::string& version);
// Opens the new-releases page in the web browser; false without an address.
bool OpenNewReleasesPage();
// The maker's online content page of a plugin name (the plugin of the plugin window in front
// when empty, else the content library's page); false without a content address.
bool FetchContent(const std::string& name);
// The name of the plugin whose window the user works in; set by the plugin windows' owner.
using TFocusedPluginName = std::string (*)();
void SetFocusedPluginNameSource(TFocusedPluginName source);
// Opens a page of the documents in the program's help folder in the browser; both flag
// values open the same page. False when the page is missing.
bool ShowHelpTopic(const std::string& topic, int flags);
// The address an internet link file holds: the value "URL" of its section "InternetShortcut"
// (names in any case, blanks around them trimmed); empty when the file or the value is missing.
std::string ReadInternetLinkAddress(const std::string& file);
// Opens that address in the web browser, only when it is an absolute http or https address
// (a link file naming a local file or another scheme opens nothing). False when nothing opened.
bool OpenInternetLink(const std::string& file);
// Query-value encoding: ".", "/", "\", digits and letters stay, every other byte (a blank
// too) becomes "%" and two upper-case hexadecimal digits.
std::string PercentEncode(const std::string& text);

// The binding of the download manager: it is never found here (no location is configured),
// so it loads nothing and each call answers false.
class TDownloaderInterface {
 public:
  bool LoadDll() { return false; }
  bool Connect() { return LoadDll(); }
  // The manager's selection window (empty name list); false: the manager is not present.
  bool ShowSelectionWindow(bool, bool, bool) { return Connect(); }
  // Hands the manager names to download; false: nothing was handed on.
  bool DownloadList(const std::vector<std::string>&) { return Connect(); }
};
TDownloaderInterface& Downloader();

}  // namespace kw
