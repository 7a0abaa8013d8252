// The recording controls around the record button: the question after arming with the mouse
// and what its answers choose (the recording filter, a one-click audio recording, help), and
// cancelling a recording in progress. The recording state itself is the transport's
// (engine/SongTransport.h).
#pragma once

#include <cstdint>

namespace kw {

// The answers of the recording question (its extra buttons).
enum : int32_t {
  raIntoAudioEditor = 256,
  raIntoPlaylist = 257,
  raAutomationAndScore = 258,
  raEverything = 259,
  raMoreHelp = 260,
};
// The help page the question's last answer opens.
constexpr int32_t kRecordingHelpContext = 69;

// The record button was released over itself while down (not with the right button): the
// question, unless the user ticked "Don't ask this in the future" (with Alt held it is always
// asked and its box is not stored). Answers the box's result (512: not asked).
int32_t AskRecordingQuestion(bool altHeld);
// What an answer chooses; other values change nothing.
void ApplyRecordingAnswer(int32_t answer);
// One-click audio recording into the audio editor plugin or the playlist: false when it did
// not start (no audio inputs, or the editor plugin missing).
bool OneClickAudioRecording(bool intoEditor);
// Discards what a recording in progress recorded (notes, controller values, the tracks'
// files) and releases the record button.
void CancelRecording();

}  // namespace kw
