// The choice of controller device by port name, and what the device lists and the devices
// ask of the remote-control side: the controller type a port's name implies, the default
// port of a type, which output belongs to which input's hardware, the class of each type, the
// hand-over of controller messages to the link dialog, the links and the generic mappings,
// and the remote server. The tables, the links, the link dialog's detect hook and the generic
// mappings are built in; the classes of the surfaces register themselves (until then every
// type but the remote-app client is the generic device); the remote server is filled in by
// its own code (midi/MIDIDevice_QmRemote). Tests install fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "midi/MIDIInDevice.h"
#include "midi/MIDIOutDevice.h"

namespace kw {

class TMIDIControllerFamily {
 public:
  virtual ~TMIDIControllerFamily() = default;

  // The controller type a port's name implies; generic when none matches.
  virtual int32_t ControllerTypeFromPortName(const std::string& name);
  // The default port number of a type, -1 when none.
  virtual int32_t DefaultPortOfType(int32_t type);
  // Whether the output belongs to the same hardware as the input.
  virtual bool MatchOutputPort(const TMIDIInDevice& input, const TMIDIOutDevice& output);
  // A device of its type's class with the settings of the one given (the same object when
  // its class is already the right one).
  virtual std::unique_ptr<TMIDIInDevice> ReclassMIDIDevice(std::unique_ptr<TMIDIInDevice> device);
  // The generic controller mappings are read again for the devices' ports.
  virtual void GenericMappingsReload();

  // ---- A controller message on its way (TMIDIInDevice::ApplyControllerLinks)
  // The remote link dialog's detect hook takes it; false when no dialog waits for one.
  virtual bool DetectController(TMIDIInDevice& device, TControllerMsg& msg);
  // The remote-control links whose key is the message's apply it and set Result 1.
  virtual void ApplyLinks(TMIDIInDevice& device, TControllerMsg& msg);
  // The generic mapping's target of a controller key in the window in front, 2147483647
  // when none.
  virtual int32_t MappedTargetOfKey(int32_t key);
  // The generic mapping takes what no link took and sets Result 2.
  virtual void ApplyGenericMapping(TMIDIInDevice& device, TControllerMsg& msg);

  // ---- The remote-control server of the remote app (midi/MIDIDevice_QmRemote)
  // The server manager exists; the "Enable Quillmark Remote" option is on.
  virtual bool RemoteServerExists();
  virtual bool RemoteServerRunning();
  // Client slot 1..15: state (1 connected), client name and device name; false when the
  // slot cannot be queried.
  virtual bool RemoteClient(int32_t slot, int32_t& state, std::string& clientName, std::string& deviceName);
  // Closes the clients and ends the server.
  virtual void DestroyRemoteServer();
};

// The installed family (the built-in one until another is installed).
TMIDIControllerFamily& MIDIControllers();
// Installs a family (null: the built-in one); returns the previous one (null for the
// built-in one).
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

// ---- The built-in tables

// The type the name table gives a port name (upper-cased first), 0 when no row matches.
int32_t ControllerTypeOfName(const std::string& name);
// The name the system of the surfaces' makers gives an ALSA port "Client:Client MIDI n":
// "Client" for n = 1, else "MIDIIN<n> (Client)" ("MIDIOUT<n> (Client)" for an output); empty
// for other names.
std::string LegacyPortName(const std::string& name, bool output);
// The built-in default port of a type (-1 none).
int32_t DefaultPortOfTypeTable(int32_t type);
// The name of a type (below -1 counts as -2, above 52 as 52) and its information text.
std::string ControllerNameOfType(int32_t type);
std::string ControllerInfoOfType(int32_t type);
// The type whose name equals name ignoring case, -1 when none.
int32_t ControllerTypeByName(const std::string& name);

// The class of a type: a maker of a device of that class and the class's identity.
struct TControllerClass {
  std::function<std::unique_ptr<TMIDIInDevice>()> Make;
  const std::type_info* Type = nullptr;
};
// The registered class of a type; the generic device for a type without one.
TControllerClass ControllerClassOfType(int32_t type);
// A surface class registers for its types (an empty maker: the generic device again).
void RegisterControllerClass(int32_t type, TControllerClass cls);
template <class T>
void RegisterControllerClass(int32_t type) {
  RegisterControllerClass(type, TControllerClass{[] { return std::make_unique<T>(); }, &typeid(T)});
}

}  // namespace kw
