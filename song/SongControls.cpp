/*
 * Each function makes its record on the first call, in a local static, and returns a reference to
 * it, so all callers read and change the same value.
 */
#include "song/SongControls.h"

namespace kw {

TValueControl& MainVolSlider() {
  static TValueControl slider = MakeWheel("MainVolSlider", 0, 12800, 10000, "|Main volume");
  return slider;
}

TValueControl& MainPitchSlider() {
  static TValueControl slider = MakeWheel("MainPitchSlider", -1200, 1200, 0, "|Main pitch");
  return slider;
}

TValueControl& TempoSelect() {
  static TValueControl wheel = MakeWheel("TempoSelect", 10000, 522000, 120000, "|Tempo");
  return wheel;
}

TValueControl& ShuffleSlider() {
  static TValueControl slider = MakeWheel("ShuffleSlider", 0, 128, 0, "|^?49^^b^aMain swing");
  return slider;
}

}  // namespace kw
