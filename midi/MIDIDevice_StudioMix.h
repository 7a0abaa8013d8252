// Surfaces that send their faders, encoders and buttons as NRPN messages. Each completed
// parameter becomes a virtual controller for the user's links, a transport command or a
// tempo nudge; they send no feedback. Parameter selections alone are swallowed, messages
// that are no parameter values take the generic device's path.
#pragma once

#include <cstdint>

#include "midi/MIDIInDevice.h"

namespace kw {

class TMIDIInDevice_StudioMix : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

class TMIDIInDevice_EdirolPCR : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

class TMIDIInDevice_ReMOTESL : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;

  // Parameter numbers from here on are 14-bit values completed by controller 38.
  int32_t Threshold = 2147483647;
  uint8_t AltMode = 0;

 private:
  void HandleParameter(TControllerMsg& msg, int32_t p);
};

class TMIDIInDevice_BCF2000 : public TMIDIInDevice_ReMOTESL {
 public:
  TMIDIInDevice_BCF2000() { Threshold = 512; }
};

class TMIDIInDevice_MS20 : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

}  // namespace kw
