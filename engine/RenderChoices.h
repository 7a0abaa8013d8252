// What the export dialog collects for one render to file: the target, the formats and the
// render's quality and tail choices. The dialog starts from these defaults and changes them;
// the offline renderer reads them when it starts.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The bit rates of the dialog's slider positions 0..15, in kbps.
constexpr int32_t kRenderBitrates[16] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 350, 450};

struct TRenderChoices {
  std::string FileName;         // the target; its extension is replaced per format
  bool WAV = false, MP3 = false, Ogg = false, MIDI = false;
  int32_t WAVFormat = 0;        // 0 16-bit integer, 1 24-bit integer, 2 32-bit float
  int32_t BitratePosition = 13; // the slider position (320 kbps)
  int32_t TailMode = 1;         // 0 cut, 1 leave, 2 wrap the remainder
  int32_t MaxTailSeconds = 30;  // "Leave remainder" ends at the latest this long after the song
  int32_t Mode = 0;             // 0 song, 1 pattern
  int32_t Interpolation = 4;    // 0..8: "2-point linear" .. "512-point sinc"
  bool Dither = false;
  bool PluginsHQ = false;       // "HQ for all plugins"
  bool AliasFreeVorn7 = false;
  bool NoMaxPolyphony = false;  // "Disable maximum polyphony"
  bool Acidized = false;        // "Save ACIDized"
  bool SliceMarkers = false;    // "Save slice markers"
  bool TrimPDC = false;         // "Trim PDC delay"
  bool SplitTracks = false;     // "Split mixer tracks"
  bool Background = false;      // "Background rendering"
  bool ArmedTracks = false;     // the mixer's armed tracks, each to its own file
  bool AutoStart = false;       // start at once when shown
  int32_t Rendered = -1;        // set by a dialog that rendered itself: 1 written, 0 failed

  int32_t Bitrate() const { return kRenderBitrates[BitratePosition < 0 ? 0 : BitratePosition > 15 ? 15 : BitratePosition]; }
};

// The defaults of a new dialog for the file: the format its extension names (".MID", ".MP3",
// ".OGG", anything else WAV), the main window's song or pattern mode, bit 0 of option as the
// auto-start flag, and the longest tail from the setting "General" "Max render tail" (in
// seconds, 1..3600; 30 when unset).
TRenderChoices DefaultRenderChoices(const std::string& fileName, int32_t option);

}  // namespace kw
