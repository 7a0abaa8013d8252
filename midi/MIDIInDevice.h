// A MIDI input device: the base of every port, controller surface, remote-app client and the
// host's input. The device lists (midi/MIDIDevices) make one per input port and per client of
// the remote app, keep its settings, open its port and link it with the output of the same
// port number so that a control surface can get feedback. The controller classes of each
// surface derive from it and fill in the operations below.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/MidiPorts.h"

namespace kw {

class TMIDIOutDevice;

// Controller types: 0 the generic controller; the surface classes have their own numbers.
constexpr int32_t kGenericControllerType = 0;
constexpr int32_t kRemoteClientType = -2;  // a client of the remote app

// Device kinds.
constexpr int32_t kDeviceKindHost = 0;    // the host's output
constexpr int32_t kDeviceKindRemote = 1;  // a remote-app client
constexpr int32_t kDeviceKindPort = 2;    // a MIDI port

class TMIDIInDevice {
 public:
  TMIDIInDevice() = default;
  virtual ~TMIDIInDevice();
  TMIDIInDevice(const TMIDIInDevice&) = delete;
  TMIDIInDevice& operator=(const TMIDIInDevice&) = delete;

  // Handles one raw short message (status, data 1, data 2 packed low byte first) with its
  // time stamp in ms and the port it came from.
  virtual void InputCallback(uint32_t message, uint32_t time, int32_t port);
  // The controller type; a surface class sets up what the type needs.
  virtual void SetType(int32_t type) { Type = type; }
  // The device starts and stops its work (a surface's feedback and displays).
  virtual void Start() {}
  virtual void Stop() {}
  // The linked output starts or stops taking feedback for a control surface.
  virtual void OutputLinked() {}
  virtual void OutputUnlinked() {}
  // A message from the open port, on the port's own thread. The MIDI input code turns these
  // into its event ring and the GUI thread's input message; until then they are counted.
  virtual void DriverInput(const uint8_t* data, size_t size, double time);

  // Feedback to a control surface. The surface classes fill these in; the plain device
  // sends on its linked output (nothing without one) and ignores the notices.
  virtual void SendShortMsg(uint32_t message);
  // Values of a mixer track changed (-1 all).
  virtual void OnEventValue(int32_t track) {}
  // The accumulated change flags (see ControllerRefreshFlags).
  virtual void RefreshDirty(int32_t flags) {}
  // Blink phase: 1 on half-beat 0 of the bar, 2 on the other even half-beats, 0 on odd ones.
  virtual void OnTick(int32_t phase) {}
  // Playlist tracks first..last changed.
  virtual void OnTracksChanged(int32_t first, int32_t last) {}
  virtual void OnIdle() {}
  // Every main-window timer pass, after the change flags went out.
  virtual void AfterRefresh() {}
  // A text for the surface's display, shown for ms milliseconds.
  virtual void ShowText(const std::string& text, int32_t ms) {}
  // The play, stop or pause state changed.
  virtual void OnTransport() {}
  // The song position moved.
  virtual void OnSongPos() {}

  // Opens the device: a port device opens system input DeviceID (false when it cannot),
  // other kinds need nothing. Nothing when it is open already.
  bool OpenPort();
  void ClosePort();
  // Name, kind, type, port, enabled state and ID of another device (for a new class).
  void CopySettingsFrom(const TMIDIInDevice& other);

  std::string Name;
  int32_t Kind = kDeviceKindPort;
  int32_t Type = kGenericControllerType;
  int32_t Port = -1;                     // -1 none
  bool IsOpen = false;
  bool Enabled = false;                  // the user's setting
  int32_t DeviceID = -1;                 // the system port index, or the remote client slot
  TMIDIOutDevice* LinkedOutput = nullptr;
  uint32_t MessagesReceived = 0;
  std::atomic<uint32_t> DriverMessages{0};

 private:
  std::unique_ptr<TMidiInPort> PortObject;
};

}  // namespace kw
