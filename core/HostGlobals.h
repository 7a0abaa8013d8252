// The engine's connection to whoever started it: the caller's host record and start flags,
// the program's folders, and the globals of the host connection that the instance object's
// operations write and the engine reads. Start-up (app/) fills them; every layer above core
// reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/TarloComInstance.h"

namespace kw {

extern THostRecord* HostRecord;       // the caller's record, kept for the engine's lifetime
extern bool Hosted;                   // Flags bit 0
extern bool PluginVersion;            // Flags bit 1
extern int32_t InstanceCount;         // instance objects created in this process
extern TTarloComInstance* EngineInstance;
extern uint32_t StartTimeMs;          // the clock when the engine started

// The program folder (the library's folder) and the folders and files below it, each with a
// trailing "/" for folders; the news caches, which are written, are the user's.
struct TProgramFolders {
  std::string Program;
  std::string DefaultSkin;   // Artwork/Skins/Default/
  std::string NewsFile;      // the user's data folder + System/Internet/Default news.rss
  std::string VersionsFile;  // the user's data folder + System/Internet/Versions.xml
  std::string Help;          // Help/
  std::string HelpFile;      // Help/Kw.chm
  std::string Mapping;       // System/Config/Mapping/
  std::string Temp;          // the run's private temporary folder
  std::string TempZip;       // its Zip/ subfolder
};
extern TProgramFolders ProgramFolders;

// The host globals are written by the host's calls, which come from its GUI thread and its
// audio thread, and read by the engine's threads: each is atomic.
extern std::atomic<int32_t> HostTimeMode;          // option 0 x 2; non-zero: block time stamps from the host
extern std::atomic<int32_t> HostBlockFrames;       // option 1: the host's block size in frames
extern std::atomic<bool> HostKeyCapture;           // option 3
extern std::atomic<int32_t> HostPortCount;         // option 5: number of stereo host ports
extern std::atomic<bool> HostBuffersInterleaved;   // option 6 = 1
extern std::atomic<double> HostTempo;              // last host tempo in BPM
extern std::atomic<double> HostPosTicks;           // host song position in engine ticks
extern std::atomic<int32_t> HostValue;             // host play state: -1 none, 0 stopped, 1 playing
// Frames of host blocks begun; it wraps round like the engine's sample counter.
extern std::atomic<int32_t> HostFrameCounter;
extern std::atomic<int32_t> BlockStartSample;      // SampleCounter at the start of the current host block
extern std::atomic<bool> HostDeviceActive;         // the host device is the engine's running output
extern std::atomic<bool> TempoFollowsHost;         // the song tempo follows HostTempo

// The largest host block the engine takes, in frames.
constexpr int32_t kMaxHostBlockFrames = 65536;
// The most stereo ports the engine takes from a host: more than the mixer has tracks to send
// to them.
constexpr int32_t kMaxHostPortCount = 128;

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

// Tells the host, through Notify(0, 0, 0), that the channel list changed (a channel added,
// removed or renamed). Inside a TChannelListBatch the changes are gathered and told once
// when the outermost batch ends. Nothing is told before the engine has a host record.
void ChannelListChanged();
class TChannelListBatch {
 public:
  TChannelListBatch();
  ~TChannelListBatch();
  TChannelListBatch(const TChannelListBatch&) = delete;
  TChannelListBatch& operator=(const TChannelListBatch&) = delete;
  // The changes gathered so far are not told (the outermost batch only).
  void Discard();
};

// Calls the host's Notify; an error the host's code raises stays on the host's side of it.
void NotifyHost(int32_t kind, int32_t a, int32_t b);

}  // namespace kw
