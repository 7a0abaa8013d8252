// The window side of the plugin host: what a plugin's calls ask of the main window, the
// editors, the browser, the mixer and the plugin windows. The windows implement it and
// start-up installs that implementation; headless, in tests and before the windows exist,
// these defaults answer: nothing is shown, nothing is chosen, handles and states are 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kw {

class TDSPPlugin;

// A picture of a plugin's editor.
struct TEditorPicture {
  int32_t Width = 0, Height = 0;
  int32_t PixelsPerInch = 96;
  std::vector<uint8_t> Pixels;  // RGB, top row first, no padding
};
// The display copy of an editor thumbnail: a bitmap of the window layer, which makes it and
// draws it.
class TThumbnailBitmap {
 public:
  virtual ~TThumbnailBitmap() = default;
};
class TPublicChannel;

// The bits of a parameter-menu entry's state word.
constexpr int32_t kParamMenuChecked = 1, kParamMenuDisabled = 2;

class TPluginHostHooks {
 public:
  virtual ~TPluginHostHooks() = default;

  // ---- The parameter menu of a plugin parameter (event ID id).
  // The state word of entry item: kParamMenuChecked and kParamMenuDisabled.
  virtual int32_t ParamMenuItemState(int32_t item, int32_t id) { return 0; }
  // The caption of the main window's parameter-menu item, empty when there is none.
  virtual std::string ParamMenuItemCaption(int32_t item) { return std::string(); }
  // An automation clip channel for the parameter, its clip placed on the playlist.
  virtual void CreateAutomationClip(int32_t id);
  // The remote-control dialog and the generic link dialog for the parameter.
  virtual void ShowRemoteControlDialog(int32_t id) {}
  virtual void ShowGenericLinkDialog(int32_t id) {}
  // The floating parameter control beside the mouse cursor.
  virtual void ShowParamControl(int32_t id) {}
  // The picker pop-up of a parameter (mode, value, target ID).
  virtual void ShowPickerList(int32_t mode, int32_t value, int32_t id) {}

  // ---- The plugin's editor window (the holder's window: ui/rack/PluginForm). Headless there
  // is none: nothing is made and the holder's stored editor state stands.
  // Makes the holder's window when it has none, with the stored state applied; false when no
  // window could be made.
  virtual bool CreateEditor(TDSPPlugin* holder) { return false; }
  // Applies the stored state to the holder's window (request as SetEditorVisible's, -1: keep).
  virtual void RestoreEditorState(TDSPPlugin* holder, int32_t request) {}
  // The window's state written into the holder's editor fields.
  virtual void SaveEditorState(TDSPPlugin* holder) {}
  // Shows the holder's window (made when needed, brought to the front) or hides it.
  virtual void ShowEditorWindow(TDSPPlugin* holder, bool show) {}
  // The holder's window goes (its state saved first); keepForm: only its links are cleared.
  virtual void DestroyEditor(TDSPPlugin* holder, bool keepForm) {}
  // The holder's compact flag changed: the window lays itself out again.
  virtual void CompactChanged(TDSPPlugin* holder) {}
  // The window reloads its controls from the holder.
  virtual void RefreshEditor(TDSPPlugin* holder) {}
  // The editor is measured again after the plugin changed its size.
  virtual void EditorResized(TDSPPlugin* holder) {}
  // The visible editor is collapsed to its caption bar (true) or expanded (false).
  virtual void CollapseEditor(TDSPPlugin* holder, bool collapse) {}
  // The visible editor is brought to the front.
  virtual void BringEditorToFront(TDSPPlugin* holder) {}
  // The holder's window leaves the work panel for the desktop (true) or joins it again,
  // keeping its place on the screen, and is shown; false when the holder has no window.
  virtual bool SetEditorDetached(TDSPPlugin* holder, bool detached) { return false; }
  // The work panel's client origin on the screen (0, 0 headless, where there is none).
  virtual void WorkPanelOrigin(int32_t& x, int32_t& y) { x = y = 0; }

  // The plugin window's two preset-step buttons are shown or hidden and its caption laid out
  // again.
  virtual void ShowPresetButtons(TDSPPlugin* holder, bool visible) {}
  // A program or preset file was loaded under that name: the plugin window's hint, and the
  // channel's name when "Auto name channels" is on and no project is loading.
  virtual void PresetLoaded(TDSPPlugin* holder, const std::string& name, bool projectLoading) {}
  // The plugin window's editor read into out (24-bit RGB rows, top first, with the window's
  // pixel density); false when there is no editor window to read.
  virtual bool CaptureEditor(TDSPPlugin* holder, TEditorPicture& out) { return false; }
  // The display copy of a thumbnail just made: 32-bit with its drop shadow, drawn blended;
  // null where nothing shows thumbnails.
  virtual std::unique_ptr<TThumbnailBitmap> DisplayThumbnail(const TEditorPicture& picture) { return nullptr; }
  // The display copy of a thumbnail file (".png" or ".bmp"): scaled to the screen's pixel
  // density, then given its shadow; null when it cannot be read or nothing shows thumbnails.
  virtual std::unique_ptr<TThumbnailBitmap> LoadDisplayThumbnail(const std::string& fileName) { return nullptr; }
  // ---- The main window.
  // The main window's handle (0 headless).
  virtual intptr_t MainWindowHandle() { return 0; }
  // The command "Enable MIDI output".
  virtual void EnableMIDIOutput() {}
  // The hint bar shows the text at once.
  virtual void SetHintBarTextNow(const std::string& text);
  // The channel's sample chosen with the open-file dialog.
  virtual void BrowseSample(TPublicChannel* channel) {}
  // The open-sample dialog starting at fileName; true with the chosen file in fileName.
  virtual bool OpenSampleDialog(std::string& fileName) { return false; }
  // The plugin database shown in the browser: generators (1), effects (2), "Installed" (4), "New" (8).
  virtual void RevealPluginDatabase(int32_t flags) {}
  // The default state-file folder of a data sub-folder; empty when none.
  virtual std::string StateSavePath(const std::string& folder) { return std::string(); }
  // The first operation of the shared GUI animation timer.
  virtual intptr_t AnimationTimerValue() { return 0; }
  // The work panel's one-pixel repaint that "Force refreshes" asks for; the request cleared.
  virtual void ForceWorkPanelRefresh() {}
  // The title of the project's file, empty when it has none.
  virtual std::string ProjectFileTitle() { return std::string(); }
  // The pattern button released, then the render dialog for a project name.
  virtual void OpenRenderDialog(const std::string& name) {}

  // ---- Editors, browser and tools.
  // A new audio-clip channel playing the file from the playlist's position; its index, or
  // -1 when none was made.
  virtual int32_t AddAudioClip(const std::string& fileName) { return -1; }
  // The browser's "current project" branch, when open, selects the holder's parameter node of
  // that event ID (when the holder's node is expanded).
  virtual void SelectProjectBranchParam(TDSPPlugin* holder, int32_t eventID) {}
  // The plugin database's folder in the browser (shown first, its filter cleared): false when
  // its node cannot be found; else the subcategory folders (visible folders without folder
  // children) counted, and those that are expanded or focused as targets.
  virtual bool PluginDatabaseTargets(const std::string& root, std::vector<std::string>& targets,
                                     int32_t& subcategories) {
    return false;
  }
  // The browser's tree is read again from the disk.
  virtual void RefreshBrowser() {}
  // The Shift key is held down.
  virtual bool ShiftHeld() { return false; }
  // The browser is shown and points at the file.
  virtual void BrowseToFile(const std::string& fileName) {}
  // The file goes first in the recent files.
  virtual void AddRecentFile(const std::string& fileName) {}
  // The audio editor window opens the file (reuse: in the window open now); false when no
  // window took it (headless: none).
  virtual bool OpenInAudioEditor(bool reuse, const std::string& fileName) { return false; }
};

// The installed hooks (the defaults until start-up installs the windows' implementation).
TPluginHostHooks& PluginHostHooks();
// The hooks start-up installed, null while the defaults answer (also during the static
// destructions at the program's end, when the defaults may be gone).
TPluginHostHooks* InstalledPluginHostHooks();
// Installs hooks (null: the defaults); returns the previous ones (null for the defaults).
TPluginHostHooks* SetPluginHostHooks(TPluginHostHooks* hooks);

}  // namespace kw
