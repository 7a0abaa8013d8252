// Machine control and universal system exclusive messages: which transport command, identity
// request or error a received block is. Only classifies bytes; the devices act.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw {

// Results beside the command numbers 1..127.
constexpr int32_t kMMCIdentityRequest = 128;
constexpr int32_t kMMCNotUniversal = -1;  // not a universal message handled here
constexpr int32_t kMMCMalformed = -3;
constexpr int32_t kMMCNotAccepted = -4;

// The command number (1 stop, 2 play, 3 deferred play, 4 fast forward, 5 rewind, 6 record
// strobe, 7 record exit, 8 record pause, 9 pause, 10 eject, 15, 64 write, 68 locate), 128 for
// an identity request, or a negative error. deviceId: byte 2 of the message, 127 ("all
// call") when the message was refused before it was read; extra is always 0.
int32_t MMCDecode(const std::vector<uint8_t>& sysEx, int32_t& deviceId, int32_t& extra);

}  // namespace kw
