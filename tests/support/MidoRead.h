// What mido reads in a Standard MIDI File, one fact a line: "tpb N", "tempo N",
// "name TEXT" and "note TICK KEY" (note-ons, at their absolute ticks per track).
#pragma once

#include <string>

#include "support/ForeignTools.h"

namespace kw::test {

inline std::string MidoFacts(const std::string& file) {
  return RunPython(
      "import sys, mido\n"
      "f = mido.MidiFile(sys.argv[1])\n"
      "print('tpb', f.ticks_per_beat)\n"
      "for t in f.tracks:\n"
      "  now = 0\n"
      "  for m in t:\n"
      "    now += m.time\n"
      "    if m.type == 'set_tempo': print('tempo', m.tempo)\n"
      "    if m.type == 'track_name': print('name', m.name)\n"
      "    if m.type == 'note_on' and m.velocity > 0: print('note', now, m.note)\n",
      {file});
}

}  // namespace kw::test
