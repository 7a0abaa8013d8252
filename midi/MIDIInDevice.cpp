#include "midi/MIDIInDevice.h"

namespace kw {

void TMIDIInDevice::InputCallback(uint32_t message, uint32_t time, int32_t port) {
  (void)message;
  (void)time;
  (void)port;
  ++MessagesReceived;
}

}  // namespace kw
