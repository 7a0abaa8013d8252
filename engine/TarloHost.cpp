/*
 * Implements the table of operations that native plugins call back into, with the text buffers and
 * fault log its answers share. Plugins pass plain integers: a sender, which HolderOf resolves to a
 * channel or effect slot, or a voice tag, which is a TMixVoice pointer. HostDispatch forwards
 * general messages to PluginHost, while the other operations act directly on voices, samples and
 * mixer tracks. Many run inside Guarded, which is given the operation's number for the log and the
 * answer to fall back on. TTarloHost publishes the table in its record and owns the scratch memory
 * that record points into.
 */
#include "engine/TarloHost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "audio/AudioRenderer.h"
#include "audio/GainRamps.h"
#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/UserQuestions.h"
#include "engine/ExPlugin.h"
#include "engine/HostMidiOut.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "engine/TarloHostInternal.h"
#include "engine/Vorn7.h"
#include "platform/CodePage.h"
#include "song/EventIDs.h"
#include "song/SongClock.h"

namespace kw {

TTarloHost* PluginHost = nullptr;
char HostTextBuffer[KW_PLUG_NAME_CHARS] = {};
char16_t HostWideBuffer[KW_PLUG_NAME_CHARS] = {};
TarloMenuRecord HostMenuRecord = {HostTextBuffer, 0};
bool LoadingForPlugin = false;

// These checks pin the memory layout shared with plugins: the short form of the sample info ends
// exactly where Channels begins.
static_assert(sizeof(TarloNoteItem) == 32);
static_assert(sizeof(TarloSampleInfo) == KW_SAMPLE_INFO_SIZE);
static_assert(offsetof(TarloSampleInfo, Channels) == KW_SAMPLE_INFO_SHORT_SIZE);

namespace hostimpl {

TPublicChannel* ChannelOf(TExPlugin* holder) { return dynamic_cast<TPublicChannel*>(holder); }

// The static_cast relies on IsEffect being true only for TPluginRack holders; a null holder or a
// channel gives null.
TPluginRack* SlotOf(TExPlugin* holder) {
  return holder && holder->IsEffect() ? static_cast<TPluginRack*>(holder) : nullptr;
}

// Cuts the text to size - 1 bytes and terminates it, so "hello" into 4 bytes becomes "hel". Size 0
// must return early, because size - 1 would wrap to a huge length.
void CopyText(char* buffer, size_t size, const std::string& text) {
  if (!buffer || size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// The answer points into the one shared buffer, so the next text answer overwrites it; a receiver
// that needs the text longer must copy it.
intptr_t TextAnswer(const std::string& text) {
  CopyText(HostTextBuffer, sizeof HostTextBuffer, text);
  return reinterpret_cast<intptr_t>(HostTextBuffer);
}

intptr_t WideAnswer(const std::string& text) {
  const std::u16string wide = Utf8ToUtf16(text);
  // The limit counts UTF-16 units, not characters, and leaves one unit for the terminator.
  const size_t n = std::min(wide.size(), static_cast<size_t>(KW_PLUG_NAME_CHARS - 1));
  std::copy_n(wide.data(), n, HostWideBuffer);
  HostWideBuffer[n] = 0;
  return reinterpret_cast<intptr_t>(HostWideBuffer);
}

// The destructor clears the flag instead of restoring it, so these scopes must not be nested: the
// inner one's end would clear it for the outer one too.
TPluginLoadScope::TPluginLoadScope() { LoadingForPlugin = true; }
TPluginLoadScope::~TPluginLoadScope() { LoadingForPlugin = false; }

namespace {
std::atomic<bool> FaultLogged[200] = {};
}  // namespace

// Numbers below 100 are table slots and those from 100 up are message IDs plus 100, so 118 is
// logged as "message 18". HostDispatch clamps IDs, so all messages from 99 up share the last
// entry.
void LogHostFaultOnce(int32_t where, const char* what) {
  const int32_t i = std::clamp(where, 0, 199);
  // The atomic exchange lets only one thread log when several fail at the same place together.
  if (FaultLogged[i].exchange(true)) return;
  // Building the text can itself throw, for instance when memory runs out, and reporting a fault
  // must not raise another one.
  try {
    const std::string place = where >= 100 ? "message " + std::to_string(where - 100) : "operation " + std::to_string(where);
    AddDebugLogLine("Plugin host " + place + " failed: " + (what ? what : ""));
  } catch (...) {
  }
}

}  // namespace hostimpl

using namespace hostimpl;

namespace {

constexpr int32_t kMinScratchFrames = 8192;

// The voice a plugin names: the engine voice the host gave it as its tag at voice start.
TMixVoice* VoiceOf(intptr_t voice) { return reinterpret_cast<TMixVoice*>(voice); }

// Carries the float's bits unchanged in an integer answer, so 1.0 arrives as 0x3F800000 and the
// plugin must reinterpret it, not convert it.
int32_t FloatAnswer(float value) {
  int32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// The velocity a plugin's voice is told: the gain note parameter on the velocity curve.
float VoiceVelocity(const TMixVoice* v) {
  // Gain 0 gives 0 and gain 1 gives 0.78125, with larger gains going above that. Negative gains
  // are raised to 0 first, which keeps the logarithm's argument at 1 or more.
  return static_cast<float>(std::log(1 + 10 * std::max(v->Params[npGain], 0.0f)) / std::log(11.0) * 0.78125);
}

// An End below kOpenUntilNoteOff means there is no fixed length yet, which the plugin is told as
// -1.
int32_t VoiceLength(const TMixVoice* v) { return v->End < kOpenUntilNoteOff ? -1 : v->End - v->Start; }

intptr_t HostDispatch(TarloPlugHost*, intptr_t sender, int32_t id, intptr_t index, intptr_t value) {
  // A fault is logged once per message.
  return Guarded<intptr_t>(100 + std::clamp(id, 0, 99), 0,
                           [&] { return PluginHost ? PluginHost->Dispatch(sender, id, index, value) : 0; });
}

void OnParamChanged(TarloPlugHost*, intptr_t sender, int32_t index, int32_t value) {
  Guarded<int>(1, 0, [&] {
    if (TExPlugin* h = HolderOf(sender)) {
      // The plugin counts its parameters from its own start; the holder's base turns that index
      // into the song-wide event ID.
      ProcessEventValue(h->ParamEventIDBase() + index, value, 0x3C0);
      h->SetTweakedParam(index);
    }
    return 0;
  });
}

void OnHint(TarloPlugHost*, intptr_t, const char* text) {
  Guarded<int>(2, 0, [&] {
    if (text) ShowHintBarText(text);
    return 0;
  });
}

void ComputeLRVolInt(TarloPlugHost*, float* l, float* r, int32_t pan, float volume) {
  float left = 0, right = 0;
  // The integer form counts pan in 64ths, so 32 becomes 0.5; ComputeLRVol takes the fraction
  // directly. Results go through locals because either output pointer may be null.
  PanToGains(left, right, static_cast<float>(pan) / 64, volume);
  if (l) *l = left;
  if (r) *r = right;
}

void ComputeLRVol(TarloPlugHost*, float* l, float* r, float pan, float volume) {
  float left = 0, right = 0;
  PanToGains(left, right, pan, volume);
  if (l) *l = left;
  if (r) *r = right;
}

void VoiceRelease(TarloPlugHost*, intptr_t voice) {
  Guarded<int>(4, 0, [&] {
    if (TMixVoice* v = VoiceOf(voice)) ReleaseVoice(v);
    return 0;
  });
}

// Ends the voice at once by marking it finished, without going through ReleaseVoice. With
// keepHandle 0 the voice also forgets its plugin handle; otherwise the handle stays set.
void VoiceKill(TarloPlugHost*, intptr_t voice, int32_t keepHandle) {
  Guarded<int>(5, 0, [&] {
    if (TMixVoice* v = VoiceOf(voice)) {
      v->Stage = vsFinished;
      v->End = kNoTick;
      if (keepHandle == 0) v->PluginHandle = kNoPluginVoice;
    }
    return 0;
  });
}

// Kinds 3 to 5 answer float bits, kinds 6 and 7 act or fill a record and answer 0. As 0 is also
// the answer for a null voice or an unknown kind, it does not tell success from failure.
int32_t VoiceGetInfo(TarloPlugHost*, intptr_t voice, int32_t kind, intptr_t value) {
  TMixVoice* v = VoiceOf(voice);
  if (!v) return 0;
  switch (kind) {
    case 1: return VoiceLength(v);
    case 2: return v->Layer;
    case 3: return FloatAnswer(VoiceVelocity(v));
    case 4: return FloatAnswer(v->Release);
    // Turns the release value round and doubles it: 0 gives 2, 0.5 gives 1 and 1 gives 0.
    case 5: return FloatAnswer(2 - 2 * v->Release);
    case 6:
      // A positive value switches the scaling on for this voice; a later call with 0 does not
      // switch it off, it only refreshes the parameters.
      if (value > 0) v->ScalePluginGain = true;
      if (v->Channel) UpdateVoiceParams(v);
      return 0;
    case 7:
      if (auto* info = reinterpret_cast<TarloVoiceInfo*>(value)) {
        info->Length = VoiceLength(v);
        info->Layer = v->Layer;
        info->Velocity = VoiceVelocity(v);
        info->Flags = (v->Flags & 0x40) ? 1 : 0;
      }
      return 0;
    default: return 0;
  }
}

void LockMix(TarloPlugHost*) { LockMixer(); }
void UnlockMix(TarloPlugHost*) { UnlockMixer(); }
// The shared form takes the same lock as LockMix and ignores its argument, so a plugin gains no
// extra concurrency from it.
void LockMixShared(TarloPlugHost*, intptr_t) { LockMixer(); }
void UnlockMixShared(TarloPlugHost*, intptr_t) { UnlockMixer(); }
void SuspendOutput(TarloPlugHost*) { PauseOutputAndLock(); }
void ResumeOutput(TarloPlugHost*) { ResumeOutputAndUnlock(); }

// The mixing engine's largest gain step per frame (a full swing in 100 ms).
float RampStep() { return MainRenderer().MsScale10; }

// The source holds one float per frame and the destination two. The current gains come by pointer,
// so a ramp the block's end cuts short can go on in the next call.
void AddMonoRamped(TarloPlugHost*, const float* source, float* dest, int32_t frames, float targetL, float targetR,
                   float* currentL, float* currentR) {
  if (!source || !dest || !currentL || !currentR || frames <= 0) return;
  AddMonoToStereoSmoothed(source, dest, frames, targetL, targetR, *currentL, *currentR, RampStep());
}

void AddStereoRamped(TarloPlugHost*, const float* source, float* dest, int32_t frames, float targetL, float targetR,
                     float* currentL, float* currentR) {
  if (!source || !dest || !currentL || !currentR || frames <= 0) return;
  AddStereoSmoothed(source, dest, frames, targetL, targetR, *currentL, *currentR, RampStep());
}

int32_t LoadSampleIntoOp(TarloPlugHost*, intptr_t* channel, char* fileName, intptr_t, int32_t flags) {
  return Guarded<int32_t>(13, 0, [&] { return LoadSampleInto(channel, fileName, flags); });
}

void* GetSampleData(TarloPlugHost*, intptr_t channel, int32_t* length) {
  TarloSampleInfo info{};
  // Size announces the full record, including Channels, to GetSampleInfo. Data starts as null, so
  // a request that fills nothing reports length 0.
  info.Size = KW_SAMPLE_INFO_SIZE;
  info.Channels = 2;
  info.SampleType = 0;
  Guarded<int>(14, 0, [&] {
    GetSampleInfo(channel, &info);
    return 0;
  });
  if (length) *length = info.Data ? info.Length : 0;
  return info.Data;
}

void FreeObjectOp(TarloPlugHost*, intptr_t object) {
  Guarded<int>(15, 0, [&] {
    FreeObject(object);
    return 0;
  });
}

int32_t GetSongPosOp(TarloPlugHost*) { return GetSongPos(); }
double GetSongPosFOp(TarloPlugHost*) { return GetSongPosF(); }
double GetPlayPosFOp(TarloPlugHost*) { return GetPlayPosF(); }

void OutputControllerValue(TarloPlugHost*, intptr_t sender, int32_t index, int32_t value) {
  Guarded<int>(19, 0, [&] {
    // Uses the same event ID as OnParamChanged, but only feeds the links: the parameter is not
    // marked as tweaked.
    if (TExPlugin* h = HolderOf(sender)) ApplyArticulatorLinks(h->ParamEventIDBase() + index, value);
    return 0;
  });
}

// The input buffer of a track a plugin adds into; the track then counts as active.
float* TrackInput(int32_t track) {
  // The index is not checked here, so callers must pass a valid track.
  TFXTrack& t = FXTracks[track];
  t.Activity = 2;
  return t.Buffer;
}

// The index counts down from the current track: -1 is the track just below it and -kCurrentTrack
// is track 0.
float* GetSendBuffer(TarloPlugHost*, intptr_t index) {
  return Guarded<float*>(20, nullptr, [&]() -> float* {
    // Only the 104 tracks below the current track have send buffers; anything else is nil.
    if (index < 0 && index >= -kCurrentTrack) return TrackInput(static_cast<int32_t>(kCurrentTrack + index));
    return nullptr;
  });
}

void EmptyOp(TarloPlugHost*) {}

void GetSampleInfoOp(TarloPlugHost*, intptr_t channel, TarloSampleInfo* info) {
  Guarded<int>(23, 0, [&] {
    GetSampleInfo(channel, info);
    return 0;
  });
}

void ShapeBuffer(TarloPlugHost*, int32_t bank, int32_t curve, float* buffer, int32_t frames, float dry, float wet,
                 float drive) {
  Guarded<int>(24, 0, [&] {
    // The buffer is interleaved stereo and the shaper is given a count of samples, so 256 frames
    // are passed as 512.
    if (buffer && frames > 0) ShapeWithVorn7Curve(bank, curve, buffer, 2 * frames, dry, wet, drive, RenderingToFile.load());
    return 0;
  });
}

// Slots a plugin must not call: answered 0, logged the first time.
template <int32_t Slot>
intptr_t NotOffered(TarloPlugHost*) {
  // Each unoffered slot gets its own instance of the template, so each is logged under its own
  // number.
  LogHostFaultOnce(Slot, "operation not offered");
  return 0;
}

void Obsolete34(TarloPlugHost*) {
  Guarded<int>(34, 0, [] {
    AddDebugLogLine("LockMixThread_Shared is now obsolete!");
    return 0;
  });
}

float* GetTrackBuffer(TarloPlugHost*, intptr_t sender, int32_t offset) {
  return Guarded<float*>(26, nullptr, [&]() -> float* {
    TPublicChannel* c = ChannelOf(HolderOf(sender));
    if (!c) return nullptr;
    // Only channels get a buffer here. An offset beyond either end lands on track 0 or the last
    // insert track instead of failing.
    return TrackInput(std::clamp(c->MixerTrack + offset, 0, kLastInsertTrack));
  });
}

int32_t PromptEdit(TarloPlugHost*, int32_t x, int32_t y, const char* caption, char* text, int32_t* colour) {
  return Guarded<int32_t>(27, 0, [&]() -> int32_t {
    if (!text) return 0;
    // The length is bounded in case the text has no terminator. The buffer must have room for
    // KW_PLUG_PROMPT_CHARS, since the edited name is written back into it.
    std::string name(text, strnlen(text, KW_PLUG_PROMPT_CHARS - 1));
    bool ok;
    // A null colour or -1 asks for the name alone, and the position is then unused. When the user
    // cancels, both text and colour stay as they were.
    if (!colour || *colour == -1) {
      ok = EditText(caption ? caption : "", name);
    } else {
      uint32_t c = static_cast<uint32_t>(*colour);
      ok = EditNameColor(x, y, caption ? caption : "", std::string(), c, name);
      if (ok) *colour = static_cast<int32_t>(c);
    }
    if (ok) CopyText(text, KW_PLUG_PROMPT_CHARS, name);
    return ok ? 1 : 0;
  });
}

void GetSampleRegionOp(TarloPlugHost*, intptr_t channel, int32_t index, TarloSampleRegion* region) {
  Guarded<int>(30, 0, [&] {
    GetSampleRegion(channel, index, region);
    return 0;
  });
}

void FillInputInfo(intptr_t sender, int32_t index, TarloInputInfo* info) {
  if (!info) return;
  // Cleared first, so that each early return below leaves the plugin an inactive input without a
  // buffer.
  info->Buffer = nullptr;
  info->Active = 0;
  TPluginRack* slot = SlotOf(HolderOf(sender));
  if (!slot || slot->Track < 0 || slot->Track >= kMixerTrackCount) return;
  // The track's own entry comes first in its list of sources.
  const std::vector<int32_t>& sources = FXTracks[slot->Track].Sources;
  const size_t i = static_cast<size_t>(index) + 1;
  // The negative test is needed as well: -1 cast to size_t plus 1 wraps to 0, which would pass the
  // size check and pick the track's own entry.
  if (index < 0 || i >= sources.size()) return;
  const TFXTrack& source = FXTracks[sources[i]];
  info->Buffer = source.Buffer;
  info->Active = source.Activity > 0 ? 1 : 0;
}

void GetInputInfo(TarloPlugHost*, intptr_t sender, int32_t index, TarloInputInfo* info) {
  Guarded<int>(36, 0, [&] {
    FillInputInfo(sender, index, info);
    return 0;
  });
}

// The target of LockTargetBuffer, -1 when there is none.
int32_t TargetTrack(TExPlugin* h, int32_t index) {
  // An effect's index picks from its track's destinations after skipping the first entry, and is
  // clamped. With destinations {5, 0, 9}, index 0 gives track 0, while 1 and 7 both give track 9.
  // A channel's index is an offset from its own mixer track.
  if (TPluginRack* slot = SlotOf(h)) {
    if (slot->Track < 0 || slot->Track >= kMixerTrackCount) return -1;
    const std::vector<int32_t>& targets = FXTracks[slot->Track].Destinations;
    if (targets.size() < 2) return -1;
    return targets[std::clamp<size_t>(static_cast<size_t>(std::max(index, 0)) + 1, 1, targets.size() - 1)];
  }
  if (TPublicChannel* c = ChannelOf(h)) return std::clamp(c->MixerTrack + index, 0, kLastInsertTrack);
  return -1;
}

// The target tracks whose locks this thread holds through LockTargetBuffer (-1 free).
thread_local int32_t HeldTargets[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

// Bit 0 of Flags chooses leaving over taking. Leaving looks the track up again from sender and
// index, so both must lead to the same track as when it was taken, and the call must come from the
// same thread.
void TakeOrLeaveTarget(intptr_t sender, int32_t index, TarloTargetRequest* request) {
  if (!request) return;
  const int32_t track = TargetTrack(HolderOf(sender), index);
  if (track < 0) {
    request->Buffer = nullptr;
    return;
  }
  if (request->Flags & 1) {
    // Only a lock this thread took through the host is left.
    for (int32_t& held : HeldTargets)
      if (held == track) {
        held = -1;
        LeaveTrackLock(track);
        return;
      }
    return;
  }
  // A lock is taken only when a free entry can record it, since leaving works from these entries
  // alone. A ninth lock on one thread gets a null buffer and no lock, so the plugin must not
  // write.
  for (int32_t& held : HeldTargets)
    if (held < 0) {
      request->Buffer = TrackInput(track);
      EnterTrackLock(track);
      held = track;
      return;
    }
  request->Buffer = nullptr;  // more target locks at once than a plugin can sensibly hold
}

void LockTargetBuffer(TarloPlugHost*, intptr_t sender, int32_t index, TarloTargetRequest* request) {
  Guarded<int>(37, 0, [&] {
    TakeOrLeaveTarget(sender, index, request);
    return 0;
  });
}

// The position in this table is the slot number plugins call by, so entries must not be moved. The
// numbers given to Guarded follow it: LockTargetBuffer is slot 37 and logs as operation 37.
const TarloHostOps kHostOps = {
    &HostDispatch, &OnParamChanged, &OnHint, &ComputeLRVolInt, &VoiceRelease, &VoiceKill, &VoiceGetInfo,
    &LockMix, &UnlockMix, &HostMidiOut, &HostMidiOutNow, &AddMonoRamped, &AddStereoRamped, &LoadSampleIntoOp,
    &GetSampleData, &FreeObjectOp, &GetSongPosOp, &GetSongPosFOp, &GetPlayPosFOp, &OutputControllerValue,
    &GetSendBuffer, &EmptyOp, &EmptyOp, &GetSampleInfoOp, &ShapeBuffer, &NotOffered<25>, &GetTrackBuffer,
    &PromptEdit, &SuspendOutput, &ResumeOutput, &GetSampleRegionOp, &ComputeLRVol, &LockMixShared, &UnlockMixShared,
    &Obsolete34, &EmptyOp, &GetInputInfo, &LockTargetBuffer, &NotOffered<38>, &NotOffered<39>, &NotOffered<40>, &NotOffered<41>};
// Catches an operation added to or removed from the interface, but not two entries of the same
// signature swapped.
static_assert(sizeof(TarloHostOps) == 42 * sizeof(void*));

}  // namespace

TTarloHost::TTarloHost() {
  Record.Ops = &kHostOps;
  Record.HostVersion = VersionStrToInt(KW_VERSION_TEXT);
  Record.HostFlags = 0;
  Record.AppWindow = PluginHostHooks().MainWindowHandle();
  Record.ApiVersion = KW_PLUG_API_VERSION;
  SizeScratchBuffers(kMinScratchFrames);
}

TTarloHost::~TTarloHost() = default;

void TTarloHost::SizeScratchBuffers(int32_t frames) {
  frames = std::max(frames, kMinScratchFrames);
  // An unchanged size returns before the pause, so repeated calls do not interrupt the output.
  if (Scratch && frames == Record.ScratchFrames) return;
  // Output stays paused until the function ends, because the old memory is freed before the
  // record's pointers are renewed. Plugins must reread those pointers after a resize.
  TPauseOutputScope pause;
  Scratch = std::make_unique<float[]>(static_cast<size_t>(frames) * 2 * 6);
  // The six stereo buffers lie in one block: with 8192 frames each takes 16384 floats, so buffer 2
  // starts at float 32768.
  for (int i = 0; i < 6; ++i) Record.Scratch[i] = Scratch.get() + static_cast<size_t>(frames) * 2 * i;
  Record.ScratchFrames = frames;
}

void TTarloHost::MIDIOutToHost(uint32_t message, int32_t renderPosition) {
  // The sample counter wraps round, so the offset is taken as the unsigned distance.
  const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(renderPosition) -
                                              static_cast<uint32_t>(BlockStartSample.load()));
  // A start of 2147483640 and a wrapped position of -2147483640 give offset 16. A position before
  // the block's start comes out negative and is sent at offset 0; without a HostRecord the message
  // is dropped.
  if (HostRecord) HostRecord->MIDIOut(message, std::max(offset, 0));
}

}  // namespace kw
