// Operations on the playlist's 199 tracks (1..199) and the clips on them: groups and solo,
// inserting, deleting, swapping and moving tracks with their clips re-mapped, naming a track
// after its clips, and the track layout the playlist's lanes and header draw from.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

constexpr int32_t kFirstPlaylistTrack = 1, kLastPlaylistTrack = 199;
// The height of a newly inserted track, as a released size lock.
constexpr int32_t kDefaultTrackHeight = 16;
// Icons of tracks named after their content.
enum : int32_t { kIconPatternTrack = 70, kIconAutomationTrack = 74, kIconChannelTrack = 75, kIconContentLock = 92 };

// The track's group when withGroup (first moves up over tracks grouped with the one above,
// last down over the following grouped ones), else the track alone.
void TrackGroupRange(int32_t track, int32_t& first, int32_t& last, bool withGroup);
// Every track of the range enabled and every other disabled.
bool TrackSoloState(int32_t track, bool withGroup);
// Solos the range; a range already solo enables every track again.
void SoloPlaylistTrack(int32_t track, bool withGroup);
// The enabled flags of first..last set (the header writes them while the audio thread reads).
void SetPlaylistTracksEnabled(int32_t first, int32_t last, bool on);

// Track operations under the mixer lock; every clip follows its track. Inserting pushes the
// clips of track 199 out (deleted); deleting deletes the track's clips.
void InsertPlaylistTrack(int32_t track);
void DeletePlaylistTrack(int32_t track);
void SwapPlaylistTracks(int32_t a, int32_t b);
// Moves the track (inside a group: alone, never above the group's second track; heading a
// group: the whole group past the adjacent one) by delta (-1 up, +1 down). Returns the
// track's new number (unchanged when it could not move).
int32_t MovePlaylistTrack(int32_t track, int32_t delta);

// The item ID most clips of the track carry (the first to reach the count wins; all once: the
// first clip's); -1 for an empty track. Only clips of the lanes' range take part.
int32_t MostUsedTrackClip(int32_t track);
// Names and colours the track after its most used source (a channel or a pattern, with its
// icon when the track has none); nothing used: back to an unnamed default track. A locked
// size is released.
void AutoNamePlaylistTrack(int32_t track);
// The clips' sources take the track's name (" #2", " #3"... from the second source on) and a
// shade of its colour; false when the track has no name.
bool AutoNameTrackClips(int32_t track);
// The lock-to-content flag: on marks the track with its icon and names an unnamed track.
void SetTrackLockToContent(int32_t track, bool on);

// The playlist's track layout from the row height (2 x the track-height wheel + base), the
// display scale and the project's performance flag: each track's top, height and title-bar
// height (-2: none).
int32_t BaseTrackHeight(double scale);
void LayoutPlaylistTracks(int32_t rowHeight, double scale, bool performance);
// The total height of the 199 tracks as laid out.
int32_t PlaylistTracksHeight();
// The row (199 - track) at content y + scroll: row 0 below the last track, 198 above the first.
int32_t PlaylistYToRow(int32_t y);
// "Track n" for an unnamed track; true when the track has a name.
bool GetTrackName(int32_t track, std::string& name);

}  // namespace kw
