// A touch screen on the headless backend for the touch engine.
#pragma once

#include "gui/base/TouchInput.h"
#include "platform/WinScreen.h"

namespace kw::test {

// Scripts a ready integrated touch digitizer and starts the engine on it; answers the screen
// as it was, for the test to put back (and InitTouch again).
inline TScreenConfig ScriptTouchScreen() {
  const TScreenConfig saved = GetScreenConfig();
  TScreenConfig c = saved;
  c.DigitizerFlags = 0x81;  // ready, integrated touch
  c.MaxTouches = 10;
  SetScreenConfig(c);
  InitTouch();
  return saved;
}

}  // namespace kw::test
