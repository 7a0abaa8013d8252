// The CNTRL:R: knobs and buttons the user links, with their rings and button LEDs showing
// the linked values. Its buttons' notes reach the links as numbers of their own, so that a
// button and a knob of the same number never share a link.
#pragma once

#include <cstdint>

#include "midi/MIDIInDevice.h"

namespace kw {

constexpr int32_t kCNTRLRType = 46;

class TMIDIInDevice_CNTRLR : public TMIDIInDevice {
 public:
  TMIDIInDevice_CNTRLR() { SetType(kCNTRLRType); }

  void HandleMessage(TControllerMsg& msg) override;
  // System exclusive input is not the surface's.
  void InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags) override;
  void OutputLinked() override;
  void RefreshDirty(int32_t flags) override;

  // The LED of linked number 48..71 (all: -1): rings 48..59, buttons 60..71.
  void SendFeedback(int32_t number);
};

}  // namespace kw
