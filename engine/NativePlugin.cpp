/*
 * Finds a plugin's shared object inside the plugin folders, loads it and adapts its C operation
 * table to the engine's plugin object. A request is cut down to its file title and looked up root
 * by root, and the hit is made canonical before LoadNativePlugin opens it and calls its factory.
 * The resulting TNativePlugin forwards engine calls through Plug->Ops, with a default where the
 * table holds null. PluginHost must exist before anything is loaded. The library handle goes back
 * to the caller and must stay loaded as long as the object, whose destructor still calls into the
 * library.
 */
#include "engine/NativePlugin.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/AllTools.h"
#include "core/FileSearch.h"
#include "core/HostGlobals.h"
#include "core/QmLibrary.h"
#include "core/SysTools.h"
#include "engine/TarloHost.h"
#include "platform/Registry.h"

namespace kw {

namespace fs = std::filesystem;

// ---- Folders and resolution -------------------------------------------------------------

std::string ProgramRoot() {
  std::string folder = ProgramFolders.Program.empty() ? ProgramFolder() : ProgramFolders.Program;
  IncludeBackslash(folder);
  return folder;
}

std::vector<std::string> SearchPathSetting() {
  std::vector<std::string> folders;
  TRegistry registry;
  if (!registry.OpenKeyReadOnly("Software\\Quillmark\\Shared\\Plugin search paths")) return folders;
  // A failed read ends the loop but keeps the folders gathered so far.
  try {
    for (const std::string& name : registry.GetValueNames()) folders.push_back(registry.ReadString(name));
  } catch (const ERegistryException&) {
  }
  return folders;
}

// Both paths must exist, because canonical resolves links on disk and reports an error otherwise.
// The added "/" makes the prefix test stop at a whole folder name: with root /p/Effects,
// /p/Effects/Gain/Gain.so passes and /p/Effects2/Gain.so does not.
std::string InsideRoot(const std::string& path, const std::string& root) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return std::string();
  const fs::path base = fs::canonical(root, ec);
  if (ec) return std::string();
  const std::string r = base.string() + "/";
  const std::string p = real.string();
  return p.compare(0, r.size(), r) == 0 ? p : std::string();
}

namespace {

// The library of title in one kind folder: <title>/<title>.so, or the folder's loader.
std::string ResolveIn(const std::string& kindFolder, const std::string& title) {
  const std::string dir = FindEntryCaseBlind(kindFolder, title);
  if (dir.empty()) return std::string();
  const std::string folder = kindFolder + dir + "/";
  std::string file = FindEntryCaseBlind(folder, title + ".so");
  if (file.empty()) file = FindEntryCaseBlind(folder, kPluginLoaderFile);
  if (file.empty()) return std::string();
  // The test uses the kind folder, not the whole root, so a link leading from Effects into
  // Generators gives nothing.
  return InsideRoot(folder + file, kindFolder);
}

}  // namespace

std::vector<std::string> PluginRoots() {
  std::vector<std::string> roots{ProgramRoot() + "Plugins/Tarlo/"};
  for (std::string folder : SearchPathSetting()) {
    if (folder.empty() || folder[0] != '/') continue;
    IncludeBackslash(folder);
    roots.push_back(folder);
  }
  return roots;
}

std::string PluginKindFolder(int32_t kind) { return kind == pidNativeGenerator ? "Generators/" : "Effects/"; }

bool IsSinglePathComponent(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A zero character would end the path early once it is handed on as a C string, so it is refused
  // like a separator.
  return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// Only the last extension goes: "Gain.v2.dll" gives "Gain.v2". A leading dot starts no extension,
// so ".so" stays whole.
std::string PluginFileTitle(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string ResolvePluginFile(const std::string& requested, int32_t kind) {
  const std::string title = PluginFileTitle(requested);
  // The test has to follow the cutting of the extension, which can itself produce a folder
  // reference: "...dll" becomes "..".
  if (!IsSinglePathComponent(title)) return std::string();
  const std::vector<std::string> roots = PluginRoots();
  for (size_t i = 0; i < roots.size(); ++i) {
    // The program's own folders keep effects and generators apart; a search folder holds
    // the plugins' folders directly.
    const std::string folder = i == 0 ? roots[i] + PluginKindFolder(kind) : roots[i];
    // The first match wins, so a plugin in the program's own folder hides one of the same title in
    // a search folder.
    std::string found = ResolveIn(folder, title);
    if (!found.empty()) return found;
  }
  return std::string();
}

// ---- The plugin object ------------------------------------------------------------------

TNativePlugin::TNativePlugin(TarloPlug* plug) : Plug(plug) { Params = plug->Info ? plug->Info->NumParams : 0; }

TNativePlugin::~TNativePlugin() {
  if (Plug && Plug->Ops && Plug->Ops->Destroy) Plug->Ops->Destroy(Plug);
}

int32_t TNativePlugin::ProcessParam(int32_t index, int32_t value, uint32_t mode) {
  if (!Plug->Ops->ProcessParam) return 0;
  return Plug->Ops->ProcessParam(Plug, index, value, static_cast<int32_t>(mode));
}

intptr_t TNativePlugin::Dispatch(int32_t message, intptr_t index, intptr_t value) {
  return Plug->Ops->Dispatch ? Plug->Ops->Dispatch(Plug, message, index, value) : 0;
}

std::string TNativePlugin::GetName(int32_t kind, int32_t index, int32_t value) {
  if (!Plug->Ops->GetName) return std::string();
  // Only the parameter-name kind is translated. Other kinds pass unchanged, so their numbers must
  // agree with the interface's KW_PN_ sections.
  const int32_t section = kind == pnParamName ? KW_PN_PARAM : kind;
  char buffer[KW_PLUG_NAME_CHARS] = {};
  Plug->Ops->GetName(Plug, section, index, value, buffer);
  // Only the buffer is read: an answer that fills it without a terminator ends at its end.
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

int32_t TNativePlugin::InfoFlags() const { return Plug->Info ? Plug->Info->Flags : 0; }
std::string TNativePlugin::LongName() const {
  return Plug->Info && Plug->Info->LongName ? Plug->Info->LongName : std::string();
}
std::string TNativePlugin::ShortName() const {
  return Plug->Info && Plug->Info->ShortName ? Plug->Info->ShortName : LongName();
}
int32_t TNativePlugin::InfoVersion() const { return Plug->Info ? Plug->Info->Version : 0; }
int32_t TNativePlugin::DefaultPolyphony() const { return Plug->Info ? Plug->Info->DefPoly : 0; }
int32_t TNativePlugin::OutputControllerCount() const { return Plug->Info ? std::max(Plug->Info->NumOutCtrls, 0) : 0; }

int32_t TNativePlugin::ProcessEvent(int32_t event, int32_t value, int32_t flags) {
  return Plug->Ops->ProcessEvent ? Plug->Ops->ProcessEvent(Plug, event, value, flags) : 0;
}

void TNativePlugin::Idle() {
  if (Plug->Ops->Idle) Plug->Ops->Idle(Plug);
}

void TNativePlugin::MidiIn(int32_t& message) {
  if (Plug->Ops->MidiIn) Plug->Ops->MidiIn(Plug, &message);
}

namespace {
// Gives at most what is left in the stream: with 10 bytes left a request for 64 moves 10, and at
// the end, or for a negative count, it moves 0. Raising bytes to at least 0 also keeps the bounds
// of clamp in order.
int32_t StreamRead(void* context, void* buffer, int32_t bytes) {
  auto* s = static_cast<TStream*>(context);
  const int64_t left = s->Size() - s->Position();
  const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(left, 0, std::max(bytes, 0)));
  if (n > 0) s->ReadBuffer(buffer, n);
  return n;
}
int32_t StreamWrite(void* context, const void* buffer, int32_t bytes) {
  if (bytes <= 0) return 0;
  static_cast<TStream*>(context)->WriteBuffer(buffer, bytes);
  return bytes;
}
int64_t StreamSize(void* context) { return static_cast<TStream*>(context)->Size(); }
}  // namespace

void TNativePlugin::StateOperation(TStream& stream, int32_t mode) {
  if (!Plug->Ops->SaveRestoreState) return;
  // This record lives on the stack, so it and its callbacks are valid only until SaveRestoreState
  // returns.
  TarloPlugStream s{&stream, &StreamRead, &StreamWrite, &StreamSize};
  Plug->Ops->SaveRestoreState(Plug, &s, mode == psSave ? 1 : 0);
}

void TNativePlugin::Process(const float* input, float* output, int32_t frames) {
  if (Plug->Ops->RenderEffect) Plug->Ops->RenderEffect(Plug, input, output, frames);
  else TNativePluginObject::Process(input, output, frames);
}

void TNativePlugin::RenderGenerator(float* out, int32_t& frames) {
  // The plugin may change frames through the pointer; without the operation it becomes 0, as
  // nothing was rendered.
  if (Plug->Ops->RenderGenerator) Plug->Ops->RenderGenerator(Plug, out, &frames);
  else frames = 0;
}

void TNativePlugin::Tick() {
  if (Plug->Ops->Tick) Plug->Ops->Tick(Plug);
}

intptr_t TNativePlugin::TriggerVoice(const float params[5], int32_t voiceID) {
  // With no separate engine voice given, the voice ID itself serves as the tag.
  return TriggerVoiceFor(params, voiceID, voiceID);
}

// The voice ID is ignored here. The plugin gets engineVoice as its tag and names the voice by it
// in host calls such as VoiceKill, while the returned handle names the voice in calls to the
// plugin.
intptr_t TNativePlugin::TriggerVoiceFor(const float params[5], int32_t, intptr_t engineVoice) {
  if (!Plug->Ops->VoiceStart) return kNoPluginVoice;
  const TarloVoiceParams p{params[0], params[1], params[2], params[3], params[4]};
  // The whole handle: a plugin may hand out pointers or values above 32 bits.
  return Plug->Ops->VoiceStart(Plug, &p, engineVoice);
}

void TNativePlugin::ReleaseVoice(intptr_t handle) {
  if (Plug->Ops->VoiceRelease) Plug->Ops->VoiceRelease(Plug, handle);
}

void TNativePlugin::KillVoice(intptr_t handle) {
  if (Plug->Ops->VoiceKill) Plug->Ops->VoiceKill(Plug, handle);
}

// The result also carries the end of the voice: frames means it goes on, anything less that it
// ended. For a block of 256, an end after 100 frames gives 100, and an end exactly at 256 gives
// 255 so that it still shows. While the voice lives, the plugin's own count is disregarded.
int32_t TNativePlugin::RenderVoice(intptr_t handle, float* out, int32_t frames) {
  if (!Plug->Ops->VoiceRender) return 0;
  int32_t n = frames;
  const int32_t ended = Plug->Ops->VoiceRender(Plug, handle, out, &n);
  n = std::clamp(n, 0, frames);
  return ended ? std::min(n, frames - 1) : frames;
}

// ---- Loading ----------------------------------------------------------------------------

std::unique_ptr<TNativePluginObject> LoadNativePlugin(const std::string& file, int32_t kind, TLibHandle& lib,
                                                      TDSPPlugin* holder) {
  // Cleared first, so that every early return leaves the caller with a null handle.
  lib = nullptr;
  if (!PluginHost) return nullptr;
  const std::string path = ResolvePluginFile(file, kind);
  // The file is checked before loading, since opening a shared object already runs its
  // initialisers.
  if (path.empty() || !IsLoadableModule(path)) return nullptr;
  lib = DynLibLoad(path);
  // Foreign code may leave the floating-point modes changed, so they are set again here and once
  // more after the factory.
  ResetFPU();
  SetSSEFlushToZero();
  if (!lib) return nullptr;
  auto create = reinterpret_cast<TarloCreatePlugInstanceFn>(DynLibSymbol(lib, KW_PLUG_EXPORT_NAME));
  TarloPlug* plug = nullptr;
  try {
    if (create) plug = create(PluginHost->Api(), reinterpret_cast<intptr_t>(holder));
  } catch (...) {
    DynLibFree(lib);
    lib = nullptr;
    throw;
  }
  ResetFPU();
  SetSSEFlushToZero();
  // An object without an operation table counts as a failure, which lets the methods of
  // TNativePlugin use Plug->Ops without testing it.
  if (!plug || !plug->Ops) {
    DynLibFree(lib);
    lib = nullptr;
    return nullptr;
  }
  return std::make_unique<TNativePlugin>(plug);
}

}  // namespace kw
