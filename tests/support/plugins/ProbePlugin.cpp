// The probe plugin: a generator with voices of its own that calls the host as a test scripts it
// (see ProbePlugin.h). Its calls come from its own C frames, as a real plugin's do.
#include "ProbePlugin.h"

#include <atomic>
#include <cstring>

#include "engine/NativePluginApi.h"

namespace {

// Carries out host calls that a test scripts as KwProbeStep values. CreatePlugInstance keeps the
// host and tag in gProbe; KwProbeCall then runs one step at once, while KwProbeOnRender stores
// steps that RenderGenerator replays on every render. Both paths end in Call, which reads gProbe,
// so an instance must exist while steps run. The state belongs to the library, not the instance:
// creating a second probe redirects later calls to it.
struct TProbe {
  // Must stay the first member: the host holds a pointer to Base, and Destroy casts it back to
  // TProbe.
  TarloPlug Base;
  TarloPlugHost* Host;
  intptr_t Tag;
};

TProbe* gProbe = nullptr;
intptr_t gLastVoice = 0;
KwProbeStep gRenderSteps[8];
std::atomic<int32_t> gRenderStepCount{0};
std::atomic<int32_t> gRenders{0};

const TarloPlugInfo kInfo = {1, "Test Probe", "Probe", KW_PLUG_GENERATOR, 4, 0, 2};

void Destroy(TarloPlug* self) {
  // Destroying an older instance leaves gProbe alone when a newer one has replaced it.
  if (gProbe == reinterpret_cast<TProbe*>(self)) gProbe = nullptr;
  delete reinterpret_cast<TProbe*>(self);
}
intptr_t Dispatch(TarloPlug*, int32_t, intptr_t, intptr_t) { return 0; }
void GetName(TarloPlug*, int32_t, int32_t, int32_t, char*) {}
int32_t ProcessParam(TarloPlug*, int32_t, int32_t value, int32_t) { return value; }
intptr_t VoiceStart(TarloPlug*, const TarloVoiceParams*, intptr_t tag) {
  gLastVoice = tag;
  // Voices all share handle 1; a test tells them apart by the host's own value, kept in
  // gLastVoice.
  return 1;
}
void VoiceRelease(TarloPlug*, intptr_t) {}
void VoiceKill(TarloPlug*, intptr_t) {}
int32_t VoiceRender(TarloPlug*, intptr_t, float*, int32_t*) { return 0; }

void RenderGenerator(TarloPlug*, float*, int32_t*);

// Filled by position, so the order must follow the header's table; a null entry is an operation
// the probe does not offer.
const TarloPlugOps kOps = {&Destroy, &Dispatch, nullptr, nullptr, &GetName, nullptr, &ProcessParam, nullptr,
                           &RenderGenerator, &VoiceStart, &VoiceRelease, &VoiceKill, nullptr, &VoiceRender, nullptr,
                           nullptr, nullptr};

// Copies the bit pattern instead of converting the value: 1.0 comes back as 0x3FF0000000000000,
// not 1, and the test must copy the bits back into a double.
intptr_t Bits(double d) {
  int64_t bits;
  std::memcpy(&bits, &d, 8);
  return static_cast<intptr_t>(bits);
}

// Turns a step into one typed host call: A to D are cast to what the slot takes, so a wrong
// pointer in the step reaches the host unchecked. Operations without a result answer 0.
intptr_t Call(const KwProbeStep& s) {
  TarloPlugHost* h = gProbe->Host;
  const TarloHostOps* o = h->Ops;
  const intptr_t tag = gProbe->Tag;
  const auto i32 = [](intptr_t v) { return static_cast<int32_t>(v); };
  switch (s.Slot) {
    case 0: return o->Dispatch(h, tag, s.ID, s.A, s.B);
    case 1: o->OnParamChanged(h, tag, i32(s.A), i32(s.B)); return 0;
    case 2: o->OnHint(h, tag, reinterpret_cast<const char*>(s.A)); return 0;
    case 3: o->ComputeLRVolInt(h, reinterpret_cast<float*>(s.A), reinterpret_cast<float*>(s.B), i32(s.C), s.F[0]); return 0;
    case 4: o->VoiceRelease(h, s.A); return 0;
    case 5: o->VoiceKill(h, s.A, i32(s.B)); return 0;
    case 6: return o->VoiceGetInfo(h, s.A, i32(s.B), s.C);
    // The fourth argument is fixed at 0, so the step's C becomes the fifth.
    case 13: return o->LoadSampleInto(h, reinterpret_cast<intptr_t*>(s.A), reinterpret_cast<char*>(s.B), 0, i32(s.C));
    case 14: return reinterpret_cast<intptr_t>(o->GetSampleData(h, s.A, reinterpret_cast<int32_t*>(s.B)));
    case 15: o->FreeObject(h, s.A); return 0;
    case 16: return o->GetSongPos(h);
    case 17: return Bits(o->GetSongPosF(h));
    case 18: return Bits(o->GetPlayPosF(h));
    case 19: o->OutputControllerValue(h, tag, i32(s.A), i32(s.B)); return 0;
    case 20: return reinterpret_cast<intptr_t>(o->GetSendBuffer(h, s.A));
    case 23: o->GetSampleInfo(h, s.A, reinterpret_cast<TarloSampleInfo*>(s.B)); return 0;
    case 24:
      o->ShapeBuffer(h, i32(s.A), i32(s.B), reinterpret_cast<float*>(s.C), i32(s.D), s.F[0], s.F[1], s.F[2]);
      return 0;
    case 25: return o->Reserved25(h);
    case 26: return reinterpret_cast<intptr_t>(o->GetTrackBuffer(h, tag, i32(s.A)));
    case 27:
      return o->PromptEdit(h, i32(s.A), i32(s.B), reinterpret_cast<const char*>(s.C), reinterpret_cast<char*>(s.D),
                           nullptr);
    case 31: o->ComputeLRVol(h, reinterpret_cast<float*>(s.A), reinterpret_cast<float*>(s.B), s.F[0], s.F[1]); return 0;
    case 36: o->GetInputInfo(h, tag, i32(s.A), reinterpret_cast<TarloInputInfo*>(s.B)); return 0;
    case 37: o->LockTargetBuffer(h, tag, i32(s.A), reinterpret_cast<TarloTargetRequest*>(s.B)); return 0;
    case 38: return o->Reserved38(h);
    case 39: return o->Reserved39(h);
    case 40: return o->Reserved40(h);
    case 41: return o->Reserved41(h);
    // A slot not listed makes no host call; -1 can also be a host's own answer.
    default: return -1;
  }
}

// Leaves the audio buffer untouched and drops the steps' results. gRenders rises after the steps,
// so a higher count means a full pass is done.
void RenderGenerator(TarloPlug*, float*, int32_t*) {
  const int32_t n = gRenderStepCount.load();
  for (int32_t i = 0; i < n; ++i) Call(gRenderSteps[i]);
  ++gRenders;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) TarloPlug* CreatePlugInstance(TarloPlugHost* host, intptr_t tag) {
  gProbe = new TProbe{{&kOps, 0, &kInfo, 0}, host, tag};
  return &gProbe->Base;
}

__attribute__((visibility("default"))) intptr_t KwProbeCall(const KwProbeStep* step) {
  return gProbe && step ? Call(*step) : -1;
}

__attribute__((visibility("default"))) intptr_t KwProbeLastVoice(void) { return gLastVoice; }

__attribute__((visibility("default"))) int32_t KwProbeOnRender(const KwProbeStep* steps, int32_t count) {
  // A count out of range clears the script instead of shortening it: 9 steps install none, not 8.
  if (count < 0 || count > 8) count = 0;
  // With the count at 0, a render that starts during the copy runs no steps; the real count is
  // stored last, once the steps are in place.
  gRenderStepCount = 0;
  for (int32_t i = 0; i < count; ++i) gRenderSteps[i] = steps[i];
  gRenderStepCount = count;
  return gRenders.load();
}

}
