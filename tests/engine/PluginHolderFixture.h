// Plugin folders of a test: a program folder of its own whose Plugins/Tarlo folders hold
// copies of the test plugins (support/plugins), the host object, the song at 44100 Hz in 4/4
// with PPQ 96, and a scripted message box.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TestPluginLog.h"
#include "core/HostGlobals.h"
#include "engine/ExPlugin.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "engine/NativePlugin.h"
#include "engine/TarloHost.h"
#include "song/SongClock.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "engine/MixerFixture.h"

namespace kw::test {

// The plugin folders and host of one test (the program folder points at a folder of its own
// while the object lives).
class TPluginFolders {
 public:
  TPluginFolders() {
    SavedProgram = ProgramFolders.Program;
    ProgramFolders.Program = Program.Path() + "/";
    if (!PluginHost) {
      PluginHost = new TTarloHost();
      OwnHost = true;
    }
    LastPluginError = 0;
  }
  ~TPluginFolders() {
    ProgramFolders.Program = SavedProgram;
    if (OwnHost) {
      delete PluginHost;
      PluginHost = nullptr;
    }
  }
  TPluginFolders(const TPluginFolders&) = delete;
  TPluginFolders& operator=(const TPluginFolders&) = delete;

  // 4/4, PPQ 96, 140 BPM.
  static void SetClock() {
    SetPPQ(96);
    SetTimeSignature(4, 4);
    SetTempo(140, false);
  }

  // Copies a test plugin library (or a library at an absolute path) to kindFolder/<name>/<file> under the program's plugins.
  std::string Install(const std::string& library, const std::string& kindFolder, const std::string& name,
                      std::string file = std::string()) {
    if (file.empty()) file = name + ".so";
    const std::string folder = Program.Path() + "/Plugins/Tarlo/" + kindFolder + "/" + name + "/";
    std::filesystem::create_directories(folder);
    const std::string source = library[0] == '/' ? library : std::string(KW_TEST_PLUGIN_DIR) + library;
    std::filesystem::copy_file(source, folder + file,
                               std::filesystem::copy_options::overwrite_existing);
    return folder + file;
  }

  static TPluginID ID(const std::string& name, uint8_t kind = pidNativeEffect, const std::string& file = "") {
    TPluginID id;
    id.Name = name;
    id.Kind = kind;
    id.FileName = file;
    return id;
  }

  // What the holder's plugin recorded (read while the library is loaded).
  static std::vector<KwTestRecord> Records(const TDSPPlugin& holder) {
    auto fn = reinterpret_cast<KwTestRecordsFn>(DynLibSymbol(holder.LibHandle, "KwTestRecords"));
    if (!fn) return {};
    int32_t n = 0;
    const KwTestRecord* r = fn(&n);
    return std::vector<KwTestRecord>(r, r + n);
  }
  static void ClearRecords(const TDSPPlugin& holder) {
    if (auto fn = reinterpret_cast<KwTestClearFn>(DynLibSymbol(holder.LibHandle, "KwTestClear"))) fn();
  }
  // The host's messages, as "D<id>:<index>,<value>" and "E<event>:<value>,<flags>".
  static std::vector<std::string> Messages(const TDSPPlugin& holder) {
    std::vector<std::string> out;
    for (const KwTestRecord& r : Records(holder)) {
      if (r.What != ktrDispatch && r.What != ktrEvent) continue;
      std::string s = (r.What == ktrDispatch ? "D" : "E") + std::to_string(r.ID) + ":" + std::to_string(r.Index);
      if (r.What == ktrDispatch && r.ID == 14)
        s += "," + std::to_string(r.Extra[0]) + "/" + std::to_string(r.Extra[1]) + "/" + std::to_string(r.Extra[2]);
      else if (!(r.What == ktrDispatch && (r.ID == 8 || r.ID == 31)))
        s += "," + std::to_string(r.Value);
      out.push_back(s);
    }
    return out;
  }
  static std::string FloatBitsText(double v) { return std::to_string(std::bit_cast<int32_t>(static_cast<float>(v))); }

  // What the program keeps for its user (the plugin database, thumbnails) is the test's own.
  TScopedHome UserHome;
  TTempDir Program;
  std::string SavedProgram;
  bool OwnHost = false;
};

class PluginHolderFixture : public MixerFixture, public TPluginFolders {
 protected:
  void SetUp() override {
    MixerFixture::SetUp();
    SetClock();
  }
  void TearDown() override {
    // Every slot is emptied while the plugin folders still exist.
    MixerFixture::TearDown();
    ChanList().Clear();
  }

  TScriptedMsgBox Box;
};

}  // namespace kw::test
