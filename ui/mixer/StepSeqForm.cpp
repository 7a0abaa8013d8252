/*
 * Keeps the single main swing wheel that all callers share.
 */
#include "ui/mixer/StepSeqForm.h"

namespace kw {

// Built on the first call; later calls return the same object.
TValueControl& ShuffleSlider() {
  static TValueControl slider = MakeWheel("ShuffleSlider", 0, 128, 0, "|^?49^^b^aMain swing");
  return slider;
}

}  // namespace kw
