/* The binary interface between a host and a plugin of the VST 2 kind, as this program uses it,
 * declared in the project's own words. Plain C so that plugins written in C include it too.
 *
 * Sources of the numbers: the host requests 0-42, the plugin requests 0, 1, 35, 47 and 70 and
 * 65536, the synth flag, the magic, and the record layouts named below (time information,
 * MIDI event, pin properties, MIDI key name, editor rectangle) are this program's own
 * documented behaviour; every other request number, flag and the order of the effect record's
 * fields are facts of the published 2.4 binary interface, taken from its public
 * documentation. Sizes are those of a 64-bit process: pointer-sized values are intptr_t,
 * and the event block holds 8-byte pointers. */
#ifndef KW_ENGINE_VST_VST2ABI_H
#define KW_ENGINE_VST_VST2ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AEffect AEffect;

/* Calls in both directions take (effect, opcode, index, value, ptr, opt) and answer a
 * pointer-sized value. */
typedef intptr_t (*audioMasterCallback)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                        void* ptr, float opt);
typedef intptr_t (*AEffectDispatcherProc)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                          void* ptr, float opt);
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                         int32_t sampleFrames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, int32_t index, float parameter);
typedef float (*AEffectGetParameterProc)(AEffect* effect, int32_t index);
/* The function a plugin module exports under one of the entry names. */
typedef AEffect* (*VstPluginEntryProc)(audioMasterCallback host);

/* "VstP" read as a big-endian four-character code. */
#define kEffectMagic 0x56737450

/* The effect record a plugin's entry returns (192 bytes in a 64-bit process). */
struct AEffect {
  int32_t magic;
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process; /* accumulating into the outputs */
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  intptr_t resvd1; /* the host's own: this program keeps its wrapper here */
  intptr_t resvd2;
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32_t uniqueID;
  int32_t version;
  AEffectProcessProc processReplacing;
  AEffectProcessDoubleProc processDoubleReplacing;
  char future[56];
};

/* Effect flags. */
enum {
  effFlagsHasEditor = 1,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsCanDoubleReplacing = 1 << 12
};

/* Requests from the host to the plugin (the dispatcher's opcodes). */
enum {
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effGetChunk = 23,
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effGetProgramNameIndexed = 29,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  effIdle = 53,
  effSetViewPosition = 55,
  effGetVstVersion = 58,
  effEditKeyDown = 59,
  effEditKeyUp = 60,
  effSetEditKnobMode = 61,
  effGetMidiKeyName = 66,
  effBeginSetProgram = 67,
  effEndSetProgram = 68,
  effShellGetNextPlugin = 70,
  /* This program's own request: the tempo changed (value = samples per step, opt = tempo). */
  effKwTempoChanged = 65536
};

/* Requests from the plugin to the host (the callback's opcodes). */
enum {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterPinConnected = 4,
  audioMasterWantMidi = 6,
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  audioMasterSetTime = 9,
  audioMasterTempoAt = 10,
  audioMasterGetNumAutomatableParameters = 11,
  audioMasterGetParameterQuantization = 12,
  audioMasterIOChanged = 13,
  audioMasterNeedIdle = 14,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetInputLatency = 18,
  audioMasterGetOutputLatency = 19,
  audioMasterGetPreviousPlug = 20,
  audioMasterGetNextPlug = 21,
  audioMasterWillReplaceOrAccumulate = 22,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetAutomationState = 24,
  audioMasterOfflineStart = 25,
  audioMasterOfflineRead = 26,
  audioMasterOfflineWrite = 27,
  audioMasterOfflineGetCurrentPass = 28,
  audioMasterOfflineGetCurrentMetaPass = 29,
  audioMasterSetOutputSampleRate = 30,
  audioMasterGetOutputSpeakerArrangement = 31,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterVendorSpecific = 35,
  audioMasterSetIcon = 36,
  audioMasterCanDo = 37,
  audioMasterGetLanguage = 38,
  audioMasterOpenWindow = 39,
  audioMasterCloseWindow = 40,
  audioMasterGetDirectory = 41,
  audioMasterUpdateDisplay = 42
};

/* Plugin categories (answers to effGetPlugCategory). */
enum {
  kPlugCategUnknown = 0,
  kPlugCategEffect = 1,
  kPlugCategSynth = 2,
  kPlugCategShell = 10,
  kPlugCategGenerator = 11
};

/* Time information handed to the plugin (88 bytes). */
typedef struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  int32_t flags;
} VstTimeInfo;

enum {
  kVstTransportChanged = 1,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstAutomationWriting = 1 << 6,
  kVstAutomationReading = 1 << 7,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
  kVstSmpteValid = 1 << 14,
  kVstClockValid = 1 << 15
};

/* Events. Every event starts with type, byte size, frame offset and flags (32 bytes in all). */
enum { kVstMidiType = 1, kVstSysExType = 6 };
enum { kVstMidiEventIsRealtime = 1 };

typedef struct VstEvent {
  int32_t type;
  int32_t byteSize; /* bytes after these first two fields */
  int32_t deltaFrames;
  int32_t flags;
  char data[16];
} VstEvent;

typedef struct VstMidiEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t noteLength;
  int32_t noteOffset;
  char midiData[4]; /* status, data 1, data 2, 0 */
  char detune;      /* cents */
  char noteOffVelocity;
  char reserved1;
  char reserved2;
} VstMidiEvent;

typedef struct VstMidiSysexEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t dumpBytes;
  intptr_t resvd1;
  char* sysexDump;
  intptr_t resvd2;
} VstMidiSysexEvent;

/* The block of events of one processing call: a count, a pointer-sized reserved field, then
 * one pointer per event (the declared two are the start of a longer array). */
typedef struct VstEvents {
  int32_t numEvents;
  intptr_t reserved;
  VstEvent* events[2];
} VstEvents;

/* The block's event pointers as the longer array they head: reached through a pointer, never by
 * indexing the declared two-entry array past its end. */
static inline VstEvent** VstEventList(VstEvents* block) { return block->events; }
static inline VstEvent* const* VstEventListConst(const VstEvents* block) { return block->events; }

/* One input or output pin as the plugin describes it (128 bytes). */
enum { kVstPinIsActive = 1, kVstPinIsStereo = 1 << 1, kVstPinUseSpeaker = 1 << 2 };
typedef struct VstPinProperties {
  char label[64];
  int32_t flags;
  int32_t arrangementType;
  char shortLabel[8];
  char future[48];
} VstPinProperties;

/* The name of one key of a program (80 bytes). */
typedef struct MidiKeyName {
  int32_t thisProgramIndex;
  int32_t thisKeyNumber;
  char keyName[64];
  int32_t reserved;
  int32_t flags;
} MidiKeyName;

/* The editor's rectangle, 16-bit fields. */
typedef struct ERect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
} ERect;

/* Key modifiers sent with the key requests. */
enum { MODIFIER_SHIFT = 1, MODIFIER_ALTERNATE = 2, MODIFIER_CONTROL = 8 };

/* Four-character codes read big-endian ("stCA" is 's' << 24 | 't' << 16 | 'C' << 8 | 'A'). */
#define KW_VST_FOURCC(a, b, c, d) \
  ((int32_t)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

#ifdef __cplusplus
}

static_assert(sizeof(AEffect) == 192, "effect record");
static_assert(sizeof(VstTimeInfo) == 88, "time information");
static_assert(sizeof(VstMidiEvent) == 32, "MIDI event");
static_assert(sizeof(VstEvent) == 32, "event");
static_assert(sizeof(VstPinProperties) == 128, "pin properties");
static_assert(sizeof(MidiKeyName) == 80, "key name");
static_assert(sizeof(ERect) == 8, "rectangle");
static_assert(__builtin_offsetof(VstEvents, events) == 16, "event block header");
#endif

#endif
