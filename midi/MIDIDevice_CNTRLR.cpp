/*
 * Passes knob and button input to the controller links and sends the linked values back as ring
 * positions and button colours. The buttons' notes 48..59 are moved up by 12 on the way in, giving
 * link numbers 60..71, and moved down again when their LEDs are sent. Feedback goes out in full
 * after the set-up messages and whenever links change, and for a single button after its press.
 */
#include "midi/MIDIDevice_CNTRLR.h"

#include <algorithm>
#include <cmath>

#include "engine/ControllerBroadcasts.h"
#include "midi/MIDIOutDevice.h"
#include "midi/RemoteControlServices.h"

namespace kw {

namespace {

constexpr uint8_t kCntrlrButtonColours[7] = {0x3F, 0x0F, 0x1F, 0x7E, 0x7F, 0x07, 0x03};

}  // namespace

void TMIDIInDevice_CNTRLR::InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags) {
  if ((message & 0xFF) == 0xF0) return;
  TMIDIInDevice::InputCallback(message, sysEx, flags);
}

void TMIDIInDevice_CNTRLR::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  if (!OutDevice) return;
  static constexpr uint8_t kSetUp1[] = {0xF0, 0x00, 0x01, 0x61, 0x08, 0x08, 0x09, 0xF7};
  static constexpr uint8_t kSetUp2[] = {0xF0, 0x00, 0x01, 0x61, 0x08, 0x11, 0x00, 0x00, 0x00, 0x00, 0xF7};
  OutDevice->SendSysExLen(kSetUp1, sizeof kSetUp1);
  OutDevice->SendSysExLen(kSetUp2, sizeof kSetUp2);
  SendFeedback(-1);
}

void TMIDIInDevice_CNTRLR::RefreshDirty(int32_t flags) {
  if (flags & crfControllerLinks) SendFeedback(-1);
}

void TMIDIInDevice_CNTRLR::HandleMessage(TControllerMsg& msg) {
  if (msg.Status == 0x90 && msg.Data1 >= 48 && msg.Data1 <= 59) {
    const int32_t button = msg.Data1;
    msg.Data1 = button + 12;
    msg.Value = msg.Data2;
    // A button is either full or zero: any velocity above 0 gives 65536.
    msg.Norm = msg.Data2 > 0 ? 65536 : 0;
    ApplyControllerLinks(msg);
    // The original note is put back so that the caller finds the message's number as it came in.
    msg.Data1 = button;
    SendFeedback(button + 12);
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

void TMIDIInDevice_CNTRLR::SendFeedback(int32_t number) {
  if (!OutDevice) return;
  for (int32_t n = 48; n <= 71; ++n) {
    if (number >= 0 && n != number) continue;
    const double v = LinkedValueOfKey((PortKey(Port, 0) << 16) + n, false);
    uint32_t message;
    if (n <= 59) {
      // Positions split 0..1 into 128 steps: 0.5 gives lround(63.5) = 64, and 1 would give 128, so
      // it is clamped to 127. A negative value ends at 0.
      const long ring = std::clamp<long>(std::lround(128 * v - 0.5), 0, 127);
      message = 0xB0u | uint32_t(n) << 8 | uint32_t(ring) << 16;
    } else {
      // A negative value switches the LED off, while 0 still shows the first colour; 0.5 gives
      // index 3, which is 0x7E.
      const uint8_t colour = v < 0 ? 0 : kCntrlrButtonColours[std::clamp<long>(std::lround(7 * v - 0.5), 0, 6)];
      message = 0x90u | uint32_t(n - 12) << 8 | uint32_t(colour) << 16;
    }
    OutDevice->SendCached(message, static_cast<size_t>(n));
  }
}

}  // namespace kw
