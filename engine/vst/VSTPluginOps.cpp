// What the owner does with an opened VST 2 plugin: activation, rate, block size and tempo,
// MIDI and processing, parameters, programs and their snapshots, keys and the idle calls.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/RealtimeScope.h"
#include "core/SysTools.h"
#include "engine/vst/VSTPlugin.h"
#include "platform/CodePage.h"
#include "platform/WinInput.h"
#include "platform/WinTypes.h"

namespace kw {

namespace {

// Passes the owner's requests on to the opened effect, mostly through Dispatch. Notes and MIDI
// messages gather under EventLock in one list while the processing call reads the other;
// PrepareEvents swaps the two and FinishEvents empties the one just played, so the pair must frame
// each processing call. Changes of rate and block size are bracketed by switching a running effect
// off and on. Idle does the deferred work: the size check a panel resize asked for, the plugin's
// idle requests and the keys waiting in the panel.
constexpr size_t kItemSize = 40;    // a queued item: size, 0, then the event
// An event may take at most 40 - 8 = 32 bytes, and the item size must match the 40 both queues are
// constructed with.
constexpr size_t kItemEvent = 8;    // where the event starts in an item

// The window layer's virtual key as the plugin's virtual key code; 0 when there is none.
uint8_t VstVirtualKey(uint32_t vk) {
  static const struct {
    uint32_t Key;
    uint8_t Vst;
  } kKeys[] = {{VK_BACK, 1},   {VK_TAB, 2},      {0x0C, 3},       {VK_RETURN, 4},   {VK_PAUSE, 5},      {VK_ESCAPE, 6},
               {VK_SPACE, 7},  {VK_END, 9},      {VK_HOME, 10},   {VK_LEFT, 11},    {VK_UP, 12},        {VK_RIGHT, 13},
               {VK_DOWN, 14},  {VK_PRIOR, 15},   {VK_NEXT, 16},   {0x29, 17},       {0x2A, 18},         {0x2B, 19},
               {0x2C, 20},     {VK_INSERT, 21},  {VK_DELETE, 22}, {0x2F, 23},       {VK_MULTIPLY, 34},  {VK_ADD, 35},
               {VK_SEPARATOR, 36}, {VK_SUBTRACT, 37}, {VK_DECIMAL, 38}, {VK_DIVIDE, 39}, {VK_NUMLOCK, 52},
               {VK_SCROLL, 53}, {VK_SHIFT, 54},  {VK_CONTROL, 55}, {VK_MENU, 56}};
  // The number pad's 3 gives 24 + 3 = 27, and F5 below gives 40 + 4 = 44.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<uint8_t>(24 + (vk - VK_NUMPAD0));
  if (vk >= VK_F1 && vk <= VK_F1 + 11) return static_cast<uint8_t>(40 + (vk - VK_F1));
  for (const auto& k : kKeys)
    if (k.Key == vk) return k.Vst;
  return 0;
}

// A 19-character bar of "-" and DEL drawn as squares (graphic) or as ticks.
std::string BarGraphText(const std::string& text, bool graphic) {
  // Text of another length, or with one foreign character, is an ordinary value display and passes
  // through unchanged.
  if (text.size() != 19) return text;
  for (char c : text)
    if (c != '-' && c != 127) return text;
  std::string out;
  for (char c : text) {
    if (graphic) out += c == 127 ? "\u25AA" : "\u25AB";
    else out += c == 127 ? '|' : '\'';
  }
  return out;
}

}  // namespace


// ---- Activation and timing ----------------------------------------------------------------

void TVSTPlugin::SetActive(bool value) {
  // The plugin hears of real changes only, while the time base and the latency check are renewed
  // at each activation, repeated ones included.
  const bool changed = Active != value;
  Active = value;
  if (value) TimeBase = TimeGetTime();
  try {
    if (Effect && Opened && changed) Dispatch(effMainsChanged, 0, value ? 1 : 0);
    if (value) CheckLatency();
  } catch (...) {
    // Rethrown only to tell the exception types apart for the log; nothing leaves this method, and
    // Active keeps the new value after a failure.
    try {
      throw;
    } catch (const std::exception& e) {
      Log(std::string("EXCEPTION in TVSTPlugin.SetActive: ") + e.what());
    } catch (...) {
      Log("EXCEPTION in TVSTPlugin.SetActive: unknown exception");
    }
  }
}

// Switching off and on makes both calls real changes, so the plugin gets effMainsChanged twice; an
// inactive plugin is left alone.
void TVSTPlugin::Reset() {
  if (!Active) return;
  SetActive(false);
  SetActive(true);
}

void TVSTPlugin::SetSampleRate(int32_t rate) {
  TBaseAudioPlugin::SetSampleRate(rate);
  if (!Effect) return;
  // Dispatched directly and not through SetActive, so that Active and TimeBase stay as they are
  // and the second test still sees the plugin as active.
  if (Active) Dispatch(effMainsChanged, 0, 0);
  Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  if (Active) Dispatch(effMainsChanged, 0, 1);
}

void TVSTPlugin::SetBlockSize(int32_t frames) {
  Log("SetBlockSize: " + std::to_string(frames), false, 0, 1);
  TBaseAudioPlugin::SetBlockSize(frames);
  if (Effect) {
    if (Active) Dispatch(effMainsChanged, 0, 0);
    Dispatch(effSetBlockSize, 0, frames);
    if (Active) Dispatch(effMainsChanged, 0, 1);
  }
  Log("Finished (SetBlockSize)", false, 0, -1);
}

void TVSTPlugin::SetTempo(double tempo) {
  TBaseAudioPlugin::SetTempo(tempo);
  if (Effect) {
    // With 229.6875 samples per tick and 24 ticks per step the product is 5512.5, which the
    // default rounding mode takes to the even 5512.
    const auto samplesPerStep = static_cast<intptr_t>(std::nearbyint(SamplesPerTick * TicksPerStep));
    Dispatch(effKwTempoChanged, 0, samplesPerStep, nullptr, static_cast<float>(tempo));
  }
  TempoChanged = true;
}

void TVSTPlugin::SetPlaying(bool value) {
  // Compared before the base call takes over the new value; afterwards no change would be seen.
  if (value != Playing) TransportChanged = true;
  TBaseAudioPlugin::SetPlaying(value);
}

// ---- MIDI and processing ------------------------------------------------------------------

void TVSTPlugin::QueueEvent(const VstMidiEvent& event) {
  std::lock_guard<std::mutex> lock(EventLock);
  auto* item = static_cast<uint8_t*>(EventQueue->Add());
  std::memset(item, 0, kItemSize);
  const int32_t size = sizeof(VstMidiEvent);
  std::memcpy(item, &size, sizeof size);
  std::memcpy(item + kItemEvent, &event, sizeof event);
  const int32_t count = EventQueue->Count();
  // The capacity is the highest count seen so far in either list, so whichever list Process takes
  // next fits the newest block.
  if (count > EventBlockCapacity) {
    // The block Process does not use grows here, and Process takes it at its next call.
    std::vector<uint8_t>* spare = EventBlock == &BlockA ? &BlockB : &BlockA;
    // One pointer per event follows the header, 24 bytes for three events with 8-byte pointers.
    // The block in use is never resized, as the processing call reads it without the lock.
    spare->assign(sizeof(VstEvents) + sizeof(VstEvent*) * static_cast<size_t>(count), 0);
    PendingBlock = spare;
    EventBlockCapacity = count;
  }
}

void TVSTPlugin::QueueMIDI(int32_t port, int32_t message, int32_t offset) {
  if (!AcceptsMIDI) return;
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = 24;
  e.deltaFrames = offset;
  // The lowest byte goes first: 0x643C90 becomes 0x90, 0x3C, 0x64, a note-on for key 60 with
  // velocity 100.
  e.midiData[0] = static_cast<char>(message & 0xFF);
  e.midiData[1] = static_cast<char>((message >> 8) & 0xFF);
  e.midiData[2] = static_cast<char>((message >> 16) & 0xFF);
  QueueEvent(e);
}

void TVSTPlugin::QueueNote(int32_t status, int32_t channel, double note, int32_t velocity, int32_t offset,
                           bool realtime) {
  if (!AcceptsMIDI) return;
  // Detune is the distance in cents from the nearest whole note: 60.25 gives 25 and 60.75 gives
  // -25. It stays within -50..50 and so fits the event's one byte.
  const double rounded = std::nearbyint(note);
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = 24;
  e.deltaFrames = offset;
  e.flags = realtime ? kVstMidiEventIsRealtime : 0;
  // Only the low four bits of the channel are used, so 17 becomes 1 and cannot disturb the status
  // bits.
  e.midiData[0] = static_cast<char>(status | (channel & 0x0F));
  e.midiData[1] = static_cast<char>(NoteKey(note));
  e.midiData[2] = static_cast<char>(velocity & 0x7F);
  e.detune = static_cast<char>(std::nearbyint((note - rounded) * 100));
  // The release velocity travels twice, as the third MIDI byte and in the event's own field.
  if (status == 0x80) e.noteOffVelocity = static_cast<char>(velocity & 0x7F);
  QueueEvent(e);
}

void TVSTPlugin::NoteOn(int32_t channel, double note, int32_t velocity, int32_t offset, bool realtime) {
  QueueNote(0x90, channel, note, velocity, offset, realtime);
}

void TVSTPlugin::NoteOff(int32_t channel, double note, int32_t velocity, int32_t offset, bool realtime) {
  QueueNote(0x80, channel, note, velocity, offset, realtime);
}

void TVSTPlugin::PrepareEvents() {
  {
    std::lock_guard<std::mutex> lock(EventLock);
    // The larger block is taken under the same lock as the list, so the block is never too small
    // for the events that need it.
    if (PendingBlock) {
      EventBlock = PendingBlock;
      PendingBlock = nullptr;
    }
    // The queue side now fills the list the last FinishEvents emptied, and InFlight can be read
    // without the lock.
    std::swap(EventQueue, InFlight);
  }
  auto* block = reinterpret_cast<VstEvents*>(EventBlock->data());
  const int32_t count = AcceptsMIDI ? InFlight->Count() : 0;
  block->numEvents = count;
  block->reserved = 0;
  VstEvent** slots = block->events;
  // The slots point into the items of InFlight and copy nothing, so that list must stay untouched
  // until FinishEvents.
  for (int32_t i = 0; i < count; ++i)
    slots[i] = reinterpret_cast<VstEvent*>(static_cast<uint8_t*>(InFlight->Get(i)) + kItemEvent);
  if (AcceptsMIDI) Dispatch(effProcessEvents, 0, 0, block);
}

// Runs after the processing call, since the plugin may read the events it was handed until that
// call returns. Events queued while AcceptsMIDI was set and then cleared are dropped here
// unplayed.
void TVSTPlugin::FinishEvents() {
  InFlight->SetCount(0);
  reinterpret_cast<VstEvents*>(EventBlock->data())->numEvents = 0;
}

void TVSTPlugin::Process(float** inputs, float** outputs, int32_t frames) {
  KW_REALTIME_SCOPE();
  if (!Effect) return;
  PrepareEvents();
  // Replacing overwrites the outputs; the older process entry used otherwise adds to what they
  // hold.
  if ((Capabilities & kCapsReplacing) && Effect->processReplacing) Effect->processReplacing(Effect, inputs, outputs, frames);
  else if (Effect->process) Effect->process(Effect, inputs, outputs, frames);
  RestoreFloatState();
  FinishEvents();
}

void TVSTPlugin::ProcessDouble(double** inputs, double** outputs, int32_t frames) {
  KW_REALTIME_SCOPE();
  if (!Effect) return;
  PrepareEvents();
  // Without double support the outputs are not written, yet the events are still delivered and
  // cleared, so they do not pile up.
  if ((Effect->flags & effFlagsCanDoubleReplacing) && Effect->processDoubleReplacing) {
    Effect->processDoubleReplacing(Effect, inputs, outputs, frames);
    RestoreFloatState();
  }
  FinishEvents();
}

// ---- Parameters ---------------------------------------------------------------------------

std::string TVSTPlugin::GetParamName(int32_t index) {
  if (!Effect || index < 0 || index >= NumParams) return std::string();
  // Names read earlier spare the plugin a request; an index beyond the cache is asked for afresh.
  if (static_cast<size_t>(index) < ParamNameCache.size()) return ParamNameCache[static_cast<size_t>(index)];
  return DispatchText(effGetParamName, index);
}

std::string TVSTPlugin::GetParamLabel(int32_t index) { return Effect ? DispatchText(effGetParamLabel, index) : ""; }

std::string TVSTPlugin::GetParamDisplay(int32_t index, bool graphic) {
  if (!Effect) return std::string();
  return BarGraphText(DispatchText(effGetParamDisplay, index), graphic);
}

float TVSTPlugin::GetParameter(int32_t index) {
  if (!Effect || !Effect->getParameter || index < 0 || index >= Effect->numParams) return 0.0f;
  // Reset on both sides: the plugin starts from the program's floating-point state, and whatever
  // it changes does not reach the caller.
  RestoreFloatState();
  const float v = Effect->getParameter(Effect, index);
  RestoreFloatState();
  return v;
}

void TVSTPlugin::SetParameter(int32_t index, bool force, bool notify, float value) {
  if (Effect && Effect->setParameter && index >= 0 && index < Effect->numParams) {
    const bool lock = NoOwnEditor;
    if (lock) Host->Lock(true);
    RestoreFloatState();
    Effect->setParameter(Effect, index, value);
    RestoreFloatState();
    // The host lock covers the plugin's call only and is released before the editors refresh.
    if (lock) Host->Lock(false);
    RefreshEditors(force);
  }
  // Listeners are told even when there is no effect or the index is out of range.
  if (notify) ParamChanged(index, value);
}

// ---- Keys, wheel, vendor requests, idle ----------------------------------------------------

bool TVSTPlugin::SendKey(int32_t opcode, uint32_t key) {
  if (!Effect) return false;
  int32_t character = static_cast<int32_t>(key);
  // Letters go out in lower case with Shift reported only as a modifier: Shift+A is 'a' plus
  // MODIFIER_SHIFT.
  if (key >= 'A' && key <= 'Z') character = static_cast<int32_t>(key - 'A' + 'a');
  int32_t modifiers = 0;
  // A negative state means the key is held; the modifiers come from the keyboard at the time of
  // the call, not from the caller.
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= MODIFIER_SHIFT;
  if (GetKeyState(VK_MENU) < 0) modifiers |= MODIFIER_ALTERNATE;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= MODIFIER_CONTROL;
  return Dispatch(opcode, character, VstVirtualKey(key), nullptr, static_cast<float>(modifiers)) == 1;
}

bool TVSTPlugin::KeyDown(uint32_t key) { return SendKey(effEditKeyDown, key); }
bool TVSTPlugin::KeyUp(uint32_t key) { return SendKey(effEditKeyUp, key); }

bool TVSTPlugin::MouseWheel(int32_t delta) {
  if (!Effect) return false;
  // One wheel notch is 120, so a delta of -240 arrives as -2.0.
  return Dispatch(effVendorSpecific, KW_VST_FOURCC('s', 't', 'C', 'A'), KW_VST_FOURCC('W', 'h', 'e', 'e'), nullptr,
                  static_cast<float>(delta) / 120.0f) != 0;
}

void TVSTPlugin::SendVendorValue(int32_t value) {
  int32_t v = value;
  // The plugin gets the address of a local copy, which is valid only during this call.
  Dispatch(effVendorSpecific, KW_VST_FOURCC('Q', 'm', 'V', 'S'), 7, &v);
}

std::string TVSTPlugin::GetMidiKeyName(int32_t note) {
  if (!Effect) return std::string();
  MidiKeyName k{};
  k.thisProgramIndex = GetProgram();
  k.thisKeyNumber = note;
  if (!Dispatch(effGetMidiKeyName, 0, 0, &k)) return std::string();
  // The plugin may have filled all 64 bytes, so the end is set before the text is read.
  k.keyName[63] = 0;
  return Utf8OrAnsiToUtf8(k.keyName);
}

void TVSTPlugin::Idle() {
  if (!Effect) return;
  // Only an open editor is asked anything: a plugin may build a whole window to answer its size,
  // and without a display it crashes doing so.
  TBaseAudioPluginEditor* open = EditorCount() > 0 && GetEditors(0)->IsOpen ? GetEditors(0) : nullptr;
  // The request is used up even when no editor is open. The old size is kept below because
  // UpdateSize overwrites Width and Height.
  if (IdleRequested.exchange(false) && open) {
    const int32_t w = open->Width, h = open->Height;
    open->UpdateSize();
    if (open->Width != w || open->Height != h) EditorChanged(0);
  }
  // The plugin is asked again at the next pass as long as it answers 1.
  if (NeedsIdle.load()) NeedsIdle = Dispatch(effIdle) == 1;
  // Keys the window holding the editor handed on since.
  if (auto* e = dynamic_cast<TVSTPluginEditor*>(open); e && e->Panel) e->Panel->Poll();
  // IsOpen is tested again because the steps above may have closed the editor.
  if (open && open->IsOpen) Dispatch(effEditIdle);
  ++IdleCount;
}

}  // namespace kw
