// What the mixer window's headless tests share: a user's drag of a strip's fader.
#pragma once

#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"

namespace kw::test {

// Presses the fader's handle near its top and drags it down in four steps of step pixels.
inline void DragFaderDown(TVectorSlider* fader, int32_t step) {
  const TPoint a{fader->Width() / 2, int32_t(fader->HandleRect(fader->DisplayPos()).Top) + 2};
  const TPoint s = fader->ClientToScreen(a);
  headless::MouseMove(s.X, s.Y);
  Application->ProcessMessages();
  headless::MouseButton(0, true);
  Application->ProcessMessages();
  for (int i = 1; i <= 4; ++i) {
    headless::MouseMove(s.X, s.Y + step * i);
    Application->ProcessMessages();
  }
  headless::MouseButton(0, false);
  Application->ProcessMessages();
}

}  // namespace kw::test
