// The look of one popup menu level. Only what the settings change is here so far; the popup
// menu look fills in the fonts, colours and the other metrics and SetDefaults.
#pragma once

#include "platform/Geometry.h"

namespace kw {

class TQuickMenuProp {
 public:
  TRect Margins;  // the popup margins (left, top, right, bottom)
  // Resets the set to the defaults of the current scale and input device; the popup menu look
  // provides the defaults, until then nothing changes.
  void SetDefaults() {}
};

// The program-wide default set; none until the popup menus make it.
extern TQuickMenuProp* DefaultQuickMenuProp;

}  // namespace kw
