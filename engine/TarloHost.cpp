#include "engine/TarloHost.h"

#include <algorithm>

#include "core/HostGlobals.h"

namespace kw {

TTarloHost* PluginHost = nullptr;

void TTarloHost::MIDIOutToHost(uint32_t message, int32_t renderPosition) {
  // The sample counter wraps round, so the offset is taken as the unsigned distance.
  const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(renderPosition) -
                                              static_cast<uint32_t>(BlockStartSample.load()));
  if (HostRecord) HostRecord->MIDIOut(message, std::max(offset, 0));
}

}  // namespace kw
