// Live notes from MIDI inputs and the computer keyboard on their way to the song: a note goes
// to the selected channel of its MIDI channel, or to one of four special functions chosen by
// MIDI channel (previewing channels, jumping between markers, launching clips in
// performance mode, muting channels). Also the pedals, previews of single notes from an
// editor's keyboard strip and the hint bar's busy animation. All on the calling thread (the
// GUI thread), taking no lock of its own.
#pragma once

#include <cstdint>
#include <string>

#include "midi/WaitMsgInfo.h"
#include "song/NoteRecChannel.h"

namespace kw {

// The Settings dialog's special MIDI channels (0..15; -1 matches no input) and switches.
extern int32_t OmniPreviewChannel;  // notes preview the channels
extern int32_t MarkerJumpChannel;   // notes jump between song markers
extern int32_t PerformanceChannel;  // notes launch playlist clips
extern int32_t MuteChannel;         // notes mute and solo channels
extern bool MuteToggleOnRelease;    // "Toggle on release"
extern bool HoldPedalSupport;       // "Support hold and sostenuto"

// Per key mod 12: the white keys 0..6, the black keys -1..-5, in ascending key order.
extern const int8_t KeyWhiteIndex[12];

// The note previewed from an editor (kNoPreviewNote: none) and its channel.
constexpr int32_t kNoPreviewNote = 2147483647;
extern int32_t PreviewNote;
extern int32_t PreviewChannel;

// One live note: velocity > 0 a note-on, velocity <= 0 a note-off with release velocity
// -velocity. midiChannel 0..15.
void NoteCommand(int32_t note, int32_t velocity, int32_t midiChannel);
// A pedal: state 0 up, 1 hold, 2 sostenuto. While step editing a pedal press moves one step.
void PedalCommand(int32_t state, int32_t midiChannel);
// "C5" for note 60: the note's name and octave as the hint bar shows them.
std::string LiveNoteName(int32_t note);

// Previews a note record of an editor on its channel: length >= 0 plays it for that long, a
// negative length holds it until StopEditorNotePreview.
void PreviewEditorNote(const TNoteEvent& note, int32_t length);
void StopEditorNotePreview();

// The channel's editor refreshes (an index outside the list does nothing); every channel's.
void RefreshChannelEditor(int32_t index);
void RefreshAllChannelEditors();

}  // namespace kw
