// The playlist track menu: names, colours, sizes, groups and locks one track, sets its
// performance settings, lists the clip sources used on it, and inserts, deletes and moves
// tracks. The track header panel opens it for the track under a right click.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/vcl/Component.h"

namespace kw {

class TAUTracksPanel;
class TMenuItem;
class TQuickPopupMenu;

// The clip source new clips take (a channel clip's or a pattern clip's item ID; -1 none).
extern int32_t PlaylistClipTemplate;

class TPLTrackMenu : public TComponent {
 public:
  explicit TPLTrackMenu(TAUTracksPanel* panel);

  TAUTracksPanel* const Panel;
  TQuickPopupMenu* Menu = nullptr;
  int32_t Track = -1;  // the menu's track; below 0 none
  TMenuItem *RenameItem = nullptr, *AutoNameItem = nullptr, *AutoNameClipsItem = nullptr, *PerfItem = nullptr,
            *SizeItem = nullptr, *LockSizeItem = nullptr, *GroupItem = nullptr, *ColorGroupItem = nullptr,
            *SourceItem = nullptr, *LockContentItem = nullptr, *InsertItem = nullptr, *DeleteItem = nullptr,
            *UpItem = nullptr, *DownItem = nullptr, *QueueItem = nullptr, *TolerantItem = nullptr,
            *MergeItem = nullptr, *InstancesItem = nullptr;
  std::vector<TMenuItem*> PerfRadios[4];  // press, motion, trigger sync, position sync

  // Opens the menu for the track at a screen point; with an item, opens that submenu alone.
  void OpenAt(int32_t track, int32_t x, int32_t y, TMenuItem* item = nullptr);
  // The check and enable states of the track's items, and its clip sources rebuilt.
  void Prepare();

  void RenameClick(TObject* sender);
  void AutoNameClick(TObject* sender);
  void AutoNameClipsClick(TObject* sender);
  void PerfClick(TObject* sender);
  void SizeClick(TObject* sender);
  void LockSizeClick(TObject* sender);
  void GroupClick(TObject* sender);
  void ColorGroupClick(TObject* sender);
  void SourceClick(TObject* sender);
  void LockContentClick(TObject* sender);
  // The track's pattern clips merged into one pattern.
  void MergeClick(TObject* sender);
  // The selected pattern instances (none selected: the current pattern's) become clips here.
  void InstancesClick(TObject* sender);
  void InsertClick(TObject* sender);
  void DeleteClick(TObject* sender);
  void MoveClick(TObject* sender);
};

}  // namespace kw
