#include "engine/TarloHost.h"

#include <algorithm>

#include "core/HostGlobals.h"

namespace kw {

TTarloHost* PluginHost = nullptr;

void TTarloHost::MIDIOutToHost(uint32_t message, int32_t renderPosition) {
  if (HostRecord) HostRecord->MIDIOut(message, std::max(renderPosition - BlockStartSample, 0));
}

}  // namespace kw
