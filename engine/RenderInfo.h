// What the export dialog shows before a render: the caption naming the files, the length line
// with the expected disk space, and which controls apply to the chosen formats.
#pragma once

#include <cstdint>
#include <string>

#include "engine/RenderChoices.h"

namespace kw {

struct TRenderInfo {
  std::string Caption;   // "Rendering to " + glyph + "beat.wav/.mp3", or "Rendering 3 mixer tracks"
  std::string Length;    // "Length: 4 bars\t\tTotal time: 0'08''\t\tDisk space: 1379Kb"
  int32_t Bars = 0;      // the range in bars, started bars counting whole
  int32_t Files = 1;     // WAV files written: armed tracks, 105 when splitting, else 1
  int64_t DiskKB = 0;
  bool WAVDepthEnabled = true;  // the WAV bit depth applies (WAV is written)
  bool BitrateEnabled = false;  // MP3 or Ogg is ticked
  bool DitherEnabled = true;    // 16-bit WAV, or MP3
};

// The glyph of the program's glyph font before the target's name in the caption.
inline constexpr const char* kRenderTargetGlyph = "\xEE\x90\x89";  // U+E409

// The information for rendering rangeTicks of the song with these choices at the current
// tempo and mixing rate; armedTracks counts the mixer tracks that write a file each in the
// armed-tracks mode.
TRenderInfo ComputeRenderInfo(const TRenderChoices& choices, int32_t rangeTicks, int32_t armedTracks);
// The bit rate text of a slider position: "450kbps".
std::string BitrateText(int32_t position);

}  // namespace kw
