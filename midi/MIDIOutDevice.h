// A MIDI output device: index 0 of the output list is the MIDI mapper's place, the others are
// the system's output ports, and in the plugin version the last is the host's MIDI output.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <mutex>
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
  // A short message (status in bits 0-7, data bytes above) on the open port; false when the
  // port is closed or refuses it. Sends of one port never interleave.
  bool SendShortMsg(uint32_t message);
  // A long message (system exclusive) of up to kMaxLongMsgBytes bytes; false when longer,
  // empty, or the port is closed or refuses it.
  bool PutLongMsg(const uint8_t* data, size_t size);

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
  std::mutex SendLock;  // the MIDI thread, plugins and surfaces may send at once
};

// The longest long message a port takes.
constexpr size_t kMaxLongMsgBytes = 65535;

// The technology text of a system code 0..7; empty above 7.
std::string MIDIOutTechnologyText(int32_t code);

}  // namespace kw
