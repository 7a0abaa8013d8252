// The test plugins, one library per KW_TEST_PLUGIN kind: each records what the host tells it.
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/NativePluginApi.h"
#include "TestPluginLog.h"

// Builds one test plugin per value of KW_TEST_PLUGIN; the kinds share most operations and differ
// in flags, name and a few compiled branches. CreatePlugInstance hands the host a TPlugin, and the
// host's calls then arrive through kOps. Creation, destruction, messages, events, idle calls and
// ticks pass through Add into gRecords, which a test reads with KwTestRecords and empties with
// KwTestClear. Generator renders are not logged; their frames are summed in gRenderFrames. Log,
// sum and saved state are shared by all instances of one library.
#define KW_SINE 1
#define KW_GAIN 2
#define KW_SILENT 3
#define KW_INSERT_ONLY 4
#define KW_NIL 5
#define KW_THROWING 6
#define KW_WRAPPER 7
#define KW_EDITOR 8
#define KW_MIDI_OUT 9

#if KW_TEST_PLUGIN == KW_EDITOR
#include <X11/Xlib.h>
#endif

namespace {

KwTestRecord gRecords[512];
int32_t gCount = 0;
int32_t gRenderFrames = 0;

KwTestRecord& Add(int32_t what, int32_t id, intptr_t index, intptr_t value) {
  // The first 511 records fill slots 0 to 510. Later ones overwrite slot 511 while gCount stays at
  // 511, so the overflow is never part of the reported count.
  KwTestRecord& r = gRecords[gCount < 511 ? gCount++ : 511];
  // Slots are reused after KwTestClear, so old Extra and Text contents must go.
  std::memset(&r, 0, sizeof r);
  r.What = what;
  r.ID = id;
  r.Index = index;
  r.Value = value;
  return r;
}

struct TPlugin {
  // Must stay first, since the operations cast the host's TarloPlug pointer back to TPlugin.
  TarloPlug Base;
  TarloPlugHost* Host;
  intptr_t Tag;
  double Phase;
  int32_t MidiChannel;
};

#if KW_TEST_PLUGIN == KW_EDITOR
const int32_t kFlags = KW_PLUG_GENERATOR;
const char* const kName = "Test Editor";
#elif KW_TEST_PLUGIN == KW_MIDI_OUT
// Sends each voice as a note on its MIDI channel through the host (message 16 sets it).
const int32_t kFlags = KW_PLUG_GENERATOR | KW_PLUG_TAKES_LEVELS;
const char* const kName = "MIDI out";
#elif KW_TEST_PLUGIN == KW_SINE || KW_TEST_PLUGIN == KW_SILENT
const int32_t kFlags = KW_PLUG_GENERATOR;
const char* const kName = KW_TEST_PLUGIN == KW_SINE ? "Test Sine" : "Test Silent";
#elif KW_TEST_PLUGIN == KW_INSERT_ONLY
const int32_t kFlags = KW_PLUG_INSERT_ONLY;
const char* const kName = "Test Insert";
#elif KW_TEST_PLUGIN == KW_WRAPPER
const int32_t kFlags = 0;
const char* const kName = "Tarlo Wrapper";
#else
// The gain, nil and throwing kinds land here; the last two never hand out an instance, so these
// values serve only to compile them.
const int32_t kFlags = 0;
const char* const kName = "Test Gain";
#endif
[[maybe_unused]] const TarloPlugInfo kInfo = {1, kName, "TGain", kFlags, 3, 0, 0};

#if KW_TEST_PLUGIN == KW_EDITOR
// The editor fills the X window it is given as its parent with one colour, through a display
// connection of its own, as a plugin's editor does.
Display* EditorDisplay = nullptr;
// Closes the previous connection before opening another, so repeated parents do not pile up
// connections. A window of 0 just closes, which is how Destroy uses it.
void SetEditorParent(intptr_t window) {
  if (EditorDisplay) XCloseDisplay(EditorDisplay);
  EditorDisplay = nullptr;
  if (!window || !(EditorDisplay = XOpenDisplay(nullptr))) return;
  // Setting the background paints nothing by itself; the clear applies it, and XSync waits until
  // the server has processed both.
  XSetWindowBackground(EditorDisplay, static_cast<Window>(window), 0x2E86C1);
  XClearWindow(EditorDisplay, static_cast<Window>(window));
  XSync(EditorDisplay, False);
}
#endif

void Destroy(TarloPlug* self) {
  // The log is static, so this record can still be read after the instance is gone.
  Add(ktrDestroy, 0, 0, 0);
#if KW_TEST_PLUGIN == KW_EDITOR
  SetEditorParent(0);
#endif
  delete reinterpret_cast<TPlugin*>(self);
}

intptr_t Dispatch(TarloPlug* self, int32_t id, intptr_t index, intptr_t value) {
  // Kept as a reference so the branches below can add details to the record just logged.
  KwTestRecord& r = Add(ktrDispatch, id, index, value);
#if KW_TEST_PLUGIN == KW_MIDI_OUT
  auto* p = reinterpret_cast<TPlugin*>(self);
  // Keeps the low four bits, so a value of 17 selects channel 1.
  if (id == KW_PM_MIDI_CHANNEL && index == 0) p->MidiChannel = static_cast<int32_t>(value & 15);
  if (id == KW_TEST_MIDI_CHANNEL_QUERY) return p->MidiChannel;  // -1 until message 16 came
#else
  (void)self;
#endif
#if KW_TEST_PLUGIN == KW_EDITOR
  if (id == KW_PM_EDITOR_PARENT) SetEditorParent(value);
#endif
  // Value holds just the address, so the three 32-bit numbers behind it are copied during the
  // call.
  if (id == KW_PM_TIME_FORMAT && value) std::memcpy(r.Extra, reinterpret_cast<const int32_t*>(value), 12);
  if (id == KW_PM_OPEN_WRAPPED && value) {
    const auto* rec = reinterpret_cast<const TarloPlugLoadRecord*>(value);
    r.Extra[0] = rec->Kind;
    r.Extra[1] = rec->ClassIDCount;
    // -1 marks a record that came without a class ID list.
    r.Extra[2] = rec->ClassIDs ? rec->ClassIDs[0] : -1;
    std::strncpy(r.Text[0], rec->Name ? rec->Name : "", 63);
    std::strncpy(r.Text[1], rec->FileName ? rec->FileName : "", 63);
    // Answers 1 to accept the wrapped plugin; other messages fall through to 0, apart from the
    // MIDI kind's channel query.
    return 1;
  }
  return 0;
}

void Idle(TarloPlug*) { Add(ktrIdle, 0, 0, 0); }

uint8_t state[4] = {1, 2, 3, 4};  // the whole state (a test edits it through KwTestState)

// Reading fills state in place, so restored bytes show through the pointer that KwTestState gave
// out.
void SaveRestore(TarloPlug*, TarloPlugStream* stream, int32_t save) {
  if (save) stream->Write(stream->Context, state, 4);
  else stream->Read(stream->Context, state, 4);
}

void GetName(TarloPlug*, int32_t section, int32_t index, int32_t, char* buffer) {
  if (section == KW_PN_PARAM) std::snprintf(buffer, KW_PLUG_NAME_CHARS, "Param %d", index);
  // Programs 0 and 1 become P0 and P1; the rest read Init, whose format ignores the extra
  // argument.
  if (section == KW_PN_PROGRAM) std::snprintf(buffer, KW_PLUG_NAME_CHARS, index < 2 ? "P%d" : "Init", index);
  // Colour groups 1-3 are named in plain ASCII, UTF-8 and the Windows code page; group 4's name
  // fills the whole buffer with no terminator; the others have none.
  if (section == KW_PN_NOTE_COLOUR) {
    // The index counts from 0, so group 1 is names[0] and the unterminated group 4 is index 3.
    static const char* const names[] = {"Kick", "Gr\xC3\xBCn", "Caf\xE9"};
    if (index >= 0 && index < 3) std::snprintf(buffer, KW_PLUG_NAME_CHARS, "%s", names[index]);
    if (index == 3) std::memset(buffer, 'N', KW_PLUG_NAME_CHARS);
  }
}

int32_t ProcessEvent(TarloPlug*, int32_t event, int32_t value, int32_t flags) {
  Add(ktrEvent, event, value, flags);
  return 0;
}

int32_t ProcessParam(TarloPlug*, int32_t, int32_t value, int32_t) { return value; }

void RenderEffect(TarloPlug*, const float* source, float* dest, int32_t frames) {
  for (int32_t i = 0; i < 2 * frames; ++i) dest[i] = source[i] * 0.5f;
}

void RenderGenerator(TarloPlug* self, float* dest, int32_t* frames) {
  gRenderFrames += *frames;
#if KW_TEST_PLUGIN == KW_SINE
  auto* p = reinterpret_cast<TPlugin*>(self);
  for (int32_t i = 0; i < *frames; ++i) {
    const float v = static_cast<float>(0.25 * std::sin(p->Phase));
    // Added to what dest already holds, unlike RenderEffect, which overwrites.
    dest[2 * i] += v;
    dest[2 * i + 1] += v;
    // Phase lives in the instance, so the wave continues across buffers. The step assumes 44100
    // frames a second, making one cycle about 100 frames.
    p->Phase += 2 * 3.14159265358979 * 440 / 44100;
  }
#else
  (void)self;
  (void)dest;
#endif
}

void Tick(TarloPlug*) { Add(ktrTick, 0, 0, 0); }

#if KW_TEST_PLUGIN == KW_MIDI_OUT
// A voice is its note: the handle keeps the key for the note off.
void SendNote(TarloPlug* self, uint32_t status, intptr_t key) {
  // Packs status and channel in the low byte, the key above it and the velocity above that: key 60
  // on channel 0 starts as 0x643C90. A note off carries velocity 0. Before a channel is set, -1 &
  // 15 sends on channel 15.
  auto* p = reinterpret_cast<TPlugin*>(self);
  p->Host->Ops->MidiOut(p->Host, p->Tag, status | static_cast<uint32_t>(p->MidiChannel & 15) |
                                             static_cast<uint32_t>(key) << 8 | (status == 0x90 ? 100u << 16 : 0u));
}
intptr_t VoiceStart(TarloPlug* self, const TarloVoiceParams* params, intptr_t) {
  // Pitch is in hundredths of a key, clamped before rounding: 6900 gives key 69, 6950 gives 70,
  // and 13000 gives 127.
  const intptr_t key = std::lround(std::fmin(std::fmax(params->Pitch / 100.0, 0.0), 127.0));
  SendNote(self, 0x90, key);
  // Shifted by one so that key 0 does not yield handle 0; VoiceRelease takes the one off again.
  return key + 1;
}
void VoiceRelease(TarloPlug* self, intptr_t handle) { SendNote(self, 0x80, handle - 1); }
// The note off has its place in VoiceRelease, so a kill sends nothing.
void VoiceKill(TarloPlug*, intptr_t) {}
[[maybe_unused]] const TarloPlugOps kOps = {&Destroy, &Dispatch, &Idle, &SaveRestore, &GetName, &ProcessEvent, &ProcessParam,
                           &RenderEffect, &RenderGenerator, &VoiceStart, &VoiceRelease, &VoiceKill, nullptr,
                           nullptr, &Tick, nullptr, nullptr};
#else
[[maybe_unused]] const TarloPlugOps kOps = {&Destroy, &Dispatch, &Idle, &SaveRestore, &GetName, &ProcessEvent, &ProcessParam,
                           &RenderEffect, &RenderGenerator, nullptr, nullptr, nullptr, nullptr, nullptr, &Tick,
                           nullptr, nullptr};
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) uint8_t* KwTestState() { return state; }

extern "C" __attribute__((visibility("default"))) TarloPlug* CreatePlugInstance(TarloPlugHost* host, intptr_t tag) {
#if KW_TEST_PLUGIN == KW_NIL
  (void)host;
  (void)tag;
  return nullptr;
#elif KW_TEST_PLUGIN == KW_THROWING
  (void)host;
  (void)tag;
  // Thrown before anything is logged, so a failed creation leaves no ktrCreate record.
  throw std::runtime_error("factory failed");
#else
  // Logged before the host is called below, so creation precedes any record the host's reaction
  // may cause.
  Add(ktrCreate, 0, 0, 0);
  auto* p = new TPlugin{{&kOps, 0, &kInfo, 0}, host, tag, 0, -1};
#if KW_TEST_PLUGIN == KW_GAIN
  host->Ops->Dispatch(host, tag, 30, 0, 64);  // its latency
#elif KW_TEST_PLUGIN == KW_SINE
  host->Ops->Dispatch(host, tag, 33, 0, 1);  // it may run on a worker
#endif
  return &p->Base;
#endif
}

// Returns the live array, not a copy: later host calls and KwTestClear affect what the pointer
// shows. count must not be null.
extern "C" __attribute__((visibility("default"))) const KwTestRecord* KwTestRecords(int32_t* count) {
  *count = gCount;
  return gRecords;
}

extern "C" __attribute__((visibility("default"))) void KwTestClear() {
  // Resetting the count is enough, as Add wipes each slot when it is next used.
  gCount = 0;
  gRenderFrames = 0;
}

extern "C" __attribute__((visibility("default"))) int32_t KwTestRenderedFrames() { return gRenderFrames; }
