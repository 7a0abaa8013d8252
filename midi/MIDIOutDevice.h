// A MIDI output device: index 0 of the output list is the MIDI mapper's place, the others are
// the system's output ports, and in the plugin version the last is the host's MIDI output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/MidiPorts.h"

namespace kw {

class TMIDIInDevice;

class TMIDIOutDevice {
 public:
  // Opens system output systemId; false with the driver's text in error.
  bool OpenPort(int32_t systemId, std::string& error);
  void ClosePort();
  TMidiOutPort* PortObject() const { return OpenedPort.get(); }

  std::string Name;
  std::string Technology;                // the technology text the output grid shows
  int32_t Kind = 2;                      // 0 the host's output, 2 a port
  int32_t Type = 0;                      // the linked input's controller type
  int32_t Port = -1;                     // -1 none
  bool Sync = false;                     // send MIDI clock to this output
  bool IsOpen = false;
  int32_t DeviceID = -1;                 // the system ID (-1 the mapper)
  TMIDIInDevice* LinkedInput = nullptr;

 private:
  std::unique_ptr<TMidiOutPort> OpenedPort;
};

// The technology text of a system code 0..7; empty above 7.
std::string MIDIOutTechnologyText(int32_t code);

}  // namespace kw
