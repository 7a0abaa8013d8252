// A MIDI input device: the base of every port, controller surface and the host's input.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TMIDIInDevice {
 public:
  virtual ~TMIDIInDevice() = default;
  // Handles one raw short message (status, data 1, data 2 packed low byte first) with its
  // time stamp in ms and the port it came from.
  virtual void InputCallback(uint32_t message, uint32_t time, int32_t port);

  std::string Name;
  int32_t Kind = 2;  // 0 the host's output, 1 a remote-app client, 2 a port
  int32_t Port = -1;
  uint32_t MessagesReceived = 0;
};

}  // namespace kw
