#include "midi/MIDIOutDevice.h"

namespace kw {

bool TMIDIOutDevice::OpenPort(int32_t systemId, std::string& error) {
  OpenedPort = MidiPorts().OpenOutput(systemId, error);
  IsOpen = OpenedPort != nullptr;
  return IsOpen;
}

void TMIDIOutDevice::ClosePort() {
  OpenedPort.reset();
  IsOpen = false;
}

std::string MIDIOutTechnologyText(int32_t code) {
  static const char* const kTexts[] = {"None",           "MIDI hardware port",    "Synthesizer",
                                       "Square wave synthesizer", "FM Synthesizer", "Microsoft MIDI Mapper",
                                       "Hardware synthesizer",    "Software synthesizer"};
  return code >= 0 && code <= 7 ? kTexts[code] : std::string();
}

}  // namespace kw
