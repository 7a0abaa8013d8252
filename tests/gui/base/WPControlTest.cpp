// The window bases on the headless backend: size limits and their grid, the frame's hit test,
// maximizing and collapsing, snapping while moving and sizing, reachable positions, and the
// modal mouse hook, each reached through the window messages the system sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EngineState.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// Fixture for the form tests. Form() makes top-level forms without an owner and records them in
// Made, and TearDown deletes them. Controls and child forms created with such a form as owner are
// not recorded, because they go with that form.
class WPForms : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    // Later forms are deleted before earlier ones. This runs even after a failed ASSERT, so tests
    // need no cleanup of their own for recorded forms.
    for (auto it = Made.rbegin(); it != Made.rend(); ++it) delete *it;
    Made.clear();
    // The limit flags are global and one test changes them, so they are put back here for the next
    // test.
    WindowLimitFlags = 3;
    Application->ProcessMessages();
    TWinFixture::TearDown();
  }
  // r is the outer rectangle given as edges, and the border is cut out of it: {100, 100, 130, 400}
  // with 4 pixels on each side leaves a client area of 22 x 292. The form is returned hidden, so a
  // test can set limits before it calls Show.
  template <class T = TUnpaintedWPForm>
  T* Form(const TRect& r, const TRect& border = {}) {
    auto* f = new T(nullptr);
    Made.push_back(f);
    f->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    f->SetWindowBorder(border);
    return f;
  }
  // x and y count from the outer top-left corner of the window, frame included. WM_NCHITTEST
  // carries screen coordinates, hence the added Left and Top.
  static int32_t Hit(TCustomWPForm* f, int32_t x, int32_t y) {
    return int32_t(SendMessage(f->Handle(), WM_NCHITTEST, 0, test::MakeLParam(f->Left() + x, f->Top() + y)));
  }
  // Owning list: a test must not delete a form that is in it.
  std::vector<TCustomForm*> Made;
};

// A limits rectangle holds the minimum width and height in Left and Top and the maximum in Right
// and Bottom. SetMinMax also overwrites CaptionSize, so tests that need another caption size
// assign it afterwards.
TEST_F(WPForms, SetMinMaxClampsTheMaximumAndTakesTheMinimumAsCaptionSize) {
  auto* f = Form({100, 100, 400, 300});
  f->SetMinMax({50, 40, 9000, 100});
  EXPECT_EQ(f->MinMax(), (TRect{50, 40, 8192, 100}));
  EXPECT_EQ(f->CaptionSize, (TPoint{50, 40}));
  f->SetDirectMinMax({1, 2, 9000, 9000});
  EXPECT_EQ(f->MinMax(), (TRect{1, 2, 9000, 9000})) << "written directly, unclamped";
}

TEST_F(WPForms, TheFrameHitTestAnswersEdgesAndCornersOfAtMostAThird) {
  struct TCase {
    TRect MinMax;
    int32_t X, Y, Hit;
  };
  // A form 30 x 300 with a 4-pixel frame: corners reach min(30 div 3, 13) = 10 along the
  // top and bottom edges and min(300 div 3, 13) = 13 along the sides.
  const TRect free{0, 0, 8192, 8192}, fixedWidth{22, 0, 22, 8192}, fixedBoth{22, 292, 22, 292};
  // With a width of 30 and corners of 10, x = 9 is still the left corner and 10 is the edge, while
  // 19 is the edge and 20 the right corner. Down the side, y = 12 is corner and 13 is edge. With
  // the width fixed, the side edges answer as client area and the corners fall back to plain top
  // or bottom.
  const TCase cases[] = {
      {free, 15, 1, HTTOP},          {free, 9, 1, HTTOPLEFT},      {free, 10, 1, HTTOP},
      {free, 20, 1, HTTOPRIGHT},     {free, 19, 1, HTTOP},         {free, 15, 298, HTBOTTOM},
      {free, 9, 298, HTBOTTOMLEFT},  {free, 1, 150, HTLEFT},       {free, 1, 12, HTTOPLEFT},
      {free, 1, 13, HTLEFT},         {free, 28, 150, HTRIGHT},     {free, 28, 290, HTBOTTOMRIGHT},
      {free, 15, 150, HTCLIENT},     {fixedWidth, 1, 150, HTCLIENT}, {fixedWidth, 9, 1, HTTOP},
      {fixedWidth, 28, 298, HTBOTTOM}, {fixedBoth, 1, 1, HTCLIENT}, {fixedBoth, 15, 298, HTCLIENT},
  };
  auto* f = Form({100, 100, 130, 400}, {4, 4, 4, 4});
  f->Show();
  // The limits are inner sizes, so the fixed cases depend on the client area being exactly 22 x
  // 292.
  ASSERT_EQ(f->ClientRect(), (TRect{0, 0, 22, 292}));
  for (const TCase& c : cases) {
    f->SetDirectMinMax(c.MinMax);
    EXPECT_EQ(Hit(f, c.X, c.Y), c.Hit) << c.X << "," << c.Y << " limits " << c.MinMax.Left << "-" << c.MinMax.Right;
  }
  // One free direction is enough for the form to count as sizable; only limits fixed both ways
  // turn it off.
  f->SetDirectMinMax(fixedBoth);
  EXPECT_FALSE(f->IsSizable());
  f->SetDirectMinMax(fixedWidth);
  EXPECT_TRUE(f->IsSizable());
}

// While maximized, NCBorder reports UnborderedBorder, yet the client area still fills the whole
// window. Both the old border and the old bounds must come back afterwards.
TEST_F(WPForms, MaximizingSwitchesToTheUnborderedFrameAndBack) {
  auto* f = Form({100, 100, 500, 400}, {4, 4, 4, 4});
  f->UnborderedBorder = {1, 2, 1, 2};
  f->Show();
  f->SetMaximized(true);
  EXPECT_FALSE(f->Bordered());
  EXPECT_EQ(f->NCBorder(), (TRect{1, 2, 1, 2}));
  EXPECT_EQ(f->BoundsRect(), (TRect{0, 0, 1920, 1040})) << "the work area";
  EXPECT_EQ(f->ClientRect(), (TRect{0, 0, 1920, 1040})) << "no frame outside the client area while maximized";
  f->SetMaximized(false);
  EXPECT_TRUE(f->Bordered());
  EXPECT_EQ(f->NCBorder(), (TRect{4, 4, 4, 4}));
  EXPECT_EQ(f->BoundsRect(), (TRect{100, 100, 500, 400}));
}

TEST_F(WPForms, CollapsingAMaximizedFormRestoresItFirst) {
  auto* f = Form({100, 100, 408, 308}, {4, 4, 4, 4});
  f->SetMinMax({100, 80, 8192, 8192});
  // Set after SetMinMax, which would otherwise leave the minimum of 100 x 80 as the caption size.
  f->CaptionSize = {120, 20};
  f->Show();
  f->SetMaximized(true);
  f->SetCaptionized(true);
  EXPECT_FALSE(f->Maximized());
  EXPECT_TRUE(f->Captionized());
  // The outer size is 120 + 8 by 20 + 8, so from (100, 100) the form reaches (228, 128).
  EXPECT_EQ(f->BoundsRect(), (TRect{100, 100, 228, 128})) << "inner 120 x 20 at the restored place";
  f->DoSetCaptionized(false, true);
  // The outer size returns to 308 x 208. With the right edge held at 228 the left becomes 228 -
  // 308 = -80, and the bottom is 100 + 208 = 308.
  EXPECT_EQ(f->BoundsRect(), (TRect{-80, 100, 228, 308})) << "back to 300 x 200 inside, keeping the right edge";
}

TEST_F(WPForms, AFormShownWithoutActivationStaysInactiveWhenBroughtToTheFront) {
  auto* a = Form({100, 100, 400, 300});
  a->Show();
  Application->ProcessMessages();
  ASSERT_EQ(GetActiveWindow(), a->Handle());
  auto* b = Form({200, 200, 500, 400});
  b->ShowNoActivate();
  Application->ProcessMessages();
  EXPECT_TRUE(IsWindowVisible(b->Handle()));
  EXPECT_EQ(GetActiveWindow(), a->Handle());
  EXPECT_EQ(EnumWindows().front(), b->Handle()) << "shown on top";
  // Raising a first puts b underneath, so the next call really has to bring b up.
  a->BringToFront();
  b->BringToFront();
  Application->ProcessMessages();
  EXPECT_EQ(GetActiveWindow(), a->Handle()) << "brought to the front without activation";
  // c takes the activation away from a, so finding a active again proves that BringToFront
  // activated it.
  auto* c = Form({300, 300, 600, 500});
  c->Show();
  a->BringToFront();
  Application->ProcessMessages();
  EXPECT_EQ(GetActiveWindow(), a->Handle()) << "a form without NoActivate is activated when brought up";
}

TEST_F(WPForms, AGridStepBelowOneCountsAsOne) {
  auto* f = Form({100, 100, 400, 300});
  f->SetMinMax({10, 10, 500, 500});
  // Both a zero and a negative step are tried. Counted as 1, they leave 123 as it is, while the
  // maximum of 500 still cuts 600 down.
  f->SizingSnap = {0, -3};
  EXPECT_EQ(f->SnapWidth(123), 123);
  EXPECT_EQ(f->SnapHeight(600), 500);
  TRect r{100, 100, 223, 227};
  SnapFormRect(f, 8, r);
  EXPECT_EQ(r, (TRect{100, 100, 223, 227}));
}

TEST_F(WPForms, SizingFollowsTheGridAndCollapsesBelowHalfTheOpenHeight) {
  auto* f = Form({300, 300, 508, 458}, {4, 4, 4, 4});
  f->SetMinMax({100, 100, 8192, 8192});
  f->CaptionSize = {100, 20};
  f->SizingSnap = {1, 10};
  f->ScreenSnap = true;
  f->Show();
  struct TCase {
    int32_t Inner, Expected;
  };
  // Grid steps count from the minimum of 100, so 124 goes to 120 and 126 to 130. Below the minimum
  // the form either stays open at 100 or collapses to the caption height of 20; the switch lies
  // between 60 and 59, at the midpoint of 20 and 100.
  const TCase cases[] = {{124, 120}, {126, 130}, {60, 100}, {59, 20}, {21, 20}};
  for (const TCase& c : cases) {
    // Built anew for each case because WM_SIZING changes the rectangle in place through its
    // pointer. The 8 is the frame's top and bottom together.
    TRect r{300, 300, 508, 300 + 8 + c.Inner};
    SendMessage(f->Handle(), WM_SIZING, 6, intptr_t(&r));
    EXPECT_EQ(r.Height() - 8, c.Expected) << "proposed inner height " << c.Inner;
    if (c.Expected == 20) EXPECT_EQ(r.Width() - 8, 100) << "collapsed to the caption width";
  }
}

TEST_F(WPForms, DraggingTheBottomEdgeSizesOnTheGridThroughTheSystemsSizeLoop) {
  auto* f = Form({300, 300, 508, 458}, {4, 4, 4, 4});
  f->SetMinMax({100, 100, 8192, 8192});
  f->SizingSnap = {1, 10};
  f->Show();
  Application->ProcessMessages();
  int32_t heightMeanwhile = 0;
  // The steps are queued before the press, since the size loop runs inside ProcessMessages. The
  // pointer goes from 456 to 432, less the 50 offset plus 24, 26 pixels up in all, which takes the
  // inner height from 150 to 124.
  headless::Script([&] { headless::MouseMove(400, 458 - 2 + 24 - 50); });  // inner 124
  // Read while the button is still down, to show that snapping happens during the drag and not
  // only on release.
  headless::Script([&] { heightMeanwhile = f->ClientHeight(); });
  headless::Script([&] { headless::MouseButton(0, false); });
  // Two pixels above the bottom edge lies inside the 4-pixel frame, so the press starts sizing.
  headless::MouseMove(400, 458 - 2);
  headless::MouseButton(0, true);
  Application->ProcessMessages();
  EXPECT_EQ(heightMeanwhile, 120) << "124 snapped down to the grid from the minimum";
  EXPECT_EQ(f->ClientHeight(), 120);
  EXPECT_EQ(f->Top(), 300);
}

TEST_F(WPForms, MovesSnapToTheNearerEdgeUnlessAltIsHeldOrSnappingIsOff) {
  auto* a = Form({100, 400, 300, 600});
  auto* b = Form({520, 400, 700, 600});
  // f is 210 wide and the gap between a and b is 220. Left 300 therefore touches a and left 310
  // touches b, only 10 pixels apart, so both edges compete within the snap distance.
  auto* f = Form({1000, 400, 1210, 600});
  for (TCustomWPForm* x : {a, b, f}) {
    x->ScreenSnap = true;
    x->Show();
  }
  // SnapFormMove corrects the proposed top-left corner in place. The cases with top 700 lie below
  // a and b, leaving only the work area to snap to.
  auto moved = [&](int32_t left, int32_t top) {
    TPoint p{left, top};
    SnapFormMove(f, p);
    return p;
  };
  EXPECT_EQ(moved(304, 400), (TPoint{300, 400})) << "4 from a's right beats 6 from b's left";
  EXPECT_EQ(moved(306, 400), (TPoint{310, 400})) << "4 from b's left beats 6 from a's right";
  EXPECT_EQ(moved(5, 700), (TPoint{0, 700})) << "the work area's left edge";
  EXPECT_EQ(moved(9, 700), (TPoint{9, 700})) << "beyond the snap distance of 8";
  headless::Key(VK_MENU, true);
  Application->ProcessMessages();
  EXPECT_EQ(moved(5, 700), (TPoint{5, 700})) << "Alt held";
  headless::Key(VK_MENU, false);
  Application->ProcessMessages();
  f->ScreenSnap = false;
  EXPECT_EQ(moved(5, 700), (TPoint{5, 700})) << "snapping off";
  f->ScreenSnap = true;
  a->ScreenSnap = false;
  // With a out of play, b's edge 6 pixels away is still within the distance of 8 and wins.
  EXPECT_EQ(moved(304, 400), (TPoint{310, 400})) << "a form with snapping off is not snapped to";
}

TEST_F(WPForms, FormsStayReachableUnlessTheLimitIsOffWhileChildFormsStayInTheirParent) {
  auto* f = Form({100, 100, 400, 300});
  f->Show();
  f->SetBounds(-1000, -500, 300, 200);
  // At the left, -268 + 300 leaves 32 pixels showing.
  EXPECT_EQ(f->BoundsRect(), (TRect{-268, -16, 32, 184})) << "32 pixels and the top within 16";
  f->SetBounds(5000, 5000, 300, 200);
  // The work area ends at 1920 x 1040, so the furthest corner is 1920 - 32 = 1888 and 1040 - 16 =
  // 1024.
  EXPECT_EQ(f->BoundsRect(), (TRect{1888, 1024, 2188, 1224}));
  auto* parent = Form({100, 100, 500, 400});
  auto* child = new TUnpaintedWPForm(parent);
  child->SetParent(parent);
  child->SetBounds(10, 10, 100, 80);
  child->Show();
  parent->Show();
  WindowLimitFlags = 2;
  f->SetBounds(-1000, -500, 300, 200);
  EXPECT_EQ(f->BoundsRect(), (TRect{-1000, -500, -700, -300})) << "top-level forms may leave the desktop";
  child->SetBounds(-1000, 500, 100, 80);
  // The same margins apply inside the parent's 400 x 300 client area: -100 + 32 = -68 and 300 - 16
  // = 284.
  EXPECT_EQ(child->BoundsRect(), (TRect{-68, 284, 32, 364})) << "a child form still keeps inside its parent";
}

// GetOpenPopupMenu takes a plain function, so the answers it gives are kept in globals that each
// case sets.
bool gWPMenuOpen = false, gWPMenuClosedByClick = false;
bool WPOpenMenu(TOpenPopupMenu& menu) {
  menu.ClosedByClick = gWPMenuClosedByClick;
  return gWPMenuOpen;
}

TEST_F(WPForms, AnOpenMenuBlocksGesturesUnlessItsClickClosedItAndTouchFindsTheFrameBands) {
  auto* f = Form({300, 300, 712, 612}, {6, 6, 6, 6});
  f->Show();
  Application->ProcessMessages();
  GetOpenPopupMenu = &WPOpenMenu;
  struct TCase {
    bool Open, ClosedByClick, Blocked;
  };
  for (const TCase& c : {TCase{true, false, true}, TCase{true, true, false}, TCase{false, false, false}}) {
    gWPMenuOpen = c.Open;
    gWPMenuClosedByClick = c.ClosedByClick;
    headless::Gesture(GID_BEGIN, 500, 450, 0, GF_BEGIN);
    Application->ProcessMessages();
    EXPECT_EQ(f->GesturesBlocked(), c.Blocked) << "open " << c.Open << ", closed by its click " << c.ClosedByClick;
  }
  GetOpenPopupMenu = nullptr;
  // Sends a 20 x 20 contact centred on the point and returns the score part of the answer: 0 is
  // the best match and 4095 means no match.
  auto score = [&](int32_t x, int32_t y) {
    TTouchHitTestingInput input;
    input.Point = {x, y};
    input.BoundingBox = {x - 10, y - 10, x + 10, y + 10};
    return TouchEvaluationScore(SendMessage(f->Handle(), WM_TOUCHHITTESTING, 0, intptr_t(&input)));
  };
  EXPECT_EQ(score(500, 302), 0) << "on the top band";
  EXPECT_EQ(score(500, 450), 4095) << "inside, where nothing takes touch";
  // The point is below the 6-pixel band, but its contact box starts at 304 and so overlaps the
  // band, which ends at 306.
  EXPECT_LT(score(500, 314), 4095) << "near the top band";
  // 400 x 300 is the present client size, so minimum and maximum coincide and nothing can be
  // sized.
  f->SetDirectMinMax({400, 300, 400, 300});
  EXPECT_EQ(score(500, 302), 4095) << "a form of fixed size has no bands";
}

// Who saw a wheel notch, in order: a control and whether it took it.
struct TWheelLog {
  // Cleared before each notch, so both the order and any repeated call show up in the comparison.
  std::vector<std::string> Seen;
  bool PanelTakes = false;
  void Form(TObject*, TShiftState, int32_t, TPoint, bool& handled) { Seen.push_back("form"); handled = false; }
  void Panel(TObject*, TShiftState, int32_t, TPoint, bool& handled) {
    Seen.push_back("panel");
    handled = PanelTakes;
  }
};

// A notch over a control that leaves it goes up that control's parents once and ends at the
// top form; over the form's own area the form alone sees it. None of them comes back to the
// form as a new wheel message (that recursed until the stack ran out).
TEST_F(WPForms, AWheelNotchGoesUpTheParentsOnceAndEndsAtTheForm) {
  auto* f = Form<TWPForm>({100, 100, 500, 400});
  auto* bar = new TQuickToolBar(f);
  bar->SetBounds(0, 0, 400, 40);
  bar->SetParent(f);
  auto* panel = new TWPControl(f);
  panel->SetBounds(0, 60, 200, 200);
  panel->SetParent(f);
  TWheelLog log;
  f->OnMouseWheel = MakeEvent<&TWheelLog::Form>(&log);
  panel->OnMouseWheel = MakeEvent<&TWheelLog::Panel>(&log);
  f->Show();
  Application->ProcessMessages();
  struct TCase {
    int32_t X, Y;
    bool PanelTakes;
    std::vector<std::string> Seen;
  };
  // The form has no border, so these are also client positions. The bar covers y 0 to 40 and the
  // panel reaches (200, 260), which leaves (300, 280) to the form alone.
  const TCase cases[] = {
      {200, 20, false, {"form"}},           // the empty tool bar
      {100, 150, false, {"panel", "form"}},  // a panel that leaves it
      {100, 150, true, {"panel"}},           // a panel that takes it
      {300, 280, false, {"form"}},           // the form's own area
  };
  for (const TCase& c : cases) {
    log.Seen.clear();
    log.PanelTakes = c.PanelTakes;
    headless::MouseMove(f->Left() + c.X, f->Top() + c.Y);
    headless::Wheel(120);
    Application->ProcessMessages();
    EXPECT_EQ(log.Seen, c.Seen) << c.X << "," << c.Y;
  }
}

TEST_F(WPForms, ARightPressOnAnotherWindowsFrameCancelsOneModalDialogButNotANestedOne) {
  auto* dialog = Form({200, 200, 400, 400});
  HWND other = 0;
  // Creates a captioned window outside the dialog and presses 5 pixels below its top, on the
  // caption. The handle is kept outside the lambda so the test can destroy the window after the
  // modal run.
  auto rightPressOnCaption = [&] {
    other = Make(WS_CAPTION | WS_VISIBLE, 0, {800, 100, 1000, 300});
    headless::MouseMove(900, 105);
    headless::MouseButton(1, true);
    headless::MouseButton(1, false);
  };
  // Queued steps run inside ShowModal, the only time the hook can be seen installed.
  headless::Script([&] { EXPECT_TRUE(ModalMouseHookInstalled()); });
  headless::Script(rightPressOnCaption);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_FALSE(ModalMouseHookInstalled()) << "gone with the modal run";
  DestroyWindow(other);

  // A dialog opened while another modal run goes on runs at modal level 2: no hook.
  TModalScope outer;
  // Starts as true so that the final check also fails if the step below never runs.
  bool hookInside = true;
  headless::Script(rightPressOnCaption);
  headless::Script([&] {
    hookInside = ModalMouseHookInstalled();
    // An earlier result is left alone: had the press cancelled the dialog, ShowModal would return
    // mrCancel and the test would notice.
    if (dialog->ModalResult == mrNone) dialog->ModalResult = mrOk;
    PostMessage(dialog->Handle(), WM_NULL, 0, 0);  // the modal loop wakes for it
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk) << "the press on another window's frame did not cancel the nested dialog";
  EXPECT_FALSE(hookInside);
  DestroyWindow(other);
}

}  // namespace
}  // namespace kw
