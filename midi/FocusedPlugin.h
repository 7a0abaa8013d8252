// The plugin whose window the user works in, as live input offers it notes first.
#pragma once

#include <cstdint>

namespace kw {

class TDSPPlugin;

// The holder of the plugin window the user works in; null when that is no plugin window.
TDSPPlugin* GetFocusedPluginHolder();
// 0 unless the focused holder has a plugin; else that plugin's answer to the message.
intptr_t SendToFocusedPlugin(int32_t id, intptr_t index, intptr_t value);

}  // namespace kw
