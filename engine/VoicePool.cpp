// The voice pool, the note queue, a voice's end (note-off, release, fade, kill, removal) and
// the bulk operations on voices and queued notes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/EngineLocks.h"
#include "core/LFFIFO.h"
#include "core/QuickList.h"
#include "core/SysTools.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/EngineRest.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/PublicChannel.h"
#include "engine/VoiceInternal.h"
#include "song/Patterns.h"

namespace kw {

// Holds notes in QueuedNotes until the engine tick reaches them, plays them on voices from a
// reusable pool, and ends those voices in stages. StartDueNotes takes events from the queue's end
// and hands them to StartVoice; ExpireVoices later releases voices whose End has come and removes
// finished ones. The first ActiveVoiceCount entries of VoicePool are the active voices, and the
// rest are idle ones kept for reuse. CreateVoicePool must run before a note can be queued.
TBufList* QueuedNotes = nullptr;
TMixVoice** VoicePool = nullptr;
int32_t VoicePoolSize = 0;
int32_t ActiveVoiceCount = 0;
TQuickList* ArticulatorVoices = nullptr;

namespace {

int32_t gPoolCapacity = 0;

// Room for one more voice: the pool array doubles, the voice itself is new. Only when all
// voices are in use, so the pool keeps its high-water mark.
void GrowPool() {
  // Only the array of pointers is replaced, so TMixVoice pointers kept elsewhere stay valid. The
  // capacity goes 0, 64, 128, 256.
  if (VoicePoolSize == gPoolCapacity) {
    const int32_t capacity = std::max(64, gPoolCapacity * 2);
    auto** pool = new TMixVoice*[static_cast<size_t>(capacity)];
    if (VoicePool) std::copy(VoicePool, VoicePool + VoicePoolSize, pool);
    delete[] VoicePool;
    VoicePool = pool;
    gPoolCapacity = capacity;
  }
  VoicePool[VoicePoolSize++] = new TMixVoice();
}

TQueuedNote& QueuedAt(int i) { return *static_cast<TQueuedNote*>(QueuedNotes->Get(i)); }

// Note display: the channel's and the source's counts and the on-screen keyboards.
void EndNoteDisplay(TMixVoice* v) {
  // 0x7FFFFFFF means nothing is displayed, so a second call cannot lower the counts twice.
  // 0x7FFFFFFE skips the counts and the message and is only reset.
  if (v->DisplayKey == 0x7FFFFFFF) return;
  if (v->DisplayKey != 0x7FFFFFFE) {
    v->Channel->AddSoundingNotes(-1);
    if (v->Source >= 0) ChangePlayCount(v->Source, -1);
    if (TLFMsgHandler_MW* q = MainThreadQueue.load(std::memory_order_acquire))
      q->PostMsg(MainThreadMsg::NoteOnOff, v->Channel->ListIndex(), v->DisplayKey - 0x10000);
  }
  v->DisplayKey = 0x7FFFFFFF;
}

// The action must not remove voices: the index advances after each call, so a voice swapped into
// the gap would be missed.
template <class Pred, class Act>
void ForEachVoice(Pred pred, Act act) {
  for (int32_t i = 0; i < ActiveVoiceCount; ++i)
    if (pred(VoicePool[i])) act(VoicePool[i], i);
}

// Removes matching voices, walking so that a swapped-in voice is looked at too.
template <class Pred>
void RemoveVoicesWhere(Pred pred) {
  for (int32_t i = 0; i < ActiveVoiceCount;) {
    if (pred(VoicePool[i])) RemoveVoice(VoicePool[i], i);
    else ++i;
  }
}

// Queued events matching pred end at their start (or are dropped when drop is set).
template <class Pred>
void EndQueuedWhere(Pred pred, bool drop) {
  // Walked backwards, so a deletion does not shift the entries still to be looked at. Without drop
  // the event stays queued; Start is left alone because the queue is sorted by it.
  for (int i = QueuedNotes->Count() - 1; i >= 0; --i) {
    TQueuedNote& e = QueuedAt(i);
    if (!pred(e)) continue;
    if (drop) QueuedNotes->Delete(i);
    else e.End = e.Start;
  }
}

}  // namespace

void EndVoiceNoteDisplay(TMixVoice* v) { EndNoteDisplay(v); }

void StartNoteDisplay(TMixVoice* v) {
  // Pitch is in hundredths of a key: 6040 shows as key 60, 6070 as key 61. The key is kept in
  // DisplayKey so that the note-off names the same one even if the pitch changes meanwhile.
  const int32_t key = static_cast<int32_t>(std::lround(v->Params[npPitch] * 0.01f));
  v->Channel->AddSoundingNotes(1);
  v->Channel->NoteStarted();
  if (v->Source >= 0) ChangePlayCount(v->Source, 1);
  v->DisplayKey = key;
  // The low 16 bits carry the key and the upper half tells on from off: key 60 is posted as
  // 0x0064003C here and as 0xFFFF003C by EndNoteDisplay.
  if (TLFMsgHandler_MW* q = MainThreadQueue.load(std::memory_order_acquire))
    q->PostMsg(MainThreadMsg::NoteOnOff, v->Channel->ListIndex(), key + 0x640000);
}

// The voice stays outside the active range until ActivatePoolVoice is called; a second call before
// that returns the same voice.
TMixVoice* TakePoolVoice() {
  if (ActiveVoiceCount == VoicePoolSize) GrowPool();
  return VoicePool[ActiveVoiceCount];
}

void ActivatePoolVoice() { ++ActiveVoiceCount; }

// ---- Pool ---------------------------------------------------------------------------------

TMixVoice::TMixVoice() {
  Resampler.AntiAlias = true;
  // Made off the audio thread: the first sinc kernel a voice plays, at any quality or speed,
  // then finds its buffers.
  Resampler.ReserveWidestKernel();
}
TMixVoice::~TMixVoice() = default;

void CreateVoicePool() {
  // QueuedNotes also serves as the sign that the pool exists; many functions here return early
  // while it is null.
  if (QueuedNotes) return;
  QueuedNotes = new TBufList(sizeof(TQueuedNote), true);
  QueuedNotes->SetCapacity(16);
  ArticulatorVoices = new TQuickList(false);
  ArticulatorVoices->SetCapacity(64);
  for (int i = 0; i < kVoicePoolStart; ++i) GrowPool();
  ActiveVoiceCount = 0;
}

void FreeVoicePool() {
  if (!QueuedNotes) return;
  // Must come before the deletes: it makes channels, layers and plugins let go of the voices while
  // those still exist.
  FlushVoices();
  for (int32_t i = 0; i < VoicePoolSize; ++i) delete VoicePool[i];
  delete[] VoicePool;
  VoicePool = nullptr;
  VoicePoolSize = gPoolCapacity = ActiveVoiceCount = 0;
  delete QueuedNotes;
  QueuedNotes = nullptr;
  delete ArticulatorVoices;
  ArticulatorVoices = nullptr;
}

// ---- Queue --------------------------------------------------------------------------------

float VelocityToGain(int32_t velocity) {
  // The gain is (11^g - 1) / 10: velocity 0 gives 0, 50 about 0.232, 100 exactly 1, and 128 about
  // 2.05.
  const float g = velocity / 100.0f;
  if (g == 1.0f) return 1.0f;
  return static_cast<float>((std::exp(g * std::log(11.0)) - 1) * 0.1);
}

float GainToTrackVelocity(float gain) {
  if (gain <= 0) return 0;
  // The velocity / 100 the gain came from, then its curve on the /128 scale.
  const double x = gain == 1.0f ? 1.0 : std::log1p(10.0 * gain) / std::log(11.0);
  // Gain 1.0 gives x = 1 and a curve input of 100 / 128 = 0.78125; gain 0.232 gives x = 0.5 and
  // about 0.39.
  return ChannelGainCurve(x * 100 / 128);
}

void QueueEvent(const TQueuedNote& event) {
  TMixerLockScope lock;
  // Without a pool or an open output the event is dropped and the caller is not told.
  if (!QueuedNotes || OutputKind() == okClosed) return;
  // Latest first: the event goes just after the last entry that starts at its tick or later,
  // so of equal starts the one queued last is taken first.
  int i = QueuedNotes->Count() - 1;
  while (i >= 0 && QueuedAt(i).Start < event.Start) --i;
  // With starts 30, 20, 20, 10 queued, a new 20 goes between the last 20 and the 10.
  auto* slot = static_cast<TQueuedNote*>(QueuedNotes->Insert(i + 1));
  *slot = event;
  WakeEngine();
}

void QueueChannelNote(TChannel* channel, int32_t voiceID, int32_t matchID, int32_t length, int32_t note,
                      float gain) {
  if (!channel) return;
  TQueuedNote e{};
  e.Start = EngineTick;
  // The open marker is passed on as it is; adding the tick would turn it into an ordinary end
  // time.
  e.End = length == kOpenUntilNoteOff ? kOpenUntilNoteOff : EngineTick + length;
  e.Source = -1;
  e.Channel = channel;
  e.VoiceID = voiceID;
  e.MatchID = matchID;
  e.Params[npGain] = gain;
  e.Params[npPitch] = note * 100.0f;
  e.Release = 0.5f;
  e.Slot = -1;
  if (channel == ChanList().PreviewChannel) e.Flags = nfPreview;
  QueueEvent(e);
}

// Fills only the sound parameters, flags and slot; start, end, source, channel and IDs are the
// caller's. Pan 0, 64, 128 become -1, 0, 1, and a ModX or ModY of 128 becomes 0.
void NoteEventToQueued(const TNoteEvent& n, TQueuedNote& e) {
  e.Params[npPan] = (n.Pan - 64) / 64.0f;
  e.Params[npGain] = VelocityToGain(n.Velocity);
  e.Params[npPitch] = n.Key * 100.0f;
  e.Params[npModX] = (n.ModX - 128) / 128.0f;
  e.Params[npModY] = (n.ModY - 128) / 128.0f;
  // Steps of 10 around a centre of 120: 0 gives -1200, 120 gives 0, 240 gives 1200.
  e.FinePitch = n.FinePitch * 10 - 1200;
  e.Release = n.Release / 128.0f;
  e.Flags = n.FlagsByte;
  e.Slot = -1;
}

void QueueNoteEvent(TChannel* channel, const TNoteEvent& n, int32_t start, int32_t length, int32_t source) {
  if (!channel) return;
  TQueuedNote e{};
  e.Start = start;
  // A negative length means the note stays open until its note-off.
  e.End = length < 0 ? kOpenUntilNoteOff : start + length;
  e.Source = source;
  e.Channel = channel;
  e.VoiceID = e.MatchID = channel->VoiceID(n.Key, 0);
  NoteEventToQueued(n, e);
  QueueEvent(e);
}

void StartDueNotes() {
  if (!QueuedNotes) return;
  // A started note may queue more notes; those due now are taken in this same loop.
  while (QueuedNotes->Count() > 0) {
    const int last = QueuedNotes->Count() - 1;
    // The last entry has the earliest start, so if it is not due, none is.
    if (QueuedAt(last).Start > EngineTick) break;
    // Copied and deleted before the start, because StartVoice may queue notes and so move the
    // entries.
    const TQueuedNote event = QueuedAt(last);
    QueuedNotes->Delete(last);
    StartVoice(event);
  }
}

// ---- A voice's end ------------------------------------------------------------------------

bool VoiceNoteOff(TMixVoice* v) {
  TChannel* c = v->Channel;
  TChannelLayer& layer = c->Layers[v->Layer];
  bool result = true;
  // False means the voice must go on sounding: it is its layer's main voice and another voice is
  // still held. With Held empty or holding only v the note really ends; with v and a second voice
  // it does not.
  if (layer.MainVoice == v && !layer.Held.empty() && !(layer.Held.size() == 1 && layer.Held[0] == v)) {
    v->End = kOpenHeld;
    result = false;
  } else {
    v->ArpMode = 0;
  }
  // The part below runs once per voice, although both ReleaseVoice and FreeVoice come through
  // here.
  if (!v->NoteOffDone) {
    v->NoteOffDone = true;
    if (c->Vorn7 && c->Vorn7->Stage < 3) c->Vorn7->Stage = 3;
    auto& held = layer.Held;
    const auto it = std::find(held.begin(), held.end(), v);
    if (it != held.end() && (v->ArpMember == 1 || v->ArpMember == 2)) {
      held.erase(it);
      c->HeldListChanged(v->Layer);
      // The last held arpeggio key is gone, so the step still sounding under the main voice is
      // released too.
      if (held.empty() && layer.MainVoice && layer.MainVoice->Child) ReleaseVoice(layer.MainVoice->Child);
    } else if (it != held.end() && v->MonoMember) {
      held.erase(it);
      c->RetargetMainVoice(v->Layer);
    }
    EndNoteDisplay(v);
    // The steps of an ended master are no longer tied to it: a new note may retrigger them.
    if (v->Kind == vkArpMaster)
      for (int32_t i = 0; i < ActiveVoiceCount; ++i)
        if (VoicePool[i]->ArpMaster == v) {
          VoicePool[i]->ArpMaster = nullptr;
          VoicePool[i]->Flags &= ~nfArpLinked;
        }
  }
  return result;
}

void StartFadeOut(TMixVoice* v, int32_t atFrame) {
  // The stage only moves forward, and a fade already running (Pos1 of 0 or more) keeps its
  // position and start frame.
  if (v->Stage < vsFading) v->Stage = vsFading;
  if (v->Declick.Pos1 < 0) {
    v->Declick.Pos1 = 0;
    v->Declick.Before1 = atFrame;
  }
}

void ReleaseVoice(TMixVoice* v) {
  // Only a playing voice can be released, so repeated calls do nothing. When VoiceNoteOff returns
  // false the voice stays in its playing stage.
  if (v->Stage != vsPlaying || !VoiceNoteOff(v)) return;
  v->Stage = vsNoteOff;
  TChannel* c = v->Channel;
  if (v->PluginHandle != kNoPluginVoice && c->Plugin) {
    c->Plugin->ReleaseVoice(v->PluginHandle);
    RestoreFloatState();  // plugin code may have changed it
  }
  if (c->VoiceType() == 2) return;
  if (c->Sample)
    for (int k = 1; k < kEnvLFOSets; ++k) ReleaseEnvelope(v->Env[k], c->Sample->EnvLFO[k]);
  // The short fade is for voices that nothing else brings to an end: a volume envelope has its own
  // release, and a plugin that holds notes decides itself.
  const bool volumeEnvelope = c->Sample && c->Sample->EnvLFO[elVolume].EnvOn;
  const bool pluginHolds = v->PluginHandle != kNoPluginVoice && c->Plugin && c->Plugin->HoldsNotes();
  if (!volumeEnvelope && !pluginHolds) StartFadeOut(v);
}

// The voice keeps its place in the pool, so this does not disturb a walk by index; ExpireVoices
// removes it on a later pass.
void KillVoice(TMixVoice* v) {
  v->End = 0;
  v->Stage = vsFinished;
  v->Kind = vkElsewhere;
}

void FreeVoice(TMixVoice* v) {
  TChannel* c = v->Channel;
  // A null channel marks an idle voice, as RemoveVoice leaves it.
  if (!c) return;
  --c->VoiceCount;
  TChannelLayer& layer = c->Layers[v->Layer];
  if (layer.CurrentVoice == v) layer.CurrentVoice = nullptr;
  // Runs while MainVoice and Held still name the voice, since it compares against both. Its result
  // does not matter here, as the voice goes either way.
  VoiceNoteOff(v);
  if (layer.MainVoice == v) layer.MainVoice = nullptr;
  auto& held = layer.Held;
  // The note-off takes out only arpeggio and mono members, so whatever entry is left is erased
  // here.
  held.erase(std::remove(held.begin(), held.end(), v), held.end());
  if (v->PluginHandle != kNoPluginVoice && c->Plugin) {
    c->Plugin->KillVoice(v->PluginHandle);
    RestoreFloatState();  // plugin code may have changed it
  }
  v->PluginHandle = kNoPluginVoice;
  if (ArticulatorVoices) {
    const int k = ArticulatorVoices->IndexOf(v);
    if (k >= 0) ArticulatorVoices->Delete(k);
  }
  // Voices that point at this one (arpeggio children, a master's child) forget it.
  for (int32_t i = 0; i < ActiveVoiceCount; ++i) {
    if (VoicePool[i]->Child == v) VoicePool[i]->Child = nullptr;
    if (VoicePool[i]->ArpMaster == v) VoicePool[i]->ArpMaster = nullptr;
  }
}

void RemoveVoice(TMixVoice* v, int32_t index) {
  // FreeVoice comes first because it needs the channel pointer cleared below.
  FreeVoice(v);
  const int32_t last = ActiveVoiceCount - 1;
  // With 5 active voices and index 1, slots 1 and 4 swap and the count becomes 4, so the removed
  // voice is the next one TakePoolVoice returns. A caller walking upwards must look at the same
  // index again.
  VoicePool[index] = VoicePool[last];
  VoicePool[last] = v;
  --ActiveVoiceCount;
  v->Resampler.Sample = nullptr;
  v->Channel = nullptr;
  v->Second = nullptr;
}

void ExpireVoices() {
  for (int32_t i = 0; i < ActiveVoiceCount;) {
    TMixVoice* v = VoicePool[i];
    if (EngineTick >= v->End) {
      if (v->Stage >= vsFinished) {
        RemoveVoice(v, i);
        continue;
      }
      ReleaseVoice(v);
      // ReleaseVoice returns early for a voice that is no longer playing, so the display is ended
      // here as well.
      EndNoteDisplay(v);
    }
    if (v->Kind < 0) {
      // Voices of a negative kind go as soon as their note is off, without waiting for the
      // finished stage.
      if (v->Stage >= vsNoteOff) {
        RemoveVoice(v, i);
        continue;
      }
      if (TickDue && v->Kind == vkArpMaster) StepArpeggio(v);
    }
    ++i;
  }
}

// ---- Bulk operations ----------------------------------------------------------------------

void FlushVoices() {
  TMixerLockScope lock;
  if (!QueuedNotes) return;
  while (ActiveVoiceCount > 0) RemoveVoice(VoicePool[ActiveVoiceCount - 1], ActiveVoiceCount - 1);
  QueuedNotes->SetCount(0);
}

void KillChannelVoices(TChannel* h) {
  TMixerLockScope lock;
  RemoveVoicesWhere([h](TMixVoice* v) { return v->Channel == h; });
}

void KillPluginVoices(TChannel* h) {
  TMixerLockScope lock;
  if (!QueuedNotes) return;
  // Voices that only refer to the channel as Second go too, so no voice or queued event keeps a
  // pointer to it.
  RemoveVoicesWhere([h](TMixVoice* v) { return v->Channel == h || v->Second == h; });
  EndQueuedWhere([h](const TQueuedNote& e) { return e.Channel == h || e.Second == h; }, true);
}

void EndReleasingVolumeEnvelopes(TChannel* h) {
  TMixerLockScope lock;
  if (!VoicePool) return;
  for (int32_t i = 0; i < ActiveVoiceCount; ++i) {
    TMixVoice* v = VoicePool[i];
    if (v && v->Channel == h && v->Env[elVolume].Stage >= esRelease) ResetEnvelopeState(v->Env[elVolume]);
  }
}

void KillPortaVoices() {
  TMixerLockScope lock;
  // A voice whose declick fade has begun is left to finish it.
  RemoveVoicesWhere([](TMixVoice* v) { return (v->Flags & nfPorta) && v->Declick.Pos1 < 0; });
}

void ReleaseAllVoices() {
  TMixerLockScope lock;
  if (!QueuedNotes) return;
  ForEachVoice([](TMixVoice*) { return true; }, [](TMixVoice* v, int32_t) { ReleaseVoice(v); });
  QueuedNotes->SetCount(0);
}

void ReleaseSongVoices() {
  TMixerLockScope lock;
  if (!QueuedNotes) return;
  // Voices with an End of kUntilSampleEnd or above play on, unlike in ReleaseAllVoices, but the
  // queue is emptied all the same.
  ForEachVoice([](TMixVoice* v) { return v->End < kUntilSampleEnd; }, [](TMixVoice* v, int32_t) { ReleaseVoice(v); });
  QueuedNotes->SetCount(0);
}

void ReleaseSourceVoices(int32_t source) {
  TMixerLockScope lock;
  if (!QueuedNotes) return;
  ForEachVoice([source](TMixVoice* v) { return v->Source == source; }, [](TMixVoice* v, int32_t) { ReleaseVoice(v); });
  // Matching queued notes are kept with no length rather than dropped.
  EndQueuedWhere([source](const TQueuedNote& e) { return e.Source == source; }, false);
}

void ReleaseVoiceRange(int32_t lo, int32_t hi, float release) {
  TMixerLockScope lock;
  if (!QueuedNotes) return;
  ForEachVoice([lo, hi](TMixVoice* v) { return v->MatchID >= lo && v->MatchID <= hi; },
               [release](TMixVoice* v, int32_t) {
                 // A negative release keeps the voice's own value. It is set before ReleaseVoice
                 // so that the release can use it.
                 if (release >= 0) v->Release = release;
                 // Such a voice loses only its note display here and sounds on;
                 // ReleaseVoiceRangeNoValue releases it as well.
                 if (v->End >= kUntilSampleEnd) EndNoteDisplay(v);
                 else ReleaseVoice(v);
               });
  EndQueuedWhere([lo, hi](const TQueuedNote& e) { return e.MatchID >= lo && e.MatchID <= hi; }, false);
}

void ReleaseVoiceRangeNoValue(int32_t lo, int32_t hi) {
  TMixerLockScope lock;
  if (!QueuedNotes) return;
  ForEachVoice([lo, hi](TMixVoice* v) { return v->MatchID >= lo && v->MatchID <= hi; },
               [](TMixVoice* v, int32_t) { ReleaseVoice(v); });
  EndQueuedWhere([lo, hi](const TQueuedNote& e) { return e.MatchID >= lo && e.MatchID <= hi; }, false);
}

void ReleasePluginVoices(TChannel* h) {
  TMixerLockScope lock;
  if (!QueuedNotes) return;
  ForEachVoice([h](TMixVoice* v) { return v->Channel == h && v->End < kUntilSampleEnd; },
               [](TMixVoice* v, int32_t) { ReleaseVoice(v); });
  EndQueuedWhere([h](const TQueuedNote& e) { return e.Channel == h; }, false);
}

void ReleasePortaVoices() {
  TMixerLockScope lock;
  // Only voices already started are released; queued notes with the flag stay.
  ForEachVoice([](TMixVoice* v) { return (v->Flags & nfPorta) != 0; }, [](TMixVoice* v, int32_t) { ReleaseVoice(v); });
}

}  // namespace kw
