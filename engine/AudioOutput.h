// Opening and closing the selected audio output. In hosted use the output is the host's own
// device, driven by its audio blocks.
#pragma once

#include <cstdint>

namespace kw {

// Opens the selected output when none is open and audio is enabled.
void OpenAudioOutput();
// Stops playback and closes the open output.
void CloseAudioOutput();
bool AudioOutputOpen();

// The kind of the open output: -2 offline rendering, -1 none open, 0 a device of our own,
// 2 the hosting application's device.
enum : int32_t { okOffline = -2, okClosed = -1, okOwnDevice = 0, okHostDevice = 2 };
int32_t OutputKind();
// The offline renderer drives the engine in place of a device while it renders.
void BeginOfflineOutput();
void EndOfflineOutput();

}  // namespace kw
