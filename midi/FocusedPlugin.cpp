/*
 * Finds the plugin holder behind the active editing window through the transport hooks and passes
 * messages to its plugin, looking the window up afresh on each call.
 */
#include "midi/FocusedPlugin.h"

#include "engine/DSPPlugin.h"
#include "engine/TransportHooks.h"

namespace kw {

TDSPPlugin* GetFocusedPluginHolder() {
  bool pluginWindow = false;
  TTransportHooks& hooks = TransportHooks();
  const HWND wnd = hooks.ActiveEditingWindow(pluginWindow);
  return wnd && pluginWindow ? hooks.PluginHolderOfWindow(wnd) : nullptr;
}

intptr_t SendToFocusedPlugin(int32_t id, intptr_t index, intptr_t value) {
  TDSPPlugin* holder = GetFocusedPluginHolder();
  if (!holder || !holder->Plugin) return 0;
  return holder->Plugin->Dispatch(id, index, value);
}

}  // namespace kw
