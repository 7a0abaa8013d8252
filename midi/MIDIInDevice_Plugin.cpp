/*
 * Plays the host's MIDI through the channel map and passes controller values to the links.
 * QueueFromHost only stores a message; DeliverQueued later runs the stored ones through
 * InputCallback, which calls the HandleMessage here.
 */
#include "midi/MIDIInDevice_Plugin.h"

#include "core/EngineState.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"

namespace kw {

TMIDIInDevice_Plugin* PluginInDevice = nullptr;

TMIDIInDevice_Plugin::TMIDIInDevice_Plugin() : Queue(kHostMIDIQueueItems) {
  PortKind = kDeviceKindHost;
  // Without a port number InputCallback skips the plugins that listen to numbered ports.
  Port = -1;
  Queue.SetMaxCount(Queue.Count());  // never grows: a writer must not allocate
}

void TMIDIInDevice_Plugin::HandleMessage(TControllerMsg& msg) {
  switch (msg.Status) {
    case 0x80:
    case 0x90: {
      const int32_t velocity = msg.Status == 0x90 ? (msg.Data2 == 0 ? -64 : msg.Data2) : -msg.Data2;
      if (TPublicChannel* channel = ChanList().GetChannel(MIDIChannelMap()[msg.Channel & 15]))
        channel->MidiNote(msg.Data1, velocity, msg.Channel);
      msg.Result = 1;
      break;
    }
    case 0xC0:
      // A program change redirects the MIDI channel: after program 5, its notes play rack index 5.
      MIDIChannelMap()[msg.Channel & 15] = static_cast<uint8_t>(msg.Data1);
      msg.Result = 1;
      break;
    default:
      TMIDIInDevice::HandleMessage(msg);
      break;
  }
}

void TMIDIInDevice_Plugin::PluginController(int32_t channel, int32_t controller, uint8_t flags, int32_t value) {
  PluginController(channel, controller, flags, value, Port);
}

void TMIDIInDevice_Plugin::PluginController(int32_t channel, int32_t controller, uint8_t flags, int32_t value,
                                            int32_t slot) {
  // Values that arrive during a modal loop or a load are dropped, not kept for later.
  if (!IsMainWindowFree()) return;
  TControllerMsg msg;
  msg.Status = 0xB0;
  msg.Channel = channel;
  msg.PortKey = kw::PortKey(slot, channel);
  msg.Data1 = controller;
  // The value serves as Norm unscaled, so callers pass it in the 0..65536 range.
  msg.Value = msg.Norm = value;
  msg.Flags = (flags & cmCommands) ? (flags | cmWindows) : flags;
  ApplyControllerLinks(msg);
}

bool TMIDIInDevice_Plugin::QueueFromHost(uint32_t message) {
  return Queue.PostMsg(static_cast<int32_t>(message), 0, 0);
}

int TMIDIInDevice_Plugin::DeliverQueued() {
  return Queue.Drain(
      [this](const TLFFIFOMsg& m) { InputCallback(static_cast<uint32_t>(m.Msg), {}, kHostInputFlags); });
}

}  // namespace kw
