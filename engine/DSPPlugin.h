// The plugin holder: the base of every channel and effect slot. It owns the loaded plugin
// object, the names, colour and icon the user sees, the HolderID (base of the event IDs of
// its data) and the stored state of its editor window. Plugin hosting adds loading by kind,
// the processing lists and the editor window itself; until then LoadPlugin gives the holder
// a placeholder object that keeps the plugin's state (engine/PluginObject.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/PluginObject.h"

namespace kw {

class TDSPPlugin {
 public:
  TDSPPlugin() = default;
  virtual ~TDSPPlugin() = default;
  TDSPPlugin(const TDSPPlugin&) = delete;
  TDSPPlugin& operator=(const TDSPPlugin&) = delete;

  // Loads the named plugin: 0 when loaded, 1 or more on failure (LastPluginError).
  virtual int32_t LoadPlugin(const TPluginID& id);
  virtual void UnloadPlugin();
  // With user 1 the user's name when one is set, else the default name.
  std::string GetName(int user) const {
    return user == 1 && !UserName.empty() ? UserName : DefaultName;
  }
  virtual void SetName(const std::string& name) { UserName = name; }
  virtual void SetColor(uint32_t colour) { Color = colour; }
  virtual bool IsEffect() const { return false; }
  bool IsLoaded() const { return PluginKind >= 0; }
  int32_t ParamEventIDBase() const { return HolderID + 0x8000; }
  // The name the plugin reports, else the plugin file's title.
  std::string GetPluginName() const { return PluginName; }

  // Editor window state: refreshes EditorFlags, EditorTab and the placement from the open
  // editor window (none exists yet: the stored values stand).
  void StoreEditorState() {}
  // Shows (1), hides (0) or toggles (-1) the editor.
  virtual void SetEditorVisible(int32_t mode);
  bool EditorVisible() const { return (EditorFlags & 1) != 0; }
  void RefreshEditor() {}
  // Brackets a state load; the holder refreshes afterwards.
  void BeginStateLoad() {}
  void EndStateLoad() {}
  // Clears the user name when it is the default name.
  void ClearDefaultHolderName() {
    if (UserName == DefaultName) UserName.clear();
  }

  std::unique_ptr<TPluginObject> Plugin;  // nil when no plugin object is loaded
  int32_t PluginKind = -1;                // -1 nothing loaded, 2 a native plugin object
  std::string UserName;                   // the name the user gave
  std::string DefaultName;                // the plugin's or sample's own name
  std::string PluginName;                 // the loaded plugin's name
  uint32_t Color = 0x565148;
  int32_t IconIndex = 0;
  int32_t HolderID = 0;
  uint8_t SmartDisable = 0;               // the holder's activity watch
  uint8_t ThreadingAllowed = 1;           // the user allows threaded processing
  uint8_t IsMixerSlot = 0;
  int32_t EditorLeft = 0, EditorTop = 0, EditorWidth = 0, EditorHeight = 0;
  int32_t EditorFlags = 0;  // 1 visible, 4 detached, 8 maximized, 0x100 plugin page, 0x200 collapsed
  int32_t EditorTab = 0;
};

// 0 success; 30 the plugin could not be found or opened; 40 the kind cannot be loaded here.
extern int32_t LastPluginError;

}  // namespace kw
