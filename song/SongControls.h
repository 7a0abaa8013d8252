// The value side of the song's own controls as the event-ID dispatch reads and sets them: the
// main window's main volume (0..12800), main pitch (cents) and tempo (1/1000 BPM), and the
// channel rack's main swing. The windows bind their drawn controls to these records.
#pragma once

#include "song/ValueControl.h"

namespace kw {

TValueControl& MainVolSlider();
TValueControl& MainPitchSlider();
TValueControl& TempoSelect();
TValueControl& ShuffleSlider();

}  // namespace kw
