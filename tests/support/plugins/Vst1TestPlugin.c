/* A first-version plugin written in C on the program's declarations: 2 parameters, 3
 * programs read one by one, no indexed program names, and only the accumulating process. */
#include <stdio.h>
#include <string.h>

#include "engine/vst/Vst2Abi.h"

/* Holds one effect record with its programs and call log in static storage, so every call of
   VSTPluginMain hands out the same record. The entry fills the record and the default values; from
   then on the host calls through its function pointers, and the selected program picks the row
   that parameter access and process read. Calling the entry again restores the defaults but keeps
   the log. */
#define KW_EXPORT __attribute__((visibility("default")))

static AEffect effect;
static float values[3][2];
static int program;
static char names[3][25];
static char logText[16384];

static void note(int opcode, int index, long value) {
  size_t used = strlen(logText);
  /* The longest line is 48 characters, so the 64 spare bytes keep each entry whole; once the log
     is nearly full, further calls are dropped. */
  if (used + 64 < sizeof logText) snprintf(logText + used, sizeof logText - used, "op %d %d %ld\n", opcode, index, value);
}

static intptr_t dispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  (void)e;
  (void)opt;
  if (opcode != effGetProgram) note(opcode, index, (long)value);
  switch (opcode) {
    case effSetProgram:
      /* A value outside 0 to 2 changes nothing, because names and values are indexed by program
         without another check. */
      if (value >= 0 && value < 3) program = (int)value;
      return 0;
    case effGetProgram: return program;
    case effGetProgramName: snprintf((char*)ptr, 25, "%s", names[program]); return 0;
    case effSetProgramName: snprintf(names[program], 25, "%s", (char*)ptr); return 0;
    case effGetParamName: snprintf((char*)ptr, 9, "%s", index == 0 ? "Level" : "Tone"); return 0;
    default: return 0;
  }
}

static void setParameter(AEffect* e, int32_t index, float value) {
  (void)e;
  if (index >= 0 && index < 2) values[program][index] = value;
}

static float getParameter(AEffect* e, int32_t index) {
  (void)e;
  return index >= 0 && index < 2 ? values[program][index] : 0.0f;
}

static void process(AEffect* e, float** inputs, float** outputs, int32_t frames) {
  (void)e;
  /* Adds to what the buffers already hold, so their content before the call matters. */
  for (int c = 0; c < 2; ++c)
    for (int32_t i = 0; i < frames; ++i) outputs[c][i] += inputs[c][i] * values[program][0];
}

KW_EXPORT const char* KwVstLog(void) { return logText; }
KW_EXPORT void KwVstClearLog(void) { logText[0] = 0; }

KW_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) {
  (void)host;
  memset(&effect, 0, sizeof effect);
  effect.magic = kEffectMagic;
  effect.dispatcher = dispatcher;
  effect.process = process;
  effect.setParameter = setParameter;
  effect.getParameter = getParameter;
  effect.numPrograms = 3;
  effect.numParams = 2;
  effect.numInputs = 2;
  effect.numOutputs = 2;
  effect.uniqueID = KW_VST_FOURCC('K', 'w', 'V', '1');
  for (int p = 0; p < 3; ++p) {
    snprintf(names[p], sizeof names[p], "Old %d", p);
    /* Programs 0, 1 and 2 start at 0.25, 0.5 and 0.75. */
    values[p][0] = 0.25f * (float)(p + 1);
    values[p][1] = 0.5f;
  }
  program = 0;
  return &effect;
}
