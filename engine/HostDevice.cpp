#include "engine/HostDevice.h"

#include <algorithm>
#include <cstring>

#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "engine/AudioOutput.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "engine/MixerProcess.h"
#include "engine/MixerRouting.h"

namespace kw {

namespace {

bool gMappedInterleaved = false;  // the buffer layout the write hooks were chosen for

bool Writes(const TFXTrack& t) {
  return t.PostProcess == &WritePluginOutput || t.PostProcess == &WritePluginOutputInterleaved;
}

// The source a pair's writer sends: its own input, or the first sharer's output with its
// own input added. The master ramp goes over an active source once.
float* PairSource(int32_t track) {
  TFXTrack& t = FXTracks[track];
  float* source = t.Buffer;
  bool active = t.HasSignal != 0 || track == 0;
  if (t.PostTarget >= 0 && t.PostTarget < kMixerTrackCount) {
    TFXTrack& first = FXTracks[t.PostTarget];
    if (t.HasSignal)
      for (int32_t i = 0; i < 2 * BlockFrames; ++i) first.OutBuffer[i] += t.Buffer[i];
    source = first.OutBuffer;
    active = active || first.HasSignal != 0;
  }
  if (active) MasterPostProcessBuffer(source);
  return source;
}

void ClearWrittenInput(int32_t track) {
  TFXTrack& t = FXTracks[track];
  if (track != 0 && t.HasSignal) std::fill(t.Buffer, t.Buffer + 2 * BlockFrames, 0.0f);
}

}  // namespace

void ListPluginDevice() {
  if (!Hosted) return;
  TOutputInfo header;
  header.Name = "-Plugin devices";
  OutputList.push_back(header);
  TOutputInfo device;
  device.Name = HostRecord && HostRecord->PluginDeviceName ? HostRecord->PluginDeviceName : "Plugin device";
  device.Kind = okHostDevice;
  OutputList.push_back(device);
}

bool OpenPluginDevice(std::string& errorText) {
  TMixerLockScope lock;
  if (!Hosted) {
    errorText = "Couldn't link to the plugin.";
    return false;
  }
  MixOutItems.clear();
  for (int32_t n = 1; n <= HostPortCount; ++n)
    MixOutItems.push_back({"Kw " + std::to_string(n), "^^External^Plugin - channel " + std::to_string(n)});
  return true;
}

void ClosePluginDevice() {
  StopPluginDevice();
  TMixerLockScope lock;
  DisconnectHostOutputs();
}

void MapPluginOutputs() {
  EngineBlockFrames = std::max(HostBlockFrames.load(), 256);
  MapPluginTracks();
}

void MapPluginTracks() {
  TMixerLockScope lock;
  const int32_t pairs = HostPortCount;
  const bool interleaved = HostBuffersInterleaved;
  gMappedInterleaved = interleaved;
  for (int32_t t = 0; t < kMixerTrackCount; ++t) ResetTrackOutputMapping(t);
  int32_t first[kMixerTrackCount];
  std::fill(first, first + kMixerTrackCount, -1);  // per pair: the first track routed to it
  for (int32_t t : ProcessingOrder) {
    TFXTrack& track = FXTracks[t];
    const int32_t p = track.OutputTarget;
    if (p < 0 || p >= pairs || p >= kMixerTrackCount) continue;
    const int32_t sharer = ShareDevicePair(t, first);
    track.PostTarget = sharer;
    track.PostProcess = interleaved ? &WritePluginOutputInterleaved : &WritePluginOutput;
    track.OutputChannel = sharer >= 0 ? FXTracks[sharer].OutputChannel : p * 2;
  }
}

void StartPluginDevice() { HostDeviceActive = true; }

void StopPluginDevice() {
  TMixerLockScope lock;
  HostDeviceActive = false;
}

void WritePluginOutput(int32_t track) {
  TFXTrack& t = FXTracks[track];
  const float* source = PairSource(track);
  if (t.OutputBufferL && t.OutputBufferR) {
    for (int32_t i = 0; i < BlockFrames; ++i) {
      t.OutputBufferL[i] = source[2 * i];
      t.OutputBufferR[i] = source[2 * i + 1];
    }
    t.OutputBufferL += BlockFrames;
    t.OutputBufferR += BlockFrames;
  }
  ClearWrittenInput(track);
}

void WritePluginOutputInterleaved(int32_t track) {
  TFXTrack& t = FXTracks[track];
  const float* source = PairSource(track);
  if (t.OutputBufferL) {
    std::copy(source, source + 2 * BlockFrames, t.OutputBufferL);
    t.OutputBufferL += 2 * BlockFrames;
  }
  ClearWrittenInput(track);
}

void ConnectHostOutputs(float** buffers, int32_t frames, int32_t ports, bool interleaved) {
  if (!buffers) ports = 0;
  for (TFXTrack& t : FXTracks) {
    t.OutputBufferL = t.OutputBufferR = nullptr;
    if (t.OutputChannel < 0 || t.OutputChannel / 2 >= ports) continue;
    if (interleaved) {
      t.OutputBufferL = buffers[t.OutputChannel / 2];
    } else {
      t.OutputBufferL = buffers[t.OutputChannel];
      t.OutputBufferR = buffers[t.OutputChannel + 1];
    }
    // The host changed its layout since the mapping: the writers follow it.
    if (interleaved != gMappedInterleaved && Writes(t))
      t.PostProcess = interleaved ? &WritePluginOutputInterleaved : &WritePluginOutput;
  }
  gMappedInterleaved = interleaved;
  // Every port is cleared, fed or not, playing or not: the tracks write into silence, and a
  // port the engine does not reach this block gives the host silence, never its own data back.
  const size_t n = static_cast<size_t>(std::max(frames, 0));
  for (int32_t p = 0; p < ports; ++p) {
    if (interleaved) {
      if (buffers[p]) std::memset(buffers[p], 0, n * 8);
    } else {
      if (buffers[p * 2]) std::memset(buffers[p * 2], 0, n * 4);
      if (buffers[p * 2 + 1]) std::memset(buffers[p * 2 + 1], 0, n * 4);
    }
  }
}

void DisconnectHostOutputs() {
  for (TFXTrack& t : FXTracks) t.OutputBufferL = t.OutputBufferR = nullptr;
}

}  // namespace kw
