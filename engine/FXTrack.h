// The mixer tracks: 0 master, 1-103 inserts, 104 the current track (the selected track's
// output passes through it). Here are the fields the host connection and the event-ID
// dispatch use and the recalculations that follow a change; the mixer's own work fills the
// recalculations in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/DSPPlugin.h"

namespace kw {

constexpr int kMixerTrackCount = 105;
constexpr int kMixerSlots = 10;
constexpr int kEQBands = 3;
constexpr int32_t kMixerBase = 0x20000000;

// An effect slot of a mixer track.
class TPluginRack : public TDSPPlugin {
 public:
  int32_t HolderID() const override { return kMixerBase + (Track << 22) + (Slot << 16); }
  bool IsEffect() const override { return true; }
  // Unloading also resets the slot's icon and colour.
  void UnloadPlugin() override {
    TDSPPlugin::UnloadPlugin();
    IconIndex = 0;
    Color = 0x565148;
  }
  // Re-evaluates whether the slot processes after its on flag changed.
  virtual void ActivityChanged() {}

  int32_t Track = 0, Slot = 0;
  uint8_t On = 1;            // the slot's on flag
  int32_t MixLevel = 12800;  // wet amount, 0..12800
  float DryLevel = 0;        // (12800 - MixLevel) / 12800
};

struct TFXSend {
  int32_t Level = 12800;  // 0..16000, 12800 = unity
  uint8_t On = 0;         // the route flag
};

struct TFXEQBand {
  int32_t Gain = 0;       // -1800..1800, hundredths of a dB
  int32_t Freq = 5777;    // 0..65536
  int32_t Width = 17500;  // 0..65536
};

constexpr int32_t kDefaultTrackColour = 0x716C63;

struct TFXTrack {
  int32_t Kind = 1;  // 0 master, 1 insert, 3 current
  std::string Name;  // the user's name; empty shows the default name
  int32_t Color = kDefaultTrackColour;
  int32_t Icon = 0;
  uint8_t Enabled = 1;
  uint8_t GroupStart = 0;     // a separator begins the track's group
  uint8_t Dock = 1;           // 0 left (master), 1 middle (inserts), 2 right (sends)
  float DelayMs = 0;          // manual delay, 0..1000
  uint8_t DelayPost = 1;      // the delay runs after gain
  int32_t OutputTarget = -1;  // device output pair, -1 none
  int32_t InputSource = -1;   // device input pair, -1 none
  uint8_t AllowThreaded = 1;
  uint8_t Polarity = 0;
  uint8_t SwapLR = 0;
  uint8_t EffectsEnabled = 1;
  uint8_t Armed = 0;          // armed for disk recording
  std::string ArmedFileName;  // the file an armed track records to
  int32_t Volume = 12800;  // 0..16000, 12800 = unity
  int32_t Pan = 0;         // -6400..6400
  int32_t StereoSep = 0;   // -64..64
  TFXSend Sends[kMixerTrackCount];
  TFXEQBand EQBands[kEQBands];
  TPluginRack Slots[kMixerSlots];

  // Host connection.
  int32_t HostInput = -1;             // -1 none, else 2 x the host port
  const float* InputLeft = nullptr;   // or the interleaved buffer
  const float* InputRight = nullptr;  // null when interleaved
  std::vector<float> Buffer;          // the track's stereo output, interleaved
};

extern TFXTrack FXTracks[kMixerTrackCount];
// The track selected in the mixer window.
extern int32_t SelectedTrack;

// "Master", "Insert n", "Current", or the user's name.
std::string GetMixerTrackName(int32_t track);
// The volume and send curve: (11^(v / 12800) - 1) / 10, exactly 1 at 12800.
float MixerVolumeToGain(int32_t volume);
// An EQ band frequency setting in Hz: 10 Hz at 0 to 16000 Hz at 65536.
double EQBandFrequencyHz(int32_t freq);

// Look, switches and delay to their defaults and every slot's plugin unloaded; parameters,
// EQ and sends are not touched.
void ResetMixerTrack(int32_t track);
// Slot s of track t; null outside the tracks and slots.
TPluginRack* MixerSlot(int32_t track, int32_t slot);
void SetMixerTrackName(int32_t track, const std::string& name);

// Recalculations after a change: the track's gain matrix, one EQ band's filter, and the
// routes from a track to a target after its send level changed.
void UpdateTrackGainMatrix(int32_t track);
void UpdateEQBand(int32_t track, int32_t band);
void UpdateTrackSendRoutes(int32_t track, int32_t target);
// Sends a track's values to everything that shows or follows them again (reason 17: after a
// load). The mixer model fills this in; until then nothing follows the track's values.
void UpdateTrackControls(int32_t track, int32_t reason);

}  // namespace kw
