// The mixer tracks: 0 master, 1-103 inserts, 104 the current track. Each record keeps its
// look, switches, delay, parameters, sends, EQ bands and ten effect slots, and the host
// inputs and output buffer the engine uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/PluginRack.h"

namespace kw {

constexpr int kMixerTrackCount = 105;
constexpr int kMixerSlotCount = 10;
constexpr int32_t kDefaultTrackColour = 0x716C63;

struct TFXEQBand {
  int32_t Gain = 0;     // -1800..1800, hundredths of a dB
  int32_t Freq = 5777;  // 0..65536
  int32_t Width = 17500;
};

struct TFXSend {
  int32_t Level = 12800;  // 0..16000, 12800 = unity
  uint8_t On = 0;         // the route exists
};

struct TFXTrack {
  int32_t Kind = 1;  // 0 master, 1 insert, 3 current
  std::string Name;  // empty: the default name
  int32_t Color = kDefaultTrackColour;
  int32_t Icon = 0;
  uint8_t Enabled = 1;
  uint8_t GroupStart = 0;  // a separator before the track's group
  uint8_t Dock = 1;        // 0 left (master), 1 middle (inserts), 2 right (sends)
  float DelayMs = 0;
  uint8_t DelayPost = 1;
  TFXEQBand EQBands[3];
  int32_t OutputTarget = -1;  // device output pair, -1 none
  int32_t InputSource = -1;   // device input pair, -1 none
  uint8_t AllowThreaded = 1;
  int32_t Volume = 12800;  // 0..16000
  int32_t Pan = 0;         // -6400..6400
  int32_t StereoSep = 0;   // -64..64
  uint8_t Polarity = 0;
  uint8_t SwapLR = 0;
  uint8_t EffectsEnabled = 1;
  uint8_t Armed = 0;
  std::string ArmedFileName;  // the file an armed track records to
  TFXSend Sends[kMixerTrackCount];
  std::unique_ptr<TPluginRack> Slots[kMixerSlotCount];

  // Host connection (written by the host block start).
  int32_t HostInput = -1;             // -1 none, else 2 x the host port
  const float* InputLeft = nullptr;   // or the interleaved buffer
  const float* InputRight = nullptr;  // null when interleaved
  std::vector<float> Buffer;          // the track's stereo output, interleaved
};

extern TFXTrack FXTracks[kMixerTrackCount];

// The track records in their state after the mixer's creation (kinds, docks, slots).
void InitMixerTracks();
// Look, switches and delay to their defaults and every slot's plugin unloaded; parameters,
// EQ and sends are not touched.
void ResetMixerTrack(int32_t track);
// Slot s of track t, made when missing; null outside the tracks and slots.
TPluginRack* MixerSlot(int32_t track, int32_t slot);
// The user name, or with useDefault the default name when there is none.
std::string GetMixerTrackName(int32_t track, bool useDefault);
void SetMixerTrackName(int32_t track, const std::string& name);

}  // namespace kw
