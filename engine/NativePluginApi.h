/* The program's native plugin interface: what a plugin shared object exports, the plugin
 * object and its operation table, the plugin's information record, and the host object a
 * plugin calls back through. Plain C (C11 and C++), for x86-64 Linux.
 *
 * Interface version 1 (KW_PLUG_API_VERSION). Layout rules:
 *  - every operation uses the C calling convention and takes its object first (the plugin
 *    object for plugin operations, the host object for host operations);
 *  - handles, tags, window handles and the Index, Value and result of the two dispatch
 *    operations are pointer-sized (intptr_t); every other integer is 32-bit;
 *  - texts are zero-terminated UTF-8; a name buffer holds KW_PLUG_NAME_CHARS bytes (at most
 *    260 used and a terminating zero); the host empties it before each name query;
 *  - audio buffers are interleaved stereo 32-bit floats (8 bytes a frame).
 *
 * A plugin shared object exports
 *     TarloPlug* CreatePlugInstance(TarloPlugHost* host, intptr_t tag);
 * The tag identifies the holder; the plugin passes it back as Sender to every host operation
 * about itself. A null result means the plugin could not be made. The object stays the
 * plugin's until the host calls its Destroy operation.
 *
 * Which operations the host calls, by the information flags:
 *  - without KW_PLUG_GENERATOR the plugin is an effect: it sits in a mixer track's effect slot
 *    and RenderEffect runs once per audio block;
 *  - KW_PLUG_GENERATOR alone (none of 0x2, KW_PLUG_SAMPLE_VOICES, KW_PLUG_NO_AUDIO): a whole
 *    generator in a channel. RenderGenerator runs once per block and adds the plugin's sound
 *    into its track. Each note the channel plays starts a voice of the plugin's own:
 *    VoiceStart (tag = the engine's voice), VoiceRelease at the note's end and VoiceKill when
 *    the engine drops the voice. VoiceRender is never called: the voices sound through
 *    RenderGenerator. The engine keeps such a voice until the plugin ends it, so a plugin
 *    playing its own voices ends each one (after its release has died away) through the
 *    host's VoiceKill with the voice's tag; with KeepHandle non-zero the host then calls the
 *    plugin's VoiceKill with the handle, with 0 it forgets the handle and does not;
 *  - KW_PLUG_GENERATOR | KW_PLUG_SAMPLE_VOICES: the plugin's voices are the channel's voices:
 *    VoiceStart, VoiceRender per voice and block (its result 1 ends the voice), VoiceRelease
 *    and VoiceKill; RenderGenerator is not called;
 *  - KW_PLUG_NO_AUDIO: no render operation is called;
 *  - KW_PLUG_WANTS_TICK: Tick runs at every tick of the song clock.
 * The render, voice and tick operations run on the audio thread or a mixing worker while
 * the host holds its mixer lock; every other operation runs on the host's GUI thread.
 *
 * Voice handles are pointer-sized: any value but -1 (refused) is the plugin's own, a pointer
 * or an index, and comes back to the plugin unchanged. */
#ifndef KW_NATIVE_PLUGIN_API_H
#define KW_NATIVE_PLUGIN_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KW_PLUG_API_VERSION 1
#define KW_PLUG_NAME_CHARS 261
#define KW_PLUG_PROMPT_CHARS 256
#define KW_PLUG_EXPORT_NAME "CreatePlugInstance"

/* Information flags. */
#define KW_PLUG_GENERATOR 0x1       /* a channel's generator; without it the plugin is an effect */
#define KW_PLUG_SAMPLE_VOICES 0x4
#define KW_PLUG_WANTS_TICK 0x20
#define KW_PLUG_NO_AUDIO 0x40
#define KW_PLUG_TAKES_LEVELS 0x4000
#define KW_PLUG_INSERT_ONLY 0x10000
#define KW_PLUG_EDITOR_KEYS 0x400000
#define KW_PLUG_NO_SMART_DISABLE 0x800000
#define KW_PLUG_WRAPPER_PAGE 0x1000000

/* Messages of the plugin's Dispatch operation (ID; Index; Value). */
enum {
  KW_PM_EDITOR_PARENT = 0,  /* 0; window handle or 0 */
  KW_PM_PROCESS_MODE = 1,   /* 0; low byte 0 live, 17 render, 19 render HQ; bits 8..15 points */
  KW_PM_FLUSH = 2,
  KW_PM_BLOCK_SIZE = 3,     /* 0; frames */
  KW_PM_SAMPLE_RATE = 4,    /* 0; Hz */
  KW_PM_EDITOR_LIMITS = 5,  /* int32_t[4] min w, min h, max w, max h; int32_t[2] steps */
  KW_PM_NOTE_PARAM = 7,     /* lane 0 or 1 */
  KW_PM_OPEN_WRAPPED = 8,   /* 0; TarloPlugLoadRecord* */
  KW_PM_PROGRAM = 9,        /* program */
  KW_PM_SAMPLE_CHANGED = 10,
  KW_PM_ACTIVE = 11,        /* 0; 1 or 0 */
  KW_PM_PLAYING = 12,       /* 0; 1 or 0 */
  KW_PM_SONG_POS = 13,
  KW_PM_TIME_FORMAT = 14,   /* 0; int32_t[3] steps per bar, steps per beat, PPQ */
  KW_PM_MIDI_CHANNEL = 16,
  KW_PM_PLACEMENT = 17,
  KW_PM_LOAD_FILE = 18,     /* 0; const char* */
  KW_PM_STRETCH_TIME = 19,  /* 0; float bits */
  KW_PM_SAMPLES_PER_TICK = 20, /* 0; float bits */
  KW_PM_REFRESH_MS = 21,
  KW_PM_WINDOW_ACTIVE = 22,
  KW_PM_RELAY = 23,
  KW_PM_FOCUS_NOTE = 24,
  KW_PM_MIXER_CHANGED = 25,
  KW_PM_PARAM_FLAGS = 26,
  KW_PM_PROJECT_LOADED = 27,
  KW_PM_WRAPPER_PAGE = 29,
  KW_PM_LATENCY = 30,       /* input latency; output latency or buffer length */
  KW_PM_WORK_PANEL = 31,    /* 0; window handle */
  KW_PM_BACKGROUND = 33
};

/* Name sections of GetName. */
enum {
  KW_PN_PARAM = 0, KW_PN_VALUE = 1, KW_PN_KEY = 2, KW_PN_NOTE_SHORT = 4, KW_PN_NOTE_LONG = 5,
  KW_PN_PROGRAM = 6, KW_PN_OUT_CTRL = 7, KW_PN_NOTE_COLOUR = 8
};

/* Events of ProcessEvent: 0 tempo (Value BPM float bits, Flags samples per tick rounded),
 * 1 polyphony, 2 pan, 3 volume, 4 pitch. */
enum { KW_PE_TEMPO = 0, KW_PE_POLYPHONY = 1, KW_PE_PAN = 2, KW_PE_VOLUME = 3, KW_PE_PITCH = 4 };

typedef struct TarloPlug TarloPlug;
typedef struct TarloPlugHost TarloPlugHost;

/* The plugin's information record (owned by the plugin). */
typedef struct TarloPlugInfo {
  int32_t Version;           /* 0 changes one parameter-menu action */
  const char* LongName;
  const char* ShortName;
  int32_t Flags;             /* KW_PLUG_* */
  int32_t NumParams;
  int32_t DefPoly;
  int32_t NumOutCtrls;
} TarloPlugInfo;

/* A stream the state operation reads or writes; each call gives the bytes moved. */
typedef struct TarloPlugStream {
  void* Context;
  int32_t (*Read)(void* context, void* buffer, int32_t bytes);
  int32_t (*Write)(void* context, const void* buffer, int32_t bytes);
  int64_t (*Size)(void* context);
} TarloPlugStream;

/* The five note parameters of a voice (pan -1..1, gain, pitch in cents, mod X, mod Y). */
typedef struct TarloVoiceParams {
  float Pan, Gain, Pitch, ModX, ModY;
} TarloVoiceParams;

/* The record of message 8: the plugin the wrapper is to open. */
typedef struct TarloPlugLoadRecord {
  int32_t Kind;              /* 0 VST, 1 DirectX, 4 VST generator, 5 DirectX generator, 7/8 VST 3 */
  const char* Name;
  const char* FileName;
  const uint8_t* ClassIDs;   /* ClassIDCount 16-byte IDs, or null */
  int32_t ClassIDCount;
} TarloPlugLoadRecord;

/* The plugin object's operations, in table order. */
typedef struct TarloPlugOps {
  void (*Destroy)(TarloPlug* self);
  intptr_t (*Dispatch)(TarloPlug* self, int32_t id, intptr_t index, intptr_t value);
  void (*Idle)(TarloPlug* self);
  void (*SaveRestoreState)(TarloPlug* self, TarloPlugStream* stream, int32_t save);
  void (*GetName)(TarloPlug* self, int32_t section, int32_t index, int32_t value, char* buffer);
  int32_t (*ProcessEvent)(TarloPlug* self, int32_t event, int32_t value, int32_t flags);
  int32_t (*ProcessParam)(TarloPlug* self, int32_t index, int32_t value, int32_t flags);
  void (*RenderEffect)(TarloPlug* self, const float* source, float* dest, int32_t frames);
  void (*RenderGenerator)(TarloPlug* self, float* dest, int32_t* frames);
  intptr_t (*VoiceStart)(TarloPlug* self, const TarloVoiceParams* params, intptr_t tag);
  void (*VoiceRelease)(TarloPlug* self, intptr_t handle);
  void (*VoiceKill)(TarloPlug* self, intptr_t handle);
  void (*Reserved12)(TarloPlug* self);
  int32_t (*VoiceRender)(TarloPlug* self, intptr_t handle, float* dest, int32_t* frames);
  void (*Tick)(TarloPlug* self);
  void (*Reserved15)(TarloPlug* self);
  void (*MidiIn)(TarloPlug* self, int32_t* message);
} TarloPlugOps;

/* The plugin object. */
struct TarloPlug {
  const TarloPlugOps* Ops;
  intptr_t PluginData;       /* the plugin's own; the host does not read it */
  const TarloPlugInfo* Info;
  intptr_t EditorHandle;     /* 0 while the plugin has no editor */
};

typedef TarloPlug* (*TarloCreatePlugInstanceFn)(TarloPlugHost* host, intptr_t tag);

/* Records the host operations and messages exchange with a plugin. */

/* Messages 51 and 52: a mixer track. */
typedef struct TarloTrackInfo {
  char UserName[256];        /* the user's name (at most 255 used), empty when none */
  char DisplayName[256];     /* the user's name or the track's default name */
  uint32_t Colour;
  int32_t Index;             /* the mixer track */
} TarloTrackInfo;

/* Message 17: notes for the sender's channel (or the first selected channel). */
typedef struct TarloNoteItem {
  int32_t Position;          /* ticks from the range start */
  int32_t Length;            /* ticks; a note of length 0 or less is skipped */
  int8_t Pan;                /* -64..63 */
  uint8_t Unused[3];
  float Velocity;            /* 0..1 */
  int16_t Key;               /* held to 0..124 */
  int16_t Colour;            /* the note's flag byte */
  int32_t FinePitch;         /* cents */
  float ModX, ModY;          /* -1..1 */
} TarloNoteItem;
typedef struct TarloNoteList {
  int32_t Unused0;
  int32_t Flags;             /* bit 0 delete the range's notes first, bit 1 the piano roll's selection */
  int32_t Pattern;           /* > 0 selects that pattern first */
  int32_t Unused1;
  int32_t Count;
  TarloNoteItem Notes[1];    /* Count notes */
} TarloNoteList;

/* GetSampleInfo and GetSampleData. Size is 104 for the whole record, or 96 for the form
 * without the last two fields (then 2 channels, 16-bit). Any other size gets the defaults. */
#define KW_SAMPLE_INFO_SIZE 104
#define KW_SAMPLE_INFO_SHORT_SIZE 96
typedef struct TarloSampleInfo {
  int32_t Size;
  int32_t Unused0;
  void* Data;                /* null when there is no sample */
  int32_t Length;            /* frames */
  int32_t TrimmedLength;     /* frames up to the last one that is not silent */
  int32_t LoopStart;         /* -1 none */
  int32_t LoopEnd;           /* 0x7FFFFFFF none */
  double RateFactor;         /* the sample's rate / the mixing rate */
  int32_t RegionCount;
  float Beats;
  float Tempo;
  int32_t Reserved[11];
  int32_t Channels;          /* in: wanted count, negative keeps the sample's */
  int32_t SampleType;        /* in: 0 16-bit, 1 32-bit float, 2 64-bit float; negative keeps */
} TarloSampleInfo;

/* GetSampleRegion. */
typedef struct TarloSampleRegion {
  int32_t Start, End;
  char Name[256];
  char Info[256];
  float Value;
  int32_t KeyNum;            /* the trigger note */
} TarloSampleRegion;

/* GetInputInfo: an input of an effect slot's track. */
typedef struct TarloInputInfo {
  float* Buffer;             /* null beyond the list */
  int32_t Active;            /* 0 or 1 */
} TarloInputInfo;

/* LockTargetBuffer. */
typedef struct TarloTargetRequest {
  float* Buffer;             /* out */
  int32_t Flags;             /* in: bit 0 leave the lock the previous call took */
} TarloTargetRequest;

/* VoiceGetInfo kind 7. */
typedef struct TarloVoiceInfo {
  int32_t Length;            /* as VoiceGetInfo kind 1 */
  int32_t Layer;
  float Velocity;
  int32_t Flags;             /* 1 when the note is marked */
} TarloVoiceInfo;

/* The answer of host message 18: the caption in the host's text buffer and the entry's state. */
typedef struct TarloMenuRecord {
  const char* Caption;
  int32_t State;
} TarloMenuRecord;

/* The host object's operations, in table order. Operations a host does not offer answer 0
 * (or null, or do nothing). A voice is the engine voice the host passed as tag to the
 * plugin's VoiceStart. LoadSampleInto's FileName is a buffer of KW_PLUG_NAME_CHARS (261)
 * bytes that the host may write (at most 260 characters and a terminator). PromptEdit's Text
 * is a buffer of KW_PLUG_PROMPT_CHARS (256) bytes: it shows the text and, when the user
 * chose OK, gets the new one (at most 255 bytes and a terminator). The reserved slots answer
 * 0. No host operation lets an error of its own reach the plugin: a failure answers 0 or
 * null. */
typedef struct TarloHostOps {
  intptr_t (*Dispatch)(TarloPlugHost* self, intptr_t sender, int32_t id, intptr_t index, intptr_t value);
  void (*OnParamChanged)(TarloPlugHost* self, intptr_t sender, int32_t index, int32_t value);
  void (*OnHint)(TarloPlugHost* self, intptr_t sender, const char* text);
  void (*ComputeLRVolInt)(TarloPlugHost* self, float* left, float* right, int32_t pan, float volume);
  void (*VoiceRelease)(TarloPlugHost* self, intptr_t voice);
  /* Ends the voice at once; keepHandle 0 also forgets its plugin handle (no VoiceKill to the
   * plugin follows). */
  void (*VoiceKill)(TarloPlugHost* self, intptr_t voice, int32_t keepHandle);
  /* Kinds: 1 -1 when the voice's end tick lies below 0x7FFFFFFC, else end - start ticks;
   * 2 layer; 3 velocity (float bits); 4 release (float bits); 5 2 - 2 x release (float bits);
   * 6 Value > 0 scales the plugin's gain by the channel's; 7 fills a TarloVoiceInfo at Value. */
  int32_t (*VoiceGetInfo)(TarloPlugHost* self, intptr_t voice, int32_t kind, intptr_t value);
  void (*LockMix)(TarloPlugHost* self);
  void (*UnlockMix)(TarloPlugHost* self);
  void (*MidiOut)(TarloPlugHost* self, intptr_t sender, uint32_t message);
  void (*MidiOutNow)(TarloPlugHost* self, intptr_t sender, uint32_t message);
  void (*AddMonoRamped)(TarloPlugHost* self, const float* source, float* dest, int32_t frames, float targetLeft,
                        float targetRight, float* currentLeft, float* currentRight);
  void (*AddStereoRamped)(TarloPlugHost* self, const float* source, float* dest, int32_t frames, float targetLeft,
                          float targetRight, float* currentLeft, float* currentRight);
  int32_t (*LoadSampleInto)(TarloPlugHost* self, intptr_t* channel, char* fileName, intptr_t unused, int32_t flags);
  void* (*GetSampleData)(TarloPlugHost* self, intptr_t channel, int32_t* length);
  void (*FreeObject)(TarloPlugHost* self, intptr_t object);
  int32_t (*GetSongPos)(TarloPlugHost* self);
  double (*GetSongPosF)(TarloPlugHost* self);
  double (*GetPlayPosF)(TarloPlugHost* self);
  void (*OutputControllerValue)(TarloPlugHost* self, intptr_t sender, int32_t index, int32_t value);
  float* (*GetSendBuffer)(TarloPlugHost* self, intptr_t index);
  void (*Empty21)(TarloPlugHost* self);
  void (*Empty22)(TarloPlugHost* self);
  void (*GetSampleInfo)(TarloPlugHost* self, intptr_t channel, TarloSampleInfo* info);
  void (*ShapeBuffer)(TarloPlugHost* self, int32_t bank, int32_t curve, float* buffer, int32_t frames, float dry,
                      float wet, float drive);
  intptr_t (*Reserved25)(TarloPlugHost* self);
  float* (*GetTrackBuffer)(TarloPlugHost* self, intptr_t sender, int32_t offset);
  int32_t (*PromptEdit)(TarloPlugHost* self, int32_t x, int32_t y, const char* caption, char* text, int32_t* colour);
  void (*SuspendOutput)(TarloPlugHost* self);
  void (*ResumeOutput)(TarloPlugHost* self);
  void (*GetSampleRegion)(TarloPlugHost* self, intptr_t channel, int32_t index, TarloSampleRegion* region);
  void (*ComputeLRVol)(TarloPlugHost* self, float* left, float* right, float pan, float volume);
  void (*LockMixShared)(TarloPlugHost* self, intptr_t sender);
  void (*UnlockMixShared)(TarloPlugHost* self, intptr_t sender);
  void (*Obsolete34)(TarloPlugHost* self);
  void (*Empty35)(TarloPlugHost* self);
  void (*GetInputInfo)(TarloPlugHost* self, intptr_t sender, int32_t index, TarloInputInfo* info);
  void (*LockTargetBuffer)(TarloPlugHost* self, intptr_t sender, int32_t index, TarloTargetRequest* request);
  intptr_t (*Reserved38)(TarloPlugHost* self);
  intptr_t (*Reserved39)(TarloPlugHost* self);
  intptr_t (*Reserved40)(TarloPlugHost* self);
  intptr_t (*Reserved41)(TarloPlugHost* self);
} TarloHostOps;

/* The host object. The scratch buffers hold ScratchFrames stereo frames each (at least 8192,
 * and never fewer than the longest audio block the host renders); a plugin may use them
 * while it renders. */
struct TarloPlugHost {
  const TarloHostOps* Ops;
  int32_t HostVersion;       /* a.b.c as a * 1000000 + b * 1000 + c */
  int32_t HostFlags;
  intptr_t AppWindow;
  float* Scratch[6];
  int32_t ScratchFrames;
  int32_t ApiVersion;        /* KW_PLUG_API_VERSION */
  intptr_t Reserved[16];
};

#ifdef __cplusplus
}
#endif

#endif /* KW_NATIVE_PLUGIN_API_H */
