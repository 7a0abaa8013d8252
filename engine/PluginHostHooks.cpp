/*
 * Holds the default hooks object and a pointer to the installed one, which answers when it is set.
 * The pointer is borrowed: installing never deletes the previous hooks but returns them to the
 * caller.
 */
#include "engine/PluginHostHooks.h"

#include "core/HintBar.h"
#include "engine/ClipChannel.h"

namespace kw {

namespace {
TPluginHostHooks DefaultHooks;
TPluginHostHooks* Installed = nullptr;
}  // namespace

void TPluginHostHooks::CreateAutomationClip(int32_t id) { kw::CreateAutomationClip(id, std::string(), true); }

void TPluginHostHooks::SetHintBarTextNow(const std::string& text) { ShowHintBarText(text); }

TPluginHostHooks* InstalledPluginHostHooks() { return Installed; }

TPluginHostHooks& PluginHostHooks() { return Installed ? *Installed : DefaultHooks; }

TPluginHostHooks* SetPluginHostHooks(TPluginHostHooks* hooks) {
  TPluginHostHooks* previous = Installed;
  Installed = hooks;
  return previous;
}

}  // namespace kw
