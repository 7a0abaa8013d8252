// The panel on the headless backend: child forms snapped to its right edge follow it when it
// is resized through the system, on their size grid when they may grow, and its plain colour
// fill at a chosen opacity.
#include <gtest/gtest.h>

#include <vector>

#include "core/EngineState.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// Fixture with a host form and a 400 x 300 panel whose wpSnapChildren option makes it carry child
// forms along. Host owns the panel and the child forms, so deleting it frees whatever a test left
// behind.
class WPPanel : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    Host = new TUnpaintedWPForm(nullptr);
    Host->SetBounds(100, 100, 700, 400);
    Panel = new TWPControl(Host);
    Panel->SetBounds(0, 0, 400, 300);
    Panel->SetParent(Host);
    Panel->Options = wpSnapChildren;
    Host->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    // Reset before anything is destroyed, because a test may stop while the flag is set and it is
    // global.
    ShuttingDown = false;
    delete Host;
    Application->ProcessMessages();
    TWinFixture::TearDown();
  }
  // Bounds are relative to the panel. The given options are added to the form's own. Widths step
  // by 10 from the minimum of 50, while heights may take any value from 20 up.
  TUnpaintedWPForm* Child(const TRect& r, TWPControlOptions options) {
    auto* f = new TUnpaintedWPForm(Host);
    f->SetParent(Panel);
    f->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    f->ScreenSnap = true;
    f->Options |= options;
    f->SetMinMax({50, 20, 8192, 8192});
    f->SizingSnap = {10, 1};
    f->Show();
    return f;
  }
  TUnpaintedWPForm* Host = nullptr;
  TWPControl* Panel = nullptr;
};

TEST_F(WPPanel, ChildFormsSnappedToTheRightEdgeFollowItOrGrowOnTheirGrid) {
  enum TState { sNormal, sCollapsed, sMaximized };
  struct TCase {
    const char* What;
    TRect Bounds;
    TWPControlOptions Options;
    TState State;
    TRect After;  // after widening the panel from 400 to 504 (grid 10 from 50)
  };
  // The panel widens by 104, deliberately not a multiple of 10. Growing from 100 would give 204,
  // which the grid makes 200; the right edge stays at 504, so the left becomes 304. A form
  // touching both edges keeps its left at 0 and goes from 504 to 500.
  const TCase cases[] = {
      {"at the right edge moves along", {300, 10, 400, 110}, 0, sNormal, {404, 10, 504, 110}},
      {"sizable grows, its width on the grid", {300, 10, 400, 110}, wpSnapHResize, sNormal, {304, 10, 504, 110}},
      {"away from the edges stays", {100, 10, 200, 110}, wpSnapHResize, sNormal, {100, 10, 200, 110}},
      {"touching both edges stays", {0, 120, 400, 200}, 0, sNormal, {0, 120, 400, 200}},
      {"touching both edges grows", {0, 120, 400, 200}, wpSnapHResize, sNormal, {0, 120, 500, 200}},
      {"collapsed moves but keeps its size", {300, 10, 400, 110}, wpSnapHResize, sCollapsed, {404, 10, 504, 30}},
  };
  for (const TCase& c : cases) {
    // Brings the panel back to 400 before the child exists, so the reset cannot move it.
    Panel->SetBounds(0, 0, 400, 300);
    auto* f = Child(c.Bounds, c.Options);
    if (c.State == sCollapsed) {
      f->SetDirectMinMax({50, 40, 8192, 8192});
      // The caption is as wide as the open form, so collapsing does not pull it away from the
      // panel's right edge.
      f->CaptionSize = {100, 20};
      f->SetCaptionized(true);
      // Without this contact the panel would have no reason to move the form, and the case would
      // test nothing.
      ASSERT_EQ(f->BoundsRect().Right, 400) << c.What;
    }
    Panel->SetBounds(0, 0, 504, 300);
    EXPECT_EQ(f->BoundsRect(), c.After) << c.What;
    delete f;
  }
}

TEST_F(WPPanel, MaximizedChildrenAndAClosingProgramLeaveChildFormsWhereTheyAre) {
  auto* f = Child({300, 10, 400, 110}, wpSnapHResize);
  ShuttingDown = true;
  Panel->SetBounds(0, 0, 500, 300);
  EXPECT_EQ(f->BoundsRect(), (TRect{300, 10, 400, 110})) << "nothing moves while the program closes";
  ShuttingDown = false;
  Panel->Options = 0;
  Panel->SetBounds(0, 0, 400, 300);
  EXPECT_EQ(f->BoundsRect(), (TRect{300, 10, 400, 110})) << "without snapped children";
  Panel->Options = wpSnapChildren;
  f->SetMaximized(true);
  const TRect maximized = f->BoundsRect();
  Panel->SetBounds(0, 0, 400, 250);
  Panel->SetBounds(0, 0, 450, 250);
  // Only the left edge is compared, so the test does not fix how a maximized child's size
  // responds.
  EXPECT_EQ(f->BoundsRect().Left, maximized.Left) << "a maximized child is not moved by the panel";
}

TEST_F(WPPanel, ThePlainFillUsesFillAlpha) {
  Panel->SetColor(clBlack);
  Panel->FillAlpha = 128;
  TDIB dib(40, 30, 32);
  dib.FillRect({0, 0, 40, 30}, 0xFFFFFF, 256);
  PaintControlInto(Panel, dib, 0, 0);
  const uint32_t px = reinterpret_cast<const uint32_t*>(dib.GetScanLine(10))[10] & 0xFFFFFF;
  // Black at 128 of 256 over white leaves about 255 / 2, or 127; the tolerance allows for
  // rounding.
  EXPECT_NEAR(int(px & 0xFF), 0x7F, 2);
  // The lowest and the third byte must match, so the blend stays grey.
  EXPECT_EQ(px & 0xFF, (px >> 16) & 0xFF);
  // 256 is full opacity: the earlier grey is covered completely.
  Panel->FillAlpha = 256;
  PaintControlInto(Panel, dib, 0, 0);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(dib.GetScanLine(10))[10] & 0xFFFFFF, 0u);
}

TEST_F(WPPanel, TheWindowBorderShrinksTheClientAreaAndOffsetsTheWallpaper) {
  Panel->SetWindowBorder({2, 3, 4, 5});
  Application->ProcessMessages();
  // 400 - 2 - 4 = 394 and 300 - 3 - 5 = 292. The wallpaper is shifted back by the left and top
  // border, so it stays aligned with the panel's outer corner.
  EXPECT_EQ(Panel->ClientRect(), (TRect{0, 0, 394, 292}));
  EXPECT_EQ(Panel->WallpaperRecord().Offset, (TPoint{-2, -3}));
}

TEST_F(WPPanel, AFrameHoldsChildControlsAndPaintsNothingItself) {
  auto* frame = new TWPFrame(Host);
  frame->SetBounds(0, 0, 40, 30);
  frame->SetParent(Panel);
  auto* inner = new TWPControl(Host);
  // Host owns inner but the frame is its parent, and containment follows the parent.
  inner->SetParent(frame);
  EXPECT_TRUE(frame->ContainsControl(inner));
  TDIB dib(40, 30, 32);
  dib.FillRect({0, 0, 40, 30}, 0xFF123456u, 256);
  PaintControlInto(frame, dib, 0, 0);
  // The whole pixel is compared, top byte included, so even a change to that byte alone would
  // fail.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(dib.GetScanLine(10))[10], 0xFF123456u);
}

}  // namespace
}  // namespace kw
