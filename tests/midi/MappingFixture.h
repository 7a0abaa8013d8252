// The generic mappings' surroundings for a test: a temporary mapping folder, channels, a
// plugin in a channel and one in the master's first effect slot, and the windows' side that
// says which window is in front (a plugin window through the transport hooks, the others
// through the model hooks). The mapping is freed before and after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/HostGlobals.h"
#include "engine/FXTrack.h"
#include "engine/PluginObject.h"
#include "engine/TransportHooks.h"
#include "midi/GenericMidiMapping.h"
#include "midi/LiveFixture.h"
#include "support/TempDir.h"

namespace kw::test {

class TFocusTransportHooks : public TTransportHooks {
 public:
  HWND ActiveEditingWindow(bool& pluginWindow) override {
    pluginWindow = Holder != nullptr;
    return Holder ? 7 : 0;
  }
  TDSPPlugin* PluginHolderOfWindow(HWND) override { return Holder; }
  TDSPPlugin* Holder = nullptr;
};

class TFocusModelHooks : public TLiveHooks {
 public:
  TEditingForm ActiveEditingForm() override { return Form; }
  bool AutoAcceptLinks() override { return AutoAccept; }
  void ShowProgressHint(const std::string& text, int32_t position, int32_t count) override {
    Progress.push_back(text + " " + std::to_string(position) + "/" + std::to_string(count));
  }
  bool BrowserFollowsFocus() override { return Follows; }
  void ShowRemoteControlBranch() override { ++BranchShown; }
  TEditingForm Form = efNone;
  bool AutoAccept = false, Follows = false;
  std::vector<std::string> Progress;
  int BranchShown = 0;
};

class MappingFixture : public LiveFixture {
 protected:
  void SetUp() override {
    LiveFixture::SetUp();
    SetModelHooks(&Focus);
    SetTransportHooks(&PluginFocus);
    FreeGenericMapping();
    PreviousMapping = ProgramFolders.Mapping;
    ProgramFolders.Mapping = Dir.Path() + "/";
    AddChannels(4);
    // Channel 1 plays a plugin, channel 2 the bass-line synthesizer; the master's first
    // effect slot holds a plugin.
    Channels[1]->Kind = ckPlugin;
    Channels[1]->Plugin = std::make_unique<TStoredPluginObject>("Synth");
    Channels[1]->PluginName = "Synth";
    Channels[2]->Kind = ckVorn7;
    Master().Plugin = std::make_unique<TStoredPluginObject>("Echo");
    Master().PluginName = "Echo";
  }
  void TearDown() override {
    Master().Plugin.reset();
    Master().PluginName.clear();
    FreeGenericMapping();
    ProgramFolders.Mapping = PreviousMapping;
    SetTransportHooks(nullptr);
    LiveFixture::TearDown();
  }
  static TPluginRack& Master() { return FXTracks[0].Slots[0]; }
  std::string Generic() const { return Dir.Path() + "/Generic/"; }
  // Writes a mapping file below Generic/ (sub: "local" or "controller presets").
  void WriteFile(const std::string& sub, const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(Generic() + sub);
    std::ofstream(Generic() + sub + "/" + name, std::ios::binary) << text;
  }
  static std::string Doc(const std::string& links, const std::string& version = "1",
                         const std::string& root = "kwcontrolmap") {
    return "<?xml version=\"1.0\"?>\n<" + root + " version=\"" + version + "\">\n" + links + "</" + root + ">\n";
  }
  static std::string LinkXml(int number, const std::string& window, int param, int kind, int channel,
                             const std::string& extra = "") {
    return "<link><ctrlparam>" + std::to_string(number) + "</ctrlparam><window><![CDATA[" + window +
           "]]></window><windowparam>" + std::to_string(param) + "</windowparam><windowid>" +
           std::to_string(kind) + "</windowid><channel>" + std::to_string(channel) + "</channel>" + extra +
           "</link>\n";
  }

  TTempDir Dir;
  std::string PreviousMapping;
  TFocusModelHooks Focus;
  TFocusTransportHooks PluginFocus;
};

}  // namespace kw::test
