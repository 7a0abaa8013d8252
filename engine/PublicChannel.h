// A channel of the song as the rest of the program sees it: its settings as the project
// format carries them and the event-ID dispatch applies them, with the recalculations that
// follow a change. The engine's channel classes fill the recalculations in; until then each
// does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ChanWAVSample.h"
#include "engine/ACArticulator.h"
#include "engine/ExPlugin.h"

namespace kw {

class TPluginFormControls;
class TSSGrid;
class TMixVoice;
struct TQueuedNote;

// The note layers of a channel (a note's colour group).
constexpr int kNoteLayers = 16;
constexpr int kLayerHeldCapacity = 128;

// What the voices keep per note layer of a channel: the held notes of mono and arpeggio
// play, the layer's main and current voice, and the last note's parameters (portamento
// starts from them).
struct TChannelLayer {
  TChannelLayer() { Held.reserve(kLayerHeldCapacity); }
  std::vector<TMixVoice*> Held;   // sorted by pitch for arpeggios, else by start
  TMixVoice* MainVoice = nullptr;
  TMixVoice* CurrentVoice = nullptr;
  float LastParams[5] = {0, 1, 6000, 0, 0};
  bool HasPrevious = false;
};

// Channel kinds.
enum : int32_t { ckSampler = 0, ckVorn7 = 1, ckPlugin = 2, ckLayer = 3, ckAudioClip = 4, ckAutomation = 5 };

// The channel block of the project format (116 bytes), with the values a reset gives.
struct TChannelBlock {
  int32_t RiffTempo = -1;     // synth-riff tempo in BPM, 60..240
  uint8_t ViewMode = 0;       // the sample view's display mode
  uint8_t ViewStereo = 0;     // the sample view shows both channels
  uint8_t Spare6[2] = {};     // carried unchanged
  uint8_t UseRiff = 1;
  uint8_t RemoveDC = 0;
  uint8_t EchoFlags = 0;      // bit 1 ping-pong, bit 2 fat mode
  uint8_t MainPitchOn = 1;    // "Enable main pitch"
  int32_t RiffNumber = -1;
  int32_t DrumP0 = 60;
  float DrumP[5] = {1, 1, 1, 1, 1};
  int32_t ArpDirection = 0;
  int32_t ArpRange = 1;       // octaves, 0..6
  int32_t ArpChord = -1;      // the chord selector's index minus 2
  int32_t ArpTime = 1024;     // 450..1447, 1447 = hold
  int32_t ArpGate = 48;       // 0..48
  uint8_t ArpSlide = 0;
  uint8_t Spare61 = 0;        // carried unchanged
  uint8_t FullPorta = 1;
  uint8_t AddToKey = 0;
  int32_t GateTime = 1447;    // 450..1447, 1447 = off
  int32_t KeyLow = 0, KeyHigh = 256;
  int32_t LayerCrossfade = 0; // 0..256
  uint8_t Normalize = 0;
  uint8_t ReversePolarity = 0;
  uint8_t Spare82 = 0;        // carried unchanged
  uint8_t DeclickMode = 0;
  int32_t CrossfadeLoop = 0;
  int32_t TrimThreshold = 0;
  int32_t ArpRepeat = 1;      // 1..6
  int32_t StretchTime = 0;
  int32_t PitchShift = 0;     // cents
  int32_t StretchMultiplier = 0;
  int32_t StretchMode = 0;
  int32_t PitchRange = 2;     // pitch knob range in semitones, 1..48
};
static_assert(sizeof(TChannelBlock) == 116);
static_assert(offsetof(TChannelBlock, ArpDirection) == 40 && offsetof(TChannelBlock, GateTime) == 64 &&
              offsetof(TChannelBlock, ArpRepeat) == 92 && offsetof(TChannelBlock, PitchRange) == 112);

// Velocity (0) or keyboard (1) tracking: the middle value and the amounts to panning,
// modulation X and modulation Y.
struct TChannelTracking {
  int32_t Middle = 0;
  int32_t Amount[3] = {};
};

// The settings of the built-in bass-line synthesizer, one per parameter number 259..293.
struct TVorn7Block {
  static constexpr int32_t kFirst = 259, kLast = 293;
  int32_t Values[kLast - kFirst + 1] = {};
};

class TPublicChannel : public TChanPlugin {
 public:
  TPublicChannel();
  ~TPublicChannel() override;
  int32_t HolderID() const override { return Index << 16; }
  // The holder's side: the track a whole generator renders into, whether voices play, and
  // the channel's part of a plugin's load and unload.
  int32_t GeneratorTrack() const override { return MixerTrack; }
  bool VoicesPlaying() const override { return VoiceCount > 0; }
  void SetIndex(int32_t index) { Index = index; }

  // Every setting to its default (under the mixer lock), a new empty sample, user name and
  // icon cleared.
  void ResetSettings();
  // Frees what the channel holds by kind: its sample, Vorn7 block, plugin and articulator.
  virtual void ClearContents();
  // A new kind: contents cleared, the kind's objects made and its defaults applied; the
  // same kind changes nothing.
  virtual void SetKind(int32_t kind, bool rename);
  // Loads a source into the channel's sample by its kind (SourceKindOf): sample files
  // through LoadSampleFile, XI instruments, synth riffs, drum patches and speech files
  // through their loaders, with the slice grid beside them. An empty name drops the sample;
  // a failed load leaves an empty sample that keeps the file's name. Mode bits: 4 and 8 an
  // interactive load (a speech file is edited first), 16 a preview (at most 18 beats are
  // decoded). False when nothing was loaded.
  virtual bool LoadFile(const std::string& fileName, int32_t mode);
  // Loads the channel's sample file again.
  void ReloadSample();
  // The loader of a source kind into the sample; 0 on success.
  int LoadSource(int32_t kind, const std::string& fileName, int32_t mode);
  // Monophonic, portamento time 1024 and cut by self for a channel with a Vorn7 block.
  void ApplySynthDefaults();
  void SetStretchTime(int32_t time, bool refresh);
  // Swaps the settings the undo history keeps of a channel with another channel object's.
  void SwapSettings(TPublicChannel& other);
  void CopySettingsFrom(TPublicChannel& source);
  // A new name is told to the host (the channel list changed).
  void SetName(const std::string& name) override;
  TSSGrid* Grid() const { return StepGrid.get(); }

 protected:
  void KillHolderVoices() override;
  // A plugin a project names that is not installed keeps the channel's kind (the holder
  // keeps its state for the next save); otherwise the channel becomes a sampler.
  void PluginLoadFailed() override;
  void NativePluginLoaded() override;

 public:

  // Recalculations after a setting changed.
  virtual void RecalcVolume() {}
  virtual void RecalcPanning() {}
  virtual void RecalcSoundSettings() {}
  virtual void UpdatePitch() {}
  virtual void RecalcTimings() {}
  virtual void RecalcTracking() {}
  virtual void RecalcLayerWeights() {}
  virtual void RecalcAll() {}
  // The 16 arpeggiator states are marked changed.
  virtual void ArpStatesChanged() {}
  // Releases the channel's voices (those not held by live input).
  virtual void ReleaseVoices() {}

  // ---- Live input. The channel object fills these in (velocity curve, step editing,
  // recording, held notes); until then the channel keeps the pedal state, live notes play
  // nothing, and a note-off releases the voices of the key that were queued for it.
  // A live note: velocity > 0 a note-on, velocity <= 0 a note-off with release velocity
  // -velocity.
  virtual void LiveNote(int32_t note, int32_t velocity) {}
  // The hold pedal: 0 up, 1 hold, 2 sostenuto; nothing when the on/off state stays.
  virtual void SetHoldPedal(int32_t state);
  // Releases the channel's voices of a key (release velocity -1: none given).
  virtual void NoteOff(int32_t key, int32_t releaseVelocity);
  // The enable button set up or down; with click its handler applies it (the channel plays
  // while the button is down).
  void SetEnableButtonDown(bool down, bool click);
  // When the channel is the only enabled one, every channel is enabled again; else only it
  // stays enabled. With groupOnly the channels of its filter group only.
  void ToggleSolo(bool groupOnly);
  int32_t HoldPedal = 0;
  // ---- What the voices read and keep. The channel object fills in the held-note and
  // arpeggio operations of live input; until then these give the plain behaviour.
  // Negative IDs that never meet a plugin's: 32 per note, 4096 per slot, 0x11000 per channel.
  int32_t VoiceID(int32_t note, int32_t slot) const {
    return -(0x33000 + 0x11000 * Index + 4096 * slot + 32 * note);
  }
  // How the voices play the channel: 0 sample voices, 1 a plugin that plays sample voices,
  // 2 a plugin's own voices, 3 layer, 4 articulator.
  int32_t VoiceType() const;
  // Derived values: pan -1..1, gain, pitch in cents (pitch + sample fine tune - root key),
  // mod X and mod Y 0..1.
  float VoicePan() const { return (Panning + LevelOffsets[0] - 6400) / 6400.0f; }
  float VoiceGain() const;
  float VoicePitch() const;
  float VoiceModX() const { return (ModX + LevelOffsets[3]) / 256.0f; }
  float VoiceModY() const { return (ModY + LevelOffsets[4]) / 256.0f; }
  // Lengths in ticks of the time knobs: gate, arpeggio step, portamento.
  int32_t GateTicks() const;
  int32_t ArpStepTicks() const;
  int32_t PortaTicks() const;
  // The note with voice ID 0x7FFFFFFF: the channel's held note follows it (live input).
  virtual void HeldNoteUpdate(const TQueuedNote& event) { (void)event; }
  // A layer's held list changed; the channel re-reads it (arpeggio chords).
  virtual void HeldListChanged(int32_t layer) { (void)layer; }
  // The layer's main voice glides to its newest held note (or back to itself).
  virtual void RetargetMainVoice(int32_t layer);

  TChannelLayer Layers[kNoteLayers];
  int32_t VoiceCount = 0;         // voices of the channel in the pool
  int32_t SoundingNotes = 0;      // notes shown as playing (locked adds from the voices)

  int32_t Index = 0;
  int32_t Kind = ckSampler;
  uint8_t Enabled = 1;
  bool EnableButtonDown = true;  // the enable button's down state: the channel plays
  int32_t Volume = 10000;        // 0..12800
  int32_t Panning = 6400;        // 0..12800, 6400 centre
  int32_t Pitch = 0;             // cents
  int32_t ModX = 256;            // filter frequency
  int32_t ModY = 0;              // filter bandwidth
  int32_t FilterType = 0;
  int32_t SlideTime = 820;       // portamento time
  int32_t MixerTrack = 0;
  int32_t TimeShift = 0;         // 0..1024
  int32_t SwingMix = 128;        // 0..128
  // Level offsets: panning, volume, pitch, modulation X, modulation Y.
  int32_t LevelOffsets[5] = {0, 12800, 0, 0, 0};
  // Echo delay.
  int32_t DelayFeedback = 0;     // 0..25600
  int32_t DelayPanning = 12800;  // 0..25600, 12800 centre
  int32_t DelayPitch = 0;        // cents
  int32_t DelayEchoes = 4;       // 1..10
  int32_t DelayTime = 144;       // 0..384
  int32_t DelayModY = 128;
  int32_t DelayModX = 128;
  TChannelTracking Tracking[2];
  TChannelBlock Block;
  std::unique_ptr<TVorn7Block> Vorn7;             // channels of kind 1
  std::unique_ptr<TACArticulator> Articulator;    // automation clip channels
  std::unique_ptr<TChanWAVSample> Sample;
  TPluginFormControls* Editor = nullptr;  // the channel's own editor while it exists (not owned)

  // Further settings the project files carry.
  int32_t MaxPolyphony = 0;     // 0..99, 0 = unlimited
  uint8_t PolyFlags = 0;        // bit 0 monophonic, bit 1 portamento
  int32_t Tone = 128;           // one-pole feedback filter of the precomputed effects
  int32_t RingModMix = 0, RingModFreq = 128;
  int32_t LPCutoff = 1024, LPResonance = 0;
  int32_t Boost = 0, FadeOut = 0, FadeIn = 0;
  int32_t StereoShift = 2048, Pogo = 256;
  int32_t ReverbAmount = 0, ReverbType = 1;  // decay time in 1/256 s, algorithm
  uint8_t SwapStereo = 0, FadeStereo = 0, Reverse = 0;
  uint8_t LayerFlags = 0;       // bit 0 random, bit 1 crossfade
  std::vector<int32_t> LayerChildren;  // child channel indexes
  int32_t CutGroup = 0, CutByGroup = 0;
  int32_t SampleRateValue = 0;
  bool SampleMissing = false;   // the sample file could not be found
  uint8_t Selected = 0;
  uint8_t CompactRow = 0;       // the rack row shows as a thin strip
  int32_t FilterGroup = 0;
  uint8_t RecordingMark = 0;    // live notes were recorded for the channel
  std::unique_ptr<TSSGrid> StepGrid;
};

// The default colour of a channel kind (red in the low byte).
uint32_t ChannelKindColour(int32_t kind);
// Cut group and cut-by group := a free group (on) or 0.
void SetCutBySelf(TPublicChannel* channel, bool on, bool withUndo);

}  // namespace kw
