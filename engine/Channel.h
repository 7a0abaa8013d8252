// A channel: the plugin holder that carries what an instrument of the song needs to sound.
// Here are the settings the project files and the undo history carry, the objects a channel
// owns by kind (the Vorn7 synthesizer, the automation articulator) and the operations the
// song model calls. The derived values the voices read, the sample precomputation and the
// plugin notifications are added by the channel's own work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ACArticulator.h"
#include "engine/DSPPlugin.h"
#include "engine/Vorn7.h"
#include "song/ProjectFileLayout.h"

namespace kw {

// Channel kinds.
enum : int32_t {
  ckSampler = 0,
  ckVorn7 = 1,
  ckGenerator = 2,
  ckLayer = 3,
  ckAudioClip = 4,
  ckAutoClip = 5,
};

// The settings of a channel kept as one block: the undo history copies and swaps it whole
// (kind 0x1000), and the project files carry its parts. Plain data only.
struct TChannelSettings {
  TKwPSoundSettings Sound{6400, 10000, 0, 256, 0, 0};
  TKwPLevelOffsets Offsets{0, 12800, 0, 0, 0};  // pan, volume multiplier, fifth, mod X, mod Y
  TKwPTracking Tracking[2]{{100, 0, 0, 0}, {60, 0, 0, 0}};  // velocity, keyboard
  TKwPPolyphony Poly{0, 500, 0};
  TKwPEchoDelay Delay{0, 12800, 0, 4, 144};
  int32_t DelayModY = 128, DelayModX = 128;
  int32_t TimeShift = 0;  // fine time shift, 0..1024
  int32_t SwingMix = 128;
  int32_t Tone = 128;     // one-pole feedback filter of the precomputed effects
  int32_t RingModMix = 0, RingModFreq = 128;
  int32_t LPCutoff = 1024, LPResonance = 0;
  int32_t Boost = 0, FadeOut = 0, FadeIn = 0;
  int32_t StereoShift = 2048, Pogo = 256;
  int32_t ReverbAmount = 0, ReverbType = 1;  // decay time in 1/256 s, algorithm
  int32_t MixerTrack = 0;
  uint8_t SwapStereo = 0, FadeStereo = 0, Reverse = 0;
  uint8_t LayerFlags = 0;  // bit 0 random, bit 1 crossfade
  uint8_t Enabled = 1;
  int32_t CutGroup = 0, CutByGroup = 0;
  int32_t SampleRateValue = 0;
  TKwPChannelBlock Block = DefaultChannelBlock();

  static TKwPChannelBlock DefaultChannelBlock();
};

// The sample settings a channel keeps until it holds its channel sample object; the
// envelope/LFO sets are the 17 parameter words of each set in target order (panning,
// volume, filter cutoff, filter resonance, pitch).
struct TChannelSampleSettings {
  TChannelSampleSettings();
  std::string FileName;
  int32_t RootNote = 60;
  double FineTune = 0;
  uint8_t PingPong = 0, UseLoopPoints = 0, Resample = 0, KeepOnDisk = 0;
  uint8_t LoadRegions = 0, LoadAcidMarkers = 0;
  int32_t EnvLFO[5][17];
  bool Loaded = false;  // frames were loaded from the file
};

class TChannel : public TDSPPlugin {
 public:
  TChannel();

  // Sound and sample settings to their defaults (under the mixer lock); user name and icon
  // cleared.
  void ResetSettings();
  // Frees what the channel holds by kind: its sample, Vorn7 object, plugin and articulator.
  virtual void ClearContents();
  // A new kind: contents cleared, the kind's objects made and its defaults applied.
  virtual void SetKind(int32_t kind, bool rename);
  // Loads a sample file (an empty name drops the sample); false when nothing could be
  // loaded. Until the sample loaders exist a file loads when it exists.
  virtual bool LoadFile(const std::string& fileName, int32_t mode);
  virtual void RecalcAll() {}
  virtual void UpdatePitch() {}
  // Monophonic, portamento time 1024 and cut by self for a channel with a Vorn7 object.
  void ApplySynthDefaults();
  void SetStretchTime(int32_t time, bool refresh);
  // Reads the channel's sample file again.
  void ReloadSample();
  int32_t Kind() const { return KindOrTrack; }

  int32_t KindOrTrack = ckSampler;
  TChannelSettings Settings;
  TChannelSampleSettings Sample;
  std::vector<int32_t> LayerChildren;  // child channel indexes
  uint8_t Selected = 0;
  uint8_t CompactRow = 0;
  std::unique_ptr<TVorn7> Vorn7;             // kind 1 only
  std::unique_ptr<TACArticulator> Articulator;  // kind 5 only
};

// The default colour of a channel kind (red in the low byte).
uint32_t ChannelKindColour(int32_t kind);
// Cut group and cut-by group := a free group (On) or 0.
void SetCutBySelf(TChannel* channel, bool on, bool withUndo);

}  // namespace kw
