// A fixture for the animated windows' tests: the window layer's fixture with the fake clock, a
// 1920 x 1080 screen at 96 dpi, the animation timer ticked by hand, and the animation level,
// the tick interval and the densities put back after each test.
#pragma once

#include <gtest/gtest.h>

#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "support/WinTestFixture.h"

namespace kw::test {

class TAnimWinFixture : public TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    UpdateVirtualWorkArea();
    ASSERT_TRUE(AcquireAnimTimer());
    SharedAnimTimer()->SetAutoTick(false);
    fSavedInterval = AnimTimerInterval;
    fSavedLevel = FancyAnimationsLevel;
    FancyAnimationsLevel = 2;
    MainDispMetrics->SetSinglePPI(96);
    PopupDispMetrics->SetSinglePPI(96);
  }
  void TearDown() override {
    Settle();
    FancyAnimationsLevel = fSavedLevel;
    SetAnimTimerInterval(fSavedInterval);
    MainDispMetrics->SetSinglePPI(96);
    PopupDispMetrics->SetSinglePPI(96);
    SharedAnimTimer()->SetAutoTick(true);
    TWinFixture::TearDown();
  }
  void Settle() { Application->ProcessMessages(); }
  // One tick of the animation timer, ms later on the fake clock.
  void TickAfter(int32_t ms) {
    AdvanceFakeClockMs(ms);
    SharedAnimTimer()->Tick();
    Settle();
  }

 private:
  int32_t fSavedInterval = 16, fSavedLevel = 2;
};

}  // namespace kw::test
