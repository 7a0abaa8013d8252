// The probe test plugin's script interface: a test hands it one host call at a time and it
// makes that call from its own code, through the host table it was given, with its own tag
// as Sender where the operation takes one.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KwProbeStep {
  int32_t Slot;        /* the host operation's slot (0 the message routine) */
  int32_t ID;          /* slot 0: the message */
  intptr_t A, B, C, D; /* the operation's integer and pointer arguments, in order */
  float F[3];          /* its float arguments, in order */
} KwProbeStep;

/* Makes the call; an integer or pointer result as intptr_t, a double result's bits. */
typedef intptr_t (*KwProbeCallFn)(const KwProbeStep* step);
/* The engine voice the host passed with the last voice start (0 before any). */
typedef intptr_t (*KwProbeLastVoiceFn)(void);
/* Steps the probe makes from inside each of its RenderGenerator calls (at most 8; 0 none);
 * the answer is the number of RenderGenerator calls so far. */
typedef int32_t (*KwProbeOnRenderFn)(const KwProbeStep* steps, int32_t count);

#ifdef __cplusplus
}
#endif
