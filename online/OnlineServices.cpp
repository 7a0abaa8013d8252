/*
 * Turns requests for content, release pages, help topics and link files into addresses or paths
 * and hands them to ShellOpen. The configured addresses live behind AddressLock and are copied out
 * by Address, so no lock is held while a page opens. The source of the focused plugin's name is a
 * separate atomic function pointer. A request that lacks its address, page or link ends with
 * false, in some cases with a line in the debug log.
 */
#include "online/OnlineServices.h"

#include <atomic>
#include <fstream>
#include <mutex>

#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/DesktopEntry.h"
#include "core/FileSearch.h"
#include "core/HostGlobals.h"
#include "core/ShellTools.h"
#include "core/WebText.h"
#include "online/NewsReader.h"

namespace kw {

namespace {

std::mutex AddressLock;
std::string ContentAddress;
std::string NewReleasesAddress;
std::atomic<TFocusedPluginName> FocusedPluginName{nullptr};

// Takes a reference so that the global string is first read here, under the lock; a by-value
// parameter would be copied before the lock is taken.
std::string Address(const std::string& which) {
  std::lock_guard<std::mutex> lock(AddressLock);
  return which;
}

}  // namespace

void SetContentAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(AddressLock);
  ContentAddress = address;
}

void SetNewReleasesAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(AddressLock);
  NewReleasesAddress = address;
}

TDownloaderInterface& Downloader() {
  static TDownloaderInterface downloader;
  return downloader;
}

void FetchMissingContent(const std::vector<std::string>& names) {
  if (names.empty() || Downloader().DownloadList(names)) return;
  AddDebugLogLine("Content download not available: " + std::to_string(names.size()) + " item(s) not fetched");
}

std::string PercentEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127. A blank (0x20) gives "%20"
  // and the UTF-8 bytes C3 A9 give "%C3%A9".
  for (unsigned char c : text) {
    if (c == '.' || c == '/' || c == '\\' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      out += static_cast<char>(c);
    else out += {'%', kHex[c >> 4], kHex[c & 15]};
  }
  return out;
}

std::string NewReleasesQuery(const std::string& version) {
  const std::string base = Address(NewReleasesAddress);
  if (base.empty()) return {};
  // No user name and no product code are sent: the program has neither to give.
  return base + "?username=&productcodes=&productversions=" + PercentEncode(version);
}

bool OpenNewReleasesPage() {
  const std::string query = NewReleasesQuery(KW_VERSION_TEXT);
  // The address goes to the log without its query.
  AddDebugLogLine("New releases page requested" + std::string(query.empty() ? ": no address" : ""));
  return !query.empty() && ShellOpen(query);
}

void SetFocusedPluginNameSource(TFocusedPluginName source) { FocusedPluginName = source; }

bool FetchContent(const std::string& name) {
  const std::string base = Address(ContentAddress);
  if (base.empty()) {
    AddDebugLogLine("Content page not available");
    return false;
  }
  // The given name comes first, then the focused plugin's, and with neither the library page
  // opens. The pointer is loaded once, so a change by another thread cannot come between the test
  // and the call.
  std::string plugin = name;
  if (plugin.empty())
    if (const TFocusedPluginName source = FocusedPluginName.load()) plugin = source();
  return ShellOpen(plugin.empty() ? base + "/redirect/contentlib" : base + "/content/by/" + URLEncode(plugin));
}

bool ShowHelpTopic(const std::string& topic, int) {
  // Any ".." in the topic is refused, even inside a file name, so a topic cannot climb out of the
  // documents folder.
  if (ProgramFolders.Help.empty() || topic.empty() || topic.find("..") != std::string::npos) return false;
  const std::string page = ProgramFolders.Help + "web/documents/" + topic;
  return FileExistsQuiet(page) && ShellOpen(page);
}

std::string ReadInternetLinkAddress(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  // A link file is a few lines; a long one is not read past a bound.
  std::string text(64 * 1024, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer puts the stream in a failed state, but gcount still tells how
  // much arrived; the resize drops the unused zeros.
  text.resize(static_cast<size_t>(in.gcount()));
  return IniTextValue(text, "InternetShortcut", "URL");
}

bool OpenInternetLink(const std::string& file) {
  const std::string address = ReadInternetLinkAddress(file);
  // The check comes before ShellOpen because the file's text decides what would be opened.
  if (!IsOpenableWebAddress(address)) {
    AddDebugLogLine("Internet link not opened (not a web address): " + file);
    return false;
  }
  return ShellOpen(address);
}

}  // namespace kw
