// The windows' side of the plugin host's hooks (engine/PluginHostHooks): what a plugin's
// calls ask of the main window. Start-up installs it; what the windows do not offer yet
// keeps the headless answer.
#pragma once

#include "engine/PluginHostHooks.h"

namespace kw {

class TPluginWindowHooks : public TPluginHostHooks {
 public:
  // Holders freed in the process's last teardown, after these hooks, find none installed.
  ~TPluginWindowHooks() override;
  intptr_t MainWindowHandle() override;
  // The main menu's "Enable MIDI output" switched on (ui/main/MainMenu.cpp).
  void EnableMIDIOutput() override;
  // On the GUI thread the main window shows it at once; elsewhere as the default does.
  void SetHintBarTextNow(const std::string& text) override;
  // Reads the editor panel the holder's editor was given as its parent.
  bool CaptureEditor(TDSPPlugin* holder, TEditorPicture& out) override;
  // Thumbnails as the bitmaps the windows draw, with their drop shadow.
  std::unique_ptr<TThumbnailBitmap> DisplayThumbnail(const TEditorPicture& picture) override;
  std::unique_ptr<TThumbnailBitmap> LoadDisplayThumbnail(const std::string& fileName) override;
  // The open project's file name without folder and extension.
  std::string ProjectFileTitle() override;
  // The render dialog for a file of that name beside the project (a WAV file unless the name
  // says otherwise).
  void OpenRenderDialog(const std::string& name) override;
  // The parameter menu's link commands: the link dialogs for the parameter.
  void ShowRemoteControlDialog(int32_t id) override;
  void ShowGenericLinkDialog(int32_t id) override;
  // The parameter menu's entries for a plugin's own menu (ParamMenus.cpp): the state word of
  // entry item (WheelMenu item item + 5) for the ID, the caption of WheelMenu item item.
  int32_t ParamMenuItemState(int32_t item, int32_t id) override;
  std::string ParamMenuItemCaption(int32_t item) override;
  // The floating parameter control beside the mouse cursor; the automation clip for the ID.
  void ShowParamControl(int32_t id) override;
  void CreateAutomationClip(int32_t id) override;
  // The audio editor window in the work panel takes the file (an empty name only opens it).
  bool OpenInAudioEditor(bool reuse, const std::string& fileName) override;
  // The main window's sound-file dialog (SoundFileDialog.cpp) and the playlist's audio clips.
  void BrowseSample(TPublicChannel* channel) override;
  bool OpenSampleDialog(std::string& fileName) override;
  int32_t AddAudioClip(const std::string& fileName) override;
  // The picker pop-up (ui/browser/PickerForm), opened or, when open, closed.
  void ShowPickerList(int32_t mode, int32_t value, int32_t id) override;
  // The holders' windows (ui/rack/PluginForm, answered in ui/rack/PluginFormHooks.cpp).
  bool CreateEditor(TDSPPlugin* holder) override;
  void RestoreEditorState(TDSPPlugin* holder, int32_t request) override;
  void SaveEditorState(TDSPPlugin* holder) override;
  void ShowEditorWindow(TDSPPlugin* holder, bool show) override;
  void DestroyEditor(TDSPPlugin* holder, bool keepForm) override;
  void CompactChanged(TDSPPlugin* holder) override;
  void RefreshEditor(TDSPPlugin* holder) override;
  void EditorResized(TDSPPlugin* holder) override;
  void CollapseEditor(TDSPPlugin* holder, bool collapse) override;
  void BringEditorToFront(TDSPPlugin* holder) override;
  bool SetEditorDetached(TDSPPlugin* holder, bool detached) override;
  void WorkPanelOrigin(int32_t& x, int32_t& y) override;
  // The browser: a coalesced re-read, the recent files (ui/main/BrowserHooks.cpp).
  void RefreshBrowser() override;
  void AddRecentFile(const std::string& fileName) override;
  // The browser's open current-project branch focuses the tweaked parameter's row.
  void SelectProjectBranchParam(TDSPPlugin* holder, int32_t eventID) override;
  void BrowseToFile(const std::string& fileName) override;
  void RevealPluginDatabase(int32_t flags) override;
  // The browser's subcategory folders of the plugin database a favourite goes to.
  bool PluginDatabaseTargets(const std::string& root, std::vector<std::string>& targets,
                             int32_t& subcategories) override;
  void ShowPresetButtons(TDSPPlugin* holder, bool visible) override;
};

TPluginWindowHooks& PluginWindowHooks();

}  // namespace kw
