// What the MIDI controllers ask of the playlist in their own flow: whether it shows, and the
// outline of the part of the performance grid a controller's pads show; and what a file written
// during the playlist's scrub holds.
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

}  // namespace kw
