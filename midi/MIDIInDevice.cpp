#include "midi/MIDIInDevice.h"

#include "midi/MIDIOutDevice.h"

namespace kw {

TMIDIInDevice::~TMIDIInDevice() = default;

void TMIDIInDevice::InputCallback(uint32_t message, uint32_t time, int32_t port) {
  (void)message;
  (void)time;
  (void)port;
  ++MessagesReceived;
}

void TMIDIInDevice::DriverInput(const uint8_t*, size_t, double) { DriverMessages.fetch_add(1); }

void TMIDIInDevice::SendShortMsg(uint32_t message) {
  if (LinkedOutput) LinkedOutput->SendShortMsg(message);
}

bool TMIDIInDevice::OpenPort() {
  if (IsOpen) return true;
  if (Kind == kDeviceKindPort) {
    std::string error;
    PortObject = MidiPorts().OpenInput(
        DeviceID, [this](const uint8_t* data, size_t size, double time) { DriverInput(data, size, time); }, error);
    if (!PortObject) return false;
  }
  IsOpen = true;
  return true;
}

void TMIDIInDevice::ClosePort() {
  PortObject.reset();  // no input arrives after this
  IsOpen = false;
}

void TMIDIInDevice::CopySettingsFrom(const TMIDIInDevice& other) {
  Name = other.Name;
  Kind = other.Kind;
  Type = other.Type;
  Port = other.Port;
  Enabled = other.Enabled;
  DeviceID = other.DeviceID;
}

}  // namespace kw
