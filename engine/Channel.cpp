/*
 * Keeps a channel's stored settings and turns them into the values used for playing. The Recalc
 * methods and UpdatePitch compute gains, pitch, tick lengths and tracking scales from the knobs;
 * for a plugin that takes levels, pan, volume and pitch also go out as events. Writing or swapping
 * settings does not renew these values, so the Recalc calls have to follow, as in ResetSettings.
 * SampleChanged hands the sample's frames to Vorn7 or the plugin and has to follow a replaced
 * sample. The functions at the end work across the channel list, for instance to restretch the
 * channels bound to the tempo.
 */
#include "engine/Channel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/MixVoice.h"
#include "engine/NativePluginApi.h"
#include "engine/PreviewChannel.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/Undo.h"

namespace kw {

float ChannelGainCurve(double x) {
  // The curve is (11^x - 1) / 10: 0 gives 0, 0.5 about 0.23 and 1 gives 1. Full level is returned
  // as an exact 1 rather than a rounded exp result.
  if (x == 1.0) return 1.0f;
  return static_cast<float>((std::exp(x * std::log(11.0)) - 1) * 0.1);
}

int32_t TimeKnobTicks(int32_t v) {
  // v 0 gives no time, 512 gives 8 forty-eighths, 1024 one step and 2048 28 steps, so low values
  // are finely graded.
  const int32_t steps48 = static_cast<int32_t>(std::lround((std::pow(27.0, v / 1024.0) - 1) * 48 / 26));
  return StepShiftToTicks(steps48);
}

TChannel::TChannel() : Sample(std::make_unique<TChanWAVSample>()) {
  CreationRate = MixingRate;
  Tracking[0].Middle = 100;
  Tracking[1].Middle = 60;
  RecalcSettings();
  RecalcTimeLengths();
  RecalcTracking();
}

TChannel::~TChannel() {
  ForgetPreviewSource(this);
  UnloadPlugin();
  KillHolderVoices();
  Vorn7.reset();
  Articulator.reset();
}

void TChannel::KillHolderVoices() {
  // No voice pool exists before the engine starts or after it ends.
  if (QueuedNotes) KillPluginVoices(this);
}

void TChannel::NativePluginLoaded() {
  // A plugin that applies pan, volume and pitch itself (a MIDI output, say) gets them as events.
  PluginTakesLevels = (Plugin->InfoFlags() & KW_PLUG_TAKES_LEVELS) ? 1 : 0;
  SetCutBySelf(this, true, false);
  MaxPolyphony = Plugin->DefaultPolyphony();
}

void TChannel::ResetSettings() {
  TMixerLockScope lock;
  KillPluginVoices(this);
  // The kind, the mixer track, the cut groups and the layer flags are the creation's, not
  // settings: they stay.
  TChannel fresh;
  fresh.MixerTrack = MixerTrack;
  fresh.CutGroup = CutGroup;
  fresh.CutByGroup = CutByGroup;
  fresh.LayerFlags = LayerFlags;
  SwapSettings(fresh);
  Sample = std::make_unique<TChanWAVSample>();
  SampleMissing = false;
  SourceKind = -1;
  // Vorn7 or the plugin may still have the address of the frames just freed; this gives them the
  // new sample's.
  SampleChanged();
  UserName.clear();
  IconIndex = 0;
  // The swap changed the stored settings, not the derived values. ResetVoiceState comes last
  // because it reads PanValue and GainValue.
  RecalcSettings();
  RecalcTimeLengths();
  RecalcTracking();
  ResetVoiceState();
}

void TChannel::ClearContents() {
  TMixerLockScope lock;
  KillPluginVoices(this);
  // Vorn7 and the plugin may hold the address of the old frames; they go too before the lock is
  // released, so the mixer does not run in between.
  Sample = std::make_unique<TChanWAVSample>();
  SampleMissing = false;
  Vorn7.reset();
  UnloadPlugin();
  Articulator.reset();
}

void TChannel::ApplySynthDefaults() {
  if (!Vorn7) return;
  PolyFlags |= 1;
  SlideTime = 1024;
  SetCutBySelf(this, true, false);
}

// ---- Derived values ----------------------------------------------------------------------

void TChannel::RecalcPan() {
  PanValue = (Panning + LevelOffsets[0] - 6400) / 6400.0f;
  if (PluginTakesLevels) {
    const int32_t p = (Panning + LevelOffsets[0] - 6400) / 100;
    // The position is sent in two forms, 0..127 and signed: Panning 12800 with no offset is p 64,
    // which gives 127 (held down from 128) and 64.
    SendPluginEvent(2, std::clamp(p + 64, 0, 127), std::clamp(p, -64, 64));
  }
}

void TChannel::RecalcGain() {
  if (Kind == ckVorn7 && !Enabled) GainValue = 0;
  else GainValue = ChannelGainCurve(Volume / 12800.0) * ChannelGainCurve(LevelOffsets[1] / 12800.0);
  if (PluginTakesLevels) {
    // Linear, unlike the gain: volume 10000 with offset 12800 gives 100, and 12800 with 12800
    // gives 128, held to 127. The gain itself goes along as float bits.
    const int64_t level = int64_t(Volume) * LevelOffsets[1] / 1280000;
    int32_t bits;
    static_assert(sizeof(bits) == sizeof(GainValue));
    std::memcpy(&bits, &GainValue, sizeof(bits));
    SendPluginEvent(3, static_cast<int32_t>(std::min<int64_t>(127, level)), bits);
  }
}

void TChannel::UpdatePitch() {
  const float fine = Sample ? static_cast<float>(Sample->FineTune) : 0.0f;
  const float root = Sample ? static_cast<float>(Sample->RootNote) : 60.0f;
  if (PluginTakesLevels) {
    // Such a plugin gets pitch, fine tune and main pitch in the event, so just the root stays in
    // PitchValue; having them in both would apply them twice.
    PitchValue = -root * 100;
    float p = Pitch + fine;
    if (Block.MainPitchOn) p += static_cast<float>(MainPitch);
    SendPluginEvent(4, static_cast<int32_t>(std::lround(p)), 0);
    return;
  }
  PitchValue = Pitch + fine - root * 100;
  if (Block.MainPitchOn) PitchValue += static_cast<float>(MainPitch);
}

void TChannel::RecalcMods() {
  const int32_t type = VoiceType();
  // The comparisons rest on VoiceType's numbers: 0 and 1 take the knobs and offsets, 2 and 3 the
  // offsets alone, and 4 keeps its old values.
  if (type <= 1) {
    ModXValue = (ModX + LevelOffsets[3]) / 256.0f;
    ModYValue = (ModY + LevelOffsets[4]) / 256.0f;
  } else if (type <= 3) {
    ModXValue = LevelOffsets[3] / 256.0f;
    ModYValue = LevelOffsets[4] / 256.0f;
  }
}

void TChannel::RecalcArticulator() {
  if (!Articulator) return;
  Articulator->Base = Panning / 12800.0f;
  // Panning and Volume serve as the two ends of the range: 3200 and 9600 give Base 0.25 and
  // EnvAmount 0.5. Volume below Panning makes the amount negative. LFOAmount is a share of it and
  // so comes after.
  Articulator->EnvAmount = Volume / 12800.0f - Articulator->Base;
  Articulator->LFOAmount = Articulator->LFOLevel / 128.0f * Articulator->EnvAmount;
}

void TChannel::RecalcSettings() {
  RecalcArticulator();
  RecalcPan();
  RecalcGain();
  UpdatePitch();
  RecalcMods();
}

void TChannel::RecalcTimeLengths() {
  GateLength = std::max(1, TimeKnobTicks(Block.GateTime));
  // 1446 is the knob value of 192 forty-eighths, so an arpeggio step is at most four steps long.
  ArpStepLength = TimeKnobTicks(std::min(Block.ArpTime, 1446));
  PortaLength = TimeKnobTicks(SlideTime);
  TimeShiftLength = TimeKnobTicks(TimeShift);
}

void TChannel::RecalcTracking() {
  VelMiddleGain = -ChannelGainCurve(Tracking[0].Middle / 128.0);
  KeyMiddleOffset = Tracking[1].Middle * 100.0f - 6000;
  AnyTracking = 0;
  for (int p = 0; p < 3; ++p) {
    VelScales[p] = Tracking[0].Amount[p] / 128.0f;
    KeyScales[p] = Tracking[1].Amount[p] / 307200.0f;
    if (Tracking[0].Amount[p] != 0 || Tracking[1].Amount[p] != 0) AnyTracking = 1;
  }
}

void TChannel::UpdateLayerCrossfade() {
  const size_t n = (LayerFlags & 2) ? LayerChildren.size() : 0;
  if (n != LayerWeights.size()) {
    // The weights move or go on a resize, so the channel's voices are stopped before it.
    KillPluginVoices(this);
    LayerWeights.resize(n);
  }
  if (n == 1) {
    LayerWeights[0] = Block.LayerCrossfade / 256.0f;
  } else if (n >= 2) {
    // c is the crossfade's place among children 0..n-1, and a weight falls to 0 over one child's
    // distance. With three children, 64 gives c 0.5 and weights 0.5, 0.5, 0; 128 gives 0, 1, 0.
    const float c = (n - 1) * Block.LayerCrossfade / 256.0f;
    for (size_t i = 0; i < n; ++i) LayerWeights[i] = std::max(0.0f, 1 - std::fabs(c - static_cast<float>(i)));
  }
}

void TChannel::ResetVoiceState() {
  if (Vorn7) {
    Vorn7->Reset();
    PanToGains(Vorn7Gains[0], Vorn7Gains[1], PanValue, GainValue * 2);
  }
  for (TChannelLayer& l : Layers) l.StepPos = 0x7FFFFFFF;
}

bool TChannel::StretchActive() const {
  return Block.StretchMode > 0 && (Block.StretchTime != 0 || Block.PitchShift != 0 || Block.StretchMultiplier != 0);
}

int32_t TChannel::TempoBinding() const {
  // Tells RestretchAllChannels what a tempo change requires: 2 reloads the sample, 1 recomputes
  // its stretch, 0 nothing. The riff case takes precedence over stretching.
  if (Block.UseRiff && SourceKind == 2) return 2;
  return Block.StretchMode > 0 && Block.StretchTime != 0 ? 1 : 0;
}

int32_t TChannel::SampleUseFlags() const {
  if (Plugin) return Plugin->InfoFlags() & 0x80008;
  return Kind == ckVorn7 ? 8 : 0;
}

void TChannel::SetMaxPolyphony(int32_t n) {
  TMixerLockScope lock;
  MaxPolyphony = n;
  if (Plugin) SendPluginEvent(1, n, 0);
}

void TChannel::SetStretchTime(int32_t time, bool refresh) {
  Block.StretchTime = time;
  // The plugin hears the stretch time in beats (192 forty-eighths of a step) as f32 bits.
  if (Plugin) Plugin->Dispatch(19, 0, std::bit_cast<int32_t>(static_cast<float>(time / 192.0)));
  // 10000 doubles the factor and -10000 halves it.
  TimeFactor = Block.StretchMultiplier == 0 ? 1.0f : static_cast<float>(std::exp2(Block.StretchMultiplier / 10000.0));
  // Stretching is tested too, so that switching the stretch off still recomputes the sample.
  if (refresh && (StretchActive() || Stretching)) RecomputeSample();
}

bool SuppressSampleRecompute = false;

void TChannel::RecomputeSample() {
  if (SuppressSampleRecompute) return;
  // Starts from the source again, since stretching an already stretched sample would pile up
  // changes. A failed reload skips the stretch and does not mark the project.
  if (ReloadSourceIntoWorkSample(*this) && PrecomputeSample(*this)) SetProjectModified(true);
}

void TChannel::SampleChanged() {
  const int32_t flags = SampleUseFlags();
  if (flags == 0 || !Sample) return;
  // The synthesizer or plugin reads the frames from memory.
  if (!Sample->IsInMemory()) Sample->LoadMappedData();
  TChanWAVSample& s = *Sample;
  if ((flags & 8) && s.Length > 0) {
    // A user of single cycles gets the whole sample as one looped cycle of 16384 mono floats.
    s.SetLoop(0, s.Length - 1);
    s.LoopOn = true;
    // A sample of 4096 frames is resampled by 4. Length and format have to come out exactly as
    // tested below, or Vorn7 is left without the waveform.
    if (s.Length != kSingleCycleFrames) s.Resample(6, static_cast<double>(kSingleCycleFrames) / s.Length);
    s.ConvertFormat(1, kSampleFloat32, false, false);
  }
  if (Kind == ckVorn7) {
    // The cycle is the synthesizer's waveform shape 4; without one it keeps its own table.
    if (Vorn7)
      Vorn7->Waveform = s.Length == kSingleCycleFrames && s.Channels == 1 && s.SampleType == kSampleFloat32 && s.Data
                            ? reinterpret_cast<const float*>(s.Data)
                            : nullptr;
  } else if (Plugin) {
    Plugin->Dispatch(10, reinterpret_cast<intptr_t>(this), reinterpret_cast<intptr_t>(s.Data));
  }
}

std::string TChannel::GetCaption(int32_t flags) const {
  return WithMixerTrackCaption(TChanPlugin::GetCaption(flags), MixerTrack);
}

bool TChannel::RecalcAll() {
  RecalcSettings();
  RecalcTimeLengths();
  RecalcTracking();
  if (Sample) UpdateAllEnvLFOSets(*Sample);
  for (int32_t s = 0; s < kNoteLayers; ++s) MarkLayerSlotDirty(this, s);
  SetMaxPolyphony(MaxPolyphony);
  // No recompute here: the result tells the caller whether stretching is in use.
  SetStretchTime(Block.StretchTime, false);
  Stretching = StretchActive();
  return Stretching != 0;
}

void TChannel::HeldListChanged(int32_t layer) {
  if (layer >= 0 && layer < kNoteLayers) Layers[layer].Rebuild = true;
}

int32_t TChannel::VoiceType() const {
  switch (Kind) {
    case ckLayer: return 3;
    case ckAutomation: return 4;
    case ckPlugin: return Plugin && Plugin->HasVoiceInterface() ? 1 : 2;
    default: return 0;
  }
}

// ---- Settings the undo history keeps -----------------------------------------------------

namespace {
// The one list of settings behind swapping and copying. A field left out is missed by
// SwapSettings, CopySettingsFrom and so ResetSettings; derived values, the sample and the user's
// name are not in it.
template <class F>
void ForEachSetting(TChannel& a, TChannel& b, F f) {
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

void TChannel::SwapSettings(TChannel& o) {
  ForEachSetting(*this, o, [](auto& x, auto& y) { std::swap(x, y); });
}

void TChannel::CopySettingsFrom(TChannel& source) {
  ForEachSetting(*this, source, [](auto& x, auto& y) {
    if constexpr (std::is_array_v<std::remove_reference_t<decltype(x)>>) std::copy(std::begin(y), std::end(y), std::begin(x));
    else x = y;
  });
}

void SetCutBySelf(TChannel* channel, bool on, bool withUndo) {
  if (!channel) return;
  // The user's switch can be undone; the kind changes that set it are part of their own steps.
  if (withUndo)
    if (auto* pub = dynamic_cast<TPublicChannel*>(channel)) {
      SaveUndo(pub->GetName(0) + " - cut by self", ukChannelSettings);
      AddChannelCopy(CurrentUndoItem(), pub);
    }
  int32_t group = 0;
  if (on) {
    // The first group no other channel uses, counting up from 1 (down from 65535 for a layer).
    const bool layer = channel->Kind == ckLayer;
    // With groups 1 and 2 in use a channel gets 3, while a layer gets 65535. If none is free the
    // group stays 0, as when switching off.
    for (int32_t g = layer ? 65535 : 1; layer ? g > 0 : g < 65536; g += layer ? -1 : 1) {
      bool used = false;
      for (int32_t i = 0; i < ChanList().Count() && !used; ++i) {
        const TChannel* c = ChanList().GetChannel(i);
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

void RecalcAllChannels() {
  TMixerLockScope lock;
  // RecalcTracking is left out because it reads nothing but the channel's own fields, while the
  // pitch also depends on the song's MainPitch.
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TChannel* c = ChanList().GetChannel(i);
    c->RecalcSettings();
    c->RecalcTimeLengths();
  }
}

bool AnyTempoBoundChannel() {
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    if (ChanList().GetChannel(i)->TempoBinding() > 0) return true;
  return false;
}

void RestretchAllChannels() {
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TChannel* c = ChanList().GetChannel(i);
    switch (c->TempoBinding()) {
      case 1:
        c->RecomputeSample();
        break;
      case 2:
        // Reset first, so that the reload does not see the old tempo.
        c->Block.RiffTempo = -1;
        c->ReloadSample();
        break;
      default:
        break;
    }
  }
}

}  // namespace kw
