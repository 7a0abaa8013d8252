#include "engine/AudioOutput.h"

#include <algorithm>

#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"

namespace kw {

namespace {
bool gOpen = false;

// The host device: the engine renders in the host's blocks and adds the master track into
// the host's first port.
void OpenHostDevice() {
  TMixerLockScope lock;
  EngineBlockFrames = std::max(HostBlockFrames.load(), 256);
  ResizeEngineBuffers();
  HostOutputPorts.clear();
  if (HostPortCount > 0) HostOutputPorts.push_back(0);
  HostDeviceActive = true;
}

void CloseHostDevice() {
  TMixerLockScope lock;
  HostDeviceActive = false;
  HostOutputPorts.clear();
}

}  // namespace

void OpenAudioOutput() {
  if (gOpen || !MixingEngineExists()) return;
  // Standalone devices arrive with the output drivers; hosted, the host's device is the one.
  if (Hosted) OpenHostDevice();
  gOpen = true;
}

void CloseAudioOutput() {
  if (!gOpen) return;
  if (HostDeviceActive) CloseHostDevice();
  gOpen = false;
}

bool AudioOutputOpen() { return gOpen; }

namespace {
bool gOffline = false;
}  // namespace

void BeginOfflineOutput() { gOffline = true; }
void EndOfflineOutput() { gOffline = false; }

int32_t OutputKind() {
  if (gOffline) return okOffline;
  if (!gOpen) return okClosed;
  return HostDeviceActive ? okHostDevice : okOwnDevice;
}

}  // namespace kw
