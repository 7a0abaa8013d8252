// The per-tick steps of voices (arpeggio, glide, parameters, articulators) and the render of
// one sub-block of a sounding voice: envelopes, resampler or plugin voice, filter, declicker
// and ramped gains, added into the voice's mixer track.
#include <algorithm>
#include <cmath>

#include "audio/MixRoutines.h"
#include "audio/SoundProcs.h"
#include "audio/mt19937.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/LFFIFO.h"
#include "core/QuickList.h"
#include "core/RealtimeScope.h"
#include "core/SysTools.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixerThreading.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "engine/Vorn7.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "engine/VoiceInternal.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/SongClock.h"

namespace kw {

namespace {

// Derived voice values by the envelope sets: panning, volume, cutoff, resonance, pitch.
void StepEnvelopes(TMixVoice* v) {
  // Without a sample there are no envelope settings: the volume factor is set to a neutral 1 and
  // the other offsets are left untouched.
  const TChanWAVSample* s = v->Channel->Sample.get();
  if (!s) {
    v->EnvVolume = 1;
    return;
  }
  for (int k = 0; k < kEnvLFOSets; ++k) ProcessEnvelope(s->EnvLFO[k], v->Env[k]);
  auto envelope = [&](int k) { return v->Env[k].Output * s->EnvLFO[k].EnvDepth; };
  auto lfo = [&](int k) { return v->Env[k].LFOOutput * s->EnvLFO[k].LFODepth; };
  v->EnvPan = envelope(elPanning) + lfo(elPanning);
  // The envelope's output counts when the envelope is on or the efFullWhenOff bit is set;
  // otherwise the level is 1.
  const float level = s->EnvLFO[elVolume].EnvOn || (s->EnvLFO[elVolume].EnvFlags & efFullWhenOff)
                          ? v->Env[elVolume].Output
                          : 1.0f;
  // The LFO scales the level instead of adding to it: level 0.5 with an LFO value of -0.2 gives
  // 0.5 * 0.8 = 0.4. The floor at 0 keeps a deep LFO from turning the gain negative and flipping
  // the signal.
  v->EnvVolume = std::max(0.0f, level * (lfo(elVolume) + 1));
  v->EnvCutoff = envelope(elFilterCutoff) + lfo(elFilterCutoff);
  v->EnvResonance = envelope(elFilterResonance) + lfo(elFilterResonance);
  // Depths are in octaves here and become cents, the unit RenderVoice adds to PitchCents: a sum of
  // 0.5 is 600 cents.
  v->EnvPitch = (envelope(elPitch) + lfo(elPitch)) * 1200;
}

// The filter for this block; the gain correction of two stages.
float SetupFilter(TMixVoice* v) {
  const float cutoff = std::clamp(v->ModX + v->EnvCutoff, 0.0f, 1.0f);
  const float resonance = std::clamp(v->ModY + v->EnvResonance, 0.0f, 1.0f);
  // A filter that is practically open and without resonance is bypassed; RenderVoice reads
  // FilterOn to decide whether RunFilter is called at all.
  v->FilterOn = cutoff < 0.999f || resonance > 0.001f;
  if (!v->FilterOn) return 1;
  TChanFilter& f = v->Filter;
  switch (f.FilterType) {
    case cfFastLP: OnePoleSetup(f, cutoff, resonance); return 1;
    case cfSVFLP:
    case cfSVFLPx2: SVFSetup(f, cutoff, resonance); break;
    default:
      // Apart from cfLPx2, which is a low pass run twice, the filter type is used directly as the
      // biquad kind, so those two sets of values must stay aligned.
      f.BiquadKind = f.FilterType == cfLPx2 ? bkLowPass : f.FilterType;
      BiquadSetup(f, cutoff, resonance);
      break;
  }
  if (f.FilterType != cfLPx2 && f.FilterType != cfSVFLPx2) return 1;
  // Only two-stage types get here. The gain falls with FilterQ, and less so at a higher angle:
  // angle 1 and Q 1 give 1 - 2.2 * 0.046875, about 0.897. Capping the angle at 3 keeps the bracket
  // at 0.2 or more, so the correction does not turn into a boost.
  return 1 - (3.2f - std::min(f.FilterAngle, 3.0f)) * f.FilterQ * 0.046875f;
}

void RunFilter(TMixVoice* v, float* buffer, int32_t frames) {
  const TChanFilter& f = v->Filter;
  const bool svf = f.FilterType == cfSVFLP || f.FilterType == cfSVFLPx2;
  const bool two = f.FilterType == cfLPx2 || f.FilterType == cfSVFLPx2;
  // The second stage filters the first one's output in place. Each stage needs its own state,
  // because the two see different signals.
  for (int stage = 0; stage < (two ? 2 : 1); ++stage) {
    if (svf) SVFProcess(f, v->FilterState[stage], buffer, frames, buffer);
    else BiquadProcess(f, v->FilterState[stage], buffer, frames, buffer);
  }
}

}  // namespace

// Sends a new articulator output (0 to 65536) through each link whose controller key is this
// holder. Links whose event is currently held are passed over.
void ApplyArticulatorLinks(int32_t holderID, int32_t value) {
  for (const auto& link : InternalLinks) {
    if (!link || link->ControllerKey != holderID || IsEventHeldNow(link->EventID)) continue;
    const int32_t mapped = ApplyFormula(link.get(), value);
    // A link that records automation dispatches with the recording mode word; a smoothed
    // link glides to the value instead of jumping.
    const uint32_t mode = (link->Flags & 1) ? 0xA61 : 0x821;
    // Taken anew for each link and released at the end of the iteration, so the song lock is not
    // kept across the whole list.
    TSongLockScope song;
    if (link->Flags & 2) SetSmoothedEventValue(link->EventID, mapped, link->Speed, mode);
    else ProcessEventValue(link->EventID, mapped, mode);
    if (!RenderingOffline)
      if (TLFMsgHandler_MW* q = MainThreadQueue.load(std::memory_order_acquire))
        q->PostMsgUnique(MainThreadMsg::EventValue, link->EventID);
  }
}

// ---- Per tick -----------------------------------------------------------------------------

void ApplyVoiceGlideStep(TMixVoice* v) {
  // SetupVoiceGlide divides the distance into equal deltas, so the target is reached when
  // GlideTicks gets to 0; after that Params stay put.
  if (v->GlideTicks <= 0) return;
  for (int k = 0; k < kNoteParams; ++k) v->Params[k] += v->GlideDelta[k];
  --v->GlideTicks;
}

// Rebuilds the derived values from Params and the channel on each call, so nothing accumulates in
// them. Params itself is not changed, which lets glides work on the note's own values.
void UpdateVoiceParams(TMixVoice* v) {
  const TChannel* c = v->Channel;
  v->Volume = v->Params[npGain] * c->VoiceGain();
  v->PanValue = std::clamp(v->Params[npPan] + c->VoicePan(), -1.0f, 1.0f);
  v->PitchCents = v->Params[npPitch] + c->VoicePitch() + v->PitchOffset + static_cast<float>(v->FinePitch);
  v->ModX = v->Params[npModX] + c->VoiceModX();
  v->ModY = v->Params[npModY] + c->VoiceModY();
  if (c->AnyTracking) {
    // Velocity and key away from their middles move the pan and the mods.
    const float dv = v->TrackVelocity + c->VelMiddleGain;
    // Pitch is in cents with 6000 as the middle key: a note at 7200 with no offset gives 1200,
    // which the key scales then multiply.
    const float dk = v->Params[npPitch] - 6000 - c->KeyMiddleOffset;
    v->PanValue = std::clamp(v->PanValue + dv * c->VelScales[0] + dk * c->KeyScales[0], -1.0f, 1.0f);
    v->ModX += dv * c->VelScales[1] + dk * c->KeyScales[1];
    v->ModY += dv * c->VelScales[2] + dk * c->KeyScales[2];
  }
  if (const TChannel* h = v->Second) {
    v->PitchCents += h->VoicePitch() + 6000;
    v->Volume *= h->VoiceGain();
    // A crossfading layer scales each child by its weight.
    if (!h->LayerWeights.empty()) {
      // LayerWeights runs parallel to LayerChildren, which hold channel list indices. The first
      // match decides, and a child without a weight keeps its volume.
      const int32_t index = c->ListIndex();
      for (size_t i = 0; i < h->LayerChildren.size() && i < h->LayerWeights.size(); ++i)
        if (h->LayerChildren[i] == index) {
          v->Volume *= h->LayerWeights[i];
          break;
        }
    }
  }
  if (c->Vorn7 && v->Kind == vkElsewhere) {
    TVorn7& s = *c->Vorn7;
    // A released voice ends once the synthesizer is silent, fading or replaced.
    if (v->Stage >= vsNoteOff &&
        (s.Stage >= 4 || v->Stage >= vsFading || c->Layers[v->Layer].MainVoice)) {
      v->Stage = vsFinished;
      v->End = EngineTick;
      return;
    }
    // The synthesizer belongs to the channel, not to the voice, so these fields are shared. The
    // return above keeps an ended voice from overwriting what its successor has set.
    s.NotePan = v->PanValue;
    s.NoteVolume = v->Volume;
    s.NotePitch = v->PitchCents;
    s.NoteModX = v->ModX;
    s.NoteModY = v->ModY;
  }
}

void RenderVorn7Channels(TLocalRenderer& r) {
  for (TPublicChannel* c : Vorn7Channels) {
    TVorn7* s = c->Vorn7.get();
    if (!s) continue;
    float left = 0, right = 0;
    PanToGains(left, right, s->NotePan, s->NoteVolume * 2);
    const float n = static_cast<float>(BlockFrames);
    const float startL = c->Vorn7Gains[0], startR = c->Vorn7Gains[1];
    // Gains move by at most 0.001 per frame to avoid clicks: in a block of 64 frames a jump from 0
    // to 1 gets only as far as 0.064, and later blocks carry on from the stored gains.
    left = std::clamp(left, startL - 0.001f * n, startL + 0.001f * n);
    right = std::clamp(right, startR - 0.001f * n, startR + 0.001f * n);
    c->Vorn7Gains[0] = left;
    c->Vorn7Gains[1] = right;
    const bool steady = left == startL && right == startR;
    // A disabled channel is skipped only when its gains did not move in this block. Its LFO phase
    // still advances by one step per frame, so the LFO is in time when the channel is enabled
    // again.
    if (!c->Enabled && steady) {
      s->LFOPhase += static_cast<uint32_t>(BlockFrames) * Vorn7LFOStep(s->Values[TVorn7::pLFOSpeed]);
      continue;
    }
    float* out = r.Buffer(4);
    s->Offline = RenderingOffline;
    s->Render(out, BlockFrames);
    TFXTrack& track = FXTracks[std::clamp(c->MixerTrack, 0, kMixerTrackCount - 1)];
    // Locked only after the synthesizer has rendered into the local buffer, so other users of the
    // track wait just for the mixing.
    std::lock_guard lock(track.Lock);
    track.Activity = 2;
    if (!steady)
      MixRoutines.AddMonoToStereoRamp(out, track.Buffer, BlockFrames, startL, startR, (left - startL) / n, (right - startR) / n);
    else if (left != 0 || right != 0)
      MixRoutines.AddMonoToStereo(out, track.Buffer, BlockFrames, left, right);
  }
}

namespace {

// An entry's pitch: chords from the table hold intervals above the master's note, automatic
// chords the held notes' own pitches.
float ArpEntryPitch(const TMixVoice* v, const TChannelLayer& l, int32_t i) {
  const float p = l.ArpTable[static_cast<size_t>(i)][npPitch];
  return l.ChordInUse > 0 ? p + v->StartParams[npPitch] : p;
}

// The table must not be empty, which StepArpeggio checks first. On a tie the lower index wins.
int32_t NearestArpEntry(const TMixVoice* v, const TChannelLayer& l, float pitch) {
  int32_t best = 0;
  for (int32_t i = 1; i < static_cast<int32_t>(l.ArpTable.size()); ++i)
    if (std::fabs(ArpEntryPitch(v, l, i) - pitch) < std::fabs(ArpEntryPitch(v, l, best) - pitch)) best = i;
  return best;
}

// The child of an arpeggio master playing entry i of the layer's table.
TMixVoice* StartArpChild(TMixVoice* v, const TChannelLayer& l, int32_t i) {
  TQueuedNote e{};
  e.Start = EngineTick;
  // The child has no end of its own: StepArpeggio releases it at the gate end or when the next
  // step starts.
  e.End = kOpenHeld;
  e.Source = v->Source;
  e.Channel = v->Channel;
  e.VoiceID = v->VoiceID;
  e.MatchID = v->MatchID;
  // A chord entry keeps the master's pan, velocity and mods; a held note brings its own.
  const auto& entry = l.ArpTable[static_cast<size_t>(i)];
  if (l.ChordInUse > 0) std::copy(v->StartParams, v->StartParams + kNoteParams, e.Params);
  else std::copy(entry.begin(), entry.end(), e.Params);
  e.Params[npPitch] = ArpEntryPitch(v, l, i);
  e.FinePitch = v->FinePitch;
  e.Release = v->Release;
  e.Flags = v->Flags | 0xB0000;
  e.Slot = -1;
  // A step of a layer child sounds through the layer as its master does.
  e.Second = v->Second;
  TMixVoice* child = StartVoice(e);
  if (child) child->ArpMaster = v;
  return child;
}

}  // namespace

void StepArpeggio(TMixVoice* v) {
  TChannel* c = v->Channel;
  TChannelLayer& l = c->Layers[v->Layer];
  // ArpMode is 0 for voices that do not lead an arpeggio; with no held notes there is nothing to
  // step through.
  if (v->ArpMode == 0 || l.Held.empty()) return;
  if (l.Rebuild || v->Restart) {
    BuildArpTable(c, v->Layer);
    // A rebuilt table goes on from the entry nearest the last note played.
    if (v->ChordIndex >= 0 && !l.ArpTable.empty()) v->ChordIndex = NearestArpEntry(v, l, v->ArpLastPitch);
    v->Restart = false;
  }
  const int32_t count = static_cast<int32_t>(l.ArpTable.size());
  if (count == 0) return;
  // The gate is checked before the step, so a child can end early and leave a gap before the next
  // entry.
  if (v->ArpMode == 1 && v->Child && EngineTick >= v->GateEnd) {
    ReleaseVoice(v->Child);
    v->Child = nullptr;
  }
  if (EngineTick < v->NextStep) {
    if (v->ArpMode == 2) v->PitchOffset += v->PitchOffsetStep;
    return;
  }
  const int32_t dir = c->Block.ArpDirection;
  // ChordIndex starts at -1, so the first sequential step lands on entry 0. Direction 5 picks at
  // random, or goes on in sequence if there is no generator.
  if (dir == 5 && GlobalRandom) v->ChordIndex = static_cast<int32_t>(GlobalRandom->Next() % static_cast<uint32_t>(count));
  else if (dir > 0) v->ChordIndex = (v->ChordIndex + 1) % count;
  else v->ChordIndex = 0;
  v->ChordIndex = std::clamp(v->ChordIndex, 0, count - 1);
  v->ArpLastPitch = ArpEntryPitch(v, l, v->ChordIndex);
  const int32_t P = c->ArpStepTicks();
  v->NextStep = EngineTick + P;
  if (v->ArpMode == 1) {
    if (v->Child) ReleaseVoice(v->Child);
    v->Child = StartArpChild(v, l, v->ChordIndex);
    // ArpGate is in 48ths of the step: with P = 24 and a gate of 24 the child sounds for 12 ticks.
    // It lasts at least one tick.
    v->GateEnd = EngineTick + std::max(1, P * c->Block.ArpGate / 48);
    return;
  }
  // Slides: the master's own pitch moves to the entry, at once or over the step.
  const float target = v->ArpLastPitch - v->StartParams[npPitch];
  if (v->ArpMode == 3) {
    v->PitchOffset = target;
    v->PitchOffsetStep = 0;
  } else {
    // The first share is added here and the others on the P - 1 ticks before the next step: 1200
    // cents over 24 ticks is 50 each, arriving just before the next entry is chosen.
    v->PitchOffsetStep = (target - v->PitchOffset) / static_cast<float>(P);
    v->PitchOffset += v->PitchOffsetStep;
  }
}

void StepArticulatorVoices() {
  if (!ArticulatorVoices) return;
  for (int i = 0; i < ArticulatorVoices->Count(); ++i) {
    auto* v = static_cast<TMixVoice*>(ArticulatorVoices->Get(i));
    if (v->Stage != vsPlaying || !v->Channel->Articulator) continue;
    // Position and length are in the articulator's own time: a tick is TimeBase of it.
    const TACArticulator& art = *v->Channel->Articulator;
    const double tick = art.Envelope->TimeBase;
    double step = tick;
    if (v->ArtPos >= v->ArtLength) {
      ReleaseVoice(v);
      step = std::max(0.0, tick - (v->ArtPos - v->ArtLength));
    }
    // Advance counts in ticks, so the step is divided by the tick's length; a time base of 0 would
    // divide by zero and is left out.
    if (tick > 0) art.Advance(v->ArtState, step / tick);
    v->ArtPos += tick;
    const int32_t out = std::clamp(static_cast<int32_t>(std::lround(v->ArtState.Output * 65536)), 0, 65536);
    // Links run only when the rounded output changes. StartVoice sets ArtOutput to -1, outside the
    // clamped range, so a voice's first value is always sent.
    if (out != v->ArtOutput) {
      v->ArtOutput = out;
      ApplyArticulatorLinks(v->Channel->HolderID(), out);
    }
  }
}

// ---- Render -------------------------------------------------------------------------------

void RenderVoice(TMixVoice* v, TLocalRenderer& r, float* into) {
  KW_REALTIME_SCOPE();
  TChannel* c = v->Channel;
  // Blocks between ticks reuse the envelope values. A first render steps them even off a tick, so
  // a new voice does not sound with values left from the record's earlier use.
  if (TickDue || v->FirstRender) StepEnvelopes(v);
  if (c->VoiceType() == 3) return;
  const int32_t n = BlockFrames;
  float* out = r.Buffer(v->ByPlugin ? 4 : 3);
  int32_t made;
  if (v->ByPlugin) {
    made = c->Plugin->RenderVoice(v->PluginHandle, out, n);
    made = std::clamp(made, 0, n);
    if (made > 0) {
      v->LastFrame[0] = out[2 * made - 2];
      v->LastFrame[1] = out[2 * made - 1];
    }
    // A plugin voice that stops early holds its last frame, so the fade-out starts from the level
    // it broke off at instead of a sudden zero.
    for (int32_t i = made; i < n; ++i) out[2 * i] = v->LastFrame[0], out[2 * i + 1] = v->LastFrame[1];
    // Plugin code may have changed the floating-point state.
    ResetFPU();
    SetSSEFlushToZero();
  } else {
    const double ratio = v->Sample->SampleRate / MixingRate;
    const double nudge = (v->Flags & nfPorta) ? TempoNudge.load() : 1.0;
    const float cents = v->PitchCents + v->EnvPitch;
    // The exponential is worked out only when an input changed. For example 44100 Hz played at
    // 48000 Hz gives 0.91875, and 1200 cents up doubles that to 1.8375. The floor of 1e-6 keeps
    // the speed above zero.
    if (ratio != v->SpeedRatio || nudge != v->SpeedNudge || cents != v->SpeedCents) {
      v->SpeedRatio = ratio;
      v->SpeedNudge = nudge;
      v->SpeedCents = cents;
      double speed = ratio * std::exp2(cents / 1200.0);
      if (nudge != 1.0) speed *= nudge;
      v->Speed = std::max(speed, 1e-6);
    }
    // An unchanged speed other than 1 leaves the resampler as it is (at 1 the position decides
    // whether blocks are copied).
    if (v->Speed != v->Resampler.Speed || v->Speed == 1.0) v->Resampler.SetSpeed(v->Speed);
    made = v->Resampler.ReadMapped(out, n, true);
    made = std::clamp(made, 0, n);
    std::fill(out + 2 * made, out + 2 * n, 0.0f);
  }
  const bool ended = made < n;
  // A finished volume envelope ends the voice only after its note-off.
  const bool envelopeDone = v->Stage >= vsNoteOff && c->Sample && c->Sample->EnvLFO[elVolume].EnvOn &&
                            v->Env[elVolume].Stage == esOff;
  const bool hardEnd = ended && v->EndsWithoutDeclick;
  // Must come before ApplyDeclick, so that the fade already acts on this block, from the frame
  // where the sound ran out.
  if ((ended && !hardEnd) || envelopeDone) StartFadeOut(v, ended ? made : 0);

  const float pan = std::clamp(v->PanValue + v->EnvPan, -1.0f, 1.0f), volume = v->Volume * v->EnvVolume;
  // PanLaw is compared as well because it can change while pan and volume stay the same.
  if (pan != v->PanIn || volume != v->VolumeIn || PanLaw != v->PanLawIn) {
    v->PanIn = pan;
    v->VolumeIn = volume;
    v->PanLawIn = PanLaw;
    PanToGains(v->PanGainL, v->PanGainR, pan, volume);
  }
  float left = v->PanGainL, right = v->PanGainR;
  const float correction = SetupFilter(v);
  if (v->FilterOn) {
    RunFilter(v, out, n);
    // The correction goes into the local copies only. In PanGainL and PanGainR it would be applied
    // again on each block that reuses the cached gains.
    left *= correction;
    right *= correction;
  }
  // Runs after the filter, so the fade also covers what the filter still rings out.
  ApplyDeclick(*v->Declicker, v->Declick, out, n);
  float startL = v->GainL, startR = v->GainR;
  // A new voice ramps up from silence over its first block. With 2, set when the volume envelope
  // starts past its attack, it begins at the full gains.
  if (v->FirstRender == 1) startL = startR = 0;
  else if (v->FirstRender == 2) startL = left, startR = right;
  v->FirstRender = 0;
  v->GainL = left;
  v->GainR = right;
  auto add = [&](float* target) {
    if (startL == left && startR == right)
      MixRoutines.AddStereo(out, target, n, left, right);
    else
      MixRoutines.AddStereoRamp(out, target, n, startL, startR, (left - startL) / n, (right - startR) / n);
  };
  if (into) {
    add(into);
  } else {
    TFXTrack& track = FXTracks[std::clamp(v->Track, 0, kMixerTrackCount - 1)];
    std::unique_lock lock(track.Lock, std::defer_lock);
    // The track needs the lock only while worker threads render the batch, as they may mix into
    // the same track at once.
    if (BatchOnWorkers) lock.lock();
    add(track.Buffer);
    track.Activity = 2;
  }
  // Killed last: the final block has to be mixed first, and the code above still uses the voice.
  if (hardEnd || DeclickDone(*v->Declicker, v->Declick)) KillVoice(v);
}

}  // namespace kw
