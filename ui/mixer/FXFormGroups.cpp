// The mixer window's group commands: separators, groups made from the selection and coloured
// alike, the group's selection, the dock side and the rename and colour dialog. The group
// rules are engine/MixerGroups'.
#include "engine/MixerGroups.h"
#include "engine/MixerSelection.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/vcl/Menus.h"
#include "song/ProjectSettings.h"
#include "ui/mixer/FXForm.h"

namespace kw {

// Builds the mixer's group, dock and rename commands and carries them out. UpdateGroupMenu copies
// the selected track's state into the items that CreateGroupMenu stored, so the menu must be
// created first. Commands that change separators, groups or docking end in GroupsChanged, which
// rebuilds the tracks; those that change only names, colours or the selection just refresh the
// controls.
void TFXForm::CreateGroupMenu(TMenuItem* parent) {
  auto add = [&](TMenuItem* under, const char* name, const char* caption, TNotifyEvent click) {
    TQuickMenuItem* i = AddQuickMenuItem(under, -1, caption, click);
    i->SetName(name);
    return i;
  };
  add(parent, "GroupSepMenu", "-", TNotifyEvent());
  RenameTrackMenu = add(parent, "RenameTrackMenu", "&Rename / color...", MakeNotify<&TFXForm::RenameTrackMenuClick>(this));
  SeparatorMenu = add(parent, "SeparatorMenu", "Separator", MakeNotify<&TFXForm::SeparatorMenuClick>(this));
  // The item flips its own check mark before the click handler runs, so SeparatorMenuClick reads
  // the new state.
  SeparatorMenu->AutoCheck = true;
  add(parent, "CreateGroupMenu", "Create group...", MakeNotify<&TFXForm::CreateGroupMenuClick>(this));
  AutoColorGroupMenu =
      add(parent, "AutoColorGroupMenu", "Auto color group", MakeNotify<&TFXForm::AutoColorGroupMenuClick>(this));
  CreateSelectMenu(parent);
  DockMenu = add(parent, "DockMenu", "Dock to", TNotifyEvent());
  static const char* const kSides[] = {"Left", "Middle", "Right"};
  for (int32_t side = 0; side < 3; ++side) {
    TQuickMenuItem* i = AddQuickMenuItem(DockMenu, -1, kSides[side], MakeNotify<&TFXForm::DockMenuClick>(this));
    // The side is stored as the track's dock value: 0 left, 1 middle, 2 right. UpdateGroupMenu
    // compares that value with the item's position, so the order matters.
    i->Tag = side;
    i->SetRadioItem(true);
  }
  CreateMoveCommands(parent);
  if (NewCaption) NewCaption->OnMouseDown = MakeEvent<&TFXForm::CaptionMouseDown>(this);
}

void TFXForm::UpdateGroupMenu() {
  SeparatorMenu->SetChecked(FXTracks[SelectedTrack].GroupStart != 0);
  // Passing false only asks whether there is a group; the commands pass true to select its tracks
  // as well.
  AutoColorGroupMenu->SetEnabled(FindTrackGroup(SelectedTrack, false) > 0);
  for (int32_t side = 0; side < DockMenu->Count(); ++side)
    DockMenu->Items(side)->SetChecked(FXTracks[SelectedTrack].Dock == side);
}

void TFXForm::GroupsChanged() {
  SetProjectModified(true);
  RebuildTracks();
}

void TFXForm::SeparatorMenuClick(TObject*) {
  SetSelectedTrackSeparators(SeparatorMenu->Checked());
  GroupsChanged();
}

void TFXForm::CreateGroupMenuClick(TObject*) {
  // The groups are marked before the dialog opens, so GroupsChanged follows whatever the dialog
  // returns.
  MarkSelectedTrackGroups();
  // The dialog names and colours the current track, and every other selected one after it.
  const TPoint c = ClientToScreen({Width() / 2, Height() / 2});
  RenameMixerTrack(-1, c.X, c.Y, 0);
  GroupsChanged();
}

void TFXForm::AutoColorGroupMenuClick(TObject*) {
  // The loop below recolours every selected insert track, so tracks selected earlier must be
  // dropped first.
  ClearTrackSelection();
  if (FindTrackGroup(SelectedTrack, true) > 0) {
    const int32_t colour = FXTracks[SelectedTrack].Color;
    for (int32_t t = 0; t <= kLastInsertTrack; ++t) {
      if (!IsTrackSelected(t)) continue;
      FXTracks[t].Color = colour;
      SetMixerTrackName(t, FXTracks[t].Name);  // every view of the track shows it again
    }
    SetProjectModified(true);
  }
  // Runs even when no group was found, because the selection has been cleared by then.
  UpdateAllTrackControls();
  for (int32_t t = 0; t < kMixerTrackCount; ++t) InvalidateStrip(t);
}

void TFXForm::SelectGroupMenuClick(TObject*) {
  FindTrackGroup(SelectedTrack, true);
  for (int32_t t = 0; t < kMixerTrackCount; ++t) InvalidateStrip(t);
  UpdateAllTrackControls();
}

void TFXForm::DockMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  DockSelectedTracks(int32_t(item->Tag));
  GroupsChanged();
}

void TFXForm::CaptionMouseDown(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t) {
  if (button != TMouseButton::mbMiddle) return;
  // The dialog opens under the mouse, centred on the caption bar.
  const TPoint at = NewCaption->ClientToScreen({x, NewCaption->Height() / 2});
  if (RenameMixerTrack(-1, at.X, at.Y, 0)) UpdateAllTrackControls();
}

void TFXForm::RenameTrackMenuClick(TObject*) {
  // The dialog opens at the window's centre: in a window of 800 by 600, at client point 400, 300.
  const TPoint c = ClientToScreen({Width() / 2, Height() / 2});
  if (RenameMixerTrack(-1, c.X, c.Y, 0)) UpdateAllTrackControls();
}

}  // namespace kw
