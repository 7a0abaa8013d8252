// The channel: the plugin holder that carries everything an instrument of the song needs to
// sound (kind, sound settings, the objects it owns by kind) and the derived values the
// voices read every block. The song's channels are TPublicChannel; the browser's preview
// channel is a plain TChannel.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ACArticulator.h"
#include "engine/ChanWAVSample.h"
#include "engine/ExPlugin.h"
#include "engine/Vorn7.h"

namespace kw {

class TPluginFormControls;
class TMixVoice;
struct TQueuedNote;

// The note layers of a channel (a note's colour group).
constexpr int kNoteLayers = 16;
constexpr int kLayerHeldCapacity = 128;

// What the voices keep per note layer of a channel: the held notes of mono and arpeggio
// play, the layer's main and current voice, and the last note's parameters (portamento
// starts from them).
struct TChannelLayer {
  // The arpeggio table grows to its largest size once and keeps it.
  TChannelLayer() { Held.reserve(kLayerHeldCapacity); }
  std::vector<TMixVoice*> Held;   // sorted by pitch for arpeggios, else by start
  TMixVoice* MainVoice = nullptr;
  TMixVoice* CurrentVoice = nullptr;
  float LastParams[5] = {0, 1, 6000, 0, 0};
  bool HasPrevious = false;
  // The arpeggio of the layer: its step position (0x7FFFFFFF none), the table of note
  // parameters the voices step through (capacity kept), the chord it was built from and
  // whether it must be built again before the next step.
  int32_t StepPos = 0x7FFFFFFF;
  std::vector<std::array<float, 5>> ArpTable;
  int32_t ChordInUse = -1;
  bool Rebuild = true;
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

// The gain curve of volumes and velocities: x = value / full scale gives x when x is exactly
// 1, else (e^(x ln 11) - 1) / 10.
float ChannelGainCurve(double x);
// The time knobs' curve: 1024 is one step; the length in ticks.
int32_t TimeKnobTicks(int32_t value);

class TChannel : public TChanPlugin {
 public:
  TChannel();
  ~TChannel() override;
  // The holder's side: the track a whole generator renders into and whether voices play.
  int32_t GeneratorTrack() const override { return MixerTrack; }
  bool VoicesPlaying() const override { return VoiceCount > 0; }

  // Every setting to its default (under the mixer lock), a new empty sample, user name and
  // icon cleared, then the derived values.
  void ResetSettings();
  // Frees what the channel holds by kind: voices, sample, synthesizer, plugin, articulator.
  virtual void ClearContents();
  // The pitch value (cents relative to the sample's root key).
  virtual void UpdatePitch();
  virtual void SetStretchTime(int32_t time, bool refresh);
  // Every derived value; true when time stretching is in force.
  virtual bool RecalcAll();
  virtual bool AcceptsSamples() const { return true; }
  // Loads a file by its kind: a channel state (".tst"), a file for the channel's plugin, or
  // a source (SourceKindOf: sample files, XI instruments, synth riffs, drum patches, speech
  // files) read into the work sample and precomputed into the channel's sample. The file the
  // channel already holds is not read again; an empty name drops the sample; a failed load
  // leaves an empty sample that keeps the file's name. Mode bits: lfNameAfterFile,
  // lfRefreshEditor, lfInteractive (a speech file is edited first, the sample is fitted to
  // the tempo), lfPreview (at most 18 beats are decoded). False when nothing was loaded.
  virtual bool LoadFile(const std::string& fileName, int32_t mode);
  // The sample goes to the synthesizer or plugin that uses it.
  virtual void SampleChanged();
  virtual void Notify(int32_t code) { (void)code; }
  virtual void NoteStarted() {}
  // Negative IDs that never meet a plugin's: 32 per note, 4096 per slot.
  virtual int32_t VoiceID(int32_t note, int32_t slot) const { return -(0x22000 + 4096 * slot + 32 * note); }
  virtual void SetKind(int32_t kind, bool rename) { (void)kind, (void)rename; }
  virtual void SetMixerTrack(int32_t track) { MixerTrack = track; }
  virtual void ApplySynthDefaults();
  // The preview channel keeps no name.
  void SetName(const std::string& name) override { (void)name; }
  // The holder's caption with the mixer track the channel plays into.
  std::string GetCaption(int32_t flags) const override;
  // A processing event to the hosted plugin (1 polyphony, 2 pan, 3 volume, 4 pitch), as
  // its value and flags; without a plugin nothing.
  virtual void SendPluginEvent(int32_t event, int32_t a, int32_t b) {
    if (Plugin) Plugin->ProcessEvent(event, a, b);
  }
  // The plugin's voices play through the engine's voice interface, or its own; -1 a
  // channel without such a plugin.
  virtual int32_t PluginVoiceType() const { return Plugin ? (Plugin->HasVoiceInterface() ? 1 : 2) : -1; }

  // Loads the channel's sample file again, keeping the channel's name and root key.
  void ReloadSample();
  // The sample's file (located) in the audio editor, or in the pitch corrector; a sample kept
  // on disk is read into memory first, so that the editor's changes come back. The editor
  // search's answer (OpenInEditorPlugin); 0 without a sample file.
  int32_t EditSample();
  int32_t PitchCorrectSample();
  // The loader of a source kind into a sample; 0 on success.
  int LoadSource(TWAVSample& target, int32_t kind, const std::string& fileName, int32_t mode);
  // Swaps the settings the undo history keeps of a channel with another channel object's.
  void SwapSettings(TChannel& other);
  void CopySettingsFrom(TChannel& source);

  // ---- Derived values.
  // Pan value, gain, pitch value and mod values.
  void RecalcSettings();
  void RecalcPan();
  void RecalcGain();
  void RecalcMods();
  // Gate, time shift, arpeggio step and portamento lengths in ticks.
  void RecalcTimeLengths();
  void RecalcTracking();
  // Layer weights from the crossfade; the voices go when the count changes.
  void UpdateLayerCrossfade();
  // The synthesizer reset with its gains; every layer's step position none.
  void ResetVoiceState();
  // The articulator's base and amounts from pan (minimum) and volume (maximum).
  void RecalcArticulator();
  bool StretchActive() const;
  int32_t TempoBinding() const;
  int32_t SampleUseFlags() const;
  // The source read again into the work sample and precomputed into the channel's sample.
  void RecomputeSample();
  void SetMaxPolyphony(int32_t n);

  // ---- What the voices read.
  // How the voices play the channel: 0 sample voices, 1 a plugin that plays sample voices,
  // 2 a plugin's own voices, 3 layer, 4 articulator.
  int32_t VoiceType() const;
  float VoicePan() const { return PanValue; }
  float VoiceGain() const { return GainValue; }
  float VoicePitch() const { return PitchValue; }
  float VoiceModX() const { return ModXValue; }
  float VoiceModY() const { return ModYValue; }
  int32_t GateTicks() const { return GateLength; }
  int32_t ArpStepTicks() const { return std::max<int32_t>(1, ArpStepLength); }
  int32_t PortaTicks() const { return PortaLength; }
  // The note with voice ID 0x7FFFFFFF: the channel's held note follows it (live input).
  virtual void HeldNoteUpdate(const TQueuedNote& event) { (void)event; }
  // A layer's held list changed; the channel re-reads it (arpeggio chords).
  virtual void HeldListChanged(int32_t layer);
  // The layer's main voice glides to its newest held note (or back to itself).
  virtual void RetargetMainVoice(int32_t layer);
  // The voices count notes shown as playing (the song's channels show them).
  virtual void AddSoundingNotes(int32_t n) { (void)n; }
  // The channel's index in the song's list; -1 outside it.
  virtual int32_t ListIndex() const { return -1; }

  TChannelLayer Layers[kNoteLayers];
  int32_t VoiceCount = 0;         // voices of the channel in the pool

  int32_t Kind = ckSampler;
  uint8_t Enabled = 1;
  bool EnableButtonDown = true;  // the enable button's down state: the channel plays
  int32_t Volume = 10000;        // 0..12800
  int32_t Panning = 6400;        // 0..12800, 6400 centre
  int32_t Pitch = 0;             // cents
  int32_t ModX = 256;            // filter frequency
  int32_t ModY = 0;              // filter bandwidth
  int32_t FilterType = 0;
  int32_t SlideTime = 500;       // portamento time
  int32_t MixerTrack = 0;
  int32_t TimeShift = 0;         // 0..1024
  int32_t SwingMix = 128;        // 0..128
  // Level offsets: panning, volume multiplier, the fifth offset (stored, read by nothing),
  // modulation X, modulation Y.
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
  std::unique_ptr<TVorn7> Vorn7;                  // channels of kind 1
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
  std::vector<float> LayerWeights;     // one per child while crossfading
  int32_t CutGroup = 0, CutByGroup = 0;
  int32_t SampleRateValue = 0;
  bool SampleMissing = false;   // the sample file could not be found
  uint8_t Selected = 0;
  uint8_t CompactRow = 0;       // the rack row shows as a thin strip
  uint8_t RecordingMark = 0;    // live notes were recorded for the channel
  int32_t SourceKind = -1;      // the loaded source's type, -1 none
  uint8_t PluginTakesLevels = 0;  // the plugin applies pan, volume and pitch itself
  uint8_t TempoSyncedLoad = 0;    // the sample was fitted to the tempo when loaded
  int32_t CreationRate = 0;
  float Vorn7Gains[2] = {0, 0};   // the synthesizer's output gains

  // Derived values.
  float PanValue = 0, GainValue = 0, PitchValue = 0, ModXValue = 1, ModYValue = 0;
  float VelMiddleGain = 0;
  float VelScales[3] = {0, 0, 0};
  float KeyMiddleOffset = 0;
  float KeyScales[3] = {0, 0, 0};
  uint8_t AnyTracking = 0;
  uint8_t Stretching = 0;
  float TimeFactor = 1.0f;
  int32_t GateLength = 1, TimeShiftLength = 0, ArpStepLength = 1, PortaLength = 0;

 protected:
  bool LoadChannelState(const std::string& fileName);
  // The source into the work sample, fitted to the tempo and precomputed (only when the
  // channel does not hold that file already).
  bool LoadSampleStep(const std::string& fileName, int32_t mode);
  void FitToTempo(TChanWAVSample& work, int32_t mode);
  // The channel's part of a plugin's unload and load.
  void KillHolderVoices() override;
  void NativePluginLoaded() override;
};

// Cut group and cut-by group := a free group (on) or 0.
void SetCutBySelf(TChannel* channel, bool on, bool withUndo);
// Every channel of the list recomputes its settings and its time lengths.
void RecalcAllChannels();
// True when a channel of the list follows the song tempo (TempoBinding above 0).
bool AnyTempoBoundChannel();
// Every channel bound to the tempo makes its sample again for the current tempo: a stretched
// sample is stretched again from its source; a synth riff following the tempo forgets the
// tempo it was rendered at and is rendered again from its file.
void RestretchAllChannels();
// For samplers and audio clips with a cut group whose sample is no used loop and has no
// volume envelope: the event's IDs from the cut groups, and true.
bool CutGroupVoiceIDs(const TChannel* channel, TQueuedNote& event);
// Builds the arpeggio table of a layer slot from the chord or the held notes.
void BuildArpTable(TChannel* channel, int32_t slot);
// The slot's table is rebuilt before the next step; its stepping voices rebuild too.
void MarkLayerSlotDirty(TChannel* channel, int32_t slot);
// Reads the channel's source again into the work sample (from the preview channel when it
// still holds it, else from its file); false when there is no source.
bool ReloadSourceIntoWorkSample(TChannel& channel);
// Processes the work sample by the channel's settings (resampling, stretching, loop
// unrolling, the precomputed effects) and swaps it in as the channel's sample, after the
// voices playing the old one have ended. True (the sample changed).
bool PrecomputeSample(TChannel& channel);
// Set while the channel editor refreshes its controls: no sample is recomputed.
extern bool SuppressSampleRecompute;
// The chord table: the intervals of each chord (semitones between neighbouring notes). The
// main window fills it from its chord file (LoadChordsMap); a test may too.
extern std::vector<std::vector<int32_t>> ChordTable;

}  // namespace kw
