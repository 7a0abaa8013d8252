/*
 * Adds to the base channel its kinds, colours, clip upkeep and piano roll, and runs the dispatch's
 * recalculations under the mixer lock. SetKind is the central path: it empties the channel, builds
 * the costly objects outside the lock, swaps them in under it and then recalculates everything
 * that depends on the kind. Colours go through SetColor, which limits the colour and derives the
 * light and pale variants from the result. Several overrides let TChannel do its work first and
 * then refresh the clips.
 */
#include "engine/PublicChannel.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundProcs.h"
#include "audio/mt19937.h"
#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HostGlobals.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/FXTrack.h"
#include "engine/MixVoice.h"
#include "engine/PluginFormControls.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"

namespace kw {

TPublicChannel::TPublicChannel() : StepGrid(std::make_unique<TSSGrid>(this)) {
  std::fill(KeyStates, KeyStates + 132, uint8_t(2));
  TPublicChannel::SetColor(ChannelKindColour(ckSampler));
}

TPublicChannel::~TPublicChannel() = default;

void TPublicChannel::SetHoldPedal(int32_t state) {
  // Only a change between up (0 or less) and down counts: going from 64 to 127 keeps 64.
  if ((state > 0) == (HoldPedal > 0)) return;
  HoldPedal = state;
}

void TPublicChannel::SetEnableButtonDown(bool down, bool click) {
  EnableButtonDown = down;
  // The button's handler applies it through the dispatch, as the mute buttons do.
  if (click) ProcessEventValue(HolderID() + 7, down ? 1 : 0, REC_Apply);
}

void TPublicChannel::PluginLoadFailed() {
  if (!GUIUpdatesSuspended) SetKind(ckSampler, false);
}

uint32_t ChannelKindColour(int32_t kind) {
  static const uint32_t kColours[6] = {0x6A655C, 0x868178, 0x514F61, 0x474440, 0x787168, 0x787168};
  return kind >= 0 && kind < 6 ? kColours[kind] : kColours[0];
}

void TPublicChannel::SetName(const std::string& name) {
  if (name == UserName) return;
  UserName = name;
  ChannelListChanged();
}

namespace {
// Swaps the lowest and third bytes and keeps the others: 0x6A655C becomes 0x5C656A.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF); }
// Each of the three low bytes is limited to 0..255, so 250 + 20 gives 255; the top byte is
// dropped.
uint32_t AddToEach(uint32_t c, int d) {
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) out |= uint32_t(std::clamp(int((c >> (8 * k)) & 0xFF) + d, 0, 255)) << (8 * k);
  return out;
}
}  // namespace

// The limits apply to the colour made darker by 20, which is added back afterwards. A grey of 16
// per component drops to black, is lifted to lightness 0.18 and comes out near 66.
uint32_t NormalizeChannelColor(uint32_t colour) {
  float h, l, s;
  ColorToHSL(AddToEach(colour, -20), h, l, s);
  return AddToEach(HSLToColor(h, std::clamp(l, 0.18f, 0.52f), std::min(s, 0.45f)), 20);
}

void TPublicChannel::SetColor(uint32_t colour) {
  Color = NormalizeChannelColor(colour);
  float h, l, s;
  ColorToHSL(Color, h, l, s);
  // Both variants start from the limited Color, not from the argument. LightColor has a fixed
  // lightness and a top byte of 0xFF, while PaleColor's top byte stays 0.
  LightColor = SwapRedBlue(HSLToColor(h, 0.675f, std::min(1.0f, s * 2))) | 0xFF000000u;
  PaleColor = SwapRedBlue(AddToEach(Color, 76));
  RequestGUIUpdate(TRefresh::EventEditors);
}

void TPublicChannel::RandomChannelColor() {
  // Without the program's generator (not started yet) the middle of each range is taken.
  auto uniform = [] { return GlobalRandom ? static_cast<float>(GlobalRandom->Next() / 4294967296.0) : 0.5f; };
  const float hue = uniform();
  // Saturation lies between about 0.293 and 0.407 and lightness between 0.15 and 0.30; without a
  // generator they are 0.35 and 0.225.
  const float saturation = 0.29333f + 0.11333f * uniform();
  const float lightness = 0.15f + 0.15f * uniform();
  // NormalizeChannelColor takes the added 20 off again before it applies its limits, so a
  // lightness below 0.18 is raised to that.
  SetColor(AddToEach(HSLToColor(hue, lightness, saturation), 20));
}

void LinkMixerTrackLook(const TPublicChannel* channel, int32_t track) {
  // A track that already has a name keeps its icon and colour too.
  if (!channel || track < 0 || track >= kMixerTrackCount || !FXTracks[track].Name.empty()) return;
  TFXTrack& t = FXTracks[track];
  t.Icon = channel->IconIndex;
  // The channel's hue and saturation at the lightness that gives the default track colour's luma.
  float h, l, s, h0, l0, s0;
  ColorToHSL(channel->Color, h, l, s);
  ColorToHSL(kDefaultTrackColour, h0, l0, s0);
  const float luma = static_cast<float>(ColorLuma(kDefaultTrackColour));
  // The default lightness is scaled by the ratio of the lumas: with 100 wanted and 80 from the
  // trial colour it grows by 1.25. The lower bound of 1 prevents a division by zero for black.
  const float lightness = l0 * luma / static_cast<float>(std::max(1, ColorLuma(HSLToColor(h, l0, s))));
  t.Color = static_cast<int32_t>(NormalizeChannelColor(HSLToColor(h, std::clamp(lightness, 0.0f, 1.0f), s)));
  SetMixerTrackName(track, channel->GetName(1));
}

// ---- Contents and kind -------------------------------------------------------------------

namespace {
// The callback takes nothing but the event, so the range reaches it through these variables, and
// two deletions must not overlap. The initial range is empty.
int32_t gDeleteLow = 0, gDeleteHigh = -1;
void DeleteInRange(TEventHead* item) {
  // The event is only marked with -1; nothing leaves its list during the walk.
  if (item->Id >= gDeleteLow && item->Id <= gDeleteHigh) item->Id = -1;
}
}  // namespace

void DeleteSongEventsInRange(int32_t low, int32_t high) {
  gDeleteLow = low;
  gDeleteHigh = high;
  ForEachSongEvent(DeleteInRange);
  gDeleteHigh = -1;
}

void TPublicChannel::ClearContents() {
  SetClipChannel(this, false);
  ModelHooks().ReleaseChannelEditors(Index);
  // Vorn7 and Articulator tell which parameter events exist, so they are tested before the base
  // class clears the channel. With a holder ID of 0x30000 the first range is 0x30100 to 0x301FF.
  if (Vorn7) DeleteSongEventsInRange(HolderID() + 256, HolderID() + 511);
  if (Articulator) DeleteSongEventsInRange(HolderID() + 1536, HolderID() + 1791);
  // Links into the channel's parameters go with its contents; a project being loaded brings
  // its own links.
  if (!LoadingProject) DeleteRemoteControlsInRange(HolderID(), HolderID() + 0xFFFF);
  TChannel::ClearContents();
}

// Asking for the kind the channel already has only rebuilds the kind lists. A real change throws
// the contents away, along with the remote control links unless a project is loading.
void TPublicChannel::SetKind(int32_t kind, bool rename) {
  if (kind != Kind) {
    ClearContents();
    // What takes time (the synthesizer's tables, the sample read again and precomputed) is
    // made outside the mixer lock, so the audio thread only waits for the swap.
    std::unique_ptr<TVorn7> synth;
    if (kind == ckVorn7) {
      InitVorn7Tables(MixingRate);
      synth = std::make_unique<TVorn7>();
    }
    std::unique_ptr<TACArticulator> articulator;
    if (kind == ckAutomation) articulator = std::make_unique<TACArticulator>();
    {
      TMixerLockScope lock;
      Kind = kind;
      switch (kind) {
        case ckVorn7:
          Vorn7 = std::move(synth);
          ModX = 120;
          ModY = 80;
          Block.GateTime = 800;
          PolyFlags = 1;
          SetCutBySelf(this, true, false);
          break;
        case ckPlugin:
          SetIndex(Index);
          break;
        case ckLayer:
          Block.MainPitchOn = 0;
          SetCutBySelf(this, true, false);
          break;
        case ckAutomation:
          Articulator = std::move(articulator);
          MaxPolyphony = 1;
          Block.MainPitchOn = 0;
          Panning = 0;
          Volume = 12800;
          break;
        default:
          break;
      }
    }
    // The precomputed sample is swapped in under the lock by the precomputation itself.
    if (kind == ckSampler || kind == ckVorn7 || kind == ckAudioClip) RecomputeSample();
    TMixerLockScope lock;
    if (kind == ckAudioClip || kind == ckAutomation) SetClipChannel(this, true);
    // Plugin and sampler channels keep their name even when rename is set.
    if (rename && kind != ckPlugin && kind != ckSampler) SetName(std::string());
    // A clip's sample never loops (as RecalcAll keeps it).
    if (ClipChannel && Sample) Sample->LoopOn = false;
    SetColor(ChannelKindColour(kind));
    RecalcSettings();
    RecalcTimeLengths();
    SetStretchTime(Block.StretchTime, false);
    ResetVoiceState();
  }
  RebuildChannelKindLists();
}

void TPublicChannel::UpdatePitch() {
  TChannel::UpdatePitch();
  if (ClipChannel && Articulator) {
    const double sum = PitchValue + 6000.0;
    // Each 1200 of PitchValue doubles the factor: 0 gives exp2(5) = 32, which at a SongPPQ of 96
    // makes a time base of 1/3.
    const double f = sum == 0 ? 1.0 : std::exp2(sum / 1200);
    const double base = f / std::max(1, SongPPQ);
    Articulator->SetTimeBase(base, base);
  }
  RequestGUIUpdate(TRefresh::TempoLengths);
}

void TPublicChannel::SetStretchTime(int32_t time, bool refresh) {
  TChannel::SetStretchTime(time, refresh);
  RefreshClipItems(this);
}

bool TPublicChannel::RecalcAll() {
  const bool r = TChannel::RecalcAll();
  RefreshClipItems(this);
  // Comes after the base class's work, so that a loop switched on there does not stay on in a
  // clip.
  if (ClipChannel && Sample) Sample->LoopOn = false;
  return r;
}

bool TPublicChannel::AcceptsSamples() const {
  if (Kind == ckLayer || Kind == ckAutomation) return false;
  // Either of the two flag bits is enough. The kind was tested first, so a layer or automation
  // channel refuses samples whatever its plugin says.
  if (Plugin) return (Plugin->InfoFlags() & 0x80008) != 0;
  return true;
}

void TPublicChannel::SampleChanged() {
  // A window reloading its controls sets values the channel already holds.
  if (SettingsRefreshing) return;
  TChannel::SampleChanged();
  // The display levels and the cached view of the old frames go.
  if (Sample) Sample->InvalidateCache(false);
  RefreshClipItems(this);
}

bool TPublicChannel::OutputsAudio() const {
  // The plugin is asked before the kind here, and its bit has the opposite sense: 0x40 set means
  // no audio.
  if (Plugin) return (Plugin->InfoFlags() & 0x40) == 0;
  return Kind != ckLayer && Kind != ckAutomation;
}

// ---- The dispatch's recalculations -------------------------------------------------------

void TPublicChannel::RecalcVolume() {
  TMixerLockScope lock;
  RecalcArticulator();
  RecalcGain();
  // Follows RecalcGain so that the synthesizer's two gains are built from the new volume.
  if (Vorn7) PanToGains(Vorn7Gains[0], Vorn7Gains[1], PanValue, GainValue * 2);
}

void TPublicChannel::RecalcPanning() {
  TMixerLockScope lock;
  RecalcArticulator();
  RecalcPan();
}

void TPublicChannel::RecalcSoundSettings() {
  TMixerLockScope lock;
  RecalcMods();
}

void TPublicChannel::RecalcTimings() {
  TMixerLockScope lock;
  RecalcTimeLengths();
}

void TPublicChannel::RecalcTracking() {
  TMixerLockScope lock;
  // The class name is needed: without it the method would call itself without end.
  TChannel::RecalcTracking();
}

void TPublicChannel::RecalcLayerWeights() {
  TMixerLockScope lock;
  UpdateLayerCrossfade();
}

void TPublicChannel::ArpStatesChanged() {
  TMixerLockScope lock;
  RecalcTimeLengths();
  // All note layers are marked, as the lengths just recalculated are not tied to a single one.
  for (int32_t s = 0; s < kNoteLayers; ++s) MarkLayerSlotDirty(this, s);
}

void TPublicChannel::ReleaseVoices() { ReleasePluginVoices(this); }

bool TPublicChannel::RenameDialog(int x, int y) {
  std::string name = GetName(1);
  uint32_t colour = Color;
  int32_t icon = IconIndex;
  const std::string presets = ModelHooks().UserDataFolder() + "System/Config/NamePresets_Channel.txt";
  // The dialog edits copies, so cancelling leaves the channel as it was. Its title counts from 1:
  // index 0 shows as "Channel #1".
  if (!EditNameColorIcon(x, y, "Channel #" + std::to_string(Index + 1) + " name", 0, presets, colour, icon, name))
    return false;
  IconIndex = icon;
  SetName(name);
  SetColor(colour);
  return true;
}

// Differs from ShowPianoRoll only in the last argument, 1 here and 0 there.
bool TPublicChannel::TogglePianoRoll() { return ModelHooks().OpenEventEdit(PianoRollKey(), 1, 0, 1) != 0; }

void TPublicChannel::ShowPianoRoll() { ModelHooks().OpenEventEdit(PianoRollKey(), 1, 0, 0); }

bool TPublicChannel::IsPianoRollOpen() const { return ModelHooks().EditorShowsKey(PianoRollKey()); }

}  // namespace kw
