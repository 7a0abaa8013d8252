// The window routines of the window utilities: redraw and update locks, regions, forms,
// minimizing the application, the work area and the picture filter.
#include <gtest/gtest.h>

#include <string>

#include "gui/base/Graphic.h"
#include "gui/base/WinTools.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/GraphicControl.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// Counts the paints and clicks it gets, so a test can compare the numbers before and after a step.
// Neither override calls the inherited method.
class TCountingForm : public TForm {
 public:
  using TForm::TForm;
  int32_t Paints = 0, Clicks = 0;

 protected:
  void Paint() override { ++Paints; }
  void Click() override { ++Clicks; }
};

class WinToolsForms : public test::TWinFixture {
 protected:
  // The form has no owner, so the Made list is what gets it freed. It starts hidden, and without a
  // border its colour reaches the edges of the rectangle, which the screen pixel checks rely on.
  TCountingForm* NewForm(const TRect& r, TColor colour) {
    auto* f = new TCountingForm(nullptr);
    f->SetBorderStyle(TFormBorderStyle::bsNone);
    f->SetBoundsRect(r);
    f->SetColor(colour);
    Made.push_back(f);
    return f;
  }
  void TearDown() override {
    // Newest first, then a pump, so that messages left over from destroying the windows are
    // handled before the fixture itself is torn down.
    for (auto it = Made.rbegin(); it != Made.rend(); ++it) delete *it;
    Application->ProcessMessages();
    TWinFixture::TearDown();
  }
  std::vector<TForm*> Made;
};

// The locks are counted: two begins make 2, the inner end leaves 1 and holds the repaint back, and
// the outer end reaches 0 and lets exactly one paint through.
TEST_F(WinToolsForms, NestedRedrawLocksKeepTheTagAndRedrawAtTheLastEndOnly) {
  TCountingForm* f = NewForm({0, 0, 100, 100}, clRed);
  f->Tag = 120;  // a layout value of its own
  f->Show();
  Application->ProcessMessages();
  // Taken after the first show has been pumped, so the opening paints stay out of the comparison.
  const int32_t before = f->Paints;
  BeginRedrawLock(f);
  BeginRedrawLock(f);
  f->Invalidate();
  Application->ProcessMessages();
  EndRedrawLock(f);
  Application->ProcessMessages();
  EXPECT_EQ(f->Paints, before) << "still locked after the inner end";
  EXPECT_EQ(f->Tag, 120);
  EndRedrawLock(f);
  Application->ProcessMessages();
  EXPECT_EQ(f->Paints, before + 1);
  EXPECT_EQ(f->Tag, 120);
  EXPECT_EQ(f->RedrawLockCount, 0);
  EndRedrawLock(f);  // one end too many changes nothing
  EXPECT_EQ(f->RedrawLockCount, 0);
}

TEST_F(WinToolsForms, UnlockingAnotherWindowThanTheLockedOneDoesNothing) {
  TCountingForm* a = NewForm({0, 0, 100, 100}, clRed);
  TCountingForm* b = NewForm({200, 0, 300, 100}, clBlue);
  a->Show();
  b->Show();
  Application->ProcessMessages();
  LockWindowUpdateOnce(a);
  EXPECT_EQ(LockedUpdateWindow(), a->Handle());
  LockWindowUpdateOnce(b);  // one window at a time
  EXPECT_EQ(LockedUpdateWindow(), a->Handle());
  // The lock belongs to a, so an unlock naming b must leave it in place.
  UnlockWindowUpdateOnce(b);
  EXPECT_EQ(LockedUpdateWindow(), a->Handle());
  const int32_t before = a->Paints;
  UnlockWindowUpdateOnce(a);
  EXPECT_EQ(LockedUpdateWindow(), HWND(0));
  Application->ProcessMessages();
  EXPECT_EQ(a->Paints, before + 1) << "redrawn after the unlock";
}

TEST_F(WinToolsForms, AHiddenRegionLeavesAWindowDrawingAndTakingNothing) {
  TCountingForm* below = NewForm({0, 0, 200, 200}, clBlue);
  TCountingForm* above = NewForm({50, 50, 150, 150}, clRed);
  below->Show();
  above->Show();
  Application->ProcessMessages();
  // Screen pixels read alpha, red, green, blue from the top byte down, so clRed shows as
  // 0xFFFF0000 and clBlue as 0xFF0000FF.
  EXPECT_EQ(headless::ScreenPixel(100, 100), 0xFFFF0000u);
  HideWindowRegion(above);
  Application->ProcessMessages();
  EXPECT_EQ(headless::ScreenPixel(100, 100), 0xFF0000FFu) << "the window below shows through";
  // The point lies inside both forms, 0 to 200 and 50 to 150, so only the hidden region can send
  // the click to the lower one.
  headless::Click(100, 100);
  Application->ProcessMessages();
  EXPECT_EQ(above->Clicks, 0);
  EXPECT_EQ(below->Clicks, 1);
  EXPECT_TRUE(above->Visible());
  above->BringToFront();  // the click brought the one below up
  ClearWindowRegion(above);
  Application->ProcessMessages();
  EXPECT_EQ(headless::ScreenPixel(100, 100), 0xFFFF0000u);
}

// The form's state picks the action: hidden is shown, active is closed, visible but inactive is
// focused.
TEST_F(WinToolsForms, ShowCloseOrFocusFormShowsClosesOrFocuses) {
  TCountingForm* a = NewForm({0, 0, 100, 100}, clRed);
  TCountingForm* b = NewForm({200, 0, 300, 100}, clBlue);
  ShowCloseOrFocusForm(a, false);
  Application->ProcessMessages();
  EXPECT_TRUE(a->Visible()) << "a hidden form is shown";
  EXPECT_TRUE(a->Active());
  ShowCloseOrFocusForm(a, false);
  EXPECT_FALSE(a->Visible()) << "an active form is closed";
  // Shown in this order, b ends up active and a visible but inactive, the state the third case
  // needs.
  a->Show();
  b->Show();
  Application->ProcessMessages();
  ASSERT_TRUE(b->Active());
  ShowCloseOrFocusForm(a, false);
  Application->ProcessMessages();
  EXPECT_TRUE(a->Visible());
  EXPECT_TRUE(a->Active()) << "a visible inactive form is focused";
  // At this point b is visible and inactive, so without the flag it would be focused as a was
  // above.
  ShowCloseOrFocusForm(b, true);
  EXPECT_FALSE(b->Visible()) << "with the flag a parentless form is closed";
}

TEST_F(WinToolsForms, MinimizeAndRestoreTheApplicationWithItsTopMostWindows) {
  TCountingForm* main = NewForm({0, 0, 300, 300}, clRed);
  TCountingForm* tool = NewForm({400, 0, 500, 100}, clBlue);
  tool->SetFormStyle(TFormStyle::fsStayOnTop);
  main->Show();
  tool->Show();
  Application->ProcessMessages();
  // MinimizeApp works on the main form, so this has to be set first.
  Application->SetMainForm(main);
  MinimizeApp();
  EXPECT_TRUE(IsIconic(main->Handle()));
  EXPECT_FALSE(GetWindowLongPtr(tool->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) << "made normal";
  MinimizeApp();  // already minimized: nothing more
  RestoreApp();
  EXPECT_FALSE(IsIconic(main->Handle()));
  // The style returns although the second MinimizeApp ran while the tool was already normal, so
  // that call must not forget which windows to make topmost again.
  EXPECT_TRUE(GetWindowLongPtr(tool->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  // TearDown deletes the form, and the application must not keep a pointer to it.
  Application->SetMainForm(nullptr);
}

TEST_F(WinToolsForms, SmallRoutinesAnswerAsTheirRulesSay) {
  EXPECT_EQ(ClampToSmallCoord(40000), 32000);
  EXPECT_EQ(ClampToSmallCoord(-40000), -32000);
  EXPECT_EQ(ClampToSmallCoord(123), 123);
  TRect work;
  GetWorkArea(work);
  EXPECT_EQ(work, (TRect{0, 0, 1920, 1040}));
  EXPECT_EQ(GetWorkAreaHeight(), 1040);
  // No system animation and no taskbar here: asking and switching change nothing.
  EXPECT_FALSE(IsWindowAnimationOn());
  SetWindowAnimation(true);
  EXPECT_FALSE(IsWindowAnimationOn());
  // No expectation follows: these two calls only have to return.
  SetTaskbarAutoHide(0);
  SetTaskbarAutoHide(-1);

  TCountingForm* f = NewForm({0, 0, 100, 100}, clRed);
  // Owned by the form and freed with it, so it does not go into Made.
  auto* c = new TGraphicControl(f);
  c->SetParent(f);
  EXPECT_EQ(ParentCustomForm(c), f);
  EXPECT_TRUE(ControlIsWithin(c, f));
  EXPECT_FALSE(ControlIsWithin(f, c));
  // Compares addresses: the answer is the control's own font object, not a copy.
  EXPECT_EQ(FontOfSender(c), &c->Font());

  std::string filter;
  GetGraphicFilter(filter);
  // Searching backwards from position 0 can match only at the very start, so 0 means the filter
  // begins with this text.
  EXPECT_EQ(filter.rfind("All (*.jpg;*.jpeg", 0), 0u) << filter;
  EXPECT_NE(filter.find("|JPEG Image File (*.jpg)|*.jpg"), std::string::npos) << filter;
}

}  // namespace
}  // namespace kw
