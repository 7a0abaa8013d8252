// Opening and closing the selected audio output. In hosted use the output is the host's own
// device, driven by its audio blocks.
#pragma once

namespace kw {

// Opens the selected output when none is open and audio is enabled.
void OpenAudioOutput();
// Stops playback and closes the open output.
void CloseAudioOutput();
bool AudioOutputOpen();

}  // namespace kw
