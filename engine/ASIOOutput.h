// The multi-channel driver (output kind 1): every mixer track may feed its own output pair
// and take its own input. Lists the drivers, opens one, offers its channels to the mixer,
// creates driver buffers for exactly the channels the tracks use, converts between the
// engine's floats and the driver's sample types, and paces rendering by the driver's buffer
// switch: inside the switch, on the render thread, or one buffer ahead (triple buffering).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "platform/MultiChannelDriver.h"

namespace kw {

// A pair the mixer may route to or a channel it may take input from.
struct TValidAsioChannel {
  uint32_t First = 0;
  int32_t Count = 2;  // 2 a stereo pair, 1 a mono input
};
extern std::vector<TValidAsioChannel> ValidASIOOutputs;
extern std::vector<TValidAsioChannel> ValidASIOInputs;

// The open driver's channels: outputs first, then inputs, each in channel order.
struct TAsioDetails {
  std::vector<TDriverChannelInfo> Channels;
  int32_t Outputs = 0;
  int32_t Inputs = 0;
};
extern TAsioDetails ASIOChannelDetails;
extern std::vector<TDriverBufferInfo> ASIOBufferInfos;
extern std::vector<TDriverClockSource> ASIOClockSources;

extern int32_t ASIOBufferFrames;   // frames per buffer half; -1 until the first open
extern int32_t ASIOPreferredFrames;
extern int32_t ASIOTimeout;        // ms the buffer switch waits for a render
extern bool ASIOTripleBuffer;      // the setting as the buffers were made with it
extern int32_t ASIOInputLatency;
extern std::atomic<int32_t> ASIOClipFlags;
extern std::vector<int32_t> ASIOOutputTracks;
extern std::vector<int32_t> ASIOInputTracks;
// Output latency of the multi-channel device: the host's option 0 slot holds it.
inline std::atomic<int32_t>& DeviceOutputLatency = HostTimeMode;

// The drivers for the output list (not when hosted), under "-ASIO devices".
void ListASIODevices();
bool OpenASIODevice(std::string& errorText);
void CloseASIODevice();
// Buffers made anew for the tracks' targets (remapOnly false), or the tracks assigned to the
// buffers there are.
void MapASIOChannels(bool remapOnly);
void DisposeASIOBuffers();
void StartASIO();
void StopASIO();
void ClearASIOOutputs();
// The counted pause: the outputs silenced while the lock is held.
void PauseASIO();
void UpdateASIOLatencies();
void UpdateASIOTimeout();
// The open driver (tests read what it was told), null when closed.
TMultiChannelDriver* ASIODriver();

// The output hook of a pair's writer and the input reader of a track.
void WriteASIOOutput(int32_t track);
void ReadASIOInput(int32_t track);

// The driver's callbacks.
void ASIOBufferSwitch(int32_t half, bool direct);
void ASIOBufferSwitchTimeInfo(TDriverTimeInfo* info, int32_t half, bool direct);
int32_t ASIOMessage(int32_t selector, int32_t value);

}  // namespace kw
