#include "ui/playlist/PerformanceView.h"
#include "ui/settings/SettingsForm.h"

#include "engine/PerformanceMode.h"
#include "engine/PlaylistClips.h"
#include "core/UserQuestions.h"
#include "engine/SongTransport.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/MessageBox.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"

namespace kw {

namespace {
// The track a mouse press launched on, for its release (-1 none).
int32_t gHeldTrack = -1;
}  // namespace

void SwitchPlaylistPerformanceMode() {
  SwitchPerformanceMode();
  if (!PlaylistForm) return;
  // The header's rows take the mode's layout; the ruler and the clips show the area.
  if (PlaylistForm->AUTracksPanel) PlaylistForm->AUTracksPanel->ApplyTrackHeight();
  if (PlaylistForm->TimePanel) PlaylistForm->TimePanel->Invalidate();
  if (PlaylistForm->ClipLanes) PlaylistForm->ClipLanes->Invalidate();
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
  if (shift & ssShift) flags += 4;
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
    RebuildLiveBlocks();
    pl->ContentChanged();
  }
  return true;
}

}  // namespace kw
