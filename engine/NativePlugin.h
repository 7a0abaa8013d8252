// Native plugins: the plugin folders, the safe resolution of a plugin file, the loading of a
// plugin shared object through its one export, and the plugin object as the engine calls it
// (TNativePluginObject over the interface of engine/NativePluginApi.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/DSPPlugin.h"
#include "engine/NativePluginApi.h"

namespace kw {

// The file title of the library every plugin folder may hold as its own loader.
constexpr const char* kPluginLoaderFile = "TarloPlug.so";

// The plugin roots in search order, each with a trailing "/": the program folder's
// "Plugins/Tarlo/" and then the absolute folders of the "Plugin search paths" setting
// (relative ones are ignored).
std::vector<std::string> PluginRoots();
// The program folder with a trailing "/".
std::string ProgramRoot();
// The folders of the "Plugin search paths" setting, as stored.
std::vector<std::string> SearchPathSetting();
// The canonical form of path when it lies inside the canonical root; else empty.
std::string InsideRoot(const std::string& path, const std::string& root);
// The sub-folder of a root for a kind: "Effects/" (2) or "Generators/" (3).
std::string PluginKindFolder(int32_t kind);
// Name is a single path component (no separator, not "." or "..", not empty).
bool IsSinglePathComponent(const std::string& name);
// The file title of a path given in either delimiter ("C:\a\Gain.dll" gives "Gain").
std::string PluginFileTitle(const std::string& path);
// The library a request names, resolved inside the plugin folders: only the file title of
// the request counts (case-blind); a missing file beside the folder's loader gives the
// loader. Whatever is returned lies inside a plugin root once made canonical; empty when
// nothing does.
std::string ResolvePluginFile(const std::string& requested, int32_t kind);

// The engine's view of a plugin object of the native interface.
class TNativePlugin : public TNativePluginObject {
 public:
  explicit TNativePlugin(TarloPlug* plug);
  ~TNativePlugin() override;
  TarloPlug* Object() const { return Plug; }

  int32_t ParamCount() const override { return Params; }
  void SetParamCount(int32_t count) override { Params = count; }
  int32_t ProcessParam(int32_t index, int32_t value, uint32_t mode) override;
  intptr_t Dispatch(int32_t message, intptr_t index, intptr_t value) override;
  std::string GetName(int32_t kind, int32_t index, int32_t value) override;
  int32_t InfoFlags() const override;
  std::string LongName() const override;
  std::string ShortName() const override;
  int32_t InfoVersion() const override;
  int32_t DefaultPolyphony() const override;
  int32_t OutputControllerCount() const override;
  int32_t ProcessEvent(int32_t event, int32_t value, int32_t flags) override;
  void Idle() override;
  intptr_t EditorWindow() const override { return Plug ? Plug->EditorHandle : 0; }
  void MidiIn(int32_t& message) override;
  void StateOperation(TStream& stream, int32_t mode) override;
  void Process(const float* input, float* output, int32_t frames) override;
  void RenderGenerator(float* out, int32_t& frames) override;
  void Tick() override;
  intptr_t TriggerVoice(const float params[5], int32_t voiceID) override;
  intptr_t TriggerVoiceFor(const float params[5], int32_t voiceID, intptr_t engineVoice) override;
  void ReleaseVoice(intptr_t handle) override;
  void KillVoice(intptr_t handle) override;
  int32_t RenderVoice(intptr_t handle, float* out, int32_t frames) override;
  bool HasVoiceInterface() const override { return (InfoFlags() & KW_PLUG_SAMPLE_VOICES) != 0; }

 private:
  TarloPlug* Plug;
  int32_t Params = 0;
};

// Loads the plugin library for a request (see ResolvePluginFile) and asks it for a plugin
// object with the holder as tag. Null when nothing could be resolved or loaded, the export
// is missing or it gives no object; the library is then unloaded and lib is null. An
// exception from the plugin's factory unloads the library and passes on.
std::unique_ptr<TNativePluginObject> LoadNativePlugin(const std::string& file, int32_t kind, TLibHandle& lib,
                                                      TDSPPlugin* holder);

}  // namespace kw
