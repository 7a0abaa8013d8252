/*
 * Turns computer key messages into note commands through a table that gives each scan code up to
 * four entries. LoadTypingLayout fills the table from a text file; TypingKeyDown and TypingKeyUp
 * look up the same rows, shift each entry by the octave and keep a count per note. That count lets
 * several keys share a note, which ends only when the last of them is released.
 */
#include "midi/TypingKeyboard.h"

#include <cstring>
#include <fstream>

#include "core/AllTools.h"
#include "core/HostGlobals.h"
#include "core/SysTools.h"
#include "midi/LiveNotes.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"

namespace kw {

std::string TypingLayout = "Piano";
int32_t TypingOctave = 0;
bool TypingKeyboardOn = false;
int8_t TypingKeyMap[kTypingLastScanCode + 1][4];
int32_t TypingNoteCounts[128] = {};

namespace {

// Until a layout is loaded every key is free.
const bool gKeysFree = [] {
  std::memset(TypingKeyMap, kTypingFree, sizeof TypingKeyMap);
  return true;
}();

constexpr const char* kLayoutFolder = "System/Config/Typing to piano/";
constexpr uint32_t kRepeatBit = 1u << 30;

// A layout name is a file name of its own: no folder part, so it never leads elsewhere.
bool SafeLayoutName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
         name != "." && name != "..";
}

bool OpenLayout(std::ifstream& file) {
  if (!SafeLayoutName(TypingLayout)) return false;
  const std::string relative = std::string(kLayoutFolder) + TypingLayout + ".scr";
  const std::string user = ModelHooks().UserDataFolder();
  if (!user.empty() && OpenTextFileRead(file, user + relative)) return true;
  return !ProgramFolders.Program.empty() && OpenTextFileRead(file, ProgramFolders.Program + relative);
}

// The note of a map entry, -1 when it plays none.
int32_t EntryNote(int8_t entry) {
  if (entry < 0) return -1;
  // With octave -1, entry 60 plays note 48; with octave 6 it would be 132, past the MIDI range, so
  // it plays nothing.
  const int32_t note = entry + 12 * TypingOctave;
  return note >= 0 && note <= 127 ? note : -1;
}

// Nine bits are kept, so a key with bit 24 set gives 256 or more and falls outside the layout's
// rows.
int32_t ScanCode(uint32_t lParam) { return static_cast<int32_t>((lParam >> 16) & 0x1FF); }

// A note command with the time of the key as the live event's time.
void TimedNoteCommand(int32_t note, int32_t velocity) {
  LiveInputTime = TimeGetTime();
  NoteCommand(note, velocity, 0);
  LiveInputTime = 0;
}

}  // namespace

void LoadTypingLayout() {
  std::memset(TypingKeyMap[kTypingFirstScanCode], kTypingFree,
              sizeof(TypingKeyMap) - sizeof(TypingKeyMap[0]) * kTypingFirstScanCode);
  std::ifstream file;
  if (!OpenLayout(file)) return;
  // The separator is a global, so the old one is kept and put back once the comma-separated rows
  // are read.
  const char separator = TokenSeparator;
  TokenSeparator = ',';
  std::string line, token;
  for (int32_t sc = kTypingFirstScanCode; sc <= kTypingLastScanCode && ReadTextLine(file, line); ++sc) {
    for (int j = 0; j < 4; ++j) {
      SplitToken(line, token);
      // An empty token ends the row; its remaining entries stay free.
      if (token.empty()) break;
      TypingKeyMap[sc][j] = static_cast<int8_t>(NoteNameToKey(token));
    }
  }
  TokenSeparator = separator;
}

bool TypingKeyDown(uint32_t lParam) {
  const int32_t sc = ScanCode(lParam);
  if (sc < kTypingFirstScanCode || sc > kTypingLastScanCode) return false;
  bool taken = false;
  for (int8_t entry : TypingKeyMap[sc]) {
    // Set before the repeat test, so a held key still counts as taken although it starts no new
    // note.
    taken = taken || entry != kTypingFree;
    const int32_t note = EntryNote(entry);
    if (note < 0 || (lParam & kRepeatBit)) continue;
    // Another key holds the note already: it starts again.
    if (TypingNoteCounts[note] > 0) TimedNoteCommand(note, -100);
    TimedNoteCommand(note, 100);
    ++TypingNoteCounts[note];
  }
  return taken;
}

bool TypingKeyUp(uint32_t lParam) {
  const int32_t sc = ScanCode(lParam);
  if (sc < kTypingFirstScanCode || sc > kTypingLastScanCode) return false;
  bool released = false;
  for (int8_t entry : TypingKeyMap[sc]) {
    const int32_t note = EntryNote(entry);
    // At zero no key holds the note, so a stray key-up sends nothing and the count never goes
    // negative.
    if (note < 0 || TypingNoteCounts[note] <= 0) continue;
    if (--TypingNoteCounts[note] == 0) {
      TimedNoteCommand(note, -100);
      released = true;
    }
  }
  return released;
}

}  // namespace kw
