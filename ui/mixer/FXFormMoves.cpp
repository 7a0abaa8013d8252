// The mixer window's moves: "Move left" / "Move right" in the window menu, the window command
// and Shift+wheel reorder the selected tracks; the wheel over the slot panel moves an effect to
// the slot above or below. The renumbering itself is engine/MixerTrackMoves'.
#include <algorithm>

#include "core/GUIUpdate.h"
#include "engine/MixerSelection.h"
#include "engine/MixerTrackMoves.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/Menus.h"
#include "platform/WinCursor.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"

namespace kw {

void TFXForm::CreateMoveCommands(TMenuItem* parent) {
  static const char* const kNames[] = {"MoveLeftMenu", "MoveRightMenu"};
  static const char* const kCaptions[] = {"Move left", "Move right"};
  for (int32_t i = 0; i < 2; ++i) {
    TQuickMenuItem* item = AddQuickMenuItem(parent, -1, kCaptions[i], MakeNotify<&TFXForm::MoveMenuClick>(this));
    item->SetName(kNames[i]);
    item->Tag = i == 0 ? -1 : 1;
  }
  // The panels pass the wheel to their own handlers (scrolling) only when the window leaves it.
  for (TVectorPanel* panel : {TracksPanelL, TracksPanelM, TracksPanelR, PluginsPanel})
    if (panel) panel->OnMouseWheel = MakeEvent<&TFXForm::PanelMouseWheel>(this);
}

void TFXForm::MoveMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) MoveSelectedTracks(int32_t(item->Tag));
}

void TFXForm::MoveSelectedTracks(int32_t direction) {
  if (direction == 0) return;
  MoveTracks(direction < 0 ? -1 : 1);
  RebuildTracks();
  SelectTrack(SelectedTrack, kSelectKeep | kSelectScroll);
  // Channel windows name their channels' tracks.
  RequestGUIUpdate(TRefresh::ChannelRack);
}

void TFXForm::PanelMouseWheel(TObject*, TShiftState shift, int32_t delta, TPoint mousePos, bool& handled) {
  handled = MixerWheel(shift, delta, mousePos);
}

bool TFXForm::MixerWheel(TShiftState shift, int32_t delta, TPoint screen) {
  if (delta == 0 || (shift & ssDouble)) return false;
  const int32_t direction = delta > 0 ? 1 : -1;
  if (PluginsPanel && PluginsPanel->Visible()) {
    const TPoint p = PluginsPanel->ScreenToClient(screen);
    if (p.X >= 0 && p.Y >= 0 && p.X < PluginsPanel->Width() && p.Y < PluginsPanel->Height()) {
      const TSlotPanelMetrics m = SlotPanelMetrics(SharedPanel->ClientHeight(), MixerWindowScale(this));
      const int32_t g = std::clamp(m.Pitch > 0 ? (p.Y - m.Gap) / m.Pitch : 0, 0, kMixerSlots - 1);
      const int32_t slot = MoveEffectToSlot(SelectedTrack, g, g - direction);
      if (slot >= 0) {
        UpdateAllSlotControls();
        InvalidateStrip(SelectedTrack);
        const TPoint row = PluginsPanel->ClientToScreen({p.X, m.Gap + slot * m.Pitch + m.Knob / 2});
        SetCursorPos(screen.X, row.Y);
      }
      return true;
    }
  }
  if (!(shift & ssShift)) return false;
  const int32_t track = FindTrackStripAt(screen);
  if (track < 0) return true;
  SelectTrack(track, 0);
  MoveSelectedTracks(-direction);
  SelectTrack(SelectedTrack, kSelectScroll | kSelectStopScroll);
  if (const TMixerTrackBtn* strip = Controls[size_t(SelectedTrack)].Strip) {
    const TPoint middle = const_cast<TMixerTrackBtn*>(strip)->ClientToScreen({strip->Width() / 2, 0});
    SetCursorPos(middle.X, screen.Y);
  }
  return true;
}

}  // namespace kw
