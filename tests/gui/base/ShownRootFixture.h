// A fixture for control tests: a shown borderless form at (100, 100) holding one white buffer
// root over its whole client area, under the headless backend with the fake clock and a
// hand-ticked animation timer; helpers move and press the injected mouse, wait on the clock,
// tick the animation and read the composed screen.
#pragma once

#include <gtest/gtest.h>

#include "gui/base/AnimTimer.h"
#include "gui/base/QuickControl.h"
#include "gui/base/WhiteRoot.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "support/WinTestFixture.h"

namespace kw::test {

class TShownRootFixture : public TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    Form = new TForm(nullptr);
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(100, 100, 400, 200);
    Root = new TWhiteRoot(Form);
    Root->SetBounds(0, 0, 400, 200);
    Root->SetParent(Form);
    SetBufferRoot(Root, true);
  }
  // Shows the form once the test's controls are on it.
  void ShowForm() {
    Form->Show();
    Settle();
    ASSERT_TRUE(AcquireAnimTimer());
    SharedAnimTimer()->SetAutoTick(false);
  }
  void TearDown() override {
    delete Form;
    Settle();
    if (SharedAnimTimer()) SharedAnimTimer()->SetAutoTick(true);
    TWinFixture::TearDown();
  }
  void Settle() { Application->ProcessMessages(); }
  void MoveTo(int32_t x, int32_t y) {
    headless::MouseMove(x, y);
    Settle();
  }
  void Button(bool down, int32_t button = 0) {
    headless::MouseButton(button, down);
    Settle();
  }
  void ClickAt(int32_t x, int32_t y, int32_t button = 0) {
    MoveTo(x, y);
    Button(true, button);
    Button(false, button);
  }
  // The repeat timer lets one tick wait at a time, so the clock moves in small steps.
  void Wait(int32_t ms) {
    for (int32_t i = 0; i < ms; ++i) {
      AdvanceFakeClockMs(1);
      Settle();
    }
  }
  void Ticks(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      SharedAnimTimer()->Tick();
      Settle();
    }
  }
  uint32_t Rgb(int32_t x, int32_t y) { return headless::ScreenPixel(x, y) & 0xFFFFFF; }
  TForm* Form = nullptr;
  TWhiteRoot* Root = nullptr;
};

}  // namespace kw::test
