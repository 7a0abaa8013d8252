// The way the main window's keys and application commands run the numbered transport
// commands (engine/GlobalTransport): ProcessGlobalTransport, replaceable to watch them.
#pragma once

#include <cstdint>

namespace kw {

using TMainWindowTransport = int32_t (*)(uint32_t command, int32_t value, int32_t flags, int32_t targets);
extern TMainWindowTransport MainWindowTransport;

}  // namespace kw
