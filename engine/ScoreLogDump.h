// The score log's dump: the notes played live (the log the engine keeps of every channel's
// notes, song/SongContainers' PlayedNotes) written into a pattern as one undo step, with long
// pauses shortened and only the newest three minutes kept.
#pragma once

#include <cstdint>

namespace kw {

class TNoteRecChannel;

enum class TScoreLogDump : uint8_t { Dumped, EmptyLog, NoPattern };

// Writes a copy of the log into the pattern's notes: a note still held is left out, a pause
// longer than two bars becomes two bars, notes ending more than three minutes (at the current
// tempo) before the last one are left out, and a note is at least MinNoteLength long. The log
// holds engine ticks, so its positions are taken as they are.
TScoreLogDump DumpScoreLog(const TNoteRecChannel& log, int32_t pattern);

}  // namespace kw
