// A voice for a due note: key range, retrigger, layers, length cap, polyphony, echo,
// portamento, mono and arpeggio membership, and the start by the channel's voice type.
#include <algorithm>
#include <cmath>

#include "audio/SoundProcs.h"
#include "audio/mt19937.h"
#include "core/QuickList.h"
#include "core/SysTools.h"
#include "engine/ChanList.h"
#include "engine/MixThread.h"
#include "engine/OfflineRender.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "engine/VoiceInternal.h"
#include "song/SongClock.h"

namespace kw {

namespace {

// Bits of the channel's EchoFlags: the first makes StartVoice ask for mirrored left and right
// repeats, the second reverses the pan step at the edges.
constexpr int32_t kEchoStereoBit = 0x04;
constexpr int32_t kEchoPingPongBit = 0x02;

bool IsMono(const TChannel* c) { return (c->PolyFlags & 1) != 0; }

int32_t LayerOf(const TQueuedNote& e) { return e.Flags & nfLayerMask; }

// A layer channel hands the note to its children (or one at random).
void StartOnLayerChildren(const TQueuedNote& event) {
  TChannel* layer = event.Channel;
  const auto& children = layer->LayerChildren;
  if (children.empty()) return;
  size_t first = 0, last = children.size();
  if (layer->LayerFlags & 1) {
    // The factor is 1 / 2^32, which maps a 32-bit random number to 0 up to just under 1: with 4
    // children, 2^31 picks index 2. Without a generator it is child 0. If the picked child is
    // skipped below, no other is tried.
    first = std::min(children.size() - 1, static_cast<size_t>(GlobalRandom ? GlobalRandom->Next() * 2.3283064365386963e-10 * children.size() : 0));
    last = first + 1;
  }
  for (size_t i = first; i < last; ++i) {
    TChannel* child = ChanList().GetChannel(children[i]);
    // A child from a file that is the layer itself, another layer or missing would loop or
    // point nowhere: it is skipped.
    if (!child || child == layer || child->Kind == ckLayer || !child->Enabled) continue;
    TQueuedNote e = event;
    e.Channel = child;
    // Second is what lets UpdateVoiceParams add the layer's pitch, gain and weight to the child's
    // voice.
    e.Second = layer;
    StartOrQueue(e);
  }
}

// The channel's voices that count for its polyphony: the oldest-released or first one fades.
void LimitPolyphony(TChannel* c) {
  if (IsMono(c) || c->MaxPolyphony <= 0 || c->VoiceType() == 2) return;
  int32_t count = 0;
  TMixVoice* candidate = nullptr;
  TMixVoice* released = nullptr;
  for (int32_t i = 0; i < ActiveVoiceCount; ++i) {
    TMixVoice* v = VoicePool[i];
    // Voices already fading do not count, so one that was cut earlier is not chosen a second time.
    if (v->Channel != c || v->Stage >= vsFading || v->Kind < 0) continue;
    ++count;
    if (!candidate) candidate = v;
    if (v->Stage == vsNoteOff) released = v;
  }
  if (released) candidate = released;
  // This runs before the new voice is active, so equality already cuts: with a limit of 4 and 4
  // counted, one fades and the new note makes 4 again. At most one voice fades per call.
  if (candidate && count >= c->MaxPolyphony) StartFadeOut(candidate);
}

// Bends a modulation toward +1 or -1 by an echo setting v (128 none).
float BendMod(float m, int32_t v) {
  // The setting says how much of the distance remains: from m = 0, 192 gives 0.5 and 64 gives
  // -0.5, while 256 and 0 go all the way to +1 and -1. Repeats apply it to the last result, so the
  // bend builds up.
  if (v == 128) return m;
  if (v > 128) return 1 - (1 - m) * (256 - v) / 128.0f;
  return (m + 1) * v / 128.0f - 1;
}

void QueueEchoRepeats(const TQueuedNote& original, float g, bool stereo) {
  TChannel* c = original.Channel;
  const int32_t repeats = std::clamp(c->DelayEchoes, 1, 10);
  const float channelPan = c->VoicePan();
  const bool stretched = c->Block.StretchTime > 0;
  // Stereo echo makes two series of repeats, the second with pan and pitch steps reversed.
  for (int pass = 0; pass < (stereo ? 2 : 1); ++pass) {
    TQueuedNote e = original;
    // Without nfNoEcho each repeat would start echoes of its own.
    e.Flags |= nfNoEcho | nfEchoCopy;
    // 12800 means no movement; 19200 moves each repeat by +1 and 6400 by -1.
    float d = (c->DelayPanning - 12800) / 6400.0f;
    float pitchStep = static_cast<float>(c->DelayPitch);
    if (pass == 1) {
      d = -d;
      pitchStep = -pitchStep;
      // Together with the step of 2 below this interleaves the slots: from slot s the first pass
      // uses s+2, s+4 and the second s+1, s+3.
      --e.Slot;
    }
    // Stereo repeats all share one reduced gain, whereas plain repeats get quieter by g each time.
    if (stereo) e.Params[npGain] *= g;
    for (int32_t i = 1; i <= repeats; ++i) {
      // Worked out from the original start, so rounding does not add up over the repeats. A
      // DelayTime of 48 is one step: at 24 ticks per step the second repeat comes 48 ticks later.
      // The 64-bit product avoids overflow.
      const int32_t shift = static_cast<int32_t>(static_cast<int64_t>(c->DelayTime) * i * TicksPerStep / 48);
      e.Start = original.Start + shift;
      // Open ends are markers, not times, and must not be shifted.
      if (original.End < kOpenUntilNoteOff) e.End = original.End + shift;
      // A new ID for each repeat, since StartVoice would otherwise release the earlier ones as a
      // retrigger.
      ++e.VoiceID;
      ++e.MatchID;
      // The edge is judged with the channel's pan included, which is taken off again below because
      // UpdateVoiceParams adds it. With ping-pong, steps of 0.6 from the centre go 0.6, 1.0, then
      // back to 0.4.
      const float pan = std::clamp(e.Params[npPan] + d + channelPan, -1.0f, 1.0f);
      if ((c->Block.EchoFlags & kEchoPingPongBit) && (pan <= -1.0f || pan >= 1.0f)) d = -d;
      e.Params[npPan] = pan - channelPan;
      if (stereo) e.Slot += 2;
      else e.Params[npGain] *= g;
      if (!stretched) e.Params[npPitch] += pitchStep;
      e.Params[npModX] = BendMod(e.Params[npModX], c->DelayModX);
      e.Params[npModY] = BendMod(e.Params[npModY], c->DelayModY);
      StartOrQueue(e);
    }
  }
}

bool LoopsSample(const TWAVSample* s) { return s && s->LoopOn && s->Loop.RegionStart >= 0; }

// The sound of a sample voice; false when there is nothing to play.
bool StartSampleVoice(TMixVoice* v, const TQueuedNote& e) {
  TChannel* c = v->Channel;
  v->Declicker = &Declickers[std::clamp<int32_t>(c->Block.DeclickMode, 0, kDeclickModes - 1)];
  InitDeclickState(*v->Declicker, v->Declick, false);
  v->LastFrame[0] = v->LastFrame[1] = 0;
  v->Resampler.SetPoints(KernelSizeForQuality(ResampleQuality));
  if (c->VoiceType() == 1) {
    v->PluginHandle = c->Plugin->TriggerVoiceFor(v->Params, v->VoiceID, reinterpret_cast<intptr_t>(v));
    RestoreFloatState();  // plugin code may have changed it
    // StartVoice returns on false before it activates the pool voice.
    if (v->PluginHandle == kNoPluginVoice) return false;
    v->ByPlugin = true;
  } else {
    TChanWAVSample* s = c->Sample.get();
    if (!s || s->Length <= 0 || (!s->Data && !s->MappingHandle)) return false;
    v->Sample = s;
    v->Looping = LoopsSample(s);
    v->Resampler.SetSample(s, v->Looping);
    const int32_t stretchSteps = c->Block.StretchTime;
    if ((e.Flags & nfStretched) && stretchSteps > 0 && PlayState == 1) {
      // A stretched note started while the song plays joins its cycle in progress: StretchTime 96
      // at 24 ticks per step is a period of 48, so song position 100 skips 4 ticks in. At least 1
      // keeps the modulo valid.
      const int32_t period = std::max<int32_t>(1, static_cast<int32_t>(std::lround(stretchSteps * TicksPerStep / 48.0)));
      SkipVoiceTo(v, SongPosition % period, false);
    }
  }
  v->GainL = v->GainR = 0;
  const TChanWAVSample* s = c->Sample.get();
  if (s)
    for (int k = 0; k < kEnvLFOSets; ++k) StartEnvelope(v->Env[k], s->EnvLFO[k]);
  const bool volumeEnvelope = s && s->EnvLFO[elVolume].EnvOn;
  // With no loop, envelope, arpeggio or plugin to depend on the note's length, the sample plays
  // out to its own end.
  if (!v->Looping && !volumeEnvelope && v->ArpMode == 0 && !v->ByPlugin) v->End = kUntilSampleEnd;
  v->FirstRender = volumeEnvelope && v->Env[elVolume].Stage > esAttack ? 2 : 1;
  v->Filter.FilterType = c->FilterType;
  return true;
}

}  // namespace

void StartOrQueue(const TQueuedNote& e) {
  // Slide events carry kNoVoiceID and go to the queue even when they are due now.
  if (e.Start == EngineTick && e.VoiceID != kNoVoiceID) StartVoice(e);
  else QueueEvent(e);
}

void SetupVoiceGlide(TMixVoice* v, const float params[kNoteParams], int32_t ticks) {
  if (ticks < 1) {
    std::copy(params, params + kNoteParams, v->Params);
    v->GlideTicks = 0;
    return;
  }
  // ApplyVoiceGlideStep adds these once per tick: 6000 to 7200 in 24 ticks is 50 a tick. A new
  // glide starts from wherever the last one had got to.
  for (int k = 0; k < kNoteParams; ++k) v->GlideDelta[k] = (params[k] - v->Params[k]) / ticks;
  v->GlideTicks = ticks;
}

void ApplySlideNote(TChannel* c, const float targets[kNoteParams], int32_t layer, bool relative, int32_t length) {
  // At least one step, so the change is made by the next glide step and not by a jump here.
  const int32_t steps = std::max(length, 0) + 1;
  auto mine = [c, layer](const TMixVoice* v) { return v->Channel == c && v->Layer == layer; };
  if (!relative) {
    for (int32_t i = 0; i < ActiveVoiceCount; ++i)
      if (TMixVoice* v = VoicePool[i]; mine(v) && v->Stage <= vsNoteOff) SetupVoiceGlide(v, targets, steps);
    return;
  }
  // The highest sounding pitch (echo copies left out) is the reference the target is taken from.
  float reference = -1;
  for (int32_t i = 0; i < ActiveVoiceCount; ++i) {
    const TMixVoice* v = VoicePool[i];
    if (mine(v) && v->Stage == vsPlaying && !(v->Flags & nfEchoCopy)) reference = std::max(reference, v->Params[npPitch]);
  }
  const bool found = reference >= 0;
  // Relative slides keep a chord's intervals: for 6000, 6400 and 6700 with target 7200 the offset
  // is 500, which gives 6500, 6900 and 7200. Only the pitch is relative; the other parameters go
  // straight to the targets.
  const float offset = targets[npPitch] - (found ? reference : 6000.0f);
  float own[kNoteParams];
  std::copy(targets, targets + kNoteParams, own);
  for (int32_t i = 0; i < ActiveVoiceCount; ++i) {
    TMixVoice* v = VoicePool[i];
    if (!mine(v) || v->Stage > (found ? vsNoteOff : vsPlaying)) continue;
    own[npPitch] = v->Params[npPitch] + offset;
    SetupVoiceGlide(v, own, steps);
  }
}

void TChannel::RetargetMainVoice(int32_t layer) {
  TChannelLayer& l = Layers[layer];
  TMixVoice* main = l.MainVoice;
  if (!main) return;
  // The newest held note leads; with only the main voice left it returns to its own note.
  const TMixVoice* lead = l.Held.empty() ? main : l.Held.back();
  // StartParams is the note as it was played, unaffected by glides since. Without portamento time
  // this is an immediate jump.
  SetupVoiceGlide(main, lead->StartParams, PortaTicks());
}

TMixVoice* StartVoice(const TQueuedNote& event) {
  TChannel* c = event.Channel;
  if (!c) return nullptr;
  TQueuedNote e = event;
  const int32_t layer = LayerOf(e);
  if (!(e.Flags & 1)) {
    // Cents to the nearest key: 6060 counts as key 61. Both limits of the range are inclusive.
    const int32_t key = static_cast<int32_t>(std::lround(e.Params[npPitch] * 0.01f));
    if (key < c->Block.KeyLow || key > c->Block.KeyHigh) return nullptr;
  }
  if (e.VoiceID == kNoVoiceID) {
    c->HeldNoteUpdate(e);
    ApplySlideNote(c, e.Params, layer, false, c->PortaTicks());
    return nullptr;
  }
  // Retrigger: the same ID's earlier voices are released, on any channel, so a cut group
  // chokes across channels. ID 0 (no cut group) cuts nothing; an arpeggio's steps carry
  // their master's IDs and never release it.
  for (int32_t i = 0; i < ActiveVoiceCount && e.VoiceID != 0 && !(e.Flags & nfArpLinked); ++i) {
    TMixVoice* v = VoicePool[i];
    // Notes starting on the same tick do not cut each other, so a chord can share one ID.
    if (v->MatchID == e.VoiceID && v->Start < e.Start) ReleaseVoice(v);
  }
  if (RenderingOffline && RenderSliceMarkers) AddSliceMarker(c->GetName(1), "beat");
  if (c->VoiceType() == 3) {
    StartOnLayerChildren(e);
    return nullptr;
  }
  const bool portaRuns = (e.Flags & nfPorta) && c->Block.FullPorta;
  // The gate can only shorten a note, never lengthen it.
  if (c->Block.GateTime < 1447 && !portaRuns) e.End = std::min(e.End, e.Start + c->GateTicks());

  int32_t arpMember = 0;
  if (c->Block.ArpDirection != 0 && !(e.Flags & nfNoArp)) {
    e.Flags |= nfNoEcho;
    // The first held note becomes the arpeggio's master (1), later ones only join its chord (2).
    arpMember = c->Layers[layer].Held.empty() ? 1 : 2;
  }
  LimitPolyphony(c);

  bool echo = false, stereoEcho = false;
  float g = 0;
  TQueuedNote echoCopy;
  if (c->DelayFeedback > 0 && !(e.Flags & nfNoEcho)) {
    echo = true;
    // Copied before the gain is changed below, so the repeats scale from the note's original gain.
    echoCopy = e;
    g = c->DelayFeedback / 12800.0f;
    stereoEcho = (c->Block.EchoFlags & kEchoStereoBit) != 0;
    if (stereoEcho) {
      const int32_t n = std::clamp(c->DelayEchoes, 1, 10);
      // Shares the level between the note and its 2n repeats: feedback 6400 with n = 2 gives g =
      // 0.5 / 8 = 0.0625 and a factor of 1.25 for the note itself.
      g /= (n * 1.5f + 1) * 2;
      e.Params[npGain] *= 1.5f - n * g * 2;
    }
  }

  TMixVoice* v = TakePoolVoice();
  v->Source = e.Source;
  v->Channel = c;
  v->Second = e.Second;
  v->Sample = nullptr;
  v->PluginHandle = kNoPluginVoice;
  v->Track = c->MixerTrack;
  v->MatchID = e.MatchID;
  v->VoiceID = e.VoiceID;
  v->Layer = layer;
  v->Start = e.Start;
  v->StartFrame = BlockStartPos;
  v->End = e.End;
  v->Stage = vsPlaying;
  v->Kind = vkSound;
  v->Slot = e.Slot;
  v->Flags = e.Flags;
  std::copy(e.Params, e.Params + kNoteParams, v->Params);
  std::copy(e.Params, e.Params + kNoteParams, v->StartParams);
  v->GlideTicks = 0;
  v->FinePitch = e.FinePitch;
  v->Release = e.Release;
  v->ArpMember = arpMember;
  v->MonoMember = 0;
  v->ArpMode = 0;
  v->ChordIndex = -1;
  v->ArpLastPitch = e.Params[npPitch];
  v->TrackVelocity = c->AnyTracking ? GainToTrackVelocity(e.Params[npGain]) : 0;
  v->Child = nullptr;
  v->ArpMaster = nullptr;
  v->PitchOffset = v->PitchOffsetStep = 0;
  v->ByPlugin = false;
  v->ScalePluginGain = false;
  v->Looping = false;
  v->EndsWithoutDeclick = false;
  v->FilterOn = false;
  v->FilterState[0] = v->FilterState[1] = TFilterState();
  v->DisplayKey = 0x7FFFFFFF;
  v->NoteOffDone = false;
  v->ArtOutput = -1;
  v->Declicker = &Declickers[0];
  v->Declick = TDeclickState();
  TChannelLayer& l = c->Layers[layer];
  // The note's flag inverts the channel's portamento setting. A glide also needs an earlier note
  // on this layer to come from.
  const bool porta = ((c->PolyFlags & 2) != 0) != ((e.Flags & nfPorta) != 0) && l.HasPrevious &&
                     c->PortaTicks() >= 1 && arpMember == 0 && !echo;

  if (IsMono(c) && !(e.Flags & 0x9) && arpMember == 0) {
    if (e.End == kOpenHeld)
      while (l.Held.size() > 1) ReleaseVoice(l.Held.back());
    l.Held.push_back(v);
    v->MonoMember = 1;
    echo = false;
    if (l.Held.size() == 1) {
      l.MainVoice = v;
    } else {
      // A further mono note makes no sound of its own: it is kept as held, and the main voice
      // glides to it.
      v->Kind = vkMonoHeld;
      c->RetargetMainVoice(layer);
    }
  }
  if (arpMember == 1 || arpMember == 2) {
    // Held stays sorted by rising pitch; a note equal to one already there goes after it.
    auto pos = std::find_if(l.Held.begin(), l.Held.end(),
                            [&](TMixVoice* h) { return h->StartParams[npPitch] > v->StartParams[npPitch]; });
    l.Held.insert(pos, v);
    c->HeldListChanged(layer);
    if (arpMember == 1) {
      l.MainVoice = v;
      // Due at once, so the next StepArpeggio plays the first entry. In mode 1 the children sound
      // and the master is silent; in modes 2 and 3 it stays vkSound and moves its own pitch.
      v->NextStep = EngineTick;
      v->GateEnd = kNoTick;
      if (c->Block.ArpTime >= 1447) v->ArpMode = 3;
      else if (c->Block.ArpSlide) v->ArpMode = 2;
      else {
        v->ArpMode = 1;
        v->Kind = vkArpMaster;
      }
    } else {
      v->Kind = vkArpHeld;
    }
  }

  UpdateVoiceParams(v);
  // Held mono notes and silent arpeggio members have another Kind by now and start no sound
  // source.
  if (v->Kind == vkSound) {
    const int32_t type = c->VoiceType();
    if (type == 2) {
      v->Kind = vkElsewhere;
      v->PluginHandle = c->Plugin ? c->Plugin->TriggerVoiceFor(v->Params, v->VoiceID, reinterpret_cast<intptr_t>(v)) : kNoPluginVoice;
      RestoreFloatState();  // plugin code may have changed it
      if (v->PluginHandle == kNoPluginVoice) return nullptr;
    } else if (type == 4) {
      v->Kind = vkArticulator;
      v->ArtPos = 0;
      v->ArtLength = c->Articulator ? c->Articulator->GetLength() : 0;
      if (c->Articulator) c->Articulator->InitState(v->ArtState);
      if (ArticulatorVoices) ArticulatorVoices->Add(v);
    } else if (c->Kind == ckVorn7) {
      v->Kind = vkElsewhere;
      if (c->Vorn7) c->Vorn7->NoteOn();
    } else if (!StartSampleVoice(v, e)) {
      return nullptr;
    }
  }
  if (porta) {
    // Done after the source has started, so a plugin is triggered with the note's own values, and
    // before LastParams is overwritten with them below.
    std::copy(l.LastParams, l.LastParams + kNoteParams, v->Params);
    SetupVoiceGlide(v, e.Params, c->PortaTicks());
  }
  std::copy(e.Params, e.Params + kNoteParams, l.LastParams);
  l.HasPrevious = true;
  l.CurrentVoice = v;

  ActivatePoolVoice();
  ++c->VoiceCount;
  if (v->Start < v->End) StartNoteDisplay(v);
  // Comes after the activation because a repeat with no shift starts at once and takes a pool
  // voice itself.
  if (echo) QueueEchoRepeats(echoCopy, g, stereoEcho);
  return v;
}

void SkipVoiceTo(TMixVoice* v, int32_t ticks, bool advanceDeclick) {
  TChannel* c = v->Channel;
  if (c->Kind == ckAutomation) {
    if (!c->Articulator) return;
    // ArtPos is in the articulator's own time and needs the conversion, whereas Advance takes
    // ticks.
    v->ArtPos += ticks * c->Articulator->Envelope->TimeBase;
    if (v->ArtPos > v->ArtLength) KillVoice(v);
    else c->Articulator->Advance(v->ArtState, ticks);
    return;
  }
  if (c->IsLoaded() && c->Kind == ckPlugin) return;
  // Ticks become output frames, corrected by the distance to the next tick: 4 ticks of 500 frames,
  // 100 frames before it, give 1900.
  const double frames = ticks * SamplesPerTick + SampleCounter - NextTickFrame;
  const int32_t d = std::max(0, static_cast<int32_t>(frames));
  if (v->Sample) v->Resampler.SetSpeed(std::max(1e-6, v->Sample->SampleRate / MixingRate));
  if (d > 0) {
    // The resampler skips in source frames, hence the speed factor. It is the plain rate ratio set
    // just above, without the note's pitch.
    v->Resampler.Skip(d * v->Resampler.Speed);
    if (advanceDeclick) SkipDeclick(*v->Declicker, v->Declick, d);
    else if (v->Declick.Pos0 == kDeclickFinished && v->Declicker->Sides[0].Mode != 0) v->Declick.Pos0 = 0;
  }
  // A sample without a loop may already be over at this point; a looping one has no end to reach.
  if (!v->Looping && v->Resampler.Position >= v->Resampler.EndFrame) KillVoice(v);
}

}  // namespace kw
