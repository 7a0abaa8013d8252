// The strips' level meters: peak meters with a peak hold, or a scrolling stereo waveform. The
// audio thread only stores the meters' atomics; the window reads them on the GUI tick, turns
// them into pixel rows and paints. The row arithmetic is here as plain functions.
#pragma once

#include <cstdint>

namespace kw {

class TDIB;
class TMixerTrackBtn;
class TQuickFont;

// A meter position (pixel rows from the meter's top) for a linear level: the meter scale's
// fraction of the height, counted from the bottom. A level that is not a number is silence,
// an infinite one full scale.
float MeterPositionOf(float level, int32_t height, bool alternate);

// The first lit row of a level position and the opacity (0..256) of the anti-aliased row
// above it.
struct TMeterLevelRow {
  int32_t Row = 0;
  int32_t EdgeOpacity = 0;
};
TMeterLevelRow MeterLevelRow(float position, int32_t height);

// The peak-hold rows of a hold position above the lit row: up to three rows with their
// opacity 0..255 (rows of opacity 0 left out); answers how many.
int32_t MeterHoldRows(float hold, int32_t levelRow, int32_t rows[3], int32_t opacity[3]);

// The meter picture of one meter size, drawn once and copied row by row while the meters run:
// the unlit cell (columns 0..width) and the lit cell (width..2 width), each a left and a
// right channel column. The master scale (track 104) has ticks every 3 dB with their labels
// in the font (when given) and a lit part that changes colour at -6 dB; the ordinary scale
// ticks every 6 dB, or not at all with waveforms viewed.
struct TMeterPictureKind {
  int32_t Width = 0, Height = 0;
  bool Master = false, Alternate = false, Ticks = true;
  bool operator==(const TMeterPictureKind&) const = default;
};
void RenderMeterPicture(TDIB& dib, const TMeterPictureKind& kind, TQuickFont* font);
// The row of a level on a meter scale of the height (0 dB is the top row).
int32_t MeterRowOf(double level, int32_t height, bool alternate);
// A waveform bar's colour for a level 0..1 on the meter scale.
uint32_t WaveformColour(float level);

// One waveform row's bar for a history entry (left and right 0..1) on a meter of a width: solid
// over columns A..B, its ends blended into columns A - 1 and B by EdgeA and EdgeB of 256. A
// strip keeps one per entry, written with the entry.
struct TWaveBar {
  uint32_t Colour = 0;
  int16_t A = 0, B = 0, EdgeA = 0, EdgeB = 0;
  bool Lit = false;
};  // small: a meter tick reads one per row of every strip
TWaveBar WaveBarOf(float left, float right, int32_t width);

// A strip's meter drawn into the bitmap with its top left at (x, y): the peak meter, or the
// waveform when the strip keeps a waveform history; dimmed for a disabled track.
void PaintTrackMeter(TMixerTrackBtn& strip, int32_t track, TDIB& dib, int32_t x, int32_t y);

// The opacity (of 255) with which a disabled track's meter is covered by the unlit cell.
constexpr int32_t kDisabledMeterOpacity = 114;

}  // namespace kw
