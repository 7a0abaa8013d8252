#include "engine/DSPPlugin.h"

#include "engine/PluginObject.h"

namespace kw {

int32_t LastPluginError = 0;

int32_t TDSPPlugin::LoadPlugin(const TPluginID& id) {
  LastPluginError = 0;
  UnloadPlugin();
  if (id.Name.empty()) return LastPluginError;
  Plugin = std::make_unique<TStoredPluginObject>(id.Name);
  PluginKind = 2;
  PluginName = id.Name;
  DefaultName = id.Name;
  return LastPluginError;
}

void TDSPPlugin::UnloadPlugin() {
  Plugin.reset();
  PluginKind = -1;
  PluginName.clear();
}

void TDSPPlugin::SetEditorVisible(int32_t mode) {
  bool show = mode < 0 ? !EditorVisible() : mode > 0;
  EditorFlags = show ? (EditorFlags | 1) : (EditorFlags & ~1);
}

}  // namespace kw
