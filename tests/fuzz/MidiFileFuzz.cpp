// Reads a Standard MIDI File into a song and writes it again: the parser must stop on any
// damage, and whatever it built must be writable.
#include <cstddef>
#include <cstdint>

#include "song/MidiStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kw::TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  kw::TMidiStream song;
  song.LoadFromStream(stream);
  kw::TMemoryStream out;
  song.SaveToStream(out, true);
  return 0;
}
