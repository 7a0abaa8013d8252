// A MIDI output device: index 0 of the output list is the MIDI mapper's place, the others are
// the system's output ports, and in the plugin version the last is the host's MIDI output.
// The device owns its open port and the lock that keeps the sends of the MIDI thread, plugins
// and surfaces from interleaving; a control surface's input device sends its feedback here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "midi/MIDIInDevice.h"
#include "platform/MidiPorts.h"

namespace kw {

// Slots of the cache of last-sent values.
constexpr size_t kMIDIOutCacheSlots = 130;

class TMIDIOutDevice : public TMIDIDevice {
 public:
  TMIDIOutDevice();
  // Unlinks the input it feeds.
  ~TMIDIOutDevice() override;

  void SetType(int32_t value) override { ControllerType = value; }

  // Selects the system port (-1 the mapper). EMIDIOutputError "Change to DeviceID while
  // device was open" on an open port, "Invalid device ID" for an index not listed.
  void SetDeviceID(int32_t id);
  // Selects the first port of that name, the mapper first; a name no port has changes
  // nothing.
  void SetProductName(const std::string& name);

  // Opens system output systemId; false with the driver's text in error.
  bool OpenPort(int32_t systemId, std::string& error);
  void CloseOutput();
  TMidiOutPort* PortObject() const { return OpenedPort.get(); }
  // A short message (status in bits 0-7, data bytes above) on the open port; false when the
  // port is closed or refuses it. Sends of one port never interleave.
  bool SendShortMsg(uint32_t message);
  // Sends only when the message differs from what slot (0..129) sent last.
  bool SendCached(uint32_t message, size_t slot);
  void ClearCache();
  // Through the linked input device's send (a surface may translate it), else directly.
  void SendThroughInput(uint32_t message);
  // A long message (system exclusive) of up to kMaxLongMsgBytes bytes; false when longer,
  // empty, or the port is closed or refuses it.
  bool PutLongMsg(const uint8_t* data, size_t size);
  bool SendSysExLen(const uint8_t* data, size_t size) { return PutLongMsg(data, size); }
  bool SendSysEx(const uint8_t* data, size_t lastIndex) { return PutLongMsg(data, lastIndex + 1); }
  // The input it feeds (null: none); the output takes its controller type.
  void SetLinkedInput(TMIDIInDevice* device);

  std::string Technology;  // the technology text the output grid shows
  bool Sync = false;       // send MIDI clock to this output
  int32_t DeviceID = -1;   // the system ID (-1 the mapper)
  TMIDIInDevice* LinkedIn = nullptr;
  std::array<uint32_t, kMIDIOutCacheSlots> Cache{};

 private:
  std::unique_ptr<TMidiOutPort> OpenedPort;
  std::mutex SendLock;  // the MIDI thread, plugins and surfaces may send at once
};

// The longest long message a port takes.
constexpr size_t kMaxLongMsgBytes = 65535;

// The technology text of a system code 0..7; empty above 7.
std::string MIDIOutTechnologyText(int32_t code);

}  // namespace kw
