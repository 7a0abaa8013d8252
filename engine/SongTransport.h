// The song's transport: starting, pausing and stopping (with precount, start on input and
// the recording pass), pattern and song mode, the current pattern, jumps of the song
// position with the chasing of what plays there, and the play range the render step loops
// in with its effective end (pending jumps and markers). Also the offline render's state
// and the transport effects (tempo nudge, fade-in). The GUI thread drives it; what shows
// it goes through the transport hooks (engine/TransportHooks.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// The GUI thread sets the range while the audio thread reads it without a lock.
extern std::atomic<int32_t> PlayRangeStart;  // ticks
extern std::atomic<int32_t> PlayRangeEnd;    // ticks; 2147483647 open
extern std::atomic<int32_t> EffectiveEnd;  // the range end limited by a queued jump or marker
extern int32_t PendingJumpTick;   // -1 none
extern int32_t PlayLength;        // ticks: the current pattern's (pattern mode) or the playlist's
// Not while a host drives the transport: skip and pause markers act, the range wraps in song
// mode, the precount and start on input apply.
extern bool OwnTransport;
extern bool SelfControlled;       // false while a host drives the transport
extern bool RenderingOffline;     // the offline renderer drives the engine
extern int32_t RenderState;       // 0 pre-roll, 1 writing, 2 tail after the song stopped, -1 done
extern int32_t OfflineEndMode;    // the offline renderer's end mode (1: keep the tail open)
extern std::atomic<double> TempoNudge;   // 1.0 when none
extern std::atomic<int32_t> TransportFXFlags;  // bit 0 tempo nudge, bit 1 fade-in
extern int32_t PausePosition;     // where a pause marker stopped the song, -1 none

enum : int32_t { tfTempoNudge = 1, tfFadeIn = 2 };

// ---- Transport options and state (GUI thread; WaitingForInput is read by the MIDI thread)
extern std::atomic<bool> WaitingForInput;  // a start waits for the next MIDI input
extern bool StartOnInput;                  // the wait-for-input button
extern bool StartOnInputOnlyRecording;     // "Only when recording"
extern bool PrecountOn;                    // the precount button
extern int32_t PrecountBars;               // 1 or 2
extern int32_t PrecountPosition;           // the precount start when precounting began, -1 none
extern double PrerollTicks;                // -1 none; after a jump before 0 the ticks to play first
extern bool RecordArmed;                   // the record button
extern bool RecordStartsPlayback;          // "Recording starts playback"
extern bool StartButtonDown;               // the play button (down also while waiting for input)
// 0 off, 2 (pattern mode) or 4 (song mode) while a recording pass runs, -1 after one ended.
extern int32_t RecordingPass;
// The recording filter (1 automation, 2 score, 4 audio, 8 clips) and the flags the engine
// records by: the filter while a pass runs, else 0.
extern int32_t RecordFilter;
extern int32_t RecordFlags;
extern int32_t SeekMarker;                 // -1, or the remembered start of "Remember seek time"
extern bool RememberSeekTime;

// Start (1), stop (0) or pause (2). Flag bit 0: quiet (no hint, buttons or displays, no jump
// at start); bit 1: the request counts as a start. True when the play state changed.
bool SetTransportState(int32_t state, int32_t flags);
// The next MIDI input while a start waits for it: plays now on the GUI thread, else through
// the refresh kind DelayedStart (whose handler calls this again on the GUI thread).
void StartOnInputTriggered();
// A host's play state (-1 none): a start from the host hands the transport over to it first.
// False for -1.
bool ApplyPendingTransportState(int32_t state);
void SetSelfControlled(bool on);
// The play state (mode 1 may become a precount), the precount's end (stop, or play on) and
// the start at the stored position.
void StartPlayback(int32_t mode);
void EndPrecount(bool stop);
void BeginPlayback();
// The precount in ticks before playback (the precount length when it applies, else the
// pre-roll), -1 when none; upward rounds a fractional pre-roll up.
int32_t PrecountStart(bool upward);
// Pattern (0) or song mode (1); flag bit 0 keeps the position.
void SetPlayMode(int32_t mode, int32_t flags);
// The pattern selector made a pattern current; playing on in pattern mode keeps the place
// inside the bar.
void SetCurrentPattern(int32_t pattern);

// Moves the song position (ticks; negative: the pre-roll played before 0). Flag bit 0 keeps
// sounding, bit 1 resets plugins lightly, bit 2 no display refresh, bit 3 in performance
// mode's song mode while playing only queues the jump.
void SetSongPosition(int32_t flags, double position);
// The seek marker, or the range start.
void ResetSongPosition();
void SetSeekMarker(int32_t tick);
// The play range from the mode, the recording pass, step editing, the playlist's selection
// and loop, and the effective end after it. Under the mixer lock.
void UpdatePlaybackRange();
// What follows a change of the song's markers: the loop and start positions taken from them
// under the mixer lock, the play range, and in performance mode the live blocks (built
// outside the locks). True when the song's start moved.
bool SongMarkersChanged();

// The song position slider's range and ruler: from the live start (song mode) or 0 to the
// play length, with marks at the time markers, else at the beats or bars when there are few.
// A mark's size is negative as the wheels' long marks are; bars are longer than beats.
struct TSongPosSliderMark {
  int32_t Tick;
  float Size;
};
struct TSongPosSliderScale {
  int32_t Min = 0, Max = 0;
  std::vector<TSongPosSliderMark> Marks;
};
TSongPosSliderScale SongPosSliderScale();
// How a slider of the range min..max shows the play range. Colour (0x00BBGGRR): the play
// mode's while the range covers the whole slider or starts past the play length, else
// kPartialRangeColour. The part outside the range is dimmed unless in pattern mode the range
// covers all, or the slider has no range. While the range does not cover the slider, only
// From..To (the range within the slider) is painted.
constexpr uint32_t kPartialRangeColour = 0x8888FD;
struct TSongPosSliderLook {
  uint32_t Colour = 0;
  bool Dim = false;
  bool Covers = true;
  int32_t From = 0, To = 0;
};
TSongPosSliderLook SongPosSliderLook(int32_t min, int32_t max);
// The slider takes that look (through the transport hooks); another thread only asks for the
// slider's refresh, which comes back here.
void UpdateSongPosSliderColours();
// The hint of a slider position: "^^" + minutes and seconds + "^" + the position, both from
// the song's start, and in song mode the name of the time marker at or before it.
std::string SongPositionHint(int32_t tick);

// The start button's glyph ('s' up, 't' down, 'u' waiting for input) and font colour
// (0x00BBGGRR: the play mode's colour when down), and the play mode's colour.
constexpr uint32_t kPatternModeColour = 0x4AA0FF, kSongModeColour = 0x58E7B1;
char StartButtonGlyph();
uint32_t StartButtonColour();
uint32_t PlayModeColour();
// Shows the start button, the play mode and the play indicators through the transport hooks.
void UpdateStartButton();

// The recording pass follows the record button and the play state.
void UpdateRecordingState();
void SetRecordArmed(bool on);
// Releases the record button; the previous state.
bool DisarmRecording();
void SetRecordFilter(int32_t bits);

// The song's tempo in BPM (the tempo as text is song/ValueTexts' FormatBPM).
double GetTempoBPM();
// A stop while stopped: the nudge ends, the notes end, the playback state is reset.
void ResetTempoAndPlayback();

// The tick, or at or past the range end (pattern mode, or marker actions on) moved back into
// the range by whole range lengths (to the range end for an empty range).
int32_t WrapIntoRange(int32_t tick);
// EffectiveEnd from the range end, a queued jump and the next skip or pause marker.
void ClampRangeEnd();
// In song mode the tick less the playlist's first-bar offset.
int32_t SongRelativePosition(int32_t tick);
// A change of the play state: the precount hint, the holders told, the transport effects off.
void SetPlayState(int32_t state);

// The offline renderer's part: a time marker's name reached in song mode (a slice marker),
// and the end of the range in pre-roll (writing begins); both are counted too.
void OfflineMarkerReached(const std::string& name);
void OfflineSongEndReached();
extern int32_t OfflineMarkerCount;
extern int32_t OfflineSongEnds;

}  // namespace kw
