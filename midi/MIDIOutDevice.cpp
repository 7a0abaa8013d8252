/*
 * Sends short and long messages to one system output and remembers the last message of each cache
 * slot. Sending, swapping or closing the port and clearing the cache take SendLock, so the port
 * cannot go away in the middle of a send. The two setters only pick a port and throw while one is
 * open; opening takes its own system ID and does not read the picked one.
 */
#include "midi/MIDIOutDevice.h"

#include "midi/MIDIInput.h"

namespace kw {

namespace {
// A cache value no short message has: the first send of each slot always goes out.
constexpr uint32_t kNotSent = 0xFFFFFFFF;
}  // namespace

TMIDIOutDevice::TMIDIOutDevice() {
  Cache.fill(kNotSent);
  SetType(kInvalidControllerType);
}

TMIDIOutDevice::~TMIDIOutDevice() {
  // The input may meanwhile point to another output, so its pointer is cleared only when it still
  // names this one.
  if (LinkedIn && LinkedIn->OutDevice == this) LinkedIn->OutDevice = nullptr;
}

void TMIDIOutDevice::SetDeviceID(int32_t id) {
  if (PortOpen) throw EMIDIOutputError("Change to DeviceID while device was open");
  if (id < MIDI_MAPPER || id >= MidiPorts().OutputCount()) throw EMIDIOutputError("Invalid device ID");
  DeviceID = id;
}

void TMIDIOutDevice::SetProductName(const std::string& name) {
  if (PortOpen) throw EMIDIOutputError("Change to ProductName while device was open");
  TMidiPortEnumerator& ports = MidiPorts();
  const int32_t count = ports.OutputCount();
  for (int32_t i = MIDI_MAPPER; i < count; ++i) {
    std::string s = "MIDI Mapper";
    // Index -1 has a fixed name and is not looked up.
    if (i != MIDI_MAPPER && !ports.OutputName(i, s)) throw EMIDIOutputError(MIDIDriverErrorText(""));
    if (s == name) {
      SetDeviceID(i);
      return;
    }
  }
}

bool TMIDIOutDevice::OpenPort(int32_t systemId, std::string& error) {
  std::string text;
  std::unique_ptr<TMidiOutPort> port = MidiPorts().OpenOutput(systemId, text);
  std::lock_guard<std::mutex> lock(SendLock);
  // The driver opened the port before the lock was taken, so sends do not wait for it. A failed
  // open still drops the port held before.
  OpenedPort = std::move(port);
  PortOpen = OpenedPort != nullptr;
  if (!PortOpen) error = MIDIDriverErrorText(text);
  return PortOpen;
}

void TMIDIOutDevice::CloseOutput() {
  std::lock_guard<std::mutex> lock(SendLock);
  OpenedPort.reset();
  PortOpen = false;
}

bool TMIDIOutDevice::SendShortMsg(uint32_t message) {
  std::lock_guard<std::mutex> lock(SendLock);
  // The top byte is cut off: 0x017F3C90 goes out as 0x7F3C90, status 0x90 with data 0x3C and 0x7F.
  return OpenedPort && OpenedPort->SendShort(message & 0xFFFFFF);
}

bool TMIDIOutDevice::SendCached(uint32_t message, size_t slot) {
  if (slot >= Cache.size()) return false;
  // The GUI, refresh and MIDI threads share the cache: compare, store and send as one step.
  std::lock_guard<std::mutex> lock(SendLock);
  // An unchanged message counts as sent: true, with no call to the port.
  if (Cache[slot] == message) return true;
  Cache[slot] = message;
  return OpenedPort && OpenedPort->SendShort(message & 0xFFFFFF);
}

void TMIDIOutDevice::ClearCache() {
  std::lock_guard<std::mutex> lock(SendLock);
  Cache.fill(kNotSent);
}

void TMIDIOutDevice::SendThroughInput(uint32_t message) {
  if (LinkedIn) LinkedIn->SendShortMsg(message);
  else SendShortMsg(message);
}

bool TMIDIOutDevice::PutLongMsg(const uint8_t* data, size_t size) {
  if (!data || size == 0 || size > kMaxLongMsgBytes) return false;
  std::lock_guard<std::mutex> lock(SendLock);
  return OpenedPort && OpenedPort->SendLong(data, size);
}

void TMIDIOutDevice::SetLinkedInput(TMIDIInDevice* device) {
  // Sets this side of the link only; the input's OutDevice is not written here.
  LinkedIn = device;
  SetType(device ? device->ControllerType : kInvalidControllerType);
}

std::string MIDIOutTechnologyText(int32_t code) {
  static const char* const kTexts[] = {"None",           "MIDI hardware port",    "Synthesizer",
                                       "Square wave synthesizer", "FM Synthesizer", "Microsoft MIDI Mapper",
                                       "Hardware synthesizer",    "Software synthesizer"};
  return code >= 0 && code <= 7 ? kTexts[code] : std::string();
}

}  // namespace kw
