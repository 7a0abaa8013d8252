#include "ui/playlist/PerformanceView.h"
#include "ui/settings/SettingsForm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/PerformanceMode.h"
#include "engine/PlaylistClips.h"
#include "core/EngineLocks.h"
#include "core/UserQuestions.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "gui/base/SysBtn.h"
#include "gui/base/TouchInput.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/controls/QuickPaintBox.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "midi/RemoteControlServices.h"
#include "platform/MessageBox.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"
#include "song/Undo.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EventEditForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/ClipLanes.h"

namespace kw {

namespace {
// The track a mouse press launched on, for its release (-1 none).
int32_t gHeldTrack = -1;
// Each track's controls come from a MIDI slot of their own, past the real ports.
constexpr int32_t kTrackCtrlSlotBase = 383;
constexpr int32_t kTrackCtrlNumber = 43;
// Per track, the values of its performance controls when the finger playing them came down.
int32_t gCtrlBases[kPlaylistTracks][3] = {};

// What a finger launched, kept in its contact: the track (-1 none, -2 a second finger on a
// held clip), the clip or scene (-1 none) and the flags.
enum { kUserTrack = 0, kUserValue = 1, kUserFlags = 2 };

// The launch flags of a finger from the keys held.
int32_t TouchLaunchFlags() {
  const TShiftState keys = KeyboardShiftState();
  int32_t flags = 3;
  if (keys & ssAlt) flags += 8;
  if (keys & ssCtrl) flags += 0x80;
  if ((keys & ssShift) || LiveQueueDown()) flags += 4;
  return flags;
}

// The scene (block) at a tick of the ruler: none outside the performance area.
int32_t SceneAt(int32_t tick) {
  if (tick < 0 || tick >= PerformanceAreaLength()) return -1;
  return LiveBlockAt(tick);
}

// The scene a ruler point launches: the marker's under it, else the block at its tick; none
// outside the area.
int32_t RulerSceneAt(TEventEditForm* pl, int32_t x, int32_t y) {
  bool onHandle = false;
  const int32_t marker = pl->MarkerAtPixel(x, y, onHandle);
  const int32_t scene = marker >= 0 ? SceneAt(pl->Marks.At(marker).Pos)
                                    : SceneAt(int32_t(std::max(0.0, pl->View.TickAt(x))));
  if (scene < 0 || LiveBlockStart(scene) >= PerformanceAreaLength()) return -1;
  return scene;
}

// A new finger on a track's launch area (clip -1) or on a clip of the area.
void TouchLaunch(TTouchContact& c, int32_t track, int32_t clip) {
  int32_t flags = TouchLaunchFlags();
  if (clip >= 0) flags += 0x10000;
  // A second finger on what another already holds launches nothing of its own.
  for (const TTouchContact& other : TouchEngine->Contacts)
    if (&other != &c && other.User[kUserTrack] == track && other.User[kUserValue] == clip) {
      track = -2;
      if (HoldClickEnabled()) flags += 8;
      break;
    }
  c.User[kUserTrack] = track;
  c.User[kUserValue] = clip;
  c.User[kUserFlags] = flags;
  ModelHooks().TriggerLiveClip(track, clip, flags, -1);
}

// The release of a finger that launched on a track: a swipe first adds its gesture.
void TouchRelease(TTouchContact& c, bool header) {
  const int32_t track = c.User[kUserTrack];
  if (track < 1 || track >= kPlaylistTracks) return;
  const int32_t clip = c.User[kUserValue];
  int32_t& flags = c.User[kUserFlags];
  if (HoldClickEnabled()) {
    constexpr float pi = std::numbers::pi_v<float>;
    const float angle = TouchContactFlickAngle(c);
    if (angle >= 0) {
      if (header && (angle <= 0.2f * pi || angle >= 1.8f * pi)) {
        if (MainForm && MainForm->HandleAllocated()) PostMessage(MainForm->Handle(), WM_LIVETRACKSWIPE, uintptr_t(track), 0);
      } else if (angle >= 0.3f * pi && angle <= 0.7f * pi) {
        flags |= 0x80;
        ModelHooks().TriggerLiveClip(track, clip, flags, -1);
      }
    }
  }
  ModelHooks().TriggerLiveClip(track, clip, flags + 0x20, -1);
  c.User[kUserTrack] = -1;
}

// A new finger on the lanes (a clip of the area or a track's launch area) or on a header.
void TouchDown(TTouchContact& c, TEventEditForm* pl, TEventPanel_AU* lanes, TAUTracksPanel* header) {
  c.User[kUserTrack] = c.User[kUserValue] = -1;
  const int32_t x = int32_t(std::floor(c.X)), y = int32_t(std::floor(c.Y));
  int32_t track = 0, clip = -1;
  if (header) {
    // The whole header row is the track's launch area.
    track = header->TrackAt(y);
  } else {
    // Past the area (or left of the song) the lanes launch nothing.
    const double tick = pl->View.TickAt(x);
    if (tick < 0 || tick >= PerformanceAreaLength()) return;
    track = lanes->TrackAtY(y);
    const int32_t hit = lanes->ClipAt(x, y);
    if (hit >= 0 && SongPlaylist->Item(hit)->Pos < PerformanceAreaLength()) clip = hit;
  }
  if (track < 1 || track >= kPlaylistTracks) return;
  TouchLaunch(c, track, clip);
}

}  // namespace

bool LiveQueueDown() { return PlaylistForm && PlaylistForm->LiveQueueBtn && PlaylistForm->LiveQueueBtn->Down(); }

bool SetTrackPerformanceValue(int32_t track, int32_t which, int32_t value, bool relative, bool refreshBase) {
  if (track < 1 || track >= kPlaylistTracks || which < 0 || which > 2) return false;
  TPLTrackInfo& info = PlaylistTrackTable[track];
  int64_t v = value;
  if (relative) {
    if (refreshBase) gCtrlBases[track][which] = info.CtrlValues[which];
    v += gCtrlBases[track][which];
  }
  v = std::clamp<int64_t>(v, 0, 65536);
  if (v == info.CtrlValues[which]) return false;
  info.CtrlValues[which] = int32_t(v);
  // Each track sends from a slot of its own, so links can tell the tracks apart.
  if (PluginInDevice)
    PluginInDevice->PluginController(which + 1, kTrackCtrlNumber, 0x2B, int32_t(v), track + kTrackCtrlSlotBase);
  if (PlaylistForm && PlaylistForm->AUTracksPanel) PlaylistForm->AUTracksPanel->Invalidate();
  return true;
}

void RefreshTrackPerformanceValues() {
  for (int32_t t = 1; t < kPlaylistTracks; ++t)
    for (int32_t w = 0; w < 3; ++w) {
      // A control shows the parameter its link drives; a formula's link cannot be read back
      // into the control's value, and an unlinked control keeps its own.
      const double v = LinkedValueOfKey(MakeControllerKey(t + kTrackCtrlSlotBase, w + 1, kTrackCtrlNumber), true);
      if (v < 0) continue;
      PlaylistTrackTable[t].CtrlValues[w] = int32_t(std::clamp<long>(std::lround(v * 65536), 0, 65536));
    }
  if (PlaylistForm && PlaylistForm->AUTracksPanel) PlaylistForm->AUTracksPanel->Invalidate();
}

bool HeaderLaunch(int32_t track, TShiftState shift) {
  if (!PerformanceMode || !TransportHooks().PlayButtonDown() || track < 1 || track >= kPlaylistTracks) return false;
  int32_t flags = (shift & ssAlt) ? 11 : 3;
  if (shift & ssCtrl) flags += 0x80;
  if ((shift & ssShift) || LiveQueueDown()) flags += 4;
  ModelHooks().TriggerLiveClip(track, -1, flags, -1);
  return true;
}

bool RulerLaunch(TEventEditForm* pl, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (!pl || pl->Kind != kPlaylistEditor || !PerformancePlaying()) return false;
  const int32_t scene = RulerSceneAt(pl, x, y);
  if (scene >= 0) {
    int32_t flags = (shift & ssAlt) ? 139 : 131;
    if (shift & ssCtrl) flags += 256;
    if ((shift & ssShift) || LiveQueueDown()) flags += 4;
    // The right button stops the scene's tracks instead.
    ModelHooks().TriggerLiveClip(-1, button == TMouseButton::mbRight ? -1 : scene, flags, -1);
  }
  SetCaptureControl(nullptr);
  return true;
}

void SwitchPlaylistPerformanceMode() {
  SwitchPerformanceMode();
  if (!PlaylistForm) return;
  // The header's rows take the mode's layout; the ruler and the clips show the area.
  if (PlaylistForm->AUTracksPanel) PlaylistForm->AUTracksPanel->ApplyTrackHeight();
  if (PlaylistForm->TimePanel) PlaylistForm->TimePanel->Invalidate();
  if (PlaylistForm->ClipLanes) PlaylistForm->ClipLanes->Invalidate();
  UpdateLiveTouch();
  UpdateLiveTools();
  // The headers show what the linked parameters hold now.
  if (PerformanceMode) RefreshTrackPerformanceValues();
}

bool PerformancePlaying() {
  return PerformanceMode && PerformanceAreaLength() > 0 && SongMode == 1 && PlayState == 1;
}

void UpdateLiveTools() {
  TEventEditForm* pl = PlaylistForm;
  if (!pl || !pl->PLClipSelect) return;
  // While the mode plays the clip focus gives way to the queue button.
  const bool live = PerformancePlaying();
  if (pl->PLClipSelect->Visible() != live) return;
  pl->PLClipSelect->SetVisible(!live);
  // A hidden queue button left down would go on queuing every launch.
  if (!live && pl->LiveQueueBtn) pl->LiveQueueBtn->SetDownNow(false);
  UpdateClipOptionButtons(*pl);
  LayoutSelectorButtons(*pl);
}

bool PerformancePress(TEventPanel_AU* lanes, int32_t clip, TShiftState shift) {
  if (!PerformanceMode || !SongPlaylist || clip < 0 || clip >= SongPlaylist->Count) return false;
  const TPLEvent* item = SongPlaylist->Item(clip);
  if (item->Pos >= PerformanceAreaLength()) return false;
  const int32_t track = ClipTrack(item);
  if (track < 1 || track >= kPlaylistTracks) return false;
  int32_t flags = 0x10003;
  if (shift & ssAlt) flags += 8;
  if (shift & ssCtrl) flags += 0x80;
  if ((shift & ssShift) || LiveQueueDown()) flags += 4;
  gHeldTrack = track;
  ModelHooks().TriggerLiveClip(track, clip, flags, -1);
  if (lanes) lanes->Invalidate();
  return true;
}

bool PerformanceRelease(TEventPanel_AU* lanes) {
  if (gHeldTrack < 0) return false;
  const int32_t track = gHeldTrack;
  gHeldTrack = -1;
  const int32_t target = PlaylistTrackTable[track].NextLivePos;
  ModelHooks().TriggerLiveClip(track, target < 0 ? -1 : target >> 16, 0x23, -1);
  if (lanes) lanes->Invalidate();
  return true;
}

void ClipLanesTouch(TObject* sender, int32_t count) {
  TEventEditForm* pl = PlaylistForm;
  if (!pl || !TouchEngine || !SongPlaylist || !PerformanceMode) return;
  auto* lanes = dynamic_cast<TEventPanel_AU*>(sender);
  auto* header = dynamic_cast<TAUTracksPanel*>(sender);
  if (!lanes && !header) return;
  for (int32_t i = 0; i < count; ++i) {
    TTouchContact* c = TouchEngine->GetTouchContact(i);
    if (!c || !TouchContactWatched(*c)) continue;
    TouchContactTrackTap(*c);
    if (TouchContactIsUp(*c)) {
      TouchRelease(*c, header != nullptr);
      continue;
    }
    const bool fresh = TouchContactIsDown(*c);
    if (fresh) TouchDown(*c, pl, lanes, header);
    // The finger's travel and size play the track's three controls, from where they stood
    // when it came down: 100 unscaled pixels or a size of 9 span the whole range.
    const int32_t track = c->User[kUserTrack];
    float dx = 0, dy = 0, size = 0;
    if (track < 1 || track >= kPlaylistTracks || !TouchContactOffsetAndSize(*c, dx, dy, size)) continue;
    SetTrackPerformanceValue(track, 0, int32_t(std::lround(dx * 655.36f)), true, fresh);
    SetTrackPerformanceValue(track, 1, int32_t(std::lround(dy * -655.36f)), true, fresh);
    SetTrackPerformanceValue(track, 2, int32_t(std::lround(size * 7281.78f)), true, fresh);
  }
  if (lanes) lanes->Invalidate();
  if (pl->AUTracksPanel) pl->AUTracksPanel->Invalidate();
}

void TimePanelTouch(TObject*, int32_t count) {
  TEventEditForm* pl = PlaylistForm;
  if (!pl || !TouchEngine || !PerformanceMode) return;
  for (int32_t i = 0; i < count; ++i) {
    TTouchContact* c = TouchEngine->GetTouchContact(i);
    if (!c || !TouchContactWatched(*c)) continue;
    TouchContactTrackTap(*c);
    if (TouchContactIsUp(*c)) {
      if (c->User[kUserValue] >= 0) ModelHooks().TriggerLiveClip(-1, c->User[kUserValue], c->User[kUserFlags] + 0x20, -1);
      c->User[kUserValue] = -1;
      continue;
    }
    if (!TouchContactIsDown(*c)) continue;
    c->User[kUserValue] = -1;
    const int32_t scene = RulerSceneAt(pl, int32_t(std::floor(c->X)), int32_t(std::floor(c->Y)));
    if (scene < 0) continue;
    c->User[kUserValue] = scene;
    c->User[kUserFlags] = 131;
    ModelHooks().TriggerLiveClip(-1, scene, 131, -1);
  }
}

bool LiveTouchOn() { return PerformanceMode && InputDeviceType == 2 && TouchAvailable(); }

void UpdateLiveTouch() {
  TEventEditForm* pl = PlaylistForm;
  if (!pl) return;
  // On: touch with gestures, no press-and-hold, the touch look.
  const uint32_t mode = LiveTouchOn() ? (etOn | etNoPressAndHold | etForceTouchUI) : 0;
  if (pl->ClipLanes) pl->ClipLanes->OnTouch = {[](void*, TObject* s, int32_t n) { ClipLanesTouch(s, n); }, nullptr};
  if (pl->AUTracksPanel) pl->AUTracksPanel->OnTouch = {[](void*, TObject* s, int32_t n) { ClipLanesTouch(s, n); }, nullptr};
  if (pl->TimePanel) pl->TimePanel->OnTouch = {[](void*, TObject* s, int32_t n) { TimePanelTouch(s, n); }, nullptr};
  // The window last: a windowless control switched off takes its parent's mark with it.
  for (TControl* c : {static_cast<TControl*>(pl->ClipLanes), static_cast<TControl*>(pl->AUTracksPanel),
                      static_cast<TControl*>(pl->TimePanel)})
    if (c) EnableControlTouch(c, mode);
  EnableControlTouch(pl, mode);
  pl->ApplyScrollRange();
  pl->LayoutPanels();
}

bool PrepareForPerformanceMode() {
  if (HintMessageBox("Confirm|The project will be tweaked for best results\rin a live performance situation (no undo).",
                     MB_OKCANCEL) != IDOK)
    return false;
  ProjectSettings.PlayTruncatedNotes = true;
  // The dialog's transport box too, stored with its other settings.
  if (MIDIForm)
    if (TVectorCheckBox* box = MIDIForm->Box("PlayTruncatedNotesBox")) {
      box->SetChecked(true);
      MIDIForm->SavePersisting();
    }
  PlayTruncatedNotesOnTransport = true;
  if (!PerformanceMode) SwitchPlaylistPerformanceMode();
  SetPlayMode(1, 0);
  if (PerformanceAreaLength() == 0 && PlaylistForm) {
    TEventEditForm* pl = PlaylistForm;
    SaveUndo(pl->UndoPrefix + "prepare for performance", ukPlaylist | ukSongMarkers);
    AddMarker(SongMarkers, 0, "Start", kMarkerStart);
    // The space moves the song and its new start marker to bar 17.
    pl->InsertDeleteSpace(0, 17 * TicksPerBar, false, false);
    for (int32_t bar = 0; bar < 16; ++bar) AddMarker(SongMarkers, bar * TicksPerBar, std::string(), 0);
    pl->SortTimeMarkers();
    pl->DeselectAll(false);
    // The space selected the clips it moved; the pads start with nothing selected.
    if (SongPlaylist) {
      TSongLockScope song;
      SongPlaylist->DeselectAll();
    }
    if (pl->ClipZeroCrossingBtn) pl->ClipZeroCrossingBtn->SetDownAndClick(false, true);
    RebuildLiveBlocks();
    pl->ContentChanged();
  }
  return true;
}

}  // namespace kw
