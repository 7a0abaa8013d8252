// The wrapper plugin: a native plugin that opens the VST 2 plugin the host names in message 8
// and hosts it through TVSTPlugin, so the holder drives it like any native plugin.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "engine/NativePluginApi.h"
#include "engine/vst/VSTPanel.h"
#include "engine/vst/VSTPlugin.h"

namespace kw {
namespace {

// Holder kinds the wrapper opens: VST 2 effects and generators.
constexpr int32_t kVstEffect = 0;
constexpr int32_t kVstGenerator = 4;

// The wrapper state: i32 version, then chunks of i32 ID, i64 length and the data.
constexpr int32_t kStateVersion = 8;
enum : int32_t { kChunkKind = 50, kChunkShellID = 51, kChunkState = 53, kChunkName = 54, kChunkFile = 55 };
// A state larger than this is refused rather than read into memory.
constexpr int64_t kMaxStateBytes = int64_t(1) << 30;
// Parameter flags of ProcessParam: apply the value, read it back.
constexpr int32_t kParamApply = 0x1;
constexpr int32_t kParamScale = 65536;
constexpr int32_t kMaxVoices = 256;
constexpr int32_t kMaxPins = 64;

struct TChunk {
  int32_t ID = 0;
  std::vector<uint8_t> Data;
};

struct TWrapper;

// Passes what the hosted plugin tells its host on to the native host.
class TWrapperHost : public TDummyHost {
 public:
  explicit TWrapperHost(TWrapper* owner) : Owner(owner) {}
  void ParamChanged(int32_t index, float value) override;
  void MIDIOut(int32_t message, int32_t port) override;
  void LatencyChanged(int32_t kind) override;

 private:
  TWrapper* Owner;
};

struct TVoice {
  bool Used = false;
  double Note = 0;
  intptr_t Tag = 0;
};

struct TWrapper {
  TarloPlug Base{};  // first: the host sees the wrapper through it
  TarloPlugHost* Host = nullptr;
  intptr_t Tag = 0;
  TarloPlugInfo Info{};
  std::string LongName = "Tarlo Wrapper";
  TWrapperHost VstHost{this};
  std::unique_ptr<TVSTPlugin> VST;
  TPluginTiming Timing;
  // What message 8 or a state named, written back into the state.
  int32_t Kind = -1;
  int32_t ShellID = 0;
  std::string Name, Reference;
  std::vector<TChunk> Unknown;  // chunks of other versions, kept as read
  // The state of a plugin that could not be opened (another format, not installed): written
  // back as it came, so saving a project here loses nothing of it.
  std::vector<uint8_t> KeptState;
  // Channel buffers for the hosted plugin, made when it opens so rendering allocates nothing.
  int32_t MaxFrames = 0;
  std::vector<std::vector<float>> Inputs, Outputs;
  std::vector<float*> InPtr, OutPtr;
  TVoice Voices[kMaxVoices];
};

TWrapper* Self(TarloPlug* p) { return reinterpret_cast<TWrapper*>(p); }

// The editor's window: an X child of the window the host gives in message 0, on a display
// connection of the panel's own (the wrapper has no window layer of its own).
class TWrapperPanel : public TVSTPanel {
 public:
  TWrapperPanel(Display* display, ::Window window)
      : Dpy(display), Win(window), MessageAtom(XInternAtom(display, "_KW_WINDOW_MESSAGE", False)) {}
  ~TWrapperPanel() override {
    XDestroyWindow(Dpy, Win);
    XCloseDisplay(Dpy);
  }
  intptr_t Window() const override { return static_cast<intptr_t>(Win); }
  void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) override {
    XMoveResizeWindow(Dpy, Win, x, y, static_cast<unsigned>(std::max(width, 1)), static_cast<unsigned>(std::max(height, 1)));
    XSync(Dpy, False);
    if (OnResize) OnResize();
  }
  void Show() override {
    XMapWindow(Dpy, Win);
    XSync(Dpy, False);
  }
  void Hide() override {
    XUnmapWindow(Dpy, Win);
    XSync(Dpy, False);
  }
  void SetColor(uint32_t color) override {
    XSetWindowBackground(Dpy, Win, color);
    XSync(Dpy, False);
  }
  // The host's messages come as client messages to the panel's window, this connection's own.
  void Poll() override {
    while (XPending(Dpy) > 0) {
      XEvent e;
      XNextEvent(Dpy, &e);
      if (e.type == ClientMessage && e.xclient.window == Win && e.xclient.message_type == MessageAtom &&
          e.xclient.format == 32 && OnMessage)
        OnMessage(static_cast<uint32_t>(e.xclient.data.l[0]), static_cast<uintptr_t>(e.xclient.data.l[1]),
                  static_cast<intptr_t>(e.xclient.data.l[2]), static_cast<int32_t>(e.xclient.data.l[3]));
    }
  }

 private:
  Display* Dpy;
  ::Window Win;
  Atom MessageAtom;
};

class TWrapperPanelFactory : public TVSTPanelFactory {
 public:
  std::unique_ptr<TVSTPanel> CreatePanel(intptr_t parentWindow) override {
    if (!parentWindow) return nullptr;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    const ::Window w = XCreateSimpleWindow(d, static_cast<::Window>(parentWindow), 0, 0, 1, 1, 0, 0, 0);
    XSync(d, False);
    return std::make_unique<TWrapperPanel>(d, w);
  }
};

TWrapperPanelFactory PanelFactory;

void TWrapperHost::ParamChanged(int32_t index, float value) {
  if (Owner->Host && Owner->Host->Ops->OnParamChanged)
    Owner->Host->Ops->OnParamChanged(Owner->Host, Owner->Tag, index, static_cast<int32_t>(std::lround(value * kParamScale)));
}

void TWrapperHost::MIDIOut(int32_t message, int32_t) {
  if (Owner->Host && Owner->Host->Ops->MidiOut) Owner->Host->Ops->MidiOut(Owner->Host, Owner->Tag, static_cast<uint32_t>(message));
}

void TWrapperHost::LatencyChanged(int32_t) {
  if (Owner->VST && Owner->Host) Owner->Host->Ops->Dispatch(Owner->Host, Owner->Tag, KW_PM_LATENCY, 0, Owner->VST->Latency);
}

intptr_t HostDispatch(TWrapper* w, int32_t id, intptr_t index, intptr_t value) {
  return w->Host && w->Host->Ops->Dispatch ? w->Host->Ops->Dispatch(w->Host, w->Tag, id, index, value) : 0;
}

// A reference "file|key=value|..." split into the file and the shell sub-plugin ID it names.
std::string SplitReference(const std::string& ref, int32_t& shellID) {
  const size_t bar = ref.find('|');
  if (bar == std::string::npos) return ref;
  size_t pos = bar + 1;
  while (pos <= ref.size()) {
    size_t end = ref.find('|', pos);
    if (end == std::string::npos) end = ref.size();
    const std::string item = ref.substr(pos, end - pos);
    const size_t eq = item.find('=');
    if (eq != std::string::npos) {
      std::string key = item.substr(0, eq);
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
      if ((key == "magic" || key == "vstid") && shellID == 0) {
        char* stop = nullptr;
        const long v = std::strtol(item.c_str() + eq + 1, &stop, 10);
        if (stop && *stop == 0) shellID = static_cast<int32_t>(v);
      }
    }
    pos = end + 1;
  }
  return ref.substr(0, bar);
}

void MakeBuffers(TWrapper* w) {
  const int32_t frames = std::max({w->Timing.BlockSize, w->Host ? w->Host->ScratchFrames : 0, 8192});
  const int32_t ins = std::clamp(w->VST->Effect->numInputs, 2, kMaxPins);
  const int32_t outs = std::clamp(w->VST->Effect->numOutputs, 2, kMaxPins);
  w->Inputs.assign(ins, std::vector<float>(frames, 0.0f));
  w->Outputs.assign(outs, std::vector<float>(frames, 0.0f));
  w->InPtr.resize(ins);
  w->OutPtr.resize(outs);
  for (int32_t i = 0; i < ins; ++i) w->InPtr[i] = w->Inputs[i].data();
  for (int32_t i = 0; i < outs; ++i) w->OutPtr[i] = w->Outputs[i].data();
  w->MaxFrames = frames;
}

// Opens the plugin a reference names; only the file the host locates for it (message 7) is
// ever opened, never a path the reference itself holds.
bool OpenPlugin(TWrapper* w, int32_t kind, const std::string& name, const std::string& reference, int32_t shellID) {
  if (kind != kVstEffect && kind != kVstGenerator) return false;
  // The host reads the whole reference (an ID in it finds a renamed file) and answers a path,
  // with the ID it found the file by.
  const std::string ref = reference.empty() ? name : reference;
  SplitReference(ref, shellID);
  const auto* answer = reinterpret_cast<const char*>(HostDispatch(w, 7, 0, reinterpret_cast<intptr_t>(ref.c_str())));
  const std::string path = SplitReference(answer ? answer : "", shellID);
  if (path.empty()) return false;
  TPluginLoadInfo info;
  info.Kind = kind;
  SetLoadInfoTexts(info, name, path);
  info.LoadFlags = shellID != 0 ? 2 : 0;
  info.ShellID = shellID;
  try {
    auto vst = std::make_unique<TVSTPlugin>(&w->VstHost, shellID, w->Timing, info);
    if (!vst->Effect) return false;
    w->VST = std::move(vst);
  } catch (...) {
    return false;
  }
  w->Kind = kind;
  w->ShellID = shellID;
  w->Name = name;
  w->Reference = reference;
  MakeBuffers(w);
  w->VST->SetActive(true);
  HostDispatch(w, 27, 0, w->VST->NumParams);
  HostDispatch(w, KW_PM_LATENCY, 0, w->VST->Latency);
  return true;
}

// ---- State -------------------------------------------------------------------------------

void PutI32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
void PutChunk(std::vector<uint8_t>& out, int32_t id, const void* data, size_t size) {
  PutI32(out, id);
  const uint64_t n = size;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}
int64_t GetLE(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return static_cast<int64_t>(v);
}

std::vector<uint8_t> SaveState(TWrapper* w) {
  if (!w->VST && !w->KeptState.empty()) return w->KeptState;
  std::vector<uint8_t> out;
  PutI32(out, kStateVersion);
  uint8_t kind[16] = {};
  std::memcpy(kind, &w->Kind, 4);
  PutChunk(out, kChunkKind, kind, sizeof kind);
  if (w->Kind == kVstEffect || w->Kind == kVstGenerator) PutChunk(out, kChunkShellID, &w->ShellID, 4);
  if (!w->Name.empty()) PutChunk(out, kChunkName, w->Name.data(), w->Name.size());
  if (!w->Reference.empty()) PutChunk(out, kChunkFile, w->Reference.data(), w->Reference.size());
  for (const TChunk& c : w->Unknown) PutChunk(out, c.ID, c.Data.data(), c.Data.size());
  if (w->VST) {
    TMemoryStream s;
    w->VST->SaveRestoreState(&s, true);
    if (s.Size() > 0) PutChunk(out, kChunkState, s.Memory(), static_cast<size_t>(s.Size()));
  }
  return out;
}

// Reads the chunks of a state; false when it is not a wrapper state. A chunk that claims more
// than the state holds ends the reading.
bool ParseState(const std::vector<uint8_t>& in, std::vector<TChunk>& chunks) {
  if (in.size() < 4 || GetLE(in.data(), 4) != kStateVersion) return false;
  size_t pos = 4;
  while (in.size() - pos >= 12) {
    TChunk c;
    c.ID = static_cast<int32_t>(GetLE(in.data() + pos, 4));
    const uint64_t len = static_cast<uint64_t>(GetLE(in.data() + pos + 4, 8));
    pos += 12;
    if (len > in.size() - pos) break;
    c.Data.assign(in.begin() + static_cast<ptrdiff_t>(pos), in.begin() + static_cast<ptrdiff_t>(pos + len));
    pos += len;
    chunks.push_back(std::move(c));
  }
  return true;
}

void RestoreState(TWrapper* w, const std::vector<uint8_t>& in) {
  std::vector<TChunk> chunks;
  if (!ParseState(in, chunks)) return;
  int32_t kind = -1, shellID = 0;
  std::string name, reference;
  const TChunk* state = nullptr;
  std::vector<TChunk> unknown;
  for (const TChunk& c : chunks) {
    switch (c.ID) {
      case kChunkKind: if (c.Data.size() >= 4) kind = static_cast<int32_t>(GetLE(c.Data.data(), 4)); break;
      case kChunkShellID: if (c.Data.size() >= 4) shellID = static_cast<int32_t>(GetLE(c.Data.data(), 4)); break;
      case kChunkName: name.assign(c.Data.begin(), c.Data.end()); break;
      case kChunkFile: reference.assign(c.Data.begin(), c.Data.end()); break;
      case kChunkState: state = &c; break;
      default: unknown.push_back(c); break;
    }
  }
  w->Unknown = std::move(unknown);
  // A preset names the plugin the wrapper is to open; a project's state follows message 8.
  if (!w->VST && !OpenPlugin(w, kind, name, reference, shellID)) {
    w->KeptState = in;
    return;
  }
  w->KeptState.clear();
  if (state && !state->Data.empty()) {
    TMemoryStream s(state->Data);
    try {
      w->VST->SaveRestoreState(&s, false);
    } catch (...) {
    }
  }
}

// ---- Operations --------------------------------------------------------------------------

void Destroy(TarloPlug* self) {
  TWrapper* w = Self(self);
  try {
    w->VST.reset();
  } catch (...) {
  }
  delete w;
}

intptr_t Dispatch(TarloPlug* self, int32_t id, intptr_t index, intptr_t value) {
  TWrapper* w = Self(self);
  try {
    if (id == KW_PM_OPEN_WRAPPED) {
      const auto* rec = reinterpret_cast<const TarloPlugLoadRecord*>(value);
      if (!rec) return 0;
      w->VST.reset();
      w->KeptState.clear();
      return OpenPlugin(w, rec->Kind, rec->Name ? rec->Name : "", rec->FileName ? rec->FileName : "", 0) ? 1 : 0;
    }
    TVSTPlugin* v = w->VST.get();
    switch (id) {
      case KW_PM_BLOCK_SIZE:
        w->Timing.BlockSize = static_cast<int32_t>(value);
        if (v) {
          v->SetBlockSize(static_cast<int32_t>(value));
          if (value > w->MaxFrames) MakeBuffers(w);
        }
        return 0;
      case KW_PM_SAMPLE_RATE:
        w->Timing.SampleRate = static_cast<int32_t>(value);
        if (v) v->SetSampleRate(static_cast<int32_t>(value));
        return 0;
      case KW_PM_ACTIVE: if (v) v->SetActive(value != 0); return 0;
      case KW_PM_PLAYING: if (v) v->SetPlaying(value != 0); return 0;
      case KW_PM_FLUSH: if (v) v->Reset(); return 0;
      case KW_PM_PROGRAM: if (v) v->SetProgram(static_cast<int32_t>(index)); return 0;
      case KW_PM_LATENCY: if (v) v->SetLatencies(static_cast<int32_t>(index), static_cast<int32_t>(value)); return 0;
      case KW_PM_EDITOR_PARENT:
        if (v && v->EditorCount() > 0) {
          TBaseAudioPluginEditor* e = v->GetEditors(0);
          if (value) {
            e->Open(value, 0, 0);
            w->Base.EditorHandle = e->GetWindow();
          } else {
            e->Close();
            w->Base.EditorHandle = 0;
          }
        }
        return 0;
      default: return 0;
    }
  } catch (...) {
    return 0;
  }
}

void Idle(TarloPlug* self) {
  try {
    if (Self(self)->VST) Self(self)->VST->Idle();
  } catch (...) {
  }
}

void SaveRestore(TarloPlug* self, TarloPlugStream* stream, int32_t save) {
  TWrapper* w = Self(self);
  try {
    if (save) {
      const std::vector<uint8_t> bytes = SaveState(w);
      size_t done = 0;
      while (done < bytes.size()) {
        const int32_t n = stream->Write(stream->Context, bytes.data() + done,
                                        static_cast<int32_t>(std::min<size_t>(bytes.size() - done, 1 << 20)));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      return;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    while (static_cast<int64_t>(bytes.size()) < kMaxStateBytes) {
      const int32_t n = stream->Read(stream->Context, buf, sizeof buf);
      if (n <= 0) break;
      bytes.insert(bytes.end(), buf, buf + n);
    }
    RestoreState(w, bytes);
  } catch (...) {
  }
}

void GetName(TarloPlug* self, int32_t section, int32_t index, int32_t, char* buffer) {
  TVSTPlugin* v = Self(self)->VST.get();
  if (!v) return;
  try {
    std::string text;
    if (section == KW_PN_PARAM && index >= 0 && index < v->NumParams) text = v->GetParamName(index);
    else if (section == KW_PN_VALUE && index >= 0 && index < v->NumParams) text = v->GetParamDisplay(index, false);
    else if (section == KW_PN_PROGRAM && index >= 0 && index < v->NumPrograms) text = v->GetProgramName(index);
    std::snprintf(buffer, KW_PLUG_NAME_CHARS, "%s", text.c_str());
  } catch (...) {
  }
}

int32_t ProcessEvent(TarloPlug* self, int32_t event, int32_t value, int32_t) {
  TVSTPlugin* v = Self(self)->VST.get();
  if (v && event == KW_PE_TEMPO) {
    float bpm;
    std::memcpy(&bpm, &value, 4);
    try {
      v->SetTempo(bpm);
    } catch (...) {
    }
  }
  return 0;
}

int32_t ProcessParam(TarloPlug* self, int32_t index, int32_t value, int32_t flags) {
  TVSTPlugin* v = Self(self)->VST.get();
  if (!v || index < 0 || index >= v->NumParams) return 0;
  try {
    if (flags & kParamApply)
      v->SetParameter(index, false, false, static_cast<float>(std::clamp(value, 0, kParamScale)) / kParamScale);
    return static_cast<int32_t>(std::lround(v->GetParameter(index) * kParamScale));
  } catch (...) {
    return 0;
  }
}

// Runs the hosted plugin over the prepared input buffers in pieces the buffers hold.
template <typename Fill, typename Take>
void RunBlocks(TWrapper* w, int32_t frames, Fill fill, Take take) {
  for (int32_t done = 0; done < frames;) {
    const int32_t n = std::min(frames - done, w->MaxFrames);
    fill(done, n);
    for (auto* p : w->OutPtr) std::fill_n(p, n, 0.0f);
    w->VST->Process(w->InPtr.data(), w->OutPtr.data(), n);
    take(done, n);
    done += n;
  }
}

void RenderEffect(TarloPlug* self, const float* source, float* dest, int32_t frames) {
  TWrapper* w = Self(self);
  if (!w->VST) {
    std::memcpy(dest, source, sizeof(float) * 2 * static_cast<size_t>(frames));
    return;
  }
  RunBlocks(
      w, frames,
      [&](int32_t at, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
          w->InPtr[0][i] = source[2 * (at + i)];
          w->InPtr[1][i] = source[2 * (at + i) + 1];
        }
      },
      [&](int32_t at, int32_t n) {
        const float* r = w->VST->Effect->numOutputs > 1 ? w->OutPtr[1] : w->OutPtr[0];
        for (int32_t i = 0; i < n; ++i) {
          dest[2 * (at + i)] = w->OutPtr[0][i];
          dest[2 * (at + i) + 1] = r[i];
        }
      });
}

void RenderGenerator(TarloPlug* self, float* dest, int32_t* frames) {
  TWrapper* w = Self(self);
  if (!w->VST) return;
  RunBlocks(
      w, *frames, [](int32_t, int32_t) {},
      [&](int32_t at, int32_t n) {
        const float* r = w->VST->Effect->numOutputs > 1 ? w->OutPtr[1] : w->OutPtr[0];
        for (int32_t i = 0; i < n; ++i) {
          dest[2 * (at + i)] += w->OutPtr[0][i];
          dest[2 * (at + i) + 1] += r[i];
        }
      });
}

// A voice plays the note its pitch names (cents, so a detuned note is a fractional one).
intptr_t VoiceStart(TarloPlug* self, const TarloVoiceParams* params, intptr_t tag) {
  TWrapper* w = Self(self);
  if (!w->VST || !params) return -1;
  for (int32_t i = 0; i < kMaxVoices; ++i) {
    TVoice& v = w->Voices[i];
    if (v.Used) continue;
    v.Used = true;
    v.Note = params->Pitch / 100.0;
    v.Tag = tag;
    float velocity = 0.8f;
    if (w->Host->Ops->VoiceGetInfo) {
      const int32_t bits = w->Host->Ops->VoiceGetInfo(w->Host, tag, 3, 0);
      std::memcpy(&velocity, &bits, 4);
    }
    const int32_t vel = std::clamp(static_cast<int32_t>(std::lround(velocity * 127)), 1, 127);
    w->VST->NoteOn(0, v.Note, vel, 0, true);
    return i + 1;
  }
  return -1;
}

void EndVoice(TWrapper* w, intptr_t handle, bool tellHost) {
  if (handle < 1 || handle > kMaxVoices || !w->VST) return;
  TVoice& v = w->Voices[handle - 1];
  if (!v.Used) return;
  v.Used = false;
  w->VST->NoteOff(0, v.Note, 0, 0, true);
  // The hosted plugin plays the release itself; the engine's voice ends with the note.
  if (tellHost && w->Host->Ops->VoiceKill) w->Host->Ops->VoiceKill(w->Host, v.Tag, 0);
}

void VoiceRelease(TarloPlug* self, intptr_t handle) { EndVoice(Self(self), handle, true); }
void VoiceKill(TarloPlug* self, intptr_t handle) { EndVoice(Self(self), handle, false); }

void MidiIn(TarloPlug* self, int32_t* message) {
  TWrapper* w = Self(self);
  if (w->VST && message) w->VST->QueueMIDI(0, *message, 0);
}

const TarloPlugOps kOps = {&Destroy, &Dispatch, &Idle, &SaveRestore, &GetName, &ProcessEvent, &ProcessParam,
                           &RenderEffect, &RenderGenerator, &VoiceStart, &VoiceRelease, &VoiceKill, nullptr,
                           nullptr, nullptr, nullptr, &MidiIn};

// The copy in the generators' folder is the generator form; the effects' copy is the effect.
bool LoadedAsGenerator() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LoadedAsGenerator), &info) || !info.dli_fname) return false;
  return std::strstr(info.dli_fname, "/Generators/") != nullptr;
}

}  // namespace
}  // namespace kw

extern "C" __attribute__((visibility("default"))) TarloPlug* CreatePlugInstance(TarloPlugHost* host, intptr_t tag) {
  try {
    auto* w = new kw::TWrapper;
    w->Host = host;
    w->Tag = tag;
    w->Info = {1, w->LongName.c_str(), "Wrapper", (kw::LoadedAsGenerator() ? KW_PLUG_GENERATOR : 0) | KW_PLUG_EDITOR_KEYS, 0, 0, 0};
    w->Base.Ops = &kw::kOps;
    w->Base.Info = &w->Info;
    kw::SetVSTPanelFactory(&kw::PanelFactory);
    return &w->Base;
  } catch (...) {
    return nullptr;
  }
}
