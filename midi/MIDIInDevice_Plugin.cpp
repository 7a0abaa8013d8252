#include "midi/MIDIInDevice_Plugin.h"

namespace kw {

TMIDIInDevice_Plugin* PluginInDevice = nullptr;

TMIDIInDevice_Plugin::TMIDIInDevice_Plugin() : Queue(kHostMIDIQueueItems) {
  Kind = 0;
  Port = 16;
  Queue.SetMaxCount(Queue.Count());  // never grows: a writer must not allocate
}

bool TMIDIInDevice_Plugin::QueueFromHost(uint32_t message) {
  return Queue.PostMsg(static_cast<int32_t>(message), 0, 0);
}

int TMIDIInDevice_Plugin::DeliverQueued() {
  return Queue.Drain([this](const TLFFIFOMsg& m) { InputCallback(static_cast<uint32_t>(m.Msg), 0, 16); });
}

}  // namespace kw
