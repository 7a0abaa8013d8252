/*
 * Derives the pre-render summary from the choices and a tick range, touching no file. The range
 * becomes whole bars for display, but exact milliseconds for time and size. Both the bitrate label
 * and the size estimate take their rate from TRenderChoices::Bitrate, so they agree.
 */
#include "engine/RenderInfo.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/SoundProcs.h"
#include "engine/FXTrack.h"
#include "song/SongClock.h"

namespace kw {

std::string BitrateText(int32_t position) {
  TRenderChoices c;
  c.BitratePosition = position;
  return std::to_string(c.Bitrate()) + "kbps";
}

TRenderInfo ComputeRenderInfo(const TRenderChoices& c, int32_t rangeTicks, int32_t armedTracks) {
  TRenderInfo info;
  // No format ticked renders WAV, as the renderer does.
  const bool wav = c.WAV || (!c.MP3 && !c.Ogg && !c.MIDI);
  const int64_t length = std::max(rangeTicks, 0);
  const int64_t bar = std::max(TicksPerBar, 1);
  // Rounds up without overflowing: with 384 ticks per bar, 384 ticks give 1 bar and 385 give 2.
  info.Bars = int32_t(length > 0 ? (length - 1) / bar + 1 : 0);
  info.Files = c.ArmedTracks ? std::max(armedTracks, 0) : c.SplitTracks ? kMixerTrackCount : 1;
  if (c.ArmedTracks) {
    info.Caption = "Rendering " + std::to_string(info.Files) + " mixer track" + (info.Files > 1 ? "s" : "");
  } else {
    const std::filesystem::path target(c.FileName);
    std::string formats;
    if (wav) formats += ".wav/";
    if (c.MP3) formats += ".mp3/";
    if (c.Ogg) formats += ".ogg/";
    if (c.MIDI) formats += ".mid/";
    // Drops the last slash; formats is never empty here, since wav is true when nothing else is
    // ticked.
    formats.pop_back();
    info.Caption = std::string("Rendering to ") + kRenderTargetGlyph + target.stem().string() + formats;
  }
  info.WAVDepthEnabled = wav;
  info.BitrateEnabled = c.MP3 || c.Ogg;
  info.DitherEnabled = !(c.WAVFormat >= 1 && !c.MP3);

  const double ms = TicksToMs(double(length));
  const int64_t frames = std::llround(ms * MixingRate / 1000.0);
  int64_t kb = 0;
  // Milliseconds times kbps gives bits, and 8192 bits make a KB, rounded up: 8000 ms at 160 kbps
  // is 157.
  const int64_t compressed = (int64_t(std::llround(ms)) * c.Bitrate() + 8191) / 8192;
  if (c.MP3) kb += compressed;
  if (c.Ogg) kb += compressed;
  if (wav) kb += (int64_t(info.Files) * frames * 4 * (c.WAVFormat >= 1 ? 2 : 1) + 1023) / 1024;
  info.DiskKB = kb;
  const int64_t seconds = std::llround(ms / 1000.0);
  char time[32];
  // Seconds are rounded before the split, so 59.6 s shows 1'00'', not 0'60''.
  std::snprintf(time, sizeof time, "%lld'%02lld''", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  info.Length = "Length: " + std::to_string(info.Bars) + " bar" + (info.Bars > 1 ? "s" : "") + "\t\tTotal time: " + time +
                "\t\tDisk space: " + std::to_string(kb) + "Kb";
  return info;
}

}  // namespace kw
