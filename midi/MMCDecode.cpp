/*
 * Classifies a block by its framing, its universal ID byte (0x7E or 0x7F) and its sub-ID, keeping
 * no state between calls.
 */
#include "midi/MMCDecode.h"

namespace kw {

int32_t MMCDecode(const std::vector<uint8_t>& sysEx, int32_t& deviceId, int32_t& extra) {
  extra = 0;
  deviceId = 127;
  const size_t n = sysEx.size();
  // Six bytes are the least that make indexes 2 to 4 readable before the end byte: F0 7F 7F 06 02
  // F7 returns 2.
  if (n < 6 || sysEx[0] != 0xF0 || sysEx[n - 1] != 0xF7) return kMMCNotUniversal;
  if (sysEx[1] == 0x7E) {
    deviceId = sysEx[2];
    return sysEx[3] == 0x06 && sysEx[4] == 0x01 ? kMMCIdentityRequest : kMMCNotUniversal;
  }
  if (sysEx[1] != 0x7F) return kMMCNotUniversal;
  deviceId = sysEx[2];
  if (sysEx[3] != 0x06) return kMMCMalformed;
  const int32_t command = sysEx[4];
  switch (command) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 10: case 15: case 64:
      return command;
    case 8:
      return n >= 9 ? command : kMMCMalformed;
    // F0 7F id 06 44 06 01, five time bytes and F7 make the 13.
    case 68:
      // Only the target form: hours, minutes, seconds, frames and subframes.
      return n == 13 && sysEx[5] == 0x06 && sysEx[6] == 0x01 ? command : kMMCMalformed;
    default:
      return kMMCNotAccepted;
  }
}

}  // namespace kw
