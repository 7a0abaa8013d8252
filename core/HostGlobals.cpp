/*
 * Holds the state shared with the host and sends notices to the host's record. A channel-list
 * change is dropped at shutdown, flagged while a batch is open and told at once otherwise. Batch
 * depth and flag are plain variables, so changes and batches must stay on one thread.
 */
#include "core/HostGlobals.h"

#include "core/EngineState.h"

namespace kw {

THostRecord* HostRecord = nullptr;
bool Hosted = false;
bool PluginVersion = false;
int32_t InstanceCount = 0;
TTarloComInstance* EngineInstance = nullptr;
uint32_t StartTimeMs = 0;
TProgramFolders ProgramFolders;

std::atomic<int32_t> HostTimeMode{0};
std::atomic<int32_t> HostBlockFrames{0};
std::atomic<bool> HostKeyCapture{false};
std::atomic<int32_t> HostPortCount{0};
std::atomic<bool> HostBuffersInterleaved{false};
std::atomic<double> HostTempo{140.0};
std::atomic<double> HostPosTicks{0};
std::atomic<int32_t> HostValue{-1};
std::atomic<int32_t> HostFrameCounter{0};
std::atomic<int32_t> BlockStartSample{0};
std::atomic<bool> HostDeviceActive{false};
std::atomic<bool> TempoFollowsHost{false};
std::atomic<uint64_t> BlockTimeStamp{0};

namespace {
// Changes happen on the GUI thread, where the song is edited and loaded.
int gBatchDepth = 0;
bool gChannelsChanged = false;
}  // namespace

void NotifyHost(int32_t kind, int32_t a, int32_t b) {
  THostRecord* host = HostRecord;
  if (!host) return;
  try {
    host->Notify(kind, a, b);
  } catch (...) {
  }
}

void ChannelListChanged() {
  if (ShuttingDown) return;  // the list empties as the engine goes; the host knows
  if (gBatchDepth > 0) {
    gChannelsChanged = true;
    return;
  }
  NotifyHost(0, 0, 0);
}

TChannelListBatch::TChannelListBatch() { ++gBatchDepth; }

TChannelListBatch::~TChannelListBatch() {
  // With two nested batches the depth falls from 2 to 1 to 0, and only the step to 0 may tell the
  // host.
  if (--gBatchDepth > 0 || !gChannelsChanged) return;
  gChannelsChanged = false;
  NotifyHost(0, 0, 0);
}

void TChannelListBatch::Discard() {
  // At depth 2 or more this does nothing, since the flag may stand for an outer batch's change.
  if (gBatchDepth == 1) gChannelsChanged = false;
}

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
  TempoFollowsHost = false;
  BlockTimeStamp = 0;
}

TBlockTimeStamp ReadBlockTimeStamp() {
  // One load keeps both halves from the same block: 0x0000000500000100 gives Frames 256 and TimeMs
  // 5.
  uint64_t v = BlockTimeStamp.load();
  return {static_cast<int32_t>(static_cast<uint32_t>(v)), static_cast<int32_t>(static_cast<uint32_t>(v >> 32))};
}

}  // namespace kw
