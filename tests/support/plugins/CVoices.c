/* A test generator written in C11 from the public plugin header alone: it plays voices of its
 * own, a quiet sine each, and logs every voice operation the host makes.
 *
 * KW_CVOICE_HANDLES picks the handles it gives out: 1 the voice's heap address, 2 an index in
 * the upper 32 bits' world (1 << 32 | index). With KW_CVOICE_ENDLESS its voices never end:
 * they keep sounding after their release and it never asks the host to end them. Otherwise
 * a released voice fades out and the plugin ends it through the host's VoiceKill. */
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "engine/NativePluginApi.h"

#ifndef KW_CVOICE_HANDLES
#define KW_CVOICE_HANDLES 1
#endif
#ifndef KW_CVOICE_ENDLESS
#define KW_CVOICE_ENDLESS 0
#endif

enum { kMaxVoices = 64, kMaxLog = 4096, kFadeFrames = 256 };

typedef struct Voice {
  intptr_t Tag;      /* the host's voice */
  intptr_t Handle;   /* what the plugin gave out */
  double Phase, Step;
  int Released;
  int Fade;          /* frames left of the release fade */
  int EndAsked;      /* the host was asked to end it */
} Voice;

typedef struct Plugin {
  TarloPlug Base;
  TarloPlugHost* Host;
  Voice* Voices[kMaxVoices];
} Plugin;

/* The log: pairs of (operation, handle); operations 'S' start, 'R' release, 'K' kill, 'U' a
 * handle the plugin never gave or had already ended. */
static intptr_t gLog[2 * kMaxLog];
static int32_t gLogCount = 0;

static void Log(intptr_t what, intptr_t handle) {
  if (gLogCount >= kMaxLog) return;
  gLog[2 * gLogCount] = what;
  gLog[2 * gLogCount + 1] = handle;
  ++gLogCount;
}

static const TarloPlugInfo kInfo = {KW_PLUG_API_VERSION, "C Voices", "CVoices", KW_PLUG_GENERATOR, 0, 0, 0};

static intptr_t HandleOf(int slot, Voice* v) {
#if KW_CVOICE_HANDLES == 1
  (void)slot;
  return (intptr_t)v;
#else
  (void)v;
  return ((intptr_t)1 << 32) | slot;
#endif
}

/* The slot of a handle, -1 when the plugin has no such voice; the operation is logged ('U'
 * for a handle it does not know). */
static int Lookup(Plugin* p, intptr_t handle, char operation) {
  int slot = -1;
  for (int i = 0; i < kMaxVoices && slot < 0; ++i)
    if (p->Voices[i] && p->Voices[i]->Handle == handle) slot = i;
  Log(slot < 0 ? 'U' : operation, handle);
  return slot;
}

static void Destroy(TarloPlug* self) {
  Plugin* p = (Plugin*)self;
  for (int i = 0; i < kMaxVoices; ++i) free(p->Voices[i]);
  free(p);
}

static intptr_t Dispatch(TarloPlug* self, int32_t id, intptr_t index, intptr_t value) {
  (void)self;
  (void)id;
  (void)index;
  (void)value;
  return 0;
}

static intptr_t VoiceStart(TarloPlug* self, const TarloVoiceParams* params, intptr_t tag) {
  Plugin* p = (Plugin*)self;
  for (int i = 0; i < kMaxVoices; ++i) {
    if (p->Voices[i]) continue;
    Voice* v = calloc(1, sizeof(Voice));
    if (!v) return -1;
    v->Tag = tag;
    v->Step = 2 * 3.14159265358979 * 440.0 * pow(2.0, (params->Pitch - 6900.0) / 1200.0) / 44100.0;
    v->Handle = HandleOf(i, v);
    p->Voices[i] = v;
    Log('S', v->Handle);
    return v->Handle;
  }
  return -1;
}

static void VoiceRelease(TarloPlug* self, intptr_t handle) {
  Plugin* p = (Plugin*)self;
  const int i = Lookup(p, handle, 'R');
  if (i < 0) return;
  p->Voices[i]->Released = 1;
  p->Voices[i]->Fade = kFadeFrames;
}

static void VoiceKill(TarloPlug* self, intptr_t handle) {
  Plugin* p = (Plugin*)self;
  const int i = Lookup(p, handle, 'K');
  if (i < 0) return;
  free(p->Voices[i]);
  p->Voices[i] = NULL;
}

static void RenderGenerator(TarloPlug* self, float* dest, int32_t* frames) {
  Plugin* p = (Plugin*)self;
  for (int i = 0; i < kMaxVoices; ++i) {
    Voice* v = p->Voices[i];
    if (!v || v->EndAsked) continue;
    for (int32_t f = 0; f < *frames; ++f) {
      double gain = 0.1;
      if (v->Released && !KW_CVOICE_ENDLESS) {
        if (v->Fade <= 0) break;
        gain *= (double)v->Fade / kFadeFrames;
        --v->Fade;
      }
      const float s = (float)(gain * sin(v->Phase));
      v->Phase += v->Step;
      dest[2 * f] += s;
      dest[2 * f + 1] += s;
    }
    /* A voice that has faded out is ended by the plugin; the host then kills its handle. */
    if (!KW_CVOICE_ENDLESS && v->Released && v->Fade <= 0) {
      v->EndAsked = 1;
      p->Host->Ops->VoiceKill(p->Host, v->Tag, 1);
    }
  }
}

static const TarloPlugOps kOps = {.Destroy = Destroy,
                                  .Dispatch = Dispatch,
                                  .RenderGenerator = RenderGenerator,
                                  .VoiceStart = VoiceStart,
                                  .VoiceRelease = VoiceRelease,
                                  .VoiceKill = VoiceKill};

__attribute__((visibility("default"))) TarloPlug* CreatePlugInstance(TarloPlugHost* host, intptr_t tag) {
  (void)tag;
  if (!host || host->ApiVersion != KW_PLUG_API_VERSION) return NULL;
  Plugin* p = calloc(1, sizeof(Plugin));
  if (!p) return NULL;
  p->Base.Ops = &kOps;
  p->Base.Info = &kInfo;
  p->Host = host;
  gLogCount = 0;
  return &p->Base;
}

/* The log as pairs (operation, handle); count gets the number of pairs. */
__attribute__((visibility("default"))) const intptr_t* KwVoiceLog(int32_t* count) {
  if (count) *count = gLogCount;
  return gLog;
}
