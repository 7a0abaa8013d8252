// The plugin database's preset files: the plugin-information preset a browser entry loads, and
// the wrapper state that tells the wrapper plugin which VST plugin to open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "engine/PluginScanner.h"

namespace kw {

// A plugin preset's contents before it is written.
struct TKwPluginInfo {
  std::string Name;   // shown name
  std::string Name2;  // the hosted plugin's name
  int32_t Kind = 0;
  std::vector<uint8_t> Data;  // the plugin state
  bool Generator = false;
};

// The identity the wrapper state carries.
struct TWrapperLoadInfo {
  int32_t Kind = 0;
  std::string Name, FileName;
  uint8_t ClassID[16] = {};
  int32_t ShellID = 0;
};

// The wrapper state: i32 8, then chunks of i32 ID, i64 length and data. A state stream with
// data becomes chunk 53.
void WriteWrapperState(TStream& stream, const TWrapperLoadInfo& info, bool is64, TStream* state,
                       const std::string& vendor, bool notMerged);
// Fills info as the wrapper's preset for an entry: the wrapper state in Data, the wrapper's name
// and kind (3 for a generator, else 2); Name2 stays the hosted plugin's.
void BuildWrapperState(TKwPluginInfo& info, const TPluginScanResult& entry);
// A plugin preset file: header, data chunk and, for format 48, the plugin-information events.
void WritePluginPreset(TStream& stream, int32_t format, const TKwPluginInfo& info);

}  // namespace kw

namespace kw {

// The database's folders: the user's "Plugin database/Installed/" and its "Plugin IDs/", and,
// read from a program folder (with its trailing "/"), the ready presets of "Data/System/Default/"
// and the files copied into every new database.
struct TDatabaseFolders {
  std::string Installed, PluginIDs, Default, DefaultInstalled;
};
TDatabaseFolders DatabaseFolders(const std::string& programFolder);
// The database's own folder, the user's data folder + "Plugin database/": what scans and the
// user store there is the user's, and the program folder is only read. Empty (no database)
// without a data folder.
std::string PluginDatabaseFolder();

// The braced class ID ("{" 8-4-4-4-12 hexadecimal digits "}"), and back (false when not one).
std::string ClassIDText(const uint8_t (&id)[16]);
bool ParseClassID(const std::string& text, uint8_t (&id)[16]);

// An entry's description beside its preset: key=value lines in Windows-1252, ended by CR LF.
bool WriteNfo(int32_t kind, const std::string& path, const TPluginScanResult& entry, bool isNew);
// A missing file reads as an entry of kind -1 with no files.
TPluginScanResult ReadNfo(const std::string& path);
// The copy of an entry's description under "Plugin IDs", by its ID or class ID; empty when
// the entry has neither.
std::string PluginIDFile(const std::string& idsFolder, int32_t kind, bool is64, const uint8_t (&classID)[16],
                         int32_t magic);
// Stores one entry's presets and descriptions; updates its PresetFile. A preset whose path
// (relative, upper-cased) is not in known is new: copied into "New/" too.
void StorePreset(const TDatabaseFolders& folders, TPluginScanResult& entry, const std::vector<std::string>& known);
// The whole database made again from the entries, in order.
void StoreDatabase(const TDatabaseFolders& folders, std::vector<TPluginScanResult>& results,
                   const std::vector<std::string>& known);

}  // namespace kw
