// The engine's connection to whoever started it: the caller's host record and start flags,
// the program's folders, and the globals of the host connection that the instance object's
// operations write and the engine reads. Start-up (app/) fills them; every layer above core
// reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/TarloComInstance.h"

namespace kw {

extern THostRecord* HostRecord;       // the caller's record, kept for the engine's lifetime
extern bool Hosted;                   // Flags bit 0
extern bool PluginVersion;            // Flags bit 1
extern int32_t InstanceCount;         // instance objects created in this process
extern TTarloComInstance* EngineInstance;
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

extern int32_t HostTimeMode;          // option 0 x 2; non-zero: block time stamps from the host
extern int32_t HostBlockFrames;       // option 1: the host's block size in frames
extern bool HostKeyCapture;           // option 3
extern int32_t HostPortCount;         // option 5: number of stereo host ports
extern bool HostBuffersInterleaved;   // option 6 = 1
extern double HostTempo;              // last host tempo in BPM
extern double HostPosTicks;           // host song position in engine ticks
extern int32_t HostValue;             // host play state: -1 none, 0 stopped, 1 playing
extern int32_t HostFrameCounter;      // frames of host blocks begun
extern int32_t BlockStartSample;      // SampleCounter at the start of the current host block
extern bool HostDeviceActive;         // the host device is the engine's running output
extern std::vector<int32_t> HostOutputPorts;  // host ports (index x 2) that tracks send to
extern bool TempoFollowsHost;         // the song tempo follows HostTempo

// Frame counter (low 32 bits) and time in ms (high 32 bits) at the start of the last host
// block, written with one 64-bit store so readers on other threads never see half of it.
extern std::atomic<uint64_t> BlockTimeStamp;
struct TBlockTimeStamp {
  int32_t Frames;
  int32_t TimeMs;
};
TBlockTimeStamp ReadBlockTimeStamp();

// Resets the host-connection globals to their start values.
void ResetHostGlobals();

}  // namespace kw
