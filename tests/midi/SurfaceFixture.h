// A control surface on two loopback ports under one port number: the test feeds the input
// port through its loopback output and captures what the surface sends on its output port.
// The devices are listed, opened and linked the way the Settings dialog does it, so every
// message takes the MIDI input path (the port's thread, the GUI thread's drain, the device)
// and every reply the output path. The mixer is a new project's; the windows' side answers
// from fields the test sets.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/MixerFixture.h"
#include "engine/TransportHooks.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIDevices.h"
#include "midi/RemoteControlServices.h"
#include "platform/MidiPorts.h"
#include "platform/WinMessages.h"
#include "support/TempDir.h"

namespace kw::test {

using TBytes = std::vector<uint8_t>;

// The windows' side: the song-position display and the pop-up menu, which records the
// commands offered to it (and takes none).
class TSurfaceTransportHooks : public TTransportHooks {
 public:
  void SongPositionDisplay(int32_t& a, int32_t& b, int32_t& c) override {
    a = A;
    b = B;
    c = C;
  }
  int32_t PopupMenuTransport(uint32_t command, int32_t value) override {
    Commands.push_back({int32_t(command), value});
    return 0;
  }
  // The main window's play button: a press is counted and the song stays as it is, so what
  // a surface shows never depends on when its refresh pass runs against a starting song.
  void TogglePlayButton() override { ++PlayPresses; }
  int32_t A = 1, B = 1, C = 0;
  int32_t PlayPresses = 0;
  std::vector<std::pair<int32_t, int32_t>> Commands;
};

// A plain controller link from the key to the event ID (the list stays sorted).
inline void AddControllerLink(int32_t key, int32_t target) {
  auto link = NewRemoteControl(lfController);
  link->ControllerKey = key;
  link->EventID = target;
  ControllerLinks.push_back(std::move(link));
  SortRemoteControls(ControllerLinks);
}

class SurfaceFixture : public MixerFixture {
 protected:
  // The surroundings without ports: the mixer, a settings file, the built-in controller
  // classes, the windows' side.
  void Prepare() {
    MixerFixture::SetUp();
    CreateSettingsStore();
    PreviousPorts = SetMidiPorts(&Ports);
    SetMIDIControllers(nullptr);
    SetTransportHooks(&Hooks);
    MIDIInputOn = MIDIOutputOn = true;
    SendClockMode = 0;
  }
  // The ports' input inName becomes a surface of the type with the output outName, both
  // port 5, listed, opened and linked as the Settings dialog does it.
  void LinkSurface(TMidiPortEnumerator& ports, int32_t type, const std::string& inName, const std::string& outName) {
    SetMidiPorts(&ports);
    SettingsStore->WriteInteger("MIDI input\\" + inName, "Type", type);
    SettingsStore->WriteInteger("MIDI input\\" + inName, "Port", 5);
    SettingsStore->WriteInteger("MIDI input\\" + inName, "Enabled", 1);
    SettingsStore->WriteInteger("MIDI output\\" + outName, "Port", 5);
    // The output of the input's own name would feed the surface its own replies.
    SettingsStore->WriteInteger("MIDI output\\" + inName, "Port", -1);
    ListMIDIDevices();
    OpenMIDIInputs(-1);
    OpenMIDIOutputs(-1);
  }
  // Input "<name> A" of the given controller type and output "<name> B" on loopback ports.
  void OpenSurface(int32_t type, const std::string& name = "Surface") {
    Prepare();
    OpenLoopbackSurface(type, name);
  }
  void OpenLoopbackSurface(int32_t type, const std::string& name) {
    Ports.AddPort(name + " A");
    Ports.AddPort(name + " B");
    std::string error;
    Capture = Ports.OpenInput(1, [this](const uint8_t* d, size_t n, double) {
      std::lock_guard<std::mutex> lock(SentLock);
      Sent.emplace_back(d, d + n);
    }, error);
    Feed = Ports.OpenOutput(0, error);
    LinkSurface(Ports, type, name + " A", name + " B");
  }
  void TearDown() override {
    SaveMIDIDevices();
    Feed.reset();
    Capture.reset();
    SetTransportHooks(nullptr);
    SetMIDIControllers(nullptr);
    SetMidiPorts(PreviousPorts);
    FreeSettingsStore();
    ControllerRefreshFlags = 0;
    MixerFixture::TearDown();
  }
  // Plays bytes into the surface's port; the GUI thread handles them.
  void Play(const TBytes& bytes) {
    if (bytes.front() == 0xF0) Feed->SendLong(bytes.data(), bytes.size());
    else Feed->SendShort(bytes[0] | uint32_t(bytes[1]) << 8 | (bytes.size() > 2 ? uint32_t(bytes[2]) << 16 : 0));
    ProcessMessages();
  }
  // One pass of the main window's timer.
  void Pass() { ControllerTimerPass(); }
  TBytes Flat() {
    std::lock_guard<std::mutex> lock(SentLock);
    TBytes all;
    for (const TBytes& m : Sent) all.insert(all.end(), m.begin(), m.end());
    return all;
  }
  std::vector<TBytes> Take() {
    std::lock_guard<std::mutex> lock(SentLock);
    std::vector<TBytes> taken;
    taken.swap(Sent);
    return taken;
  }

  TScopedSettingsFile Settings;
  TLoopbackMidiPorts Ports;
  TMidiPortEnumerator* PreviousPorts = nullptr;
  TSurfaceTransportHooks Hooks;
  std::unique_ptr<TMidiInPort> Capture;
  std::unique_ptr<TMidiOutPort> Feed;
  std::mutex SentLock;
  std::vector<TBytes> Sent;
};

}  // namespace kw::test
