// What the mixer window's headless tests share: a user's drag of a strip's fader and a
// silent effect for the slots.
#pragma once

#include <string>

#include "engine/DSPPlugin.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"

namespace kw::test {

// A plugin object that answers nothing, for a loaded effect slot.
class TSilentEffect : public TNativePluginObject {
 public:
  int32_t ParamCount() const override { return 0; }
  int32_t ProcessParam(int32_t, int32_t value, uint32_t) override { return value; }
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t, int32_t, int32_t) override { return std::string(); }
};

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
