// The channel rack window as the event-ID dispatch sees it: its main swing control. The
// window's own work builds on this.
#pragma once

#include "gui/controls/ValueControl.h"

namespace kw {

TValueControl& ShuffleSlider();

}  // namespace kw
