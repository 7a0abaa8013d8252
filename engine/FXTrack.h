// The mixer tracks: 105 records, 0 the master, 1-103 inserts, 104 the current track (the
// selected track's output passes through it). The records live from library load to unload;
// the GUI thread changes their model fields inside the mixer lock, the engine reads and
// writes the audio fields in every block. Parameters (MixerParams.h) and routing queries
// (MixerRouting.h) address a track by its index.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioMeter.h"
#include "audio/Biquad.h"
#include "audio/DSP_Delay.h"
#include "core/Relaxed.h"
#include "core/Stream.h"
#include "engine/PluginRack.h"

namespace kw {

class TLocalRenderer;

constexpr int kMixerTrackCount = 105;
constexpr int32_t kCurrentTrack = 104;   // the hidden track of the selected track's output
constexpr int32_t kLastInsertTrack = 103;
constexpr int kMixerSlots = 10;
constexpr int kEQBands = 3;
constexpr int32_t kDefaultTrackColour = 0x716C63;
constexpr int32_t kDefaultBandFreq[kEQBands] = {5777, 33145, 55825};  // about 90, 1500, 8000 Hz
constexpr int32_t kDefaultBandWidth = 17500;

struct TFXSend {
  int32_t Level = 12800;     // 0..16000, 12800 = unity; kept when the flag is cleared
  TRelaxed<uint8_t> On = 0;  // the route flag
};

// One EQ band: the stored integers, then the biquad they set up. The biquad's Gain, Frequency
// and Width are the band's derived GainDB, FreqHz and WidthF.
struct TFXEQBand {
  int32_t Gain = 0;                    // -1800..1800, hundredths of a dB
  int32_t Freq = 5777;                 // 0..65536
  int32_t Width = kDefaultBandWidth;   // 0..65536
  int32_t BandTail = 0;                // -1 always processed, n > 0 samples of tail left, 0 idle
  TBiquad Filter;                      // FilterType 6 low shelf, 7 peaking, 8 high shelf

  int32_t FilterType() const { return Filter.FilterType; }
  float GainDB() const { return Filter.Gain; }
  float FreqHz() const { return Filter.Frequency; }
  float WidthF() const { return Filter.Width; }
};

// A route the engine mixes: the target and its level as a linear gain, with the level the
// engine's ramp reached.
struct TFXRouteItem {
  int32_t Target = 0;
  TRelaxed<float> Level = 0.0f;
  TRelaxed<float> CurLevel = 0.0f;
};

using TTrackPostProc = void (*)(int32_t track);

// The ten effect slots of a track. Each holder lives on its own, so that moving an effect to
// another slot or track moves the holder itself: its plugin, window and processing lists stay
// with it and only its place (SetTrackSlot) changes.
class TTrackSlots {
 public:
  TTrackSlots() {
    for (auto& h : fHolders) h = std::make_unique<TPluginRack>();
  }
  TPluginRack& operator[](size_t i) { return *fHolders[i]; }
  const TPluginRack& operator[](size_t i) const { return *fHolders[i]; }
  template <class THolder, class TPtr>
  struct TIter {
    TPtr* At;
    THolder& operator*() const { return **At; }
    THolder* operator->() const { return At->get(); }
    TIter& operator++() { ++At; return *this; }
    bool operator!=(const TIter& o) const { return At != o.At; }
    bool operator==(const TIter& o) const { return At == o.At; }
  };
  using iterator = TIter<TPluginRack, std::unique_ptr<TPluginRack>>;
  using const_iterator = TIter<const TPluginRack, const std::unique_ptr<TPluginRack>>;
  iterator begin() { return {fHolders.data()}; }
  iterator end() { return {fHolders.data() + kMixerSlots}; }
  const_iterator begin() const { return {fHolders.data()}; }
  const_iterator end() const { return {fHolders.data() + kMixerSlots}; }
  static constexpr size_t size() { return kMixerSlots; }
  // Exchanges the holder of slot a with the holder of slot b of other (or of these slots);
  // neither is told its new place.
  void Exchange(size_t a, TTrackSlots& other, size_t b) { std::swap(fHolders[a], other.fHolders[b]); }
  // A renumbering takes every holder out and puts each back at its new place.
  std::unique_ptr<TPluginRack> Take(size_t i) { return std::move(fHolders[i]); }
  void Put(size_t i, std::unique_ptr<TPluginRack> holder) { fHolders[i] = std::move(holder); }

 private:
  std::array<std::unique_ptr<TPluginRack>, kMixerSlots> fHolders;
};

struct TFXTrack {
  int32_t Kind = 1;  // 0 master, 1 insert, 3 current
  std::string Name;  // the user's name; empty shows the default name
  int32_t Color = kDefaultTrackColour;
  int32_t Icon = 0;                  // n > 0: glyph 0xF400 + n of the icon font
  TRelaxed<uint8_t> Enabled = 1;     // switched on; solo writes it without the mixer lock
  uint8_t Selected = 0;              // member of the strips' multi-selection
  uint8_t GroupStart = 0;            // a separator begins the track's group
  uint8_t Dock = 1;                  // 0 left, 1 middle, 2 right panel
  float* Buffer = nullptr;           // input buffer: the sub-block's mix, interleaved stereo (engine)
  float* OutBuffer = nullptr;        // output buffer: what the output drivers read
  // Taken by whoever adds audio into Buffer. Re-entrant for its owner: a generator rendering
  // into its track may ask the host for that same track's buffer under its lock.
  std::recursive_mutex Lock;
  TTrackPostProc PostProcess = nullptr;  // the last step of the track's processing
  int32_t PostTarget = -1;           // the track PostProcess adds this one into
  float DelayMs = 0;                 // manual delay, 0..1000
  uint8_t DelayPost = 1;             // 1: after gain; 0: at the input (pre-delay list)
  int32_t DelaySamples = 0;          // DelayMs at the mixing rate
  std::unique_ptr<TBasicDelay_32FS> DelayLine;  // while DelaySamples > 0
  TFXEQBand EQBands[kEQBands];
  int32_t TailLeft = 0;              // samples still processed after silence (engine)
  int32_t OutputTarget = -1;         // device output pair, -1 none
  int32_t AppliedOutputTarget = -1;  // OutputTarget as last applied to the device
  int32_t OutputChannel = -1;        // device mapping of the output drivers
  float* OutputBufferL = nullptr;
  float* OutputBufferR = nullptr;
  int32_t InputSource = -1;          // device input pair, -1 none
  int32_t AppliedInputSource = -1;
  std::vector<int32_t> InputChannels;
  const float* InputBufferL = nullptr;
  const float* InputBufferR = nullptr;
  TLocalRenderer* Renderer = nullptr;  // the renderer the track is processed with
  uint8_t AllowThreaded = 1;
  std::string RecFileName;           // the open disk recording
  std::unique_ptr<TStream> RecStream;
  int32_t RecFormat = 0;             // sample format code of the open recording
  int32_t RecFrameBytes = 0;
  int64_t RecDataPos = 0;            // position of the data-size field, patched at the end
  int64_t RecDataBytes = 0;          // audio bytes written so far (the format's limit is checked on it)
  uint8_t RecFull = 0;               // the recording reached the format's limit: nothing more is written
  float RecLevel = 0;
  uint8_t Armed = 0;                 // armed for disk recording
  std::string ArmedFileName;         // the file an armed track records to
  int32_t RecStartPos = -1;          // song position of the first written block
  int32_t RecSkip = 0;               // samples still to drop before writing
  int32_t Volume = 12800;            // 0..16000, 12800 = unity
  int32_t Pan = 0;                   // -6400..6400
  int32_t StereoSep = 0;             // -64..64
  uint8_t Polarity = 0;
  uint8_t SwapLR = 0;
  float Gains[4] = {1, 1, 0, 0};     // LL, RR, RL (right in to left out), LR
  float PrevGains[4] = {1, 1, 0, 0}; // the matrix at the start of the block
  TFXSend Sends[kMixerTrackCount];
  std::vector<TFXRouteItem> Routes;  // one per set route flag, in target order
  std::vector<int32_t> Sources;      // this track, then every track routing into it
  std::vector<int32_t> Destinations; // this track, then every route target
  TAudioMeter Meter;
  TTrackSlots Slots;
  TPluginRack* StripSlots[kMixerSlots] = {};  // the slots in the strip's order
  std::vector<TPluginRack*> ActiveSlots;      // the slots that process, in slot order
  uint8_t HasEffects = 0;            // ActiveSlots is not empty; always 1 for the master
  uint8_t EffectsEnabled = 1;
  int32_t DragStartVolume = 0;
  int32_t Activity = 0;              // 2 when audio was added this block (engine)
  int32_t ActivityBase = 0;          // 1 with effects: processed every block
  uint8_t HasSignal = 0;             // Buffer holds this block's output (engine)

  // Host connection.
  int32_t HostInput = -1;             // -1 none, else 2 x the host port
  const float* InputLeft = nullptr;   // or the interleaved buffer
  const float* InputRight = nullptr;  // null when interleaved
};

extern TFXTrack FXTracks[kMixerTrackCount];
// The track selected in the mixer window, and the engine's copy of it (0 while track 104
// itself is selected), written under the mixer lock.
extern int32_t SelectedTrack;
extern int32_t EngineSelectedTrack;
// Tracks 0..103 in the order the engine processes them, each before every track it reaches;
// the master last.
extern std::array<int32_t, kMixerTrackCount - 1> ProcessingOrder;
// Tracks whose delay runs at their input, before the tracks are processed.
extern std::vector<int32_t> PreDelayTracks;
// One fifth of the mixing rate: how long an EQ band runs on after its gain went to 0.
extern int32_t EQTailLength;
// Four times the mixing rate: the silence after which a slot may stop processing.
extern int32_t SlotSilenceLimit;

// The records' creation defaults (the mixer window's creation, and the library's load so that
// a headless engine has them), and the release of what they hold at unload.
void CreateMixerTrack(int32_t track);
void CreateMixerTracks();
void FreeMixerTracks();
// Look, switches and delay to their defaults and every slot's plugin unloaded; parameters,
// EQ and sends are not touched.
void ResetMixerTrack(int32_t track);
// The state of a new project: parameters through the event-ID dispatch, every insert routed
// to the master, sends at unity (none towards 104), device targets, delays and routing.
void ResetMixerForNewProject();

// The user's name unless defaultOnly is set or it is empty; else "Master", "Insert n",
// "Send n" (n = track - 103) or "Current".
std::string GetMixerTrackName(int32_t track, bool defaultOnly = false);
// A holder's caption followed by its mixer track's name, the name bracketed by the two
// marker characters the caption renderer draws apart.
std::string WithMixerTrackCaption(const std::string& caption, int32_t track);
// The same with the short default names ("MASTER", "INS n", "SEND n", "CUR"), cut to at most
// maxLen characters (code points): from the end, everything but digits and the consonants
// B..Z goes until the name fits, then the rest is cut; letters are kept or dropped whole.
std::string GetMixerTrackShortName(int32_t track, bool defaultOnly, int32_t maxLen);
std::string ShortenTrackName(const std::string& name, int32_t maxLen);
// Stores the user's name; the slots' captions follow, controller surfaces and native plugins
// (message 25) are told.
void SetMixerTrackName(int32_t track, const std::string& name);
// The mixer's rename command (track -1: the current track with every selected one): the
// name dialog with colour and icon; true on OK.
bool RenameMixerTrack(int32_t track, int32_t x, int32_t y, int32_t flags);
// The volume and send curve: (11^(v / 12800) - 1) / 10, exactly 1 at 12800.
float MixerVolumeToGain(int32_t volume);
// An EQ band frequency setting in Hz: 10 Hz at 0 to 16000 Hz at 65536.
double EQBandFrequencyHz(int32_t freq);
// Slot s of track t; null outside the tracks and slots.
TPluginRack* MixerSlot(int32_t track, int32_t slot);

// The track's own lock, for whoever adds audio into its buffer.
void EnterTrackLock(int32_t track);
void LeaveTrackLock(int32_t track);
// Member of the multi-selection, or the selected track.
bool IsTrackSelected(int32_t track);
// Rebuilds the track's active slots under the mixer lock; asks for the effect-list refresh
// when HasEffects changed.
void UpdateTrackEffectList(int32_t track);
// The next block starts at the target gains and route levels (no ramp).
void ResetTrackRamps(int32_t track);
// After playback restarts: no ramps, delay line and EQ filter states cleared.
void ResetTrackAudioState(int32_t track);
// Applies changed device output targets and input sources: reopens the output when any
// changed, else rebuilds the routing maps.
void ApplyTrackIORouting();
// The rate-dependent values of the mixer: the main renderer, the EQ tail, the slot silence
// limit and every track's meter.
void MixerRateChanged(int32_t rate);
// Delays in samples at the mixing rate, the delay lines and the pre-delay list; then every
// track's effect list.
void UpdateTrackDelays();

}  // namespace kw
