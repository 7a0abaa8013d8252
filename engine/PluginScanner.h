// The plugin scanner: finds the installed plugins, merges the builds and editions of one plugin
// into one entry, writes the plugin database (engine/PluginDatabase) and finds a plugin's file
// again from the reference a project or a plugin stores.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kw {

// What the scanner knows of one installed plugin.
struct TPluginScanResult {
  std::string Name, Vendor, Category;
  int32_t Kind = -1;
  int32_t Magic = 0;  // a VST 2 plugin's ID (a shell's sub-plugin ID)
  uint8_t ClassID[16] = {};
  int32_t NumInputs = 255, NumOutputs = 255;
  std::string Files[5];  // native, VST 2 32/64-bit, VST 3 32/64-bit
  std::string PresetFile;
  bool Scanned = false, Presetless = false, Merged = false, Is64Bit = false;
  bool FromPreviousScan = false;
};

// Scan options.
enum : uint8_t {
  kScanInProcess = 0x01,    // with kScanDeep: no separate scanner program
  kScanDeep = 0x02,         // each plugin is opened and asked for its details
  kScanStore = 0x04,        // the database is written afterwards
  kScanThreaded = 0x08,     // the scan runs on a thread of its own
  kScanNoScanned = 0x10,    // earlier deep-scanned entries are not taken over
  kScanNoPresetless = 0x40, // earlier presetless entries are not taken over
  kScanMergeAll = 0x80,     // twins of every entry merge, not only of merged ones
};

// Plugin kinds by family: VST 2 (0 effect, 4 instrument), VST 3 (7, 8), native (2, 3).
inline bool IsVST2PluginKind(int32_t kind) { return kind == 0 || kind == 4; }
inline bool IsVST3PluginKind(int32_t kind) { return kind == 7 || kind == 8; }
inline bool IsNativePluginKind(int32_t kind) { return kind == 2 || kind == 3; }

// An entry of the file's title (name without folder and extension) for one file of a kind.
void InitResult(TPluginScanResult& result, const std::string& file, bool is64, int32_t kind);
// The file slot of a kind and bitness: 0 native, 1/2 VST 2, 3/4 VST 3; -1 for other kinds.
int32_t ResultFileSlot(int32_t kind, bool is64);
void SetResultFile(TPluginScanResult& result, const std::string& file, int32_t kind, bool onlyIfEmpty, bool is64);
std::string GetResultFile(const TPluginScanResult& result, int32_t kind, bool is64);
// Whether two entries' files are one plugin's builds: equal, of equal title, or one title the
// other's followed by a 64-bit ending ("64", " x64", "(64)", "[x64]" ...).
bool SameFileBesides64(const TPluginScanResult& x, const TPluginScanResult& y);
// The class ID under which a VST 2 plugin of this name and ID appears as a VST 3 plugin.
void VST2ClassID(const std::string& name, int32_t id, uint8_t (&classID)[16]);

// A plugin reference: file or plugin name, then items "|key=value". "guid" gives a class ID,
// "vstid" and "magic" a VST 2 ID; other keys are ignored.
struct TPluginLocation {
  int32_t Kind = -1;  // -1: not found
  bool Is64 = false;
  int32_t ID = 0;
  uint8_t ClassID[16] = {};
};
void ParsePluginRef(const std::string& ref, std::string& file, int32_t& id, uint8_t (&classID)[16]);
// The path, and for a found kind "|class=" with the kind and the ID or class ID it names.
std::string BuildPluginRef(const std::string& path, const TPluginLocation& location);

// One folder the scanner looks in: its kind in the low 4 bits, 0x100 scan it, 0x200 it comes
// from the shared search-path setting.
struct TScanFolder {
  std::string Path;  // with a trailing "/"
  int32_t Flags = 0;
};
constexpr int32_t kScanFolderScan = 0x100;
constexpr int32_t kScanFolderSearchPath = 0x200;

// An earlier scan's entries of one plugin file, taken over once.
struct TPreviouslyScannedFile {
  std::vector<TPluginScanResult> Entries;
  bool Used = false;
};

class TPluginScanner {
 public:
  TPluginScanner();
  virtual ~TPluginScanner();
  TPluginScanner(const TPluginScanner&) = delete;
  TPluginScanner& operator=(const TPluginScanner&) = delete;

  std::string BaseFolder;
  // A scan is under way; clearing it stops the scan loops at the next file.
  std::atomic<bool> Running{false};
  std::function<void(TPluginScanner&, const std::string&, int32_t)> OnScanFile;
  std::function<void(TPluginScanner&, const std::string&, bool, int32_t)> OnScanDone;
  std::function<void(TPluginScanner&, const TPluginScanResult&)> OnResult;
  std::function<void(TPluginScanner&)> OnStoreStart, OnStoreDone, OnFinished;
  std::string InstalledFolder, DefaultFolder, DefaultInstalledFolder, PluginIDsFolder;
  std::vector<TScanFolder> VSTFolders, VST3Folders, NativeFolders;
  std::atomic<bool> Destroying{false};
  std::vector<std::string> InstalledPresets;  // upper-cased, relative to InstalledFolder
  std::map<std::string, TPreviouslyScannedFile> PreviousScan;  // upper-cased plugin file
  std::string LastLocatedFolder;
  std::vector<TPluginScanResult> Results;

  void SetBaseFolder(const std::string& folder);
  void RebuildFolders(int32_t kind);
  void AddFolder(int32_t kind, const std::string& folder, bool fromSearchPaths);
  void GatherVSTFolders();
  void GatherVST3Folders();
  void GatherNativeFolders();
  // Every 30 seconds at most: the VST folders gathered again with the search-path setting's.
  void ReloadExtraSearchPaths();

  // done runs after the scan (and OnFinished), on the scan's thread for a threaded one.
  void StartScan(uint8_t options, std::function<void()> done = {});
  void RunScan(uint8_t options);
  // Starts the scanner program for a deep scan, without waiting for it.
  bool RunExternalScanner();
  void LoadPreviousScan(uint8_t options);
  TPreviouslyScannedFile* LookupPrevious(const std::string& file, bool markUsed);
  void ScanNative(uint8_t options);
  void ScanVST(uint8_t options);
  std::vector<TPluginScanResult> ScanVSTFile(const std::string& file, uint8_t options);
  void MergeResults(uint8_t options);
  // The database written again from Results (engine/PluginDatabase).
  void StorePresets(uint8_t options);

  std::string LocatePluginFile(const std::string& ref, bool is64, int32_t kind);
  std::string LocateVSTFile(const std::string& file, const std::string& name, TPluginLocation& location);
  std::string LocateVST3File(const std::string& file, const std::string& name, TPluginLocation& location);
  std::string LocateNativeFile(int32_t kind, const std::string& name);
  std::string FindByPluginID(const std::string& name, TPluginLocation& location);

 protected:
  virtual void DoScanFile(const std::string& file, int32_t kind, int32_t total, int32_t index);
  virtual void DoResult(const TPluginScanResult& result);
  virtual void DoScanDone(const std::string& file, int32_t kind, bool ok);
  virtual void DoStoreStart();
  virtual void DoStoreDone();
  virtual void DoFinished();

 private:
  void StopScanThread();
  // The folder lists change only on the thread that starts scans; a scan on its own thread
  // walks a copy taken under this lock.
  std::vector<TScanFolder> FolderCopy(const std::vector<TScanFolder>& list);
  std::recursive_mutex FoldersLock;
  void TakeOver(const std::string& file, int32_t kind, std::vector<TPluginScanResult>& entries);
  std::thread ScanThread;
};

// The one scanner (null until InitPluginScanner), and the user's own VST folder.
extern TPluginScanner* PluginScanner;
extern std::string ExtraVSTFolder;

// Creates the scanner when there is none and sets its program folder; with scanIfMissing a
// missing database is scanned for.
void InitPluginScanner(const std::string& folder, bool scanIfMissing);
void FreePluginScanner();
// A quick scan that stores the database, when there is no database yet and no scan is under
// way; kScanThreaded in options runs it on the scanner's thread. done runs when the scan has
// ended (on that thread for a threaded scan). False when no scan was started.
bool ScanIfNoDatabase(uint8_t options = 0, std::function<void()> done = {});
void StartGlobalScan(bool deep, uint8_t options);
void SetExtraVSTFolder(const std::string& folder);
// The reference of the installed file a stored reference stands for: the bare path when found
// by its file title, the path with "|class=" and the ID when found through the database's
// plugin ID files; empty when nothing is found. Only files inside a configured plugin folder
// once made canonical count. Kind -1 goes by the extension (".vst3" VST 3, else VST 2).
std::string LocatePluginFile(const std::string& ref, bool is64, int32_t kind);
// The file part of what LocatePluginFile answers.
std::string PluginRefFile(const std::string& ref);

// The scanner program, which opens one plugin per process.
std::string ScannerProgram();
// The entries of one VST 2 file, learned by the scanner program in a process of its own. A
// plugin that crashes, ends the process or stays silent past timeoutMs (then killed) gives
// none and a log line; so does an answer that is not whole.
bool ProbeVSTFile(const std::string& file, std::vector<TPluginScanResult>& entries, int timeoutMs = 10000);

}  // namespace kw
