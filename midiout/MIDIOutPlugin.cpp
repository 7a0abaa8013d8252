// The program's "MIDI out" plugin: a channel's notes, levels, program and controllers sent out
// as MIDI on the plugin's MIDI channel (message 16), through the host's MIDI output, which a
// render to a MIDI file takes instead of the ports. It makes no sound of its own.
//
// Built as "Plugins/Tarlo/Generators/MIDI Out/MIDI Out.so"; it stands on the native plugin
// interface alone.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/NativePluginApi.h"

namespace {

// The parameters: the program (0 none, else the program number + 1), then controllers, each
// -1 until it is set. Their order is what MIDI files imported into the program fill.
struct TController {
  const char* Name;
  int32_t Number;  // the MIDI controller number; -1 for the program
};
constexpr TController kParams[] = {
    {"Program", -1},       {"Modulation", 1},   {"Breath", 2},      {"Foot", 4},
    {"Portamento time", 5}, {"Reverb", 91},      {"Chorus", 93},     {"Expression", 11},
    {"Resonance", 71},     {"Brightness", 74},  {"Sustain", 64},    {"Portamento", 65},
    {"Sostenuto", 66},     {"Soft pedal", 67},  {"Legato", 68},     {"Hold 2", 69},
};
constexpr int32_t kParamCount = int32_t(sizeof kParams / sizeof kParams[0]);
constexpr int32_t kNoValue = -1;

// Bits of the host's value mode word the parameters answer to.
constexpr int32_t kApply = 0x1, kReadBack = 0x2, kShowText = 0x4, kNormalized = 0x20;

// The most notes sounding at once; a note beyond them is refused.
constexpr int32_t kVoiceSlots = 512;
// The pitch bend that stands for the channel's pitch: two semitones either way.
constexpr int32_t kBendRangeCents = 200;

const TarloPlugInfo kInfo = {KW_PLUG_API_VERSION, "MIDI out", "MIDI out",
                             KW_PLUG_GENERATOR | KW_PLUG_NO_AUDIO | KW_PLUG_TAKES_LEVELS, kParamCount, 0, 0};

// A sounding note: the engine voice it belongs to, its key and the MIDI channel it started on
// (its note off goes there, whatever the channel is by then).
struct TVoice {
  intptr_t Tag;
  int32_t Key, Channel;
  bool Used;
};

struct TMIDIOut {
  TarloPlug Base;
  TarloPlugHost* Host;
  intptr_t Tag;
  // Set on the GUI thread, read by the audio thread's notes.
  std::atomic<int32_t> Channel{0};
  std::atomic<int32_t> Values[kParamCount];
  // What was sent last of the channel's levels (-1: nothing yet), so that a recalculation
  // that changes nothing sends nothing.
  std::atomic<int32_t> SentVolume{-1}, SentPan{-1}, SentBend{-1};
  TVoice Voices[kVoiceSlots];
};

TMIDIOut& Of(TarloPlug* self) { return *reinterpret_cast<TMIDIOut*>(self); }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

int32_t ParamMax(int32_t index) { return kParams[index].Number < 0 ? 128 : 127; }

// A channel message on a MIDI channel (port 0), through the host.
void SendOn(TMIDIOut& p, int32_t channel, uint32_t status, int32_t data1, int32_t data2) {
  const uint32_t message =
      (status | uint32_t(channel & 15)) | uint32_t(Clamp(data1, 0, 127)) << 8 | uint32_t(Clamp(data2, 0, 127)) << 16;
  p.Host->Ops->MidiOut(p.Host, p.Tag, message);
}

// The same on the plugin's MIDI channel.
void Send(TMIDIOut& p, uint32_t status, int32_t data1, int32_t data2) {
  SendOn(p, p.Channel.load(std::memory_order_relaxed), status, data1, data2);
}

// A parameter's value as a MIDI message: the program change or the controller.
void SendParam(TMIDIOut& p, int32_t index, int32_t value) {
  if (kParams[index].Number < 0) {
    if (value >= 1) Send(p, 0xC0, value - 1, 0);
  } else if (value >= 0) {
    Send(p, 0xB0, kParams[index].Number, value);
  }
}

void SendLevel(TMIDIOut& p, std::atomic<int32_t>& sent, int32_t value, uint32_t status, int32_t data1) {
  if (sent.exchange(value) == value) return;
  if (status == 0xE0) Send(p, 0xE0, value & 127, value >> 7);
  else Send(p, status, data1, value);
}

void ValueText(int32_t index, int32_t value, char* buffer) {
  if (index < 0 || index >= kParamCount) return;
  if (kParams[index].Number < 0) {
    if (value >= 1) std::snprintf(buffer, KW_PLUG_NAME_CHARS, "%d", value);
    else std::snprintf(buffer, KW_PLUG_NAME_CHARS, "none");
  } else if (value >= 0) {
    std::snprintf(buffer, KW_PLUG_NAME_CHARS, "%d", value);
  } else {
    std::snprintf(buffer, KW_PLUG_NAME_CHARS, "not sent");
  }
}

// The host ends every voice before it destroys the plugin.
void Destroy(TarloPlug* self) { delete &Of(self); }

intptr_t Dispatch(TarloPlug* self, int32_t id, intptr_t index, intptr_t value) {
  TMIDIOut& p = Of(self);
  switch (id) {
    case KW_PM_MIDI_CHANNEL:
      if (index == 0) {
        p.Channel = int32_t(value & 15);
        p.SentVolume = p.SentPan = p.SentBend = -1;
      }
      return 0;
    case KW_PM_PROCESS_MODE:
    case KW_PM_FLUSH:
      // A render starts, or the sound stops: the levels are told again.
      p.SentVolume = p.SentPan = p.SentBend = -1;
      return 0;
    default:
      return 0;
  }
}

void Idle(TarloPlug*) {}

// The state: a version word, the MIDI channel and the parameters.
void SaveRestoreState(TarloPlug* self, TarloPlugStream* stream, int32_t save) {
  TMIDIOut& p = Of(self);
  int32_t words[2 + kParamCount];
  if (save) {
    words[0] = 1;
    words[1] = p.Channel.load();
    for (int32_t i = 0; i < kParamCount; ++i) words[2 + i] = p.Values[i].load();
    stream->Write(stream->Context, words, int32_t(sizeof words));
    return;
  }
  std::memset(words, 0, sizeof words);
  const int32_t read = stream->Read(stream->Context, words, int32_t(sizeof words));
  if (read < 8 || words[0] < 1) return;
  p.Channel = words[1] & 15;
  for (int32_t i = 0; i < kParamCount && 8 + 4 * (i + 1) <= read; ++i)
    p.Values[i] = words[2 + i] < 0 ? kNoValue : Clamp(words[2 + i], 0, ParamMax(i));
}

void GetName(TarloPlug* self, int32_t section, int32_t index, int32_t value, char* buffer) {
  (void)self;
  if (section == KW_PN_PARAM && index >= 0 && index < kParamCount)
    std::snprintf(buffer, KW_PLUG_NAME_CHARS, "%s", kParams[index].Name);
  else if (section == KW_PN_VALUE)
    ValueText(index, value, buffer);
}

// The channel's levels, which the plugin applies itself: pan and volume as their controllers,
// the pitch as a pitch bend.
int32_t ProcessEvent(TarloPlug* self, int32_t event, int32_t value, int32_t flags) {
  (void)flags;
  TMIDIOut& p = Of(self);
  switch (event) {
    case KW_PE_PAN:
      SendLevel(p, p.SentPan, Clamp(value, 0, 127), 0xB0, 10);
      break;
    case KW_PE_VOLUME:
      SendLevel(p, p.SentVolume, Clamp(value, 0, 127), 0xB0, 7);
      break;
    case KW_PE_PITCH: {
      const double cents = value < -kBendRangeCents ? -kBendRangeCents : value > kBendRangeCents ? kBendRangeCents : value;
      SendLevel(p, p.SentBend, Clamp(int32_t(std::lround(8192 + cents * 8192 / kBendRangeCents)), 0, 16383), 0xE0, 0);
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t ProcessParam(TarloPlug* self, int32_t index, int32_t value, int32_t flags) {
  if (index < 0 || index >= kParamCount) return 0;
  TMIDIOut& p = Of(self);
  const int32_t max = ParamMax(index);
  if (flags & kNormalized) value = int32_t(std::lround(double(Clamp(value, 0, 65536)) * max / 65536));
  if (flags & kApply) {
    value = value < 0 ? kNoValue : Clamp(value, 0, max);
    p.Values[index] = value;
    SendParam(p, index, value);
  } else if (flags & kReadBack) {
    value = p.Values[index].load();
  }
  if (flags & kShowText) {
    char text[KW_PLUG_NAME_CHARS + 64];
    char shown[KW_PLUG_NAME_CHARS] = {};
    ValueText(index, value, shown);
    std::snprintf(text, sizeof text, "%s: %s", kParams[index].Name, shown);
    p.Host->Ops->OnHint(p.Host, p.Tag, text);
  }
  return value;
}

void RenderEffect(TarloPlug*, const float*, float*, int32_t) {}
void RenderGenerator(TarloPlug*, float*, int32_t*) {}

// A note is its voice: the key of its pitch and its velocity, sent as the note starts; the
// handle is the slot that keeps its key for the note off.
intptr_t VoiceStart(TarloPlug* self, const TarloVoiceParams* params, intptr_t tag) {
  TMIDIOut& p = Of(self);
  for (int32_t i = 0; i < kVoiceSlots; ++i) {
    TVoice& v = p.Voices[i];
    if (v.Used) continue;
    v.Used = true;
    v.Tag = tag;
    v.Key = Clamp(int32_t(std::lround(params->Pitch / 100.0)), 0, 127);
    v.Channel = p.Channel.load(std::memory_order_relaxed);
    const int32_t bits = p.Host->Ops->VoiceGetInfo(p.Host, tag, 3, 0);
    float velocity;
    std::memcpy(&velocity, &bits, sizeof velocity);
    SendOn(p, v.Channel, 0x90, v.Key, Clamp(int32_t(std::lround(velocity * 128)), 1, 127));
    return i;
  }
  return -1;
}

// The note off, with the note's release as its velocity; the voice ends with it, for the
// plugin keeps no sound after it.
void VoiceRelease(TarloPlug* self, intptr_t handle) {
  TMIDIOut& p = Of(self);
  if (handle < 0 || handle >= kVoiceSlots || !p.Voices[handle].Used) return;
  TVoice& v = p.Voices[handle];
  const int32_t bits = p.Host->Ops->VoiceGetInfo(p.Host, v.Tag, 4, 0);
  float release;
  std::memcpy(&release, &bits, sizeof release);
  SendOn(p, v.Channel, 0x80, v.Key, Clamp(int32_t(std::lround(release * 128)), 0, 127));
  v.Used = false;
  p.Host->Ops->VoiceKill(p.Host, v.Tag, 0);
}

// The engine dropped the voice before its release: its note ends.
void VoiceKill(TarloPlug* self, intptr_t handle) {
  TMIDIOut& p = Of(self);
  if (handle < 0 || handle >= kVoiceSlots || !p.Voices[handle].Used) return;
  SendOn(p, p.Voices[handle].Channel, 0x80, p.Voices[handle].Key, 0);
  p.Voices[handle].Used = false;
}

const TarloPlugOps kOps = {&Destroy,     &Dispatch,        &Idle,       &SaveRestoreState, &GetName,   &ProcessEvent,
                           &ProcessParam, &RenderEffect,   &RenderGenerator, &VoiceStart,  &VoiceRelease, &VoiceKill,
                           nullptr,      nullptr,          nullptr,     nullptr,          nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) TarloPlug* CreatePlugInstance(TarloPlugHost* host, intptr_t tag) {
  if (!host || !host->Ops) return nullptr;
  auto* p = new (std::nothrow) TMIDIOut;
  if (!p) return nullptr;
  p->Base = TarloPlug{&kOps, 0, &kInfo, 0};
  p->Host = host;
  p->Tag = tag;
  for (std::atomic<int32_t>& v : p->Values) v = kNoValue;
  p->Values[0] = 0;
  for (TVoice& v : p->Voices) v = TVoice{0, 0, 0, false};
  return &p->Base;
}
