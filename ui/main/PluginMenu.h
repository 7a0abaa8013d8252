// The pop-up menu of a plugin holder (a channel or an effect slot): presets, the spare state,
// threading options, slot moves, the editor window and, for channels, the channel state, the
// mixer routing and the "Sa&mple" and "&Articulator" sub-menus. The component that opens it
// carries the holder in its tag; without one it acts on the plugin window activated last
// (ActivePluginHolder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/vcl/Component.h"

namespace kw {

class TDSPPlugin;
class TExPlugin;
class TMenuItem;
class TQuickPopupMenu;
class TTarlomixMainForm;

class TPluginMenus : public TComponent {
 public:
  explicit TPluginMenus(TTarlomixMainForm* owner);

  TQuickPopupMenu* PluginMenu = nullptr;
  TMenuItem *FavPlugMenu = nullptr, *PianoRollMenu = nullptr, *ChooseStateMenu = nullptr,
            *BrowsePresetsMenu = nullptr, *SaveStateMenu = nullptr, *AddToPDBMenu = nullptr,
            *PlugSpareToMenu = nullptr, *PlugSpareFlipMenu = nullptr, *LinkParamsMenu = nullptr,
            *BrowseParamsMenu = nullptr, *WantTPMenu = nullptr, *SmartDisableMenu = nullptr, *MoveSepMenu = nullptr,
            *MoveUpMenu = nullptr, *MoveDownMenu = nullptr, *ViewEditorMenu = nullptr, *MakeThumbnailMenu = nullptr,
            *SetPlugNameMenu = nullptr, *PDetachMenu = nullptr, *PHelpSepMenu = nullptr, *PHelpMenu = nullptr,
            *PTutMenu = nullptr, *ChanSepMenu = nullptr, *SaveChanStateMenu = nullptr, *AssignFXMenu = nullptr,
            *SampleMenu = nullptr, *ACMenu = nullptr;
  // "Sa&mple".
  TMenuItem *ReloadSampleMenu = nullptr, *SaveSampleMenu = nullptr, *EditSampleMenu = nullptr,
            *SampleTempoDetectMenu = nullptr, *GetSamplePropMenu = nullptr, *ViewSpecMenu = nullptr,
            *ViewStereoMenu = nullptr, *PToolsSepMenu = nullptr;
  // "&Articulator".
  TMenuItem *ACCopyMenu = nullptr, *ACPasteMenu = nullptr;

  // The holder the menu works on, set at each opening.
  TDSPPlugin* PluginMenuHolder = nullptr;
  // The preset files of the holder as the preset sub-menu lists them.
  std::vector<std::string> ExternalPresetList;
  // Preset names in one list rather than in their folders ("Tree display" off).
  static bool PresetFlatList;

  // Opens the menu at a screen point for the opener (whose tag holds the holder, or 0);
  // item: that sub-menu is shown open.
  void Open(TComponent* opener, int32_t x, int32_t y, TMenuItem* item = nullptr);

  void PluginMenuPopup(TObject* sender);
  void FillPresetMenu(TMenuItem* item, bool randomize);
  void ProgramSelectItemClick(TObject* sender);
  void RandomizeMenuClick(TObject* sender);
  void HybridizeMenuClick(TObject* sender);
  void TreeDisplayMenuClick(TObject* sender);
  void PianoRollMenuClick(TObject* sender);
  void BrowsePresetsMenuClick(TObject* sender);
  void SaveStateMenuClick(TObject* sender);
  void AddToPDBMenuClick(TObject* sender);
  void PlugSpareToMenuClick(TObject* sender);
  void PlugSpareFlipMenuClick(TObject* sender);
  void BrowseParamsMenuClick(TObject* sender);
  void LinkParamsMenuClick(TObject* sender);
  void MakeThumbnailMenuClick(TObject* sender);
  void PHelpMenuClick(TObject* sender);
  void WantTPMenuClick(TObject* sender);
  void SmartDisableMenuClick(TObject* sender);
  void MoveMenuClick(TObject* sender);
  void ViewEditorMenuClick(TObject* sender);
  void SetPlugNameMenuClick(TObject* sender);
  void PDetachMenuClick(TObject* sender);
  void SaveChanStateMenuClick(TObject* sender);
  void AssignFXMenuClick(TObject* sender);
  void FXViewPlugPickerMenuClick(TObject* sender);
  void FXViewPBMoreMenuClick(TObject* sender);
  void BrowseFXPresetsMenuClick(TObject* sender);
  // "Sa&mple".
  void ReloadSampleMenuClick(TObject* sender);
  void SaveSampleMenuClick(TObject* sender);
  void EditSampleMenuClick(TObject* sender);
  void SampleTempoDetectMenuClick(TObject* sender);
  void GetSamplePropMenuClick(TObject* sender);
  void ViewSpecMenuClick(TObject* sender);
  // "&Articulator".
  void ACCopyMenuClick(TObject* sender);
  void ACPasteMenuClick(TObject* sender);
  void ACToolMenuClick(TObject* sender);

  // ---- The plugin database's favourites.
  // The favourites, generators first: paths below each branch folder without extension
  // (a category folder is a sub-menu), and the files they were found as.
  std::vector<std::string> PluginDatabaseLists[2], PluginDatabaseFiles[2];
  // Reads both branches and refills "&Select" here and the channel menus' "&Add one",
  // "&Insert" and "Replace" after their own first items.
  void RebuildPluginDatabaseMenus();
  // Deletes the menu's items from the end down to keep, then adds the list's entries.
  static void FillMenuFromList(const std::vector<std::string>& list, TMenuItem* menu, int32_t keep,
                               const TNotifyEvent& onClick);
  // An effect favourite: into the menu's holder, or (from the main menu's "Add") a free slot
  // of the current mixer track.
  void PluginSelectItemClick(TObject* sender);
  // A generator favourite of "&Add one" (mode 0), "&Insert" (1) or "Replace" (2).
  void GeneratorFavouriteClick(TObject* sender);
  void LoadGeneratorFavourite(int32_t index, int32_t mode);

  // Moves the menu's effect to target (wrapping in 0..9) with the automation of both slots;
  // the slot used, -1 without an effect.
  int32_t MoveEffectToSlot(int32_t target);
  // The remembered names the channel-state dialog opens on (the bass synthesizer's own);
  // empty until the first one opens in the program folder's channel presets.
  std::string ChannelStateFile, Vorn7StateFile;
  // The file a preset dragged out of the menu is written to: the holder's name (else its
  // plugin's) as a valid, unique file name in the state save folder.
  static std::string PresetDragFileName(const TExPlugin& holder);
  // "Save preset &as..." dragged out: true when it dropped on a window that took it.
  bool DragPresetOut();

 private:
  TTarlomixMainForm* Form;
  bool OpenedFromMixerSlot = false;
  TExPlugin* Holder() const;
};

// The holder a tag names when it is one of the channels or effect slots; else null.
TDSPPlugin* HolderFromTag(intptr_t tag);

}  // namespace kw
