#include "engine/PublicChannel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <type_traits>

#include "audio/WAVFiles.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/MixVoice.h"
#include "song/EventIDs.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"

namespace kw {

TPublicChannel::TPublicChannel()
    : Sample(std::make_unique<TChanWAVSample>()), StepGrid(std::make_unique<TSSGrid>(this)) {
  Tracking[0].Middle = 100;
  Tracking[1].Middle = 60;
  Color = ChannelKindColour(ckSampler);
}

TPublicChannel::~TPublicChannel() { UnloadPlugin(); }

uint32_t ChannelKindColour(int32_t kind) {
  static const uint32_t kColours[6] = {0x6A655C, 0x868178, 0x514F61, 0x474440, 0x787168, 0x787168};
  return kind >= 0 && kind < 6 ? kColours[kind] : kColours[0];
}

void TPublicChannel::KillHolderVoices() { KillPluginVoices(this); }

void TPublicChannel::PluginLoadFailed() {
  if (!GUIUpdatesSuspended) SetKind(ckSampler, false);
}

void TPublicChannel::NativePluginLoaded() {
  SetCutBySelf(this, true, false);
  MaxPolyphony = Plugin->DefaultPolyphony();
}

void TPublicChannel::SetName(const std::string& name) {
  if (name == UserName) return;
  UserName = name;
  ChannelListChanged();
}

void TPublicChannel::ResetSettings() {
  TMixerLockScope lock;
  // The kind, the mixer track, the cut groups and the layer flags are the creation's, not
  // settings: they stay.
  TPublicChannel fresh;
  fresh.MixerTrack = MixerTrack;
  fresh.CutGroup = CutGroup;
  fresh.CutByGroup = CutByGroup;
  fresh.LayerFlags = LayerFlags;
  SwapSettings(fresh);
  Sample = std::make_unique<TChanWAVSample>();
  SampleMissing = false;
  UserName.clear();
  IconIndex = 0;
}

void TPublicChannel::ClearContents() {
  Sample = std::make_unique<TChanWAVSample>();
  SampleMissing = false;
  Vorn7.reset();
  UnloadPlugin();
  Articulator.reset();
}

void TPublicChannel::SetKind(int32_t kind, bool rename) {
  if (kind == Kind) return;
  ClearContents();
  Kind = kind;
  switch (kind) {
    case ckVorn7:
      Vorn7 = std::make_unique<TVorn7Block>();
      ModX = 120;
      ModY = 80;
      Block.GateTime = 800;
      PolyFlags = 1;
      SetCutBySelf(this, true, false);
      break;
    case ckLayer:
      Block.MainPitchOn = 0;
      SetCutBySelf(this, true, false);
      break;
    case ckAutomation:
      Articulator = std::make_unique<TACArticulator>();
      MaxPolyphony = 1;
      Block.MainPitchOn = 0;
      Panning = 0;
      Volume = 12800;
      break;
    default:
      break;
  }
  if (rename && kind != ckPlugin && kind != ckSampler) SetName(std::string());
  SetColor(ChannelKindColour(kind));
}

// ---- What the voices read --------------------------------------------------------------

namespace {
// The time knobs' curve: a length in 1/48 of a step, then in ticks.
int32_t TimeKnobTicks(int32_t v) {
  const int32_t steps48 = static_cast<int32_t>(std::lround((std::pow(27.0, v / 1024.0) - 1) * 48 / 26));
  return StepShiftToTicks(steps48);
}
}  // namespace

int32_t TPublicChannel::VoiceType() const {
  switch (Kind) {
    case ckLayer: return 3;
    case ckAutomation: return 4;
    case ckPlugin: return Plugin && Plugin->HasVoiceInterface() ? 1 : 2;
    default: return 0;
  }
}

float TPublicChannel::VoiceGain() const {
  if (Kind == ckVorn7 && !Enabled) return 0;
  return MixerVolumeToGain(Volume) * MixerVolumeToGain(LevelOffsets[1]);
}

float TPublicChannel::VoicePitch() const {
  float p = static_cast<float>(Pitch + LevelOffsets[2]);
  if (Sample) p += static_cast<float>(Sample->FineTune) - Sample->RootNote * 100.0f;
  if (Block.MainPitchOn) p += static_cast<float>(MainPitch);
  return p;
}

int32_t TPublicChannel::GateTicks() const { return std::max(1, TimeKnobTicks(Block.GateTime)); }
int32_t TPublicChannel::ArpStepTicks() const { return std::max(1, TimeKnobTicks(std::min(Block.ArpTime, 1446))); }
int32_t TPublicChannel::PortaTicks() const { return TimeKnobTicks(SlideTime); }

void TPublicChannel::ReloadSample() {
  if (!Sample || Sample->FileName.empty()) return;
  const std::string name = Sample->FileName;
  LoadFile(name, 2);
}

void TPublicChannel::ApplySynthDefaults() {
  if (!Vorn7) return;
  PolyFlags |= 1;
  SlideTime = 1024;
  SetCutBySelf(this, true, false);
}

void TPublicChannel::SetStretchTime(int32_t time, bool refresh) {
  (void)refresh;
  Block.StretchTime = time;
}

namespace {
// The settings the undo history keeps of a channel, each handed to f with its counterpart.
template <class F>
void ForEachSetting(TPublicChannel& a, TPublicChannel& b, F f) {
  f(a.Enabled, b.Enabled);
  f(a.EnableButtonDown, b.EnableButtonDown);
  f(a.Volume, b.Volume);
  f(a.Panning, b.Panning);
  f(a.Pitch, b.Pitch);
  f(a.ModX, b.ModX);
  f(a.ModY, b.ModY);
  f(a.FilterType, b.FilterType);
  f(a.SlideTime, b.SlideTime);
  f(a.MixerTrack, b.MixerTrack);
  f(a.TimeShift, b.TimeShift);
  f(a.SwingMix, b.SwingMix);
  f(a.LevelOffsets, b.LevelOffsets);
  f(a.DelayFeedback, b.DelayFeedback);
  f(a.DelayPanning, b.DelayPanning);
  f(a.DelayPitch, b.DelayPitch);
  f(a.DelayEchoes, b.DelayEchoes);
  f(a.DelayTime, b.DelayTime);
  f(a.DelayModY, b.DelayModY);
  f(a.DelayModX, b.DelayModX);
  f(a.Tracking, b.Tracking);
  f(a.Block, b.Block);
  f(a.MaxPolyphony, b.MaxPolyphony);
  f(a.PolyFlags, b.PolyFlags);
  f(a.Tone, b.Tone);
  f(a.RingModMix, b.RingModMix);
  f(a.RingModFreq, b.RingModFreq);
  f(a.LPCutoff, b.LPCutoff);
  f(a.LPResonance, b.LPResonance);
  f(a.Boost, b.Boost);
  f(a.FadeOut, b.FadeOut);
  f(a.FadeIn, b.FadeIn);
  f(a.StereoShift, b.StereoShift);
  f(a.Pogo, b.Pogo);
  f(a.ReverbAmount, b.ReverbAmount);
  f(a.ReverbType, b.ReverbType);
  f(a.SwapStereo, b.SwapStereo);
  f(a.FadeStereo, b.FadeStereo);
  f(a.Reverse, b.Reverse);
  f(a.LayerFlags, b.LayerFlags);
  f(a.CutGroup, b.CutGroup);
  f(a.CutByGroup, b.CutByGroup);
  f(a.SampleRateValue, b.SampleRateValue);
}
}  // namespace

void TPublicChannel::SwapSettings(TPublicChannel& o) {
  ForEachSetting(*this, o, [](auto& x, auto& y) { std::swap(x, y); });
}

void TPublicChannel::CopySettingsFrom(TPublicChannel& source) {
  ForEachSetting(*this, source, [](auto& x, auto& y) {
    if constexpr (std::is_array_v<std::remove_reference_t<decltype(x)>>) std::copy(std::begin(y), std::end(y), std::begin(x));
    else x = y;
  });
}

void SetCutBySelf(TPublicChannel* channel, bool on, bool withUndo) {
  (void)withUndo;
  if (!channel) return;
  int32_t group = 0;
  if (on) {
    // The first group no other channel uses, counting up from 1 (down from 65535 for a layer).
    const bool layer = channel->Kind == ckLayer;
    for (int32_t g = layer ? 65535 : 1; layer ? g > 0 : g < 65536; g += layer ? -1 : 1) {
      bool used = false;
      for (int32_t i = 0; i < ChanList().Count() && !used; ++i) {
        const TPublicChannel* c = ChanList().GetChannel(i);
        used = c != channel && (c->CutGroup == g || c->CutByGroup == g);
      }
      if (!used) {
        group = g;
        break;
      }
    }
  }
  TMixerLockScope lock;
  channel->CutGroup = channel->CutByGroup = group;
}

}  // namespace kw

namespace kw {

void TPublicChannel::SetHoldPedal(int32_t state) {
  if ((state > 0) == (HoldPedal > 0)) return;
  HoldPedal = state;
}

void TPublicChannel::NoteOff(int32_t key, int32_t releaseVelocity) {
  const int32_t id = VoiceID(key, 0);
  ReleaseVoiceRange(id, id, releaseVelocity < 0 ? -1.0f : releaseVelocity / 128.0f);
}

void TPublicChannel::SetEnableButtonDown(bool down, bool click) {
  EnableButtonDown = down;
  if (click) Enabled = down ? 1 : 0;
}

void TPublicChannel::ToggleSolo(bool groupOnly) {
  TChanList& list = ChanList();
  auto inScope = [&](const TPublicChannel* c) { return !groupOnly || c->FilterGroup == FilterGroup; };
  bool onlyThis = EnableButtonDown;
  for (int32_t i = 0; i < list.Count() && onlyThis; ++i) {
    const TPublicChannel* c = list.GetChannel(i);
    if (c != this && inScope(c) && c->EnableButtonDown) onlyThis = false;
  }
  for (int32_t i = 0; i < list.Count(); ++i) {
    TPublicChannel* c = list.GetChannel(i);
    if (inScope(c)) c->SetEnableButtonDown(onlyThis || c == this, true);
  }
}

}  // namespace kw
