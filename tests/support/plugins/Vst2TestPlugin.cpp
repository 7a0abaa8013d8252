// Test plugins of the VST 2 kind, one module per KW_VST_KIND, built on the program's own
// declarations. Each keeps a text log of what the host asked (KwVstLog) and lets a test make
// requests to the host through the effect (KwVstCallHost).
//   1 effect: 3 parameters, 4 programs, stereo pins, exports "main" only
//   2 synth: program chunks, MIDI, an editor of 240 x 120
//   3 shell of three sub-plugins
//   4 exports "MAIN" and "VSTPluginMain"
//   5 returns a record with a wrong magic
//   6 entry that throws
//   7 effect that reports no name
//   8 effect with 4 parameters
//   9 effect with 5 parameters
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/vst/Vst2Abi.h"

#if KW_VST_KIND == 2
#include <X11/Xlib.h>
#endif

// Acts as a scripted plugin whose behaviour is fixed at build time by KW_VST_KIND and adjusted at
// run time by the exported setters. An entry that goes through Make resets the log, the programs
// and the single Effect record, and keeps the host's callback. After that the host works through
// Dispatcher, the parameter functions and ProcessReplacing, which share Values and the selected
// Program. A test reads the log back, or sends requests to the host with KwVstCallHost, which
// needs the entry to have run.
#define KW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string Log;
bool Quiet = false;  // nothing logged (the log's own allocations stay out of a real-time check)
audioMasterCallback Host = nullptr;
AEffect Effect;

// The attribute lets the compiler check the arguments against the format; it stands on a separate
// declaration because GCC does not take it in this place on a definition.
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...) {
  if (Quiet) return;
  // A longer message is cut to 255 characters.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Log += line;
  Log += '\n';
}

// Kind 2 has 2 parameters, kind 8 has 4, kind 9 has 5 and the others 3. The name table in
// Dispatcher holds five entries, so a larger count needs more names there.
constexpr int kParams = KW_VST_KIND == 2 ? 2 : KW_VST_KIND == 8 ? 4 : KW_VST_KIND == 9 ? 5 : 3;
constexpr int kPrograms = 4;
float Values[kPrograms][kParams];
int Program = 0;
char ProgramNames[kPrograms][25];
// Static because the host receives a pointer to it and reads it after the dispatcher has returned;
// Rect is kept for the same reason.
float Chunk[kParams];
int EditorWidth = 240, EditorHeight = 120;
ERect Rect;
bool NoteOnNow = false;
int ShellIndex = 0;
// 1: the chunk is empty; 2: a display update is asked for while the chunk is made.
int ChunkMode = 0;
bool AnswersClassID = false;  // answers the request for its VST 3 class ID with bytes 0..15

// Writes up to 64 bytes with the terminator, so the host's buffer must hold that many.
void CopyText(void* ptr, const char* text) { std::snprintf(static_cast<char*>(ptr), 64, "%s", text); }

#if KW_VST_KIND == 2
// The editor fills the window it is given with one colour, through a display connection of
// its own as a plugin's toolkit would.
Display* EditorDisplay = nullptr;
void PaintEditor(intptr_t window) {
  if (!window || !(EditorDisplay = XOpenDisplay(nullptr))) return;
  // Setting the background alone repaints nothing; XClearWindow fills the window with it, and
  // XSync waits until the server has handled both requests before the open call returns.
  XSetWindowBackground(EditorDisplay, static_cast<Window>(window), 0x2E86C1);
  XClearWindow(EditorDisplay, static_cast<Window>(window));
  XSync(EditorDisplay, False);
}
void CloseEditor() {
  if (EditorDisplay) XCloseDisplay(EditorDisplay);
  // With the pointer reset, a second close, or one without an open, does nothing.
  EditorDisplay = nullptr;
}
#else
// Empty versions let Dispatcher use the same code for kinds without an editor, which then need no
// X11.
void PaintEditor(intptr_t) {}
void CloseEditor() {}
#endif

intptr_t Dispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // Requests that come every block stay out of the log unless they carry events.
  if (opcode != effEditIdle && opcode != effGetProgram && opcode != effProcessEvents)
    Note("op %d %d %ld %g", opcode, index, static_cast<long>(value), static_cast<double>(opt));
  switch (opcode) {
    case effSetProgram:
      // Keeps Program within 0 to 3, as it indexes Values and ProgramNames unchecked elsewhere.
      if (value >= 0 && value < kPrograms) Program = static_cast<int>(value);
      return 0;
    case effGetProgram: return Program;
    case effSetProgramName: std::snprintf(ProgramNames[Program], 25, "%s", static_cast<char*>(ptr)); return 0;
    case effGetProgramName: CopyText(ptr, ProgramNames[Program]); return 0;
    case effGetProgramNameIndexed:
      // The answer 0 marks the end of the programs; a valid index is read without changing the
      // selected one.
      if (index < 0 || index >= kPrograms) return 0;
      CopyText(ptr, ProgramNames[index]);
      return 1;
    case effGetParamName: {
      static const char* const kNames[] = {"Gain", "Pan", "Bar", "Four", "Five"};
      if (index >= 0 && index < kParams) CopyText(ptr, kNames[index]);
      return 0;
    }
    case effGetParamLabel:
      // A Windows-1252 degree sign, and UTF-8 "µs".
      CopyText(ptr, index == 0 ? "dB" : index == 1 ? "\xB0" : "\xC2\xB5s");
      return 0;
    case effGetParamDisplay:
      if (index == 1) CopyText(ptr, "-------------------");  // 19
      else if (index == 2) CopyText(ptr, "------------------");  // 18
      else std::snprintf(static_cast<char*>(ptr), 64, "%.3f", static_cast<double>(Values[Program][index]));
      return 0;
    case effGetPlugCategory: return KW_VST_KIND == 2 ? 99 : KW_VST_KIND == 3 ? kPlugCategShell : kPlugCategEffect;
    case effGetEffectName:
      // The buffer stays untouched, so the host has to find a name elsewhere.
      if (KW_VST_KIND == 7) return 0;
      CopyText(ptr, KW_VST_KIND == 2 ? "Kw Test Synth" : KW_VST_KIND == 3 ? "Kw Test Shell" : "Kw Test Effect");
      return 1;
    case effGetVendorString: CopyText(ptr, "KwTest"); return 1;
    case effGetVstVersion: return 2400;
    case effCanDo:
      if (KW_VST_KIND == 2 && ptr && std::strcmp(static_cast<char*>(ptr), "receiveVstMidiEvent") == 0) return 1;
      return KW_VST_KIND == 2 ? 0 : -1;
    case effGetInputProperties:
    case effGetOutputProperties: {
      // Matches the 0 inputs that Make sets for the synth.
      if (KW_VST_KIND == 2 && opcode == effGetInputProperties) return 0;
      auto* p = static_cast<VstPinProperties*>(ptr);
      std::snprintf(p->label, sizeof p->label, "%s", index % 2 ? "R" : "L");
      // Even pins open a stereo pair: index 0 gives "L" with the stereo flag, index 1 gives "R"
      // with the active flag only.
      p->flags = kVstPinIsActive | (index % 2 ? 0 : kVstPinIsStereo);
      return 1;
    }
    case effShellGetNextPlugin: {
      static const char* const kNames[] = {"Alpha", "Beta", "Gamma"};
      if (ShellIndex >= 3) return 0;
      std::snprintf(static_cast<char*>(ptr), 65, "%s", kNames[ShellIndex]);
      // Successive calls answer 101, 102 and 103 with Alpha, Beta and Gamma, then 0. Only Make
      // rewinds the walk.
      return 101 + ShellIndex++;
    }
    case effGetChunk:
      if (ChunkMode == 1) {
        *static_cast<void**>(ptr) = nullptr;
        return 0;
      }
      // Calls back into the host while it is still waiting for the chunk, and before the values
      // are copied.
      if (ChunkMode == 2) Host(e, audioMasterUpdateDisplay, 0, 0, nullptr, 0);
      // Only the selected program is saved; the synth's two floats make a chunk of 8 bytes. The
      // next request overwrites the same buffer.
      for (int i = 0; i < kParams; ++i) Chunk[i] = Values[Program][i];
      *static_cast<void**>(ptr) = Chunk;
      return sizeof Chunk;
    case effSetChunk:
      // Logs at most 8 bytes of the data and stops earlier at a zero byte.
      Note("chunk %d %ld %.*s", index, static_cast<long>(value), static_cast<int>(value > 8 ? 8 : value),
           static_cast<const char*>(ptr));
      // Data of another size is logged but leaves the values as they are. The index is logged too,
      // yet the selected program is the one loaded either way.
      if (value == static_cast<intptr_t>(sizeof Chunk)) std::memcpy(Values[Program], ptr, sizeof Chunk);
      return 0;
    case effProcessEvents: {
      const auto* events = static_cast<const VstEvents*>(ptr);
      Note("events %d", events->numEvents);
      for (int i = 0; i < events->numEvents; ++i) {
        const auto* m = reinterpret_cast<const VstMidiEvent*>(VstEventListConst(events)[i]);
        // Through uint8_t, a status of 0x90 logs as 144 even where char is signed.
        const int status = static_cast<uint8_t>(m->midiData[0]);
        Note("midi %d %d %d %d %d %d %d", status, m->midiData[1], m->midiData[2], m->detune, m->deltaFrames, m->flags,
             m->noteOffVelocity);
        // The mask drops the channel, so 0x93 counts as 0x90. One flag stands for all notes: a
        // note-off for any key ends the tone.
        if ((status & 0xF0) == 0x90 && m->midiData[2] > 0) NoteOnNow = true;
        if ((status & 0xF0) == 0x80) NoteOnNow = false;
      }
      return 1;
    }
    case effEditGetRect:
      // The order is top, left, bottom, right, so height comes before width: the default is {0, 0,
      // 120, 240}.
      Rect = {0, 0, static_cast<int16_t>(EditorHeight), static_cast<int16_t>(EditorWidth)};
      *static_cast<ERect**>(ptr) = &Rect;
      return 1;
    case effEditOpen:
      Note("editor window %ld", static_cast<long>(reinterpret_cast<intptr_t>(ptr)));
      PaintEditor(reinterpret_cast<intptr_t>(ptr));
      return 1;
    case effEditClose: CloseEditor(); return 0;
    case effEditKeyDown:
    case effEditKeyUp: return 1;
    case effVendorSpecific:
      // This code ends in a small "a" and is answered only when switched on; the one below ends in
      // a capital "A" and gets 1 regardless of the switch.
      if (AnswersClassID && index == KW_VST_FOURCC('s', 't', 'C', 'a') && value == KW_VST_FOURCC('F', 'U', 'I', 'D')) {
        for (int i = 0; i < 16; ++i) static_cast<unsigned char*>(ptr)[i] = static_cast<unsigned char>(i);
        return 1;
      }
      return index == KW_VST_FOURCC('s', 't', 'C', 'A') ? 1 : 0;
    case effClose: Note("closed"); return 0;
    default: return 0;
  }
}

void SetParameter(AEffect*, int32_t index, float value) {
  if (index >= 0 && index < kParams) Values[Program][index] = value;
}
float GetParameter(AEffect*, int32_t index) { return index >= 0 && index < kParams ? Values[Program][index] : 0.0f; }

// The synth never reads inputs, since it declares none, and holds 0.5 while a note is on. The
// others scale both channels by parameter 0 of the selected program.
void ProcessReplacing(AEffect*, float** inputs, float** outputs, int32_t frames) {
  for (int c = 0; c < 2; ++c)
    for (int32_t i = 0; i < frames; ++i)
      outputs[c][i] = KW_VST_KIND == 2 ? (NoteOnNow ? 0.5f : 0.0f) : inputs[c][i] * Values[Program][0];
}

// Marked maybe_unused because kinds 6, 10, 11 and 12 have entries that do not call it.
[[maybe_unused]] AEffect* Make(audioMasterCallback host) {
  Log.clear();
  Host = host;
  Effect = AEffect{};
  Effect.magic = KW_VST_KIND == 5 ? 0x12345678 : kEffectMagic;
  Effect.dispatcher = Dispatcher;
  Effect.setParameter = SetParameter;
  Effect.getParameter = GetParameter;
  Effect.processReplacing = ProcessReplacing;
  Effect.numPrograms = kPrograms;
  Effect.numParams = kParams;
  Effect.numInputs = KW_VST_KIND == 2 ? 0 : 2;
  Effect.numOutputs = 2;
  Effect.flags = effFlagsCanReplacing;
  if (KW_VST_KIND == 2) Effect.flags |= effFlagsIsSynth | effFlagsHasEditor | effFlagsProgramChunks;
  Effect.uniqueID = KW_VST_FOURCC('K', 'w', 'T', '0' + KW_VST_KIND);
  if (KW_VST_KIND == 3) {
    // Asked with a null effect, as the host has not received the record yet. An answer of 102
    // makes this instance carry Beta's ID; 0 keeps the shell's own.
    const intptr_t id = host(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0);
    Note("current id %ld", static_cast<long>(id));
    if (id) Effect.uniqueID = static_cast<int32_t>(id);
  }
  for (int p = 0; p < kPrograms; ++p) {
    std::snprintf(ProgramNames[p], sizeof ProgramNames[p], "Prog %d", p);
    // Each program and parameter pair gets its own value, so a mix-up shows: program 2, parameter
    // 1 starts at 0.31.
    for (int i = 0; i < kParams; ++i) Values[p][i] = 0.1f * static_cast<float>(p + 1) + 0.01f * static_cast<float>(i);
  }
  Program = 0;
  ShellIndex = 0;
  Note("main %ld", static_cast<long>(host(nullptr, audioMasterVersion, 0, 0, nullptr, 0)));
  return &Effect;
}

}  // namespace

// The pointer holds only until the log next changes, so a caller that needs the text longer copies
// it.
KW_EXPORT const char* KwVstLog() { return Log.c_str(); }
KW_EXPORT void KwVstClearLog() { Log.clear(); }
KW_EXPORT intptr_t KwVstCallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  return Host ? Host(&Effect, opcode, index, value, ptr, opt) : 0;
}
KW_EXPORT void KwVstSetQuiet(bool quiet) { Quiet = quiet; }
KW_EXPORT void KwVstSetEditorSize(int width, int height) {
  EditorWidth = width;
  EditorHeight = height;
}
KW_EXPORT void KwVstSetClassAnswer(bool on) { AnswersClassID = on; }
KW_EXPORT void KwVstSetChunkMode(int mode) { ChunkMode = mode; }
// The caller keeps both indices in range; nothing is checked here.
KW_EXPORT float KwVstProgramValue(int32_t program, int32_t index) { return Values[program][index]; }

#if KW_VST_KIND == 6
KW_EXPORT AEffect* VSTPluginMain(audioMasterCallback) { throw std::runtime_error("entry refused"); }
#elif KW_VST_KIND == 10
KW_EXPORT AEffect* VSTPluginMain(audioMasterCallback) {
  // Kind 10 dies by a signal inside the entry.
  std::raise(SIGSEGV);
  return nullptr;
}
#elif KW_VST_KIND == 11
KW_EXPORT AEffect* VSTPluginMain(audioMasterCallback) {
  // pause returns after a handled signal, so the loop is what keeps the entry from ever returning.
  for (;;) pause();
}
#elif KW_VST_KIND == 12
// Ends the whole host process with a success status, so the exit code alone does not show that the
// entry never returned.
KW_EXPORT AEffect* VSTPluginMain(audioMasterCallback) { std::exit(0); }
#elif KW_VST_KIND == 1 || KW_VST_KIND == 7
// The label exports the symbol as "main" while the C++ name differs, because C++ reserves main for
// the program's own start function.
KW_EXPORT AEffect* main_entry(audioMasterCallback host) __asm__("main");
AEffect* main_entry(audioMasterCallback host) { return Make(host); }
#elif KW_VST_KIND == 4
KW_EXPORT AEffect* MAIN(audioMasterCallback host) {
  AEffect* e = Make(host);
  // Must follow Make, which clears the log; the line tells a test which of the two entries the
  // host chose.
  Note("MAIN called");
  return e;
}
KW_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) {
  AEffect* e = Make(host);
  Note("VSTPluginMain called");
  return e;
}
#else
KW_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) { return Make(host); }
#endif
