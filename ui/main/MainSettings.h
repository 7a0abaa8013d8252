// The main window's settings that the start reads and the shutdown writes back. The store's
// section names here are relative to the program's key; hosted starts read and write none of
// them, since the host owns the device.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The audio output of a standalone start: the stored mixing rate (applied to the engine at
// once) and stream buffer length, the output list, the entry the stored device name chooses
// (else the default output), opened; when it does not open, the null device plays. Nothing
// when hosted.
void LoadAudioOutputSettings();
// Writes the output choice ("Device name"), the mixing rate and the buffer length back.
// Nothing when hosted.
void SaveAudioOutputSettings();

// How often the program was started before this start ("General" "Run counter"); read and
// counted up by LoadRunCounter. 0 on a first run.
extern int32_t RunCounter;
void LoadRunCounter();

// What hosted starts put before the sections they keep apart from the standalone program's
// (devices, window layouts, recent files, templates): "Plugin version specific\" or nothing.
std::string SettingsPrefix();
// The section of the window layout for the current screen: the prefix, "Windows\", then
// the primary screen's width and height in device pixels and the stored "Main PPI" (0 when
// none), e.g. "Windows\1920x1080x0": each screen size keeps its own layout.
std::string MakeLayoutKey();
// As MakeLayoutKey made it last (at start and after a display change).
extern std::string LayoutKey;

}  // namespace kw
