#include "song/SongClock.h"

#include <algorithm>
#include <cmath>

namespace kw {

int32_t SongPPQ = 96;
float PPQFactor = 0.125f;
double SongTempo = 140.0;
int32_t SongTempoMilli = 140000;
double SamplesPerTick = 196.875;
int32_t SongPosition = 0;
int32_t SongMode = 0;
int32_t PlayState = 0;

void SetTempo(double tempo, bool notify) {
  (void)notify;
  if (!(tempo == tempo)) return;  // NaN changes nothing
  SongTempo = std::clamp(tempo, 10.0, 522.0);
  SongTempoMilli = static_cast<int32_t>(std::lround(SongTempo * 1000.0));
  SamplesPerTick = 44100.0 * 60.0 / (SongTempo * SongPPQ);
}

}  // namespace kw
