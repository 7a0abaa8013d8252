// The control bases' input and child handling on the headless backend, from injected input
// and the window messages the system sends: touch hit testing, gestures blocked while a menu
// is open, the right-click control and its context menu through the routing, the system's
// touch-made mouse input, the wheel for the control under the pointer, the cursor of the
// control that has the mouse, tablet options from the parent, z-order, child margins, focus,
// parent colours, canvases and moving the children of a scrolled control.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/base/TouchScreen.h"
#include "gui/base/TouchInput.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// The handlers of the parts append here in the order they run, so one comparison checks which
// control was reached, in what order and how often. The fixture empties it before each test; a
// test with several rounds clears it in between.
std::vector<std::string> gLog;

// A windowless control that reports what reaches it. Each input override writes a line with the
// control's name and does not call the inherited handler, so the log shows the routing and nothing
// the base would do afterwards. The solid blue fill lets a pixel on the screen tell where the
// control was painted.
class TPart : public TQuickGraphicControl {
 public:
  TPart(TComponent* owner, std::string name) : TQuickGraphicControl(owner) { SetName(std::move(name)); }

 protected:
  void MouseDown(TMouseButton, TShiftState, int32_t, int32_t) override { gLog.push_back("down " + Name()); }
  void DoContextPopup(TPoint, bool& handled) override {
    gLog.push_back("menu " + Name());
    handled = true;
  }
  bool DoMouseWheel(TShiftState, int32_t delta, TPoint p) override {
    // The X is logged as received, without conversion. The wheel test expects 350 for a pointer at
    // root x 250, which pins the point down as a screen coordinate.
    gLog.push_back("wheel " + Name() + " " + std::to_string(delta) + " " + std::to_string(p.X));
    return true;
  }
  void DoGesture(const TGestureEventInfo& info, bool& handled) override {
    // Location and TapLocation are logged separately because forwarding converts the first for
    // both gestures tested and the second for one of them.
    gLog.push_back("gesture " + Name() + " " + std::to_string(info.Location.X) + "," +
                   std::to_string(info.Location.Y) + " " + std::to_string(info.TapLocation.X));
    handled = true;
  }
  void Paint() override {
    Canvas().Brush().SetColor(clBlue);
    Canvas().FillRect(ClientRect());
  }
};

// Its back colour comes from a field of its own and not from the Color property, so the colour
// test can tell which of the two a child asks its parent for.
class TBackPanel : public TQuickCustomControl {
 public:
  explicit TBackPanel(TComponent* owner) : TQuickCustomControl(owner) {}
  TColor Back = clLime;
  TColor GetBackColor() override { return Back; }
};

bool gMenuOpen = false, gMenuClosedByClick = false;
// Installed as the GetOpenPopupMenu hook, a plain function pointer, so its answer has to come from
// the two globals. The result says whether a menu is open; ClosedByClick is filled in either way.
bool OpenMenu(TOpenPopupMenu& menu) {
  menu.ClosedByClick = gMenuClosedByClick;
  return gMenuOpen;
}

// A borderless form at (100, 100) on the screen holds a buffer root of 400 by 300 with two
// windowless parts in its top rows: a in columns 0 to 100 and b in columns 200 to 300. Points
// between them, or below row 100, hit the root alone, and the tests use these as the "nothing
// here" positions.
class QuickInput : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    gLog.clear();
    Saved = test::ScriptTouchScreen();
    Form = new TForm(nullptr);
    // Without a border the client area starts at the window's corner. S depends on this when it
    // adds just 100 to each coordinate.
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(100, 100, 400, 300);
    Root = new TBackPanel(Form);
    Root->SetBounds(0, 0, 400, 300);
    Root->SetParent(Form);
    SetBufferRoot(Root, true);
    A = Part("a", {0, 0, 100, 100});
    B = Part("b", {200, 0, 300, 100});
    Form->Show();
    // The messages from showing the form are handled here, so a test starts with the first paint
    // behind it.
    Application->ProcessMessages();
  }
  void TearDown() override {
    // The hook is global and the menu test leaves it set after its last case, so it is cleared
    // before the form and its windows go away.
    GetOpenPopupMenu = nullptr;
    // The form owns the root, the parts and the windows made by the helpers, so this one delete
    // frees them all. A control that a test deletes itself drops out of the form's ownership
    // first.
    delete Form;
    Application->ProcessMessages();
    // The screen configuration is global. It goes back before InitTouch, which then sets touch up
    // from the restored values and not from the scripted ones.
    SetScreenConfig(Saved);
    InitTouch();
    TWinFixture::TearDown();
  }
  TPart* Part(const std::string& name, const TRect& r) {
    auto* p = new TPart(Form, name);
    p->SetBoundsRect(r);
    p->SetParent(Root);
    return p;
  }
  // Makes a child with a window of its own, unlike Part. Such children have handles, take focus
  // and are stacked by the system.
  TQuickCustomControl* Window(const TRect& r) {
    auto* w = new TQuickCustomControl(Form);
    w->SetBoundsRect(r);
    w->SetParent(Root);
    return w;
  }
  // Root client point to screen.
  static TPoint S(int32_t x, int32_t y) { return {100 + x, 100 + y}; }
  void Flush() { Application->ProcessMessages(); }

  TScreenConfig Saved;
  TForm* Form = nullptr;
  TBackPanel* Root = nullptr;
  TPart* A = nullptr;
  TPart* B = nullptr;
};

TEST_F(QuickInput, TheTouchHitTestAnswersTheNearestTouchTargetOfTheWindow) {
  struct Case {
    const char* what;
    TPoint at;        // root client
    int32_t reach;    // half the contact's side
    bool disableA;
    // Zero means the contact lies on the target and 4095 means there is none, the two ends of the
    // range Windows defines for this message. What lies between stands for a target near the
    // contact, where the exact score is left open.
    int32_t score;    // -1: between 1 and 4094
    TPoint adjusted;  // root client
  };
  // In the second case the contact at x 105 with reach 10 covers columns 95 to 115 and so overlaps
  // a, which ends before column 100. The adjusted point is moved to 99, the last column inside a.
  // At x 150 the box covers 140 to 160, which touches neither part.
  const Case cases[] = {
      {"inside a", {50, 50}, 10, false, 0, {50, 50}},
      {"beside a, within reach", {105, 50}, 10, false, -1, {99, 50}},
      {"beside a, out of reach", {150, 50}, 10, false, 4095, {150, 50}},
      {"inside b", {250, 20}, 10, false, 0, {250, 20}},
      {"inside b, no contact area", {250, 20}, 0, false, 0, {250, 20}},
      {"a disabled", {50, 50}, 10, true, 4095, {50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set in every round, so the disabled state belongs to its own case. The last case leaves a
    // disabled, which does not matter to the root check after the loop, as that point is not over
    // a.
    A->SetEnabled(!c.disableA);
    TTouchHitTestingInput in;
    // The structure carries screen coordinates, as the system sends them, and its address travels
    // in lParam. Both the point and the box have to be converted from the root's client area.
    in.Point = S(c.at.X, c.at.Y);
    in.BoundingBox = {in.Point.X - c.reach, in.Point.Y - c.reach, in.Point.X + c.reach, in.Point.Y + c.reach};
    const int64_t r = SendMessage(Root->Handle(), WM_TOUCHHITTESTING, 0, intptr_t(&in));
    if (c.score < 0) {
      EXPECT_GT(TouchEvaluationScore(r), 0);
      EXPECT_LT(TouchEvaluationScore(r), 4095);
    } else {
      EXPECT_EQ(TouchEvaluationScore(r), c.score);
    }
    // One result holds the score and the adjusted point. With no target in reach the point comes
    // back unchanged.
    EXPECT_EQ(TouchEvaluationPoint(r), S(c.adjusted.X, c.adjusted.Y));
  }
  // A root that is itself a solid touch target answers for its whole client area.
  Root->SetQuickFlags(Root->QuickFlags() | qcTouchTarget);
  // The point (150, 200) is over neither part, so the score of 0 can come only from the root's new
  // flag.
  TTouchHitTestingInput in;
  in.Point = S(150, 200);
  in.BoundingBox = {in.Point.X - 5, in.Point.Y - 5, in.Point.X + 5, in.Point.Y + 5};
  EXPECT_EQ(TouchEvaluationScore(SendMessage(Root->Handle(), WM_TOUCHHITTESTING, 0, intptr_t(&in))), 0);
  EXPECT_TRUE(Root->TouchHitTestingRegistered());
}

TEST_F(QuickInput, AnOpenMenuBlocksTheGesturesOfTheWindowUnlessTheClickClosedIt) {
  struct Case {
    bool hook, open, closedByClick, blocked;
  };
  // Without a hook, without an open menu, or when the click itself closed the menu, the gesture
  // goes on. Only an open menu that the click did not close blocks it.
  const Case cases[] = {{false, false, false, false}, {true, false, false, false}, {true, true, true, false},
                        {true, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hook << c.open << c.closedByClick);
    // A new window for each case, since a gesture configuration set in one round would still be
    // there in the next.
    auto* w = Window({100, 150, 300, 250});
    Flush();
    GetOpenPopupMenu = c.hook ? OpenMenu : nullptr;
    gMenuOpen = c.open;
    gMenuClosedByClick = c.closedByClick;
    headless::Gesture(GID_BEGIN, S(150, 200).X, S(150, 200).Y, 0, 0);
    Flush();
    std::vector<TGestureConfig> want;
    // Id 0 with block bit 1 is the Windows entry that blocks all gestures of a window. In the
    // other cases the expected list stays empty: the window gets no configuration at all.
    if (c.blocked) want.push_back({0, 0, 1});
    EXPECT_EQ(w->GestureConfig(), want);
    delete w;
  }
}

TEST_F(QuickInput, OnlyTheRightClickedControlShowsItsMenuAndTheRoutingStillReachesIt) {
  headless::Click(S(50, 50).X, S(50, 50).Y, 1);
  Flush();
  EXPECT_EQ(RightClickControl(), A);
  EXPECT_EQ(gLog, (std::vector<std::string>{"down a", "menu a"})) << "the release asks for the context menu";
  // The window passes the message on through its routing to the windowless child under it.
  const auto menuAt = [&](TPoint p) {
    // The message takes the window in wParam and a screen point packed into lParam, so the callers
    // pass points through S.
    return SendMessage(Root->Handle(), WM_CONTEXTMENU, uintptr_t(Root->Handle()), PointToLParam(p.X, p.Y));
  };
  gLog.clear();
  EXPECT_EQ(menuAt(S(50, 50)), 1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"menu a"}));
  // Over b, which did not take the press, nothing shows.
  gLog.clear();
  // The answer is 1 here as well as over a, so the return value cannot show whether a menu came
  // up; the empty log does.
  EXPECT_EQ(menuAt(S(250, 50)), 1);
  EXPECT_TRUE(gLog.empty());
  // A touch-made right press on a control taking touch itself is not remembered.
  EnableControlTouch(B, etOn);
  // This extra information is how Windows marks mouse messages it made from touch: the signature,
  // with bit 0x80 telling touch from pen.
  DeviceMouseMove(S(250, 50), MI_WP_SIGNATURE | 0x80);
  DeviceMouseButton(1, true, MI_WP_SIGNATURE | 0x80);
  DeviceMouseButton(1, false, MI_WP_SIGNATURE | 0x80);
  Flush();
  // Still a from the click at the start of the test; the touch-made press over b did not replace
  // it.
  EXPECT_EQ(RightClickControl(), A);
  // The remembered control must be forgotten when it is destroyed, or the next context menu would
  // go to a dangling pointer. The fixture's own pointer is cleared for the same reason.
  delete A;
  A = nullptr;
  EXPECT_EQ(RightClickControl(), nullptr);
}

TEST_F(QuickInput, TheSystemsTouchMadeMouseInputIsDroppedForAControlTakingTouch) {
  struct Case {
    bool takesTouch;
    TShiftState shift;
    bool ignored;
  };
  EnableControlTouch(B, etOn);
  // Input is dropped when the control takes touch and the state has ssTouch without ssToolkit.
  // TouchShiftState carries both, so mouse input the toolkit makes from touch itself still
  // arrives, as does a real mouse press.
  const Case cases[] = {{true, ssTouch | ssLeft, true},  {true, TouchShiftState(), false}, {true, ssLeft, false},
                        {false, ssTouch | ssLeft, false}};
  for (const Case& c : cases) EXPECT_EQ(IgnoreTouchMouse(c.takesTouch ? B : A, c.shift), c.ignored) << c.shift;
  EXPECT_EQ(TouchShiftState() & (ssLeft | ssTouch | ssToolkit), ssLeft | ssTouch | ssToolkit);
  // The same touch-made press goes to both parts: a receives it and b, which takes touch, does
  // not. The single "down b" in the log comes from the ordinary click after the loop.
  for (TPoint p : {S(50, 50), S(250, 50)}) {
    DeviceMouseMove(p, MI_WP_SIGNATURE | 0x80);
    DeviceMouseButton(0, true, MI_WP_SIGNATURE | 0x80);
    DeviceMouseButton(0, false, MI_WP_SIGNATURE | 0x80);
  }
  headless::Click(S(250, 50).X, S(250, 50).Y);
  Flush();
  EXPECT_EQ(gLog, (std::vector<std::string>{"down a", "down b"}));
}

TEST_F(QuickInput, TheWheelReachesTheWindowlessControlUnderThePointer) {
  headless::MouseMove(S(250, 50).X, S(250, 50).Y);
  headless::Wheel(120);
  // Here the pointer is over the bare root, so the second wheel turn adds nothing to the log.
  headless::MouseMove(S(150, 200).X, S(150, 200).Y);
  headless::Wheel(-120);
  Flush();
  EXPECT_EQ(gLog, (std::vector<std::string>{"wheel b 120 " + std::to_string(S(250, 50).X)}));
}

TEST_F(QuickInput, GesturesAndPointsAreCarriedBetweenControls) {
  // The first argument is the control to convert to, the second the one the point comes from.
  // Column 10 of a is column 10 of the root, and b starts at 200, so 10 - 200 = -190.
  EXPECT_EQ(ConvertClientPoint(B, A, {10, 20}), (TPoint{-190, 20}));
  struct Case {
    uint32_t id;
    int32_t tapX;
  };
  // Location is converted for both ids. TapLocation is converted for 263, giving 20 - 200 = -180,
  // and passed on unchanged for 259.
  for (const Case& c : {Case{263, -180}, Case{259, 20}}) {
    gLog.clear();
    TGestureEventInfo e;
    e.GestureID = c.id;
    e.Location = {10, 20};
    e.TapLocation = {20, 30};
    bool handled = false;
    ForwardGestureEvent(B, A, e, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(gLog, (std::vector<std::string>{"gesture b -190,20 " + std::to_string(c.tapX)}));
  }
}

TEST_F(QuickInput, AChangedCursorShowsOnTheControlThatHasTheMouse) {
  headless::MouseMove(S(50, 50).X, S(50, 50).Y);
  Flush();
  A->SetCursor(crHandPoint);
  EXPECT_EQ(GetCursor(), GetScreenCursor(crHandPoint));
  // The mouse is over a, so a new cursor on b must not show yet.
  B->SetCursor(crCross);
  EXPECT_EQ(GetCursor(), GetScreenCursor(crHandPoint));
  // Capture counts before position: the pointer is still over a, but from here b decides the
  // cursor and a change on a stays unseen.
  SetMouseCaptureControl(B);
  B->SetCursor(crIBeam);
  EXPECT_EQ(GetCursor(), GetScreenCursor(crIBeam));
  A->SetCursor(crArrow);
  EXPECT_EQ(GetCursor(), GetScreenCursor(crIBeam));
  ReleaseMouseCaptureControl(B);
}

TEST_F(QuickInput, AChildTakesItsParentsTabletOptionsAndAskingBit8DropsItsGestures) {
  A->Touch.InteractiveGestures = 0x7;
  Root->Touch.TabletOptions = toPressAndHold;
  // The message makes the root hand its options to its children, so it is sent after every change
  // of the field.
  Root->Perform(CM_TABLETOPTIONSCHANGED, 0, 0);
  EXPECT_EQ(A->Touch.TabletOptions, toPressAndHold);
  EXPECT_EQ(A->Touch.InteractiveGestures, 0x7u);
  // Taking over this option also clears the child's gestures and ends its following of the parent.
  // That is why the later change to 0 reaches neither a nor b, and both keep the earlier options.
  Root->Touch.TabletOptions = toPressAndHold | toNoInteractiveGestures;
  Root->Perform(CM_TABLETOPTIONSCHANGED, 0, 0);
  EXPECT_EQ(A->Touch.InteractiveGestures, 0u);
  EXPECT_FALSE(A->Touch.ParentTabletOptions);
  Root->Touch.TabletOptions = 0;
  Root->Perform(CM_TABLETOPTIONSCHANGED, 0, 0);
  EXPECT_EQ(A->Touch.TabletOptions, toPressAndHold | toNoInteractiveGestures);
  EXPECT_EQ(B->Touch.TabletOptions, toPressAndHold | toNoInteractiveGestures);
}

TEST_F(QuickInput, ZOrderChildMarginsAndFocus) {
  // Both windows have the same bounds, so whichever lies on top is the one WindowFromPoint finds.
  auto* w1 = Window({0, 150, 100, 250});
  auto* w2 = Window({0, 150, 100, 250});
  Flush();
  // The list and the count cover the windowless children only, while the indices of Controls run
  // on into the windows: a, b, w1, w2 are 0 to 3.
  ASSERT_EQ(ControlList(Root), (std::vector<TControl*>{A, B}));
  EXPECT_EQ(ControlCount(Root), 2);
  // Index 2 is w1, after the two windowless children.
  w2->MoveZOrderTo(2, false);
  EXPECT_EQ(WindowFromPoint(S(50, 200)), w1->Handle());
  EXPECT_EQ(Root->Controls(2), w2);
  w2->MoveZOrderTo(3, true);
  EXPECT_EQ(WindowFromPoint(S(50, 200)), w2->Handle());
  EXPECT_EQ(Root->Controls(3), w2);

  A->Margins().SetBounds(4, 6, 10, 2);
  B->Margins().SetBounds(8, 1, 1, 20);
  w1->Margins().SetBounds(3, 3, 3, 3);
  w2->Margins().SetBounds(0, 0, 50, 50);
  // A child that does not scroll is left out of the margin box. If w2 counted, its margins would
  // turn the result into {0, 0, 50, 50}.
  w2->SetNoScroll(true);
  struct Case {
    int32_t kind;
    TRect want;
  };
  // Left 3 comes from w1 and top 1 from b, the smallest of each. Right is the largest left plus
  // third value, 4 + 10 = 14 from a, and bottom the largest top plus fourth value, 1 + 20 = 21
  // from b.
  for (const Case& c : {Case{1, {3, 1, 14, 21}}, Case{0, {3, 1, 14, 21}}}) {
    TRect r;
    Root->GetChildMarginBounds(c.kind, r);
    EXPECT_EQ(r, c.want) << c.kind;
  }
  // With these three hidden and w2 not scrolling, no child counts and the starting values come
  // through. Kind 1 starts right and bottom at 0, kind 0 at the lowest integer, so a caller has to
  // expect an inside-out box.
  B->SetVisible(false);
  A->SetVisible(false);
  w1->SetVisible(false);
  TRect r;
  Root->GetChildMarginBounds(1, r);
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(r, (TRect{kMax, kMax, 0, 0}));
  Root->GetChildMarginBounds(0, r);
  EXPECT_EQ(r, (TRect{kMax, kMax, kMin, kMin}));

  w2->SetFocus();
  Flush();
  ASSERT_TRUE(w2->Focused());
  // Dropping the focus of a control that does not have it must leave the focus where it is.
  w1->DropFocus();
  EXPECT_TRUE(w2->Focused());
  w2->DropFocus();
  EXPECT_FALSE(w2->Focused());
  EXPECT_EQ(Form->ActiveControl(), nullptr);
}

TEST_F(QuickInput, ParentColoursCanvasesAndAlignedBounds) {
  EXPECT_EQ(GetParentBackColor(A), clLime);
  // The root's Color has no part in the next check, because the question goes to the parent, here
  // the form.
  Root->SetColor(clYellow);
  EXPECT_EQ(GetParentBackColor(Root), Form->Color());
  // Made on the stack without an owner, so no owner can delete it a second time. With no parent to
  // ask, the function answers with a fixed value.
  TPart loose(nullptr, "loose");
  EXPECT_EQ(uint32_t(GetParentBackColor(&loose)), 0xFF000000u);

  // The flags are set before the canvas is made, because the new canvas must carry them, while the
  // display metrics must be the same object as before. The old canvas pointer is compared
  // afterwards but never read.
  SetQuickControlFlags(A, A->QuickFlags() | qcNoFlicker);
  TQuickControlCanvasEx* old = &A->Canvas();
  TDispMetrics* metrics = GetControlDispMetrics(A);
  ASSERT_TRUE(CreateControlCanvas(A));
  EXPECT_NE(&A->Canvas(), old);
  EXPECT_EQ(A->QuickCanvas, &A->Canvas());
  EXPECT_EQ(A->Canvas().Flags, A->QuickFlags());
  EXPECT_EQ(GetControlDispMetrics(A), metrics);
  TForm plain(nullptr);
  EXPECT_FALSE(CreateControlCanvas(&plain));
  // The new canvas paints.
  RedrawWindow(Root->Handle(), nullptr, 0, RDW_INVALIDATE | RDW_UPDATENOW);
  Flush();
  // The mask removes the alpha byte; what remains is the blue that a paints through its new
  // canvas.
  EXPECT_EQ(headless::ScreenPixel(S(50, 50).X, S(50, 50).Y) & 0xFFFFFF, 0x0000FFu);

  SetBoundsAsAligned(A, 10, 10, 50, 50);
  EXPECT_EQ(A->BoundsRect(), (TRect{10, 10, 60, 60}));
  // These state bits mark a move made by the aligning code. Left set, they would make later moves
  // look like aligning too.
  EXPECT_EQ(A->ControlState & (csAligning | csAnchorMoving), 0u);
  TPart orphan(nullptr, "orphan");
  SetBoundsAsAligned(&orphan, 5, 5, 5, 5);
  // Without a parent nothing is moved, so Left keeps its initial 0.
  EXPECT_EQ(orphan.Left(), 0);
}

TEST_F(QuickInput, OffsetChildControlsMovesWhatScrollsAndWindowsInOneBatch) {
  auto* w = Window({0, 150, 100, 250});
  B->SetNoScroll(true);
  auto* top = Part("top", {0, 0, 400, 20});
  top->SetAlign(TAlign::alTop);
  Flush();
  const TRect topBefore = top->BoundsRect();
  // a and the window move by (10, 5). b stays because it does not scroll, and top stays because
  // its place belongs to the alignment.
  OffsetChildControls(Root, 10, 5, 0);
  EXPECT_EQ(A->BoundsRect(), (TRect{10, 5, 110, 105}));
  EXPECT_EQ(B->BoundsRect(), (TRect{200, 0, 300, 100}));
  EXPECT_EQ(top->BoundsRect(), topBefore);
  EXPECT_EQ(w->BoundsRect(), (TRect{10, 155, 110, 255}));
  TRect wr;
  // Asks the system for the window's place as well, since the control's own bounds could be
  // updated without the window having moved.
  GetWindowRect(w->Handle(), wr);
  EXPECT_EQ(wr, (TRect{S(10, 155).X, S(10, 155).Y, S(110, 255).X, S(110, 255).Y}));
  Flush();
  // Column 105 is inside a after the move (10 to 110) but outside it before (0 to 100), so blue
  // here proves the moved part was repainted.
  EXPECT_EQ(headless::ScreenPixel(S(105, 60).X, S(105, 60).Y) & 0xFFFFFF, 0x0000FFu);
}

}  // namespace
}  // namespace kw
