// Live recording into the song's containers as the event-ID dispatch calls it. The live
// recording's own work fills it in; until then it does nothing.
#pragma once

namespace kw {

// The recording offset follows the play start of the current pattern.
void UpdateRecordOffset();

}  // namespace kw
