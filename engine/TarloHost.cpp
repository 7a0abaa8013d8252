#include "engine/TarloHost.h"

#include <algorithm>
#include <cstring>

#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/QmLibrary.h"
#include "engine/ExPlugin.h"
#include "engine/HostMidiOut.h"

namespace kw {

TTarloHost* PluginHost = nullptr;
char HostTextBuffer[KW_PLUG_NAME_CHARS] = {};

namespace {

constexpr int32_t kMinScratchFrames = 8192;

TExPlugin* Holder(intptr_t sender) { return reinterpret_cast<TExPlugin*>(sender); }

intptr_t TextAnswer(const std::string& text) {
  const size_t n = std::min(text.size(), sizeof HostTextBuffer - 1);
  std::memcpy(HostTextBuffer, text.data(), n);
  HostTextBuffer[n] = 0;
  return reinterpret_cast<intptr_t>(HostTextBuffer);
}

intptr_t HostDispatch(TarloPlugHost*, intptr_t sender, int32_t id, intptr_t index, intptr_t value) {
  return PluginHost ? PluginHost->Dispatch(sender, id, index, value) : 0;
}

void OnHint(TarloPlugHost*, intptr_t, const char* text) {
  if (text) ShowHintBarText(text);
}

void LockMix(TarloPlugHost*) { LockMixer(); }
void UnlockMix(TarloPlugHost*) { UnlockMixer(); }
void LockMixShared(TarloPlugHost*, intptr_t) { LockMixer(); }
void UnlockMixShared(TarloPlugHost*, intptr_t) { UnlockMixer(); }
void SuspendOutput(TarloPlugHost*) { PauseOutputAndLock(); }
void ResumeOutput(TarloPlugHost*) { ResumeOutputAndUnlock(); }

// Not offered yet: the plugin host's callback work fills these in (parameter notices, pan
// and volume laws, voices, ramped mixing, MIDI output, samples, song positions, controller
// output, send and track buffers, the curve shaper, the text prompt, inputs and targets).
// Until then each answers "not available": 0, null, zero gains, a zero length, or nothing
// done; an info record a plugin passes in is left as it passed it.
void ParamChangedStub(TarloPlugHost*, intptr_t, int32_t, int32_t) {}
void LRVolIntStub(TarloPlugHost*, float* l, float* r, int32_t, float) {
  if (l) *l = 0;
  if (r) *r = 0;
}
void VoiceStub(TarloPlugHost*, intptr_t) {}
void VoiceKillStub(TarloPlugHost*, intptr_t, int32_t) {}
int32_t VoiceInfoStub(TarloPlugHost*, intptr_t, int32_t, intptr_t) { return 0; }
void RampedStub(TarloPlugHost*, const float*, float*, int32_t, float, float, float*, float*) {}
int32_t LoadSampleStub(TarloPlugHost*, intptr_t*, char*, intptr_t, int32_t) { return 0; }
void* SampleDataStub(TarloPlugHost*, intptr_t, int32_t* length) {
  if (length) *length = 0;
  return nullptr;
}
void FreeObjectStub(TarloPlugHost*, intptr_t) {}
int32_t SongPosStub(TarloPlugHost*) { return 0; }
double SongPosFStub(TarloPlugHost*) { return 0; }
void OutCtrlStub(TarloPlugHost*, intptr_t, int32_t, int32_t) {}
float* SendBufferStub(TarloPlugHost*, intptr_t) { return nullptr; }
void EmptyStub(TarloPlugHost*) {}
void SampleInfoStub(TarloPlugHost*, intptr_t, void*) {}
void ShapeStub(TarloPlugHost*, int32_t, int32_t, float*, int32_t, float, float, float) {}
float* TrackBufferStub(TarloPlugHost*, intptr_t, int32_t) { return nullptr; }
int32_t PromptStub(TarloPlugHost*, int32_t, int32_t, const char*, char*, int32_t*) { return 0; }
void RegionStub(TarloPlugHost*, intptr_t, int32_t, void*) {}
void LRVolStub(TarloPlugHost*, float* l, float* r, float, float) {
  if (l) *l = 0;
  if (r) *r = 0;
}
void InputInfoStub(TarloPlugHost*, intptr_t, int32_t, void*) {}
void TargetStub(TarloPlugHost*, intptr_t, int32_t, void*) {}

const TarloHostOps kHostOps = {
    &HostDispatch, &ParamChangedStub, &OnHint, &LRVolIntStub, &VoiceStub, &VoiceKillStub, &VoiceInfoStub,
    &LockMix, &UnlockMix, &HostMidiOut, &HostMidiOutNow, &RampedStub, &RampedStub, &LoadSampleStub,
    &SampleDataStub, &FreeObjectStub, &SongPosStub, &SongPosFStub, &SongPosFStub, &OutCtrlStub,
    &SendBufferStub, &EmptyStub, &EmptyStub, &SampleInfoStub, &ShapeStub, &EmptyStub, &TrackBufferStub,
    &PromptStub, &SuspendOutput, &ResumeOutput, &RegionStub, &LRVolStub, &LockMixShared, &UnlockMixShared,
    &EmptyStub, &EmptyStub, &InputInfoStub, &TargetStub, &EmptyStub, &EmptyStub, &EmptyStub, &EmptyStub};
static_assert(sizeof(TarloHostOps) == 42 * sizeof(void*));

}  // namespace

TTarloHost::TTarloHost() {
  Record.Ops = &kHostOps;
  Record.HostVersion = VersionStrToInt("1.0.0");
  Record.ApiVersion = KW_PLUG_API_VERSION;
  SizeScratchBuffers(kMinScratchFrames);
}

TTarloHost::~TTarloHost() = default;

void TTarloHost::SizeScratchBuffers(int32_t frames) {
  frames = std::max(frames, kMinScratchFrames);
  if (Scratch && frames == Record.ScratchFrames) return;
  TPauseOutputScope pause;
  Scratch = std::make_unique<float[]>(static_cast<size_t>(frames) * 2 * 6);
  for (int i = 0; i < 6; ++i) Record.Scratch[i] = Scratch.get() + static_cast<size_t>(frames) * 2 * i;
  Record.ScratchFrames = frames;
}

void TTarloHost::MIDIOutToHost(uint32_t message, int32_t renderPosition) {
  // The sample counter wraps round, so the offset is taken as the unsigned distance.
  const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(renderPosition) -
                                              static_cast<uint32_t>(BlockStartSample.load()));
  if (HostRecord) HostRecord->MIDIOut(message, std::max(offset, 0));
}

intptr_t TTarloHost::Dispatch(intptr_t sender, int32_t id, intptr_t index, intptr_t value) {
  (void)index;
  TExPlugin* h = Holder(sender);
  const char* text = reinterpret_cast<const char*>(value);
  switch (id) {
    case 5:
      if (h) h->SetWantsMidiInput(value == 1);
      return 0;
    case 6:
      if (h) h->MidiClockRequest = value == 1;
      return 0;
    case 9:
      if (h) h->ReadProgramNames(static_cast<int32_t>(value));
      return 0;
    case 10:
      if (h && text) h->SetName(text);
      return 0;
    case 13:
      if (h) {
        h->IdleMode = static_cast<uint8_t>(value);
        h->UpdateIdleList(true);
      }
      return 0;
    case 27:
      if (h) {
        h->NumParams = static_cast<int32_t>(value);
        if (h->Plugin) h->Plugin->SetParamCount(h->NumParams);
        RequestGUIUpdate(TRefresh::ProjectBranch);
      }
      return 0;
    case 29: return TextAnswer(ProgramFolders.Program.empty() ? ProgramFolder() : ProgramFolders.Program);
    case 30:
      if (h && h->Latency != static_cast<int32_t>(value)) {
        h->Latency = static_cast<int32_t>(value);
        RequestGUIUpdate(TRefresh::MixerRouting);
      }
      return 0;
    case 33:
      if (h) h->SetCanThread(value == 1);
      return 0;
    case 34:
      if (h && h->SmartDisableOn) h->SilenceCount = value != 0 ? SilenceLimit() : 0;
      return 0;
    case 35:
      if (h) h->SetReportedName(text ? text : "");
      return 0;
    case 45:
      if (text) AddDebugLogLine(text);
      return 0;
    default:
      // The song, the editors and the windows answer the other messages; not available yet.
      return 0;
  }
}

}  // namespace kw
