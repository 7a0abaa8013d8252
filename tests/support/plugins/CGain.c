/* A test effect written in C against the public plugin header: it halves its input. */
#include <stdlib.h>

#include "engine/NativePluginApi.h"

/* Halves interleaved stereo audio for a host that calls CreatePlugInstance and then reaches Render
   and Destroy through kOps. */
static const TarloPlugInfo kInfo = {KW_PLUG_API_VERSION, "C Gain", "CGain", 0, 0, 0, 0};

static void Destroy(TarloPlug* self) { free(self); }
static intptr_t Dispatch(TarloPlug* self, int32_t id, intptr_t index, intptr_t value) {
  (void)self;
  (void)id;
  (void)index;
  (void)value;
  return 0;
}
static void Render(TarloPlug* self, const float* source, float* dest, int32_t frames) {
  (void)self;
  /* A frame is a left and right pair, so 64 frames mean 128 floats; dest is overwritten, not mixed
     into. */
  for (int32_t i = 0; i < 2 * frames; ++i) dest[i] = source[i] * 0.5f;
}

static const TarloPlugOps kOps = {.Destroy = Destroy, .Dispatch = Dispatch, .RenderEffect = Render};

__attribute__((visibility("default"))) TarloPlug* CreatePlugInstance(TarloPlugHost* host, intptr_t tag) {
  (void)tag;
  if (!host || host->ApiVersion != KW_PLUG_API_VERSION) return NULL;
  /* Released by free in Destroy, so the two must stay a matching pair. */
  TarloPlug* p = calloc(1, sizeof(TarloPlug));
  if (!p) return NULL;
  p->Ops = &kOps;
  p->Info = &kInfo;
  return p;
}
