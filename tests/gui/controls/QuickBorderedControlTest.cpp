// The bordered control on a shown window under the headless backend: its border style sizes
// the non-client band, a click on the band is a client click, and the band is painted only
// where an update region reaches it.
#include "gui/controls/QuickBorderedControl.h"

#include <gtest/gtest.h>

#include <vector>

#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "platform/WinHeadless.h"
#include "platform/WinPaint.h"
#include "platform/WinRegion.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// The probe records the client coordinates of each press and then passes it on to the control. The
// fixture shows it on a borderless form, so window positions add up directly: form (100, 100) plus
// control (20, 20) is screen (120, 120). The tests change the border style, then send a click or
// WM_NCPAINT and look at the recorded presses or the screen pixels. The container test at the end
// needs no window.
class TProbeBordered : public TQuickBorderedControl {
 public:
  using TQuickBorderedControl::TQuickBorderedControl;
  std::vector<TPoint> Presses;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
    Presses.push_back({x, y});
    TQuickBorderedControl::MouseDown(button, shift, x, y);
  }
};

class QuickBordered : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    Form = new TForm(nullptr);
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(100, 100, 300, 200);
    C = new TProbeBordered(Form);
    C->SetBounds(20, 20, 100, 50);  // screen (120, 120) .. (220, 170)
    C->SetParent(Form);
    Form->Show();
    // Handles the messages from showing the form, so each test starts with a window that is
    // already up.
    Application->ProcessMessages();
  }
  void TearDown() override {
    // The control was created with the form as its owner, so only the form is deleted; messages
    // left by that are handled before the base fixture shuts down.
    delete Form;
    Application->ProcessMessages();
    TWinFixture::TearDown();
  }
  TForm* Form = nullptr;
  TProbeBordered* C = nullptr;
};

TEST_F(QuickBordered, ADoubleBorderRemakesTheWindowAndTakesTwoPixelsASide) {
  // Taken before the style changes, since setting the border replaces the window and its handle.
  const HWND before = C->Handle();
  EXPECT_EQ(C->ClientRect(), (TRect{0, 0, 100, 50}));
  C->SetBorderStyle(bsDouble);
  const HWND after = C->Handle();
  EXPECT_NE(after, before) << "recreated";
  // Two pixels on each side: 100 - 4 = 96 and 50 - 4 = 46, with the client origin still at (0, 0).
  EXPECT_EQ(C->ClientRect(), (TRect{0, 0, 96, 46}));
  EXPECT_EQ(C->BoundsRect(), (TRect{20, 20, 120, 70})) << "the outer bounds stay";
  C->SetBorderStyle(bsDouble);
  EXPECT_EQ(C->Handle(), after) << "the same style again does nothing";
  struct TCase {
    TQuickBorderStyle Style;
    int32_t Width;
  } widths[] = {{bsNone, 0}, {bsRaised, 0}, {bsSingle, 1}, {bsRoomSingle, 1}, {bsOpaqueDoubleAlt, 2}};
  // Not every visible style takes room: bsRaised has a width of 0, like bsNone.
  for (const TCase& c : widths) EXPECT_EQ(QuickBorderWidth(c.Style), c.Width) << int(c.Style);
}

TEST_F(QuickBordered, AClickOnTheBorderIsAClientClick) {
  C->SetBorderStyle(bsDouble);
  Application->ProcessMessages();
  // The outer corner of the window. The client area starts two pixels further in, at (122, 122),
  // hence (-2, -2).
  headless::Click(120, 120);
  Application->ProcessMessages();
  ASSERT_EQ(C->Presses.size(), 1u);
  EXPECT_EQ(C->Presses[0], (TPoint{-2, -2})) << "the band's corner, in client coordinates";
}

TEST_F(QuickBordered, AnUpdateRegionInsideTheClientPaintsNoBorder) {
  C->SetBorderStyle(bsDouble);
  Application->ProcessMessages();
  const HWND wnd = C->Handle();
  // Fills the whole window, band included, with a marker colour through the window DC, whose
  // origin is the outer corner. A pixel that still has the marker was not painted since.
  auto mark = [&] {
    HDC dc = GetWindowDC(wnd);
    FillRectDC(dc, {0, 0, 100, 50}, 0xFF123456);
    ReleaseDC(wnd, dc);
  };
  mark();
  // The client area is (122, 122) to (218, 168) on the screen, so this region stays clear of the
  // band on every side.
  HRGN inside = CreateRectRgn(130, 130, 150, 150);  // screen, inside the client area
  C->Perform(WM_NCPAINT, uintptr_t(inside), 0);
  DeleteRgn(inside);
  EXPECT_EQ(headless::ScreenPixel(120, 120) & 0xFFFFFF, 0x123456u) << "nothing drawn";
  HRGN corner = CreateRectRgn(110, 110, 125, 125);  // reaches the band
  // The region passed in wParam is in screen coordinates and stays the caller's, so it is deleted
  // after the call returns.
  C->Perform(WM_NCPAINT, uintptr_t(corner), 0);
  DeleteRgn(corner);
  EXPECT_NE(headless::ScreenPixel(120, 120) & 0xFFFFFF, 0x123456u) << "the band's corner drawn";
  EXPECT_EQ(headless::ScreenPixel(219, 169) & 0xFFFFFF, 0x123456u) << "outside the region";
  // Marks everything again, because the last paint has already replaced the marker at the corner.
  mark();
  // A wParam of 1 stands for the whole frame instead of a region handle.
  C->Perform(WM_NCPAINT, 1, 0);
  EXPECT_NE(headless::ScreenPixel(219, 169) & 0xFFFFFF, 0x123456u) << "the whole band";
  EXPECT_EQ(headless::ScreenPixel(170, 145) & 0xFFFFFF, 0x123456u) << "never the client area";
}

TEST(QuickContainer, PaintsNothingTakesNoHitsAndHoldsControls) {
  TQuickContainer c(nullptr);
  EXPECT_TRUE(c.ControlStyle & csAcceptsControls);
  const uint32_t f = c.QuickFlags();
  // Compared with the full mask, since a plain test of f & mask would pass with just one of the
  // four flags set.
  EXPECT_EQ(f & (qcNoFlicker | qcNoCanvasHandle | qcTransparent | qcNoPaint), qcNoFlicker | qcNoCanvasHandle | qcTransparent | qcNoPaint);
  EXPECT_FALSE(f & qcSolid);
  EXPECT_TRUE(c.ParentColor());
}

}  // namespace
}  // namespace kw
