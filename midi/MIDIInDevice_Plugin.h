// The input device that receives the host's MIDI when the engine runs inside a host, and the
// values of controllers turned in plugin editors.
#pragma once

#include "core/LFFIFO.h"
#include "midi/MIDIInDevice.h"

namespace kw {

class TMIDIInDevice_Plugin : public TMIDIInDevice {
 public:
  TMIDIInDevice_Plugin();

  // Notes always play the channel the MIDI channel map names; a program change writes the
  // map; everything else takes the generic way.
  void HandleMessage(TControllerMsg& msg) override;
  // A controller value 0..65536 from an editor knob, handed to the links (nothing while the
  // main window is busy).
  void PluginController(int32_t channel, int32_t controller, uint8_t flags, int32_t value);
  // The same from another source than the device's own port: the playlist's tracks send
  // their performance values each from a slot of its own, so links tell the tracks apart.
  void PluginController(int32_t channel, int32_t controller, uint8_t flags, int32_t value, int32_t slot);

  // A message from a thread other than the GUI thread (the host's audio thread, say): kept
  // in a ring of fixed size, with no lock but the ring's writers' one and no allocation.
  // False when the ring is full and the message was dropped.
  bool QueueFromHost(uint32_t message);
  // GUI thread: hands the messages queued so far to InputCallback, oldest first, as from the
  // host; returns how many.
  int DeliverQueued();

 private:
  TLFMsgHandler_MW Queue;
};

// Messages the ring holds before it drops.
constexpr int kHostMIDIQueueItems = 1024;

// The one plugin input device, or null while it does not exist.
extern TMIDIInDevice_Plugin* PluginInDevice;

}  // namespace kw
