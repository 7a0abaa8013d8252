// Notes an editor sounds while the user scrubs over them: each gets a voice id of its own so
// that the editor can release exactly the notes the scrub has left.
#pragma once

#include <cstdint>

namespace kw {

struct TNoteEvent;

// Starts the note on its channel now with that voice id: a slide note for its own length,
// any other note held until StopPreviewNotes. False when the channel does not exist.
bool SendPreviewNoteOn(const TNoteEvent& note, int32_t voiceId);
// Releases the preview voices whose ids lie in first..last.
void StopPreviewNotes(int32_t first, int32_t last);

}  // namespace kw
