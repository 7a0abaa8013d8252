// The computer keyboard played as a piano. A layout file maps each keyboard scan code 2..53 to
// up to four keys (relative to the typing octave), "FREE" (no note: the key keeps its other
// uses) or "LOCK" (taken, but no note). Keyboard notes arrive as MIDI channel 0. The window
// layer passes each key's scan code in bits 16..24 of the key message's parameter (the X11
// keycode minus 8) and the repeat flag in bit 30.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

constexpr int8_t kTypingFree = -2;
constexpr int8_t kTypingLock = -1;
constexpr int32_t kTypingFirstScanCode = 2;
constexpr int32_t kTypingLastScanCode = 53;

// The layout's name ("KbPianoName"; its file is "<name>.scr") and the octave the keys are
// played in ("KbRoot").
extern std::string TypingLayout;
extern int32_t TypingOctave;
// Per scan code up to four entries: a key (relative to the typing octave), kTypingFree or
// kTypingLock. Rows 2..53 are used.
extern int8_t TypingKeyMap[kTypingLastScanCode + 1][4];
// The main window's typing-keyboard switch: while it is on, the main window hands its key
// messages to TypingKeyDown and TypingKeyUp. The main window's typing-keyboard menu sets it.
extern bool TypingKeyboardOn;
// Per note: how many typing keys hold it.
extern int32_t TypingNoteCounts[128];

// Reads the layout "System/Config/Typing to piano/<TypingLayout>.scr" from the user's data
// folder, or else the program's own copy; without one every key is free.
void LoadTypingLayout();
// A key went down or up; true when the typing keyboard took the key.
bool TypingKeyDown(uint32_t lParam);
bool TypingKeyUp(uint32_t lParam);

}  // namespace kw
