/*
 * Tests a form whose bitmap holds its content plus a shadow in the outer margins, pushed to the
 * screen as a layered window. The tests read composed screen pixels, window rectangles and a log
 * of delivered messages, so they check what the user would see and hit. Dragging starts with a
 * press in the content and moves the content rectangle, with the window following it by the
 * margins. Input and drawing take effect only after Settle, which therefore comes before the
 * checks of a shown form.
 */
#include "gui/base/LayeredForm.h"

#include <gtest/gtest.h>

#include "gui/base/AnimWinFixture.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/ShadowedLayeredForm.h"
#include "gui/base/FormSnap.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinWindows.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

using test::TShadowedForm;

class LayeredForm : public test::TAnimWinFixture {
 protected:
  void SetUp() override {
    TAnimWinFixture::SetUp();
    // Over white, the black shadow shows as a measurable darkening.
    headless::SetDesktopColour(0xFFFFFF);
  }
  void TearDown() override {
    // Tests that make several forms delete them and set the pointer to null, which makes this
    // harmless.
    delete Form;
    headless::SetDesktopColour(0);
    TAnimWinFixture::TearDown();
  }
  void MakeForm() {
    Form = new TShadowedForm(nullptr);
    // The margins are set before the content rectangle, because the bitmap is sized from both.
    Form->OuterMargins = {20, 20, 20, 20};
    Form->SetContentRect({200, 200, 400, 300}, false);
    Form->ShowForm();
    Settle();
  }
  // Drops the top byte and leaves red, green and blue, in that order from the high end.
  uint32_t Rgb(int32_t x, int32_t y) { return headless::ScreenPixel(x, y) & 0xFFFFFF; }
  TShadowedForm* Form = nullptr;
};

TEST_F(LayeredForm, TheBitmapCoversTheContentAtLeastAtTheMinimumSizePlusTheMargins) {
  struct TCase {
    TRect Content;
    // Left and top hold the minimum width and height, right and bottom the maximum.
    TRect MinMax;
    int32_t Width, Height;  // of the bitmap
    TRect Stored;
  } cases[] = {
      {{10, 10, 10, 10}, {0, 0, 8192, 8192}, 1 + 40, 1 + 30, {10, 10, 11, 11}},
      {{10, 10, 5, 2}, {0, 0, 8192, 8192}, 1 + 40, 1 + 30, {10, 10, 11, 11}},
      {{0, 0, 30, 20}, {50, 40, 8192, 8192}, 50 + 40, 40 + 30, {0, 0, 30, 20}},
      {{0, 0, 300, 200}, {50, 40, 8192, 8192}, 300 + 40, 200 + 30, {0, 0, 300, 200}},
  };
  for (const TCase& c : cases) {
    TShadowedForm f(nullptr);
    // Left and right add 15 + 25 = 40, top and bottom 10 + 20 = 30. In the third case the minimum
    // of 50 x 40 enlarges the bitmap to 90 x 70, yet the stored content stays 30 x 20.
    f.OuterMargins = {15, 10, 25, 20};
    f.SetDirectMinMax(c.MinMax);
    f.SetContentRect(c.Content, false);
    EXPECT_EQ(f.ContentRect(), c.Stored);
    EXPECT_EQ(f.Bitmap().GetWidth(), c.Width);
    EXPECT_EQ(f.Bitmap().GetHeight(), c.Height);
    EXPECT_EQ(f.Bitmap().BitCount(), 32);
  }
}

TEST_F(LayeredForm, ItShowsItsContentAndShadowWithPerPixelAlphaOrOpaque) {
  MakeForm();
  TRect w;
  GetWindowRect(Form->Handle(), w);
  EXPECT_EQ(w, (TRect{180, 180, 420, 320}));
  EXPECT_TRUE(GetWindowLongPtr(Form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_EQ(Rgb(300, 250), 0x0080FFu) << "red 0, green 128, blue 255";
  // x = 190 lies in the left margin, between the window's edge at 180 and the content at 200.
  const uint32_t shadow = Rgb(190, 250) & 0xFF;
  EXPECT_NEAR(int(shadow), 255 - 64, 2) << "black at alpha 64 over white";
  Form->SetOpacity(128);
  EXPECT_NEAR(int(Rgb(300, 250) >> 16), 127, 2) << "red 0 at constant alpha 128 over white";
  // 256 is one past full alpha and turns the form into an ordinary window, while 255 keeps the
  // per-pixel alpha; the step back below checks that the change can be reversed.
  Form->SetOpacity(256);
  Settle();
  EXPECT_FALSE(GetWindowLongPtr(Form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_EQ(Rgb(300, 250), 0x0080FFu);
  EXPECT_EQ(Rgb(190, 250), 0u) << "an ordinary window: the shadow's pixels drawn opaque";
  Form->SetOpacity(255);
  Settle();
  EXPECT_TRUE(GetWindowLongPtr(Form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_NEAR(int(Rgb(190, 250) & 0xFF), 255 - 64, 2);
}

TEST_F(LayeredForm, AClickInTheShadowReachesTheWindowBelowAndOneInTheContentStartsAMove) {
  const HWND below = Make(WS_POPUP | WS_VISIBLE, 0, {100, 100, 600, 500});
  MakeForm();
  // The form has to lie above the other window, or the click would reach that one without passing
  // through the shadow.
  SetWindowPos(Form->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ClearLog();
  // (210, 190) is inside the window, which starts at (180, 180), but above the content's top at
  // 200.
  headless::Click(210, 190);
  Settle();
  EXPECT_EQ(LogOf(below, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Form->DragZone(), kLayeredZoneNone);
  headless::MouseMove(300, 250);
  headless::MouseButton(0, true);
  Settle();
  EXPECT_EQ(Form->DragZone(), kLayeredZoneMove);
  EXPECT_EQ(LogOf(below, WM_LBUTTONDOWN).size(), 1u);
  headless::MouseMove(340, 230);
  Settle();
  // The mouse moved by (40, -20), and the content moves by the same amount at its old size.
  EXPECT_EQ(Form->ContentRect(), (TRect{240, 180, 440, 280}));
  headless::MouseButton(0, false);
  Settle();
  EXPECT_EQ(Form->DragZone(), kLayeredZoneNone);
  TRect w;
  GetWindowRect(Form->Handle(), w);
  EXPECT_EQ(w, (TRect{220, 160, 460, 300}));
  // x = 420 lies right of the old content, which ended at 400, so this colour can only come from
  // the moved drawing.
  EXPECT_EQ(Rgb(420, 260), 0x0080FFu) << "the content drawn where it went";
}

TEST_F(LayeredForm, AltMovesOnlyVerticallyAndShiftOnlyHorizontally) {
  struct TCase {
    // The mouse moves by (50, 30). Alt drops the 50 and leaves the left side at 200, Shift drops
    // the 30 and leaves the top at 200, and 0 stands for no key.
    uint32_t Key;
    TRect Expected;
  } cases[] = {{VK_MENU, {200, 230, 400, 330}}, {VK_SHIFT, {250, 200, 450, 300}}, {0, {250, 230, 450, 330}}};
  // The keys go to the program's focused window; the layered form takes no focus.
  const HWND focused = Make(WS_POPUP | WS_VISIBLE, 0, {1000, 600, 1100, 700});
  SetActiveWindow(focused);
  SetFocus(focused);
  for (const TCase& c : cases) {
    MakeForm();
    headless::MouseMove(300, 250);
    headless::MouseButton(0, true);
    // The key goes down after the press, so the restriction applies to a drag that has already
    // begun.
    if (c.Key) headless::Key(c.Key, true);
    Settle();
    headless::MouseMove(350, 280);
    Settle();
    EXPECT_EQ(Form->ContentRect(), c.Expected) << "key " << c.Key;
    headless::MouseButton(0, false);
    if (c.Key) headless::Key(c.Key, false);
    Settle();
    delete Form;
    Form = nullptr;
  }
}

TEST_F(LayeredForm, DraggedPastTheWorkAreaItKeepsSixteenScaledPixelsInside) {
  struct TCase {
    int32_t Ppi;
    TPoint To;
    // The 16 pixels grow to 24 at 144. Far to the lower right the top left corner stops that far
    // inside the work area of 1920 x 1040; far to the upper left the 200 x 100 content keeps only
    // its last 16 pixels inside, so its left is 16 - 200 = -184.
    TPoint ExpectedTopLeft;
  } cases[] = {
      {96, {5000, 5000}, {1920 - 16, 1040 - 16}},
      {144, {5000, 5000}, {1920 - 24, 1040 - 24}},
      {96, {-5000, -5000}, {16 - 200, 16 - 100}},
      {144, {-5000, -5000}, {24 - 200, 24 - 100}},
  };
  for (const TCase& c : cases) {
    // Set before the form is made, so the form and its drag both use this scale.
    PopupDispMetrics->SetSinglePPI(c.Ppi);
    MakeForm();
    headless::MouseMove(300, 250);
    headless::MouseButton(0, true);
    Settle();
    headless::MouseMove(c.To.X, c.To.Y);
    Settle();
    EXPECT_EQ(Form->ContentRect().Left, c.ExpectedTopLeft.X) << c.Ppi << " dpi to " << c.To.X;
    EXPECT_EQ(Form->ContentRect().Top, c.ExpectedTopLeft.Y) << c.Ppi << " dpi to " << c.To.Y;
    // The content is held back as a whole and not cut at the edge.
    EXPECT_EQ(Form->ContentRect().Width(), 200);
    headless::MouseButton(0, false);
    Settle();
    delete Form;
    Form = nullptr;
  }
}

}  // namespace
}  // namespace kw
