// What the MIDI controllers ask of the playlist in their own flow: whether it shows, and the
// outline of the part of the performance grid a controller's pads show; and what a file written
// during the playlist's scrub holds.
#include "core/GUIUpdate.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/PlaylistClips.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/WindowHooks.h"
#include "ui/playlist/ClipLanes.h"

namespace kw {

bool TWindowHooks::PlaylistVisible() { return PlaylistForm && PlaylistForm->Visible() && PlaylistForm->ClipLanes; }

void TWindowHooks::OutlinePlaylist(const TRect& rect) {
  if (PlaylistForm && PlaylistForm->ClipLanes) PlaylistForm->ClipLanes->SetControllerRange(rect);
}

bool TWindowHooks::SongAsSaved(TSongAsSaved& saved) {
  return PlaylistForm && PlaylistForm->ClipLanes && PlaylistForm->ClipLanes->SongAsSaved(saved);
}

void TWindowHooks::SetPlaylistTemplate(int32_t reference) { SetPlaylistClipTemplate(reference); }

std::string TWindowHooks::PlaylistItemName(const TPLEvent* item) { return item ? ClipSourceName(item) : std::string(); }

int32_t TWindowHooks::PlaylistItemValue(const TPLEvent* item) {
  return item ? static_cast<int32_t>(ClipColour(*item)) : 0;
}

void TWindowHooks::NotifyPlaylistTracksChanged(int32_t kind) {
  // A mixer track's look (kind 3) changes nothing the controllers show of the playlist.
  if (kind < 0 || kind > 2) return;
  MarkPlaylistTracksDirty();
  RequestGUIUpdate(TRefresh::PlaylistTracks);
}

}  // namespace kw
