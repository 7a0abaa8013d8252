/*
 * Owns the song's global containers through plain pointers, which are null until
 * CreateSongContainers and again after FreeSongContainers.
 */
#include "song/SongContainers.h"

namespace kw {

TCtrlRecChannel* InitialEventValues = nullptr;
TCtrlRecChannel* RecordedCtrlEvents = nullptr;
TNoteRecChannel* RecordedNotes = nullptr;
TNoteRecChannel* PlayedNotes = nullptr;
TPLRecChannel* SongPlaylist = nullptr;
TPLRecChannel* RecordedPlaylist = nullptr;

void CreateSongContainers() {
  // SongPlaylist stands for the whole set here.
  if (SongPlaylist) return;
  InitialEventValues = new TCtrlRecChannel;
  RecordedCtrlEvents = new TCtrlRecChannel;
  RecordedNotes = new TNoteRecChannel;
  PlayedNotes = new TNoteRecChannel;
  SongPlaylist = new TPLRecChannel;
  SongPlaylist->SetCapacity(128);
  RecordedPlaylist = new TPLRecChannel;
  RecordedPlaylist->SetCapacity(1024);
}

void FreeSongContainers() {
  delete InitialEventValues;
  delete RecordedCtrlEvents;
  delete RecordedNotes;
  delete PlayedNotes;
  delete SongPlaylist;
  delete RecordedPlaylist;
  // Nulling the pointers lets a repeated free do nothing and a later CreateSongContainers build a
  // new set.
  InitialEventValues = RecordedCtrlEvents = nullptr;
  RecordedNotes = PlayedNotes = nullptr;
  SongPlaylist = RecordedPlaylist = nullptr;
}

}  // namespace kw
