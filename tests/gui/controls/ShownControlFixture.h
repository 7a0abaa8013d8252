// A shown window of 400 x 300 at screen (100, 100) whose buffer root hosts the control under
// test, driven by injected mouse and keys under the headless backend and the fake clock; the
// animation timer is ticked by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickTimer.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "support/WinTestFixture.h"

namespace kw::test {

class TShownRoot : public TQuickCustomControl {
 public:
  using TQuickCustomControl::TQuickCustomControl;

 protected:
  void Paint() override {
    Canvas().Brush().SetColor(clWhite);
    Canvas().FillRect({0, 0, Width(), Height()});
  }
};

class TShownControlFixture : public TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    Form = new TForm(nullptr);
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(100, 100, 400, 300);
    Root = new TShownRoot(Form);
    Root->SetBounds(0, 0, 400, 300);
    Root->SetParent(Form);
    SetBufferRoot(Root, true);
    Form->Show();
    Settle();
    ASSERT_TRUE(AcquireAnimTimer());
    SharedAnimTimer()->SetAutoTick(false);
  }
  void TearDown() override {
    EndMouseLock();
    delete Form;
    Settle();
    SharedAnimTimer()->SetAutoTick(true);
    TWinFixture::TearDown();
  }
  // Places a windowless control on the root.
  template <class C>
  C* Place(int32_t left, int32_t top, int32_t width, int32_t height) {
    C* c = new C(Form);
    c->SetBounds(left, top, width, height);
    c->SetParent(Root);
    Settle();
    return c;
  }
  void Settle() { Application->ProcessMessages(); }
  // Screen point of a client point of the root.
  void MoveTo(int32_t x, int32_t y) {
    headless::MouseMove(100 + x, 100 + y);
    Settle();
  }
  void Button(bool down, int32_t button = 0) {
    headless::MouseButton(button, down);
    Settle();
  }
  void Ticks(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      SharedAnimTimer()->Tick();
      Settle();
    }
  }
  void Wait(int32_t ms) {
    for (int32_t i = 0; i < ms; ++i) {
      AdvanceFakeClockMs(1);
      Settle();
    }
  }
  // The control's own picture, painted the way its parent paints it, at (x, y) of a cleared bitmap.
  static void PaintInto(TControl* c, TDIB& dib, int32_t x = 0, int32_t y = 0) {
    dib.FillRect({0, 0, dib.GetWidth(), dib.GetHeight()}, 0, 256);
    PaintControlInto(c, dib, x, y);
  }
  // The raw pixel: blue in the low byte, alpha in the high one.
  static uint32_t Pixel(TDIB& dib, int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(dib.GetScanLine(y))[x];
  }
  static std::vector<uint32_t> Pixels(TDIB& dib) {
    std::vector<uint32_t> px;
    for (int y = 0; y < dib.GetHeight(); ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(dib.GetScanLine(y));
      px.insert(px.end(), row, row + dib.GetWidth());
    }
    return px;
  }
  // The bounding box of the pixels that differ between two pictures of one size (empty when equal).
  static TRect Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t width) {
    TRect r{1 << 30, 1 << 30, -1, -1};
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      const int32_t x = int32_t(i % size_t(width)), y = int32_t(i / size_t(width));
      r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
    }
    if (r.Right < 0) return {};
    return r;
  }
  TForm* Form = nullptr;
  TShownRoot* Root = nullptr;
};

}  // namespace kw::test
