// The menus of the channel rack: the channel button's menu, the rack's own menu, the layer
// window's children menu and the sampler window's stretch-length menu. The component that
// opens ChannelMenu carries the channel's index in its tag; LayerMenu and StretchTimeMenu
// act on the plugin window activated last (ActivePluginHolder).
#pragma once

#include <cstdint>
#include <string>

#include "gui/vcl/Component.h"
#include "gui/vcl/ShiftState.h"

namespace kw {

class TQuickPopupMenu;
class TMenuItem;
class TTarlomixMainForm;

class TChannelMenus : public TComponent {
 public:
  explicit TChannelMenus(TTarlomixMainForm* owner);

  TQuickPopupMenu *ChannelMenu = nullptr, *SSMenu = nullptr, *LayerMenu = nullptr, *StretchTimeMenu = nullptr;
  // ChannelMenu.
  TMenuItem *LinePRMenu = nullptr, *LineSetNameMenu = nullptr, *LineWaveMenu = nullptr, *LineCutItselfMenu = nullptr,
            *LineInsertMenu = nullptr, *LineReplaceMenu = nullptr, *LineCloneMenu = nullptr, *LineDelMenu = nullptr,
            *LineCutMenu = nullptr, *LineCopyMenu = nullptr, *LinePasteMenu = nullptr, *LineFill2Menu = nullptr,
            *LineFill4Menu = nullptr, *LineFill8Menu = nullptr, *LineSLMenu = nullptr, *LineSRMenu = nullptr;
  // SSMenu.
  TMenuItem *ChanAddMenu = nullptr, *ChanCloneMenu = nullptr, *ChanDelMenu = nullptr, *ChanUpMenu = nullptr,
            *ChanDownMenu = nullptr, *GroupSelectedMenu = nullptr, *ColorSelectedMenu = nullptr,
            *ColorSelectedGMenu = nullptr, *ColorSelectedRMenu = nullptr, *ChanZipMenu = nullptr,
            *ChanUnzipMenu = nullptr, *ChanRestretchMenu = nullptr, *SSDetachMenu = nullptr;
  // LayerMenu and StretchTimeMenu.
  TMenuItem *SplitChildrenMenu = nullptr, *GroupChildrenMenu = nullptr, *DeleteChildrenMenu = nullptr;
  TMenuItem* TSAutoMenu = nullptr;

  // The rack menu's and the rotate items' shortcut keys among the main window's keys; true
  // when taken (a held key runs its command once).
  bool MenuKey(uint16_t key, TShiftState shift, bool repeat);

  void ChannelMenuPopup(TObject* sender);
  void SSMenuPopup(TObject* sender);
  void LayerMenuPopup(TObject* sender);

  void LinePRMenuClick(TObject* sender);
  void LineSetNameMenuClick(TObject* sender);
  void LineWaveMenuClick(TObject* sender);
  void LineCutItselfMenuClick(TObject* sender);
  void CutMenuClick(TObject* sender);
  void CopyMenuClick(TObject* sender);
  void PasteMenuClick(TObject* sender);
  void LineDelMenuClick(TObject* sender);
  void ChanCloneMenuClick(TObject* sender);
  void ChanUpMenuClick(TObject* sender);
  void GroupSelectedMenuClick(TObject* sender);
  void ColorChanMenuClick(TObject* sender);
  void ColorSelectedRMenuClick(TObject* sender);
  void ChanZipMenuClick(TObject* sender);
  void ChanUnzipMenuClick(TObject* sender);
  void ChanRestretchMenuClick(TObject* sender);
  void SSDetachMenuClick(TObject* sender);
  void LineFillMenuClick(TObject* sender);
  void SLMenuClick(TObject* sender);
  void ChanViewPlugPickerMenuClick(TObject* sender);
  void BrowsePluginDatabaseMenuClick(TObject* sender);
  void BrowsePresetsMenuClick(TObject* sender);
  void SplitChildrenMenuClick(TObject* sender);
  void GroupChildrenMenuClick(TObject* sender);
  void DeleteChildrenMenuClick(TObject* sender);
  void StretchTimeMenuClick(TObject* sender);
  void TSAutoMenuClick(TObject* sender);

  // The two colour dialogs of a gradient, opening on first and last; false when either is
  // cancelled.
  static bool PickTwoColors(uint32_t& first, uint32_t& last);
  // The editor window the active form (or the work panel's active child) is, made the
  // current editor; false when it is none.
  static bool ActivateFocusedEditor();
  // Shows and activates the channel rack in the work area.
  static void FocusChannelRack();

 private:
  TTarlomixMainForm* Form;
  // The sub-menu of "&Add one", "&Insert" and "Replace" (tags 0, 1, 2).
  void FillPluginSubmenu(TMenuItem* parent, bool browseItems);
};

}  // namespace kw
