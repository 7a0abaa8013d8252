#include "engine/HostMidiOut.h"

#include <shared_mutex>

#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "engine/ExPlugin.h"
#include "engine/MIDIThread.h"
#include "engine/MixThread.h"
#include "engine/OfflineRender.h"
#include "engine/TarloHost.h"
#include "engine/TarloHostInternal.h"
#include "midi/MIDIDevices.h"

namespace kw {

namespace {

// True when a listening plugin took the message.
bool OfferToListeners(intptr_t sender, uint32_t message) {
  for (TExPlugin* holder : MidiInputHolders) {
    if (reinterpret_cast<intptr_t>(holder) == sender || !holder->Plugin) continue;
    auto m = static_cast<int32_t>(message);
    holder->Plugin->MidiIn(m);
    if (m == -1) return true;
  }
  return false;
}

}  // namespace

void HostMidiOut(TarloPlugHost*, intptr_t sender, uint32_t message) {
  try {
    if (OfferToListeners(sender, message)) return;
    // While rendering to a file the render's MIDI track of the sender's channel takes the
    // message; nothing goes out to the host or the ports.
    if (RenderMIDIOut(hostimpl::HolderOf(sender), message) || RenderingToFile) return;
    if (Hosted && HostMIDIOutPort >= 0 && static_cast<int32_t>(message >> 24) == HostMIDIOutPort) {
      if (PluginHost) PluginHost->MIDIOutToHost(message, BlockStartPos);
      return;
    }
    QueueMIDIOut(message);
  } catch (...) {
    // Nothing may unwind into the plugin's frames.
    AddDebugLogLine("MIDI output from a plugin failed");
  }
}

void HostMidiOutNow(TarloPlugHost*, intptr_t, uint32_t message) {
  try {
    std::shared_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
    SendToMIDIPort(message);
  } catch (...) {
    AddDebugLogLine("MIDI output from a plugin failed");
  }
}

}  // namespace kw
