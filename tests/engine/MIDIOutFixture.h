// MIDI output for a test: two in-process ports, "Sync" (port number 5, marked for master
// sync) and "Out" (port number 3), each with a listener that records every message in order;
// the song at 96 PPQ in 4/4, pattern mode; the MIDI thread stepped by the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/EngineState.h"
#include "engine/MIDIThread.h"
#include "engine/MixThread.h"
#include "engine/SongTransport.h"
#include "midi/MIDIDevices.h"
#include "platform/MidiPorts.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"

namespace kw::test {

using TBytes = std::vector<uint8_t>;

// What arrives at one port's input side.
class TPortCapture {
 public:
  TPortCapture(TMidiPortEnumerator& ports, int32_t index) {
    std::string error;
    In = ports.OpenInput(index, [this](const uint8_t* d, size_t n, double) { Add(TBytes(d, d + n)); }, error);
  }
  std::vector<TBytes> Messages() {
    std::lock_guard<std::mutex> lock(Lock);
    return Received;
  }
  // The messages with this status byte.
  size_t Count(uint8_t status) {
    size_t n = 0;
    for (const TBytes& m : Messages()) n += !m.empty() && m[0] == status;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(Lock);
    Received.clear();
  }

 private:
  void Add(TBytes m) {
    std::lock_guard<std::mutex> lock(Lock);
    Received.push_back(std::move(m));
  }
  std::mutex Lock;
  std::vector<TBytes> Received;
  std::unique_ptr<TMidiInPort> In;
};

class MIDIOutFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kOutPort = 3;
  static constexpr int32_t kSyncPort = 5;

  void SetUp() override {
    Previous = SetMidiPorts(&Ports);
    Ports.AddPort("Sync");
    Ports.AddPort("Out");
    SyncIn = std::make_unique<TPortCapture>(Ports, 0);
    OutIn = std::make_unique<TPortCapture>(Ports, 1);
    std::string error;
    SyncDevice.OpenPort(0, error);
    SyncDevice.Port = kSyncPort;
    SyncDevice.Sync = true;
    OutDevice.OpenPort(1, error);
    OutDevice.Port = kOutPort;
    {
      std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
      ActiveOutDevices = {&OutDevice};
      SyncOutDevices = {&SyncDevice};
    }
    MIDIOutputOn = true;
    MIDIThreadStepped = true;
    SyncType = stMIDIClock;
    MTCOffset = 0;
    SongMode = 0;
    RenderingToFile = false;
    SetPPQ(96);
    SetTimeSignature(4, 4);
  }
  void TearDown() override {
    StopMIDIThread();
    {
      std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
      ActiveOutDevices.clear();
      SyncOutDevices.clear();
    }
    MIDIThreadStepped = false;
    MIDIOutputOn = false;
    SyncType = stMIDIClock;
    SetMidiPorts(Previous);
  }

  // Playback starts at a tick: the song-position setter, then the thread.
  void Start(int32_t tick) {
    SetSongPosition(0, tick);
    StartMIDIThread();
  }
  // One pass at a play tick (the samples follow the tempo).
  static void Step(double tick) { StepMIDIThread(tick, tick * SamplesPerTick); }

  TLoopbackMidiPorts Ports;
  TMidiPortEnumerator* Previous = nullptr;
  std::unique_ptr<TPortCapture> SyncIn, OutIn;
  TMIDIOutDevice SyncDevice, OutDevice;
};

}  // namespace kw::test
