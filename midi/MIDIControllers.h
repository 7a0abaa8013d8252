// What the device lists ask of the controller-surface framework and the remote-app link:
// the controller type a port's name implies, the default port of a type, which output
// belongs to which input's hardware, the class of each type, the generic mappings and the
// remote server. The surface classes and the remote-app link fill this in (the controller
// framework installs its implementation); until then every port is a generic controller
// without a default port, an output pairs with the input of the same name, and there is no
// remote server. Tests install fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "midi/MIDIInDevice.h"
#include "midi/MIDIOutDevice.h"

namespace kw {

class TMIDIControllerFamily {
 public:
  virtual ~TMIDIControllerFamily() = default;

  // The controller type a port's product name implies; generic when none matches.
  virtual int32_t ControllerTypeFromPortName(const std::string& name) { return kGenericControllerType; }
  // The default port number of a type, -1 when none (a remote-app client has port 250).
  virtual int32_t DefaultPortOfType(int32_t type) { return type == kRemoteClientType ? 250 : -1; }
  // Whether the output belongs to the same hardware as the input.
  virtual bool MatchOutputPort(const TMIDIInDevice& input, const TMIDIOutDevice& output);
  // A device of its type's class with the settings of the one given (the same object when
  // its class is already the right one).
  virtual std::unique_ptr<TMIDIInDevice> ReclassMIDIDevice(std::unique_ptr<TMIDIInDevice> device) {
    return device;
  }
  // The generic controller mappings are loaded again.
  virtual void GenericMappingsReload() {}

  // ---- The remote-control server of the remote app
  virtual bool RemoteServerExists() { return false; }
  virtual bool RemoteServerRunning() { return false; }
  // Client slot 1..15: state (1 connected), client name and device name; false when the
  // slot cannot be queried.
  virtual bool RemoteClient(int32_t slot, int32_t& state, std::string& clientName, std::string& deviceName) {
    return false;
  }
  virtual void DestroyRemoteServer() {}
};

// The installed family (the defaults above until one is installed).
TMIDIControllerFamily& MIDIControllers();
// Installs a family (null: the defaults); returns the previous one (null for the defaults).
TMIDIControllerFamily* SetMIDIControllers(TMIDIControllerFamily* family);

// The family's operations by their own names.
inline int32_t ControllerTypeFromPortName(const std::string& name) {
  return MIDIControllers().ControllerTypeFromPortName(name);
}
inline int32_t DefaultPortOfType(int32_t type) { return MIDIControllers().DefaultPortOfType(type); }
inline bool MatchOutputPort(const TMIDIInDevice& input, const TMIDIOutDevice& output) {
  return MIDIControllers().MatchOutputPort(input, output);
}
inline std::unique_ptr<TMIDIInDevice> ReclassMIDIDevice(std::unique_ptr<TMIDIInDevice> device) {
  return MIDIControllers().ReclassMIDIDevice(std::move(device));
}
inline void GenericMappingsReload() { MIDIControllers().GenericMappingsReload(); }
inline void DestroyRemoteServer() { MIDIControllers().DestroyRemoteServer(); }

// The input device of a remote-app client: kind 1, type -2, port 250.
class TMIDIInDevice_QmRemote : public TMIDIInDevice {
 public:
  TMIDIInDevice_QmRemote();
};

}  // namespace kw
