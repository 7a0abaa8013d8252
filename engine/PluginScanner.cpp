#include "engine/PluginScanner.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/DebugLog.h"
#include "core/QmLibrary.h"
#include "engine/DSPPlugin.h"
#include "engine/NativePlugin.h"
#include "platform/Process.h"
#include "platform/XdgFolders.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

// Plugin folders are walked this deep and no further, so a folder loop or a huge tree ends.
constexpr int kMaxDepth = 6;
constexpr int kMaxWalkEntries = 100000;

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
  for (; !ec && it != end && ++entries < kMaxWalkEntries; it.increment(ec)) {
    if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
    if (LowerAscii(it->path().filename().string()) != wanted) continue;
    if (!it->is_regular_file(ec)) continue;
    const std::string inside = InsideRoot(it->path().string(), folder);
    if (!inside.empty()) return inside;
  }
  return std::string();
}

// A probe's answer is the plugin's word: bounded in size, lines and entries, numbers checked.
constexpr size_t kMaxAnswerBytes = 256 * 1024;
constexpr size_t kMaxAnswerLine = 1024;
constexpr size_t kMaxProbeEntries = 4096;

bool ParseNumber(const std::string& text, int32_t& value) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (!end || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ParseProbeAnswer(const std::string& answer, const std::string& file, std::vector<TPluginScanResult>& entries) {
  std::vector<TPluginScanResult> found;
  bool ended = false;
  size_t pos = 0;
  while (pos < answer.size() && !ended) {
    size_t eol = answer.find('\n', pos);
    if (eol == std::string::npos) return false;  // cut short
    const std::string line = answer.substr(pos, eol - pos);
    pos = eol + 1;
    if (line.size() > kMaxAnswerLine) return false;
    if (line == "end") {
      ended = true;
      break;
    }
    if (line == "entry") {
      if (found.size() >= kMaxProbeEntries) return false;
      TPluginScanResult e;
      e.Kind = pidVSTEffect;
      e.Files[2] = file;  // what loads here is an x86-64 module
      e.Is64Bit = true;
      e.Scanned = true;
      found.push_back(e);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || found.empty()) return false;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    TPluginScanResult& e = found.back();
    int32_t n = 0;
    if (key == "name") e.Name = value;
    else if (key == "vendor") e.Vendor = value;
    else if (key == "category") e.Category = value;
    else if (key == "inputs" && ParseNumber(value, n)) e.NumInputs = n & 0xFF;
    else if (key == "outputs" && ParseNumber(value, n)) e.NumOutputs = n & 0xFF;
    else if (key == "id" && ParseNumber(value, n)) e.Magic = n;
    else if (key == "synth" && ParseNumber(value, n)) e.Kind = n ? pidVSTGenerator : pidVSTEffect;
    else return false;
  }
  if (!ended) return false;
  entries.insert(entries.end(), found.begin(), found.end());
  return true;
}

}  // namespace

std::string ScannerProgram() { return ProgramRoot() + "System/Tools/PluginScanner/PluginScanner"; }

bool ProbeVSTFile(const std::string& file, std::vector<TPluginScanResult>& entries, int timeoutMs) {
  std::string answer;
  const int status = RunProcessOutput({ScannerProgram(), "-probe", file}, kMaxAnswerBytes, timeoutMs, answer);
  if (status != 0 || !ParseProbeAnswer(answer, file, entries)) {
    AddDebugLogLine("Plugin scan: no entry for " + file + (status != 0 ? " (the probe failed)" : " (no whole answer)"));
    return false;
  }
  return true;
}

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
