// The window of a plugin holder (a channel or a mixer effect slot): the caption bar with the
// plugin's buttons, the top panel with the sheet selector, and the sheets, the first of which
// holds the plugin's own editor: a native child window the plugin draws into, sized by the
// limits the plugin reports. The holder owns the window and reaches it through the plugin host
// hooks (engine/PluginHostHooks); one window per holder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/BaseVectorForm.h"
#include "ui/rack/PluginWindowRules.h"

namespace kw {

class TDSPPlugin;
class TQuickContainer;
class TQuickSheetSelector;
class TVectorSheet;
class TVSTPanel;

// The window's message that steps the holder's preset (word parameter: the step).
constexpr uint32_t kPluginFormStepPreset = 1357;
// The sheet colour behind an editor that names none (platform order: red 25, green 31, blue 35).
constexpr uint32_t kPluginSheetColour = 0x231F19;

class TPluginForm : public TKwBaseVectorForm {
 public:
  explicit TPluginForm(TComponent* owner);
  ~TPluginForm() override;

  TDSPPlugin* Holder = nullptr;
  TSysBtn *SettingsBtn = nullptr, *PrevPresetBtn = nullptr, *NextPresetBtn = nullptr;
  TQuickContainer* TopPanel = nullptr;
  TQuickSheetSelector* SheetSelect = nullptr;
  TVectorSheet* Sheets[psSheetCount] = {};
  TEditorLimits EditorLimits;  // the editor's own limits, as the plugin reported them
  int32_t LayoutState = 2;     // bit 0 layout locked, bit 1 hidden
  bool ShownFlag = false;      // the editor is only attached while set

  TVectorSheet* PluginSheet() const { return Sheets[psPlugin]; }
  // The visible sheet's index, -1 when none is.
  int32_t VisibleSheet() const;
  void SelectSheet(int32_t index);
  // The window can be maximized (its editor is not of a fixed size).
  bool Maximizable() const;
  // The native window the editor was given, null while the editor is closed.
  TVSTPanel* EditorPanel() const { return fEditorPanel.get(); }

  void SetHolder(TDSPPlugin* holder);
  // The sheets enabled for the holder and its caption; the default sheet when the active one
  // went.
  void RefreshControls();
  void SetLayoutEnabled(bool enabled);
  // Opens the editor in the visible plugin sheet, or closes it.
  void AttachEditor();
  void QueryEditorSizeLimits();
  void UpdateSizeLimits();
  void PlaceEditor();
  // The editor's rectangle in the plugin sheet.
  TRect GetEditorRect() const;
  // Shown and hidden as the holder asks; byUser counts the holder's open editors.
  void FormShow(bool byUser);
  void FormHide();
  // The holder's state applied to the window (request: 1 show, 0 hide, -1 the stored state).
  void RestoreState(int32_t request);
  // The window's state written into the holder's editor fields.
  void SaveState();
  void CompactChanged();
  // Keys: Enter, Esc, Page Up/Down (Ctrl: the neighbouring channel), Left/Right the sheets.
  void FormKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  // A dropped file: a channel loads it; an effect slot's plugin takes a ".TST" file, else the
  // file as a preset. False when it was not taken.
  bool FilesDropped(const std::vector<std::string>& files);
  // The window without its holder (the holder goes or forgets it).
  void Release();

 protected:
  void Dispatch(TMessage& message) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;

 private:
  std::unique_ptr<TVSTPanel> fEditorPanel;
  TVectorSheet* fEditorSheet = nullptr;
  void FormResize(TObject* sender);
  void FormActivate(TObject* sender);
  void FormDeactivate(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  void SheetSelectChange(TObject* sender);
  void SettingsBtnClick(TObject* sender);
  void PresetBtnClick(TObject* sender);
  void PluginSheetResize(TObject* sender);
  void CaptionDblClick(TObject* sender);
  void ShowNeighbour(int32_t step, bool ctrl);
};

// The window of a holder, null when it has none.
TPluginForm* PluginFormOf(const TDSPPlugin* holder);
// The window that shows a holder: made when needed (null while the main window is not there).
TPluginForm* CreatePluginForm(TDSPPlugin* holder);

}  // namespace kw
