// The engine's start: the globals written before any other thread exists, and the steps
// CreateTarloInstance runs.
#pragma once

#include <cstdint>
#include <string>

#include "core/TarloComInstance.h"

namespace kw {

class TTarloInstance;

extern THostRecord* HostRecord;       // the caller's record, kept for the engine's lifetime
extern bool Hosted;                   // Flags bit 0
extern bool PluginVersion;            // Flags bit 1
extern int32_t InstanceCount;         // instance objects created in this process
extern TTarloInstance* EngineInstance;
extern uint32_t StartTimeMs;          // the clock when the engine started

// The program folder (the library's folder) and the folders and files below it, each with a
// trailing "/" for folders.
struct TProgramFolders {
  std::string Program;
  std::string DefaultSkin;   // Artwork/Skins/Default/
  std::string NewsFile;      // System/Internet/Default news.rss
  std::string VersionsFile;  // System/Internet/Versions.xml
  std::string Help;          // Help/
  std::string HelpFile;      // Help/Kw.chm
  std::string Mapping;       // System/Config/Mapping/
  std::string Temp;          // the run's private temporary folder
  std::string TempZip;       // its Zip/ subfolder
};
extern TProgramFolders ProgramFolders;

// Computes ProgramFolders, makes the run's temporary folder and loads the vector library.
void ResolveProgramFolders();

// The engine set-up steps of the start (folders, setup switches, hand-off, processor check,
// instance object, settings store, FPU word, random seed, song containers): 0 to go on,
// 1 when a setup switch ran or the processor is not enough, 3 when handed off.
int32_t PrepareEngine();

// Messages of the start.
extern const char* const kMsgVersionMismatch;
extern const char* const kMsgCPUUnsupported;
extern const char* const kMsgAlreadyOpened;
extern const char* const kMsgNeedsSSE2;

}  // namespace kw
