/*
 * Finds plugin files in the configured folders, turns them into scan results, stores those as the
 * preset database, and resolves a stored plugin reference to a file. StartScan leads to RunScan,
 * which reads the earlier database entries, looks through native and VST folders, merges results
 * that describe the same plugin and stores them. Running is the stop signal: the scan loops test
 * it, and StopScanThread waits for the thread to notice. The folder lists are rebuilt under
 * FoldersLock, and a scan walks copies of them. Locating a VST plugin tries the folders first and
 * then the ID files in PluginIDsFolder.
 */
#include "engine/PluginScanner.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/FileSearch.h"
#include "core/QmLibrary.h"
#include "engine/DSPPlugin.h"
#include "engine/EngineServices.h"
#include "engine/NativePlugin.h"
#include "engine/PluginDatabase.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/WinClock.h"
#include "platform/XdgFolders.h"

namespace kw {

namespace fs = std::filesystem;

// Made by InitPluginScanner and owned here until FreePluginScanner deletes it; null before and
// after, which callers must allow for.
TPluginScanner* PluginScanner = nullptr;
// Change it through SetExtraVSTFolder: a plain assignment leaves the scanner's gathered folder
// list as it was.
std::string ExtraVSTFolder;

namespace {

// Plugin folders are walked this deep and no further, so a folder loop or a huge tree ends.
constexpr int kScanMaxDepth = 6;
// Counts directory entries, files and folders alike, over one whole walk. Both tree walks pass it
// by reference, so all levels of the recursion draw on the same amount.
constexpr int kScanMaxWalkEntries = 100000;
// The search-path setting is read again after this many milliseconds at the earliest.
constexpr uint32_t kSearchPathReloadMs = 30000;

// Shared by all scanners in the process. The flag tells "never read" apart from a read at tick 0.
bool gSearchPathsRead = false;
uint32_t gSearchPathsReadAt = 0;
std::vector<std::string> gSearchPathFolders;

bool IsZeroClassID(const uint8_t (&id)[16]) {
  static const uint8_t kNone[16] = {};
  return std::memcmp(id, kNone, 16) == 0;
}

// The error_code form makes an unreadable or vanished path count as absent instead of throwing.
bool ScanFolderExists(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && fs::is_directory(folder, ec);
}

bool ScanFileExists(const std::string& file) {
  std::error_code ec;
  return !file.empty() && fs::is_regular_file(file, ec);
}

// What this process can load: an x86-64 shared object. A reference's 64-bit flag is kept but
// not required, since nothing else loads here.
bool LoadablePluginFile(const std::string& file) { return ScanFileExists(file) && IsLoadableModule(file); }

std::string ScanFolderWithSlash(std::string folder) {
  IncludeBackslash(folder);
  return folder;
}

// The file's title, or the file itself when that is empty.
std::string ScanTitle(std::string file) {
  while (!file.empty() && (file.back() == '/' || file.back() == '\\')) file.pop_back();
  const std::string title = PluginFileTitle(file);
  return title.empty() ? file : title;
}

const char* ShortKindName(int32_t kind) {
  switch (kind) {
    case 0: return "VST";
    case 1: return "DX";
    case 2: case 3: return "Kw";
    case 4: return "VSTi";
    case 5: return "DXi";
    case 7: case 8: return "VST3";
    default: return "";
  }
}

// The entries of a sorted folder listing: subfolders and files, hidden ones included.
std::vector<fs::directory_entry> SortedScanEntries(const std::string& folder) {
  // A directory iterator gives entries in no fixed order; sorting by name keeps the scan order,
  // and which of two equal matches is found first, the same from run to run. An error ends the
  // listing with what was read so far, so an absent folder gives an empty list.
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec))
    out.push_back(*it);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return out;
}

// The plugin files of a folder tree with the extension (upper-case), announced folder by folder.
// Only files that lie inside the root once canonical are taken.
void CollectPluginFiles(const std::string& root, const std::string& folder, const std::string& ext, int depth,
                        int& budget, std::vector<std::string>& files,
                        const std::function<void(const std::string&)>& announce) {
  announce(folder);
  // Subfolders wait until the folder's own files are taken, so a folder's files come before those
  // below it.
  std::vector<std::string> subfolders;
  for (const fs::directory_entry& e : SortedScanEntries(folder)) {
    // Running out ends the walk without an error; what was collected before stays in files.
    if (--budget <= 0) return;
    std::error_code ec;
    const std::string name = e.path().filename().string();
    if (e.is_directory(ec)) {
      if (name != "." && name != "..") subfolders.push_back(folder + name + "/");
    } else if (e.is_regular_file(ec) && UpperCaseAscii(fs::path(name).extension().string()) == ext) {
      // A link that leads out of the root comes back empty and is left out. What is kept is the
      // canonical path, which lets ScanVST recognise one file reached through two folders.
      const std::string inside = InsideRoot(folder + name, root);
      if (!inside.empty()) files.push_back(inside);
    }
  }
  // The root is depth 0, so a limit of 6 covers seven levels.
  if (depth >= kScanMaxDepth) return;
  for (const std::string& sub : subfolders) CollectPluginFiles(root, sub, ext, depth + 1, budget, files, announce);
}

// The first file named wanted (case-blind) below folder whose module loads here: the folder
// itself first, then each subfolder in name order. Canonical and inside the folder.
std::string FindPluginBelow(const std::string& root, const std::string& folder, const std::string& wanted, int depth,
                            int& budget) {
  std::vector<std::string> subfolders;
  const std::vector<fs::directory_entry> entries = SortedScanEntries(folder);
  for (const fs::directory_entry& e : entries) {
    if (--budget <= 0) return std::string();
    std::error_code ec;
    const std::string name = e.path().filename().string();
    if (e.is_directory(ec)) {
      subfolders.push_back(folder + name + "/");
    } else if (LowerCaseAscii(name) == wanted && e.is_regular_file(ec)) {
      // A match that does not load is passed over and the search goes on, so a library of the same
      // name for another processor does not hide a usable one further down.
      const std::string inside = InsideRoot(folder + name, root);
      if (!inside.empty() && LoadablePluginFile(inside)) return inside;
    }
  }
  if (depth >= kScanMaxDepth) return std::string();
  for (const std::string& sub : subfolders) {
    std::string found = FindPluginBelow(root, sub, wanted, depth + 1, budget);
    if (!found.empty()) return found;
  }
  return std::string();
}

// The folder a configured plugin folder list holds that contains path (canonical); empty when none.
bool InsideScanFolders(const std::string& path, const std::vector<TScanFolder>& folders) {
  // InsideRoot answers with an empty string for a path outside the root, so one non-empty answer
  // is enough.
  for (const TScanFolder& f : folders)
    if (!InsideRoot(path, f.Path).empty()) return true;
  return false;
}

// A probe's answer is the plugin's word: bounded in size, lines and entries, numbers checked.
constexpr size_t kMaxProbeAnswerBytes = 256 * 1024;
constexpr size_t kMaxProbeAnswerLine = 1024;
constexpr size_t kMaxProbeEntries = 4096;

// Leaves value untouched unless the text is read to its end as an int32. Twelve characters cannot
// overflow a 64-bit long, so the range test catches the rest: "2147483648" converts but is refused
// there, and "12x" fails because conversion stops before the end.
bool ParseProbeNumber(const std::string& text, int32_t& value) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (!end || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// The lines "entry", "name=Gain", "inputs=2" and "end" give one result named Gain with two inputs.
// Results gather in a local list and reach entries only after "end", so a refused answer adds
// nothing.
bool ParseProbeAnswer(const std::string& answer, const std::string& file, std::vector<TPluginScanResult>& entries) {
  std::vector<TPluginScanResult> found;
  bool ended = false;
  size_t pos = 0;
  while (pos < answer.size() && !ended) {
    size_t eol = answer.find('\n', pos);
    if (eol == std::string::npos) return false;  // cut short
    const std::string line = answer.substr(pos, eol - pos);
    pos = eol + 1;
    if (line.size() > kMaxProbeAnswerLine) return false;
    if (line == "end") {
      ended = true;
      break;
    }
    if (line == "entry") {
      if (found.size() >= kMaxProbeEntries) return false;
      TPluginScanResult e;
      InitResult(e, file, true, pidVSTEffect);  // what loads here is an x86-64 module
      e.Scanned = true;
      found.push_back(e);
      continue;
    }
    const size_t eq = line.find('=');
    // A key before the first "entry" has no result to go into, so the whole answer is refused, as
    // it is for an unknown key or a bad number below.
    if (eq == std::string::npos || found.empty()) return false;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    TPluginScanResult& e = found.back();
    int32_t n = 0;
    if (key == "name") e.Name = value;
    else if (key == "vendor") e.Vendor = value;
    else if (key == "category") e.Category = value;
    else if (key == "inputs" && ParseProbeNumber(value, n)) e.NumInputs = n & 0xFF;
    else if (key == "outputs" && ParseProbeNumber(value, n)) e.NumOutputs = n & 0xFF;
    else if (key == "id" && ParseProbeNumber(value, n)) e.Magic = n;
    else if (key == "synth" && ParseProbeNumber(value, n)) e.Kind = n ? pidVSTGenerator : pidVSTEffect;
    else return false;
  }
  if (!ended) return false;
  entries.insert(entries.end(), found.begin(), found.end());
  return true;
}

// The folder the settings register for VST plugins (the system registry's role), when it exists.
std::string VSTRegistryFolder() {
  // A registry that cannot be opened or read counts as no registered folder, so gathering goes on
  // with the other sources.
  try {
    TRegistry registry(TRegRoot::LocalMachine);
    if (registry.OpenKeyReadOnly("Software\\VST")) {
      const std::string folder = registry.ReadString("VSTPluginsPath");
      if (!folder.empty() && folder[0] == '/' && ScanFolderExists(folder)) return ScanFolderWithSlash(folder);
    }
  } catch (...) {
  }
  return std::string();
}

std::string ClassIDHexByte(unsigned v) {
  char b[3];
  std::snprintf(b, sizeof b, "%02x", v & 0xFF);
  return b;
}

}  // namespace

// ---- Entries -------------------------------------------------------------------------------

int32_t ResultFileSlot(int32_t kind, bool is64) {
  // Slot 0 is native, 1 and 2 are VST 2 in 32 and 64 bits, 3 and 4 are VST 3 likewise. For any
  // other kind -1 tells the callers that there is no place for a file.
  if (IsNativePluginKind(kind)) return 0;
  if (IsVST2PluginKind(kind)) return is64 ? 2 : 1;
  if (IsVST3PluginKind(kind)) return is64 ? 4 : 3;
  return -1;
}

// Resets every field first, so nothing of a reused result survives. The file goes into the slot
// that kind and is64 select, so both must be right at this point.
void InitResult(TPluginScanResult& result, const std::string& file, bool is64, int32_t kind) {
  result = TPluginScanResult();
  result.Name = PluginFileTitle(file);
  result.Kind = kind;
  result.NumInputs = result.NumOutputs = 255;
  result.Is64Bit = is64;
  SetResultFile(result, file, kind, false, is64);
}

// With onlyIfEmpty a file already in the slot stays. A kind without a slot is ignored.
void SetResultFile(TPluginScanResult& result, const std::string& file, int32_t kind, bool onlyIfEmpty, bool is64) {
  const int32_t slot = ResultFileSlot(kind, is64);
  if (slot < 0 || (onlyIfEmpty && !result.Files[slot].empty())) return;
  result.Files[slot] = file;
}

std::string GetResultFile(const TPluginScanResult& result, int32_t kind, bool is64) {
  const int32_t slot = ResultFileSlot(kind, is64);
  return slot < 0 ? std::string() : result.Files[slot];
}

// Compares in steps: the whole path, the bare title, then the title with a 64-bit ending on one
// side. "GAIN" and "GAIN_X64" match in the last step, while "GAIN" and "GAIN2" stop at the test
// for "64". The titles are upper-case by then, so the endings need only one spelling.
bool SameFileBesides64(const TPluginScanResult& x, const TPluginScanResult& y) {
  const std::string fx = GetResultFile(x, x.Kind, x.Is64Bit), fy = GetResultFile(y, y.Kind, y.Is64Bit);
  if (UpperCaseAscii(fx) == UpperCaseAscii(fy)) return true;
  const std::string tx = UpperCaseAscii(PluginFileTitle(fx)), ty = UpperCaseAscii(PluginFileTitle(fy));
  if (tx == ty) return true;
  if (tx.find("64") == std::string::npos && ty.find("64") == std::string::npos) return false;
  static const char* const kEndings[] = {"64",     " 64",    "_64",  "X64",   " X64", "_X64",  "(64)",
                                         " (64)",  "(X64)",  " (X64)", "[64]", " [64]", "[X64]", " [X64]"};
  for (const char* ending : kEndings)
    if (tx == ty + ending || ty == tx + ending) return true;
  return false;
}

// Builds 32 hex digits: six fixed ones, eight of the ID, and two for each of nine lower-cased name
// bytes, padded with 00. ID 1 with the name "Gain" gives {56535400-0000-0167-6169-6e0000000000}.
// MergeResults compares this with a VST 3 class ID and FindByPluginID names files by it, so a
// change here affects both matches.
void VST2ClassID(const std::string& name, int32_t id, uint8_t (&classID)[16]) {
  char idText[9];
  std::snprintf(idText, sizeof idText, "%08x", static_cast<uint32_t>(id));
  std::string hex = std::string("565354") + idText;
  const std::string lower = LowerCaseAscii(name);
  for (size_t i = 0; i < 9; ++i) hex += i < lower.size() ? ClassIDHexByte(static_cast<unsigned char>(lower[i])) : "00";
  const std::string braced = "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                             hex.substr(16, 4) + "-" + hex.substr(20, 12) + "}";
  if (!ParseClassID(braced, classID)) std::memset(classID, 0, 16);
}

// ---- References -------------------------------------------------------------------------------

namespace {

std::string TrimRefBlanks(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

}  // namespace

// Splits "Gain.so|class=0|magic=1234" into the file "Gain.so" and the ID 1234. Items without "="
// and unknown keys, class among them, are skipped. The outputs are cleared first, so a plain file
// name gives ID 0, and of a repeated key the last one counts.
void ParsePluginRef(const std::string& ref, std::string& file, int32_t& id, uint8_t (&classID)[16]) {
  id = 0;
  std::memset(classID, 0, 16);
  const size_t bar = ref.find('|');
  file = ref.substr(0, bar);
  if (bar == std::string::npos) return;
  for (size_t pos = bar + 1; pos <= ref.size();) {
    size_t end = ref.find('|', pos);
    if (end == std::string::npos) end = ref.size();
    const std::string item = TrimRefBlanks(ref.substr(pos, end - pos));
    pos = end + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = LowerCaseAscii(TrimRefBlanks(item.substr(0, eq))), value = TrimRefBlanks(item.substr(eq + 1));
    if (key == "guid") {
      if (!ParseClassID(value, classID)) std::memset(classID, 0, 16);
    } else if (key == "vstid" || key == "magic") {
      // What BuildPluginRef writes ("magic") reads back as the ID.
      int32_t n = 0;
      id = ParseProbeNumber(value, n) ? n : 0;
    }
  }
}

// Kind -1 returns the bare path. Otherwise an ID is written only when it is set and only for its
// own format, in a form ParsePluginRef reads back.
std::string BuildPluginRef(const std::string& path, const TPluginLocation& location) {
  if (location.Kind == -1) return path;
  std::string ref = path + "|class=" + std::to_string(location.Kind);
  if (IsVST2PluginKind(location.Kind) && location.ID != 0) ref += "|magic=" + std::to_string(location.ID);
  if (IsVST3PluginKind(location.Kind) && !IsZeroClassID(location.ClassID)) ref += "|guid=" + ClassIDText(location.ClassID);
  return ref;
}

std::string PluginRefFile(const std::string& ref) { return ref.substr(0, ref.find('|')); }

// ---- The scanner -----------------------------------------------------------------------------

TPluginScanner::TPluginScanner() {
  SetBaseFolder(std::string());
  RebuildFolders(-1);
}

TPluginScanner::~TPluginScanner() {
  // Destroying goes up before the join: the thread looks at it after its scan and then skips the
  // finish callbacks. The join comes last, so no member is destroyed while the thread still uses
  // it.
  Destroying = true;
  Running = false;  // the loops stop at the next file
  StopScanThread();
}

// Waits until the thread ends, which can take as long as the file in hand. It must not run on the
// scan thread, since a thread cannot join itself; that includes the finish callbacks of a threaded
// scan.
void TPluginScanner::StopScanThread() {
  if (ScanThread.joinable()) ScanThread.join();
}

void TPluginScanner::SetBaseFolder(const std::string& folder) {
  // The lock has to be recursive, because the rebuild calls below take it again.
  std::lock_guard<std::recursive_mutex> folders(FoldersLock);
  BaseFolder = folder.empty() ? std::string() : ScanFolderWithSlash(folder);
  if (ScanFolderExists(BaseFolder)) {
    const TDatabaseFolders f = DatabaseFolders(BaseFolder);
    InstalledFolder = f.Installed;
    DefaultFolder = f.Default;
    DefaultInstalledFolder = f.DefaultInstalled;
    PluginIDsFolder = f.PluginIDs;
  }
  // The base folder feeds both lists: the native plugins lie under it, and its Plugins/VST folder
  // is one of the VST places. Both are therefore rebuilt after BaseFolder is set.
  RebuildFolders(2);
  GatherVSTFolders();
}

// -1 rebuilds all three lists, any other kind only the list of its format.
void TPluginScanner::RebuildFolders(int32_t kind) {
  std::lock_guard<std::recursive_mutex> folders(FoldersLock);
  const bool all = kind == -1;
  if (all || IsVST2PluginKind(kind)) {
    VSTFolders.clear();
    GatherVSTFolders();
  }
  if (all || IsNativePluginKind(kind)) {
    NativeFolders.clear();
    GatherNativeFolders();
  }
  if (all || IsVST3PluginKind(kind)) {
    VST3Folders.clear();
    GatherVST3Folders();
  }
}

void TPluginScanner::AddFolder(int32_t kind, const std::string& folder, bool fromSearchPaths) {
  std::lock_guard<std::recursive_mutex> folders(FoldersLock);
  std::vector<TScanFolder>* list = IsVST2PluginKind(kind)     ? &VSTFolders
                                   : IsNativePluginKind(kind) ? &NativeFolders
                                   : IsVST3PluginKind(kind)   ? &VST3Folders
                                                            : nullptr;
  // Relative folders would name different places from run to run.
  if (!list || folder.empty() || folder[0] != '/') return;
  std::error_code ec;
  // Canonical places are compared, so a folder and a link to it count as one. The first to arrive
  // keeps its position and flags. When the place cannot be worked out, the folder is added without
  // this test.
  const fs::path place = fs::weakly_canonical(folder, ec);
  for (const TScanFolder& f : *list) {
    std::error_code ec2;
    if (!ec && fs::weakly_canonical(f.Path, ec2) == place && !ec2) return;
  }
  // The low four bits carry the plugin kind, which the scan loops read back with & 0x0F; the other
  // flags are added above them.
  list->push_back({ScanFolderWithSlash(folder), (kind & 0x0F) + kScanFolderScan + (fromSearchPaths ? kScanFolderSearchPath : 0)});
}

void TPluginScanner::GatherVSTFolders() {
  std::lock_guard<std::recursive_mutex> folders(FoldersLock);
  // The order of these steps is the search order: LocateVSTFile takes the first folder that holds
  // the plugin, and RegisteredVSTPluginFolder answers with the front entry. Moving a source
  // changes which of two equal plugins is found.
  VSTFolders.clear();
  if (ScanFolderExists(ExtraVSTFolder)) AddFolder(0, ExtraVSTFolder, false);
  const std::string registered = VSTRegistryFolder();
  if (!registered.empty()) AddFolder(0, registered, false);
  if (const char* env = std::getenv("VST_PATH")) {
    const std::string list = env;
    // Splits at colons: "/a:/b" gives "/a" and "/b". Empty items fall out because they name no
    // folder.
    for (size_t start = 0; start <= list.size();) {
      size_t colon = list.find(':', start);
      if (colon == std::string::npos) colon = list.size();
      const std::string f = list.substr(start, colon - start);
      if (ScanFolderExists(f)) AddFolder(0, f, false);
      start = colon + 1;
    }
  }
  const std::string home = HomeFolder();
  std::vector<std::string> standard;
  if (!home.empty() && home[0] == '/') {
    standard.push_back(ScanFolderWithSlash(home) + ".vst");
    standard.push_back(ScanFolderWithSlash(home) + ".lxvst");
  }
  for (const char* f : {"/usr/local/lib/vst", "/usr/lib/vst", "/usr/local/lib/lxvst", "/usr/lib/lxvst"})
    standard.push_back(f);
  for (const std::string& f : standard)
    if (ScanFolderExists(f)) AddFolder(0, f, false);
  if (ScanFolderExists(BaseFolder)) AddFolder(0, BaseFolder + "Plugins/VST/", false);
  // The search-path folders read last stay in the list until the next reload.
  for (const std::string& f : gSearchPathFolders) AddFolder(0, f, true);
}

// VST 3 plugins are not hosted here (their files are only a preset format): no VST 3 folder.
void TPluginScanner::GatherVST3Folders() {
  std::lock_guard<std::recursive_mutex> folders(FoldersLock);
  VST3Folders.clear();
}

// Copied under the lock so that a scan can walk the list while another thread rebuilds it. list
// must be one of this scanner's own folder lists, since those are what the lock covers.
std::vector<TScanFolder> TPluginScanner::FolderCopy(const std::vector<TScanFolder>& list) {
  std::lock_guard<std::recursive_mutex> folders(FoldersLock);
  return list;
}

void TPluginScanner::GatherNativeFolders() {
  std::lock_guard<std::recursive_mutex> folders(FoldersLock);
  // Without a base folder the list stays as it is; RebuildFolders has already emptied it.
  if (!ScanFolderExists(BaseFolder)) return;
  NativeFolders.clear();
  AddFolder(pidNativeEffect, BaseFolder + "Plugins/Tarlo/Effects/", false);
  AddFolder(pidNativeGenerator, BaseFolder + "Plugins/Tarlo/Generators/", false);
}

void TPluginScanner::ReloadExtraSearchPaths() {
  const uint32_t now = GetTickCount();
  // Unsigned subtraction stays right when the tick counter wraps: read at 0xFFFFFF00 and now 0x100
  // gives 512 ms. A changed setting can take 30 seconds to be noticed.
  if (gSearchPathsRead && now - gSearchPathsReadAt <= kSearchPathReloadMs) return;
  gSearchPathFolders = SearchPathSetting();
  gSearchPathsRead = true;
  gSearchPathsReadAt = now;
  GatherVSTFolders();
}

// ---- Scanning --------------------------------------------------------------------------------

void TPluginScanner::DoScanFile(const std::string& file, int32_t kind, int32_t total, int32_t index) {
  // In a threaded scan this and the other callbacks run on the scan thread, so a handler that
  // works with windows has to pass the work on.
  if (OnScanFile) OnScanFile(*this, file, kind);
  char text[600];
  // A long title is cut to fit the buffer, since snprintf stops at the given size.
  std::snprintf(text, sizeof text, "Scanning %s [%s]", ScanTitle(file).c_str(), ShortKindName(kind));
  DoProgressText(this, text, index, total);
}

void TPluginScanner::DoResult(const TPluginScanResult& result) {
  if (OnResult) OnResult(*this, result);
}

void TPluginScanner::DoScanDone(const std::string& file, int32_t kind, bool ok) {
  if (OnScanDone) OnScanDone(*this, file, ok, kind);
}

void TPluginScanner::DoStoreStart() {
  if (OnStoreStart) OnStoreStart(*this);
  DoProgressText(this, "Storing plugin presets", 0, 0);
}

void TPluginScanner::DoStoreDone() {
  if (OnStoreDone) OnStoreDone(*this);
}

void TPluginScanner::DoFinished() {
  if (OnFinished) OnFinished(*this);
}

// Scans in one of three ways: a deep scan goes to the external scanner program unless
// kScanInProcess is set, kScanThreaded runs it on ScanThread, and otherwise it runs here before
// the call returns.
void TPluginScanner::StartScan(uint8_t options, std::function<void()> done) {
  ReloadExtraSearchPaths();
  if ((options & kScanDeep) && !(options & kScanInProcess)) {
    RunExternalScanner();
    return;
  }
  // A scan on the thread is stopped before a new one begins.
  Running = false;
  StopScanThread();
  // Set before the thread starts, because RunScan's steps are skipped while it is false. Results
  // is cleared only now that the old thread, which wrote to it, has ended.
  Running = true;
  Results.clear();
  if (options & kScanThreaded) {
    ScanThread = std::thread([this, options, done = std::move(done)] {
      // An exception that left the thread function would end the program, so it is logged and the
      // scan counts as finished.
      try {
        RunScan(options);
      } catch (...) {
        AddDebugLogLine("Plugin scan: the scan ended with an error");
      }
      // Running drops before the callbacks, so a handler already sees the scan as ended.
      if (!Destroying) {
        Running = false;
        DoFinished();
        if (done) done();
      }
    });
    return;
  }
  try {
    RunScan(options);
  } catch (...) {
    AddDebugLogLine("Plugin scan: the scan ended with an error");
  }
  Running = false;
  if (done) done();
}

bool TPluginScanner::RunExternalScanner() {
  const std::string program = BaseFolder + "System/Tools/PluginScanner/PluginScanner";
  if (!ScanFileExists(program)) return false;
  // Each folder is one argument: no shell reads them.
  std::vector<std::string> argv = {program, "-kwpath", BaseFolder, "-deepscan"};
  if (ScanFolderExists(ExtraVSTFolder)) {
    argv.push_back("-vstpath");
    argv.push_back(ExtraVSTFolder);
  }
  return RunProcess(argv, false) == 0;
}

void TPluginScanner::RunScan(uint8_t options) {
  if (InstalledFolder.empty()) return;
  std::error_code ec;
  fs::remove_all(PluginIDsFolder, ec);
  fs::create_directories(PluginIDsFolder, ec);
  InstalledPresets.clear();
  for (fs::recursive_directory_iterator it(InstalledFolder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // Listed before anything is stored, so it holds the presets that were there before this scan.
    if (it->is_regular_file(ec) && UpperCaseAscii(it->path().extension().string()) == ".TST")
      InstalledPresets.push_back(UpperCaseAscii(it->path().string().substr(InstalledFolder.size())));
  }
  LoadPreviousScan(options);
  // Each step asks Running again, so a scan stopped part way never stores a partial list. Merging
  // has to follow both scans, since it compares their results with each other.
  if (Running) ScanNative(options);
  if (Running) ScanVST(options);
  if (Running) MergeResults(options);
  if (Running && (options & kScanStore)) StorePresets(options);
  // The hidden attribute of the "Plugin IDs" folder has no counterpart here: its files stay
  // where the browser never lists them by name.
}

void TPluginScanner::LoadPreviousScan(uint8_t options) {
  PreviousScan.clear();
  std::error_code ec;
  std::vector<std::string> nfos;
  for (fs::recursive_directory_iterator it(InstalledFolder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || UpperCaseAscii(it->path().extension().string()) != ".NFO") continue;
    const std::string folder = UpperCaseAscii(it->path().parent_path().string() + "/");
    // What a scan put into "New/" is a copy: it never counts as an earlier entry.
    if (folder.size() >= 4 && folder.compare(folder.size() - 4, 4, "NEW/") == 0) continue;
    nfos.push_back(it->path().string());
  }
  // The walk gives no fixed order, and the entries of one file are kept in the order they are
  // read, so sorting makes that order repeatable.
  std::sort(nfos.begin(), nfos.end());
  for (const std::string& nfo : nfos) {
    TPluginScanResult e = ReadNfo(nfo);
    // An entry counts when it was scanned or is presetless and the option against that reason is
    // not set; one that is both needs only one of the two ways open.
    const bool take = (e.Scanned && !(options & kScanNoScanned)) || (e.Presetless && !(options & kScanNoPresetless));
    if (!take) continue;
    e.FromPreviousScan = true;
    // Filed under its first non-empty file. Several entries of one file, as from a library with
    // several plugins, gather under the same key; an entry without files is dropped.
    for (const std::string& f : e.Files) {
      if (f.empty()) continue;
      PreviousScan[UpperCaseAscii(f)].Entries.push_back(e);
      break;
    }
  }
}

TPreviouslyScannedFile* TPluginScanner::LookupPrevious(const std::string& file, bool markUsed) {
  const std::string wanted = UpperCaseAscii(file);
  // The key holds only an entry's first file, so the files of each entry are compared as well.
  // That finds an entry by its 64-bit file when it is filed under the 32-bit one.
  for (auto& [key, previous] : PreviousScan) {
    for (const TPluginScanResult& e : previous.Entries) {
      for (const std::string& f : e.Files) {
        if (f.empty() || UpperCaseAscii(f) != wanted) continue;
        if (markUsed) {
          // Only the first file that finds the entries takes them over.
          if (previous.Used) return nullptr;
          previous.Used = true;
        }
        return &previous;
      }
    }
  }
  return nullptr;
}

void TPluginScanner::ScanNative(uint8_t options) {
  for (const TScanFolder& folder : FolderCopy(NativeFolders)) {
    if (!(folder.Flags & kScanFolderScan)) continue;
    const int32_t kind = folder.Flags & 0x0F;
    for (const fs::directory_entry& e : SortedScanEntries(folder.Path)) {
      if (!Running) return;
      const std::string name = e.path().filename().string();
      std::error_code ec;
      if (name == "." || name == ".." || !e.is_directory(ec)) continue;
      const std::string dir = folder.Path + name + "/";
      // Each name falls back by itself: for the folder "Reverb" it is "Reverb/Reverb.so", else
      // "Reverb/TarloPlug.so", and the same with "_x64".
      std::string file32 = dir + name + ".so", file64 = dir + name + "_x64.so";
      if (!ScanFileExists(file32)) file32 = dir + "TarloPlug.so";
      if (!ScanFileExists(file64)) file64 = dir + "TarloPlug_x64.so";
      DoScanFile(dir + name + ".so", kind, 0, 0);
      const bool has32 = ScanFileExists(file32), has64 = ScanFileExists(file64);
      if (!has32 && !has64) {
        DoScanDone(dir + name + ".so", kind, false);
        continue;
      }
      TPluginScanResult r;
      InitResult(r, has32 ? file32 : file64, has64, kind);
      r.Name = name;
      r.NumInputs = kind == pidNativeEffect ? 2 : 0;
      r.NumOutputs = 2;
      r.Scanned = (options & kScanDeep) != 0;
      Results.push_back(r);
      DoResult(r);
      DoScanDone(dir + name + ".so", kind, true);
    }
  }
}

void TPluginScanner::TakeOver(const std::string& file, int32_t kind, std::vector<TPluginScanResult>& entries) {
  (void)kind;
  // A second file of entries already taken over gets null here and leaves the list empty, so
  // ScanVST neither adds the entries twice nor opens that file.
  if (TPreviouslyScannedFile* previous = LookupPrevious(file, true)) entries = previous->Entries;
}

void TPluginScanner::ScanVST(uint8_t options) {
  // All files are collected before the first is looked at, so progress can show a position out of
  // a known total.
  std::vector<std::string> files;
  for (const TScanFolder& folder : FolderCopy(VSTFolders)) {
    if (!(folder.Flags & kScanFolderScan)) continue;
    const int32_t kind = folder.Flags & 0x0F;
    DoScanFile(folder.Path, kind, 0, 0);
    // Each folder starts with a full budget, so one huge tree takes nothing from the folders after
    // it.
    int budget = kScanMaxWalkEntries;
    CollectPluginFiles(folder.Path, folder.Path, ".SO", 0, budget, files,
                       [&](const std::string& f) { DoScanFile(f, kind, 0, 0); });
  }
  // A file two folders hold (a link, an overlapping search path) is scanned once.
  std::vector<std::string> seen;
  const int32_t n = static_cast<int32_t>(files.size());
  for (int32_t i = 0; i < n && Running; ++i) {
    const std::string& file = files[i];
    if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
    seen.push_back(file);
    DoScanFile(file, pidVSTEffect, n, i);
    std::vector<TPluginScanResult> entries;
    if (LookupPrevious(file, false)) TakeOver(file, pidVSTEffect, entries);
    else entries = ScanVSTFile(file, options);
    for (const TPluginScanResult& e : entries) {
      Results.push_back(e);
      DoResult(e);
    }
    DoScanDone(file, pidVSTEffect, true);
  }
}

std::vector<TPluginScanResult> TPluginScanner::ScanVSTFile(const std::string& file, uint8_t options) {
  std::vector<TPluginScanResult> entries;
  // A shallow scan does not open the file: the entry gets its title and path without being marked
  // as scanned, and MergeResults then compares it by file name.
  if (!(options & kScanDeep)) {
    TPluginScanResult r;
    InitResult(r, file, false, pidVSTEffect);
    entries.push_back(r);
    return entries;
  }
  // A module without a VST entry point, or one this process cannot load, gives no entry.
  bool hasEntry = false;
  // Reading the export names first spares a process for each ordinary library that lies in a
  // plugin folder.
  for (const std::string& name : GetDllExportNames(file)) {
    const std::string lower = LowerCaseAscii(name);
    if (lower == "main" || lower == "vstpluginmain") hasEntry = true;
  }
  if (!hasEntry || !IsLoadableModule(file)) return entries;
  // The plugin opens in a scanner process of its own: a crash costs only its entry.
  ProbeVSTFile(file, entries);
  return entries;
}

void TPluginScanner::MergeResults(uint8_t options) {
  // Decides whether b describes the same plugin as a, and which kind the pair gets. When a was
  // scanned the IDs are compared, otherwise the file names. Without kScanMergeAll a pair counts
  // only if one of the two was merged before.
  auto mergeable = [&](const TPluginScanResult& a, const TPluginScanResult& b, int32_t& kind) {
    kind = a.Kind;
    if (!(options & kScanMergeAll) && !a.Merged && !b.Merged) return false;
    const bool a2 = IsVST2PluginKind(a.Kind), b2 = IsVST2PluginKind(b.Kind);
    const bool a3 = IsVST3PluginKind(a.Kind), b3 = IsVST3PluginKind(b.Kind);
    if (!a.Scanned) {
      if (IsNativePluginKind(a.Kind) || IsNativePluginKind(b.Kind)) return false;
      if ((a2 && b3) || (a3 && b2)) return false;
      const std::string fa = GetResultFile(a, a.Kind, false), fb = GetResultFile(b, b.Kind, false);
      return !fa.empty() && LowerCaseAscii(fs::path(fa).filename().string()) == LowerCaseAscii(fs::path(fb).filename().string());
    }
    // The same ID is not enough for two VST 2 entries: their files must also agree apart from a
    // 64-bit ending, so plugins that share an ID stay apart.
    if (a2 && b2) return a.Magic == b.Magic && SameFileBesides64(b, a);
    if (a3 && b3) return std::memcmp(a.ClassID, b.ClassID, 16) == 0;
    if ((a2 && b3) || (a3 && b2)) {
      // The VST 2 side gets a class ID derived from its name and ID, which is compared with the
      // VST 3 one. A match takes the VST 3 kind.
      const TPluginScanResult& v2 = a2 ? a : b;
      const TPluginScanResult& v3 = a2 ? b : a;
      uint8_t id[16];
      VST2ClassID(v2.Name, v2.Magic, id);
      kind = v3.Kind;
      return std::memcmp(id, v3.ClassID, 16) == 0;
    }
    return false;
  };
  for (size_t i = 0; i < Results.size(); ++i) {
    // An entry from an earlier scan never absorbs others, but a new entry that stands before it
    // may absorb it.
    if (Results[i].FromPreviousScan) continue;
    // j moves on only when nothing is merged. After an erase the next entry has moved to j, so
    // stepping as well would miss it: with 1 merged into 0, the former 2 is looked at next, still
    // with j = 1.
    for (size_t j = i + 1; j < Results.size();) {
      TPluginScanResult& a = Results[i];
      const TPluginScanResult& b = Results[j];
      int32_t kind = -1;
      if (!mergeable(a, b, kind)) {
        ++j;
        continue;
      }
      a.Merged = true;
      if (kind != -1) a.Kind = kind;
      if (b.Is64Bit) a.Is64Bit = true;
      if (IsVST2PluginKind(b.Kind) && b.Magic != 0) a.Magic = b.Magic;
      if (IsVST3PluginKind(b.Kind) && !IsZeroClassID(b.ClassID)) std::memcpy(a.ClassID, b.ClassID, 16);
      // The kind and bitness of b choose the slot, so this has to come before the erase. A file
      // that a already has there stays.
      const int32_t slot = ResultFileSlot(b.Kind, b.Is64Bit);
      if (slot >= 0 && a.Files[slot].empty()) a.Files[slot] = b.Files[slot];
      Results.erase(Results.begin() + static_cast<ptrdiff_t>(j));
    }
  }
}

void TPluginScanner::StorePresets(uint8_t) {
  if (!Running || InstalledFolder.empty()) return;
  DoStoreStart();
  const TDatabaseFolders folders{InstalledFolder, PluginIDsFolder, DefaultFolder, DefaultInstalledFolder};
  StoreDatabase(folders, Results, InstalledPresets);
  DoStoreDone();
}

// ---- Locating ----------------------------------------------------------------------------------

std::string TPluginScanner::LocatePluginFile(const std::string& ref, bool is64, int32_t kind) {
  // Turns a stored reference into one for a file on this machine, or into an empty string. The
  // reference is split, a kind is settled, and the finder for that format returns a path;
  // BuildPluginRef then writes the answer from path and location.
  ReloadExtraSearchPaths();
  TPluginLocation location;
  std::string file;
  ParsePluginRef(ref, file, location.ID, location.ClassID);
  location.Is64 = is64;
  const std::string name = PluginFileTitle(file);
  // A stored name counts only by its file title: one path component.
  if (!IsSinglePathComponent(name)) return std::string();
  // Cuts at both separators, since a stored path may come from another platform:
  // "C:\Plug\Gain.dll" leaves "Gain.dll".
  const size_t slash = file.find_last_of("/\\");
  const std::string bare = slash == std::string::npos ? file : file.substr(slash + 1);
  // Without a given kind the extension decides, and everything but ".vst3" is sought as VST 2.
  if (kind == -1) kind = UpperCaseAscii(fs::path(bare).extension().string()) == ".VST3" ? pidVST3Effect : pidVSTEffect;
  std::string path;
  if (IsVST2PluginKind(kind)) path = LocateVSTFile(bare, name, location);
  else if (IsNativePluginKind(kind)) path = LocateNativeFile(kind, name);
  else if (IsVST3PluginKind(kind)) path = LocateVST3File(bare, name, location);
  if (path.empty()) return std::string();
  return BuildPluginRef(path, location);
}

std::string TPluginScanner::LocateVSTFile(const std::string& file, const std::string& name, TPluginLocation& location) {
  // With -1 BuildPluginRef answers with the bare path when the file is found by name. Only the
  // fallback through the ID files sets a kind.
  location.Kind = -1;
  // Another platform's library name stands for this one's: "Gain.dll" is Gain.so.
  const std::string wanted = LowerCaseAscii(PluginFileTitle(file) + ".so");
  // Tries the folder of the last hit before any tree is walked; an ID in the reference turns this
  // off. The folder list may have changed since that hit, so the file is checked against it again.
  if (!LastLocatedFolder.empty() && location.ID == 0) {
    const std::string entry = FindEntryCaseBlind(LastLocatedFolder, PluginFileTitle(file) + ".so");
    if (!entry.empty()) {
      const std::string again = LastLocatedFolder + entry;
      if (LoadablePluginFile(again) && InsideScanFolders(again, VSTFolders)) return fs::canonical(again).string();
    }
  }
  DoProgressText(this, "Locating: " + LowerCaseAscii(file), 0, 0);
  std::string path;
  for (const TScanFolder& folder : VSTFolders) {
    int budget = kScanMaxWalkEntries;
    path = FindPluginBelow(folder.Path, folder.Path, wanted, 0, budget);
    if (!path.empty()) break;
  }
  // FindByPluginID forms its file names from the kind, so one must be set before the call.
  if (path.empty()) {
    location.Kind = pidVSTEffect;
    path = FindByPluginID(name, location);
  }
  if (!path.empty()) LastLocatedFolder = ScanFolderWithSlash(fs::path(path).parent_path().string());
  return path;
}

// VST 3 plugins are not hosted here, so no place holds one: the database's ID files are the
// only way, and they name no VST 3 file that loads.
std::string TPluginScanner::LocateVST3File(const std::string&, const std::string& name, TPluginLocation& location) {
  location.Kind = pidVST3Effect;
  return FindByPluginID(name, location);
}

std::string TPluginScanner::LocateNativeFile(int32_t kind, const std::string& name) {
  return ResolvePluginFile(name, kind);
}

std::string TPluginScanner::FindByPluginID(const std::string& name, TPluginLocation& location) {
  // location is both question and answer: its values are copied out, then it is reset, so a
  // failure leaves no old ID or kind behind.
  const bool w = location.Is64;
  const int32_t k = location.Kind, id = location.ID;
  uint8_t classID[16];
  std::memcpy(classID, location.ClassID, 16);
  if (IsVST2PluginKind(k)) VST2ClassID(name, id, classID);
  location = TPluginLocation();
  if (PluginIDsFolder.empty()) return std::string();
  std::vector<int32_t> kinds = {k};
  // The format asked for comes first, then VST 3, then VST 2, so a plugin known only in the other
  // format can still be found.
  if (IsVST2PluginKind(k) || IsVST3PluginKind(k)) kinds = {k, pidVST3Effect, pidVSTEffect};
  std::string idFile;
  // Stops at the first ID file that exists. A 64-bit request without a file of its own falls back
  // to the 32-bit name.
  for (int32_t kind : kinds) {
    std::string candidate = PluginIDFile(PluginIDsFolder, kind, w, classID, id);
    if (w && !ScanFileExists(candidate)) candidate = PluginIDFile(PluginIDsFolder, kind, false, classID, id);
    if (candidate.empty()) continue;
    idFile = candidate;
    if (ScanFileExists(candidate)) break;
  }
  if (idFile.empty()) return std::string();
  const TPluginScanResult e = ReadNfo(idFile);
  std::string path;
  int32_t kind = -1;
  // Slots 1 and 2 are VST 2, 3 and 4 VST 3. A usable VST 3 file wins at once, even over a VST 2
  // path already found; of the VST 2 files the first usable one is kept.
  for (int slot = 1; slot <= 4; ++slot) {
    const std::string& f = e.Files[slot];
    // Only a file inside a configured folder that loads here is answered.
    if (f.empty() || !LoadablePluginFile(f)) continue;
    const std::string inside = slot <= 2 ? (InsideScanFolders(f, VSTFolders) ? fs::canonical(f).string() : "")
                                         : (InsideScanFolders(f, VST3Folders) ? fs::canonical(f).string() : "");
    if (inside.empty()) continue;
    if (slot >= 3) {
      path = inside;
      // The entry's kind only tells effect from generator here; the format comes from the slot.
      kind = e.Kind == pidVSTEffect || e.Kind == pidVST3Effect ? pidVST3Effect : pidVST3Generator;
      std::memcpy(classID, e.ClassID, 16);
      break;
    }
    if (path.empty()) {
      path = inside;
      kind = e.Kind == pidVSTEffect || e.Kind == pidVST3Effect ? pidVSTEffect : pidVSTGenerator;
    }
  }
  if (path.empty()) return path;
  location.Kind = kind;
  location.Is64 = w;
  // VST 2 takes the ID from the entry; for VST 3 the ID asked for is passed through.
  location.ID = IsVST2PluginKind(kind) ? e.Magic : id;
  std::memcpy(location.ClassID, classID, 16);
  return path;
}

// ---- Program-level operations -------------------------------------------------------------------

void InitPluginScanner(const std::string& folder, bool scanIfMissing) {
  // An existing scanner is kept and given the new folder. That has to happen before the database
  // check, which reads InstalledFolder.
  if (!PluginScanner) PluginScanner = new TPluginScanner();
  PluginScanner->SetBaseFolder(folder);
  if (scanIfMissing) ScanIfNoDatabase();
}

void FreePluginScanner() {
  // Waits for a threaded scan under way, because the destructor joins its thread.
  delete PluginScanner;
  PluginScanner = nullptr;
}

bool ScanIfNoDatabase(uint8_t options, std::function<void()> done) {
  // The Installed folder itself is the sign that a database exists. On false nothing starts and
  // done is not called.
  if (!PluginScanner || PluginScanner->InstalledFolder.empty() || ScanFolderExists(PluginScanner->InstalledFolder))
    return false;
  // A scan under way writes the database itself.
  if (PluginScanner->Running) return false;
  // Of the caller's options only kScanThreaded gets through, so a deep scan cannot be asked for
  // here.
  PluginScanner->StartScan(kScanStore | kScanNoScanned | (options & kScanThreaded), std::move(done));
  return true;
}

void StartGlobalScan(bool deep, uint8_t options) {
  if (!PluginScanner) return;
  // deep alone decides the kScanDeep bit, whatever options held.
  PluginScanner->StartScan(deep ? (options | kScanDeep) : (options & ~kScanDeep));
}

void SetExtraVSTFolder(const std::string& folder) {
  // Assigned first, since GatherVSTFolders reads it.
  ExtraVSTFolder = folder;
  if (PluginScanner) PluginScanner->GatherVSTFolders();
}

// The scanner follows the program folder: when ProgramRoot differs from its base folder, the
// folders are gathered again before the search.
std::string LocatePluginFile(const std::string& ref, bool is64, int32_t kind) {
  // Before the program's start made the scanner, one for the program folder answers.
  if (!PluginScanner) InitPluginScanner(ProgramRoot(), false);
  else if (PluginScanner->BaseFolder != ProgramRoot()) PluginScanner->SetBaseFolder(ProgramRoot());
  return PluginScanner->LocatePluginFile(ref, is64, kind);
}

std::string RegisteredVSTPluginFolder() {
  const std::string registered = VSTRegistryFolder();
  if (!registered.empty()) return registered;
  // A short-lived scanner gathers the usual places and the first of them is the answer.
  // PluginScanner is left alone, so this also works before start-up has made it.
  TPluginScanner scanner;
  scanner.SetBaseFolder(ProgramRoot());
  return scanner.VSTFolders.empty() ? std::string() : scanner.VSTFolders.front().Path;
}

std::string ScannerProgram() { return ProgramRoot() + "System/Tools/PluginScanner/PluginScanner"; }

bool ProbeVSTFile(const std::string& file, std::vector<TPluginScanResult>& entries, int timeoutMs) {
  std::string answer;
  // A nonzero status or an incomplete answer counts as failure, which leaves entries as they were
  // and writes a log line. The plugin's path is an argument of its own, so spaces in it need no
  // quoting.
  const int status = RunProcessOutput({ScannerProgram(), "-probe", file}, kMaxProbeAnswerBytes, timeoutMs, answer);
  if (status != 0 || !ParseProbeAnswer(answer, file, entries)) {
    AddDebugLogLine("Plugin scan: no entry for " + file + (status != 0 ? " (the probe failed)" : " (no whole answer)"));
    return false;
  }
  return true;
}

}  // namespace kw
