// The mixer window's current track and selection, its keys, its window commands and the
// handlers of the strip controls.
#include <algorithm>

#include "core/ColorTools.h"
#include "core/QuickRegIniFile.h"
#include "engine/TrackRecording.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/MixerParams.h"
#include "engine/MixerRouteCommands.h"
#include "engine/MixerSelection.h"
#include "engine/PluginHostHooks.h"
#include "engine/TransportHooks.h"
#include "gui/base/DroppedFiles.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Messages.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "gui/vcl/Menus.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/EQBandDisplay.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

void TFXForm::SelectTrack(int32_t track, uint32_t flags) {
  uint8_t flagged[kMixerTrackCount];
  for (int32_t t = 0; t < kMixerTrackCount; ++t) flagged[t] = FXTracks[t].Selected != 0;
  const int32_t old = MakeMixerTrackCurrent(track, flags);
  if (old < 0) return;
  // Only the strips whose look changed repaint: the old and new current track and those whose
  // selection flag changed. Repainting all of them made every selection change cost a full
  // window paint.
  for (int32_t t = 0; t < kMixerTrackCount; ++t)
    if (t == old || t == track || flagged[t] != (FXTracks[t].Selected != 0)) InvalidateStrip(t);
  if (old != track) UpdateTrackControls(old);
  if (flags & kSelectScroll) {
    const TFXTrackControls& c = Controls[size_t(track)];
    if (c.Strip && c.Strip->Parent() == TracksPanelM) {
      const int32_t left = c.Strip->Left() + TracksPanelM->HPos();
      ScrollRectIntoView(TracksPanelM, {left, 0, left + c.Strip->Width(), 1});
      if (flags & kSelectStopScroll) StopPanelInertia(TracksPanelM);
    }
  }
  SetCaption("Mixer - " + GetMixerTrackName(track));
  UpdateTrackControls(track);
  UpdateInspector();
  RebuildSendControls();
}

void TFXForm::AutoSelectTrack(int32_t track, bool scroll) {
  if (track < 0 || track >= kMixerTrackCount) return;
  if (ReadSettingBool(kSettingsSection, "AutoSelectBox", true))
    SelectTrack(track, (scroll ? kSelectScroll : 0) | kSelectKeep);
}

void TFXForm::RebuildTracks() {
  RebuildStrips();
  SelectTrack(SelectedTrack, kSelectKeep);
}

void TFXForm::SelectTrackRelative(int32_t delta) { SelectTrack(WrapMixerTrack(SelectedTrack, delta), kSelectScroll); }

void TFXForm::SetTrackSelected(int32_t track, bool on) {
  if (SetMixerTrackSelected(track, on)) {
    InvalidateStrip(track);
    UpdateTrackControls(track);
  }
}

void TFXForm::ClearTrackSelection() {
  for (int32_t t = 0; t < kMixerTrackCount; ++t) SetTrackSelected(t, false);
}

int32_t TFXForm::FindTrackStripAt(TPoint screen) const {
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    const TMixerTrackBtn* b = Controls[size_t(t)].Strip;
    if (!b || !b->Visible() || !b->Parent() || !b->Parent()->Visible()) continue;
    const TPoint p = const_cast<TMixerTrackBtn*>(b)->ScreenToClient(screen);
    if (p.X >= 0 && p.Y >= 0 && p.X < b->Width() && p.Y < b->Height()) {
      // Only where the panel shows it (the middle panel scrolls strips out of sight).
      const TPoint q = b->Parent()->ScreenToClient(screen);
      if (q.X >= 0 && q.X < b->Parent()->ClientWidth()) return t;
    }
  }
  return -1;
}

// ---- the selection items ---------------------------------------------------------------------

void TFXForm::CreateSelectMenu(TMenuItem* parent) {
  auto add = [&](TMenuItem* under, const char* name, const char* caption, TNotifyEvent click, int32_t tag) {
    TQuickMenuItem* i = AddQuickMenuItem(under, -1, caption, click);
    i->SetName(name);
    i->Tag = tag;
    return i;
  };
  SelectMenu = add(parent, "SelectMenu", "&Select", TNotifyEvent(), 0);
  add(SelectMenu, "SelectTargetsMenu", "Tracks this one is routed to", MakeNotify<&TFXForm::SelectMenuClick>(this), 0);
  add(SelectMenu, "SelectSourcesMenu", "Tracks routed to this one", MakeNotify<&TFXForm::SelectMenuClick>(this), 1);
  SelectGroupMenu = add(SelectMenu, "SelectGroupMenu", "Group", MakeNotify<&TFXForm::SelectGroupMenuClick>(this), 2);
  add(SelectMenu, "SelectChannelsMenu", "Channels routed to this track", MakeNotify<&TFXForm::SelectMenuClick>(this), 3);
  SoloMenu = add(parent, "SoloMenu", "Solo", MakeNotify<&TFXForm::SoloMenuClick>(this), 0);
  AltSoloMenu = add(parent, "AltSoloMenu", "Alt solo", MakeNotify<&TFXForm::SoloMenuClick>(this), 1);
}

void TFXForm::SelectRoutedTracks(bool targets) {
  // The current track stays current even when the marks leave it out.
  ApplyMixerTrackMarks(MixerRouteMarks(targets));
  for (int32_t t = 0; t < kMixerTrackCount; ++t) InvalidateStrip(t);
  UpdateAllTrackControls();
}

void TFXForm::SelectMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  if (item->Tag == 3) {
    SelectChannelsRoutedToSelectedTracks();
    return;
  }
  SelectRoutedTracks(item->Tag == 0);
}

void TFXForm::SoloSelectedTracks(int32_t alt) {
  SoloTrack(-1, -1, alt);
  UpdateAllTrackControls();
}

void TFXForm::SoloMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (item) SoloSelectedTracks(int32_t(item->Tag));
}

void TFXForm::SoloSlot(int32_t slot) {
  if (slot < 0 || slot >= kMixerSlots) return;
  bool alone = SlotRows[size_t(slot)].OnBtn->Down();
  for (int32_t i = 0; i < kMixerSlots && alone; ++i)
    if (i != slot && SlotRows[size_t(i)].OnBtn->Down()) alone = false;
  for (int32_t i = 0; i < kMixerSlots; ++i) {
    TQuickBtn* b = SlotRows[size_t(i)].OnBtn;
    const bool down = alone || i == slot;
    if (b->Down() != down) ApplySlotOn(i, down);
  }
}

int32_t TFXForm::WindowCommand(int32_t command, int32_t value) {
  switch (command) {
    case 7: SelectTrackRelative(value); return 1;
    case 8: MoveSelectedTracks(value); return 1;
    case 90:
      if (value > 0) MenuBtnClick(nullptr);
      return 1;
    case 91:
      if (value > 0 && MixInSelect->Visible()) MixInSelect->DropDown();
      return 1;
    default: return 0;
  }
}

void TFXForm::Dispatch(TMessage& m) {
  if (m.Msg == kMixerCommandMessage) {
    m.Result = WindowCommand(int32_t(m.WParam & 0xFFFF), int32_t(m.LParam));
    return;
  }
  if (m.Msg == kMixerBrowseStates) {
    if (!GUIUpdatesSuspended) PluginHostHooks().BrowseToFile(MixerStatesFolder());
    return;
  }
  if (m.Msg == WM_MOUSEWHEEL) {
    // The window's own wheel comes first; the panels pass theirs through PanelMouseWheel.
    const TShiftState shift = KeysToShiftState(uintptr_t(m.WParam) & 0xFFFF);
    if (MixerWheel(shift, HiWordSigned(intptr_t(m.WParam)), LParamToPoint(m.LParam))) {
      m.Result = 1;
      return;
    }
  }
  if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN || m.Msg == WM_KEYUP || m.Msg == WM_SYSKEYUP) {
    // The key's data word (its repeat bit) goes with the keys handed on to the main window.
    const intptr_t kept = fKeyData;
    fKeyData = m.LParam;
    TKwBaseVectorForm::Dispatch(m);
    fKeyData = kept;
    return;
  }
  if (m.Msg == WM_DROPFILES) {
    const TDroppedFiles dropped = TakeDroppedFiles(HDROP(m.WParam));
    m.Result = FilesDropped(dropped.Names, ClientToScreen(dropped.Point)) ? 1 : 0;
    return;
  }
  // Docked, the window behaves as the work panel's other child windows do.
  if (m.Msg == WM_KILLFOCUS) fEnterDown = false;
  if (m.Msg == WM_SETFOCUS && Parent()) {
    FocusDockedChildForm(this);
  } else if (m.Msg == WM_WINDOWPOSCHANGED && Parent()) {
    InvalidatePaintList(Parent());
  }
  TKwBaseVectorForm::Dispatch(m);
}

void TFXForm::FormKeyDown(TObject*, uint16_t& key, TShiftState shift) {
  if (GetCapture()) return;
  const bool ctrl = shift & ssCtrl;
  if (key != VK_RETURN) fEnterDown = false;  // a release that went to another window
  switch (key) {
    case VK_RETURN: {
      // A held Enter acts once.
      const bool repeat = fEnterDown;
      fEnterDown = true;
      if (repeat) break;
      if (ctrl) {
        ViewPPanelBtn->SetDown(!ViewPPanelBtn->Down());
        ViewPPanelBtnClick(ViewPPanelBtn);
      } else if (shift & ssShift) {
        SplitterClick(0, true);  // a right click on the splitter, both side panels
      } else if (MaxBtn && MaxBtn->Visible()) {
        SetMaximized(!Maximized());
      }
      break;
    }
    case VK_ESCAPE: Hide(); break;
    case VK_PRIOR: kw::ShowNextEffectSlot(-1); break;
    case VK_NEXT: kw::ShowNextEffectSlot(1); break;
    case VK_HOME: SelectTrack(0, 0); break;
    case VK_LEFT: SelectTrackRelative(-1); break;
    case VK_RIGHT: SelectTrackRelative(1); break;
    case VK_UP: SelectTrackRelative(-4); break;
    case VK_DOWN: SelectTrackRelative(4); break;
    default:
      if (key >= '0' && key <= '9') {
        const int32_t slot = key == '0' ? 9 : key - '1';
        if (ctrl) {
          SoloSlot(slot);
        } else {
          ApplySlotOn(slot, !SlotRows[size_t(slot)].OnBtn->Down());
        }
        break;
      }
      // The main window's keys (transport, views, the typing keyboard) work in the mixer,
      // docked or floating.
      if (MainForm && MainForm->Perform(WM_KEYDOWN, key, fKeyData) != 0) break;
      return;
  }
  key = 0;
}

void TFXForm::FormKeyUp(TObject*, uint16_t& key, TShiftState) {
  if (key == VK_RETURN) fEnterDown = false;
  // The typing keyboard's notes end where they began.
  if (MainForm && MainForm->Perform(WM_KEYUP, key, fKeyData) != 0) key = 0;
}

// ---- strip and slot controls ------------------------------------------------------------------

void TFXForm::StripControlChange(TObject* sender) {
  auto* c = dynamic_cast<TCustomSelector*>(sender);
  if (!c || fLayingOut) return;
  ProcessEventValue(int32_t(c->Tag), c->Value(), kMixerDispatchMode);
  // The linked fader takes the other selected tracks' volumes along by the same gain ratio.
  if (c != LinkedFader || ((c->Tag - kMixerBase) & 0x3FFFFF) != kTrackVolumeCode) return;
  const int32_t track = int32_t((c->Tag - kMixerBase) >> 22);
  const double ratio = LinkedFaderRatio(FXTracks[track].Volume, FXTracks[track].DragStartVolume);
  for (int32_t i = 0; i <= kLastInsertTrack; ++i) {
    if (i == track || !IsTrackSelected(i)) continue;
    ProcessEventValue(kMixerBase + (i << 22) + kTrackVolumeCode, LinkedFaderVolume(FXTracks[i].DragStartVolume, ratio),
                      kMixerDispatchMode);
  }
}

void TFXForm::SlotControlChange(TObject* sender) {
  // Slot rows and EQ controls carry the ID of track 0: the selected track's part is added.
  auto* c = dynamic_cast<TCustomSelector*>(sender);
  if (!c || fLayingOut) return;
  ProcessEventValue(int32_t(c->Tag) + (SelectedTrack << 22), c->Value(), kMixerDispatchMode);
  if (BandVisual) BandVisual->Invalidate();
}

void TFXForm::MuteBtnClick(TObject* sender) {
  auto* b = dynamic_cast<TQuickBtn*>(sender);
  if (!b) return;
  const int32_t track = int32_t(b->Tag);
  SetTrackEnabled(track, FXTracks[track].Enabled ? 0 : 1);
  SetProjectModified(true);
  UpdateTrackControls(track);
}

void TFXForm::MuteBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t, int32_t) {
  auto* b = dynamic_cast<TQuickBtn*>(sender);
  if (!b) return;
  // The right button, Ctrl or Alt solo the track; the press then never reaches the button, so
  // it neither toggles nor clicks. Multi-touch leaves Alt to the touch gestures.
  const bool alt = (shift & ssAlt) && !(shift & (ssTouch | ssPen));
  const bool solo = button == TMouseButton::mbRight || (shift & ssCtrl) || alt;
  b->SetPressHandling(!solo);
  if (!solo) return;
  SoloTrack(int32_t(b->Tag), -1, alt ? 1 : 0);
  UpdateAllTrackControls();
}

void TFXForm::MuteBtnMouseUp(TObject* sender, TMouseButton, TShiftState, int32_t, int32_t) {
  if (auto* b = dynamic_cast<TQuickBtn*>(sender)) b->SetPressHandling(true);
}

void TFXForm::FXBtnClick(TObject* sender) {
  auto* b = dynamic_cast<TQuickBtn*>(sender);
  if (!b) return;
  const int32_t track = int32_t(b->Tag);
  SetTrackEffectsEnabled(track, !FXTracks[track].EffectsEnabled);
  SetProjectModified(true);
  UpdateTrackControls(track);
}

void TFXForm::ArmBtnClick(TObject* sender) {
  auto* b = dynamic_cast<TQuickBtn*>(sender);
  if (!b) return;
  const int32_t track = int32_t(b->Tag);
  TransportHooks().ToggleTrackArm(track);
  AutoSelectTrack(track);
  SetProjectModified(true);
  UpdateTrackControls(track);
}

void TFXForm::ArmBtnMouseDown(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
  auto* b = dynamic_cast<TQuickBtn*>(sender);
  if (!b || button != TMouseButton::mbRight) return;
  // The right button arms with the file chosen in the save dialog, or disarms.
  const int32_t track = int32_t(b->Tag);
  ArmTrackRecording(track, !FXTracks[track].Armed, true);
  AutoSelectTrack(track, false);
  SetProjectModified(true);
  UpdateTrackControls(track);
}

void TFXForm::ApplySlotOn(int32_t slot, bool on) {
  if (slot < 0 || slot >= kMixerSlots) return;
  SlotRows[size_t(slot)].OnBtn->SetDown(on);
  ProcessEventValue(kMixerBase + (SelectedTrack << 22) + (slot << 16) + kSlotOnCode, on ? 1 : 0, kMixerDispatchMode);
}

void TFXForm::OnBtnClick(TObject* sender) {
  auto* b = dynamic_cast<TQuickBtn*>(sender);
  if (!b) return;
  const int32_t slot = (int32_t(b->Tag) >> 16) & 63;
  // The click of a press: Ctrl solos the slot within the track, else the slot toggles.
  if (GetKeyState(VK_CONTROL) < 0) {
    SoloSlot(slot);
    return;
  }
  const TPluginRack* rack = MixerSlot(SelectedTrack, slot);
  ApplySlotOn(slot, !(rack && rack->On));
}

}  // namespace kw
