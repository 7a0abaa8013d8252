// The tempo tapper: a series of taps gives the tempo (30..360 BPM, each interval within a
// third of the mean), sets it, mutes the output during the first taps and brings the playing
// song onto the taps' grid by a short catch-up. The tapper window, the tap command of the
// transport and notes played while the window has the focus tap here.
#pragma once

#include <cstdint>

namespace kw {

// Flags of TapTempo.
enum : int32_t {
  ttClick = 1,   // a metronome click for the tap
  ttApply = 2,   // the tempo becomes the taps'
  ttHint = 4,    // the progress hint
  ttResync = 8,  // the song moves onto the taps
  ttMute = 16,   // the output is muted during the first taps
};
// The taps of a series that make it stable.
constexpr int32_t kStableTaps = 16;

struct TTapState {
  double Previous = 0;  // ms of the previous tap
  double Sum = 0;       // ms since the series began
  int32_t Count = 0;    // taps of the series
  double Result = -1;   // the last tempo in BPM, -1 none
};
extern TTapState TapState;
// When not 0, the time (ms) of the next tap instead of the system clock's.
extern double TapTimeOverride;
// The tapper's "Mute" box: the output is muted during the first taps.
extern bool TapMute;

// A tap: the series' tempo in BPM, or -1 (the first tap, or one that restarts the series).
double TapTempo(int32_t flags);
// The song position moves to the nearest line of a grid (ticks): stopped at once, playing by
// a catch-up of a few ticks.
void ResyncToTaps(int32_t grid, int32_t flags);
// While playing (with the Mute box on, or forced) the output is muted and fades back in over
// so many ticks.
void MuteOutputFor(int32_t ticks, bool force);
// The tempo selector takes the taps' tempo while a start waiting for input stays waiting.
void SetTempoFromTap(double bpm);

}  // namespace kw
