// Where installed plugins are looked for, and the lookup of a plugin a project or preset names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// What the scanner knows of one installed plugin.
struct TPluginScanResult {
  std::string Name, Vendor, Category;
  int32_t Kind = -1;
  int32_t Magic = 0;  // a VST 2 plugin's ID (a shell's sub-plugin ID)
  uint8_t ClassID[16] = {};
  int32_t NumInputs = 255, NumOutputs = 0;
  std::string Files[5];  // native, VST 2 32/64-bit, VST 3 32/64-bit
  std::string PresetFile;
  bool Scanned = false, Presetless = false, Merged = false, Is64Bit = false;
};

// The VST 2 folders in search order, each with a trailing "/": VST_PATH's folders, the user's
// ~/.vst and ~/.lxvst, the system's vst and lxvst folders, the program's "Plugins/VST/" and the
// "Plugin search paths" setting. Relative folders are left out.
std::vector<std::string> VSTPluginFolders();

// The installed file a stored plugin name stands for: only its file title counts ("C:\VST\Gain.dll"
// seeks Gain.so). Kind -1 goes by the name's extension (".vst3" the VST 3 places, else the VST 2
// folders), 0 and 4 the VST 2 folders, 2 and 3 the native plugin folders. A file counts only
// when it lies inside the folder once made canonical; empty when none does.
std::string LocatePluginFile(const std::string& name, int32_t kind);

// The scanner program, which opens one plugin per process.
std::string ScannerProgram();
// The entries of one VST 2 file, learned by the scanner program in a process of its own. A
// plugin that crashes, ends the process or stays silent past timeoutMs (then killed) gives
// none and a log line; so does an answer that is not whole.
bool ProbeVSTFile(const std::string& file, std::vector<TPluginScanResult>& entries, int timeoutMs = 10000);

}  // namespace kw
