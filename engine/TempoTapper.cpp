/*
 * Turns the times of successive taps into a tempo and, on request, applies it and pulls the song
 * onto the tapped beat. TapTempo is called once per tap and keeps the running sum and count in
 * TapState, restarting the series when a tap does not fit. Its flags then choose the tempo change,
 * the resync, the click and the hint, in that order, so a resync already runs at the new tempo.
 */
#include "engine/TempoTapper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/EngineLocks.h"
#include "core/SysTools.h"
#include "engine/MixThread.h"
#include "engine/RenderStep.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"

namespace kw {

TTapState TapState;
double TapTimeOverride = 0;
bool TapMute = true;

namespace {

// Previous is kept, so the next tap is still measured from this one.
void RestartTapSeries() {
  TapState.Sum = 0;
  TapState.Count = 0;
}

std::string TapHint(double result) {
  std::string text;
  if (result > 0) {
    char bpm[48];
    std::snprintf(bpm, sizeof bpm, "%.3f", result);
    text = std::string("^^") + bpm + " ^";
  }
  text += "Tapping... ";
  text += TapState.Count < kStableTaps ? "waiting for more..." : "stabilized.";
  return text;
}

}  // namespace

void SetTempoFromTap(double bpm) {
  // The tempo change must not start a song that waits for input.
  const bool waiting = WaitingForInput.exchange(false);
  // The selector takes thousandths: 120 is sent as 120000.
  TransportHooks().SetTempoSelector(static_cast<int32_t>(std::lround(bpm * 1000)));
  WaitingForInput = waiting;
}

void MuteOutputFor(int32_t ticks, bool force) {
  if (PlayState == 0 || !(TapMute || force) || ticks <= 0) return;
  TMixerLockScope lock;
  MasterFadeFactor = 0.01f;
  FadeInPos = 1.0f;
  FadeInStep = 1.0f / static_cast<float>(ticks);
  TransportFXFlags |= tfFadeIn;
}

void ResyncToTaps(int32_t grid, int32_t flags) {
  grid = std::max(grid, 1);
  const double p = GetSongPosF();
  const double q = std::nearbyint(p / grid) * grid;
  if (PlayState == 0) {
    SetSongPosition(4, p);
    return;
  }
  const int32_t beat = std::max(TicksPerBeat, 1);
  // With a beat of 96 and a grid of 384, p = 400 gives q = 384 and h = 128, so the speed is 128 /
  // 144. The limits keep h above the distance, and so the divisor positive.
  const double h = std::max<double>(std::min<double>(std::nearbyint(std::abs(q - p) * 8), grid), beat);
  {
    TMixerLockScope lock;
    // After h ticks at this speed the song stands on q.
    TempoNudge = h / (h - (q - p));
    TempoNudgeTicks = -static_cast<int32_t>(h);
    TransportFXFlags |= tfTempoNudge;
  }
  if ((flags & ttMute) && h > beat) MuteOutputFor(static_cast<int32_t>(h), false);
}

double TapTempo(int32_t flags) {
  const double t = TapTimeOverride != 0 ? TapTimeOverride : static_cast<double>(TimeGetTime());
  const double interval = t - TapState.Previous;
  TapState.Previous = t;
  TapState.Sum += interval;
  const int32_t n = TapState.Count;
  TapState.Count = n + 1;
  // One interval of 500 ms gives 120.
  const double bpm = (n + 1) * 60000.0 / (TapState.Sum > 1 ? TapState.Sum : 1.0);
  double result = bpm;
  if (bpm < 30 || bpm > 360) {
    // The first tap after a pause only starts a series.
    RestartTapSeries();
  } else if (TapState.Sum > 0) {
    // Compares the newest interval with the average: 500 then 1100 gives 1.375 and restarts the
    // series.
    const double ratio = interval * (n + 1) / TapState.Sum;
    if (ratio < 2.0 / 3.0 || ratio > 4.0 / 3.0) RestartTapSeries();
  }
  if (TapState.Count == 0) {
    result = -1;
  } else if (flags & ttApply) {
    SetTempoFromTap(std::nearbyint(bpm));
    if ((flags & ttMute) && TapState.Count <= 4) MuteOutputFor(7 * TicksPerBeat, false);
  }
  if (flags & ttResync) {
    if ((TapState.Count >= kStableTaps && WaitingForInput) || PlayState != 0)
      ResyncToTaps(TapState.Count == 0 ? TicksPerBar : TicksPerBeat, flags);
    if (WaitingForInput) StartOnInputTriggered();
  }
  if (flags & ttClick) PlayMetronomeTick(TapState.Count * StepsPerBeat);
  if (flags & ttHint) ModelHooks().ShowProgressHint(TapHint(result), TapState.Count + 1, kStableTaps + 1);
  TapState.Result = result;
  TransportHooks().TapTempoChanged();
  return result;
}

}  // namespace kw
