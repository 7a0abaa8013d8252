// The MIDI device lists' surroundings for a test: in-process ports, a controller family with
// a type whose default port is 100, a remote server with clients, the windows' side that
// records what the Settings dialog would show, scripted message boxes and a private settings
// file. The lists are emptied before and after.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIDevices.h"
#include "platform/MidiPorts.h"
#include "song/ModelHooks.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"

namespace kw::test {

constexpr int32_t kPadType = 7;  // a surface type whose default port is 100

// A surface class that counts its feedback link notices.
class TCountingDevice : public TMIDIInDevice {
 public:
  void OutputLinked() override { ++Linked; }
  void OutputUnlinked() override { ++Unlinked; }
  // The base class still does the real start, so the port opens as it would for any device.
  void Start() override {
    ++Starts;
    TMIDIInDevice::Start();
  }
  int Linked = 0, Unlinked = 0, Starts = 0;
};

// Stands in for the controller family. The type depends only on the name: one that begins with Pad
// is kPadType, and anything else is generic.
class TFakeControllers : public TMIDIControllerFamily {
 public:
  int32_t ControllerTypeFromPortName(const std::string& name) override {
    return name.rfind("Pad", 0) == 0 ? kPadType : kGenericControllerType;
  }
  int32_t DefaultPortOfType(int32_t type) override {
    return type == kPadType ? 100 : TMIDIControllerFamily::DefaultPortOfType(type);
  }
  // Takes ownership and returns either the same object or its replacement. Anything but a pad, or
  // a pad already converted, comes back unchanged, so repeated opening does not build a new
  // object. When a replacement is returned the old device is destroyed, and pointers taken before
  // are no longer valid.
  std::unique_ptr<TMIDIInDevice> ReclassMIDIDevice(std::unique_ptr<TMIDIInDevice> device) override {
    if (device->ControllerType != kPadType || dynamic_cast<TCountingDevice*>(device.get())) return device;
    auto d = std::make_unique<TCountingDevice>();
    d->CopySettingsFrom(*device);
    // The new object has opened nothing itself, whatever state the old one was in.
    d->PortOpen = false;
    return d;
  }
  void GenericMappingsReload() override { ++MappingReloads; }
  bool RemoteServerExists() override { return Remote; }
  bool RemoteServerRunning() override { return Remote; }
  // Slots need not be contiguous: one missing from Clients returns false and leaves the outputs
  // untouched.
  bool RemoteClient(int32_t slot, int32_t& state, std::string& client, std::string& device) override {
    auto it = Clients.find(slot);
    if (it == Clients.end()) return false;
    state = 1;
    client = it->second.first;
    device = it->second.second;
    return true;
  }
  bool Remote = false;
  std::map<int32_t, std::pair<std::string, std::string>> Clients;
  int MappingReloads = 0;
};

// Each call that sets rows replaces the earlier ones, so a test sees the latest listing only.
class TMIDIPageHooks : public TModelHooks {
 public:
  bool MainWindowVisible() override { return Visible; }
  void SetMIDIInputRows(const std::vector<std::string>& names) override { InputRows = names; }
  void SetMIDIOutputRows(const std::vector<std::string>& names, const std::vector<std::string>& tech) override {
    OutputRows = names;
    Technologies = tech;
  }
  // The row is ignored, so the same edit answers for whichever row is asked about. Without an edit
  // the result is false and the caller's values stay as they were.
  bool EditedMIDIInput(int32_t row, TMIDIInputEdit& edit) override {
    if (!InputEdit) return false;
    edit = *InputEdit;
    return true;
  }
  bool EditedMIDIOutput(int32_t row, TMIDIOutputEdit& edit) override {
    if (!OutputEdit) return false;
    edit = *OutputEdit;
    return true;
  }
  void ShowMIDISettingsPage() override { ++SettingsShown; }
  bool Visible = true;
  std::vector<std::string> InputRows, OutputRows, Technologies;
  // Not owned: the test's edit must outlive every call that may read it.
  const TMIDIInputEdit* InputEdit = nullptr;
  const TMIDIOutputEdit* OutputEdit = nullptr;
  int SettingsShown = 0;
};

// True when the ports list an input of this name.
inline bool PortListed(TMidiPortEnumerator& ports, const std::string& name) {
  // The count is read once, and a port whose name cannot be read is passed over.
  for (int32_t i = 0, n = ports.InputCount(); i < n; ++i) {
    std::string s;
    if (ports.InputName(i, s) && s == name) return true;
  }
  return false;
}

class MIDIDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSettingsStore();
    PreviousPorts = SetMidiPorts(&Ports);
    SetMIDIControllers(&Controllers);
    SetModelHooks(&Hooks);
    MIDIInputOn = true;
    // Output starts off, so a test that wants ordinary outputs open must switch it on.
    MIDIOutputOn = false;
    SendClockMode = 0;
  }
  void TearDown() override {
    // Saving comes first, while the settings store, hooks, family and ports are all still in
    // place; it also empties the lists, so no device outlives the ports it was opened on.
    SaveMIDIDevices();
    SetModelHooks(nullptr);
    SetMIDIControllers(nullptr);
    SetMidiPorts(PreviousPorts);
    FreeSettingsStore();
  }
  // An index past the end throws instead of reading beyond the list. The reference lasts only
  // until a rescan or a class change replaces the entry.
  TMIDIInDevice& In(size_t i) { return *MIDIInDevices.at(i); }
  TMIDIOutDevice& Out(size_t i) { return *MIDIOutDevices.at(i); }
  void Store(const std::string& section, const char* ident, int32_t value) {
    SettingsStore->WriteInteger(section, ident, value);
  }

  TScopedSettingsFile Settings;
  TLoopbackMidiPorts Ports;
  TMidiPortEnumerator* PreviousPorts = nullptr;
  TFakeControllers Controllers;
  TMIDIPageHooks Hooks;
  TScriptedMsgBox Boxes;
};

}  // namespace kw::test
