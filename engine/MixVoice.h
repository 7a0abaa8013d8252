// Voices and queued notes. A note is first queued with an engine-tick start time (from song
// playback, keyboards, plugins, layers, echoes, arpeggios or the metronome); at its tick the
// render step turns it into a TMixVoice from a pool that grows when all are in use. A voice
// plays a sampler channel's sample through a resampler, five envelopes, a filter and a
// declicker; drives a voice of a native plugin; or only steers other voices (arpeggio
// masters and held notes, mono held notes, articulator voices).
#pragma once

#include <cstdint>
#include <memory>

#include "audio/Articulator.h"
#include "audio/ChanFilter.h"
#include "audio/DSP_Resample.h"
#include "engine/ChanWAVSample.h"
#include "engine/DSPPlugin.h"
#include "engine/Declicker.h"

namespace kw {

class TChannel;
class TLocalRenderer;
class TBufList;
class TQuickList;

// Special ticks of the engine.
constexpr int32_t kOpenUntilNoteOff = 0x7FFFFFFC;
constexpr int32_t kOpenHeld = 0x7FFFFFFD;     // arpeggio steps and held main voices
constexpr int32_t kUntilSampleEnd = 0x7FFFFFFE;
constexpr int32_t kNoTick = static_cast<int32_t>(0x80000001u);
constexpr int32_t kNoVoiceID = 0x7FFFFFFF;     // update the channel's held note, no voice

// Note flags.
enum : int32_t {
  nfLayerMask = 0x0F,
  nfPorta = 0x10,
  nfStretched = 0x20,
  nfNoEcho = 0x10000,
  nfArpLinked = 0x20000,
  nfEchoCopy = 0x40000,
  nfNoArp = 0x80000,
  nfPrecountSilent = 0x100000,
  nfPreview = 0x200000,
};

// Parameter order of notes and voices.
enum : int { npPan = 0, npGain = 1, npPitch = 2, npModX = 3, npModY = 4, kNoteParams = 5 };

// A queued note event (kept in QueuedNotes; 64 bytes with 32-bit pointers).
struct TQueuedNote {
  int32_t Start;
  int32_t End;
  int32_t Source;            // -1 none; else the playing-source code
  TChannel* Channel;
  int32_t VoiceID;
  int32_t MatchID;
  float Params[kNoteParams]; // pan -1..1, gain, pitch (cents), mod X, mod Y
  int32_t FinePitch;         // cents
  float Release;             // 0..1
  int32_t Flags;
  int32_t Slot;              // -1 none
  TChannel* Second;    // the layer channel the note came through
};

// Voice stages and kinds.
enum : int32_t { vsPlaying = 0, vsNoteOff = 1, vsFading = 2, vsFinished = 4 };
enum : int32_t {
  vkSound = 0,
  vkElsewhere = 1,      // the channel makes the sound (native plugin, synthesizer)
  vkArticulator = -1,
  vkMonoHeld = -10,
  vkArpHeld = -20,
  vkArpMaster = -21,
};

class TMixVoice {
 public:
  TMixVoice();
  ~TMixVoice();
  TMixVoice(const TMixVoice&) = delete;
  TMixVoice& operator=(const TMixVoice&) = delete;

  // Identity.
  int32_t Source = -1;
  TChannel* Channel = nullptr;
  TChannel* Second = nullptr;
  TWAVSample* Sample = nullptr;
  intptr_t PluginHandle = kNoPluginVoice;
  int32_t Track = 0;
  int32_t MatchID = 0;
  int32_t VoiceID = 0;
  int32_t Layer = 0;
  int32_t Start = 0, End = 0;
  int32_t StartFrame = 0;  // the render frame the voice started at
  int32_t Stage = vsPlaying;
  int32_t Kind = vkSound;
  int32_t Slot = -1;
  int32_t Flags = 0;

  // Parameters: current, as started, and the values derived for this block.
  float Params[kNoteParams] = {};
  float StartParams[kNoteParams] = {};
  float PanValue = 0, Volume = 0, PitchCents = 0, ModX = 0, ModY = 0;
  float GainL = 0, GainR = 0;        // the gains of the last block
  // The speed and the pan-law gains last computed, with the inputs they came from: those move at
  // ticks or on events, so a sub-block between them reuses the results (RenderVoice).
  double SpeedRatio = -1, SpeedNudge = 1, Speed = 1;
  float SpeedCents = 0;
  float PanIn = 0, VolumeIn = -1, PanGainL = 0, PanGainR = 0;
  int32_t PanLawIn = -1;
  int32_t GlideTicks = 0;
  float GlideDelta[kNoteParams] = {};
  int32_t FinePitch = 0;
  float Release = 0.5f;

  // Filter.
  TChanFilter Filter;
  TFilterState FilterState[2];
  bool FilterOn = false;

  // Envelopes (pan, volume, cutoff, resonance, pitch) and the values they give.
  TEnvLFOState Env[kEnvLFOSets];
  float EnvPan = 0, EnvVolume = 1, EnvCutoff = 0, EnvResonance = 0, EnvPitch = 0;

  const TDeclicker* Declicker = nullptr;
  TDeclickState Declick;
  float LastFrame[2] = {0, 0};
  bool ByPlugin = false;
  bool ScalePluginGain = false;  // the plugin asked for its gain scaled by the channel's
  bool Looping = false;
  bool EndsWithoutDeclick = false;  // a clip's range that ends hard, without the release fade

  // Arpeggio, slide and mono.
  int32_t ArpMember = 0;   // -1 range mode, 0 none, 1 master candidate, 2 held note
  int32_t MonoMember = 0;
  int32_t ArpMode = 0;     // 0 none, 1 arpeggio, 2 slide, 3 step slide
  int32_t ChordIndex = -1;
  int32_t GateEnd = kNoTick, NextStep = kNoTick;
  float PitchOffset = 0, PitchOffsetStep = 0;
  TMixVoice* Child = nullptr;
  TMixVoice* ArpMaster = nullptr;  // the master that started this arpeggio step
  bool Restart = false;
  float ArpLastPitch = 0;  // the pitch of the last entry played, where a restart goes on from
  // The note's velocity on the tracking scale (the gain curve of velocity / 128).
  float TrackVelocity = 0;

  // Articulator.
  double ArtPos = 0, ArtLength = 0;
  int32_t ArtOutput = -1;
  TArticulatorState ArtState;

  int32_t DisplayKey = 0x7FFFFFFF;  // 0x7FFFFFFE: no keyboard display
  int32_t FirstRender = 1;          // 1 ramp up from 0, 2 start at full gain, 0 done
  bool NoteOffDone = false;

  TResampler Resampler;
};

// ---- The engine's voice state (exists from InitMixEngine to DoneMixEngine).
extern TBufList* QueuedNotes;     // sorted by start, latest first; taken from the end
extern TMixVoice** VoicePool;     // ActiveVoiceCount active, then idle ones
extern int32_t VoicePoolSize;
// The voices the pool is made with, so that the audio thread makes none for a busy song (live
// clips in every lane over a dense pattern sound some 80 at once); a few MB in all.
constexpr int32_t kVoicePoolStart = 128;
extern int32_t ActiveVoiceCount;
extern TQuickList* ArticulatorVoices;

void CreateVoicePool();
void FreeVoicePool();

// ---- Queueing (each takes the mixer lock).
void QueueChannelNote(TChannel* channel, int32_t voiceID, int32_t matchID, int32_t length, int32_t note,
                      float gain);
// From a pattern note: pan, velocity curve, pitch, mods, fine pitch, release, flags.
struct TNoteEvent;
void QueueNoteEvent(TChannel* channel, const TNoteEvent& note, int32_t start, int32_t length, int32_t source);
void QueueEvent(const TQueuedNote& event);
// A pattern note's parameters, fine pitch, release, flags and slot into a queued note.
void NoteEventToQueued(const TNoteEvent& note, TQueuedNote& event);
// The velocity curve: v / 100 gives 1.0 exactly at 100.
float VelocityToGain(int32_t velocity);
// A note's gain back on the tracking scale: the gain curve of its velocity / 128.
float GainToTrackVelocity(float gain);

// ---- Voice life.
TMixVoice* StartVoice(const TQueuedNote& event);
bool VoiceNoteOff(TMixVoice* v);
void ReleaseVoice(TMixVoice* v);
void StartFadeOut(TMixVoice* v, int32_t atFrame = 0);
void KillVoice(TMixVoice* v);
void FreeVoice(TMixVoice* v);
void RemoveVoice(TMixVoice* v, int32_t index);
void SkipVoiceTo(TMixVoice* v, int32_t ticks, bool advanceDeclick);
// The voice glides to params over ticks.
void SetupVoiceGlide(TMixVoice* v, const float params[kNoteParams], int32_t ticks);
// A slide note: the voices of the channel's layer (sounding or released) glide to the targets
// over length + 1 ticks (length 0: in one). Relative: the target pitch counts from the highest
// sounding pitch (6000 when none sounds, and then released voices keep theirs), and each
// voice keeps its distance to it.
void ApplySlideNote(TChannel* c, const float targets[kNoteParams], int32_t layer, bool relative, int32_t length);

// ---- Bulk operations (each under the mixer lock).
void FlushVoices();
void KillChannelVoices(TChannel* holder);
void KillPluginVoices(TChannel* holder);
// The voices of the channel whose volume envelope is in its release (or over) have that
// envelope switched off: the envelope was turned off while they faded.
void EndReleasingVolumeEnvelopes(TChannel* holder);
void KillPortaVoices();
void ReleaseAllVoices();
void ReleaseSongVoices();
void ReleaseSourceVoices(int32_t source);
void ReleaseVoiceRange(int32_t lo, int32_t hi, float release);
void ReleaseVoiceRangeNoValue(int32_t lo, int32_t hi);
void ReleasePluginVoices(TChannel* holder);
void ReleasePortaVoices();

// ---- The render step's calls (inside the mixer lock, on the audio thread).
// Starts due queued notes at a tick.
void StartDueNotes();
// Voice expiry of every sub-block.
void ExpireVoices();
// The per-tick steps of a voice of kind 0 or more.
void StepArpeggio(TMixVoice* v);
void ApplyVoiceGlideStep(TMixVoice* v);
void UpdateVoiceParams(TMixVoice* v);
// Every internal link whose source is the ID applies the value (0..65536) mapped through its
// formula to its target, unless the target is held (articulator voices, plugin controllers).
void ApplyArticulatorLinks(int32_t sourceID, int32_t value);
void StepArticulatorVoices();
// The synthesizers of the Vorn7 channels into their mixer tracks (renderer buffer 4).
void RenderVorn7Channels(TLocalRenderer& renderer);
// One sub-block of a kind-0 voice with a renderer's scratch buffers, added into its mixer
// track, or into `into` (a buffer of a batch's own that is added into the track afterwards).
void RenderVoice(TMixVoice* v, TLocalRenderer& renderer, float* into = nullptr);

}  // namespace kw
