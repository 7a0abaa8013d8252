// Disk recording of mixer tracks: each armed track writes a WAV file of its own while the
// transport records (or while the offline renderer renders), opened with its header here,
// filled by the engine's track processing, closed with its sizes and, after a live
// recording, tagged with the tempo and offered as an audio clip.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TStream;

// The recording state of the transport: above 1 while a recording pass writes. The main
// window's recording sets it; armed tracks write only then.
extern int32_t TrackRecordingState;
// The window menu's disk-recording options ("&Auto-unarm" is song/ModelSwitches' AutoUnarm).
extern bool AutoCreateAudioClip;       // "A&uto-create audio clip"
extern bool RecordingLatencyOn;        // "&Latency compensation"
extern bool Record32BitFloat;          // "&32Bit float recording"
// Samples of the device's input and output latency, set from the open device when recording
// starts (0 with "&Latency compensation" off).
extern int32_t RecordingLatency;

// The "acid" tempo chunk: flags, root note 60, the beats, the bar's beats, the beat's
// denominator and the song tempo.
void WriteAcidChunk(TStream& stream, uint32_t flags, uint32_t beats);
// Bytes per frame of the format codes 0..3 (16-bit, 24-bit, 32-bit float, float x 32768).
int32_t RecordingFrameBytes(int32_t format);
// The most audio bytes a WAV recording holds: its sizes are 32-bit, and the header and the
// chunks after the audio need room too (a multiple of every frame size).
constexpr int64_t kMaxRecordingDataBytes = ((0xFFFFFFFFll - (1 << 20)) / 24) * 24;
// Of bytes about to be written to the track's recording, those that still fit below the
// format's limit (whole frames); the track is marked full when they do not all fit. Counts
// what it allows.
int64_t TakeRecordingRoom(int32_t track, int64_t bytes);
// The failure text of a recording that reached the format's limit.
std::string RecordingLimitError(int32_t track);
// The failure text of a recording whose writes left out bytes (silence in the file): the file
// and the milliseconds lost.
std::string RecordingLossError(int32_t track, int64_t bytes);
// Creates RecFileName with its header up to the data size; true when the file is open (also
// when it already was). False when it cannot be created.
bool CreateTrackRecordingFile(int32_t track, int32_t format);
// An armed track without a stream starts its file while the transport records: the armed
// name made unique, the format by "&32Bit float recording". 1 opened, 0 nothing to open, -1
// the file could not be made (its name in RecFileName). Never inside the mixer lock: the
// file is made first and its stream handed to the engine under the lock.
int32_t OpenTrackRecordingFile(int32_t track);
// The same, with the error box when the file could not be made, or the hint bar's note.
void OpenTrackRecording(int32_t track);
// The recording latency from its option, then every armed track's file; the boxes of the
// files that could not be made come after all the others were opened.
void StartTrackRecordings();
// The tracks armed for disk recording.
int32_t ArmedTrackCount();
// The recordings folder: the project's folder when the project has one, else the user's
// "Data/Patches/Recorded/".
std::string RecordingsFolder();
// The file an armed track records to when none was chosen: the recordings folder + the song
// title (else the project file's title), "_" and the track's name, as a valid file name with
// ".wav", made unique.
std::string DefaultArmedFileName(int32_t track);
// Arms or disarms a track. Arming with ask opens the save dialog ("Record <name> to"), whose
// Cancel disarms it (false). An armed track starts its file at once while recording runs;
// disarming finishes a file that holds data.
bool ArmTrackRecording(int32_t track, bool arm, bool ask);
// Ends the audio of a track's recording: the data size is written and the file padded; the
// engine no longer writes to it. True when data was written and kept. No data, a discard or
// a failed write (its text in TrackRecordingError) closes and deletes the file: false. A
// recording cut at the format's limit, or with audio lost while the disk fell behind, is
// kept (true) with its text in TrackRecordingError.
bool CloseTrackRecordingData(int32_t track, bool discard);
// The closed recording's stream, for chunks after the audio (null when none).
TStream* ClosedTrackRecording(int32_t track);
// Finishes the closed recording: the "acid" tempo chunk with tempoChunk, the RIFF size, the
// file closed; then, in song mode, the automatic audio clip. False when the file did not
// reach the disk whole (its text in TrackRecordingError).
bool FinishTrackRecording(int32_t track, bool muted, bool tempoChunk = true);
// The failure of the track's last close or finish ("" when none).
std::string TrackRecordingError(int32_t track);

}  // namespace kw
