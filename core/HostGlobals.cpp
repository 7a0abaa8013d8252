#include "core/HostGlobals.h"

namespace kw {

THostRecord* HostRecord = nullptr;
bool Hosted = false;
bool PluginVersion = false;
int32_t InstanceCount = 0;
TTarloComInstance* EngineInstance = nullptr;
uint32_t StartTimeMs = 0;
TProgramFolders ProgramFolders;

int32_t HostTimeMode = 0;
int32_t HostBlockFrames = 0;
bool HostKeyCapture = false;
int32_t HostPortCount = 0;
bool HostBuffersInterleaved = false;
double HostTempo = 140.0;
double HostPosTicks = 0;
int32_t HostValue = -1;
int32_t HostFrameCounter = 0;
int32_t BlockStartSample = 0;
bool HostDeviceActive = false;
std::vector<int32_t> HostOutputPorts;
bool TempoFollowsHost = false;
std::atomic<uint64_t> BlockTimeStamp{0};

void ResetHostGlobals() {
  HostTimeMode = 0;
  HostBlockFrames = 0;
  HostKeyCapture = false;
  HostPortCount = 0;
  HostBuffersInterleaved = false;
  HostTempo = 140.0;
  HostPosTicks = 0;
  HostValue = -1;
  HostFrameCounter = 0;
  BlockStartSample = 0;
  HostDeviceActive = false;
  HostOutputPorts.clear();
  TempoFollowsHost = false;
  BlockTimeStamp = 0;
}

TBlockTimeStamp ReadBlockTimeStamp() {
  uint64_t v = BlockTimeStamp.load();
  return {static_cast<int32_t>(static_cast<uint32_t>(v)), static_cast<int32_t>(static_cast<uint32_t>(v >> 32))};
}

}  // namespace kw
