#include "midi/MIDIOutDevice.h"

namespace kw {

bool TMIDIOutDevice::OpenPort(int32_t systemId, std::string& error) {
  std::unique_ptr<TMidiOutPort> port = MidiPorts().OpenOutput(systemId, error);
  std::lock_guard<std::mutex> lock(SendLock);
  OpenedPort = std::move(port);
  IsOpen = OpenedPort != nullptr;
  return IsOpen;
}

void TMIDIOutDevice::ClosePort() {
  std::lock_guard<std::mutex> lock(SendLock);
  OpenedPort.reset();
  IsOpen = false;
}

bool TMIDIOutDevice::SendShortMsg(uint32_t message) {
  std::lock_guard<std::mutex> lock(SendLock);
  return OpenedPort && OpenedPort->SendShort(message & 0xFFFFFF);
}

bool TMIDIOutDevice::PutLongMsg(const uint8_t* data, size_t size) {
  if (!data || size == 0 || size > kMaxLongMsgBytes) return false;
  std::lock_guard<std::mutex> lock(SendLock);
  return OpenedPort && OpenedPort->SendLong(data, size);
}

std::string MIDIOutTechnologyText(int32_t code) {
  static const char* const kTexts[] = {"None",           "MIDI hardware port",    "Synthesizer",
                                       "Square wave synthesizer", "FM Synthesizer", "Microsoft MIDI Mapper",
                                       "Hardware synthesizer",    "Software synthesizer"};
  return code >= 0 && code <= 7 ? kTexts[code] : std::string();
}

}  // namespace kw
