// The VST 2 wrapper's test helpers: a host that records what the wrapper asks of it, and the
// test plugins' own log and host-call exports.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/vst/VSTPlugin.h"
#include "platform/DynLib.h"

namespace kw::test {

// Gives the VST 2 tests their views of a plugin: LoadVst wraps a file in TVSTPlugin,
// TRecordingHost notes what the wrapper calls back, and TPluginExports asks the plugin's own
// module what reached it. A test passes the host into LoadVst and then reads its lists, or opens
// the same file through TPluginExports, which looks its functions up by name at each call. Test
// plugin paths are put together from the build's plugin folder and the Vst prefix.
inline std::string VstTestPlugin(const std::string& name) {
  return std::string(KW_TEST_PLUGIN_DIR) + "vst/Vst" + name + ".so";
}

class TRecordingHost : public TDummyHost {
 public:
  void ParamChanged(int32_t index, float value) override { Calls.push_back("param " + std::to_string(index)); }
  void EditorChanged(int32_t kind) override { Calls.push_back("editor " + std::to_string(kind)); }
  void MIDIOut(int32_t message, int32_t port) override {
    Calls.push_back("midi " + std::to_string(message) + " " + std::to_string(port));
  }
  void Log(const std::string& text, bool, int32_t, int32_t) override { Lines.push_back(text); }
  void Lock(bool on) override { Calls.push_back(on ? "lock" : "unlock"); }
  void GetSongPosInfo(int32_t what, TSongPosInfo& info) override {
    // The test fills SongPos beforehand; the wrapper receives a copy of it.
    info = SongPos;
    Calls.push_back("songpos " + std::to_string(what));
  }
  bool CanResizeEditor(TBaseAudioPluginEditor*) override { return Resizable; }

  // Matches a whole log line, not a part of one.
  bool Logged(const std::string& text) const {
    for (const auto& l : Lines)
      if (l == text) return true;
    return false;
  }
  std::vector<std::string> Lines, Calls;
  TSongPosInfo SongPos;
  bool Resizable = true;
};

// The exports every test plugin has, found in the module the wrapper loaded.
class TPluginExports {
 public:
  // Opens the file a second time. The exports speak of the wrapper's plugin because the system
  // loader hands out the same module for a file already loaded.
  explicit TPluginExports(const std::string& file) : Lib(DynLibLoad(file)) {}
  ~TPluginExports() { DynLibFree(Lib); }
  std::string Log() const {
    auto fn = reinterpret_cast<const char* (*)()>(DynLibSymbol(Lib, "KwVstLog"));
    return fn ? fn() : "";
  }
  void ClearLog() const {
    if (auto fn = reinterpret_cast<void (*)()>(DynLibSymbol(Lib, "KwVstClearLog"))) fn();
  }
  intptr_t CallHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) const {
    auto fn = reinterpret_cast<intptr_t (*)(int32_t, int32_t, intptr_t, void*, float)>(DynLibSymbol(Lib, "KwVstCallHost"));
    // -12345 stands for a missing export, so a test can tell it from an answer of 0.
    return fn ? fn(opcode, index, value, ptr, opt) : -12345;
  }
  float ProgramValue(int32_t program, int32_t index) const {
    auto fn = reinterpret_cast<float (*)(int32_t, int32_t)>(DynLibSymbol(Lib, "KwVstProgramValue"));
    return fn ? fn(program, index) : -1;
  }
  // The request lines ("op <opcode> ...") of the log, in order.
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    std::istringstream in(Log());
    // rfind at position 0 looks at the start of the line only; "op 5 0" is kept as "5 0".
    for (std::string line; std::getline(in, line);)
      if (line.rfind("op ", 0) == 0) out.push_back(line.substr(3));
    return out;
  }
  TLibHandle Lib;
};

inline std::unique_ptr<TVSTPlugin> LoadVst(const std::string& file, TAudioPluginHostIf* host, int32_t flags = 0,
                                           int32_t shellID = 0, TShellPluginInfoList* list = nullptr) {
  TPluginLoadInfo info;
  SetLoadInfoTexts(info, "", file);
  info.LoadFlags = flags;
  info.ShellList = list;
  TPluginTiming timing;
  timing.SampleRate = 44100;
  timing.BlockSize = 256;
  // The result is never null; a test learns from its Effect whether the plugin loaded.
  return std::make_unique<TVSTPlugin>(host, shellID, timing, info);
}

}  // namespace kw::test
