#include "engine/PluginScanner.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/QmLibrary.h"
#include "engine/NativePlugin.h"
#include "platform/XdgFolders.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

// Plugin folders are walked this deep and no further, so a folder loop or a huge tree ends.
constexpr int kMaxDepth = 6;
constexpr int kMaxEntries = 100000;

void AddFolder(std::vector<std::string>& folders, std::string folder) {
  if (folder.empty() || folder[0] != '/') return;
  IncludeBackslash(folder);
  for (const std::string& f : folders)
    if (f == folder) return;
  folders.push_back(folder);
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The first file named wanted (case-blind) under folder, canonical and inside it.
std::string FindBelow(const std::string& folder, const std::string& wanted) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
  int entries = 0;
  for (; !ec && it != end && ++entries < kMaxEntries; it.increment(ec)) {
    if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
    if (LowerAscii(it->path().filename().string()) != wanted) continue;
    if (!it->is_regular_file(ec)) continue;
    const std::string inside = InsideRoot(it->path().string(), folder);
    if (!inside.empty()) return inside;
  }
  return std::string();
}

}  // namespace

std::vector<std::string> VSTPluginFolders() {
  std::vector<std::string> folders;
  if (const char* env = std::getenv("VST_PATH")) {
    std::string list = env;
    for (size_t start = 0; start <= list.size();) {
      size_t colon = list.find(':', start);
      if (colon == std::string::npos) colon = list.size();
      AddFolder(folders, list.substr(start, colon - start));
      start = colon + 1;
    }
  }
  const std::string home = HomeFolder();
  if (!home.empty() && home[0] == '/') {
    std::string h = home;
    IncludeBackslash(h);
    AddFolder(folders, h + ".vst");
    AddFolder(folders, h + ".lxvst");
  }
  for (const char* f : {"/usr/local/lib/vst", "/usr/lib/vst", "/usr/local/lib/lxvst", "/usr/lib/lxvst"}) AddFolder(folders, f);
  AddFolder(folders, ProgramRoot() + "Plugins/VST");
  for (const std::string& f : SearchPathSetting()) AddFolder(folders, f);
  return folders;
}

std::string LocatePluginFile(const std::string& name, int32_t kind) {
  const std::string title = PluginFileTitle(name);
  if (!IsSinglePathComponent(title)) return std::string();
  if (kind == -1) {
    const std::string lower = LowerAscii(name);
    // VST 3 plugins are not hosted here, so no folder holds one.
    if (lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".vst3") == 0) return std::string();
    kind = 0;
  }
  switch (kind) {
    case 0: case 4: {
      const std::string wanted = LowerAscii(title + ".so");
      for (const std::string& folder : VSTPluginFolders()) {
        std::string found = FindBelow(folder, wanted);
        if (!found.empty()) return found;
      }
      return std::string();
    }
    case 2: case 3: return ResolvePluginFile(name, kind);
    default: return std::string();
  }
}

}  // namespace kw
